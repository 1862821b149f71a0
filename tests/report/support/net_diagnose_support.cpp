/*
 * Replaces the diagnosis' clock, flags, resolver and thread starter with functions over static
 * state that a test sets and inspects. Services hands out those functions, and RunStarted later
 * runs the entries its thread starter kept. Since the state is static, a test calls Reset first to
 * drop what an earlier one left.
 */
#include "report/support/net_diagnose_support.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace reporttest {

int64_t FakeDiagnoseWorld::nowMs = 0;
uint64_t FakeDiagnoseWorld::flags = 0;
bool FakeDiagnoseWorld::refuseThreads = false;
int64_t FakeDiagnoseWorld::resolveCostMs = 0;
KYZNetDiagnoseHelper::Resolution FakeDiagnoseWorld::resolution;
std::vector<std::string> FakeDiagnoseWorld::resolved;
std::vector<std::pair<xpthread_routine, void*>> FakeDiagnoseWorld::started;

void FakeDiagnoseWorld::Reset() {
  nowMs = 1700000000LL * 1000;
  flags = 0;
  refuseThreads = false;
  resolveCostMs = 0;
  resolution = KYZNetDiagnoseHelper::Resolution();
  resolved.clear();
  started.clear();
}

KYZNetDiagnoseHelper::Services FakeDiagnoseWorld::Services(uint16_t tcpPort) {
  KYZNetDiagnoseHelper::Services s{};
  s.nowMs = [] { return nowMs; };
  // One shared bit is enough: flags 4 with mask 6 gives 4, so the answer is true.
  s.isFlagOn = [](uint64_t mask) { return (flags & mask) != 0; };
  s.chatHost = [] { return std::string("chat.example.test"); };
  s.resolve = [](const std::string& host) {
    resolved.push_back(host);
    // A slow lookup is simulated by moving the clock, without any real waiting.
    nowMs += resolveCostMs;
    return resolution;
  };
  s.startThread = [](xpthread_routine entry, void* argument) {
    if (refuseThreads) return false;
    started.emplace_back(entry, argument);
    return true;
  };
  s.tcpPingPort = tcpPort;
  return s;
}

void FakeDiagnoseWorld::RunStarted() {
  std::vector<std::pair<xpthread_routine, void*>> jobs;
  // Swapping first lets a running entry start another thread without changing the list being
  // walked; the new entry waits for the next RunStarted.
  jobs.swap(started);
  for (auto& job : jobs) job.first(job.second);
}

bool RunBounded(const std::function<void()>& body, int timeoutMs) {
  // The detached thread may outlive this call, so it shares ownership of the promise and has its
  // own copy of body.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([body, done] {
    body();
    done->set_value();
  }).detach();
  return finished.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

bool DropNetRawOfThisThread() {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const uint32_t bit = 1U << CAP_NET_RAW;  // below 32: in the first word
  data[0].effective &= ~bit;
  data[0].permitted &= ~bit;
  data[0].inheritable &= ~bit;
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace reporttest
