// fan_out_sink.h: FanOutSink, the session sink a host's context gives the room session: it forwards
// every notification to the sinks registered with it (the room object's adapter among them), as the
// core context's fan-out does.
// Threads: notifications come from any thread; Add and Remove may be called from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "roomlogic/sdk/i_dwk_session_sink.h"

namespace nskyz {
namespace testservice {

class FanOutSink : public IDWKSessionSink {
 public:
  void Add(IDWKSessionSink* sink);
  void Remove(IDWKSessionSink* sink);
  void RoomLogic_OnStateChanged(EDWKROOM_STATE o, EDWKROOM_STATE n) override;
  void RoomLogic_OnUserDelete(av::bi_array* u) override;
  void RoomLogic_OnUserInfoUpdate(av::bi_array* u) override;
  void RoomLogic_OnUserJoin(av::bi_array* u) override;
  void RoomLogic_OnUserPosChanged(av::bi_array* u) override;
  void RoomLogic_OnHelloBegin(uint32_t* t, uint16_t* a, uint16_t* s) override;
  void RoomLogic_OnServerRefused(uint16_t cmd, EDWKCSRET_CODE code) override;
  void RoomLogic_OnConnectBreakup() override;
  void RoomLogic_OnConnectResume() override;
  void RoomLogic_OnServerKickOut(uint8_t type) override;
  void RoomLogic_OnSelfAudioBeSelected(bool selected) override;
  void RoomLogic_OnRoomEvent(int id, int result, void* data) override;
  void RoomLogic_OnRoomTypeChanged(int o, int n) override;
  void RoomLogic_OnRoomUserUpdate(uint32_t all, uint32_t acc, uint32_t proxy) override;
  void RoomLogic_OnAudioStreamsNumUpdate() override;
  void RoomLogic_OnIpRedirect(av::xp::strutf8 address, uint32_t value, uint32_t reserved) override;
  void RoomLogic_OnIpRedirectStatus(int error, int status) override;
  void RoomLogic_OnRoomSwitchStart() override;
  void RoomLogic_OnRoomSwitchStatus(int result, uint32_t roomId, int roomType) override;
  void RoomLogic_OnNeedSyncAudioBanRequest() override;
  void AudioLogic_OnDeviceStart(std::string name, int code) override;
  void AudioLogic_OnDeviceStop(std::string name, int code) override;
  void AudioLogic_OnUserSwitch(std::vector<uint64_t> a, std::vector<uint64_t> b, std::vector<uint64_t> c,
                               std::vector<uint64_t> d) override;
  void AudioLogic_OnDetectAudioDataIssue(uint32_t kind) override;

 private:
  std::vector<AVScopePtr<IDWKSessionSink>> Sinks();
  std::mutex m_lock;  // guards m_sinks
  std::vector<AVScopePtr<IDWKSessionSink>> m_sinks;
};

}  // namespace testservice
}  // namespace nskyz
