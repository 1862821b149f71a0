// xp_thread_model_base.h: one thread that processes byte inputs written to it from other threads.
// At most the three most recent inputs wait; a fourth drops the oldest waiting one.
// Threads: Write and ForceTimeOut may be called from any thread; Process runs on the worker thread
// only, never under the lock; Start, Stop and the destructor are called from a thread other than
// the worker (Process never stops or destroys its own object).
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/str/strutf8.h"
#include "foundation/sys/xp_event.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/sys/xp_thread.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

class CXPThreadModelBase {
 public:
  static constexpr uint32_t kInputSlots = 3;

  struct tagInputBufferInfo {
    CBIBuffer bytes;    // its size is the input's length
    uint64_t user = 0;  // travels with the bytes
  };

  explicit CXPThreadModelBase(const char* name);
  virtual ~CXPThreadModelBase();
  CXPThreadModelBase(const CXPThreadModelBase&) = delete;
  CXPThreadModelBase& operator=(const CXPThreadModelBase&) = delete;

  // `a` is kept and not used further; `b` only appears in the log line.
  bool Start(uint32_t a, uint32_t b);
  bool Stop();
  // False for null data or length 0.
  bool Write(const unsigned char* data, uint32_t length, uint64_t user);
  // One input of 4 + |second| + |first| bytes: |second| as a host-order uint32, second, then first.
  // False when the first buffer holds no data.
  bool Write(const CBIBuffer& first, const CBIBuffer& second, uint64_t user);
  // Wakes the worker.
  bool ForceTimeOut();

 protected:
  // Called on the worker thread for each input, in write order; `flag` is always 0.
  virtual void Process(const unsigned char* data, uint32_t length, int flag, uint64_t user) = 0;

 private:
  static intptr_t ThreadBody(void* self);
  void Run();
  // Chooses the slot a new input goes to and returns it; the lock is held.
  tagInputBufferInfo& WriteSlotLocked() KYZ_REQUIRES(m_lock);
  void RotateLocked() KYZ_REQUIRES(m_lock);
  // Exchanges the oldest waiting input with the current one; false when none waits.
  bool TakeNext();

  CXPLock m_lock;                                                  // also guards the exchange with m_current
  tagInputBufferInfo m_slots[kInputSlots] KYZ_GUARDED_BY(m_lock);  // oldest first
  tagInputBufferInfo m_current;  // worker thread only (besides the exchange)
  uint32_t m_waiting KYZ_GUARDED_BY(m_lock) = 0;
  xpevent m_event = nullptr;           // auto-reset wake-up, made by the first Start
  xpthread m_thread = nullptr;         // null while no thread runs
  std::atomic<bool> m_running{false};  // the running marker; Stop clears it to end the thread
  uint32_t m_startArg = 0;
  xp::strutf8 m_name;
};

}  // namespace av
}  // namespace nskyz
