#include "platform/audio/property_notifier.h"

namespace vad {
namespace detail {

OSStatus PropertyNotifier::Add(AudioObjectID object, const AudioObjectPropertyAddress& address,
                               AudioObjectPropertyListenerProc proc, void* context) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (const Listener& l : m_listeners) {
    if (l.object == object && Same(l.address, address) && l.proc == proc && l.context == context) return 0;
  }
  m_listeners.push_back({object, address, proc, context, m_nextSerial++});
  return 0;
}

OSStatus PropertyNotifier::Remove(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                  AudioObjectPropertyListenerProc proc, void* context) {
  std::unique_lock<std::mutex> hold(m_lock);
  for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
    if (it->object != object || !Same(it->address, address) || it->proc != proc || it->context != context)
      continue;
    const uint64_t serial = it->serial;
    m_listeners.erase(it);
    // Once this returns the listener is not running, so its context may go.
    if (!OnNotificationThread()) m_cv.wait(hold, [&] { return m_running != serial; });
    return 0;
  }
  return kAudioStatusBadParameter;
}

bool PropertyNotifier::WatchedLocked(AudioObjectID object, const AudioObjectPropertyAddress& address) const {
  for (const Listener& l : m_listeners) {
    if (l.object == object && Same(l.address, address)) return true;
  }
  return false;
}

void PropertyNotifier::Post(AudioObjectID object, uint32_t selector, uint32_t scope) {
  const AudioObjectPropertyAddress address = {selector, scope, kAudioElementMain};
  std::lock_guard<std::mutex> hold(m_lock);
  if (!WatchedLocked(object, address)) return;
  m_queue.push_back({object, address});
  if (!m_thread.joinable()) {
    m_thread = std::thread([this] { Run(); });
    m_threadId.store(m_thread.get_id());
  }
  m_cv.notify_all();
}

void PropertyNotifier::DropObject(AudioObjectID object) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (auto it = m_listeners.begin(); it != m_listeners.end();) {
    it = it->object == object ? m_listeners.erase(it) : it + 1;
  }
}

void PropertyNotifier::Flush() {
  if (OnNotificationThread()) return;
  std::unique_lock<std::mutex> hold(m_lock);
  m_cv.wait(hold, [&] { return m_queue.empty() && !m_delivering; });
}

void PropertyNotifier::Clear() {
  Flush();
  std::lock_guard<std::mutex> hold(m_lock);
  m_listeners.clear();
}

void PropertyNotifier::Run() {
  std::unique_lock<std::mutex> hold(m_lock);
  // Lives as long as the process: the device it serves is never destroyed.
  for (;;) {
    m_cv.wait(hold, [&] { return !m_queue.empty(); });
    const Change change = m_queue.front();
    m_queue.pop_front();
    m_delivering = true;
    // Each listener is looked up again before its call: one removed meanwhile is not called.
    for (uint64_t after = 0;;) {
      const Listener* next = nullptr;
      for (const Listener& l : m_listeners) {
        if (l.serial > after && l.object == change.object && Same(l.address, change.address)) {
          next = &l;
          break;
        }
      }
      if (next == nullptr) break;
      const Listener call = *next;
      after = call.serial;
      m_running = call.serial;
      hold.unlock();
      call.proc(change.object, 1, &change.address, call.context);
      hold.lock();
      m_running = 0;
      m_cv.notify_all();
    }
    m_delivering = false;
    m_cv.notify_all();
  }
}

}  // namespace detail
}  // namespace vad
