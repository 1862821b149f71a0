// sched_test_support.h: what the schedule, singleton, timer and adapter tests share: the process's
// shared tasks measure delays on a clock the tests move, the test thread is the main thread, and
// helpers that meet other threads on latches or poll the main-thread queue with a generous bound.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/task/xp_task_base.h"
#include "support/thread_test_support.h"

namespace kyz_test {

// The clock of every shared task this process creates; installed before the first one exists.
inline FakeClock& SharedTaskClock() {
  static FakeClock* clock = [] {
    auto* c = new FakeClock(100000);
    nskyz::av::XPTaskManager::SetTaskTickSource(c->Source());
    return c;
  }();
  return *clock;
}

// Fixes the test thread as the main thread and the shared tasks' clock; call first in every test.
inline void InitSchedTestProcess() {
  SharedTaskClock();
  nskyz::av::MainThreadHelp::GetInstance()->Init();
}

// Runs f on the task and waits for it.
inline bool RunOn(nskyz::av::CXPTaskBase* task, std::function<void()> f) {
  Latch done;
  if (nskyz::av::CXPTaskBase::PushTask(task, MakeVoidCall([&] {
                                         f();
                                         done.CountDown();
                                       })) == 0) {
    return false;
  }
  return done.Wait();
}

// Returns once the task has run `turns` whole turns after the call. A turn runs at most one due
// delayed call, after its immediate one, and the first turn may have read the clock before the caller
// moved it: with n calls due, n + 2 turns let every one of them run.
inline bool FlushTask(nskyz::av::CXPTaskBase* task, int turns = 4) {
  for (int i = 0; i < turns; ++i) {
    if (!RunOn(task, [] {})) return false;
  }
  return true;
}

// Polls the main-thread queue until pred holds; false after the bound (the generous one unless a
// slower peer needs more).
inline bool PollUntil(const std::function<bool()>& pred, std::chrono::seconds bound = kGenerousWait) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
    std::this_thread::yield();
  }
  return true;
}

inline bool OnMainThread() { return nskyz::av::MainThreadHelp::GetInstance()->IsMainThread(); }

// True while PollMarked runs a Poll, so callbacks can tell they run inside one.
inline std::atomic<bool>& InPollFlag() {
  static std::atomic<bool> inPoll{false};
  return inPoll;
}
inline bool InPoll() { return InPollFlag().load(); }

// Polls the main-thread queue (InPoll() true inside each Poll) until pred holds; false after the
// generous bound.
inline bool PollMarked(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    InPollFlag() = true;
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
    InPollFlag() = false;
    std::this_thread::yield();
  }
  return true;
}

// Drains every call queued to the main thread so far.
inline void PollAll() {
  Latch marker;
  nskyz::av::MainThreadHelp::GetInstance()->PushTask(MakeVoidCall([&] { marker.CountDown(); }));
  PollUntil([&] { return marker.IsOpen(); });
}

// The worker task "sdk_task_default" with one reference for the caller; null when there is none.
inline nskyz::av::CXPTaskBase* WorkerTask() {
  nskyz::av::AVWorkerThreadTaskSchedule* schedule = nullptr;
  if (!nskyz::av::AVWorkerThreadTaskSchedule::GetInstance(&schedule)) return nullptr;
  nskyz::av::CXPTaskBase* task = nullptr;
  if (!schedule->GetWorkTask(&task)) task = nullptr;
  schedule->Release();
  return task;
}

inline bool OnWorkerTask() {
  nskyz::av::AVWorkerThreadTaskSchedule* s = nullptr;
  if (!nskyz::av::AVWorkerThreadTaskSchedule::GetInstance(&s)) return false;
  const bool on = s->IsScheduleThread();
  s->Release();
  return on;
}

// Returns once the worker task ran everything queued to it before the call (and what those calls
// queued to it in turn, a few levels deep), so objects it deletes are gone. A stopped worker keeps
// its queue until it starts again: nothing to wait for. False without a worker task.
inline bool FlushWorker() {
  nskyz::av::CXPTaskBase* task = WorkerTask();
  if (!task) return false;
  const bool ok = !task->IsStarted() || FlushTask(task);
  task->Release();
  return ok;
}

// Passes back and forth between the main thread and the worker task until what each hands the other
// has run: a request ends on the worker, lets its holder go on the main thread, and its client is
// deleted on the worker again. Without this, a test's process could exit with that client alive.
inline void SettleMainAndWorker() {
  for (int round = 0; round < 3; ++round) {
    PollAll();
    FlushWorker();
  }
}

}  // namespace kyz_test
