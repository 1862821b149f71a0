/*
 * Lets a caller script what named operations do: return a chosen status, or run an action at the
 * nth matching call. Fail and Hook queue entries, and Check consumes them when an operation asks.
 * One lock guards both lists.
 */
#include "platform/audio/operation_script.h"

#include "platform/audio/virtual_audio_device.h"

namespace vad {
namespace detail {

bool OperationScript::Entry::Matches(const char* op, uint32_t sel, uint32_t obj) const {
  return operation == op && (selector == kAny || selector == sel) && (object == kAny || object == obj);
}

void OperationScript::Fail(const char* operation, OSStatus status, int times, uint32_t selector,
                           uint32_t object) {
  if (operation == nullptr || times <= 0) return;
  nskyz::av::CXPLockGuard hold(m_lock);
  m_failures.push_back({operation, selector, object, times, status, nullptr});
}

void OperationScript::Hook(const char* operation, int nth, std::function<void()> action, uint32_t selector,
                           uint32_t object) {
  if (operation == nullptr || nth <= 0 || !action) return;
  nskyz::av::CXPLockGuard hold(m_lock);
  m_hooks.push_back({operation, selector, object, nth, 0, std::move(action)});
}

int OperationScript::Pending(const char* operation) {
  nskyz::av::CXPLockGuard hold(m_lock);
  int n = 0;
  for (const Entry& e : m_failures) {
    if (operation && e.operation == operation) n += e.remaining;
  }
  return n;
}

void OperationScript::Clear() {
  nskyz::av::CXPLockGuard hold(m_lock);
  m_failures.clear();
  m_hooks.clear();
}

OSStatus OperationScript::Check(const char* operation, uint32_t selector, uint32_t object) {
  std::vector<std::function<void()>> due;
  OSStatus status = kAudioStatusOk;
  {
    nskyz::av::CXPLockGuard hold(m_lock);
    for (auto it = m_hooks.begin(); it != m_hooks.end();) {
      // The count drops only on a match, so a hook with nth 3 fires on the third matching call and
      // is then removed.
      if (it->Matches(operation, selector, object) && --it->remaining == 0) {
        due.push_back(std::move(it->action));
        it = m_hooks.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
      if (!it->Matches(operation, selector, object)) continue;
      status = it->status;
      // Only the first matching failure is used. Erasing invalidates `it`, so the loop must end
      // here.
      if (--it->remaining == 0) m_failures.erase(it);
      break;
    }
  }
  // Actions run unlocked, so they may call Fail or Clear. The status is already chosen, so such
  // changes affect later calls.
  for (auto& action : due) action();
  return status;
}

}  // namespace detail
}  // namespace vad
