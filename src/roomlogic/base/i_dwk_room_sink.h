// i_dwk_room_sink.h: IDWKRoomSink, everything a room logic raises upward: state changes, member
// changes, pushes, link breaks and events. The room logic proxy implements it for its room logics
// and the session for the proxy. `sender` is the room logic that raises the event; arrays and
// records are borrowed for the call (a sink that keeps one takes its own reference).
// Threads: events come on the thread that caused them: the room logic's worker task, the
// processor's network task or, for events the room logic moves there itself (room events, the
// enter and quit outcomes), the host's main thread. Implementations marshal what they need.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "foundation/str/strutf8.h"
#include "roomlogic/base/dwk_cs_ret_code.h"
#include "signalling/roomstate/room_state.h"
#include "transport/binary/bi_object.h"

struct tagDWKAbilityOption;
struct tagHelloSend;
struct tagAudioControl;
struct tagVideoControl;
struct tagNetControl;
struct tagScPushPacketRecv;
struct tagStreamPacket;

class IDWKRoomSink : public AVObject {
 public:
  // Never for the state the room logic already has.
  virtual void OnStateChanged(AVObject* sender, EDWKROOM_STATE oldState, EDWKROOM_STATE newState) = 0;
  // Arrays of tagDWKUserInfo records.
  virtual void OnUserDelete(AVObject* sender, nskyz::av::bi_array* users) = 0;
  virtual void OnUserInfoUpdate(AVObject* sender, nskyz::av::bi_array* users) = 0;
  virtual void OnUserJoin(AVObject* sender, nskyz::av::bi_array* users) = 0;
  // The first ten members in join order; null when the list was cleared.
  virtual void OnUserPosChanged(AVObject* sender, nskyz::av::bi_array* users) = 0;
  virtual void OnChangeAbilityOption(AVObject* sender, tagDWKAbilityOption* option) = 0;
  virtual void OnHelloBegin(AVObject* sender, tagHelloSend* send) = 0;
  virtual void OnHelloEnd(AVObject* sender, uint32_t rttMs, uint32_t lossRate) = 0;
  // Each control may be null.
  virtual void OnRecvQosPush(AVObject* sender, tagAudioControl* audio, tagVideoControl* video,
                             tagNetControl* net) = 0;
  // An array of tagDWKUserNetState records.
  virtual void OnUserNetStateNotify(AVObject* sender, nskyz::av::bi_array* states) = 0;
  virtual void OnSelfAudioBeSelected(AVObject* sender, uint8_t selected) = 0;
  // A binary push the room logic does not handle itself.
  virtual void OnRecvOtherScPush(AVObject* sender, tagScPushPacketRecv* push) = 0;
  virtual void OnRecvStream(AVObject* sender, tagStreamPacket* packet) = 0;
  virtual void OnServerRefused(AVObject* sender, uint16_t subCmd, EDWKCSRET_CODE code) = 0;
  virtual void OnConnectBreakup(AVObject* sender) = 0;
  virtual void OnConnectResume(AVObject* sender) = 0;
  virtual void OnServerKickOut(AVObject* sender, uint8_t clientType) = 0;
  // The address text as the server sent it (untrusted); `value` is the number beside it.
  virtual void OnRecvIpRedirectScPush(AVObject* sender, const nskyz::av::xp::strutf8& address, uint32_t value,
                                      uint32_t reserved) = 0;
  virtual void OnIpRedirectStatus(int error, int status) = 0;
  virtual void OnRoomSwitchStart() = 0;
  virtual void OnRoomSwitchStatus(int result, uint32_t roomId, int roomType) = 0;
  virtual void OnNeedSyncAudioBanRequest() = 0;
  // Room events (403 audio route, 404 custom data, 405 peer data) on the host's main thread.
  virtual void OnRoomEvent(AVObject* sender, int eventId, int result, void* data) = 0;
  virtual void OnRoomTypeChanged(AVObject* sender, int oldType, int newType) = 0;
  virtual void OnRoomUserUpdate(AVObject* sender, uint32_t allUsers, uint32_t accUsers,
                                uint32_t proxyUsers) = 0;
  virtual void OnAudioStreamsNumUpdate(AVObject* sender) = 0;
  virtual void OnUinPositionChanged(uint64_t tinyId, float dx, float dy, float dz) = 0;
  virtual void OnSelfPositionChanged(const float position[3], const float forward[3], const float right[3],
                                     const float up[3], uint32_t range) = 0;

 protected:
  ~IDWKRoomSink() override = default;
};
