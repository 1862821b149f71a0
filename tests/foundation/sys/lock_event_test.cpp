// Locks, conditions and events of the portability layer: argument errors, trylock, auto/manual reset,
// timed waits on the monotonic clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/sys/xp_event.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/sys/xp_result.h"
#include "foundation/sys/xp_time.h"
#include "support/syslog_capture.h"

namespace {

uint64_t MonotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

TEST(XpLock, NullHandlesAreIllegalArgumentsAndLogged) {
  kyztest::StartSyslogCapture();
  struct Case {
    const char* name;
    const char* tag;
    std::function<int()> call;
  } cases[] = {
      {"xplock_destroy", "lock", [] { return xplock_destroy(nullptr); }},
      {"xplock_lock", "lock", [] { return xplock_lock(nullptr); }},
      {"xplock_unlock", "lock", [] { return xplock_unlock(nullptr); }},
      {"xplock_trylock", "lock", [] { return xplock_trylock(nullptr); }},
      {"xprwlock_destroy", "lock", [] { return xprwlock_destroy(nullptr); }},
      {"xprwlock_rdlock", "lock", [] { return xprwlock_rdlock(nullptr); }},
      {"xprwlock_tryrdlock", "lock", [] { return xprwlock_tryrdlock(nullptr); }},
      {"xprwlock_wrlock", "lock", [] { return xprwlock_wrlock(nullptr); }},
      {"xprwlock_tryrwlock", "lock", [] { return xprwlock_tryrwlock(nullptr); }},
      {"xprwlock_unlock", "lock", [] { return xprwlock_unlock(nullptr); }},
      {"xpevent_destory", "event", [] { return xpevent_destory(nullptr); }},
      {"xpevent_signal", "event", [] { return xpevent_signal(nullptr); }},
      {"xpevent_broadcast", "event", [] { return xpevent_broadcast(nullptr); }},
      {"xpevent_issignaled", "event", [] { return xpevent_issignaled(nullptr); }},
      {"xpevent_reset", "event", [] { return xpevent_reset(nullptr); }},
      {"xpevent_wait", "event", [] { return xpevent_wait(nullptr); }},
      {"xpevent_timedwait", "event", [] { return xpevent_timedwait(nullptr, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kyztest::StartSyslogCapture();
    errno = 0;
    EXPECT_EQ(c.call(), kXpErrInvalidArgument);
    EXPECT_EQ(errno, kXpErrInvalidArgument);
    auto lines = kyztest::CapturedSyslog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_EQ(lines[0].tag, c.tag);
    EXPECT_EQ(lines[0].text.substr(static_cast<size_t>(lines[0].header)), "illegal argument!");
  }
  errno = 0;
  EXPECT_EQ(xplock_init(nullptr), nullptr);
  EXPECT_EQ(errno, kXpErrInvalidArgument);
}

TEST(XpLock, TrylockReportsBusyWhileAnotherThreadHoldsIt) {
  nskyz::av::CXPLock lock;
  ASSERT_EQ(lock.Lock(), 0);
  int fromOther = -1;
  std::thread([&] { fromOther = xplock_trylock(lock.GetLock()); }).join();
  EXPECT_EQ(fromOther, kXpErrBusy);
  EXPECT_EQ(lock.Unlock(), 0);
  std::thread([&] {
    fromOther = lock.TryLock();
    if (fromOther == 0) lock.Unlock();
  }).join();
  EXPECT_EQ(fromOther, 0);
}

// A timed wait nobody notifies ends with false, and not before its time-out (lower bound only: a
// loaded machine may run it late). Spurious wakes return true, so the loop waits on.
TEST(XpCondition, WaitForWithoutANotifyTimesOut) {
  nskyz::av::CXPLock lock;
  nskyz::av::CXPCondition cond;
  nskyz::av::CXPLockGuard hold(lock);
  const uint64_t start = MonotonicNs();
  EXPECT_FALSE(cond.WaitFor(lock, std::chrono::milliseconds(-5)));  // already due
  int wakes = 0;
  while (cond.WaitFor(lock, std::chrono::milliseconds(50))) ASSERT_LT(++wakes, 1000);
  EXPECT_GE(MonotonicNs() - start, 50u * 1000000u);
}

// The waiter is known to be inside WaitFor before the notify: it sets `waiting` and waits without
// letting go of the lock, so the notifier sees `waiting` only once the wait has released it. A bound
// of seconds stands in for "never woken".
TEST(XpCondition, NotifyOneAndNotifyAllWakeATimedWaiter) {
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "NotifyAll" : "NotifyOne");
    nskyz::av::CXPLock lock;
    nskyz::av::CXPCondition cond;
    bool waiting = false;
    bool ready = false;
    bool timedOut = false;
    std::thread waiter([&] {
      nskyz::av::CXPLockGuard hold(lock);
      waiting = true;
      while (!ready && !timedOut) timedOut = !cond.WaitFor(lock, std::chrono::seconds(30));
    });
    for (;;) {
      {
        nskyz::av::CXPLockGuard hold(lock);
        if (waiting) {
          ready = true;
          break;
        }
      }
      std::this_thread::yield();
    }
    if (all) {
      cond.NotifyAll();
    } else {
      cond.NotifyOne();
    }
    waiter.join();
    EXPECT_FALSE(timedOut);
  }
}

// The holder may lock again; another thread gets the lock only after the last of its unlocks.
TEST(XpRecursiveLock, TheHolderNestsAndOthersWaitForTheLastUnlock) {
  nskyz::av::CXPRecursiveLock lock;
  ASSERT_EQ(lock.Lock(), 0);
  ASSERT_EQ(lock.TryLock(), 0);
  { nskyz::av::CXPRecursiveLockGuard nested(lock); }
  auto tryFromOther = [&] {
    int rc = -1;
    std::thread([&] {
      rc = lock.TryLock();
      if (rc == 0) lock.Unlock();
    }).join();
    return rc;
  };
  EXPECT_EQ(tryFromOther(), kXpErrBusy);
  EXPECT_EQ(lock.Unlock(), 0);
  EXPECT_EQ(tryFromOther(), kXpErrBusy);  // still held once
  EXPECT_EQ(lock.Unlock(), 0);
  EXPECT_EQ(tryFromOther(), 0);
}

TEST(XpRwLock, ReadersShareAndAWriterExcludes) {
  xprwlock rw = xprwlock_alloc();
  ASSERT_NE(rw, nullptr);
  ASSERT_EQ(xprwlock_rdlock(rw), 0);
  int tryRead = -1, tryWrite = -1;
  std::thread([&] {
    tryRead = xprwlock_tryrdlock(rw);
    if (tryRead == 0) xprwlock_unlock(rw);
    tryWrite = xprwlock_tryrwlock(rw);
  }).join();
  EXPECT_EQ(tryRead, 0);
  EXPECT_EQ(tryWrite, kXpErrBusy);
  EXPECT_EQ(xprwlock_unlock(rw), 0);
  EXPECT_EQ(xprwlock_wrlock(rw), 0);
  EXPECT_EQ(xprwlock_unlock(rw), 0);
  EXPECT_EQ(xprwlock_destroy(rw), 0);
}

TEST(XpEvent, AutoResetSignalWaitsForExactlyOneWait) {
  xpevent e = xpevent_create(kXpEventAutoReset, kXpEventUnsignaled);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(xpevent_timedwait(e, 0), kXpErrTimedOut);
  EXPECT_EQ(xpevent_signal(e), 0);  // no waiter yet: the signal stays
  EXPECT_EQ(xpevent_issignaled(e), 1);
  EXPECT_EQ(xpevent_issignaled(e), 1);  // reading does not consume
  EXPECT_EQ(xpevent_wait(e), 0);
  EXPECT_EQ(xpevent_issignaled(e), 0);
  EXPECT_EQ(xpevent_timedwait(e, 0), kXpErrTimedOut);
  EXPECT_EQ(xpevent_destory(e), 0);
}

TEST(XpEvent, AutoResetBroadcastIsConsumedByOneOfSeveralWaiters) {
  xpevent e = xpevent_create(kXpEventAutoReset, kXpEventUnsignaled);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      EXPECT_EQ(xpevent_timedwait(e, kXpWaitForever), 0);
      ++woken;
    });
  }
  xpevent_broadcast(e);
  while (woken.load() < 1) std::this_thread::yield();
  // The one signal went to one waiter: nothing is left for anyone else.
  EXPECT_EQ(xpevent_timedwait(e, 0), kXpErrTimedOut);
  EXPECT_EQ(xpevent_issignaled(e), 0);
  xpevent_signal(e);
  while (woken.load() < 2) std::this_thread::yield();
  EXPECT_EQ(xpevent_issignaled(e), 0);
  xpevent_signal(e);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(xpevent_issignaled(e), 0);
  xpevent_destory(e);
}

TEST(XpEvent, ManualResetWakesEveryWaitUntilReset) {
  xpevent e = xpevent_create(kXpEventManualReset, kXpEventSignaled);
  EXPECT_EQ(xpevent_wait(e), 0);
  EXPECT_EQ(xpevent_wait(e), 0);
  EXPECT_EQ(xpevent_timedwait(e, 0), 0);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&] { EXPECT_EQ(xpevent_wait(e), 0); });
  for (auto& t : waiters) t.join();
  EXPECT_EQ(xpevent_reset(e), 0);
  EXPECT_EQ(xpevent_timedwait(e, 0), kXpErrTimedOut);
  xpevent_destory(e);
}

TEST(XpEvent, UnlimitedTimedWaitReturnsWhenSignaled) {
  xpevent e = xpevent_create(kXpEventAutoReset, kXpEventUnsignaled);
  std::thread signaler([&] { xpevent_signal(e); });
  EXPECT_EQ(xpevent_timedwait(e, kXpWaitForever), 0);
  signaler.join();
  xpevent_destory(e);
}

// Deadlines are taken on the monotonic clock, the one the event's condition waits on: a wait never
// returns before its time-out (a mismatch between the two clocks would make it return at once or
// hang), and the deadline is now + time-out on CLOCK_MONOTONIC, whatever the wall clock says.
TEST(XpEvent, TimedWaitDeadlineIsOnTheMonotonicClock) {
  EXPECT_EQ(kXpWaitClock, CLOCK_MONOTONIC);
  for (uint64_t ms : {0ull, 1ull, 999ull, 1000ull, 86400000ull}) {
    SCOPED_TRACE(ms);
    uint64_t before = MonotonicNs();
    struct timespec deadline;
    xp_deadline_after_ms(ms, &deadline);
    uint64_t after = MonotonicNs();
    uint64_t at =
        static_cast<uint64_t>(deadline.tv_sec) * 1000000000u + static_cast<uint64_t>(deadline.tv_nsec);
    EXPECT_LT(deadline.tv_nsec, 1000000000L);
    EXPECT_GE(at, before + ms * 1000000u);
    EXPECT_LE(at, after + ms * 1000000u);
  }
  struct timespec far;
  xp_deadline_after_ms(UINT64_MAX, &far);
  EXPECT_GT(far.tv_sec, 0) << "a huge time-out saturates instead of wrapping";

  xpevent e = xpevent_create(kXpEventAutoReset, kXpEventUnsignaled);
  const uint64_t start = MonotonicNs();
  EXPECT_EQ(xpevent_timedwait(e, 30), kXpErrTimedOut);
  EXPECT_GE(MonotonicNs() - start, 30u * 1000000u);
  xpevent_destory(e);
}
