// fuzz_room_sink.h: a room sink for the room logic's fuzz targets that takes every event and does
// nothing with it, except that it answers a received stream with an audio delay.
#pragma once

#include "roomlogic/base/i_dwk_room_sink.h"

namespace kyz_fuzz {

// Implements the room's callback interface with no fields, so one instance carries nothing from
// one fuzz input to the next. The room logic calls in and gets control straight back. Arguments
// are left unread, unkept and unreleased, so whatever a callback is handed stays the caller's
// concern. The one value that flows back goes through the out pointer of the stream callback.
class NullRoomSink : public IDWKRoomSink {
 public:
  // Each callback is marked override, so a signature changed in the interface stops the build here
  // instead of leaving a handler that is no longer called.
  void OnStateChanged(AVObject*, EDWKROOM_STATE, EDWKROOM_STATE) override {}
  void OnUserDelete(AVObject*, nskyz::av::bi_array*) override {}
  void OnUserInfoUpdate(AVObject*, nskyz::av::bi_array*) override {}
  void OnUserJoin(AVObject*, nskyz::av::bi_array*) override {}
  void OnUserPosChanged(AVObject*, nskyz::av::bi_array*) override {}
  void OnChangeAbilityOption(AVObject*, tagDWKAbilityOption*) override {}
  void OnHelloBegin(AVObject*, tagHelloSend*) override {}
  void OnHelloEnd(AVObject*, uint32_t, uint32_t) override {}
  void OnRecvQosPush(AVObject*, tagAudioControl*, tagVideoControl*, tagNetControl*) override {}
  void OnUserNetStateNotify(AVObject*, nskyz::av::bi_array*) override {}
  void OnSelfAudioBeSelected(AVObject*, uint8_t) override {}
  void OnRecvOtherScPush(AVObject*, tagScPushPacketRecv*) override {}
  // The packet is not looked at: the answer is 40 whatever arrives, so it adds no variation
  // between runs. A null delay is accepted and gets no answer.
  void OnRecvStream(AVObject*, tagStreamPacket*, int* delay) override {
    if (delay != nullptr) *delay = 40;
  }
  void OnServerRefused(AVObject*, uint16_t, EDWKCSRET_CODE) override {}
  void OnConnectBreakup(AVObject*) override {}
  void OnConnectResume(AVObject*) override {}
  void OnServerKickOut(AVObject*, uint8_t) override {}
  void OnRecvIpRedirectScPush(AVObject*, const nskyz::av::xp::strutf8&, uint32_t, uint32_t) override {}
  void OnIpRedirectStatus(int, int) override {}
  void OnRoomSwitchStart() override {}
  void OnRoomSwitchStatus(int, uint32_t, int) override {}
  void OnNeedSyncAudioBanRequest() override {}
  void OnRoomEvent(AVObject*, int, int, void*) override {}
  void OnRoomTypeChanged(AVObject*, int, int) override {}
  void OnRoomUserUpdate(AVObject*, uint32_t, uint32_t, uint32_t) override {}
  void OnAudioStreamsNumUpdate(AVObject*) override {}
  void OnUinPositionChanged(uint64_t, float, float, float) override {}
  void OnSelfPositionChanged(const float*, const float*, const float*, const float*, uint32_t) override {}
};

}  // namespace kyz_fuzz
