// xp_task_base.h: a named thread that runs bound calls handed to it from any thread: immediate calls in
// arrival order, delayed calls when they fall due, periodic calls that re-arm after each run.
// Threads: PushTask, PushDelayTask, CancelTask, Start, Stop and IsStarted may be called from any
// thread; queued calls and OnStart/OnStop run only on the task's thread, one at a time. Records still
// queued when the loop ends are never run; they are destroyed with the task. A call queued while the
// loop waits (its idle time, an IO task's select wait) ends the wait at once.
// Ownership: counted; the creator holds the first reference and must call Stop before releasing it.
// The running loop holds one reference of its own, so a task may be released from inside its calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/call/scope_call.h"
#include "foundation/obj/ref_count.h"
#include "foundation/stl/xpstl_list.h"
#include "foundation/stl/xpstl_map.h"
#include "foundation/stl/xpstl_set.h"
#include "foundation/str/strutf8.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/sys/xp_thread.h"
#include "foundation/sys/xp_wakeup.h"

namespace nskyz {
namespace av {

enum etask_mode : int32_t {
  ETASK_MODE_ONCE = 0,    // runs once
  ETASK_MODE_REPEAT = 1,  // runs every delay, re-armed after each run
};

// One queued call.
struct task_context {
  CScopeCall call;
  etask_mode mode = ETASK_MODE_ONCE;
  int64_t delayMs = 0;
  uint64_t dueTick = 0;
  uint32_t id = 0;
};

class CXPTaskSignal;

// The queues of one task; every field is guarded by the task's lock.
struct local_context {
  enum ListKind : uint8_t { kNone = 0, kImmediate = 1, kDelayed = 2 };

  xpstl::list<task_context> immediate;  // arrival order
  xpstl::list<task_context> delayed;    // due order; equal due times keep insertion order
  xpstl::set<uint32_t> cancelled;       // ids to cancel at the next turn
  xpstl::map<uint32_t, uint8_t> ids;    // id -> ListKind; id 0 is reserved for good
  uint32_t nextId = 1;
  xp::strutf8 name;
  CXPTaskSignal* signalHead = nullptr;  // raised signals in arrival order, each holding a reference
  CXPTaskSignal* signalTail = nullptr;
};

// A call that any thread, a real-time one included, hands to a task again and again without
// allocating: made once on the control plane, queued at most once at a time (raising it while it
// waits adds nothing, so a burst of raises runs it once), run in a turn beside the immediate call.
// Threads: RaiseSignal from any thread; the call runs on the task's thread.
class CXPTaskSignal : public CRefCountSafe {
 public:
  explicit CXPTaskSignal(const CScopeCall& call) : m_call(call) {}

 protected:
  ~CXPTaskSignal() override = default;

 private:
  friend class CXPTaskBase;
  const CScopeCall m_call;
  std::atomic<bool> m_queued{false};
  CXPTaskSignal* m_next = nullptr;  // guarded by the lock of the task it waits on
};

class CXPTaskBase : public CRefCountSafe {
 public:
  static constexpr uint32_t kMaxOutstandingIds = 0x7FFFFFFE;
  static constexpr uint32_t kTaskKey = 0x80000002;  // thread-local key of the running task
  static constexpr uint32_t kNameKey = 0x80000000;  // thread-local key of the thread's name
  // The longest sleep of an idle loop with nothing due; only a lost wake-up would need it.
  static constexpr int kIdleWaitCapMs = 1000;

  CXPTaskBase(const char* name, int32_t idleMs, ethread_priority priority);

  int32_t Release() override;

  // True when a thread was created; false when a loop runs already or creation failed. A loop asked
  // to stop (from its own thread it may still be ending) is waited for first, so a task can be
  // stopped and started again any number of times.
  bool Start();
  // Ends the loop: from another thread it returns once the loop has ended; from the task's own thread
  // it returns at once and the loop ends after the current turn. False when no thread exists.
  bool Stop();
  // The loop, however it ends, leaves its thread for Stop or Join on another thread to join, instead
  // of letting it run on unwatched (a stop from its own thread otherwise does).
  void KeepThreadForJoin() {
    m_keepForJoin.store(true, std::memory_order_release);
    m_stopperJoins.store(true, std::memory_order_release);
  }
  // From another thread: waits for the thread to end, without asking it to (it was stopped, or a
  // stop is queued on it), and frees it. False on the task's own thread or when no thread is left.
  bool Join();
  bool IsStarted();
  xp::strutf8 GetName();
  // Whether the calling thread is this task's thread (full-width thread id comparison).
  bool IsCurrentThread();
  uint32_t GetThreadId() const { return m_threadId.load(std::memory_order_acquire); }

  // The clock of due times; set it before the task is used from other threads.
  void SetTickSource(TickSource clock) { m_clock = clock; }

  // 0 on failure, otherwise the call's id.
  static uint32_t PushTask(CXPTaskBase* task, const CScopeCall& call);
  static uint32_t PushDelayTask(CXPTaskBase* task, const CScopeCall& call, int64_t delayMs, etask_mode mode);
  static bool CancelTask(CXPTaskBase* task, uint32_t id);
  // Queues the signal's call unless it waits already; no allocation. False for a null argument.
  static bool RaiseSignal(CXPTaskBase* task, CXPTaskSignal* signal);
  // The task running on the calling thread, or null.
  static CXPTaskBase* GetCurrentTask();
  static uint32_t PushTask(const CScopeCall& call) { return PushTask(GetCurrentTask(), call); }
  static uint32_t PushDelayTask(const CScopeCall& call, int64_t delayMs, etask_mode mode) {
    return PushDelayTask(GetCurrentTask(), call, delayMs, mode);
  }
  static bool CancelTask(uint32_t id) { return CancelTask(GetCurrentTask(), id); }
  // The thread entry.
  static intptr_t ThreadProc(void* task);

  // One turn: due cancellations, at most one immediate call, at most one raised signal, at most one
  // due delayed call. True when a call ran. Runs on the task's thread (tests may drive an unstarted
  // task directly).
  virtual bool Eachloop();

 protected:
  ~CXPTaskBase() override;

  // For the loop's waits (on the task's thread): the count of calls queued so far, and the wake-up
  // that queueing signals. A wait arms the wake-up, then skips waiting when the count moved since
  // the turn began.
  uint32_t PushCount() const { return m_pushes.load(std::memory_order_seq_cst); }
  CXPWakeup& Wakeup() { return m_wakeup; }
  bool StopRequested() const { return m_bIsStop.load(std::memory_order_seq_cst); }
  // Whether the next turn has a call to run now: an immediate one, or a delayed one that is due.
  bool HasReadyCall();
  // How long an idle loop may sleep: until its first delayed call falls due (0 when a call or a
  // cancellation waits), at most kIdleWaitCapMs. On a handed-in clock, or without a wake-up
  // descriptor, the clock or the queue may change unannounced: then pollMs.
  int IdleWaitMs(int pollMs);
  // Set by a turn whose own wait (an IO task's select wait) stood for the loop's idle sleep.
  void MarkTurnWaited() { m_turnWaited = true; }
  virtual void OnStart() {}
  virtual void OnStop() {}
  virtual void Runloop();

 private:
  uint32_t Enqueue(xpstl::list<task_context>::Item* item, bool delayed);
  uint32_t AllocIdLocked() KYZ_REQUIRES(m_lock);
  void InsertDelayedLocked(xpstl::list<task_context>::Item& item) KYZ_REQUIRES(m_lock);

  const ethread_priority m_priority;
  const int32_t m_idleMs;
  TickSource m_clock;

  std::atomic<uint32_t> m_threadId{0};      // 32-bit id for logs, 0 until the loop starts
  std::atomic<uint64_t> m_threadFullId{0};  // full id for "am I on this thread", 0 until the loop starts
  std::atomic<xpthread> m_thread{nullptr};  // null while no thread runs

  CXPLock m_lock;
  local_context* m_context KYZ_PT_GUARDED_BY(m_lock);
  std::atomic<bool> m_bIsStop{false};
  std::atomic<bool> m_isInRunloop{false};
  std::atomic<bool> m_stopperJoins{false};  // a Stop on another thread will join the thread
  std::atomic<bool> m_keepForJoin{false};   // KeepThreadForJoin holds for every later loop too
  std::atomic<uint32_t> m_pushes{0};        // calls queued or cancelled so far, for the loop's waits
  bool m_turnWaited = false;                // the task's thread only
  CXPWakeup m_wakeup;                       // ends the loop's wait when a call is queued
};

CXPTaskBase* XPTaskCreate(const char* name, int32_t idleMs, ethread_priority priority);

}  // namespace av
}  // namespace nskyz
