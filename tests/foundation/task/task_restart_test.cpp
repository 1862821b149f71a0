// A task stopped and started again, as a game stopping and starting the library several times in
// one process does: the new loop serves its queue and its timers whichever thread stopped the old.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/task/xp_task_base.h"
#include "support/thread_test_support.h"

namespace {

using kyz_test::FakeClock;
using kyz_test::Latch;
using kyz_test::MakeVoidCall;
using nskyz::av::CXPTaskBase;
using nskyz::av::ETASK_MODE_REPEAT;

// The end of a loop can be held in OnStop, so a Start comes while the old thread still runs.
class HeldEndTask : public CXPTaskBase {
 public:
  HeldEndTask() : CXPTaskBase("restarted", 1, ethread_priority_middle) {}

  std::atomic<bool> holdEnd{false};
  Latch ending;
  Latch mayEnd;

 protected:
  ~HeldEndTask() override = default;
  void OnStop() override {
    if (!holdEnd.exchange(false)) return;
    ending.CountDown();
    mayEnd.Wait();
  }
};

// One immediate call and one periodic timer on the moved clock; the timer is cancelled and the
// cancellation seen by a later turn, so nothing of this round is left queued for the next loop.
void ExpectServesCallsAndTimers(CXPTaskBase* task, FakeClock& clock, int round) {
  Latch call, timer, flushed;
  EXPECT_NE(CXPTaskBase::PushTask(task, MakeVoidCall([&] { call.CountDown(); })), 0u);
  const uint32_t id =
      CXPTaskBase::PushDelayTask(task, MakeVoidCall([&] { timer.CountDown(); }), 50, ETASK_MODE_REPEAT);
  EXPECT_TRUE(call.Wait()) << "round " << round << ": the queue is not served";
  clock.Advance(50);
  EXPECT_TRUE(timer.Wait()) << "round " << round << ": the timer never fires";
  CXPTaskBase::CancelTask(task, id);
  CXPTaskBase::PushTask(task, MakeVoidCall([&] { flushed.CountDown(); }));
  ASSERT_TRUE(flushed.Wait());
}

void StopFromItsOwnThread(CXPTaskBase* task) {
  Latch asked;
  CXPTaskBase::PushTask(task, MakeVoidCall([&] {
                          task->Stop();
                          asked.CountDown();
                        }));
  ASSERT_TRUE(asked.Wait());
}

TEST(TaskRestart, EachStartAfterAStopFromEitherThreadServesTheQueueAndTimers) {
  FakeClock clock;
  auto* task = new HeldEndTask();
  task->SetTickSource(clock.Source());
  ASSERT_TRUE(task->Start());
  ExpectServesCallsAndTimers(task, clock, 0);
  // A stop from another thread, then from the task's own thread after that (its loop may still be
  // ending, or have ended, when Start comes), alternating.
  for (int round = 1; round <= 40 && !HasFailure(); ++round) {
    if (round % 2) {
      EXPECT_TRUE(task->Stop());
      EXPECT_FALSE(task->IsStarted());
    } else {
      StopFromItsOwnThread(task);
    }
    EXPECT_TRUE(task->Start()) << "round " << round;
    EXPECT_TRUE(task->IsStarted()) << "round " << round << ": started, yet reported stopped";
    EXPECT_FALSE(task->Start()) << "round " << round << ": a running task starts once";
    ExpectServesCallsAndTimers(task, clock, round);
  }
  EXPECT_TRUE(task->Stop());
  task->Release();
}

TEST(TaskRestart, AStartWhileTheSelfStoppedLoopStillEndsWaitsForItAndStartsAfresh) {
  FakeClock clock;
  auto* task = new HeldEndTask();
  task->SetTickSource(clock.Source());
  ASSERT_TRUE(task->Start());
  task->holdEnd = true;
  CXPTaskBase::PushTask(task, MakeVoidCall([&] { task->Stop(); }));
  ASSERT_TRUE(task->ending.Wait());
  // The old loop is held in its end; it may end as soon as the starter is on its way.
  std::atomic<bool> restarted{false};
  std::thread starter([&] {
    task->mayEnd.CountDown();
    restarted = task->Start();
  });
  starter.join();
  EXPECT_TRUE(restarted.load()) << "Start found the ending loop's thread and gave up";
  ExpectServesCallsAndTimers(task, clock, 1);
  EXPECT_TRUE(task->Stop());
  task->Release();
}

}  // namespace
