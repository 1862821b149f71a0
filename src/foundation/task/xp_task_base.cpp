#include "foundation/task/xp_task_base.h"

#include <pthread.h>

#include <cstdio>

#include "foundation/sys/thread_local_storage_posix.h"
#include "foundation/sys/xp_syslog.h"
#include "foundation/sys/xp_time.h"

namespace nskyz {
namespace av {

namespace {

constexpr int64_t kWaitForever = -1;

using RecordList = xpstl::list<task_context>;

xpstl::list<task_context>::iterator FindById(RecordList& list, uint32_t id) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id == id) return it;
  }
  return list.end();
}

}  // namespace

CXPTaskBase::CXPTaskBase(const char* name, int32_t idleMs, ethread_priority priority)
    : m_priority(priority), m_idleMs(idleMs < 0 ? 0 : idleMs), m_context(new local_context()) {
  m_context->ids.insert(0u, static_cast<uint8_t>(local_context::kNone));
  if (name) m_context->name = name;
  const char* shown = (name && *name) ? name : "unname";
  XP_SYSLOG(esyslog_error, "task", "CXPTaskBase[%p], local_context[%p], create[%s], ThreadId[%d]", this,
            m_context, shown, static_cast<int>(xpthread_selfid()));
}

CXPTaskBase::~CXPTaskBase() {
  if (RefCountSnapshot() >= 1)
    XP_SYSLOG(esyslog_error, "task", "Do not delete directly, use AddRef and Release instead.");
  xpthread thread = m_thread.exchange(nullptr);
  if (thread) {
    XP_SYSLOG(esyslog_error, "task",
              "^^^^^^^^^^^^^ XPTask destructing a running thread, please call CXPTaskBase::Stop first!!! "
              "^^^^^^^^^^^^^^^^^^^^^");
    m_bIsStop.store(true);
    m_wakeup.Signal();
    if (IsCurrentThread()) {
      xpthread_terminate(thread, kWaitForever);  // from itself: returns at once, freed when the entry returns
    } else {
      xpthread_terminate(thread, kWaitForever);
    }
  }
  XP_SYSLOG(esyslog_error, "task", "CXPTaskBase[%p], local_context[%p], delete[%s], ThreadId[%d]", this,
            m_context, m_context->name.c_str(), static_cast<int>(m_threadId.load()));
  for (CXPTaskSignal* sig = m_context->signalHead; sig != nullptr;) {
    CXPTaskSignal* next = sig->m_next;
    sig->m_next = nullptr;
    sig->m_queued.store(false, std::memory_order_release);
    sig->Release();
    sig = next;
  }
  delete m_context;
  m_context = nullptr;
}

int32_t CXPTaskBase::Release() {
  // Only the loop's own reference would remain: the owner forgot Stop.
  if (m_isInRunloop.load(std::memory_order_acquire) && RefCountSnapshot() == 2) {
    if (!IsCurrentThread()) {
      XP_SYSLOG(esyslog_error, "task", "MUST call CXPTaskBase::Stop before release other thread");
    } else if (!m_bIsStop.load(std::memory_order_acquire)) {
      XP_SYSLOG(esyslog_error, "task", "MUST call CXPTaskBase::Stop before release self thread");
    }
  }
  return CRefCountSafe::Release();
}

bool CXPTaskBase::Start() {
  // A loop stopped from its own thread may still be ending, or have ended leaving its thread for a
  // joiner: joined here, so the new loop never shares the task with the old one.
  for (xpthread old = m_thread.load(std::memory_order_acquire); old;
       old = m_thread.load(std::memory_order_acquire)) {
    if (!m_bIsStop.load(std::memory_order_acquire) || IsCurrentThread()) {
      XP_SYSLOG(esyslog_warning, "task", "CXPTaskBase[%p], call_ThreadId[%d], aready started!", this,
                static_cast<int>(xpthread_selfid()));
      return false;
    }
    if (!m_thread.compare_exchange_strong(old, nullptr, std::memory_order_acq_rel)) continue;
    if (xpthread_terminate(old, kWaitForever) != 0) {
      m_thread.store(old, std::memory_order_release);
      return false;
    }
  }
  // Cleared before the thread exists: a stop left from the previous loop would end the new one at
  // once, and a stop that comes after this must not be undone by the new loop.
  m_bIsStop.store(false, std::memory_order_seq_cst);
  m_stopperJoins.store(m_keepForJoin.load(std::memory_order_acquire), std::memory_order_release);
  xpthread thread = xpthread_create(&CXPTaskBase::ThreadProc, this, static_cast<int>(m_priority));
  if (!thread) return false;
  m_thread.store(thread, std::memory_order_seq_cst);
  m_wakeup.Signal();  // a loop that began before the record was stored waits for it
  return true;
}

bool CXPTaskBase::Stop() {
  xpthread thread = m_thread.load(std::memory_order_acquire);
  if (!thread) {
    XP_SYSLOG(esyslog_warning, "task", "CXPTaskBase[%p], call_ThreadId[%d] has not started yet!", this,
              static_cast<int>(xpthread_selfid()));
    return false;
  }
  if (IsCurrentThread()) {
    m_bIsStop.store(true, std::memory_order_release);
    XP_SYSLOG(esyslog_error, "task", "CXPTaskBase::Stop self!");
    return true;
  }
  // Announce the joiner before asking the loop to end, so the loop leaves the record to us; only the
  // stopper that takes the record joins.
  m_stopperJoins.store(true, std::memory_order_release);
  m_bIsStop.store(true, std::memory_order_seq_cst);
  m_wakeup.Signal();  // a loop in its idle wait sees the stop at once
  thread = m_thread.exchange(nullptr, std::memory_order_acq_rel);
  if (!thread) return true;
  if (xpthread_terminate(thread, kWaitForever) != 0) {
    XP_SYSLOG(esyslog_error, "task", "CXPTaskBase::Stop terminate thread failed!");
    m_thread.store(thread, std::memory_order_release);
    return true;
  }
  XP_SYSLOG(esyslog_error, "task", "CXPTaskBase::Stop other thread!");
  return true;
}

bool CXPTaskBase::Join() {
  if (IsCurrentThread()) return false;
  // Left in place while the loop runs: a stop queued on the task still finds its thread.
  xpthread thread = m_thread.load(std::memory_order_acquire);
  if (!thread || xpthread_waitfor(thread) != 0) return false;
  if (!m_thread.compare_exchange_strong(thread, nullptr, std::memory_order_acq_rel)) return false;
  // The thread has ended; this frees its record.
  xpthread_terminate(thread, kWaitForever);
  return true;
}

bool CXPTaskBase::IsStarted() {
  return m_thread.load(std::memory_order_acquire) != nullptr && !m_bIsStop.load(std::memory_order_acquire);
}

xp::strutf8 CXPTaskBase::GetName() {
  CXPLockGuard guard(m_lock);
  return m_context->name;
}

bool CXPTaskBase::IsCurrentThread() {
  const uint64_t id = m_threadFullId.load(std::memory_order_acquire);
  return id != 0 && id == xpthread_selfid64();
}

uint32_t CXPTaskBase::AllocIdLocked() {
  uint32_t id = m_context->nextId;
  while (m_context->ids.findnode(id)) ++id;  // wraps through the 32-bit range
  m_context->nextId = id + 1;
  return id;
}

uint32_t CXPTaskBase::Enqueue(RecordList::Item* item, bool delayed) {
  // Once the record is in, the loop may run it before the wake-up below is sent, and a call that
  // ends the task may free it; the pusher holds the task until its wake-up is out.
  CRefCountSafe::AddRef();
  uint32_t id = 0;
  {
    CXPLockGuard guard(m_lock);
    if (m_context->ids.size() > kMaxOutstandingIds) {
      XP_SYSLOG(esyslog_error, "task", "CXPTaskBase[%p], not enough space to place more task!", this);
    } else {
      id = AllocIdLocked();
      item->value.id = id;
      if (delayed) {
        InsertDelayedLocked(*item);
        m_context->ids.insert(id, static_cast<uint8_t>(local_context::kDelayed));
      } else {
        m_context->immediate.insert(m_context->immediate.end(), *item);
        m_context->ids.insert(id, static_cast<uint8_t>(local_context::kImmediate));
      }
      item = nullptr;
    }
  }
  if (id) {
    m_pushes.fetch_add(1, std::memory_order_seq_cst);
    m_wakeup.Signal();
  } else {
    delete item;  // refused: its call's references go outside the lock
  }
  CRefCountSafe::Release();
  return id;
}

void CXPTaskBase::InsertDelayedLocked(RecordList::Item& item) {
  RecordList& list = m_context->delayed;
  auto it = list.begin();
  while (it != list.end() && it->dueTick <= item.value.dueTick) ++it;
  list.insert(it, item);
}

uint32_t CXPTaskBase::PushTask(CXPTaskBase* task, const CScopeCall& call) {
  if (!task) {
    XP_SYSLOG(esyslog_error, "task", "push task illegal argument!");
    return 0;
  }
  task_context record;
  record.call = call;
  return task->Enqueue(new RecordList::Item(record), false);
}

uint32_t CXPTaskBase::PushDelayTask(CXPTaskBase* task, const CScopeCall& call, int64_t delayMs,
                                    etask_mode mode) {
  if (!task) {
    XP_SYSLOG(esyslog_error, "task", "push delay illegal argument!");
    return 0;
  }
  task_context record;
  record.call = call;
  record.mode = mode;
  record.delayMs = delayMs;
  record.dueTick = task->m_clock.Now() + static_cast<uint64_t>(delayMs);
  return task->Enqueue(new RecordList::Item(record), true);
}

bool CXPTaskBase::CancelTask(CXPTaskBase* task, uint32_t id) {
  if (!task || id == 0) {
    XP_SYSLOG(esyslog_error, "task", "cancel task illegal argument!");
    return false;
  }
  {
    CXPLockGuard guard(task->m_lock);
    task->m_context->cancelled.insert(id);
  }
  // The cancelled call's references go at the next turn, not when a sleeping loop next wakes.
  task->m_pushes.fetch_add(1, std::memory_order_seq_cst);
  task->m_wakeup.Signal();
  return true;
}

bool CXPTaskBase::RaiseSignal(CXPTaskBase* task, CXPTaskSignal* signal) {
  if (!task || !signal) {
    XP_SYSLOG(esyslog_error, "task", "raise signal illegal argument!");
    return false;
  }
  if (signal->m_queued.exchange(true, std::memory_order_acq_rel)) return true;  // it waits already
  signal->AddRef();  // the queue's, until the call has run
  task->CRefCountSafe::AddRef();
  {
    CXPLockGuard guard(task->m_lock);
    local_context& ctx = *task->m_context;
    if (ctx.signalTail) {
      ctx.signalTail->m_next = signal;
    } else {
      ctx.signalHead = signal;
    }
    ctx.signalTail = signal;
  }
  task->m_pushes.fetch_add(1, std::memory_order_seq_cst);
  task->m_wakeup.Signal();
  task->CRefCountSafe::Release();
  return true;
}

bool CXPTaskBase::HasReadyCall() {
  const uint64_t now = m_clock.Now();
  CXPLockGuard guard(m_lock);
  const local_context& ctx = *m_context;
  return !ctx.immediate.empty() || ctx.signalHead != nullptr ||
         (!ctx.delayed.empty() && ctx.delayed.front().dueTick <= now);
}

int CXPTaskBase::IdleWaitMs(int pollMs) {
  if (m_clock.fn || m_wakeup.Fd() < 0) return pollMs;
  const uint64_t now = m_clock.Now();
  CXPLockGuard guard(m_lock);
  const local_context& ctx = *m_context;
  if (!ctx.immediate.empty() || !ctx.cancelled.empty() || ctx.signalHead != nullptr) return 0;
  if (ctx.delayed.empty()) return kIdleWaitCapMs;
  const uint64_t due = ctx.delayed.front().dueTick;
  if (due <= now) return 0;
  return due - now < static_cast<uint64_t>(kIdleWaitCapMs) ? static_cast<int>(due - now) : kIdleWaitCapMs;
}

CXPTaskBase* CXPTaskBase::GetCurrentTask() {
  return static_cast<CXPTaskBase*>(xpthread_getspecific(kTaskKey));
}

bool CXPTaskBase::Eachloop() {
  const uint64_t now = m_clock.Now();
  RecordList dropped;  // destroyed after the lock is released
  RecordList::Item* immediate = nullptr;
  CXPTaskSignal* signal = nullptr;
  {
    CXPLockGuard guard(m_lock);
    local_context& ctx = *m_context;
    for (auto c = ctx.cancelled.begin(); c != ctx.cancelled.end(); ++c) {
      const uint32_t id = c->getKey();
      auto* where = ctx.ids.findnode(id);
      if (id == 0 || !where) continue;
      RecordList& list = where->getValue() == local_context::kImmediate ? ctx.immediate : ctx.delayed;
      auto rec = FindById(list, id);
      if (rec != list.end()) {
        RecordList::Item* item = rec.getItem();
        list.Detach(*item);
        dropped.insert(dropped.end(), *item);
      }
      ctx.ids.erase(id);
    }
    ctx.cancelled.clear();
    if (!ctx.immediate.empty()) {
      immediate = ctx.immediate.begin().getItem();
      ctx.immediate.Detach(*immediate);
      ctx.ids.erase(immediate->value.id);
    }
    if (ctx.signalHead) {
      signal = ctx.signalHead;
      ctx.signalHead = signal->m_next;
      if (!ctx.signalHead) ctx.signalTail = nullptr;
      signal->m_next = nullptr;
    }
  }
  dropped.clear();

  bool ran = false;
  if (immediate) {
    immediate->value.call();
    delete immediate;
    ran = true;
  }
  if (signal) {
    // Cleared before the run: a raise during the call queues it again, so nothing raised is missed.
    signal->m_queued.store(false, std::memory_order_seq_cst);
    signal->m_call();
    signal->Release();
    ran = true;
  }

  RecordList::Item* due = nullptr;
  {
    CXPLockGuard guard(m_lock);
    local_context& ctx = *m_context;
    if (!ctx.delayed.empty() && ctx.delayed.front().dueTick <= now) {
      due = ctx.delayed.begin().getItem();
      ctx.delayed.Detach(*due);
      if (due->value.mode == ETASK_MODE_ONCE) ctx.ids.erase(due->value.id);
    }
  }
  if (due) {
    ran = true;
    const uint32_t result = due->value.call();
    if (due->value.mode == ETASK_MODE_ONCE) {
      delete due;
    } else if (result == CScopeCall::kResultTargetInvalid) {
      XP_SYSLOG(esyslog_error, "task",
                "CXPTaskBase[%p], object is not valid anymore for task[%d], just remove it! please call "
                "CancelTask when object destroyed....",
                this, static_cast<int>(due->value.id));
      {
        CXPLockGuard guard(m_lock);
        m_context->ids.erase(due->value.id);
      }
      delete due;
    } else {
      // Re-armed from the end of this run, not from its previous due time.
      due->value.dueTick = m_clock.Now() + static_cast<uint64_t>(due->value.delayMs);
      CXPLockGuard guard(m_lock);
      InsertDelayedLocked(*due);
    }
  }
  return ran;
}

intptr_t CXPTaskBase::ThreadProc(void* task) {
  static_cast<CXPTaskBase*>(task)->Runloop();
  return 0;
}

void CXPTaskBase::Runloop() {
  // Start stores the record after the thread exists; a Stop may come first. The idle pause
  // between looks ends when Start has stored it.
  while (!m_thread.load(std::memory_order_acquire)) {
    if (m_bIsStop.load(std::memory_order_acquire) || xpthread_signaled() == 1) return;
    m_wakeup.Arm();
    const bool woke = !m_thread.load(std::memory_order_seq_cst) && !StopRequested() &&
                      m_wakeup.Wait(m_idleMs > 0 ? m_idleMs : 1);
    m_wakeup.Disarm(woke);
  }

  // The name is fixed at construction; the thread's key points at the context's copy.
  const char* name;
  {
    CXPLockGuard guard(m_lock);
    name = m_context->name.empty() ? nullptr : m_context->name.c_str();
  }
  if (xpthread_setspecific_private(kTaskKey, this) != 0 ||
      (name && xpthread_setspecific_private(kNameKey, const_cast<char*>(name)) != 0)) {
    XP_SYSLOG(esyslog_error, "task", "CXPTaskBase[%p], thread[%d] stop exceptly!", this,
              static_cast<int>(xpthread_selfid()));
    return;
  }
  if (name) {
    // The system's name too (its first 15 bytes), so that a profiler or /proc tells the tasks apart.
    char shortName[16];
    snprintf(shortName, sizeof shortName, "%s", name);
    pthread_setname_np(pthread_self(), shortName);
  }
  m_threadFullId.store(xpthread_selfid64(), std::memory_order_release);
  m_threadId.store(static_cast<uint32_t>(xpthread_selfid()), std::memory_order_release);
  XP_SYSLOG(esyslog_error, "task", "CXPTaskBase[%p], local_context[%p], Runloop[%s], ThreadId[%d]", this,
            m_context, name ? name : "", static_cast<int>(m_threadId.load()));
  OnStart();
  AddRef();
  m_isInRunloop.store(true, std::memory_order_release);

  for (;;) {
    if (xpthread_signaled() == 1 || m_bIsStop.load(std::memory_order_acquire)) break;
    const uint32_t seen = PushCount();
    m_turnWaited = false;
    if (Eachloop()) continue;
    if (RefCountSnapshot() == 1 && !m_bIsStop.load(std::memory_order_acquire)) {
      XP_SYSLOG(esyslog_error, "task", "MUST call CXPTaskBase::Stop before release!!!!");
    }
    if (m_idleMs > 0 && !m_turnWaited) {
      // The idle pause, until the next call falls due; cut short by a call queued from now on (or
      // since the turn began).
      m_wakeup.Arm();
      const bool woke = PushCount() == seen && !StopRequested() && m_wakeup.Wait(IdleWaitMs(m_idleMs));
      m_wakeup.Disarm(woke);
    }
  }

  OnStop();
  m_isInRunloop.store(false, std::memory_order_release);
  // A self-stopped loop hands its thread record back; a stopper on another thread holds it already.
  if (!m_stopperJoins.load(std::memory_order_acquire)) {
    xpthread self = m_thread.exchange(nullptr, std::memory_order_acq_rel);
    if (self) xpthread_terminate(self, kWaitForever);  // from itself: freed when the entry returns
  }
  XP_SYSLOG(esyslog_error, "task", "CXPTaskBase exit runloop !!!");
  Release();
}

CXPTaskBase* XPTaskCreate(const char* name, int32_t idleMs, ethread_priority priority) {
  return new CXPTaskBase(name, idleMs, priority);
}

}  // namespace av
}  // namespace nskyz
