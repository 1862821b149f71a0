#include "foundation/cpu/ze_cpu_monitor.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

// Host tick counters of one /proc/stat line.
struct HostTicks {
  uint64_t user = 0, nice = 0, system = 0, idle = 0;
};

std::mutex g_rootLock;  // guards g_root
std::string g_root;

std::mutex g_hostSampleLock;  // guards the three kept host samples
HostTicks g_cpuRateSample, g_sysRateSample, g_appRateSample;

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// The lines "cpu ..." (index 0) and "cpuN ..." (index N + 1) of /proc/stat.
bool ReadStatLines(std::vector<HostTicks>* lines) {
  std::string text;
  if (!ReadText(ze_cpu_monitor::StatPath("/proc/stat"), &text)) return false;
  std::istringstream in(text);
  lines->clear();
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 3, "cpu") != 0) continue;
    std::istringstream fields(line);
    std::string name;
    HostTicks t;
    if (!(fields >> name >> t.user >> t.nice >> t.system >> t.idle)) continue;
    lines->push_back(t);
  }
  return !lines->empty();
}

uint64_t Delta(uint64_t now, uint64_t before) { return now >= before ? now - before : 0; }

// Which counters HostRate counts as busy.
enum HostBusy : unsigned { kUserTicks = 1, kSystemTicks = 2 };

// Percent of the chosen counters over user + system + idle + nice since *kept, which then moves on.
float HostRate(HostTicks* kept, unsigned busyTicks) {
  const bool user = (busyTicks & kUserTicks) != 0, system = (busyTicks & kSystemTicks) != 0;
  std::vector<HostTicks> lines;
  if (!ReadStatLines(&lines)) return -1;
  const HostTicks now = lines[0];
  std::lock_guard<std::mutex> lock(g_hostSampleLock);
  uint64_t du = Delta(now.user, kept->user), ds = Delta(now.system, kept->system);
  uint64_t di = Delta(now.idle, kept->idle), dn = Delta(now.nice, kept->nice);
  *kept = now;
  uint64_t total = du + ds + di + dn;
  if (total == 0) return 0;
  uint64_t busy = (user ? du : 0) + (system ? ds : 0);
  return static_cast<float>(static_cast<double>(busy) / static_cast<double>(total) * 100.0);
}

bool ReadUptime(double* seconds) {
  std::string text;
  if (!ReadText(ze_cpu_monitor::StatPath("/proc/uptime"), &text)) return false;
  char* end = nullptr;
  *seconds = std::strtod(text.c_str(), &end);
  return end != text.c_str();
}

// Fields after the command name of a /proc/<pid>/stat text; fields[0] is the state (field 3).
bool StatFields(const std::string& text, std::vector<std::string>* fields) {
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream in(text.substr(close + 1));
  fields->clear();
  for (std::string f; in >> f;) fields->push_back(f);
  return fields->size() >= 20;
}

uint64_t ToU64(const std::string& s) { return std::strtoull(s.c_str(), nullptr, 10); }

bool ReadMeminfo(ze_vm_statistics* stats) {
  std::string text;
  if (!ReadText(ze_cpu_monitor::StatPath("/proc/meminfo"), &text)) return false;
  std::istringstream in(text);
  bool any = false;
  for (std::string line; std::getline(in, line);) {
    char name[64];
    unsigned long long kb = 0;
    if (std::sscanf(line.c_str(), "%63[^:]: %llu", name, &kb) != 2) continue;
    if (std::strcmp(name, "MemTotal") == 0) {
      stats->total_kb = kb;
      any = true;
    } else if (std::strcmp(name, "MemFree") == 0) {
      stats->free_kb = kb;
    } else if (std::strcmp(name, "Active") == 0) {
      stats->active_kb = kb;
    } else if (std::strcmp(name, "Inactive") == 0) {
      stats->inactive_kb = kb;
    } else if (std::strcmp(name, "Unevictable") == 0) {
      stats->wired_kb = kb;
    }
  }
  return any;
}

}  // namespace

void ze_cpu_monitor::SetStatRoot(const std::string& root) {
  {
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_root = root;
  }
  std::lock_guard<std::mutex> lock(g_hostSampleLock);
  g_cpuRateSample = g_sysRateSample = g_appRateSample = HostTicks();
}

std::string ze_cpu_monitor::StatPath(const char* path) {
  std::lock_guard<std::mutex> lock(g_rootLock);
  return g_root + path;
}

float ze_cpu_monitor::get_cpu_rate() { return HostRate(&g_cpuRateSample, kUserTicks | kSystemTicks); }
float ze_cpu_monitor::get_sys_cpu_rate() { return HostRate(&g_sysRateSample, kSystemTicks); }
float ze_cpu_monitor::get_app_cpu_rate() { return HostRate(&g_appRateSample, kUserTicks); }

float ze_cpu_monitor::get_cpu_usage() {
  std::vector<HostTicks> lines;
  uint32_t processors =
      ReadStatLines(&lines) && lines.size() > 1 ? static_cast<uint32_t>(lines.size() - 1) : 1;
  double uptime = 0;
  if (!ReadUptime(&uptime)) return -1;
  const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
  CXPLockGuard lock(m_lock);
  double since = m_usageUptime;
  if (!m_haveUsageSample) {
    std::string self;
    std::vector<std::string> fields;
    if (!ReadText(StatPath("/proc/self/stat"), &self) || !StatFields(self, &fields)) return -1;
    since = static_cast<double>(ToU64(fields[19])) / ticksPerSecond;  // field 22, start time
  }
  std::string taskDir = StatPath("/proc/self/task");
  DIR* dir = opendir(taskDir.c_str());
  if (!dir) return -1;
  std::map<int, uint64_t> ticks;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::string text;
    std::vector<std::string> fields;
    if (!ReadText(taskDir + "/" + entry->d_name + "/stat", &text) || !StatFields(text, &fields)) continue;
    ticks[std::atoi(entry->d_name)] = ToU64(fields[11]) + ToU64(fields[12]);  // utime, stime
  }
  closedir(dir);
  uint64_t busy = 0;
  for (const auto& [tid, now] : ticks) {
    auto before = m_threadTicks.find(tid);
    busy += before == m_threadTicks.end() ? now : Delta(now, before->second);
  }
  m_threadTicks = std::move(ticks);
  m_usageUptime = uptime;
  m_haveUsageSample = true;
  double interval = uptime - since;
  if (interval <= 0) return 0;
  double percent = static_cast<double>(busy) / ticksPerSecond / interval * 100.0;
  return static_cast<float>(percent / processors);
}

float ze_cpu_monitor::get_sys_usage() {
  std::vector<HostTicks> lines;
  if (!ReadStatLines(&lines) || lines.size() < 2) {
    KYZ_LOGE("Error!");
    return 0;
  }
  CXPLockGuard lock(m_lock);
  const size_t count = lines.size() - 1;
  double sum = 0;
  std::vector<std::vector<uint64_t>> sample(count);
  for (size_t i = 0; i < count; ++i) {
    const HostTicks& now = lines[i + 1];
    sample[i] = {now.user, now.nice, now.system, now.idle};
    uint64_t u = now.user, n = now.nice, s = now.system, idle = now.idle;
    if (i < m_cpuSample.size()) {
      u = Delta(u, m_cpuSample[i][0]);
      n = Delta(n, m_cpuSample[i][1]);
      s = Delta(s, m_cpuSample[i][2]);
      idle = Delta(idle, m_cpuSample[i][3]);
    }
    uint64_t busy = u + s + n;
    if (busy + idle > 0) sum += static_cast<double>(busy) / static_cast<double>(busy + idle) * 100.0;
  }
  m_cpuSample = std::move(sample);
  m_cpuCount = static_cast<uint32_t>(count);
  return static_cast<float>(sum / static_cast<double>(count));
}

bool ze_cpu_monitor::memoryInfo(ze_vm_statistics& statistics) {
  ze_vm_statistics s;
  if (!ReadMeminfo(&s)) return false;
  statistics = s;
  return true;
}

float ze_cpu_monitor::get_free_memory() {
  ze_vm_statistics s;
  if (!memoryInfo(s)) return -1;
  return static_cast<float>(static_cast<double>(s.free_kb + s.inactive_kb) / 1024.0);
}

float ze_cpu_monitor::get_used_memory() {
  ze_vm_statistics s;
  if (!memoryInfo(s)) return -1;
  return static_cast<float>(static_cast<double>(s.active_kb + s.wired_kb) / 1024.0);
}

}  // namespace av
}  // namespace nskyz
