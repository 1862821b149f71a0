// operation_script.h: the scripted failures and hooks of the virtual device's operations. Every
// platform function asks Check before it runs: a pending hook for that call runs first (on the
// caller's thread, with no lock of the device held), then a pending failure answers in its place.
// Threads:
// - any thread: every member.
// Locks:
// - m_lock: the failures and the hooks, held only to look entries up (never while a hook runs).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/sys/xp_lock.h"
#include "platform/audio/audio_platform.h"

namespace vad {
namespace detail {

class OperationScript {
 public:
  void Fail(const char* operation, OSStatus status, int times, uint32_t selector, uint32_t object);
  void Hook(const char* operation, int nth, std::function<void()> action, uint32_t selector, uint32_t object);
  int Pending(const char* operation);
  void Clear();
  // 0 to run the call, otherwise the status it answers.
  OSStatus Check(const char* operation, uint32_t selector, uint32_t object);

 private:
  struct Entry {
    std::string operation;
    uint32_t selector;
    uint32_t object;
    int remaining;                 // failures left, or calls before the hook runs
    OSStatus status;               // failures
    std::function<void()> action;  // hooks
    bool Matches(const char* op, uint32_t sel, uint32_t obj) const;
  };
  nskyz::av::CXPLock m_lock;
  std::vector<Entry> m_failures KYZ_GUARDED_BY(m_lock);
  std::vector<Entry> m_hooks KYZ_GUARDED_BY(m_lock);
};

}  // namespace detail
}  // namespace vad
