/*
 * Pins the wall-clock and monotonic time functions to exact values by putting a fake clock under
 * them, then checks that the system clocks answer again once the fake is gone. Each test builds
 * its own FakeEngineClock from a wall time and, where needed, a monotonic time, both in
 * microseconds.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include "engineos/sys_time.h"
#include "support/fake_engine_clock.h"

namespace {

using kyz_test::FakeEngineClock;

TEST(EngineClockTest, WallClockFunctionsRoundAsSpecified) {
  FakeEngineClock clock(1700000000123499LL);
  EXPECT_EQ(PYXO_SysGetTickCount(), 1700000000123ull);
  EXPECT_EQ(SysGetTimeMS(), static_cast<uint32_t>(1700000000123ull));
  // The millisecond count is cut to 32 bits before it is scaled, so this value wraps with
  // SysGetTimeMS and does not follow the full wall time.
  EXPECT_EQ(SysGetTime100N(), static_cast<int64_t>(static_cast<uint32_t>(1700000000123ull)) * 10000);
  clock.SetWallUs(1700000000123500LL);
  EXPECT_EQ(PYXO_SysGetTickCount(), 1700000000123ull) << "truncated";
  EXPECT_EQ(SysGetTimeMS(), static_cast<uint32_t>(1700000000124ull)) << "rounded half up";
  clock.SetWallUs(1700000000999600LL);
  // 999.6 ms rounds to 1000, so the carry must reach the seconds.
  EXPECT_EQ(SysGetTimeMS(), static_cast<uint32_t>(1700000001000ull));
}

TEST(EngineClockTest, MonotonicFamilyIgnoresWallClockSteps) {
  FakeEngineClock clock(1700000000000000LL, 5000000);
  EXPECT_EQ(xc_get_timestamp(), 5000000);
  EXPECT_EQ(xc_get_timestamp_usec(), 5000000);
  EXPECT_EQ(xc_get_timestamp_msec(), 5000);
  EXPECT_EQ(xc_get_timestamp_sec(), 5);
  EXPECT_EQ(xc_tick_count(), 5000u);
  clock.StepWallUs(-3600LL * 1000000);
  EXPECT_EQ(xc_tick_count(), 5000u);
  EXPECT_EQ(PYXO_SysGetTickCount(), 1700000000000ull - 3600000);
  SysSleep(250);  // the test clock lets the sleep pass at once
  EXPECT_EQ(xc_tick_count(), 5250u);
}

TEST(EngineClockTest, SystemClocksAreBackWhenTheSourceGoes) {
  { FakeEngineClock clock(0, 0); }
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  const uint64_t nowMs = static_cast<uint64_t>(tv.tv_sec) * 1000;
  EXPECT_GE(PYXO_SysGetTickCount() + 1000, nowMs);
  const int64_t a = xc_get_timestamp();
  const int64_t b = xc_get_timestamp();
  EXPECT_GT(a, 0);
  EXPECT_GE(b, a);
}

}  // namespace
