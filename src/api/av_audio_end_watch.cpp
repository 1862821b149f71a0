#include "api/av_audio_end_watch.h"

#include "api/av_audio_ctrl_host_proxy.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kResultOk = 0;

}  // namespace

AVAudioEndWatch* AVAudioEndWatch::GetInstance() {
  static AVAudioEndWatch* s_watch = new AVAudioEndWatch();
  return s_watch;
}

AVAudioEndWatch::AVAudioEndWatch() : CXPTimer(1) {}

void AVAudioEndWatch::Watch(Kind kind, const std::string& path) {
  AVScopePtr<CXPTaskBase> task;
  AVWorkerThreadTaskSchedule* schedule = nullptr;
  if (AVWorkerThreadTaskSchedule::GetInstance(&schedule)) {
    CXPTaskBase* raw = nullptr;
    if (schedule->GetWorkTask(&raw) && raw) task.Attach(raw);
    schedule->Release();
  }
  // A timer on the worker task of an earlier start went with that task: what it watched belonged
  // to a room that is gone.
  if (m_timerOn && GetTimerTask() != task.get()) ForgetAll();
  m_watched[kind].on = true;
  m_watched[kind].path = path;
  if (task) SetTimerTask(task.get());
  SetTimer(kPeriodMs, kTimerId, 0);
  m_timerOn = true;
}

void AVAudioEndWatch::Stopped(Kind kind, bool playedOut) {
  if (!m_watched[kind].on) return;
  if (kind == kAccompany) {
    Report(kind, playedOut);
  } else if (kind == kRecordDelay) {
    // A stopped recording fills no more: it never ends.
    m_watched[kind].on = false;
  } else {
    return;  // the engine raises the preview's end flag when it stops
  }
  StopTimerWhenIdle();
}

void AVAudioEndWatch::OnTimer(unsigned int timerId) {
  if (timerId != kTimerId) return;
  MainThreadHelp::GetInstance()->PushTask(MakeAsynCall<tag_ac_AVAudioEndWatchCheckEnds>(this, "CheckEnds"));
}

void AVAudioEndWatch::CheckEnds() {
  AVAudioCtrlHostProxy* proxy = AVAudioCtrlHostProxy::GetInstance();
  if (!util::IsAVCoreRoomMultiEntered()) {
    ForgetAll();
    StopTimerWhenIdle();
    return;
  }
  if (m_watched[kAccompany].on && proxy->IsAccompanyPlayEnd()) Report(kAccompany, true);
  if (m_watched[kPreviewDelay].on && proxy->IsPreviewDelayTestEnd()) Report(kPreviewDelay, true);
  if (m_watched[kRecordDelay].on && proxy->IsHardWareDelayRecordOverFlow()) Report(kRecordDelay, true);
  StopTimerWhenIdle();
}

void AVAudioEndWatch::ForgetAll() {
  // The room went and took the engine's players with it: nothing ends any more.
  if (m_watched[kAccompany].on) Report(kAccompany, false);
  for (Watched& w : m_watched) w.on = false;
}

void AVAudioEndWatch::Report(Kind kind, bool finished) {
  Watched& w = m_watched[kind];
  w.on = false;
  const std::string path = w.path;
  KYZ_LOGI("[API]end of %d, finished=%d, path=%s", static_cast<int>(kind), finished ? 1 : 0, path.c_str());
  AVAudioCtrlHostProxy* proxy = AVAudioCtrlHostProxy::GetInstance();
  if (kind == kAccompany) {
    proxy->OnAccompanyComplete(kResultOk, finished, path);
  } else if (kind == kRecordDelay) {
    proxy->OnRecordDelayTestComplete(kResultOk, finished, path);
  } else {
    proxy->OnPreviewDelayTestComplete(kResultOk, finished, path);
  }
}

void AVAudioEndWatch::StopTimerWhenIdle() {
  for (const Watched& w : m_watched)
    if (w.on) return;
  if (!m_timerOn) return;
  KillTimer(kTimerId);
  m_timerOn = false;
}

}  // namespace av
}  // namespace nskyz
