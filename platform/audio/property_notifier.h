// property_notifier.h: the property listeners of the virtual device and the one notification thread
// that calls them. Changes are queued in the order they happen; the thread takes them one by one and
// calls every listener registered for that object and address at that moment, in registration order,
// one at a time, with count 1 and the changed address.
// Threads: Add, Remove, Post, DropObject and Flush from any thread. Remove waits while the listener
// runs (unless called from inside a listener); Flush waits until the queue is empty.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

#include "foundation/sys/xp_lock.h"
#include "platform/audio/audio_platform.h"

namespace vad {
namespace detail {

class PropertyNotifier {
 public:
  // 0; a listener already registered with these four values is kept once.
  OSStatus Add(AudioObjectID object, const AudioObjectPropertyAddress& address,
               AudioObjectPropertyListenerProc proc, void* context);
  // 0, or kAudioStatusBadParameter when no such listener is registered.
  OSStatus Remove(AudioObjectID object, const AudioObjectPropertyAddress& address,
                  AudioObjectPropertyListenerProc proc, void* context);
  // Queues a change when some listener watches it; starts the thread on first use.
  void Post(AudioObjectID object, uint32_t selector, uint32_t scope);
  // Forgets the listeners of a removed object.
  void DropObject(AudioObjectID object);
  void Flush();
  // Flushes, then forgets every listener.
  void Clear();
  bool OnNotificationThread() const { return std::this_thread::get_id() == m_threadId.load(); }

 private:
  struct Listener {
    AudioObjectID object;
    AudioObjectPropertyAddress address;
    AudioObjectPropertyListenerProc proc;
    void* context;
    uint64_t serial;
  };
  struct Change {
    AudioObjectID object;
    AudioObjectPropertyAddress address;
  };
  static bool Same(const AudioObjectPropertyAddress& a, const AudioObjectPropertyAddress& b) {
    return a.selector == b.selector && a.scope == b.scope && a.element == b.element;
  }
  bool WatchedLocked(AudioObjectID object, const AudioObjectPropertyAddress& address) const
      KYZ_REQUIRES(m_lock);
  void Run();

  nskyz::av::CXPLock m_lock;
  nskyz::av::CXPCondition m_cv;  // a change queued, a listener call or a delivery done
  std::vector<Listener> m_listeners KYZ_GUARDED_BY(m_lock);
  std::deque<Change> m_queue KYZ_GUARDED_BY(m_lock);
  uint64_t m_nextSerial KYZ_GUARDED_BY(m_lock) = 1;
  uint64_t m_running KYZ_GUARDED_BY(m_lock) = 0;  // serial of the listener being called, 0 when none
  bool m_delivering KYZ_GUARDED_BY(m_lock) = false;
  std::thread m_thread KYZ_GUARDED_BY(m_lock);
  std::atomic<std::thread::id> m_threadId{};
};

}  // namespace detail
}  // namespace vad
