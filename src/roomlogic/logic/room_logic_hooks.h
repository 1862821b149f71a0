// room_logic_hooks.h: what the room logic hands to the layers above it that are built later: the
// network diagnosis, which traces the route to a room server the room logic is about to connect
// to, and the quality reporting (IRoomQualityReport). Until the diagnosis installs its function,
// nothing is traced; until the reporting installs its report, a default that records nothing
// stands in.
// Threads: Install before the first room logic runs; Trace and Quality may be called from any
// thread. An installed report must live until unload.
#pragma once

#include <atomic>
#include <cstdint>

#include "roomlogic/logic/room_quality_report.h"

class CRoomLogicHooks {
 public:
  // Starts, in the background, a trace towards `ip` (network order); `afterTimeOut` tells that the
  // previous server timed out or lost its connection.
  using InterfaceTraceFn = void (*)(uint32_t ip, bool afterTimeOut);

  static void InstallInterfaceTrace(InterfaceTraceFn fn) { s_trace.store(fn, std::memory_order_release); }
  static void InterfaceTrace(uint32_t ip, bool afterTimeOut) {
    InterfaceTraceFn fn = s_trace.load(std::memory_order_acquire);
    if (fn != nullptr) fn(ip, afterTimeOut);
  }

  // Null restores the default.
  static void InstallQualityReport(IRoomQualityReport* report) {
    s_quality.store(report, std::memory_order_release);
  }
  // Never null.
  static IRoomQualityReport& Quality() {
    IRoomQualityReport* report = s_quality.load(std::memory_order_acquire);
    return report != nullptr ? *report : s_defaultQuality;
  }

 private:
  static inline std::atomic<InterfaceTraceFn> s_trace{nullptr};
  static inline std::atomic<IRoomQualityReport*> s_quality{nullptr};
  static inline IRoomQualityReport s_defaultQuality;
};
