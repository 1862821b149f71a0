/*
 * Checks CXPTimer, its multi-thread variant and the CXPRealTimer engine on a running task whose
 * time comes from a fake clock. A test arms a timer on an owner and advances the clock; the task's
 * thread then calls OnTimer, which records the firing and wakes the test. Lockless owners are set,
 * killed and deleted on their task through OnTask, while multi-thread owners are also used from
 * other threads. Where a test expects no firing, it flushes the task after the advance, so that
 * the task has had turns in which a wrong firing would show.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/sys/xp_thread.h"
#include "foundation/task/xp_task_base.h"
#include "foundation/timer/xp_real_timer.h"
#include "foundation/timer/xp_timer.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::CXPRealTimer;
using nskyz::av::CXPTaskBase;
using nskyz::av::CXPTimer;
using nskyz::av::CXPTimer_MultiThread;
using nskyz::av::XPTaskCreate;

struct Firing {
  uint32_t id;
  // Clock time on entry to OnTimer, before any simulated work, so the gap between two firings
  // includes the length of the first callback.
  uint64_t at;
  bool onTask;
};

// Records every firing with the clock's time; may move the clock to play a slow callback.
class Owner : public CXPTimer {
 public:
  // The defaults give a lockless owner with no task, which takes one over when it is first set
  // from a task's thread.
  Owner(kyz_test::FakeClock* clock, unsigned char multiThread = 0, CXPTaskBase* task = nullptr)
      : CXPTimer(multiThread, task), m_clock(clock) {}
  void OnTimer(unsigned int id) override {
    CXPTaskBase* task = GetTimerTask();
    const uint64_t at = m_clock->Now();
    // Moves the clock before the firing is published, so a test woken by WaitFirings already sees
    // the time the callback has used.
    if (m_workMs) m_clock->Advance(m_workMs);
    std::lock_guard<std::mutex> g(m_mu);
    m_firings.push_back({id, at, task && task->IsCurrentThread()});
    m_cv.notify_all();
  }
  // Waits until at least n firings came.
  bool WaitFirings(size_t n) {
    std::unique_lock<std::mutex> g(m_mu);
    // Returns false when the time limit passes with fewer than n firings.
    return m_cv.wait_for(g, kyz_test::kGenerousWait, [&] { return m_firings.size() >= n; });
  }
  // Hands back a copy made under the lock, so a test can index it while the task thread adds more.
  std::vector<Firing> Firings() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_firings;
  }
  size_t Count() { return Firings().size(); }

  // Read on the task thread without the lock, so it has to be set before the first timer is armed.
  uint64_t m_workMs = 0;

 private:
  kyz_test::FakeClock* m_clock;
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::vector<Firing> m_firings;
};

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    m_task = XPTaskCreate("timer_test", 1, ethread_priority_middle);
    // Set before Start, so the task's thread does not begin with another time source.
    m_task->SetTickSource(m_clock.Source());
    ASSERT_TRUE(m_task->Start());
  }
  void TearDown() override {
    // The task has to stop before the fixture goes, because its tick source reads m_clock, a
    // member of the fixture.
    m_task->Stop();
    m_task->Release();
  }
  // Timer calls of a lockless owner belong on the task.
  void OnTask(std::function<void()> f) { ASSERT_TRUE(kyz_test::RunOn(m_task, std::move(f))); }
  // Gives the task several turns, since a single turn runs at most one delayed call.
  void Flush(int turns = 4) { ASSERT_TRUE(kyz_test::FlushTask(m_task, turns)); }

  // Starts at 5000, which is the base of the absolute firing times expected below.
  kyz_test::FakeClock m_clock{5000};
  CXPTaskBase* m_task = nullptr;
};

TEST_F(Timers, OnceTimerFiresExactlyOnceOnItsTaskAndIsThenGone) {
  auto* owner = new Owner(&m_clock, 0, m_task);
  // The arguments are the interval, the timer id and the once flag: id 7 is due a single time, at
  // 5100.
  OnTask([&] { owner->SetTimer(100, 7, 1); });
  m_clock.Advance(99);
  Flush();
  EXPECT_EQ(owner->Count(), 0u);
  m_clock.Advance(1);
  ASSERT_TRUE(owner->WaitFirings(1));
  // Ten more intervals, enough to expose a once timer that had been re-armed.
  m_clock.Advance(1000);
  Flush();
  ASSERT_EQ(owner->Count(), 1u);
  EXPECT_EQ(owner->Firings()[0].id, 7u);
  EXPECT_EQ(owner->Firings()[0].at, 5100u);
  EXPECT_TRUE(owner->Firings()[0].onTask);
  OnTask([&] {
    owner->KillTimer(7);  // absent: nothing
    delete owner;
  });
}

TEST_F(Timers, SettingAnActiveIdReplacesItsIntervalFromNow) {
  auto* owner = new Owner(&m_clock, 0, m_task);
  OnTask([&] { owner->SetTimer(1000, 3, 0); });
  m_clock.Advance(500);
  OnTask([&] { owner->SetTimer(1000, 3, 0); });  // due again at 6500, not 6000
  // Now 6100, past the 6000 of the first setting but short of the 6500 of the second.
  m_clock.Advance(600);
  Flush();
  EXPECT_EQ(owner->Count(), 0u) << "the first setting's firing never comes";
  m_clock.Advance(400);
  ASSERT_TRUE(owner->WaitFirings(1));
  EXPECT_EQ(owner->Firings()[0].at, 6500u);
  OnTask([&] { delete owner; });
}

TEST_F(Timers, ReplacingATimerInTheTurnItFallsDueDropsTheOldFiring) {
  auto* owner = new Owner(&m_clock, 0, m_task);
  // Both settings happen in one call: the first is due at once, in this very turn, and its queued
  // firing is cancelled only at the next turn.
  OnTask([&] {
    owner->SetTimer(0, 9, 1);
    owner->SetTimer(1000, 9, 1);
  });
  Flush();
  EXPECT_EQ(owner->Count(), 0u);
  // Reaches 6000, where the second setting is due; a count of 1 then shows that the first one left
  // no firing behind.
  m_clock.Advance(1000);
  ASSERT_TRUE(owner->WaitFirings(1));
  EXPECT_EQ(owner->Count(), 1u);
  OnTask([&] { delete owner; });
}

TEST_F(Timers, PeriodicTimerRearmsFromTheEndOfEachCallback) {
  auto* owner = new Owner(&m_clock, 0, m_task);
  owner->m_workMs = 100;  // each callback takes 100 ms of the task's time
  OnTask([&] { owner->SetTimer(500, 1, 0); });
  m_clock.Advance(500);
  ASSERT_TRUE(owner->WaitFirings(1));
  for (size_t i = 1; i < 3; ++i) {
    Flush();  // the task re-arms after the callback returns; let that turn end first
    // Traced for the first round: the callback enters at 5500 and ends at 5600, so the next firing
    // is due at 6100 and 6099 must stay silent.
    m_clock.Advance(499);
    Flush();
    EXPECT_EQ(owner->Count(), i) << "not yet 500 ms after the end of the last callback";
    m_clock.Advance(1);
    ASSERT_TRUE(owner->WaitFirings(i + 1));
  }
  const auto f = owner->Firings();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].at, 5500u);
  // 500 of interval plus the 100 the previous callback took.
  EXPECT_EQ(f[1].at - f[0].at, 600u);
  EXPECT_EQ(f[2].at - f[1].at, 600u);
  OnTask([&] { delete owner; });
}

TEST_F(Timers, KillAllStopsEveryTimerOfTheOwner) {
  auto* owner = new Owner(&m_clock, 0, m_task);
  OnTask([&] {
    owner->SetTimer(100, 1, 0);
    owner->SetTimer(200, 2, 1);
    owner->SetTimer(300, 3, 0);
  });
  m_clock.Advance(100);
  ASSERT_TRUE(owner->WaitFirings(1));
  // Passed in place of an id. It has to remove the periodic timer that has already fired as well
  // as the two that have not come due.
  OnTask([&] { owner->KillTimer(CXPTimer::kAllTimers); });
  // Passes the due times of all three timers, 5200 for the second and 5300 for the third among
  // them.
  m_clock.Advance(10000);
  Flush(6);
  EXPECT_EQ(owner->Count(), 1u);
  OnTask([&] { delete owner; });
}

TEST_F(Timers, KillOneLeavesTheOthers) {
  auto* owner = new Owner(&m_clock, 0, m_task);
  OnTask([&] {
    owner->SetTimer(100, 1, 1);
    owner->SetTimer(100, 2, 1);
    owner->KillTimer(1);
  });
  m_clock.Advance(100);
  ASSERT_TRUE(owner->WaitFirings(1));
  // Both timers had the same due time and a turn runs one delayed call, so the killed one is given
  // further turns in which it could wrongly appear.
  Flush();
  ASSERT_EQ(owner->Count(), 1u);
  EXPECT_EQ(owner->Firings()[0].id, 2u);
  OnTask([&] { delete owner; });
}

TEST_F(Timers, DestroyedOwnerReceivesNoFiring) {
  auto* owner = new Owner(&m_clock, 0, m_task);
  OnTask([&] {
    owner->SetTimer(100, 1, 0);
    owner->SetTimer(100, 2, 1);
  });
  // Both timers are still armed here, one periodic and one once, so the destructor itself has to
  // withdraw them.
  OnTask([&] { delete owner; });
  m_clock.Advance(1000);
  Flush(6);  // a firing reaching the freed owner would fail under the address sanitizer
}

TEST_F(Timers, LocklessTimerRefusesToBeSetFromAnotherThread) {
  auto* owner = new Owner(&m_clock, 0, m_task);
  owner->SetTimer(100, 1, 1);  // the test thread is not the task's thread
  m_clock.Advance(1000);
  Flush();
  // The setting was refused without any report, so the missing firing is the only sign of it.
  EXPECT_EQ(owner->Count(), 0u);
  OnTask([&] { delete owner; });
}

TEST_F(Timers, TimerWithoutTaskAdoptsTheTaskOfTheFirstSettingThread) {
  auto* owner = new Owner(&m_clock);
  owner->SetTimer(100, 1, 1);  // no task on this thread: nothing
  EXPECT_EQ(owner->GetTimerTask(), nullptr);
  OnTask([&] { owner->SetTimer(100, 1, 1); });
  // The refused attempt bound nothing; the setting made on the task's thread is the one that fixes
  // the owner's task.
  EXPECT_EQ(owner->GetTimerTask(), m_task);
  m_clock.Advance(100);
  ASSERT_TRUE(owner->WaitFirings(1));
  EXPECT_TRUE(owner->Firings()[0].onTask);
  OnTask([&] { delete owner; });
}

TEST_F(Timers, MovingToAnotherTaskKillsTheTimersOfTheOldOne) {
  CXPTaskBase* other = XPTaskCreate("timer_test_2", 1, ethread_priority_middle);
  other->SetTickSource(m_clock.Source());
  ASSERT_TRUE(other->Start());
  // Created with the multi-thread flag, which lets the test thread call SetTimer and SetTimerTask
  // directly.
  auto* owner = new Owner(&m_clock, 1, m_task);
  owner->SetTimer(100, 1, 1);
  owner->SetTimerTask(other);
  m_clock.Advance(100);
  // Flushes the old task at 5100, when timer 1 would have been due there.
  Flush();
  EXPECT_EQ(owner->Count(), 0u);
  owner->SetTimer(100, 2, 1);
  m_clock.Advance(100);
  ASSERT_TRUE(owner->WaitFirings(1));
  EXPECT_TRUE(other->IsCurrentThread() == false);
  EXPECT_EQ(owner->Firings()[0].id, 2u);
  EXPECT_TRUE(owner->Firings()[0].onTask) << "fired on the new task";
  // Deleted on the new task, which must still be running for this and is therefore stopped only
  // afterwards.
  ASSERT_TRUE(kyz_test::RunOn(other, [&] { delete owner; }));
  other->Stop();
  other->Release();
}

// A multi-thread owner on tasks named per call.
class MultiOwner : public CXPTimer_MultiThread {
 public:
  void OnTimer(unsigned int id) override {
    m_onTask = CXPTaskBase::GetCurrentTask();
    m_id = id;
    // Counted down last, so a test that returns from Wait finds both values above already stored.
    m_fired.CountDown();
  }
  std::atomic<CXPTaskBase*> m_onTask{nullptr};
  std::atomic<uint32_t> m_id{0};
  kyz_test::Latch m_fired{1};
};

TEST_F(Timers, MultiThreadTimerIsSetFromAnyThreadAndFiresOnItsTask) {
  auto* owner = new MultiOwner();
  std::thread setter([&] { owner->SetTimer(m_task, 50, 11, 1); });
  // Joined before the clock moves, so the timer is armed at 5000 and falls due at 5050.
  setter.join();
  m_clock.Advance(50);
  ASSERT_TRUE(owner->m_fired.Wait());
  EXPECT_EQ(owner->m_onTask.load(), m_task);
  EXPECT_EQ(owner->m_id.load(), 11u);
  owner->SetTimer(m_task, 50, 12, 0);
  // Killed from the test thread too, without going through the task.
  owner->KillTimer(12);
  OnTask([&] { delete owner; });
}

// An owner destroyed on another thread while its callback runs: the destructor must not return (and
// the memory go) before the callback has left.
struct InFlight {
  // Opened once the callback is running; the test starts the deleting thread only after that.
  kyz_test::Latch entered{1};
  std::atomic<bool> deleteReturned{false};
  std::atomic<bool> deletedUnderCallback{false};
};

class SlowMultiOwner : public CXPTimer_MultiThread {
 public:
  explicit SlowMultiOwner(InFlight* state) : m_state(state) {}
  void OnTimer(unsigned int) override {
    // The owner's own destructor may run meanwhile: touch nothing of it after this line.
    InFlight* state = m_state;
    // Uses the copied pointer: the state lives on the test's stack and does not go away with the
    // owner.
    state->entered.CountDown();
    // Gives a destructor that does not wait the time to return while this callback still runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Measured on the real clock, because the fake one stands still unless a test moves it. When
    // the destructor waits as required, the loop lasts the full 300 ms.
    while (!state->deleteReturned.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    if (state->deleteReturned.load()) state->deletedUnderCallback.store(true);
  }

 private:
  InFlight* m_state;
};

TEST_F(Timers, MultiThreadOwnerDestroyedElsewhereWaitsForARunningCallback) {
  InFlight state;
  auto* owner = new SlowMultiOwner(&state);
  // An interval of 0 is due at once, so the clock need not move.
  owner->SetTimer(m_task, 0, 3, 1);
  ASSERT_TRUE(state.entered.Wait());
  std::thread deleter([&] {
    delete owner;
    // Set only after delete has returned, that is after both the destructor and the release of the
    // memory.
    state.deleteReturned.store(true);
  });
  deleter.join();
  EXPECT_FALSE(state.deletedUnderCallback.load()) << "the owner was freed while its OnTimer ran";
}

class SelfDeletingMultiOwner : public CXPTimer_MultiThread {
 public:
  explicit SelfDeletingMultiOwner(kyz_test::Latch* done) : m_done(done) {}
  void OnTimer(unsigned int) override {
    // Copied out first, because m_done is gone once the object has deleted itself.
    kyz_test::Latch* done = m_done;
    delete this;
    // Reached only if the destructor returned, so a destructor that waits for its own callback
    // shows up as a timeout in the test.
    done->CountDown();
  }

 private:
  kyz_test::Latch* m_done;
};

TEST_F(Timers, MultiThreadOwnerMayDeleteItselfInItsCallback) {
  kyz_test::Latch done;
  auto* owner = new SelfDeletingMultiOwner(&done);
  // A repeating timer with interval 0, so the deletion also has to end a timer that would be due
  // again straight away.
  owner->SetTimer(m_task, 0, 4, 0);
  EXPECT_TRUE(done.Wait()) << "the destructor waited for its own callback";
}

TEST_F(Timers, EngineWithoutHostOrTaskDoesNothing) {
  auto* engine = new CXPRealTimer(1);
  engine->SetTimer(nullptr, 10, 1, 1);
  // A null task is refused before anything enters the table.
  EXPECT_EQ(engine->TimerCount(), 0u);
  engine->SetTimer(m_task, 10, 1, 1);
  EXPECT_EQ(engine->TimerCount(), 1u);
  m_clock.Advance(10);
  Flush();
  EXPECT_EQ(engine->TimerCount(), 0u) << "a once timer leaves the table when it fires, host or not";
  engine->Release();
}

TEST_F(Timers, StaleFiringReportsTheTimerAsMissing) {
  auto* engine = new CXPRealTimer(1);
  // Timer 5 was not set on this engine, which is the situation of a firing that arrives after its
  // timer was removed.
  nskyz::av::tag_CXPRealTimerArg* arg = new nskyz::av::tag_CXPRealTimerArg(5, 1);
  // 1 is the result for a timer that is not in the table.
  EXPECT_EQ(engine->TaskOnTimer(arg), 1u);
  arg->Release();
  engine->Release();
}

}  // namespace
