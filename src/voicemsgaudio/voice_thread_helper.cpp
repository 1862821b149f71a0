#include "voicemsgaudio/voice_thread_helper.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct VoiceThread::Core {
  struct Timer {
    int64_t dueMs;
    int64_t periodMs;  // 0: once
    Task task;
  };

  explicit Core(Clock c) : clock(std::move(c)) {}
  int64_t Now() const { return clock ? clock() : SteadyMs(); }
  void Run();

  const Clock clock;
  std::atomic<std::thread::id> threadId{};
  CXPLock lock;
  CXPCondition wake;  // a task or timer queued, the clock moved, or the thread cancelled
  bool cancelled KYZ_GUARDED_BY(lock) = false;
  std::deque<Task> tasks KYZ_GUARDED_BY(lock);
  std::map<uint64_t, Timer> timers KYZ_GUARDED_BY(lock);
  uint64_t nextTimerId KYZ_GUARDED_BY(lock) = 1;
};

void VoiceThread::Core::Run() {
  threadId.store(std::this_thread::get_id());
  const std::string name = std::string(kThreadName).substr(0, 15);
  pthread_setname_np(pthread_self(), name.c_str());
  // Held except while a task runs.
  lock.Lock();
  while (!cancelled) {
    if (!tasks.empty()) {
      Task task = std::move(tasks.front());
      tasks.pop_front();
      lock.Unlock();
      task();
      task = nullptr;  // its captures go on this thread, outside the lock
      lock.Lock();
      continue;
    }
    auto next = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it) {
      if (next == timers.end() || it->second.dueMs < next->second.dueMs) next = it;
    }
    if (next == timers.end()) {
      wake.Wait(lock);
      continue;
    }
    const int64_t now = Now();
    if (next->second.dueMs > now) {
      if (clock) {
        wake.Wait(lock);  // a hand-moved clock: the test wakes the thread
      } else {
        wake.WaitFor(lock, std::chrono::milliseconds(next->second.dueMs - now));
      }
      continue;
    }
    Task task;
    if (next->second.periodMs > 0) {
      next->second.dueMs += next->second.periodMs;
      if (next->second.dueMs <= now)
        next->second.dueMs = now + next->second.periodMs;  // no burst after a stall
      task = next->second.task;
    } else {
      task = std::move(next->second.task);
      timers.erase(next);
    }
    lock.Unlock();
    task();
    task = nullptr;
    lock.Lock();
  }
  lock.Unlock();
}

VoiceThread::VoiceThread(Clock clock) : m_core(std::make_shared<Core>(std::move(clock))) {
  std::shared_ptr<Core> core = m_core;
  m_thread = std::thread([core] { core->Run(); });
}

VoiceThread::~VoiceThread() {
  Cancel();
  if (!m_thread.joinable()) return;
  if (IsCurrent()) {
    m_thread.detach();  // the loop holds the core and returns after the task that runs now
  } else {
    m_thread.join();
  }
}

bool VoiceThread::Post(Task task) {
  // The task may drop the last reference to this object before Post returns: only the core is
  // touched once the task is queued.
  std::shared_ptr<Core> core = m_core;
  {
    CXPLockGuard hold(core->lock);
    if (core->cancelled || !task) return false;
    core->tasks.push_back(std::move(task));
  }
  core->wake.NotifyOne();
  return true;
}

uint64_t VoiceThread::SetTimer(int64_t delayMs, bool repeat, Task task) {
  if (!task) return 0;
  const int64_t delay = delayMs < 0 ? 0 : delayMs;
  std::shared_ptr<Core> core = m_core;  // as in Post
  uint64_t id = 0;
  {
    CXPLockGuard hold(core->lock);
    if (core->cancelled) return 0;
    id = core->nextTimerId++;
    // The steady clock is read in whole milliseconds: one more keeps a timer from firing early.
    const int64_t due = core->Now() + delay + (core->clock ? 0 : 1);
    // A repeating timer of 0 ms would starve the tasks: it repeats every millisecond at most.
    core->timers[id] = Core::Timer{due, repeat ? (delay > 0 ? delay : 1) : 0, std::move(task)};
  }
  core->wake.NotifyOne();
  return id;
}

void VoiceThread::KillTimer(uint64_t id) {
  CXPLockGuard hold(m_core->lock);
  m_core->timers.erase(id);
}

void VoiceThread::Wake() { m_core->wake.NotifyOne(); }

void VoiceThread::Cancel() {
  std::deque<Task> dropped;
  std::map<uint64_t, Core::Timer> droppedTimers;
  {
    CXPLockGuard hold(m_core->lock);
    m_core->cancelled = true;
    dropped.swap(m_core->tasks);
    droppedTimers.swap(m_core->timers);
  }
  m_core->wake.NotifyOne();
}

bool VoiceThread::IsCurrent() const { return m_core->threadId.load() == std::this_thread::get_id(); }

bool VoiceThread::IsCancelled() const {
  CXPLockGuard hold(m_core->lock);
  return m_core->cancelled;
}

namespace {

std::mutex g_helperLock;  // guards g_voiceThread
std::shared_ptr<VoiceThread> g_voiceThread;

}  // namespace

std::shared_ptr<VoiceThread> VoiceThreadHelper::thread() {
  std::lock_guard<std::mutex> hold(g_helperLock);
  if (!g_voiceThread) g_voiceThread = std::make_shared<VoiceThread>();
  return g_voiceThread;
}

void VoiceThreadHelper::stopThread() {
  std::shared_ptr<VoiceThread> old;
  {
    std::lock_guard<std::mutex> hold(g_helperLock);
    old.swap(g_voiceThread);
  }
  if (old) old->Cancel();
}

}  // namespace av
}  // namespace nskyz
