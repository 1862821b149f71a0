// shared_clock.h: SharedClock, the virtual device's periods run by this process in step with the
// other test clients of one scene. Every client has a slot in a small shared file (made by the scene,
// zeroed, 16 bytes a slot): the periods it ran and whether it runs, waits or is gone. A client runs
// its next period only when no client still running is more than a few periods behind, and never
// faster than real time (a late period is not made up with a burst, none is skipped). A stalled
// process on a loaded machine then holds the others back instead of letting their microphones and
// speakers drift apart from its own, so what one speaker plays keeps pace with what the other's
// microphone captured, and period counts are one timeline for every client of the scene.
// Threads: Start and Stop on the client's main thread; the periods run on a thread of the clock's.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace testclient {

class SharedClock {
 public:
  SharedClock() = default;
  ~SharedClock();
  SharedClock(const SharedClock&) = delete;
  SharedClock& operator=(const SharedClock&) = delete;

  // Maps the file (whose size gives the number of slots), takes slot `slot` and starts running
  // periods on the device's manual clock; false with a reason when the file or slot is unusable.
  bool Start(const std::string& path, uint32_t slot, std::string* why);
  // Stops the periods and marks the slot gone, so the others no longer wait for it.
  void Stop();
  // Periods this client ran.
  uint64_t Periods() const;
  // False once the thread gave up waiting on another client or a period failed.
  bool Healthy() const { return !m_failed.load(); }

 private:
  struct Slot;
  void Run();
  bool OthersCaughtUp(uint64_t next) const;

  Slot* m_slots = nullptr;
  uint32_t m_count = 0;
  uint32_t m_self = 0;
  size_t m_bytes = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_failed{false};
  std::thread m_thread;
};

}  // namespace testclient
