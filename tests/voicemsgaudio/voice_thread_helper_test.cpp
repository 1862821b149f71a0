/*
 * Checks a thread that runs posted tasks one at a time and fires timers, and the helper that
 * shares one such thread across the process. Tasks and tests meet through promises: a test reads
 * what tasks wrote after a promise set on the voice thread has come through. Drain does this for
 * posted tasks, and HandClock::MoveTo for timers, which it fires at exact milliseconds without
 * real waiting.
 */
#include "voicemsgaudio/voice_thread_helper.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nskyz::av::VoiceThread;
using nskyz::av::VoiceThreadHelper;

// Limits how long a broken test hangs; a passing one continues as soon as its promise is set.
constexpr auto kBound = std::chrono::seconds(10);

// Runs on the voice thread after everything posted before it.
void Drain(VoiceThread& t) {
  std::promise<void> done;
  ASSERT_TRUE(t.Post([&] { done.set_value(); }));
  ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(kBound));
}

TEST(VoiceThreadTest, RunsPostedTasksOneAfterAnotherInOrderOnItsNamedThread) {
  VoiceThread t;
  std::vector<int> order;
  std::atomic<int> running{0};
  bool overlapped = false;
  std::thread::id where;
  std::string name;
  // Held until everything is queued, so the task posted from a task comes after them all.
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  ASSERT_TRUE(t.Post([opened] { opened.wait(); }));
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(t.Post([&, i] {
      // A nonzero previous value means that another task had begun and not ended, so two were
      // running at once.
      if (running.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      if (i == 0) {
        where = std::this_thread::get_id();
        char text[32] = {};
        pthread_getname_np(pthread_self(), text, sizeof text);
        name = text;
        // Posted from a task: runs after the tasks already queued.
        t.Post([&] { order.push_back(100); });
      }
      running.fetch_sub(1);
    }));
  }
  gate.set_value();
  Drain(t);
  // The first Drain may be queued ahead of the task posted from task 0. Once it returns, task 0
  // has run and its task is queued, so the second Drain comes behind it.
  Drain(t);
  ASSERT_EQ(51u, order.size());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(i, order[i]);
  EXPECT_EQ(100, order[50]);
  EXPECT_FALSE(overlapped);
  EXPECT_NE(std::this_thread::get_id(), where);
  // Fifteen characters, the most that a Linux thread name can hold besides its terminating zero.
  EXPECT_EQ("VoiceThreadHelp", name);
  EXPECT_FALSE(t.IsCurrent());
}

// A clock the test moves by hand; a timer of 0 ms set after a move fires after every timer that is
// due by then, so waiting for it shows what fired.
class HandClock {
 public:
  VoiceThread::Clock Fn() {
    return [this] { return now.load(); };
  }
  void MoveTo(VoiceThread& t, int64_t ms) {
    // The clock moves before the marker timer is set, so that timer is due at the new time and not
    // at the old one.
    now.store(ms);
    std::promise<void> done;
    ASSERT_NE(0u, t.SetTimer(0, false, [&] { done.set_value(); }));
    // Changing the clock value notifies nobody, so the thread is woken to look at its timers
    // again.
    t.Wake();
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(kBound));
  }
  // Atomic because the voice thread reads it while the test moves it; timers count from this start
  // of 1000.
  std::atomic<int64_t> now{1000};
};

TEST(VoiceThreadTest, TimersFireOnceOrRepeatAndStopWhenKilled) {
  HandClock clock;
  VoiceThread t(clock.Fn());
  std::vector<std::string> fired;  // voice thread only, read after a MoveTo
  const uint64_t once = t.SetTimer(100, false, [&] { fired.push_back("once"); });
  const uint64_t every = t.SetTimer(50, true, [&] { fired.push_back("every"); });
  const uint64_t killed = t.SetTimer(60, false, [&] { fired.push_back("killed"); });
  EXPECT_TRUE(once && every && killed && once != every);
  t.KillTimer(killed);
  // One millisecond short of 1000 + 50, so nothing may fire yet.
  clock.MoveTo(t, 1049);
  EXPECT_TRUE(fired.empty());
  clock.MoveTo(t, 1050);
  EXPECT_EQ((std::vector<std::string>{"every"}), fired);
  // At 1100 the single timer is due (1000 + 100) and so is the second round of the repeating one
  // (1050 + 50).
  clock.MoveTo(t, 1100);
  // Timers due at the same time fire in the order they were set.
  EXPECT_EQ((std::vector<std::string>{"every", "once", "every"}), fired);
  t.KillTimer(every);
  // An identifier that no timer has is ignored.
  t.KillTimer(12345);
  clock.MoveTo(t, 1500);
  EXPECT_EQ(3u, fired.size());
}

TEST(VoiceThreadTest, TimerOnTheSteadyClockWaitsAtLeastItsDelay) {
  VoiceThread t;
  std::promise<void> fired;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NE(0u, t.SetTimer(30, false, [&] { fired.set_value(); }));
  ASSERT_EQ(std::future_status::ready, fired.get_future().wait_for(kBound));
  // Only the lower bound is checked, since a busy machine may wake the thread later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(VoiceThreadTest, CancelDropsWhatIsQueuedAndRefusesMore) {
  std::atomic<bool> droppedRan{false};
  auto t = std::make_unique<VoiceThread>();
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> releasing = release.get_future().share();
  ASSERT_TRUE(t->Post([&] {
    entered.set_value();
    releasing.wait();
  }));
  ASSERT_TRUE(t->Post([&] { droppedRan = true; }));
  // Waiting for the first task to be running ensures that Cancel finds the second one still
  // queued.
  ASSERT_EQ(std::future_status::ready, entered.get_future().wait_for(kBound));
  t->Cancel();
  EXPECT_TRUE(t->IsCancelled());
  EXPECT_FALSE(t->Post([&] { droppedRan = true; }));
  // After Cancel, timers are refused with 0, the value that stands for no timer.
  EXPECT_EQ(0u, t->SetTimer(0, false, [&] { droppedRan = true; }));
  // Must come before the reset: the join would otherwise wait for a task that is itself waiting
  // for this promise.
  release.set_value();
  t.reset();  // joins the thread
  EXPECT_FALSE(droppedRan);
}

TEST(VoiceThreadTest, TheLastReferenceMayGoOnTheVoiceThread) {
  auto t = std::make_shared<VoiceThread>();
  std::promise<void> done;
  VoiceThread* raw = t.get();
  ASSERT_TRUE(raw->Post([&t, &done] {
    // Runs the destructor inside a task of the thread being destroyed, where a join would wait for
    // itself.
    t.reset();
    done.set_value();
  }));
  ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(kBound));
  EXPECT_EQ(nullptr, t);
}

TEST(VoiceThreadHelperTest, OneProcessWideThreadUntilStopped) {
  std::shared_ptr<VoiceThread> first = VoiceThreadHelper::thread();
  ASSERT_TRUE(first);
  EXPECT_EQ(first, VoiceThreadHelper::thread());
  Drain(*first);
  VoiceThreadHelper::stopThread();
  EXPECT_TRUE(first->IsCancelled());
  std::shared_ptr<VoiceThread> second = VoiceThreadHelper::thread();
  // The first thread is still referenced here, so a new object cannot have its address and the
  // comparison is meaningful.
  EXPECT_NE(first, second);
  Drain(*second);
  VoiceThreadHelper::stopThread();
  // Stopping again with no thread left does nothing.
  VoiceThreadHelper::stopThread();
}

}  // namespace
