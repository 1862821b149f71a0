/*
 * Passes each session notification on to the registered sinks in the order they were added. The
 * forwarders take a copy of the list through Sinks and call the sinks with the lock released, so a
 * sink may call Add or Remove from inside a notification without a deadlock. Such a change takes
 * effect with the next notification; one already running on another thread may still reach a sink
 * after Remove has returned.
 */
#include "tools/testservice/host/fan_out_sink.h"

namespace nskyz {
namespace testservice {

using av::bi_array;

void FanOutSink::Add(IDWKSessionSink* sink) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Duplicates are not filtered: a sink added twice is notified twice and needs two calls of
  // Remove.
  m_sinks.emplace_back(sink);
}
void FanOutSink::Remove(IDWKSessionSink* sink) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
    if (it->get() == sink) {
      // Erasing invalidates the iterator, so the loop ends here; an unknown sink leaves the list
      // as it was.
      m_sinks.erase(it);
      return;
    }
  }
}
std::vector<AVScopePtr<IDWKSessionSink>> FanOutSink::Sinks() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_sinks;
}

// Params and Args carry their own parentheses, so their commas do not split the macro's arguments.
// The slot with (int o, int n) and (o, n) becomes a method that calls the same slot with (o, n) on
// each sink.
#define KYZ_FAN_OUT(Slot, Params, Args)         \
  void FanOutSink::Slot Params {                \
    for (auto& sink : Sinks()) sink->Slot Args; \
  }
// Pointer arguments reach each sink unchanged, so what one sink writes through them is seen by the
// next.
KYZ_FAN_OUT(RoomLogic_OnStateChanged, (EDWKROOM_STATE o, EDWKROOM_STATE n), (o, n))
KYZ_FAN_OUT(RoomLogic_OnUserDelete, (bi_array * u), (u))
KYZ_FAN_OUT(RoomLogic_OnUserInfoUpdate, (bi_array * u), (u))
KYZ_FAN_OUT(RoomLogic_OnUserJoin, (bi_array * u), (u))
KYZ_FAN_OUT(RoomLogic_OnUserPosChanged, (bi_array * u), (u))
KYZ_FAN_OUT(RoomLogic_OnHelloBegin, (uint32_t * t, uint16_t* a, uint16_t* s), (t, a, s))
KYZ_FAN_OUT(RoomLogic_OnServerRefused, (uint16_t cmd, EDWKCSRET_CODE code), (cmd, code))
KYZ_FAN_OUT(RoomLogic_OnConnectBreakup, (), ())
KYZ_FAN_OUT(RoomLogic_OnConnectResume, (), ())
KYZ_FAN_OUT(RoomLogic_OnServerKickOut, (uint8_t type), (type))
KYZ_FAN_OUT(RoomLogic_OnSelfAudioBeSelected, (bool selected), (selected))
KYZ_FAN_OUT(RoomLogic_OnRoomEvent, (int id, int result, void* data), (id, result, data))
KYZ_FAN_OUT(RoomLogic_OnRoomTypeChanged, (int o, int n), (o, n))
KYZ_FAN_OUT(RoomLogic_OnRoomUserUpdate, (uint32_t all, uint32_t acc, uint32_t proxy), (all, acc, proxy))
KYZ_FAN_OUT(RoomLogic_OnAudioStreamsNumUpdate, (), ())
KYZ_FAN_OUT(RoomLogic_OnIpRedirect, (av::xp::strutf8 address, uint32_t value, uint32_t reserved),
            (address, value, reserved))
KYZ_FAN_OUT(RoomLogic_OnIpRedirectStatus, (int error, int status), (error, status))
KYZ_FAN_OUT(RoomLogic_OnRoomSwitchStart, (), ())
KYZ_FAN_OUT(RoomLogic_OnRoomSwitchStatus, (int result, uint32_t roomId, int roomType),
            (result, roomId, roomType))
KYZ_FAN_OUT(RoomLogic_OnNeedSyncAudioBanRequest, (), ())
KYZ_FAN_OUT(AudioLogic_OnDeviceStart, (std::string name, int code), (name, code))
KYZ_FAN_OUT(AudioLogic_OnDeviceStop, (std::string name, int code), (name, code))
KYZ_FAN_OUT(AudioLogic_OnUserSwitch,
            (std::vector<uint64_t> a, std::vector<uint64_t> b, std::vector<uint64_t> c,
             std::vector<uint64_t> d),
            (a, b, c, d))
KYZ_FAN_OUT(AudioLogic_OnDetectAudioDataIssue, (uint32_t kind), (kind))
#undef KYZ_FAN_OUT

}  // namespace testservice
}  // namespace nskyz
