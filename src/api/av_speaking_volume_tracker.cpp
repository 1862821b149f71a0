/*
 * Reports the volumes of the room's audio endpoints to one host callback as JSON text, at a chosen
 * interval. TrackingVolume makes a first round at once and then starts a timer; each tick goes
 * through OnTimer to UpdateSpeakingMemberVolume, which moves itself to the main thread, collects
 * the volumes and calls back. The callback pointer doubles as the running flag: set means
 * tracking, null means stopped.
 */
#include "api/av_speaking_volume_tracker.h"

#include <cmath>
#include <limits>
#include <list>
#include <map>
#include <string>

#include "api/av_audio_ctrl_host_proxy.h"
#include "api/zkw_host_events.h"
#include "context/av_context_proxy.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"

namespace nskyz {
namespace av {

namespace {

constexpr uint32_t kShortestPeriodMs = 1;
constexpr uint32_t kLongestPeriodMs = std::numeric_limits<uint32_t>::max();

// The worker task "sdk_task_default", with one reference for the caller.
CXPTaskBase* WorkerTask() {
  // The schedule's reference is released here, but the task's passes to the caller, who must
  // release it.
  AVWorkerThreadTaskSchedule* schedule = nullptr;
  if (!AVWorkerThreadTaskSchedule::GetInstance(&schedule)) return nullptr;
  CXPTaskBase* task = nullptr;
  if (!schedule->GetWorkTask(&task)) task = nullptr;
  schedule->Release();
  return task;
}

}  // namespace

AVSpeakingVolumeTracker* AVSpeakingVolumeTracker::GetInstance() {
  static AVSpeakingVolumeTracker* s_tracker = new AVSpeakingVolumeTracker();
  return s_tracker;
}

AVSpeakingVolumeTracker::AVSpeakingVolumeTracker() : CXPTimer(1) {}

// While tracking runs, a second start is refused and the first callback and period stay; stop
// first to change them.
int AVSpeakingVolumeTracker::TrackingVolume(float interval, Callback callback) {
  // Not a number and infinity have no period; a period past the timer's range is its longest.
  if (!std::isfinite(interval) || !(interval > 0.0f) || !callback) return AV_ERR_INVALID_ARGUMENT;
  if (m_callback.load()) return AV_ERR_REPETITIVE_OPERATION;
  // Stored before the first round, which reads it to deliver its report.
  m_callback.store(callback);
  OnTimer(kTimerId);
  const double ms = static_cast<double>(interval) * 1000.0;
  // The limit is tested before the cast, since converting an out-of-range double is undefined. An
  // interval of 0.5 gives 500 ms; 0.0004 truncates to 0 and is raised to 1; 5000000 is capped at
  // 4294967295.
  uint32_t periodMs = ms >= kLongestPeriodMs ? kLongestPeriodMs : static_cast<uint32_t>(ms);
  if (periodMs < kShortestPeriodMs) periodMs = kShortestPeriodMs;
  if (CXPTaskBase* task = WorkerTask()) {
    SetTimerTask(task);
    task->Release();
  }
  SetTimer(periodMs, kTimerId, 0);
  return 0;
}

// Answers 0 even when nothing is tracked. An update already queued may still run, but it finds no
// callback and reports nothing.
int AVSpeakingVolumeTracker::StopTrackingVolume() {
  if (m_callback.load()) {
    KillTimer(kTimerId);
    m_callback.store(nullptr);
  }
  return 0;
}

void AVSpeakingVolumeTracker::OnTimer(unsigned int timerId) {
  if (timerId == kTimerId) UpdateSpeakingMemberVolume();
}

void AVSpeakingVolumeTracker::UpdateSpeakingMemberVolume() {
  MainThreadHelp* main = MainThreadHelp::GetInstance();
  if (!main->IsMainThread()) {
    // Off the main thread the method queues itself and returns, so collecting and calling back
    // happen on the main thread.
    main->PushTask(MakeAsynCall<tag_ac_AVSpeakingVolumeTrackerUpdateSpeakingMemberVolume>(
        this, "UpdateSpeakingMemberVolume"));
    return;
  }
  std::list<std::string> members;
  std::map<std::string, int> volumes;  // ordered by open id; the first value of a repeated id stays
  AVRoomProxy* room = AVContextProxy::CreateInstance()->GetRoom();
  if (room && room->GetAudioEndpointList(members) == 0) {
    for (const std::string& openId : members) {
      const int volume = AVAudioCtrlHostProxy::GetInstance()->GetDynamicVolumeById(openId.c_str());
      if (volume >= 1) KYZ_LOGE("GetDynamicVolume==%s,%d", openId.c_str(), volume);
      volumes.emplace(openId, volume);
    }
  }
  // Stays empty without a room, with a failed list or with no members; the callback then gets ""
  // and not "[]".
  std::string text;
  if (!volumes.empty()) {
    // One object per open id, such as {"open_id":"a","volume":12}. Members with volume 0 are
    // included.
    Json::Value report(::Json::arrayValue);
    for (const auto& entry : volumes) {
      Json::Value member(::Json::objectValue);
      member["open_id"] = entry.first;
      member["volume"] = entry.second;
      report.append(member);
    }
    text = WriteHostJsonCompact(report);
  }
  // Loaded once, so the tested pointer is the one called. The text is a local string: a host that
  // needs it after the callback returns must copy it.
  if (Callback callback = m_callback.load()) callback(text.c_str());
}

}  // namespace av
}  // namespace nskyz
