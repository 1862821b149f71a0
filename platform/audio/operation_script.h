// operation_script.h: the scripted failures and hooks of the virtual device's operations. Every
// platform function asks Check before it runs: a pending hook for that call runs first (on the
// caller's thread, with no lock of the device held), then a pending failure answers in its place.
// Threads: any thread; the script's own lock is held only to look entries up.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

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
  std::mutex m_lock;  // guards m_failures and m_hooks
  std::vector<Entry> m_failures;
  std::vector<Entry> m_hooks;
};

}  // namespace detail
}  // namespace vad
