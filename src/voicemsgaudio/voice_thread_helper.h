// voice_thread_helper.h: the voice thread, one process-wide thread on which all voice-message
// audio work runs (recorder and player start and stop, capture and playback callbacks, encoding,
// decoding, gain, level, voice change). Work is posted without waiting for it and runs one task
// after another in the order posted; timers fire on the same thread, between tasks.
// Threads: Post, SetTimer, KillTimer and Wake may be called from any thread, the voice thread
// included. Tasks queued when the thread is cancelled are dropped without running.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace nskyz {
namespace av {

class VoiceThread {
 public:
  using Task = std::function<void()>;
  // Milliseconds of a monotonic clock. Tests hand in their own and call Wake after moving it.
  using Clock = std::function<int64_t()>;

  // The thread name; the system keeps 15 characters of it ("VoiceThreadHelp").
  static constexpr const char* kThreadName = "VoiceThreadHelper";

  // Starts the thread; a null clock is the steady clock.
  explicit VoiceThread(Clock clock = nullptr);
  // Cancel, then the thread is joined (detached when the last reference goes on the thread itself).
  ~VoiceThread();
  VoiceThread(const VoiceThread&) = delete;
  VoiceThread& operator=(const VoiceThread&) = delete;

  // Queues a task; false (and the task is dropped) once the thread is cancelled.
  bool Post(Task task);
  // Runs `task` once after delayMs, or every delayMs when `repeat` is set; returns its id (from 1).
  // 0 once the thread is cancelled.
  uint64_t SetTimer(int64_t delayMs, bool repeat, Task task);
  // Cancels a timer; nothing for an id that is not running. A timer killed from the voice thread
  // never fires again after this returns.
  void KillTimer(uint64_t id);
  // Makes the thread look at its clock again (for a clock that a test moves by hand).
  void Wake();
  // Stops the loop after the task that runs now; queued tasks and timers are dropped.
  void Cancel();
  bool IsCancelled() const;
  // True on the voice thread.
  bool IsCurrent() const;

 private:
  // The queue and timers live apart from the object, shared with the loop, so that the last
  // reference may go from a task on the voice thread itself.
  struct Core;
  std::shared_ptr<Core> m_core;
  std::thread m_thread;
};

class VoiceThreadHelper {
 public:
  // The process-wide voice thread, created and started on the first call.
  static std::shared_ptr<VoiceThread> thread();
  // Cancels the voice thread (when not yet cancelled) and forgets it; the next thread() creates a
  // new one. Nothing in the library calls it.
  static void stopThread();
};

}  // namespace av
}  // namespace nskyz
