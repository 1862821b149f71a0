// av_audio_end_watch.h: the ends of what the host started with a completion, as the engine tells
// them: an accompaniment played out (its path, "is_finished" true), a preview-delay test whose end
// flag is up, a record-delay test whose sample lists are full. While one is watched a timer on the
// worker task has the main thread ask the room's audio logic every period; an end found is reported
// once, to the host proxy's matching completion. An accompaniment the host stops or replaces, or
// that the room's exit cut short (seen at the next look, or at the next watch when the worker task
// the timer ran on is gone), is reported as not finished; delay tests cut short are dropped.
// Threads: every method but OnTimer on the host's main thread; OnTimer on the worker task.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/task/xp_task_base.h"
#include "foundation/timer/xp_timer.h"

namespace nskyz {
namespace av {

class AVAudioEndWatch : public CXPTimer, public CAsynCall {
 public:
  enum Kind { kAccompany = 0, kRecordDelay = 1, kPreviewDelay = 2, kKinds = 3 };
  static constexpr uint32_t kTimerId = 1013;
  static constexpr uint32_t kPeriodMs = 50;

  static AVAudioEndWatch* GetInstance();

  // Starts watching `kind`, started just now with `path`.
  void Watch(Kind kind, const std::string& path);
  // The host stopped or replaced `kind`: an accompaniment still watched is reported, finished only
  // when it had been played out before; a record test is no longer watched; a preview test stays
  // watched, the engine's end flag says when it ended.
  void Stopped(Kind kind, bool playedOut);

  void OnTimer(unsigned int timerId) override;
  // Asks the engine for every watched end and reports those it finds.
  void CheckEnds();

 private:
  AVAudioEndWatch();
  ~AVAudioEndWatch() override = default;

  void Report(Kind kind, bool finished);
  // Ends every watch: an accompaniment is reported as not finished.
  void ForgetAll();
  void StopTimerWhenIdle();

  struct Watched {
    bool on = false;
    std::string path;
  };
  Watched m_watched[kKinds];
  bool m_timerOn = false;
};

KYZ_AC_CLASS(AVAudioEndWatch);
KYZ_AC_RECORD(AVAudioEndWatch, CheckEnds);

}  // namespace av
}  // namespace nskyz
