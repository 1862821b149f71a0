// i_room_logic_proxy.h: IRoomLogicProxy, what the room session asks of the room logic proxy: the
// room logics it runs (the origin, and during a redirect or a room switch a second and third), the
// redirect and switch, the calls the proxy routes to the current logics (media, custom data,
// custom stream data, heartbeat start, room state, push acknowledgements) and the close.
// Threads: the session calls from its worker task, the media engine's sending thread (SendStream,
// SendCustomStreamData) and the host's main thread; see CDWKRoomLogicProxy.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "roomlogic/base/i_core_session.h"
#include "roomlogic/base/i_dwk_room_sink.h"
#include "roomlogic/logic/dwk_room_logic.h"
#include "signalling/ability/dwk_ability_option.h"
#include "signalling/quit/room_quit_handler.h"
#include "signalling/records/room_svr_info.h"
#include "signalling/roomstate/i_dwk_room_quit_callback.h"
#include "signalling/roomstate/i_dwk_room_request_callback.h"

class IRoomLogicProxy : public AVObject {
 public:
  // Creates the origin logic; false (logged) when it cannot be created.
  virtual bool Create(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t count, const uint8_t* sig,
                      uint32_t sigLen, CSessionProxy* session, IDWKRoomSink* sink) = 0;
  virtual void Destroy() = 0;
  // Quits what runs; an idle origin answers `callback` with `reason` in a later poll. True.
  virtual bool Close(QUIT_REASON reason, IDWKRoomQuitCallback* callback) = 0;
  virtual void removeRoomSink() = 0;
  // The current logic with a reference for the caller: a redirect or switch logic in the room,
  // else the origin. False when there is none or `out` is null.
  virtual bool GetRoomLogic(CDWKRoomLogic** out) = 0;
  virtual bool IsRoomRedirecting() = 0;
  virtual bool RoomRedirect(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t count,
                            tagDWKAbilityOption* option, const uint8_t* sig, uint32_t sigLen) = 0;
  virtual bool QuitRoomBeforeRoomSwitch() = 0;
  virtual bool SwitchRoom(tagRoomSvrInfo* servers, uint32_t count, tagDWKAbilityOption* option,
                          const uint8_t* sig, uint32_t sigLen) = 0;
  virtual int SendCustomData(const char* data, int size, int repeatCount) = 0;
  virtual void resetCustomSeqCache(uint64_t tinyId) = 0;
  virtual int StopSendCustomData() = 0;
  virtual uint32_t SendCustomStreamData(const uint8_t* data, uint32_t length) = 0;
  virtual int SetCustomStreamDataFps(uint32_t fps) = 0;
  virtual bool SaveDWKAbilityOption(tagDWKAbilityOption* option, IDWKRoomRequestCallback* callback) = 0;
  virtual void StartHello() = 0;
  virtual bool SendStream(const uint8_t* head, uint32_t headLen, const uint8_t* data, uint32_t length,
                          uint32_t timeStamp, uint8_t mediaType) = 0;
  virtual EDWKROOM_STATE GetRoomState() = 0;
  virtual void SetRoomState(EDWKROOM_STATE state) = 0;
  virtual bool ReplyScPush(tagScPushPacketRecv* push, tagScPushDataReply* reply) = 0;
  virtual void SetSpecialInfo(EAVSPECIAL_INFO_TYPE type, void* info) = 0;

 protected:
  ~IRoomLogicProxy() override = default;
};
