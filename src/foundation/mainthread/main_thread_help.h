// main_thread_help.h: the process-wide queue of calls that must run on the host's main thread, and
// the record of which thread that is. The host's poll drains it on the main thread.
// Threads: PushTask, GetMainThreadId, IsMainThread, SetPolled and IsPolled may be called from any
// thread; Init and InitTreadId from the thread that becomes the main thread; Poll only on the main
// thread, never re-entered. Poll never waits for the lock: when a pusher holds it, the poll returns
// false and the calls wait for the next poll.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/call/scope_call.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/sys/xp_thread.h"
#include "foundation/sys/xp_time.h"

namespace nskyz {
namespace av {

class MainThreadHelp {
 public:
  static MainThreadHelp* GetInstance();

  // The first call records the calling thread as the main thread; later calls change nothing.
  virtual bool Init() = 0;
  // Records the calling thread as the main thread unconditionally.
  virtual bool InitTreadId() = 0;
  // Runs queued calls within the 20 ms budget; true when nothing is left for a later poll.
  virtual bool Poll() = 0;
  // The low 32 bits of the main thread's id (0 before Init); for logs and comparisons with other
  // 32-bit ids. Use IsMainThread to ask whether the caller is on the main thread.
  virtual uint32_t GetMainThreadId() = 0;
  // Queues a copy of the call; always accepted.
  virtual bool PushTask(const CScopeCall& call) = 0;
  // Whether the calling thread is the main thread (full-width id comparison).
  virtual bool IsMainThread() = 0;
  // Whether a host polls the queue: true until its stop says false, its next start true again.
  // While false, what would be queued only to end an object (its deletion, a request's end) is done
  // on the caller's thread instead: the poll it would wait for may never come.
  virtual void SetPolled(bool polled) = 0;
  virtual bool IsPolled() = 0;

 protected:
  // The one instance lives until the library is unloaded; nobody deletes it through this interface.
  ~MainThreadHelp() = default;
};

class MainThreadHelpImpl : public MainThreadHelp, public CXPLock {
 public:
  static constexpr uint64_t kPollBudgetMs = 20;

  MainThreadHelpImpl();
  ~MainThreadHelpImpl();
  MainThreadHelpImpl(const MainThreadHelpImpl&) = delete;
  MainThreadHelpImpl& operator=(const MainThreadHelpImpl&) = delete;

  bool Init() override;
  bool InitTreadId() override;
  bool Poll() override;
  uint32_t GetMainThreadId() override;
  bool PushTask(const CScopeCall& call) override;
  bool IsMainThread() override;
  void SetPolled(bool polled) override { m_polled.store(polled, std::memory_order_release); }
  bool IsPolled() override { return m_polled.load(std::memory_order_acquire); }

  // The clock of the poll budget; set it on the polling thread before polling.
  void SetTickSource(TickSource clock) { m_clock = clock; }

 private:
  // Calls live by value in arrays that keep their capacity, so queueing allocates nothing once the
  // arrays have grown to the busiest poll's size.
  using CallArray = std::vector<CScopeCall>;

  void RecordThread();
  // Runs the taken calls from m_next on while the budget lasts; false when some are left over.
  bool RunTaken(uint64_t start);
  bool OverBudget(uint64_t start) const { return BudgetNow() - start > kPollBudgetMs; }
  // The budget's clock: the handed clock, or the system's coarse monotonic tick, which costs a few
  // nanoseconds per read instead of a full clock read.
  uint64_t BudgetNow() const { return m_clock.fn ? m_clock.fn(m_clock.context) : xp_gettickcount_coarse(); }

  // The lock (from CXPLock) guards the m_pending pointer and the array it points at.
  CallArray m_arrays[2];
  CallArray* m_pending = &m_arrays[0];  // arrival order
  CallArray* m_taken = &m_arrays[1];    // taken by a poll; from m_next on not yet run; polling thread only
  size_t m_next = 0;
  std::atomic<uint32_t> m_mainThreadId{0};
  std::atomic<uint64_t> m_mainThread{0};  // full id, for IsMainThread
  std::atomic<bool> m_initialised{false};
  std::atomic<bool> m_polled{true};
  TickSource m_clock;                  // polling thread only
  std::atomic<bool> m_polling{false};  // for the debug check that Poll is not re-entered
};

}  // namespace av
}  // namespace nskyz
