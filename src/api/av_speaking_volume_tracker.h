// av_speaking_volume_tracker.h: while the host asks for it, a report of every room member's current
// volume: one at once, then one per period. The timer fires on the worker task; each report is built
// and delivered on the host's main thread, as a compact JSON array of {"open_id", "volume"} in open-id
// order, or "" when there is no member to report (also outside a room).
// Threads: TrackingVolume and StopTrackingVolume on the main thread; OnTimer on the worker task.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/call/asyn_call.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/timer/xp_timer.h"

namespace nskyz {
namespace av {

class AVSpeakingVolumeTracker : public CXPTimer, public CAsynCall {
 public:
  using Callback = void (*)(const char* json);
  static constexpr uint32_t kTimerId = 1012;

  static AVSpeakingVolumeTracker* GetInstance();

  // AV_ERR_INVALID_ARGUMENT for an interval not above 0 or not finite, or a null callback,
  // AV_ERR_REPETITIVE_OPERATION while tracking; else 0 after the first report. A period that truncates to 0
  // ms runs every millisecond.
  int TrackingVolume(float interval, Callback callback);
  // 0 always.
  int StopTrackingVolume();
  bool IsTracking() const { return m_callback.load() != nullptr; }

  void OnTimer(unsigned int timerId) override;
  // Builds and delivers one report; off the main thread it is queued there.
  void UpdateSpeakingMemberVolume();

 private:
  AVSpeakingVolumeTracker();
  ~AVSpeakingVolumeTracker() override = default;

  std::atomic<Callback> m_callback{nullptr};  // set exactly while tracking
};

KYZ_AC_CLASS(AVSpeakingVolumeTracker);
KYZ_AC_RECORD(AVSpeakingVolumeTracker, UpdateSpeakingMemberVolume);

}  // namespace av
}  // namespace nskyz
