/*
 * Tests a queue of calls that many threads may push to and that one thread empties by calling
 * Poll. Poll returns true when it leaves no work behind, and false when its time budget ran out or
 * the queue's lock was busy. The fixture makes the test thread the main thread and gives the queue
 * a fake clock, so a call uses up budget only where it advances that clock. Other tests cover
 * which thread counts as the main one and what happens to calls still queued at destruction.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "support/thread_test_support.h"

namespace {

using kyz_test::FakeClock;
using kyz_test::Journal;
using kyz_test::Latch;
using kyz_test::MakeVoidCall;
using nskyz::av::MainThreadHelp;
using nskyz::av::MainThreadHelpImpl;

class MainThreadPoll : public ::testing::Test {
 protected:
  void SetUp() override {
    queue.InitTreadId();
    queue.SetTickSource(clock.Source());
  }
  // Declared before the queue so that it is destroyed after it: the queue holds a tick source
  // taken from this clock.
  FakeClock clock;
  MainThreadHelpImpl queue;
};

TEST_F(MainThreadPoll, EmptyQueuePollReturnsTrue) {
  EXPECT_TRUE(queue.Poll());
  EXPECT_TRUE(queue.Poll());
}

TEST_F(MainThreadPoll, CallsFromEightThreadsAllRunOnTheMainThreadInPerThreadOrder) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  queue.SetTickSource({});  // real time: the budget may carry work over, which must not reorder it
  std::vector<std::vector<int>> seen(kThreads);  // touched only by the main thread
  std::atomic<int> offMain{0};
  std::atomic<int> pushersDone{0};
  std::vector<std::thread> pushers;
  for (int t = 0; t < kThreads; ++t) {
    pushers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // t and i are captured by value because the call runs later, when the loop has moved on.
        queue.PushTask(MakeVoidCall([&, t, i] {
          if (!queue.IsMainThread()) offMain.fetch_add(1);
          seen[t].push_back(i);
        }));
      }
      pushersDone.fetch_add(1);
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
  size_t total = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const bool drained = queue.Poll();
    total = 0;
    for (auto& v : seen) total += v.size();
    // A true result from Poll is not enough to stop: the queue can be empty for a moment while
    // pushers are still running. The loop also waits for the 8 pushers to finish and for 16000
    // recorded calls.
    if (drained && pushersDone.load() == kThreads && total == size_t(kThreads) * kPerThread) break;
    std::this_thread::yield();
  }
  // Joined before the ASSERT checks below, since leaving the test with a joinable std::thread
  // would end the process.
  for (auto& th : pushers) th.join();
  EXPECT_EQ(total, size_t(kThreads) * kPerThread);
  EXPECT_EQ(offMain.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST_F(MainThreadPoll, CallPushedByACallRunsInTheNextPoll) {
  Journal journal;
  queue.PushTask(MakeVoidCall([&] {
    journal.Add(1);
    queue.PushTask(MakeVoidCall([&] { journal.Add(2); }));
  }));
  EXPECT_TRUE(queue.IsMainThread());
  EXPECT_TRUE(queue.Poll()) << "the nested push is not work carried over";
  EXPECT_EQ(journal.Items(), (std::vector<int>{1}));
  EXPECT_TRUE(queue.Poll());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1, 2}));
}

TEST_F(MainThreadPoll, PollKeepsCallsPastItsBudgetAndRunsThemFirstNextTime) {
  Journal journal;
  // Each call takes 15 ms of the 20 ms budget.
  for (int i = 1; i <= 5; ++i) {
    queue.PushTask(MakeVoidCall([&, i] {
      journal.Add(i);
      clock.Advance(15);
    }));
  }
  // Two calls start within the budget (at 0 and 15 ms); the rest is carried over.
  EXPECT_FALSE(queue.Poll());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1, 2}));

  queue.PushTask(MakeVoidCall([&] { journal.Add(6); }));
  // Carry-over first: 3 and 4 start within the budget, then the poll stops before 5 and before the
  // newly pushed call.
  EXPECT_FALSE(queue.Poll());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1, 2, 3, 4}));

  // Call 5 runs from 0 to 15 ms, so call 6 still starts within the 20 ms budget and the queue is
  // drained.
  EXPECT_TRUE(queue.Poll());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MainThreadPoll, PollThatFindsTheLockBusyReturnsAtOnceAndLosesNothing) {
  Journal journal;
  for (int i = 1; i <= 3; ++i) queue.PushTask(MakeVoidCall([&, i] { journal.Add(i); }));
  Latch locked, release, unlocked;
  std::thread pusher([&] {
    queue.Lock();  // a pushing thread holding the queue's lock
    locked.CountDown();
    release.Wait();
    queue.Unlock();
    unlocked.CountDown();
  });
  ASSERT_TRUE(locked.Wait());
  // The lock is released only after this call, so a Poll that waited for it would hang here. False
  // means that work may remain, not that something failed.
  EXPECT_FALSE(queue.Poll());
  EXPECT_EQ(journal.Size(), 0u);
  release.CountDown();
  ASSERT_TRUE(unlocked.Wait());
  pusher.join();
  EXPECT_TRUE(queue.Poll());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1, 2, 3}));
}

TEST_F(MainThreadPoll, InitKeepsTheFirstMainThreadAndInitTreadIdReplacesIt) {
  MainThreadHelpImpl fresh;
  // An id of 0 means that no main thread has been set, so no thread passes IsMainThread yet.
  EXPECT_EQ(fresh.GetMainThreadId(), 0u);
  EXPECT_FALSE(fresh.IsMainThread());
  ASSERT_TRUE(fresh.Init());
  const uint32_t mine = fresh.GetMainThreadId();
  EXPECT_TRUE(fresh.IsMainThread());
  // Starts as true so that the false expected below must have been written by the other thread.
  std::atomic<bool> otherIsMain{true};
  std::thread other([&] {
    fresh.Init();
    otherIsMain = fresh.IsMainThread();
  });
  other.join();
  EXPECT_FALSE(otherIsMain.load());
  EXPECT_EQ(fresh.GetMainThreadId(), mine);
  std::thread replacer([&] {
    fresh.InitTreadId();
    otherIsMain = fresh.IsMainThread();
  });
  replacer.join();
  EXPECT_TRUE(otherIsMain.load());
  EXPECT_FALSE(fresh.IsMainThread());
}

TEST_F(MainThreadPoll, QueueDestroyedWithCallsFreesThemUnrun) {
  std::atomic<int> ran{0};
  {
    MainThreadHelpImpl doomed;
    doomed.SetTickSource(clock.Source());
    // The first call moves the clock by 30 ms, past the 20 ms budget, so the other two are still
    // waiting when the queue goes out of scope. No main thread was set for this queue, and Poll
    // runs the call all the same.
    doomed.PushTask(MakeVoidCall([&] {
      ran++;
      clock.Advance(30);
    }));
    doomed.PushTask(MakeVoidCall([&] { ran++; }));
    doomed.PushTask(MakeVoidCall([&] { ran++; }));
    EXPECT_FALSE(doomed.Poll());  // leaves two carried over
  }
  EXPECT_EQ(ran.load(), 1);  // LeakSanitizer checks that the others were freed
}

TEST(MainThreadHelpInstance, IsOneProcessWideQueue) {
  MainThreadHelp* a = MainThreadHelp::GetInstance();
  EXPECT_EQ(a, MainThreadHelp::GetInstance());
  EXPECT_TRUE(a->Init());
}

}  // namespace
