// xp_bound_weak_ref_support.h: a weak reference to a counted object. The object owns one shared holder and
// clears it under the holder's lock before its last reference goes; a holder of the weak
// reference asks GetEntity, which yields the object with a reference added, or nothing once the
// object is being destroyed.
// Threads: any thread; the holder's lock guards the entity pointer and the add-ref of GetEntity.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/obj/ref_count.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

template <class T>
class CXPEntityHolder : public CRefCountSafe {
 public:
  CXPEntityHolder() = default;
  void SetEntity(T* entity) {
    nskyz::av::CXPLockGuard hold(m_oLock);
    m_pEntity = entity;
  }
  // The entity with one reference added; false when it is gone.
  bool GetEntity(T** out) {
    if (!out) return false;
    nskyz::av::CXPLockGuard hold(m_oLock);
    if (!m_pEntity) return false;
    m_pEntity->AddRef();
    *out = m_pEntity;
    return true;
  }
  nskyz::av::CXPLock& Lock() KYZ_RETURN_CAPABILITY(m_oLock) { return m_oLock; }
  void ClearLocked() KYZ_REQUIRES(m_oLock) { m_pEntity = nullptr; }

 private:
  nskyz::av::CXPLock m_oLock;
  T* m_pEntity KYZ_GUARDED_BY(m_oLock) = nullptr;
};

// The base of a counted object that hands out weak references: the count starts at 1, and the
// last Release clears the holder (under its lock) before the object is deleted.
template <class T>
class CXPWeakRefSupport {
 public:
  // The derived class binds itself with GetEntityHolder()->SetEntity(this) once it is a T.
  CXPWeakRefSupport() : m_pHolder(new CXPEntityHolder<T>()) {}
  virtual ~CXPWeakRefSupport() { m_pHolder->Release(); }
  CXPWeakRefSupport(const CXPWeakRefSupport&) = delete;
  CXPWeakRefSupport& operator=(const CXPWeakRefSupport&) = delete;

  virtual int32_t AddRef() { return m_nRef.fetch_add(1) + 1; }
  virtual int32_t Release() {
    int32_t left;
    {
      // A GetEntity running now either adds its reference first or sees the holder cleared.
      nskyz::av::CXPLockGuard hold(m_pHolder->Lock());
      left = m_nRef.fetch_sub(1) - 1;
      if (left == 0) m_pHolder->ClearLocked();
    }
    if (left == 0) delete this;
    return left;
  }
  // The shared holder; no reference is added.
  CXPEntityHolder<T>* GetEntityHolder() { return m_pHolder; }

 private:
  std::atomic<int32_t> m_nRef{1};
  CXPEntityHolder<T>* m_pHolder;  // one reference held
};

}  // namespace av
}  // namespace nskyz
