// av_object.h: the reference-counted base of nearly every object of the core.
// Threads: references may be taken and dropped on any thread. The object is deleted by DeleteObject
// on the thread that dropped the last reference, unless a class moves that to its owner thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/obj/av_weak_ref.h"

template <class T>
class AVWeakPtr;

class AVObject {
 public:
  AVObject();
  AVObject(const AVObject&) = delete;
  AVObject& operator=(const AVObject&) = delete;

  // Returns the new count. A result of 1 or less means the object was already dying.
  virtual int32_t AddRef();
  // Returns 1 when this call dropped the last reference (the object is then deleted), else 0.
  virtual int32_t Release();
  // Deletes the object; classes that must die on their own thread override it.
  virtual void DeleteObject();

  // A weak pointer of type T on this object; empty when the object is not a T.
  template <class T>
  AVWeakPtr<T> GetWeakPtr();

  AVWeakRef* GetWeakRef() const { return m_weakRef; }

 protected:
  virtual ~AVObject();

 private:
  AVWeakRef* m_weakRef;  // one reference held for the object's life
  std::atomic<int32_t> m_refCount{1};
};

namespace nskyz {
namespace av {

// A counted base without a weak block, for callback interfaces.
class AVRefCount {
 public:
  AVRefCount() = default;
  AVRefCount(const AVRefCount&) = delete;
  AVRefCount& operator=(const AVRefCount&) = delete;

  virtual int32_t AddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  virtual int32_t Release() {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      DeleteObject();
      return 1;
    }
    return 0;
  }
  virtual void DeleteObject() { delete this; }

 protected:
  virtual ~AVRefCount() = default;

 private:
  std::atomic<int32_t> m_refCount{1};
};

}  // namespace av
}  // namespace nskyz
