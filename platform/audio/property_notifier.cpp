/*
 * Keeps a list of registered listeners and hands queued property changes to them on one thread,
 * which the first accepted change starts. Post queues a change under m_lock; Run takes it out and
 * lets go of the lock for the length of each listener call, so a listener may itself add, remove
 * or post. One condition variable serves three waits: Run for a change, Remove for a running call
 * to end, and Flush for the queue to drain.
 */
#include "platform/audio/property_notifier.h"

namespace vad {
namespace detail {

OSStatus PropertyNotifier::Add(AudioObjectID object, const AudioObjectPropertyAddress& address,
                               AudioObjectPropertyListenerProc proc, void* context) {
  nskyz::av::CXPLockGuard hold(m_lock);
  for (const Listener& l : m_listeners) {
    if (l.object == object && Same(l.address, address) && l.proc == proc && l.context == context) return 0;
  }
  // Serials only grow and new listeners go to the end, so the list stays sorted by serial. Run
  // needs that order to find the next one to call.
  m_listeners.push_back({object, address, proc, context, m_nextSerial++});
  return 0;
}

OSStatus PropertyNotifier::Remove(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                  AudioObjectPropertyListenerProc proc, void* context) {
  nskyz::av::CXPLockGuard hold(m_lock);
  for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
    if (it->object != object || !Same(it->address, address) || it->proc != proc || it->context != context)
      continue;
    // Copied first, because the erase invalidates the iterator.
    const uint64_t serial = it->serial;
    m_listeners.erase(it);
    // Once this returns the listener is not running, so its context may go.
    if (!OnNotificationThread()) {
      while (m_running == serial) m_cv.Wait(m_lock);
    }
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
  nskyz::av::CXPLockGuard hold(m_lock);
  if (!WatchedLocked(object, address)) return;
  m_queue.push_back({object, address});
  if (!m_thread.joinable()) {
    // The new thread blocks on m_lock until Post lets it go, so m_threadId is set before a
    // listener can ask OnNotificationThread.
    m_thread = std::thread([this] { Run(); });
    m_threadId.store(m_thread.get_id());
  }
  m_cv.NotifyAll();
}

void PropertyNotifier::DropObject(AudioObjectID object) {
  nskyz::av::CXPLockGuard hold(m_lock);
  for (auto it = m_listeners.begin(); it != m_listeners.end();) {
    it = it->object == object ? m_listeners.erase(it) : it + 1;
  }
}

void PropertyNotifier::Flush() {
  // A listener runs while m_delivering is true, so waiting here would wait for itself.
  if (OnNotificationThread()) return;
  nskyz::av::CXPLockGuard hold(m_lock);
  while (!(m_queue.empty() && !m_delivering)) m_cv.Wait(m_lock);
}

void PropertyNotifier::Clear() {
  Flush();
  nskyz::av::CXPLockGuard hold(m_lock);
  m_listeners.clear();
}

void PropertyNotifier::Run() {
  // Held except while a listener runs. Lives as long as the process: the device it serves is never
  // destroyed.
  m_lock.Lock();
  for (;;) {
    while (m_queue.empty()) m_cv.Wait(m_lock);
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
      // A copy, since the list may change once the lock is free.
      const Listener call = *next;
      // With serials 1, 2 and 5, and 2 removed during the call of 1, the next one called is 5.
      after = call.serial;
      m_running = call.serial;
      m_lock.Unlock();
      call.proc(change.object, 1, &change.address, call.context);
      m_lock.Lock();
      m_running = 0;
      m_cv.NotifyAll();
    }
    m_delivering = false;
    m_cv.NotifyAll();
  }
}

}  // namespace detail
}  // namespace vad
