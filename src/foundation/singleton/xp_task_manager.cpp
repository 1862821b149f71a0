/*
 * Ties the life of each shared task to a count of its users. CXPTaskShared takes one use in its
 * constructor and returns it in its destructor; GetTask starts the task on the first use and
 * ReleaseTask stops it on the last. The stop is queued so that waiting calls run first, and the
 * thread is then joined outside m_lock. Since a thread cannot join itself, a task released on its
 * own thread is parked in m_unjoined for a later join.
 */
#include "foundation/singleton/xp_task_manager.h"

#include <mutex>

#include "foundation/log/log_writer.h"
#include "foundation/singleton/singleton_object_manager.h"

namespace nskyz {
namespace av {

namespace {

struct SharedTaskRow {
  const char* name;
  int32_t idleMs;
  ethread_priority priority;
};

// Rows are looked up by XPTaskManager::Index, so their order must match it: kDefault is row 0,
// kMuxer row 1.
const SharedTaskRow kSharedTasks[XPTaskManager::kTaskCount] = {
    {XPTaskManager::kDefaultTaskName, XPTaskManager::kDefaultTaskIdleMs, ethread_priority_middle},
    {XPTaskManager::kMuxerTaskName, XPTaskManager::kMuxerTaskIdleMs, ethread_priority_middle},
};

std::mutex g_clockLock;  // guards g_taskClock
TickSource g_taskClock;

TickSource TaskClock() {
  std::lock_guard<std::mutex> guard(g_clockLock);
  return g_taskClock;
}

bool ValidIndex(int32_t index) { return index >= 0 && index < XPTaskManager::kTaskCount; }

}  // namespace

bool XPTaskManager::CreateInstance(XPTaskManager** out) {
  if (!out) return false;
  *out = new XPTaskManager();
  return true;
}

bool XPTaskManager::GetInstance(XPTaskManager** out) {
  return SingletonObjectManager::instance()->GetObject(SingletonObjectManager::kXPTaskManager, out);
}

void XPTaskManager::SetTaskTickSource(TickSource clock) {
  std::lock_guard<std::mutex> guard(g_clockLock);
  g_taskClock = clock;
}

XPTaskManager::XPTaskManager() { xplock_init(&m_lock); }

XPTaskManager::~XPTaskManager() {
  // Users release before the manager goes; a task still held here is stopped rather than left running.
  for (auto& task : m_tasks) {
    if (task) task->Stop();
    task.reset();
  }
  JoinStopped(m_unjoined);
  xplock_destroy(&m_lock);
}

void XPTaskManager::JoinStopped(std::vector<AVScopePtr<CXPTaskBase>>& stopped) {
  for (auto& task : stopped) task->Join();
  stopped.clear();
}

int32_t XPTaskManager::GetUseCount(int32_t index) const {
  return ValidIndex(index) ? m_useCount[index].load(std::memory_order_acquire) : 0;
}

bool XPTaskManager::GetTask(int32_t index, CXPTaskBase** out) {
  if (!ValidIndex(index) || !out) return false;
  xplock_lock(&m_lock);
  // The first user takes the count from 0 to 1 and creates the task; a second takes it to 2 and
  // shares that task.
  if (m_useCount[index].fetch_add(1, std::memory_order_acq_rel) + 1 == 1) {
    const SharedTaskRow& row = kSharedTasks[index];
    CXPTaskBase* task = XPTaskCreate(row.name, row.idleMs, row.priority);
    if (!task) {
      // Takes this use back, so the count is 0 again and the next caller retries the creation.
      m_useCount[index].fetch_sub(1, std::memory_order_acq_rel);
      xplock_unlock(&m_lock);
      return false;
    }
    task->SetTickSource(TaskClock());
    if (!task->Start()) {
      m_useCount[index].fetch_sub(1, std::memory_order_acq_rel);
      xplock_unlock(&m_lock);
      task->Release();
      KYZ_LOGE("shared task %s failed to start", row.name);
      return false;
    }
    m_tasks[index].Attach(task);
  }
  CXPTaskBase* task = m_tasks[index].get();
  task->AddRef();
  xplock_unlock(&m_lock);
  *out = task;
  return true;
}

void XPTaskManager::ReleaseTask(int32_t index) {
  if (!ValidIndex(index)) return;
  // A stopped task's thread is joined, here or at the next release elsewhere or when the manager
  // goes: left running it could outlive, at process exit, the state it still uses.
  AVScopePtr<CXPTaskBase> toJoin;
  std::vector<AVScopePtr<CXPTaskBase>> stoppedEarlier;
  xplock_lock(&m_lock);
  if (m_useCount[index].fetch_sub(1, std::memory_order_acq_rel) - 1 == 0) {
    AVScopePtr<CXPTaskBase> holder(m_tasks[index]);
    // Emptied before the old task has ended, so a GetTask that follows creates a new task instead
    // of handing out the stopping one.
    m_tasks[index].reset();
    if (holder) {
      // Asked before the stop, because the task may end at once and its thread is still needed for
      // the join.
      holder->KeepThreadForJoin();
      StopTask(this, holder);
      if (holder->IsCurrentThread()) {
        m_unjoined.push_back(holder);
      } else {
        toJoin = holder;
      }
    }
  }
  // Checked at each release, not just the last of an index. If the caller runs on the thread of a
  // parked task, the whole list stays for later; otherwise the swap empties it, so no other
  // release joins the same tasks.
  bool onStoppedTask = false;
  for (auto& task : m_unjoined) onStoppedTask = onStoppedTask || task->IsCurrentThread();
  if (!onStoppedTask) stoppedEarlier.swap(m_unjoined);
  xplock_unlock(&m_lock);
  // Waits for the calls queued before the stop, outside the lock, which they may need.
  if (toJoin) toJoin->Join();
  JoinStopped(stoppedEarlier);
}

// Away from the task's thread this queues itself; when that record runs, the thread test succeeds
// and the first branch does the stop.
void XPTaskManager::StopTask(AVObject* holder, const AVScopePtr<CXPTaskBase>& task) {
  if (!task) return;
  if (task->IsCurrentThread()) {
    task->Stop();
    return;
  }
  // Queued behind the calls already waiting, so that they still run before the loop ends.
  if (!CXPTaskBase::PushTask(task.get(),
                             MakeAsynCall<tag_ac_XPTaskManagerStopTask>(this, "StopTask", holder, task))) {
    KYZ_LOGE("shared task takes no stop request; stopping it at once");
    task->Stop();
  }
}

CXPTaskShared::CXPTaskShared(int32_t index) : m_index(index) {
  XPTaskManager* manager = nullptr;
  if (!XPTaskManager::GetInstance(&manager)) return;
  m_manager.Attach(manager);
  CXPTaskBase* task = nullptr;
  if (m_manager->GetTask(index, &task)) m_task.Attach(task);
}

CXPTaskShared::~CXPTaskShared() {
  // Both are set only after a successful GetTask, so a use that was never counted is not given
  // back.
  if (m_manager && m_task) m_manager->ReleaseTask(m_index);
  m_manager.reset();
  m_task.reset();
}

}  // namespace av
}  // namespace nskyz
