// ze_cpu_monitor.h: host and process CPU load and memory figures, read from /proc.
// Threads: any thread. The three host-rate readers keep one process-wide previous sample each, so
// calls of one reader from several threads interleave their intervals; an object's own samples
// (process usage, per-processor usage) are guarded by its lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

// Memory figures of /proc/meminfo, in kB; "wired" is memory the kernel may not swap (Unevictable).
struct ze_vm_statistics {
  uint64_t total_kb = 0;
  uint64_t free_kb = 0;
  uint64_t active_kb = 0;
  uint64_t inactive_kb = 0;
  uint64_t wired_kb = 0;
};

class ze_cpu_monitor {
 public:
  ze_cpu_monitor() = default;

  // Host load in percent since the previous call of the same reader: user and system, system
  // only, user only, over user + system + idle + nice. -1 when /proc/stat cannot be read.
  float get_cpu_rate();
  float get_sys_cpu_rate();
  float get_app_cpu_rate();
  // This process's CPU use in percent of the whole machine since the previous call of this object
  // (the first call: since the process started); -1 when it cannot be read.
  float get_cpu_usage();
  // Mean over the processors of their busy share in percent since the previous call of this object
  // (the first call: since boot); 0 and an error line when the figures cannot be read.
  float get_sys_usage();
  bool memoryInfo(ze_vm_statistics& statistics);
  // (free + inactive) and (active + wired) memory in MB; -1 when unreadable.
  float get_free_memory();
  float get_used_memory();

  // Where /proc and /sys are read from: "" for the running system, or a directory holding a copy of
  // their files (tests hand one in). Changing it starts the process-wide samples afresh.
  static void SetStatRoot(const std::string& root);
  static std::string StatPath(const char* path);

 private:
  CXPLock m_lock;
  // Per processor: user, nice, system, idle.
  std::vector<std::vector<uint64_t>> m_cpuSample KYZ_GUARDED_BY(m_lock);
  uint32_t m_cpuCount KYZ_GUARDED_BY(m_lock) = 0;
  bool m_haveUsageSample KYZ_GUARDED_BY(m_lock) = false;
  double m_usageUptime KYZ_GUARDED_BY(m_lock) = 0;
  std::map<int, uint64_t> m_threadTicks KYZ_GUARDED_BY(m_lock);
};

}  // namespace av
}  // namespace nskyz
