// ptt_interruption_handler.h: PTTInterruptionHandler pauses the room's media engine while voice
// messages record or play, and resumes it when the last of them has ended. It counts the uses: the
// engine is paused on the way from 0 to 1 and resumed on the way back to 0; the count never drops
// below 0.
// Threads: every member may be called from any thread. One lock orders each pause and resume, with
// its call into the engine, against the others and against the engine's registration. The
// playback stop of PauseAudio runs after the lock is released, so a playback's end (which resumes)
// never waits on it.
#pragma once

#include <functional>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

// What the handler needs of the room's media engine; the media-engine bridge implements it.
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
  CXPLock m_lock;  // guards the fields below
  PTTInterruptibleEngine* m_engine KYZ_GUARDED_BY(m_lock) = nullptr;
  int m_pauseCount KYZ_GUARDED_BY(m_lock) = 0;
  std::function<void()> m_stopPlayback KYZ_GUARDED_BY(m_lock);
};

// Called by the media-engine bridge once the room's audio engine exists, and after releasing it.
void addPTTInterruptionObserver(PTTInterruptibleEngine* engine);
void removePTTInterruptionObserver();

}  // namespace av
}  // namespace nskyz
