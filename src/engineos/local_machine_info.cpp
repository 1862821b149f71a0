/*
 * Describes the host in one global record, filled from uname and /proc/cpuinfo on the first
 * GetLocalMachineInfo call. Threads arriving during that first call wait until Fill has finished,
 * then share the same address. Code reading the global directly before then sees only zeros. The
 * two conversion helpers work on their arguments alone and do not need the record.
 */
#include "engineos/local_machine_info.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "engineos/pyxo_log.h"

namespace PX {

tagLocalMachineInfo g_local_machine_info;

namespace {

std::once_flag g_fillOnce;

// The processor's name from /proc/cpuinfo ("model name", or "Model"/"Hardware" on ARM boards).
std::string CpuModelName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  std::string fallback;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    if (value.empty()) continue;
    if (key == "model name") return value;
    // The first ARM-style value is only kept in reserve, because a "model name" line further down
    // still wins.
    if ((key == "Model" || key == "Hardware") && fallback.empty()) fallback = value;
  }
  return fallback;
}

void Fill() {
  tagLocalMachineInfo& info = g_local_machine_info;
  memset(&info, 0, sizeof info);
  info.nOsKind = kMachineOsKind;
  struct utsname u;
  const bool haveUname = uname(&u) == 0;
  // When uname fails, the version and processor kind keep the 0 set by memset.
  if (haveUname) {
    info.nOsVersion = OsVersionOfRelease(kMachineOsKind, u.release);
    info.nCpuKind = CpuKindOfMachine(u.machine);
  }
  std::string model = CpuModelName();
  if (model.empty() && haveUname) model = u.machine;
  // snprintf cuts a long description to 127 characters and still terminates it; without uname the
  // brackets stay empty.
  snprintf(info.szDesc, sizeof info.szDesc, "%s(%s)", model.c_str(), haveUname ? u.release : "");
  info.nKnownModel = 0;
  info.nModel = 0;
  PYXO_LOG(PYXO_LOG_WARNING, "[WARNING] Unknown Mac Machine Model\n");
}

}  // namespace

int32_t CpuKindOfMachine(const char* machine) {
  if (machine == nullptr) return 0;
  if (strcmp(machine, "x86_64") == 0 || strcmp(machine, "amd64") == 0) return kCpuX86_64;
  // Accepts any character in the second place, so i386 and i686 both match.
  if (machine[0] == 'i' && strlen(machine) == 4 && strcmp(machine + 2, "86") == 0) return kCpuX86_32;
  if (strcmp(machine, "aarch64") == 0 || strcmp(machine, "arm64") == 0) return kCpuArm64;
  // Must follow the 64-bit test, since "arm64" starts with "arm" too; "armv7l" ends up here.
  if (strncmp(machine, "arm", 3) == 0) return kCpuArm32;
  return 0;
}

int32_t OsVersionOfRelease(int32_t kind, const char* release) {
  long part[3] = {0, 0, 0};
  const char* p = release ? release : "";
  // The digit test stops strtol from accepting blanks or a sign. "6.1.0-18-amd64" with kind 3
  // gives 6, 1 and 0, stops at '-', and yields 30060100.
  for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i) {
    char* end = nullptr;
    part[i] = strtol(p, &end, 10);
    p = end;
    if (*p != '.') break;
    ++p;
  }
  const long major = part[0] > 999 ? 999 : part[0];
  // The caps keep each part inside its own decimal digits: "5.10.250" counts as patch 99 instead
  // of carrying into the minor part.
  const long minor = part[1] > 99 ? 99 : part[1];
  const long patch = part[2] > 99 ? 99 : part[2];
  return static_cast<int32_t>(kind * 10000000L + major * 10000 + minor * 100 + patch);
}

const tagLocalMachineInfo* GetLocalMachineInfo() {
  std::call_once(g_fillOnce, Fill);
  return &g_local_machine_info;
}

}  // namespace PX
