// thread_local_storage_posix.h: the layer's thread-local values. One process-wide table (64 keys,
// sorted, guarded by its own lock) maps the layer's 32-bit keys to platform keys; a platform key is
// made the first time a layer key is set and is never deleted. Values are per thread.
// Threads: every function may be called from any thread; each reads or writes the calling thread's
// value only.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "foundation/stl/xp_barray.h"
#include "foundation/sys/xp_lock.h"

// Keys at or above this are the layer's own and are set only through xpthread_setspecific_private.
constexpr unsigned int kXpFirstReservedKey = 0x80000000u;
constexpr unsigned int kXpKeyThreadName = 0x80000000u;    // the caller's text, not a copy
constexpr unsigned int kXpKeyThreadRecord = 0x80000001u;  // set by the thread entry wrapper
constexpr unsigned int kXpKeyCurrentTask = 0x80000002u;   // the task running on the thread
constexpr unsigned int kXpThreadKeyCapacity = 64;

// Keys below 0x80000000 only: 34 (errno 34) for a reserved key, else as below.
int xpthread_setspecific(unsigned int key, void* value);
// Any key; 12 (errno 12) when the table is full or a platform key cannot be made.
int xpthread_setspecific_private(unsigned int key, void* value);
// The calling thread's value; null when this thread never set it or no thread ever set the key.
void* xpthread_getspecific(unsigned int key);
int xpthread_setname(const char* name);
const char* xpthread_getname();

namespace nskyz {
namespace av {

struct xpthread_key_t {
  unsigned int key;  // the layer's key, first: the table is sorted by it
  pthread_key_t platformKey;
};

class thread_local_storage_posix {
 public:
  // Created once, on first use; lives until the process ends.
  static thread_local_storage_posix& Instance();

  int SetValue(unsigned int key, void* value);
  void* GetValue(unsigned int key);

 private:
  thread_local_storage_posix();

  xplock m_lock;  // guards m_keys
  xp::barray<xpthread_key_t, unsigned int, kXpThreadKeyCapacity> m_keys;
};

}  // namespace av
}  // namespace nskyz
