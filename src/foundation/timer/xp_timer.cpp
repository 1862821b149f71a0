/*
 * Puts a host object in front of a counted timer engine: SetTimer and KillTimer go to the engine,
 * which calls the host's OnTimer back. CXPTimer remembers one task under m_taskLock, while
 * CXPTimer_MultiThread takes the task with each call.
 */
#include "foundation/timer/xp_timer.h"

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

CXPTimer::CXPTimer(unsigned char multiThread, CXPTaskBase* task)
    : m_engine(new CXPRealTimer(multiThread)), m_task(task) {
  m_engine->SetHost(this);
}

CXPTimer::~CXPTimer() {
  m_engine->KillTimer(kAllTimers);
  // The engine can outlive this object through references held by queued firings; with the host
  // null, those reach nobody.
  m_engine->SetHost(nullptr);
  m_engine->Release();
  m_engine = nullptr;
  CXPLockGuard guard(m_taskLock);
  m_task.reset();
}

CXPTaskBase* CXPTimer::GetTimerTask() {
  CXPLockGuard guard(m_taskLock);
  return m_task.get();
}

void CXPTimer::SetTimerTask(CXPTaskBase* task) {
  AVScopePtr<CXPTaskBase> old;
  {
    CXPLockGuard guard(m_taskLock);
    if (m_task.get() == task) return;
    old = std::move(m_task);
    m_task = task;
  }
  m_engine->KillTimer(kAllTimers);
  // `old` is released here, after the timers on it were cancelled.
}

void CXPTimer::SetTimer(uint32_t elapseMs, uint32_t id, unsigned char once) {
  AVScopePtr<CXPTaskBase> task;
  {
    CXPLockGuard guard(m_taskLock);
    if (!m_task) m_task = CXPTaskBase::GetCurrentTask();
    // A counted copy keeps the task alive for the engine call below, even if SetTimerTask swaps
    // m_task meanwhile.
    task = m_task;
  }
  if (!task) {
    KYZ_LOGE("SetTimer Fail, Task = NULL");
    return;
  }
  m_engine->SetTimer(task.get(), elapseMs, id, once);
}

void CXPTimer::KillTimer(uint32_t id) {
  {
    CXPLockGuard guard(m_taskLock);
    if (!m_task) return;
  }
  m_engine->KillTimer(id);
}

CXPTimer_MultiThread::CXPTimer_MultiThread() : m_engine(new CXPRealTimer(1)) { m_engine->SetHost(this); }

CXPTimer_MultiThread::~CXPTimer_MultiThread() {
  m_engine->KillTimer(kAllTimers);
  // On an engine with its lock, this blocks until an OnTimer running on another thread has
  // returned.
  m_engine->SetHost(nullptr);
  m_engine->Release();
  m_engine = nullptr;
}

void CXPTimer_MultiThread::SetTimer(CXPTaskBase* task, uint32_t elapseMs, uint32_t id, unsigned char once) {
  m_engine->SetTimer(task, elapseMs, id, once);
}

void CXPTimer_MultiThread::KillTimer(uint32_t id) { m_engine->KillTimer(id); }

}  // namespace av
}  // namespace nskyz
