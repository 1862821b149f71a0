// xp_wakeup.h: CXPWakeup, the descriptor a thread that others hand work to waits on, so that work
// arriving ends its wait at once instead of after its idle period. The sleeper arms it before its
// last look for work (Arm), the giver signals after queueing (Signal, a system call only while the
// sleeper is armed), and the sleeper waits on the descriptor with its own time-out (Wait, or a poll
// set holding Fd) and disarms (Disarm) when it wakes, reading the descriptor only when it fired.
// Built on an eventfd.
// Threads: Signal from any thread; Arm, Wait, Disarm and Fd on the sleeping thread only.
#pragma once

#include <atomic>
#include <cstdint>

namespace nskyz {
namespace av {

class CXPWakeup {
 public:
  CXPWakeup();
  ~CXPWakeup();
  CXPWakeup(const CXPWakeup&) = delete;
  CXPWakeup& operator=(const CXPWakeup&) = delete;

  // -1 when no descriptor could be had; the waits then only sleep.
  int Fd() const { return m_fd; }

  // Marks the thread as about to sleep. Work queued before the mark must be looked for after it;
  // work queued after it signals.
  void Arm() { m_armed.store(true, std::memory_order_seq_cst); }
  // Ends the sleeping mark; consumes the signal when the wait saw one. A signal that came after the
  // wait stays and ends the next wait at once, which consumes it.
  void Disarm(bool signalled);
  // Any thread, after its work is queued: wakes the sleeper when it is armed.
  void Signal() {
    if (m_armed.load(std::memory_order_seq_cst)) SignalSlow();
  }
  // Waits until signalled or timeoutMs passed (0 returns at once); true when signalled.
  bool Wait(int timeoutMs);

 private:
  void SignalSlow();

  int m_fd;
  std::atomic<bool> m_armed{false};
};

}  // namespace av
}  // namespace nskyz
