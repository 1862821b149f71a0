// net_diagnose_support.h: what the network diagnosis tests share: services on a clock the test
// moves, flags it sets and a thread starter that keeps the entries for the test to run (or refuses
// them); a thread without CAP_NET_RAW; and a bounded run of a function on a thread of its own.
// Threads: the fake services are set by the test's thread and read by the code under test, which the
// tests run on that thread or on a thread they wait for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "report/kyz_net_diagnose_helper.h"

namespace reporttest {

struct FakeDiagnoseWorld {
  static int64_t nowMs;
  static uint64_t flags;
  static bool refuseThreads;
  static int64_t resolveCostMs;
  static KYZNetDiagnoseHelper::Resolution resolution;
  static std::vector<std::string> resolved;  // hosts asked for, in order
  static std::vector<std::pair<xpthread_routine, void*>> started;

  // Everything back to: time 1700000000 s, no flags, threads kept, no answer.
  static void Reset();
  // The diagnosis' services on this world; TCP pings go to `tcpPort`.
  static KYZNetDiagnoseHelper::Services Services(uint16_t tcpPort);
  // Runs the kept thread entries in order and forgets them.
  static void RunStarted();
};

// Runs `body` on a new thread and waits up to `timeoutMs`; false when it did not end in time (the
// thread is then left to finish on its own).
bool RunBounded(const std::function<void()>& body, int timeoutMs);

// Drops CAP_NET_RAW from the calling thread only (capabilities are per thread); false when refused.
bool DropNetRawOfThisThread();

}  // namespace reporttest
