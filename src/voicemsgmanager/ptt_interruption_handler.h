// ptt_interruption_handler.h: PTTInterruptionHandler pauses the room's media engine while voice
// messages record or play, and resumes it when the last of them has ended. It counts the uses: the
// engine is paused on the way from 0 to 1 and resumed on the way back to 0; the count never drops
// below 0.
// Threads: every member may be called from any thread. One lock orders each pause and resume, with
// its call into the engine, against the others. The engine is set without that lock (the bridge
// registers while it holds its engine's lock, which a pause takes after this one). The playback
// stop of PauseAudio runs after the lock is released, so a playback's end (which resumes) never
// waits on it.
#pragma once

#include <atomic>
#include <functional>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

// What the handler needs of the room's media engine. The media-engine bridge registers its engine
// (addPTTInterruptionObserver) and hands the handler a target that reaches the registered one.
class PTTInterruptibleEngine {
 public:
  // Results are ignored by the handler.
  virtual int InterruptPauseForPtt() = 0;
  virtual int InterruptResumeForPtt() = 0;

 protected:
  ~PTTInterruptibleEngine() = default;
};

class PTTInterruptionHandler {
 public:
  // The process's handler, made on first use and never destroyed.
  static PTTInterruptionHandler* getInstance();
  // A handler of its own (tests).
  PTTInterruptionHandler() = default;
  PTTInterruptionHandler(const PTTInterruptionHandler&) = delete;
  PTTInterruptionHandler& operator=(const PTTInterruptionHandler&) = delete;

  // The engine to pause, not owned; null while no room audio engine exists. The count stays.
  void SetMediaEngine(PTTInterruptibleEngine* engine);
  // What PauseAudio runs after the pause to stop a voice-message playback (the manager's StopPlay).
  void SetStopPlayback(std::function<void()> stopPlayback);

  // One more use for a playback.
  void PausePYXO();
  // One more use for a recording; then any voice-message playback is stopped.
  void PauseAudio();
  // One use ended.
  void ResumeAudio();

  int PauseCount();

 private:
  CXPLock m_lock;  // guards the count and the stop, and orders the calls into the engine
  std::atomic<PTTInterruptibleEngine*> m_engine{nullptr};
  int m_pauseCount KYZ_GUARDED_BY(m_lock) = 0;
  std::function<void()> m_stopPlayback KYZ_GUARDED_BY(m_lock);
};

}  // namespace av
}  // namespace nskyz
