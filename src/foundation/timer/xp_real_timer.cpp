#include "foundation/timer/xp_real_timer.h"

#include <utility>
#include <vector>

#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_thread.h"

#define KYZ_TIMER_LOG(level, format, ...)                                                           \
  do {                                                                                              \
    LogWriter* kyz_lw_ = LogWriter::s_logWriter.load(std::memory_order_acquire);                    \
    if (kyz_lw_)                                                                                    \
      kyz_lw_->WriteLog((level), "Timer", __FILE__, __LINE__, __FUNCTION__, format, ##__VA_ARGS__); \
  } while (0)

namespace nskyz {
namespace av {

namespace {

// Entries taken out of the table under the lock; their task and engine references are dropped after
// the lock is released (the last engine reference may delete the engine, lock included).
struct Removed {
  std::vector<CXPTimerInfo> entries;
  int engineRefs = 0;

  void Take(CXPTimerInfo& info) {
    if (info.engineRef) ++engineRefs;
    info.engineRef = 0;
    entries.push_back(std::move(info));
  }
};

// The engine whose host callback runs on this thread: a host cleared from inside its own callback
// must not wait for itself.
thread_local const CXPRealTimer* t_callingEngine = nullptr;

}  // namespace

void CXPRealTimer::SetHost(CXPTimerBase* host) {
  if (!m_lock) {
    m_host.store(host, std::memory_order_release);
    return;
  }
  CXPLockGuard guard(m_hostLock);
  m_host.store(host, std::memory_order_release);
  const int own = t_callingEngine == this ? 1 : 0;
  while (m_hostCalls > own) m_hostIdle.Wait(m_hostLock);
}

CXPRealTimer::CXPRealTimer(unsigned char multiThread) : m_lock(nullptr) {
  if (multiThread) {
    m_lock = new xplock;
    if (!xplock_init(m_lock)) {
      delete m_lock;
      m_lock = nullptr;
    }
  }
}

CXPRealTimer::~CXPRealTimer() {
  m_timers.clear();
  if (m_lock) {
    xplock_destroy(m_lock);
    delete m_lock;
  }
}

uint32_t CXPRealTimer::TimerCount() {
  Lock();
  const uint32_t n = m_timers.size();
  Unlock();
  return n;
}

void CXPRealTimer::SetTimer(CXPTaskBase* task, uint32_t elapseMs, uint32_t id, unsigned char once) {
  if (!task) return;
  if (!m_lock && !task->IsCurrentThread()) {
    KYZ_TIMER_LOG(LOG_LEVEL_ERROR, "SetTimer fail, in other thread curthread[%u] != [%u]", xpthread_selfid(),
                  task->GetThreadId());
    return;
  }
  Removed removed;
  AddRef();  // for the new entry, taken before any release below can run
  Lock();
  if (auto* node = m_timers.findnode(id)) {
    CXPTaskBase::CancelTask(node->value.task.get(), node->value.taskId);
    removed.Take(node->value);
    m_timers.erase(id);
  }
  const uint32_t generation = ++m_generation;
  auto* arg = new tag_CXPRealTimerArg(id, generation);
  CScopeCall call(this, this, &CXPRealTimer::TaskOnTimer, arg);
  arg->Release();
  const uint32_t taskId = CXPTaskBase::PushDelayTask(task, call, static_cast<int64_t>(elapseMs),
                                                     once ? ETASK_MODE_ONCE : ETASK_MODE_REPEAT);
  bool stored = false;
  if (taskId != 0) {
    CXPTimerInfo info;
    info.task = task;
    info.taskId = taskId;
    info.once = once ? 1 : 0;
    info.engineRef = 1;
    info.generation = generation;
    stored = m_timers.insert(id, info);
  }
  Unlock();
  if (!stored) {
    KYZ_TIMER_LOG(LOG_LEVEL_ERROR, "SetTimer fail, task refused timer[%u]", id);
    ++removed.engineRefs;  // the reference taken for the entry
  }
  removed.entries.clear();
  for (int i = 0; i < removed.engineRefs; ++i) Release();
}

void CXPRealTimer::KillTimer(uint32_t id) {
  Removed removed;
  AddRef();  // keeps the engine through the releases below
  Lock();
  if (id == kAllTimers) {
    for (auto it = m_timers.begin(); !it.atEnd(); ++it) {
      CXPTaskBase::CancelTask(it->value.task.get(), it->value.taskId);
      removed.Take(it->value);
    }
    m_timers.clear();
  } else if (auto* node = m_timers.findnode(id)) {
    CXPTaskBase::CancelTask(node->value.task.get(), node->value.taskId);
    removed.Take(node->value);
    m_timers.erase(id);
  }
  Unlock();
  removed.entries.clear();
  for (int i = 0; i < removed.engineRefs; ++i) Release();
  Release();
}

uint32_t CXPRealTimer::TaskOnTimer(tag_CXPRealTimerArg* arg) {
  if (!arg) return 1;
  const uint32_t id = arg->id;
  Removed removed;
  Lock();
  auto* node = m_timers.findnode(id);
  // A firing of a killed or replaced timer may still come in the turn that cancels it.
  if (!node || node->value.generation != arg->generation) {
    Unlock();
    KYZ_TIMER_LOG(LOG_LEVEL_DEBUG, "Timer not Exist [%u]", id);
    return 1;
  }
  if (node->value.once) {
    removed.Take(node->value);
    m_timers.erase(id);
  }
  Unlock();
  if (m_lock) {
    // Another thread may clear the host and destroy it; it waits until this call has left.
    CXPTimerBase* host = nullptr;
    {
      CXPLockGuard guard(m_hostLock);
      host = m_host.load(std::memory_order_acquire);
      if (host) ++m_hostCalls;
    }
    if (host) {
      const CXPRealTimer* outer = t_callingEngine;
      t_callingEngine = this;
      host->OnTimer(id);
      t_callingEngine = outer;
      CXPLockGuard guard(m_hostLock);
      --m_hostCalls;
      m_hostIdle.NotifyAll();
    }
  } else {
    CXPTimerBase* host = m_host.load(std::memory_order_acquire);
    if (host) host->OnTimer(id);
  }
  // The running call holds its own reference, so these releases never delete the engine.
  removed.entries.clear();
  for (int i = 0; i < removed.engineRefs; ++i) Release();
  return 0;
}

}  // namespace av
}  // namespace nskyz
