/*
 * Runs a counted timer on the shared worker task and passes its firings to one callback object.
 * Start, Stop and DeleteObject share a pattern: called on another thread, they queue themselves to
 * the worker and return, so the callback pointer and the started flag change on one thread without
 * a lock.
 */
#include "foundation/timer/av_timer.h"

namespace nskyz {
namespace av {

namespace {
std::atomic<uint32_t> g_uniqueTimerId{AVTimer::kFirstUniqueTimerId};
}  // namespace

uint32_t AVTimer::NextUniqueTimerId(std::atomic<uint32_t>& counter) {
  uint32_t current = counter.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    // From 0xEFFFFF the next id is 0xF00000, and from there it wraps to 0xE00000. A failed
    // exchange reloads `current`, so the step is computed again and two threads cannot both take
    // the same step.
    next = current + 1;
    if (next > kLastUniqueTimerId) next = kFirstUniqueTimerId;
  } while (!counter.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return next;
}

uint32_t AVTimer::GetUniqueTimerId() { return NextUniqueTimerId(g_uniqueTimerId); }

bool AVTimer::CreateAVTimer(AVTimer** out, AVTimerCallBack* callback) {
  if (!out || !callback) return false;
  *out = new AVTimer(callback);
  return true;
}

AVTimer::AVTimer(AVTimerCallBack* callback) : m_callback(callback), m_timerId(GetUniqueTimerId()) {
  // Bound here, since an unbound SetTimer would adopt the calling thread's task.
  SetTimerTask(m_sharedTask.GetTask());
}

AVTimer::~AVTimer() = default;

bool AVTimer::OnWorkerTask() {
  CXPTaskBase* task = m_sharedTask.GetTask();
  return task && task->IsCurrentThread();
}

void AVTimer::Start(uint32_t intervalMs, bool once) {
  if (!OnWorkerTask()) {
    CXPTaskBase::PushTask(m_sharedTask.GetTask(),
                          MakeAsynCall<tag_ac_AVTimerStart>(this, "Start", intervalMs, once));
    return;
  }
  if (IsStart()) return;
  SetTimer(intervalMs, m_timerId, once ? 1 : 0);
  m_started.store(1, std::memory_order_release);
}

void AVTimer::Stop() {
  if (!OnWorkerTask()) {
    CXPTaskBase::PushTask(m_sharedTask.GetTask(), MakeAsynCall<tag_ac_AVTimerStop>(this, "Stop"));
    return;
  }
  if (!IsStart()) return;
  KillTimer(m_timerId);
  m_started.store(0, std::memory_order_release);
}

void AVTimer::OnTimer(unsigned int id) {
  if (id != m_timerId || !m_callback) return;
  AVScopePtr<AVTimerCallBack> callback(m_callback);  // the callback may drop this timer's last reference
  callback->OnTimer(callback.get());
}

void AVTimer::DeleteObject() {
  if (!OnWorkerTask()) {
    CXPTaskBase::PushTask(m_sharedTask.GetTask(),
                          MakeAsynCall<tag_ac_AVTimerDeleteObject>(this, "DeleteObject"));
    return;
  }
  if (IsStart()) {
    KillTimer(m_timerId);
    m_started.store(0, std::memory_order_release);
  }
  // Dropped on the worker after the kill, so OnTimer finds null if a firing still comes.
  m_callback.reset();
  AVWorkerThreadObjectRefCount::DeleteObject();
}

}  // namespace av
}  // namespace nskyz
