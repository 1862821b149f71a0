// The turn rules, driven turn by turn on the test thread with a clock the test moves.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/task/xp_task_base.h"
#include "support/thread_test_support.h"

namespace {

using kyz_test::FakeClock;
using kyz_test::Journal;
using kyz_test::MakeCall;
using kyz_test::MakeVoidCall;
using nskyz::av::CScopeCall;
using nskyz::av::CXPTaskBase;
using nskyz::av::ETASK_MODE_ONCE;
using nskyz::av::ETASK_MODE_REPEAT;

// A target that can be switched invalid, like a holder whose owner is gone.
struct Holder : public nskyz::av::CRefCountSafe {
  // Answers from a flag the test flips, so the holder can look dead while its memory is still
  // there to inspect.
  bool IsValid() override { return valid.load(); }
  uint32_t Run(nskyz::av::CRefCountSafe*) {
    runs++;
    return 0;
  }
  std::atomic<bool> valid{true};
  std::atomic<int> runs{0};
};

class TaskTurn : public ::testing::Test {
 protected:
  void SetUp() override {
    // This fixture does not call Start: the tests call Eachloop themselves, so each turn happens
    // on the test thread at a known point.
    task = nskyz::av::XPTaskCreate("turns", 0, ethread_priority_middle);
    // Comes before the first push, because the due time of a delayed call is counted from this
    // clock.
    task->SetTickSource(clock.Source());
  }
  void TearDown() override { task->Release(); }
  CScopeCall Note(int v) {
    // The call captures the fixture and writes to its journal, so it must not run after the
    // fixture is gone.
    return MakeVoidCall([this, v] { journal.Add(v); });
  }

  FakeClock clock;
  Journal journal;
  CXPTaskBase* task = nullptr;
};

TEST_F(TaskTurn, IdsStartAtOneAndCountUp) {
  EXPECT_EQ(CXPTaskBase::PushTask(task, Note(1)), 1u);
  // Immediate and delayed calls draw from one id sequence, so the delayed call takes 2 and the
  // next immediate one 3.
  EXPECT_EQ(CXPTaskBase::PushDelayTask(task, Note(2), 10, ETASK_MODE_ONCE), 2u);
  EXPECT_EQ(CXPTaskBase::PushTask(task, Note(3)), 3u);
}

TEST_F(TaskTurn, IllegalArgumentsAreRefused) {
  // 0 reports a refusal; it cannot be mistaken for an id, since ids start at 1.
  EXPECT_EQ(CXPTaskBase::PushTask(nullptr, Note(1)), 0u);
  EXPECT_EQ(CXPTaskBase::PushDelayTask(nullptr, Note(1), 5, ETASK_MODE_ONCE), 0u);
  EXPECT_FALSE(CXPTaskBase::CancelTask(nullptr, 1));
  EXPECT_FALSE(CXPTaskBase::CancelTask(task, 0));
  EXPECT_TRUE(CXPTaskBase::CancelTask(task, 12345)) << "an id never given out is harmless";
  EXPECT_FALSE(task->Eachloop());
  EXPECT_EQ(CXPTaskBase::GetCurrentTask(), nullptr);
}

TEST_F(TaskTurn, OneTurnRunsOneImmediateThenOneDueDelayedCall) {
  CXPTaskBase::PushTask(task, Note(1));
  CXPTaskBase::PushDelayTask(task, Note(10), 0, ETASK_MODE_ONCE);  // due now
  CXPTaskBase::PushDelayTask(task, Note(11), 0, ETASK_MODE_ONCE);
  CXPTaskBase::PushTask(task, Note(2));
  // The first turn takes 1 from the immediate calls and 10 from the due delayed ones; 2 and 11
  // stay behind although both are ready.
  EXPECT_TRUE(task->Eachloop());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1, 10}));
  EXPECT_TRUE(task->Eachloop());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1, 10, 2, 11}));
  EXPECT_FALSE(task->Eachloop()) << "an empty turn reports idle";
}

TEST_F(TaskTurn, DelayedCallsRunWhenDueAndEqualDueTimesKeepQueueOrder) {
  // Queued first but due last: from the start at 1000 the due times are 1200, 1100 and 1100.
  CXPTaskBase::PushDelayTask(task, Note(3), 200, ETASK_MODE_ONCE);
  CXPTaskBase::PushDelayTask(task, Note(1), 100, ETASK_MODE_ONCE);
  CXPTaskBase::PushDelayTask(task, Note(2), 100, ETASK_MODE_ONCE);
  clock.Advance(99);
  EXPECT_FALSE(task->Eachloop());
  clock.Advance(1);
  EXPECT_TRUE(task->Eachloop());
  // A second turn is needed for the call that shares the due time 1100, as a turn runs one delayed
  // call.
  EXPECT_TRUE(task->Eachloop());
  EXPECT_FALSE(task->Eachloop());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1, 2}));
  clock.Advance(500);  // long past due: runs at the next turn
  EXPECT_TRUE(task->Eachloop());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1, 2, 3}));
}

TEST_F(TaskTurn, PeriodicCallReArmsFromTheEndOfItsRun) {
  int runs = 0;
  const uint32_t id = CXPTaskBase::PushDelayTask(task, MakeVoidCall([&] {
                                                   // Captures by reference, which holds because the
                                                   // turns that run it are driven inside this test.
                                                   runs++;
                                                   clock.Advance(100);  // the run itself takes 100 ms
                                                 }),
                                                 500, ETASK_MODE_REPEAT);
  clock.Advance(500);
  EXPECT_TRUE(task->Eachloop());
  EXPECT_EQ(runs, 1);
  // Now 1600 after the start at 1000; due again at 1600 + 500, not at 1500 + 500.
  clock.Advance(499);
  // The clock stands at 2099. Counting from the start of the run would have made the call due at
  // 2000, and it would have run here.
  EXPECT_FALSE(task->Eachloop());
  clock.Advance(1);
  EXPECT_TRUE(task->Eachloop());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(CXPTaskBase::PushTask(task, Note(0)), id + 1) << "a periodic call keeps its id";
}

TEST_F(TaskTurn, CancelledCallsNeverRun) {
  const uint32_t a = CXPTaskBase::PushTask(task, Note(1));
  CXPTaskBase::PushTask(task, Note(2));
  const uint32_t p = CXPTaskBase::PushDelayTask(task, Note(100), 10, ETASK_MODE_REPEAT);
  EXPECT_TRUE(CXPTaskBase::CancelTask(task, a));
  clock.Advance(10);
  // The cancelled call does not use up the turn's immediate slot: the same turn goes on to 2 and
  // then to the due 100.
  EXPECT_TRUE(task->Eachloop());
  EXPECT_EQ(journal.Items(), (std::vector<int>{2, 100}));
  EXPECT_TRUE(CXPTaskBase::CancelTask(task, p));
  EXPECT_TRUE(CXPTaskBase::CancelTask(task, p));  // twice is harmless
  clock.Advance(1000);
  EXPECT_FALSE(task->Eachloop());
  EXPECT_EQ(journal.Items(), (std::vector<int>{2, 100}));
}

TEST_F(TaskTurn, PeriodicCallOfAnInvalidTargetIsDroppedAfterOneMoreAttempt) {
  // The test's own reference lasts until the Release at the end, so runs can still be read once
  // the task has dropped its record.
  auto* holder = new Holder();
  CScopeCall call(holder, holder, &Holder::Run, nullptr);
  CXPTaskBase::PushDelayTask(task, call, 10, ETASK_MODE_REPEAT);
  clock.Advance(10);
  EXPECT_TRUE(task->Eachloop());
  EXPECT_EQ(holder->runs.load(), 1);
  holder->valid = false;
  clock.Advance(10);
  // The turn reports work although Run is not entered: runs stays at 1.
  EXPECT_TRUE(task->Eachloop());  // the attempt that finds it invalid
  // Valid again before the next turn, so a record that had survived would show itself as a second
  // run.
  holder->valid = true;
  clock.Advance(1000);
  EXPECT_FALSE(task->Eachloop()) << "the periodic record is gone";
  EXPECT_EQ(holder->runs.load(), 1);
  call = CScopeCall();
  holder->Release();
}

TEST_F(TaskTurn, CallQueuedDuringATurnRunsAtTheNextTurn) {
  CXPTaskBase::PushTask(task, MakeVoidCall([&] {
                          journal.Add(1);
                          // Pushed from inside a running turn whose immediate call is already
                          // taken, so 2 has to wait for the following Eachloop.
                          CXPTaskBase::PushTask(task, Note(2));
                        }));
  EXPECT_TRUE(task->Eachloop());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1}));
  EXPECT_TRUE(task->Eachloop());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1, 2}));
}

}  // namespace
