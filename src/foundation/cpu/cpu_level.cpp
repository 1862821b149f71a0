/*
 * Rates a processor with an integer level. GetCpuLevel reads the local processor, logs it, copies
 * it into the flat TCPULimit record and applies the Mac rules; CalcCpuLevel chooses the rules by
 * platform number. The ARM rules look up clock and cores in a table and the iOS rules use cores
 * and family, while the Mac rules scale a clock level by cores and brand. The rules keep no state,
 * so equal input gives equal levels.
 */
#include "foundation/cpu/cpu_level.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "foundation/cpu/ze_cpu_monitor.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

// Rows must stay sorted by falling clock, because the scan takes the first minimum the processor
// reaches. A clock below the last row leaves the level at 0.
struct ClockLevel {
  uint32_t minMhz;
  uint32_t level;
};

constexpr ClockLevel kMacClockLevels[] = {{3675, 30}, {3375, 27}, {3075, 24}, {2775, 21}, {2475, 19},
                                          {2175, 17}, {1875, 15}, {1575, 13}, {1275, 10}, {975, 7}};

// Each position here is a column of kArmLevels, so the two tables have to change together.
constexpr uint32_t kArmClockMhz[] = {3000, 2600, 2400, 2000, 1800, 1600, 1400, 1200, 1000, 800, 600, 400};
constexpr uint32_t kArmLevels[3][12] = {
    {26, 24, 22, 20, 18, 15, 13, 12, 11, 10, 9, 8},    // 0-1 cores
    {40, 35, 30, 28, 25, 20, 18, 16, 15, 14, 13, 12},  // 2-3 cores
    {70, 68, 67, 65, 62, 60, 58, 55, 35, 30, 20, 15},  // 4 or more
};

// A longer text must come before a shorter one it contains: with "i7" ahead of "i7-4", the latter
// would never match.
struct BrandFactor {
  const char* text;
  uint32_t percent;
};

// Tested in this order; the first brand text found wins.
constexpr BrandFactor kBrandFactors[] = {
    {"atom", 40},       {"Pentium M", 60},      {"i7-3", 130},     {"i7-4", 140},     {"i7", 120},
    {"i5-3", 125},      {"i5-4", 135},          {"i5", 115},       {"i3-3", 120},     {"i3-4", 130},
    {"i3", 110},        {"Core 2 Duo", 110},    {"Pentium 3", 50}, {"Pentium 4", 40}, {"Pentium D", 100},
    {"Pentium G", 110}, {"Pentium CPU G", 110},
};
constexpr uint32_t kDefaultBrandPercent = 100;

}  // namespace

uint32_t CalcCpuLevel(const TCPULimit& cpu, uint32_t platform) {
  switch (platform) {
    case kCpuPlatformArm:
      return CalcCpuLevelArm(cpu);
    case kCpuPlatformMac:
      return CalcCpuLevelMac(cpu);
    case kCpuPlatformIos:
      return CalcCpuLevelIos(cpu);
    default:
      return kCpuLevelOtherPlatform;
  }
}

uint32_t CalcCpuLevelArm(const TCPULimit& cpu) {
  // Halving maps 0-1 cores to row 0 and 2-3 to row 1; larger counts stop at row 2.
  uint32_t row = cpu.cores / 2 < 2 ? cpu.cores / 2 : 2;
  uint32_t level = 0;
  for (size_t i = 0; i < sizeof kArmClockMhz / sizeof kArmClockMhz[0]; ++i) {
    if (kArmClockMhz[i] <= cpu.clock) {
      level = kArmLevels[row][i];
      break;
    }
  }
  // Four cores at 2000 MHz reach row 2, column 3, which is 65; with an instruction set of 0 that
  // is halved to 32.
  return cpu.instructionSet != 0 ? level : level / 2;
}

uint32_t CalcCpuLevelIos(const TCPULimit& cpu) {
  // Decided before the family, which therefore has no effect on a single core.
  if (cpu.cores == 1) return 13;
  if (cpu.family == 6 || cpu.family == 7) return 25;
  if (cpu.family == 8 || cpu.family == 16) return 35;
  return 18;
}

uint32_t CalcCpuLevelMac(const TCPULimit& cpu) {
  uint32_t base = 0;
  for (const ClockLevel& row : kMacClockLevels) {
    if (row.minMhz <= cpu.clock) {
      base = row.level;
      break;
    }
  }
  if (cpu.cores >= 6) {
    base *= 5;
  } else if (cpu.cores >= 4) {
    base *= 4;
  } else if (cpu.cores == 3) {
    base *= 3;
  } else if (cpu.cores == 2) {
    base = base * 5 / 2;  // 2.5 times, cut to an integer
  }
  // The brand is a terminated text inside its field; never read past the field.
  const size_t brandLength = strnlen(cpu.brand, sizeof cpu.brand);
  const std::string brand(cpu.brand, brandLength);
  uint32_t percent = kDefaultBrandPercent;
  for (const BrandFactor& f : kBrandFactors) {
    if (brand.find(f.text) != std::string::npos) {
      percent = f.percent;
      break;
    }
  }
  // Multiplying before dividing keeps the fraction until the final cut. Four cores at 3400 MHz
  // with "i7-4" in the brand: 27 * 4 = 108, then 108 * 140 / 100 = 151.
  return base * percent / 100;
}

uint32_t GetCpuLevel() {
  tagCPULimit info;
  GetLocalCPUInfo(info);
  KYZ_LOGE("GetLocalCPUInfo. cpu clock = %u, cpu family = %" PRIu64
           ", cpu number = %u, cpu instruction set = %" PRIu64
           ", "
           "cpu name = %s.",
           info.clock, info.family, info.cores, info.instructionSet, info.brand.c_str());
  TCPULimit flat;
  flat.clock = info.clock;
  flat.family = static_cast<uint32_t>(info.family);
  flat.cores = info.cores;
  flat.instructionSet = info.instructionSet;
  // Leaves one byte for the terminator; a longer brand is cut, so a brand text beyond the cut no
  // longer affects the level.
  size_t n = std::min<size_t>(info.brand.length(), sizeof flat.brand - 1);
  std::memcpy(flat.brand, info.brand.c_str(), n);
  flat.brand[n] = '\0';
  // The Mac rules read only clock, cores and brand, so the instruction set, which GetLocalCPUInfo
  // leaves at 0, does not lower this result.
  return CalcCpuLevel(flat, kCpuPlatformMac);
}

}  // namespace av
}  // namespace nskyz
