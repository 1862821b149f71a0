// room_logic_hooks.h: what the room logic hands to the layers above it that are built later: the
// network diagnosis, which traces the route to a room server the room logic is about to connect
// to. Until the diagnosis installs its function, nothing is traced.
// Threads: Install before the first room logic runs; Trace may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>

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

 private:
  static inline std::atomic<InterfaceTraceFn> s_trace{nullptr};
};
