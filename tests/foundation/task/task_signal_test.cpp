// Signals: a call made once and raised again and again. Raises while it waits merge into one run, a
// raise during its run queues it again, a sleeping loop wakes for it, and one still queued when the
// task goes is let go with the task.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/task/xp_task_base.h"
#include "support/thread_test_support.h"

namespace {

using kyz_test::Latch;
using kyz_test::MakeVoidCall;
using nskyz::av::CXPTaskBase;
using nskyz::av::CXPTaskSignal;

struct TaskGuard {
  explicit TaskGuard(CXPTaskBase* t) : task(t) {}
  ~TaskGuard() {
    if (task->IsStarted()) task->Stop();
    task->Release();
  }
  CXPTaskBase* task;
};

// Tells when the last reference has gone.
class WatchedSignal : public CXPTaskSignal {
 public:
  WatchedSignal(const nskyz::av::CScopeCall& call, std::atomic<bool>* gone)
      : CXPTaskSignal(call), m_gone(gone) {}

 protected:
  ~WatchedSignal() override { m_gone->store(true); }

 private:
  std::atomic<bool>* m_gone;
};

TEST(TaskSignal, RaisesWhileItWaitsMergeAndARaiseDuringTheRunQueuesItAgain) {
  auto* task = nskyz::av::XPTaskCreate("signal_turns", 1, ethread_priority_middle);
  TaskGuard guard(task);
  int runs = 0;
  CXPTaskSignal* signal = nullptr;
  bool raiseFromRun = false;
  signal = new CXPTaskSignal(MakeVoidCall([&] {
    ++runs;
    if (raiseFromRun) {
      raiseFromRun = false;
      CXPTaskBase::RaiseSignal(task, signal);
    }
  }));
  // Driven turn by turn on this thread: the task is not started.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(CXPTaskBase::RaiseSignal(task, signal));
  EXPECT_TRUE(task->Eachloop());
  EXPECT_EQ(1, runs);
  EXPECT_FALSE(task->Eachloop()) << "three raises while it waited are one run";
  raiseFromRun = true;
  CXPTaskBase::RaiseSignal(task, signal);
  EXPECT_TRUE(task->Eachloop());
  EXPECT_TRUE(task->Eachloop()) << "raised again during its run";
  EXPECT_FALSE(task->Eachloop());
  EXPECT_EQ(3, runs);
  // Beside an immediate call in the same turn.
  Latch pushed;
  CXPTaskBase::PushTask(task, MakeVoidCall([&] { pushed.CountDown(); }));
  CXPTaskBase::RaiseSignal(task, signal);
  EXPECT_TRUE(task->Eachloop());
  EXPECT_TRUE(pushed.IsOpen());
  EXPECT_EQ(4, runs);
  EXPECT_FALSE(CXPTaskBase::RaiseSignal(nullptr, signal));
  EXPECT_FALSE(CXPTaskBase::RaiseSignal(task, nullptr));
  signal->Release();
}

TEST(TaskSignal, ARaiseEndsTheSleepOfAStartedTask) {
  auto* task = nskyz::av::XPTaskCreate("signal_sleep", 10 * 60 * 1000, ethread_priority_middle);
  TaskGuard guard(task);
  ASSERT_TRUE(task->Start());
  std::atomic<int> runs{0};
  auto* signal = new CXPTaskSignal(MakeVoidCall([&] { runs.fetch_add(1); }));
  for (int i = 1; i <= 20; ++i) {
    Latch idle;
    CXPTaskBase::PushTask(task, MakeVoidCall([&] { idle.CountDown(); }));
    ASSERT_TRUE(idle.Wait());
    CXPTaskBase::RaiseSignal(task, signal);
    // Only the raise's wake-up ends the ten-minute sleep in time.
    const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
    while (runs.load() < i && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(i, runs.load());
  }
  EXPECT_TRUE(task->Stop());
  signal->Release();
}

TEST(TaskSignal, ASignalStillQueuedGoesWithTheTask) {
  std::atomic<bool> gone{false};
  auto* task = nskyz::av::XPTaskCreate("signal_end", 1, ethread_priority_middle);
  auto* signal = new WatchedSignal(MakeVoidCall([] {}), &gone);
  CXPTaskBase::RaiseSignal(task, signal);
  signal->Release();
  EXPECT_FALSE(gone.load()) << "the queue holds it";
  task->Release();
  EXPECT_TRUE(gone.load());
}

}  // namespace
