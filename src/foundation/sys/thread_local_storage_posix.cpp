/*
 * Gives each thread its own value per 32-bit key. A shared table translates the key to a pthread
 * key, and the values themselves sit in pthread's per-thread slots. The lock therefore covers only
 * the table lookup or insert and is released before a slot is read or written. The free functions
 * at the end go through the single instance.
 */
#include "foundation/sys/thread_local_storage_posix.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "foundation/sys/xp_result.h"

namespace nskyz {
namespace av {

thread_local_storage_posix::thread_local_storage_posix() {
  if (!xplock_init(&m_lock)) {
    // Not through xpsyslog: its line builder reads this very table.
    std::fputs("tls4posix init failed!\n", stderr);
    assert(false && "tls4posix init failed!");
    // assert does nothing when NDEBUG is defined, so abort stops those builds too.
    std::abort();
  }
}

thread_local_storage_posix& thread_local_storage_posix::Instance() {
  // Never destroyed: threads may read their values during process exit.
  static thread_local_storage_posix* table = new thread_local_storage_posix();
  return *table;
}

int thread_local_storage_posix::SetValue(unsigned int key, void* value) {
  xplock_lock(&m_lock);
  xpthread_key_t* entry = m_keys.find(key);
  if (entry == m_keys.end()) {
    pthread_key_t platformKey;
    // The size is tested first, so no platform key is made that the table could not hold. The null
    // destructor means that a thread's value is not freed when the thread ends.
    if (m_keys.size() >= kXpThreadKeyCapacity || pthread_key_create(&platformKey, nullptr) != 0) {
      xplock_unlock(&m_lock);
      errno = kXpErrNoMemory;
      return kXpErrNoMemory;
    }
    entry = m_keys.insert(xpthread_key_t{key, platformKey});
  }
  // entry points into the table, which another thread may change after the unlock, so the platform
  // key is copied out first.
  pthread_key_t platformKey = entry->platformKey;
  xplock_unlock(&m_lock);
  if (pthread_setspecific(platformKey, value) != 0) {
    errno = kXpErrNoMemory;
    return kXpErrNoMemory;
  }
  return kXpOk;
}

void* thread_local_storage_posix::GetValue(unsigned int key) {
  xplock_lock(&m_lock);
  xpthread_key_t* entry = m_keys.find(key);
  bool found = entry != m_keys.end();
  pthread_key_t platformKey = found ? entry->platformKey : pthread_key_t();
  xplock_unlock(&m_lock);
  return found ? pthread_getspecific(platformKey) : nullptr;
}

}  // namespace av
}  // namespace nskyz

int xpthread_setspecific(unsigned int key, void* value) {
  if (key >= kXpFirstReservedKey) {
    errno = kXpErrReservedKey;
    return kXpErrReservedKey;
  }
  return nskyz::av::thread_local_storage_posix::Instance().SetValue(key, value);
}

int xpthread_setspecific_private(unsigned int key, void* value) {
  return nskyz::av::thread_local_storage_posix::Instance().SetValue(key, value);
}

void* xpthread_getspecific(unsigned int key) {
  return nskyz::av::thread_local_storage_posix::Instance().GetValue(key);
}

int xpthread_setname(const char* name) {
  // The name key is a reserved one, which xpthread_setspecific would refuse. Only the pointer is
  // stored, so the text must stay valid while the thread can still read it.
  return xpthread_setspecific_private(kXpKeyThreadName, const_cast<char*>(name));
}

const char* xpthread_getname() { return static_cast<const char*>(xpthread_getspecific(kXpKeyThreadName)); }
