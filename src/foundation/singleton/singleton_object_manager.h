// singleton_object_manager.h: the registry of the core's process-wide objects. Each resident has a
// fixed slot; it is created on the first request and kept until the library is unloaded. Once the
// registry is destroyed every getter answers false, so code running during unload stops using
// singletons instead of touching freed ones.
// Threads: every member may be called from any thread. Each slot has its own lock, held while its
// resident is created, so a resident's constructor may obtain other residents (never one that obtains
// it back). The state value is atomic.
// Residents above the foundation (slots 0, 7, 8, 10, 11, 14) are created by factories their owners
// register, or by the resident type's CreateInstance when the caller names the type.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class SingletonObjectManager {
 public:
  enum Index : int32_t {
    kIMChannel = 0,
    kXPTaskManager = 1,
    kAVMainThreadTaskSchedule = 2,
    kAVWorkerThreadTaskSchedule = 3,
    kTwoSecondReport = 7,
    kDWKQualityStatistics = 8,
    kErrorBase = 9,
    kAVNodeRecord = 10,
    kAVNodeReport = 11,
    kRefCountObjectPool = 12,
    kAVNodeWrapper = 14,
    kSlotCount = 15,
  };
  enum State : int32_t {
    kStateNone = 0,       // the registry was never built
    kStateCreated = 2,    // constructed
    kStateDestroyed = 3,  // destroyed (unloading)
  };

  // Creates a resident with one reference for the caller; false when it cannot be created.
  using Factory = bool (*)(AVObject** out);

  // The registry, created on first use.
  static SingletonObjectManager* instance();
  // With 0 returns the state; with any other value sets it and returns it.
  static int32_t currentState(int32_t state);
  static bool IsValid() { return currentState(0) != kStateDestroyed; }

  // The factory a slot's owner registers; it replaces any earlier one. False for an index outside
  // the table. The resident already in the slot, if any, stays.
  static bool RegisterFactory(int32_t index, Factory factory);

  // The slot's resident with one reference through `out`, created by the registered factory when the
  // slot is empty. False when the registry is destroyed, the index is outside the table, no factory
  // is registered, or creation fails (the slot then stays empty).
  bool GetObject(int32_t index, AVObject** out);

  // As above; a slot without a registered factory creates its resident with T::CreateInstance.
  template <class T>
  bool GetObject(int32_t index, T** out) {
    if (!out) return false;
    AVObject* obj = nullptr;
    if (!GetObjectWith(index, &obj, &CreateWith<T>)) return false;
    *out = static_cast<T*>(obj);
    return true;
  }

  // The slot's current resident with one reference; never creates. False when destroyed or empty.
  bool QueryObject(int32_t index, AVObject** out);
  template <class T>
  bool QueryObject(int32_t index, T** out) {
    if (!out) return false;
    AVObject* obj = nullptr;
    if (!QueryObject(index, &obj)) return false;
    *out = static_cast<T*>(obj);
    return true;
  }

  ~SingletonObjectManager();
  SingletonObjectManager(const SingletonObjectManager&) = delete;
  SingletonObjectManager& operator=(const SingletonObjectManager&) = delete;

 private:
  SingletonObjectManager();

  template <class T>
  static bool CreateWith(AVObject** out) {
    T* obj = nullptr;
    if (!T::CreateInstance(&obj) || !obj) return false;
    *out = obj;
    return true;
  }
  bool GetObjectWith(int32_t index, AVObject** out, Factory fallback);
  static bool InRange(int32_t index) { return index >= 0 && index < kSlotCount; }

  AVScopePtr<AVObject> m_slots[kSlotCount];  // each guarded by the lock of the same index
  xplock m_locks[kSlotCount];
};

}  // namespace av
}  // namespace nskyz
