// local_machine_info.h: the description of the machine, filled once from the kernel's uname and
// /proc/cpuinfo. The values follow the record's own tables: the operating-system kind keeps its one
// defined value, and no model of the table is ever recognised here (flag and model 0).
// Threads: GetLocalMachineInfo may be called from any thread; the record is filled exactly once.
#pragma once

#include <cstdint>

namespace PX {

constexpr int32_t kMachineOsKind = 3;
constexpr int32_t kCpuX86_64 = 0x10002;
constexpr int32_t kCpuX86_32 = 1;
constexpr int32_t kCpuArm64 = 0x10004;
constexpr int32_t kCpuArm32 = 3;
constexpr int kMachineDescBytes = 128;

struct tagLocalMachineInfo {
  int32_t nOsKind;
  int32_t nOsVersion;  // kind * 10000000 + major * 10000 + minor * 100 + patch
  int32_t nKnownModel;
  int32_t nModel;  // 1 to 6 for the known models, 0 otherwise
  int32_t nCpuKind;
  char szDesc[kMachineDescBytes];  // "<model name>(<version text>)"
  char cEnd;
};

extern tagLocalMachineInfo g_local_machine_info;

const tagLocalMachineInfo* GetLocalMachineInfo();

// The processor kind for a uname machine name ("x86_64", "aarch64", ...).
int32_t CpuKindOfMachine(const char* machine);
// kind * 10000000 + major * 10000 + minor * 100 + patch of a release text such as "6.1.0-18-amd64";
// minor and patch are capped at 99, major at 999.
int32_t OsVersionOfRelease(int32_t kind, const char* release);

}  // namespace PX
