/*
 * Runs periodic timers on one thread that starts with the first SetTimer. New timers wait in a
 * pending list until the thread moves them into the active map, which it walks on each pass to
 * find those that are due. The lock guards both containers, while the event cuts the thread's
 * sleep short when a timer is added or the object stops.
 */
#include "transport/rudp/runtime/v_timer.h"

#include <iterator>

#include "transport/rudp/runtime/udt_entry.h"

namespace {
constexpr const char* kModule = "VTimer";
}

VTimer::VTimer() : event_(event_create(kEventAutoReset, kEventUnsignalled)) {}

VTimer::~VTimer() { StopTimerThread(); }

// The order matters: the flag is set before the wake-up so that the thread sees it, and the join
// comes before the event is destroyed because Run waits on it. The null event makes a second call
// return at once and keeps SetTimer from starting another thread.
void VTimer::StopTimerThread() {
  if (!event_) return;
  UDT_LOG(UDT_LOG_ERROR, kModule, "VTimer free stop:%d", stopped_.load() ? 1 : 0);
  stopped_ = true;
  event_set(event_);
  if (IsRunning()) StopThread();
  event_destroy(event_);
  event_ = nullptr;
  UDT_LOG(UDT_LOG_ERROR, kModule, "VTimer free");
  VAutoLock guard(lock_);
  active_.clear();
  pending_.clear();
}

void VTimer::SetTimer(uint32_t elapseMs, uint32_t timerId) {
  UDT_LOG(UDT_LOG_ERROR, kModule, "VTimer SetTimer1 stop:%d uid:%d", stopped_.load() ? 1 : 0,
          static_cast<int>(timerId));
  size_t rawSize;
  size_t taskSize;
  {
    VAutoLock guard(lock_);
    pending_.push_back(VTimerTask{timerId, elapseMs, VGetTickCount(), kTaskPending});
    rawSize = pending_.size();
    taskSize = active_.size();
  }
  uint32_t wait = wait_ms_.load();
  // The thread sleeps at most half the shortest interval asked for: with a wait of 100, a 30 ms
  // timer lowers it to 15. It stays at 1 or more, since a wait of 0 would make Run spin.
  if (elapseMs < wait) wait = elapseMs / 2 > 0 ? elapseMs / 2 : 1;
  if (wait == 0) wait = 1;
  wait_ms_ = wait;
  {
    VAutoLock guard(lock_);  // two first SetTimer calls on different threads start one thread
    if (!IsRunning() && event_) {
      // Cleared before the thread starts, or its loop could end at once; a failed start sets it
      // back to true.
      stopped_ = false;
      stopped_ = !StartThread();
    }
  }
  event_set(event_);
  UDT_LOG(UDT_LOG_ERROR, kModule, "VTimer SetTimer2 stop:%d uid:%d timeouttick:%d raw_size:%d task_size:%d",
          stopped_.load() ? 1 : 0, static_cast<int>(timerId), static_cast<int>(elapseMs),
          static_cast<int>(rawSize), static_cast<int>(taskSize));
}

void VTimer::KillTimer(uint32_t timerId) {
  VAutoLock guard(lock_);
  UDT_LOG(UDT_LOG_ERROR, kModule, "VTimer KillTimer stop:%d size:%zu", stopped_.load() ? 1 : 0,
          pending_.size());
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->timerId == timerId) {
      UDT_LOG(UDT_LOG_ERROR, kModule, "VTimer kill %d", static_cast<int>(timerId));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // The timer thread walks the active map under the same lock, so marking from here is safe.
  auto found = active_.find(timerId);
  if (found != active_.end()) {
    found->second.state = kTaskKilled;
    UDT_LOG(UDT_LOG_ERROR, kModule, "VTimer kill %d", static_cast<int>(timerId));
  }
  UDT_LOG(UDT_LOG_ERROR, kModule, "VTimer KillTimer stop:%d uId:%d size:%zu", stopped_.load() ? 1 : 0,
          static_cast<int>(timerId), active_.size());
}

// Call with lock_ held. A pending task replaces an active one of the same id, so a timer killed
// and then set again does not inherit the kill mark; among pending duplicates the last wins.
void VTimer::ProcessTask() {
  if (!pending_.empty()) {
    std::vector<VTimerTask> taken;
    taken.swap(pending_);
    for (VTimerTask& task : taken) {
      task.state = kTaskActive;
      if (active_.erase(task.timerId) > 0) {
        UDT_LOG(UDT_LOG_ERROR, kModule, "VTimer kill %d", static_cast<int>(task.timerId));
      }
      active_[task.timerId] = task;
    }
  }
  for (auto it = active_.begin(); it != active_.end();) {
    if (it->second.state == kTaskKilled) {
      UDT_LOG(UDT_LOG_ERROR, kModule, "VTimer kill %d", static_cast<int>(it->first));
      it = active_.erase(it);
    } else {
      ++it;
    }
  }
}

void VTimer::Run() {
  std::vector<uint32_t> due;
  while (!stopped_) {
    due.clear();
    {
      VAutoLock guard(lock_);
      ProcessTask();
      uint32_t now = VGetTickCount();
      for (auto& [id, task] : active_) {
        // The next interval counts from this pass, not from the due time: a 100 ms timer last
        // fired at 1000 and seen at 1115 is next due at 1215. Missed intervals give one call, not
        // several.
        if (task.state == kTaskActive && now - task.lastFireTick >= task.intervalMs) {
          task.lastFireTick = now;
          due.push_back(id);
        }
      }
    }
    // OnTimer runs without the lock so that it may set or kill timers; a kill made since the walk
    // above is honoured.
    for (uint32_t id : due) {
      if (stopped_) break;
      bool active;
      {
        VAutoLock guard(lock_);
        auto found = active_.find(id);
        active = found != active_.end() && found->second.state == kTaskActive;
      }
      if (active) OnTimer(id);
    }
    event_timedwait(event_, wait_ms_.load());
  }
}
