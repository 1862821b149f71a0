/*
 * Tests the processor rating and the system load readers. CalcCpuLevel is checked as a pure
 * function on hand-made descriptions. The FakeSystem tests redirect the monitor to a temporary
 * directory, write proc and sys files there and compare the figures with hand-worked ones;
 * rewriting a file between two readings plays the passing of time. The last test reads the running
 * machine, where only ranges can be checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "foundation/cpu/cpu_level.h"
#include "foundation/cpu/ze_cpu_monitor.h"

namespace {

using nskyz::av::CalcCpuLevel;
using nskyz::av::tagCPULimit;
using nskyz::av::TCPULimit;
using nskyz::av::ze_cpu_monitor;
using nskyz::av::ze_vm_statistics;

TCPULimit Cpu(uint32_t mhz, uint32_t cores, const char* brand, uint32_t family = 0, uint64_t isa = 0) {
  TCPULimit c;
  c.clock = mhz;
  c.cores = cores;
  c.family = family;
  c.instructionSet = isa;
  std::strncpy(c.brand, brand, sizeof c.brand - 1);
  return c;
}

// The level is a clock step times a core factor times a brand percentage, cut to a whole number
// after each multiplication. For 2500 MHz and 2 cores, 19 x 2.5 = 47.5 becomes 47, and 125% of
// that is 58.75, so 58; cutting only at the end would give 59. The rows 3675 and 3674 sit on
// either side of a clock step.
TEST(CpuLevel, DesktopFormulaTable) {
  struct Case {
    uint32_t mhz, cores;
    const char* brand;
    uint32_t level;
  } cases[] = {
      {3400, 4, "Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz", 151},  // 27 x 4 x 140%
      {3400, 4, "Apple M1", 108},                                 // no brand text: factor 100
      {3675, 8, "x", 150},                                        // top row, 6+ cores x5
      {3674, 1, "x", 27},
      {2500, 2, "Intel(R) Core(TM) i5-3210M", 58},  // 19 x 2.5 = 47, x 125%
      {2200, 3, "Intel(R) Atom(TM)", 51},           // "atom" is matched as written
      {2200, 3, "intel atom", 20},                  // 51 x 40%
      {1000, 1, "Pentium 4 CPU", 2},                // 7 x 40%
      {1000, 1, "Intel(R) Pentium(R) 4", 7},        // no listed text in it
      {974, 4, "i7", 0},
      {0, 4, "Intel(R) Core(TM) i7-3770", 0},  // clock not reported
      {2000, 2, "Intel Core 2 Duo", 40},       // 15 x 2.5 = 37, x 110%
      {1600, 6, "Pentium CPU G2020", 71},      // 13 x 5 = 65, x 110%
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalcCpuLevel(Cpu(c.mhz, c.cores, c.brand), nskyz::av::kCpuPlatformMac), c.level)
        << c.mhz << " " << c.cores << " " << c.brand;
  }
}

// The second argument picks the rules. On 4 the clock and cores count, and an instructionSet of 0
// halves the result. On 2 a clock of 0 still gives a level, which follows family and cores: family
// 7 gives 13 with one core and 25 with two. On 7 the input that rates 151 on the desktop gives 18.
TEST(CpuLevel, ArmIosAndOtherPlatforms) {
  EXPECT_EQ(CalcCpuLevel(Cpu(1800, 8, "", 0, 0), 4), 31u);  // 62 / 2
  EXPECT_EQ(CalcCpuLevel(Cpu(1800, 8, "", 0, 1), 4), 62u);
  EXPECT_EQ(CalcCpuLevel(Cpu(3000, 1, "", 0, 1), 4), 26u);
  EXPECT_EQ(CalcCpuLevel(Cpu(2500, 2, "", 0, 1), 4), 30u);
  EXPECT_EQ(CalcCpuLevel(Cpu(399, 4, "", 0, 1), 4), 0u);
  EXPECT_EQ(CalcCpuLevel(Cpu(0, 1, "", 7), 2), 13u);
  EXPECT_EQ(CalcCpuLevel(Cpu(0, 2, "", 7), 2), 25u);
  EXPECT_EQ(CalcCpuLevel(Cpu(0, 2, "", 16), 2), 35u);
  EXPECT_EQ(CalcCpuLevel(Cpu(0, 2, "", 9), 2), 18u);
  EXPECT_EQ(CalcCpuLevel(Cpu(3400, 4, "i7-4"), 7), 18u);
}

TEST(CpuLevel, UnterminatedBrandFieldIsReadWithinItsBounds) {
  TCPULimit c = Cpu(3400, 4, "");
  std::memset(c.brand, 'A', sizeof c.brand);
  // The name fills the array's last four bytes with no terminator behind it. The search must stop
  // at the end of the field and still match there, giving 27 x 4 x 140% = 151.
  std::memcpy(c.brand + sizeof c.brand - 4, "i7-4", 4);
  EXPECT_EQ(CalcCpuLevel(c, 12), 151u);
}

class FakeSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kyz_cpu_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ze_cpu_monitor::SetStatRoot(root_);
  }
  void TearDown() override {
    // The root is static, so it is reset before the tree is deleted; later tests would otherwise
    // keep reading from a removed directory.
    ze_cpu_monitor::SetStatRoot("");
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  // rel starts with a slash. Missing directories are made, and an existing file is replaced whole.
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // monitor reads it.
  void Write(const std::string& rel, const std::string& text) {
    std::string path = root_ + rel;
    std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str());
    std::ofstream(path) << text;
  }
  void Remove(const std::string& rel) { std::system(("rm -rf '" + root_ + rel + "'").c_str()); }
  // Builds a thread's stat line with times in clock ticks. The name contains a space, so a reader
  // that simply splits at blanks would take the wrong columns for utime and stime.
  static std::string TaskStat(int tid, uint64_t utime, uint64_t stime) {
    // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime ...
    return std::to_string(tid) + " (voice thread) S 1 1 1 0 -1 0 0 0 0 0 " + std::to_string(utime) + " " +
           std::to_string(stime) + " 0 0 20 0 1 0 0 0 0\n";
  }
  std::string root_;
};

TEST_F(FakeSystem, HostRatesFollowTheTickDeltasOfEachReader) {
  ze_cpu_monitor m;
  Write("/proc/stat", "cpu  100 0 50 850 7 0 0 0 0 0\ncpu0 100 0 50 850 7 0 0 0 0 0\nintr 1\n");
  // Only the first four columns count. With the fifth, 7, in the total this would be 150 of 1007,
  // about 14.9.
  EXPECT_FLOAT_EQ(m.get_cpu_rate(), 15.0f);  // since zero: 150 of 1000
  Write("/proc/stat", "cpu  400 100 200 1300 9 0 0 0 0 0\ncpu0 400 100 200 1300 9 0 0 0 0 0\n");
  EXPECT_FLOAT_EQ(m.get_cpu_rate(), 45.0f);                // (300 + 150) / (300 + 150 + 450 + 100)
  EXPECT_FLOAT_EQ(m.get_sys_cpu_rate(), 10.0f);            // its own first sample: 200 of 2000
  EXPECT_FLOAT_EQ(m.get_app_cpu_rate(), 20.0f);            // 400 of 2000
  EXPECT_FLOAT_EQ(ze_cpu_monitor().get_cpu_rate(), 0.0f);  // kept process-wide: no ticks since
  Remove("/proc/stat");
  EXPECT_FLOAT_EQ(m.get_cpu_rate(), -1.0f);
}

TEST_F(FakeSystem, SysUsageIsTheMeanOverProcessors) {
  ze_cpu_monitor m;
  // The summary line is all zeros, so the figures can come only from the lines of the single
  // processors. The mean of 20% and 50% is 35.
  Write("/proc/stat", "cpu  0 0 0 0\ncpu0 10 0 10 80 0\ncpu1 50 0 0 50 0\n");
  EXPECT_FLOAT_EQ(m.get_sys_usage(), 35.0f);  // since boot: 20% and 50%
  Write("/proc/stat", "cpu  0 0 0 0\ncpu0 40 10 20 130 0\ncpu1 50 0 0 150 0\n");
  EXPECT_FLOAT_EQ(m.get_sys_usage(), 25.0f);  // 50 of 100 and 0 of 100
  Remove("/proc/stat");
  // A missing file gives 0 here, not the -1 of get_cpu_rate.
  EXPECT_FLOAT_EQ(m.get_sys_usage(), 0.0f);
}

TEST_F(FakeSystem, ProcessUsageSumsThreadTicksOverTheInterval) {
  // The stat files count in clock ticks, whose rate is asked from the system, so the seconds in
  // this test hold at any rate.
  const uint64_t hz = static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
  Write("/proc/stat", "cpu  0 0 0 0\ncpu0 0 0 0 0\ncpu1 0 0 0 0\n");
  // The process started 10 s after boot; 20 s after boot its threads used 4 s and 1 s.
  Write("/proc/self/stat",
        "77 (game host) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 4 0 " + std::to_string(10 * hz) + " 0 0\n");
  Write("/proc/uptime", "20.00 35.00\n");
  Write("/proc/self/task/77/stat", TaskStat(77, 3 * hz, 1 * hz));
  Write("/proc/self/task/78/stat", TaskStat(78, 1 * hz, 0));
  ze_cpu_monitor m;
  EXPECT_NEAR(m.get_cpu_usage(), 25.0f, 0.01f);  // 5 s of 10 s, over 2 processors
  // 10 s later: thread 77 used 4 s more, 78 ended, 79 started and used 1 s.
  Write("/proc/uptime", "30.00 50.00\n");
  Write("/proc/self/task/77/stat", TaskStat(77, 6 * hz, 2 * hz));
  Remove("/proc/self/task/78");
  Write("/proc/self/task/79/stat", TaskStat(79, 0, 1 * hz));
  // Thread 77 went from 4 s to 8 s and thread 79 from nothing to 1 s: 5 s in 10 s over 2
  // processors is 25%. The growth is taken per thread; comparing plain sums, 9 s against 5 s,
  // would lose the time of the ended thread 78 and give 20%.
  EXPECT_NEAR(m.get_cpu_usage(), 25.0f, 0.01f);
  Remove("/proc/uptime");
  EXPECT_FLOAT_EQ(m.get_cpu_usage(), -1.0f);
}

TEST_F(FakeSystem, MemoryFiguresComeFromMeminfo) {
  Write("/proc/meminfo",
        "MemTotal:       16384000 kB\nMemFree:         2048000 kB\nMemAvailable:    8000000 kB\n"
        "Active:          6144000 kB\nInactive:        3072000 kB\nUnevictable:      1024 kB\n");
  ze_cpu_monitor m;
  ze_vm_statistics s;
  ASSERT_TRUE(m.memoryInfo(s));
  // The total stays in kB, while the two getters below divide by 1024: 5,120,000 kB is 5000 and
  // 6,145,024 kB is 6001. Free is MemFree plus Inactive, not MemAvailable; used is Active plus
  // Unevictable.
  EXPECT_EQ(s.total_kb, 16384000u);
  EXPECT_FLOAT_EQ(m.get_free_memory(), 5000.0f);  // (2,048,000 + 3,072,000) kB
  EXPECT_FLOAT_EQ(m.get_used_memory(), 6001.0f);  // (6,144,000 + 1,024) kB
  Remove("/proc/meminfo");
  EXPECT_FALSE(m.memoryInfo(s));
  EXPECT_FLOAT_EQ(m.get_free_memory(), -1.0f);
}

TEST_F(FakeSystem, CpuInfoCountsPhysicalCoresAndTakesTheNominalClock) {
  std::string cpuinfo;
  // Eight processors share four core ids in one package, so four physical cores are expected. The
  // current clock of 800 MHz differs from the nominal one on purpose: the 3400000 kHz in
  // base_frequency must win.
  for (int p = 0; p < 8; ++p) {
    cpuinfo += "processor\t: " + std::to_string(p) +
               "\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel name\t: Intel(R) Core(TM) i7-4770 CPU @ "
               "3.40GHz\ncpu MHz\t\t: 800.000\nphysical id\t: 0\ncore id\t\t: " +
               std::to_string(p % 4) + "\n\n";
  }
  Write("/proc/cpuinfo", cpuinfo);
  Write("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency", "3400000\n");
  Write("/sys/devices/system/cpu/cpu0/cache/index0/level", "1\n");
  Write("/sys/devices/system/cpu/cpu0/cache/index0/size", "32K\n");
  Write("/sys/devices/system/cpu/cpu0/cache/index1/level", "2\n");
  Write("/sys/devices/system/cpu/cpu0/cache/index1/size", "256K\n");
  Write("/sys/devices/system/cpu/cpu0/cache/index2/level", "3\n");
  Write("/sys/devices/system/cpu/cpu0/cache/index2/size", "8192K\n");
  tagCPULimit info;
  nskyz::av::GetLocalCPUInfo(info);
  EXPECT_EQ(info.clock, 3400u);
  EXPECT_EQ(info.family, 6u);
  EXPECT_EQ(info.cores, 4u);
  EXPECT_EQ(info.instructionSet, 0u);
  EXPECT_EQ(info.l2CacheBytes, 262144u);
  EXPECT_EQ(info.l3CacheBytes, 8388608u);
  EXPECT_STREQ(info.brand.c_str(), "Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz");
  // 3400 MHz, 4 cores and the i7 name give the same 151 as the first row of the desktop table.
  EXPECT_EQ(nskyz::av::GetCpuLevel(), 151u);

  // Without a reported clock the level is computed from 0.
  Remove("/sys");
  Write("/proc/cpuinfo", "processor\t: 0\nmodel name\t: Some CPU\n");
  tagCPULimit bare;
  nskyz::av::GetLocalCPUInfo(bare);
  EXPECT_EQ(bare.clock, 0u);
  // Without core ids the single processor entry still counts as one core.
  EXPECT_EQ(bare.cores, 1u);
  EXPECT_EQ(nskyz::av::GetCpuLevel(), 0u);
}

TEST(CpuMonitor, RunningSystemGivesFiguresInRange) {
  ze_cpu_monitor m;
  float rate = m.get_cpu_rate();
  // A failed read answers -1, so the lower bound also proves that the file could be read. That
  // doesn't hold for get_sys_usage, which answers 0 on failure.
  EXPECT_GE(rate, 0.0f);
  EXPECT_LE(rate, 100.0f);
  float usage = m.get_cpu_usage();
  EXPECT_GE(usage, 0.0f);
  float sys = m.get_sys_usage();
  EXPECT_GE(sys, 0.0f);
  EXPECT_LE(sys, 100.0f);
  EXPECT_GT(m.get_free_memory(), 0.0f);
  EXPECT_GT(m.get_used_memory(), 0.0f);
  tagCPULimit info;
  nskyz::av::GetLocalCPUInfo(info);
  EXPECT_GE(info.cores, 1u);
}

}  // namespace
