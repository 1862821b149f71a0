// i_dwk_session_sink.h: IDWKSessionSink, the events a room session hands upward: its room logic's
// state, member, link and room events, and its audio logic's device, speaking and data events. The
// core context registers one sink per session (its fan-out to its own and the room object's
// adapters).
// Threads: every event comes on the host's main thread except RoomLogic_OnHelloBegin, which the
// session calls synchronously on the worker task while a heartbeat is built. Arrays are borrowed
// for the call (a sink that keeps one takes its own reference).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/obj/av_object.h"
#include "foundation/str/strutf8.h"
#include "roomlogic/base/dwk_cs_ret_code.h"
#include "signalling/roomstate/room_state.h"
#include "transport/binary/bi_object.h"

class IDWKSessionSink : public AVObject {
 public:
  virtual void RoomLogic_OnStateChanged(EDWKROOM_STATE oldState, EDWKROOM_STATE newState) = 0;
  virtual void RoomLogic_OnUserDelete(nskyz::av::bi_array* users) = 0;
  virtual void RoomLogic_OnUserInfoUpdate(nskyz::av::bi_array* users) = 0;
  virtual void RoomLogic_OnUserJoin(nskyz::av::bi_array* users) = 0;
  virtual void RoomLogic_OnUserPosChanged(nskyz::av::bi_array* users) = 0;
  // A heartbeat is being built: the wall-clock milliseconds and the process and system CPU load.
  virtual void RoomLogic_OnHelloBegin(uint32_t* clientTimeMs, uint16_t* appCpu, uint16_t* systemCpu) = 0;
  virtual void RoomLogic_OnServerRefused(uint16_t subCmd, EDWKCSRET_CODE code) = 0;
  virtual void RoomLogic_OnConnectBreakup() = 0;
  virtual void RoomLogic_OnConnectResume() = 0;
  virtual void RoomLogic_OnServerKickOut(uint8_t clientType) = 0;
  virtual void RoomLogic_OnSelfAudioBeSelected(bool selected) = 0;
  // Room events of the room logic, and 2000 when the engine is ready.
  virtual void RoomLogic_OnRoomEvent(int eventId, int result, void* data) = 0;
  virtual void RoomLogic_OnRoomTypeChanged(int oldType, int newType) = 0;
  virtual void RoomLogic_OnRoomUserUpdate(uint32_t allUsers, uint32_t accUsers, uint32_t proxyUsers) = 0;
  virtual void RoomLogic_OnAudioStreamsNumUpdate() = 0;
  // The address text as the server sent it (untrusted).
  virtual void RoomLogic_OnIpRedirect(nskyz::av::xp::strutf8 address, uint32_t value, uint32_t reserved) = 0;
  virtual void RoomLogic_OnIpRedirectStatus(int error, int status) = 0;
  virtual void RoomLogic_OnRoomSwitchStart() = 0;
  virtual void RoomLogic_OnRoomSwitchStatus(int result, uint32_t roomId, int roomType) = 0;
  virtual void RoomLogic_OnNeedSyncAudioBanRequest() = 0;
  virtual void AudioLogic_OnDeviceStart(std::string name, int code) = 0;
  virtual void AudioLogic_OnDeviceStop(std::string name, int code) = 0;
  // Tiny ids that started and stopped speaking; the last two lists are empty.
  virtual void AudioLogic_OnUserSwitch(std::vector<uint64_t> started, std::vector<uint64_t> stopped,
                                       std::vector<uint64_t> third, std::vector<uint64_t> fourth) = 0;
  // 0: the engine gets no audio data; 1: too little.
  virtual void AudioLogic_OnDetectAudioDataIssue(uint32_t kind) = 0;

 protected:
  ~IDWKSessionSink() override = default;
};
