// The processor description from /proc/cpuinfo and the cpufreq and cache folders of /sys.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "foundation/cpu/cpu_level.h"
#include "foundation/cpu/ze_cpu_monitor.h"

namespace nskyz {
namespace av {

namespace {

constexpr size_t kBrandMaxBytes = 1024;
constexpr int kMaxCacheIndexes = 16;

// False when the file cannot be opened or is empty, which callers take as "not reported".
bool ReadFirstLine(const std::string& path, std::string* line) {
  std::ifstream in(path);
  return static_cast<bool>(std::getline(in, *line));
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "32K", "1024K", "16M" or a plain byte count.
uint32_t CacheBytes(const std::string& text) {
  char* end = nullptr;
  // Parsing stops at the unit letter and leaves end on it: "32K" gives 32, then 32768.
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (end && (*end == 'K' || *end == 'k')) v *= 1024;
  if (end && (*end == 'M' || *end == 'm')) v *= 1024 * 1024;
  // Sizes beyond 32 bits are capped, not wrapped: "4096M" is 4294967296, one more than fits, and
  // yields 4294967295.
  return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

uint32_t KhzFile(const char* path) {
  std::string line;
  if (!ReadFirstLine(ze_cpu_monitor::StatPath(path), &line)) return 0;
  // cpufreq files hold kHz, so 2400000 becomes 2400 MHz. Zero stands for a missing file and lets
  // the caller try its next source.
  return static_cast<uint32_t>(std::strtoull(line.c_str(), nullptr, 10) / 1000);
}

}  // namespace

// Pass a freshly initialised record: a family that is not 0 on entry is kept, and cache sizes keep
// their old values when no matching folder is found.
void GetLocalCPUInfo(tagCPULimit& cpu) {
  cpu.instructionSet = 0;
  std::ifstream in(ze_cpu_monitor::StatPath("/proc/cpuinfo"));
  // Hardware threads of one core share the same pair and collapse into one entry, while the socket
  // id keeps equal core ids on two sockets apart. One socket with 4 cores and 8 threads gives 4
  // entries but 8 processors.
  std::set<std::pair<std::string, std::string>> physicalCores;
  std::string physicalId;
  uint32_t processors = 0;
  uint32_t cpuinfoMhz = 0;
  bool haveBrand = false;
  for (std::string line; std::getline(in, line);) {
    size_t colon = line.find(':');
    // The blank lines between processor blocks end up here.
    if (colon == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 1));
    if (key == "processor") {
      ++processors;
    } else if (key == "model name" && !haveBrand) {
      cpu.brand = value.substr(0, kBrandMaxBytes).c_str();
      haveBrand = true;
    } else if (key == "cpu family" && cpu.family == 0) {
      cpu.family = std::strtoull(value.c_str(), nullptr, 10);
    } else if (key == "cpu MHz" && cpuinfoMhz == 0) {
      cpuinfoMhz = static_cast<uint32_t>(std::strtod(value.c_str(), nullptr));
    } else if (key == "physical id") {
      physicalId = value;
    } else if (key == "core id") {
      // Relies on "physical id" coming before "core id" in each block; otherwise the core would be
      // paired with the previous block's socket.
      physicalCores.insert({physicalId, value});
    }
  }
  // Without any core id lines, logical processors are counted instead.
  cpu.cores = !physicalCores.empty() ? static_cast<uint32_t>(physicalCores.size()) : processors;

  // The nominal clock where the kernel reports it, else the current one.
  cpu.clock = KhzFile("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency");
  if (cpu.clock == 0) cpu.clock = KhzFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  if (cpu.clock == 0) cpu.clock = cpuinfoMhz;

  for (int i = 0; i < kMaxCacheIndexes; ++i) {
    std::string base =
        ze_cpu_monitor::StatPath("/sys/devices/system/cpu/cpu0/cache/index") + std::to_string(i);
    std::string level, size;
    // The first index without a level ends the scan, whereas a missing size below skips just that
    // index.
    if (!ReadFirstLine(base + "/level", &level)) break;
    if (!ReadFirstLine(base + "/size", &size)) continue;
    if (Trim(level) == "2") cpu.l2CacheBytes = CacheBytes(Trim(size));
    if (Trim(level) == "3") cpu.l3CacheBytes = CacheBytes(Trim(size));
  }
}

}  // namespace av
}  // namespace nskyz
