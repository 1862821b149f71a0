// cpu_level.h: the processor records and the capability level the media engine chooses by.
// Threads: plain values and pure functions; any thread.
#pragma once

#include <cstdint>

#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {

// The description of the local processor, filled by GetLocalCPUInfo.
struct tagCPULimit {
  uint32_t clock = 0;           // MHz
  uint64_t family = 0;          // the processor type
  uint32_t cores = 0;           // physical cores
  uint64_t instructionSet = 0;  // always 0 here
  uint32_t l2CacheBytes = 0;
  uint32_t l3CacheBytes = 0;
  xp::strutf8 brand;
  xp::strutf8 text2, text3, text4, text5, text6;  // not filled
  uint32_t spare = 0;
};

// The flat form given to CalcCpuLevel.
struct TCPULimit {
  static constexpr int kBrandBytes = 128;  // brand text with its terminator
  uint32_t clock = 0;                      // MHz
  uint32_t family = 0;
  uint32_t cores = 0;
  uint64_t instructionSet = 0;
  char brand[kBrandBytes] = {};
};

// Platform codes of CalcCpuLevel.
constexpr uint32_t kCpuPlatformIos = 2;
constexpr uint32_t kCpuPlatformArm = 4;
constexpr uint32_t kCpuPlatformMac = 12;
constexpr uint32_t kCpuLevelOtherPlatform = 18;

uint32_t CalcCpuLevel(const TCPULimit& cpu, uint32_t platform);
uint32_t CalcCpuLevelArm(const TCPULimit& cpu);
uint32_t CalcCpuLevelIos(const TCPULimit& cpu);
uint32_t CalcCpuLevelMac(const TCPULimit& cpu);

// Fills the description from /proc/cpuinfo and /sys; values the system does not give stay 0.
void GetLocalCPUInfo(tagCPULimit& cpu);
// The local processor's level by the desktop formula (platform code 12).
uint32_t GetCpuLevel();

}  // namespace av
}  // namespace nskyz
