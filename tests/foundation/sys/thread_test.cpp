// Threads of the layer: cooperative stop from another thread, from the thread itself, after the
// entry returned on its own, by several stoppers at once; identity; time and random numbers.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "foundation/sys/xp_rand.h"
#include "foundation/sys/xp_result.h"
#include "foundation/sys/xp_thread.h"
#include "foundation/sys/xp_time.h"

namespace {

struct Worker {
  std::atomic<xpthread> self{nullptr};
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  std::atomic<int> signaledAfterSelfStop{-1};
  std::atomic<int> selfStopResult{-1};
  std::atomic<uint64_t> id64{0};
};

// Runs until asked to stop.
intptr_t LoopUntilSignaled(void* p) {
  auto* w = static_cast<Worker*>(p);
  w->id64 = xpthread_selfid64();
  w->started = true;
  while (xpthread_signaled() == 0) kyz_xp_msleep(1);
  w->finished = true;
  return 7;
}

intptr_t StopItself(void* p) {
  auto* w = static_cast<Worker*>(p);
  while (!w->self.load()) std::this_thread::yield();
  w->selfStopResult = xpthread_terminate(w->self.load(), kXpWaitForever);
  w->signaledAfterSelfStop = xpthread_signaled();
  w->finished = true;
  return 0;
}

intptr_t ReturnAtOnce(void* p) {
  static_cast<Worker*>(p)->finished = true;
  return 0;
}

}  // namespace

TEST(XpThread, ArgumentErrorsAre22) {
  errno = 0;
  EXPECT_EQ(xpthread_create(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(errno, kXpErrInvalidArgument);
  EXPECT_EQ(xpthread_terminate(nullptr, 0), kXpErrInvalidArgument);
  EXPECT_EQ(xpthread_signaled2(nullptr), kXpErrInvalidArgument);
  EXPECT_EQ(xpthread_waitfor(nullptr), kXpErrInvalidArgument);
  EXPECT_EQ(xpthread_signaled(), kXpErrInvalidArgument) << "the test thread was not made by the layer";
}

TEST(XpThread, TerminateFromAnotherThreadStopsAndJoinsIt) {
  for (int priority : {0, 1, 2}) {
    SCOPED_TRACE(priority);
    Worker w;
    xpthread t = xpthread_create(LoopUntilSignaled, &w, priority);
    ASSERT_NE(t, nullptr);
    while (!w.started) std::this_thread::yield();
    EXPECT_EQ(xpthread_signaled2(t), 0);
    EXPECT_EQ(xpthread_terminate(t, kXpWaitForever), 0);
    EXPECT_TRUE(w.finished) << "terminate returns after the entry returned";
    // The handle is released; using it again is recognised and harmless.
    EXPECT_EQ(xpthread_terminate(t, kXpWaitForever), 0);
  }
}

TEST(XpThread, TerminateFromTheThreadItselfReturnsAtOnceAndTheThreadEnds) {
  Worker w;
  xpthread t = xpthread_create(StopItself, &w, 1);
  ASSERT_NE(t, nullptr);
  w.self = t;
  while (!w.finished) std::this_thread::yield();
  EXPECT_EQ(w.selfStopResult.load(), 0);
  EXPECT_EQ(w.signaledAfterSelfStop.load(), 1);
  // The thread frees its own record; the stale handle is recognised.
  EXPECT_EQ(xpthread_terminate(t, kXpWaitForever), 0);
}

TEST(XpThread, TerminateAfterTheEntryReturnedJoinsWithoutWaiting) {
  Worker w;
  xpthread t = xpthread_create(ReturnAtOnce, &w, 1);
  ASSERT_NE(t, nullptr);
  while (xpthread_signaled2(t) != 1) std::this_thread::yield();
  EXPECT_EQ(xpthread_terminate(t, 0), 0);  // no wait needed: the entry is done
  EXPECT_TRUE(w.finished);
  EXPECT_EQ(xpthread_terminate(t, 0), 0);
}

TEST(XpThread, SeveralStoppersAtOnceJoinOnceAndAllReturn) {
  for (int round = 0; round < 20; ++round) {
    Worker w;
    xpthread t = xpthread_create(LoopUntilSignaled, &w, 1);
    ASSERT_NE(t, nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> stoppers;
    std::atomic<int> nonZero{0};
    for (int i = 0; i < 4; ++i) {
      stoppers.emplace_back([&] {
        while (!go) std::this_thread::yield();
        if (xpthread_terminate(t, kXpWaitForever) != 0) ++nonZero;
      });
    }
    go = true;
    for (auto& s : stoppers) s.join();
    EXPECT_EQ(nonZero.load(), 0);
    EXPECT_TRUE(w.finished);
  }
}

TEST(XpThread, WaitforJoinsAndTerminateStillReleases) {
  Worker w;
  xpthread t = xpthread_create(ReturnAtOnce, &w, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(xpthread_waitfor(t), 0);
  EXPECT_EQ(xpthread_waitfor(t), 0) << "a second join is not attempted";
  EXPECT_EQ(xpthread_terminate(t, kXpWaitForever), 0);
  EXPECT_EQ(xpthread_waitfor(t), ESRCH);
}

TEST(XpThread, FullIdsTellThreadsApartAndTheShortIdIsTheirLowHalf) {
  Worker w;
  xpthread t = xpthread_create(LoopUntilSignaled, &w, 1);
  ASSERT_NE(t, nullptr);
  while (!w.started) std::this_thread::yield();
  EXPECT_NE(w.id64.load(), xpthread_selfid64());
  EXPECT_EQ(xpthread_selfid64(), xpthread_selfid64());
  EXPECT_EQ(xpthread_selfid(), static_cast<uint32_t>(xpthread_selfid64()));
  EXPECT_EQ(xpthread_selfid64(), static_cast<uint64_t>(pthread_self()));
  xpthread_terminate(t, kXpWaitForever);
}

TEST(XpTime, TickCountIsMonotonicMillisecondsSinceBoot) {
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  uint64_t tick = xp_gettickcount();
  struct timeval since;
  ASSERT_EQ(kyz_xp_gettimeofday(&since), 0);
  clock_gettime(CLOCK_MONOTONIC, &b);
  uint64_t lo = static_cast<uint64_t>(a.tv_sec) * 1000 + static_cast<uint64_t>(a.tv_nsec) / 1000000;
  uint64_t hi = static_cast<uint64_t>(b.tv_sec) * 1000 + static_cast<uint64_t>(b.tv_nsec) / 1000000;
  EXPECT_GE(tick, lo);
  EXPECT_LE(tick, hi);
  uint64_t sinceMs = static_cast<uint64_t>(since.tv_sec) * 1000 + static_cast<uint64_t>(since.tv_usec) / 1000;
  EXPECT_GE(sinceMs, lo);
  EXPECT_LE(sinceMs, hi);
  EXPECT_EQ(since.tv_usec % 1000, 0);
  EXPECT_EQ(kyz_xp_gettimeofday(nullptr), kXpErrInvalidArgument);

  struct timeval wall;
  ASSERT_EQ(kyz_xp_gettimeofday4unix(&wall), 0);
  int64_t now = xp_time();
  EXPECT_LE(std::llabs(now - static_cast<int64_t>(wall.tv_sec)), 1);
  EXPECT_LE(std::llabs(now - static_cast<int64_t>(time(nullptr))), 1);
}

TEST(XpTime, OffsetFromUtcFollowsTheTimeZone) {
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  struct Case {
    const char* tz;
    int minutes;
  } cases[] = {{"UTC", 0}, {"ABC-8", 480}, {"XYZ+5:30", -330}};
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(xp_gettimeoffsetutc(), c.minutes) << c.tz;
  }
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// The sequence is the classic runtime LCG: some 32-bit state explains the 15-bit outputs, whatever
// the seed was. Bits 0-15 and bit 31 of the first state are unknown; search them.
TEST(XpRand, SequenceIsTheClassicLinearCongruentialGenerator) {
  int r[8];
  for (int& v : r) {
    v = xp_rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
  int matches = 0;
  for (uint32_t low = 0; low < 0x20000u; ++low) {
    uint32_t state = (static_cast<uint32_t>(r[0]) << 16) | (low & 0xFFFFu) | ((low >> 16) << 31);
    bool ok = true;
    for (int i = 1; i < 8 && ok; ++i) {
      state = state * 214013u + 2531011u;
      ok = static_cast<int>((state >> 16) & 0x7FFF) == r[i];
    }
    matches += ok;
  }
  EXPECT_GE(matches, 1);

  void* block = xp_rand16();
  ASSERT_NE(block, nullptr);
  uint32_t words[4];
  std::memcpy(words, block, sizeof words);
  for (uint32_t w : words) EXPECT_LE(w, 32767u);
  std::free(block);
}
