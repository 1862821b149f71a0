// xp_entity_holder.h: the weak holder shared by a CXPWeakRefSupport object and everyone holding a
// weak reference to it. The object clears the entity, under the holder's lock, in the same step that
// drops its last reference, so GetEntity never hands out an object that is being destroyed.
// Threads: every member may be called from any thread; m_lock guards m_entity and m_cleared.
#pragma once

#include "foundation/obj/ref_count.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

template <class I>
class CXPEntityHolder : public CRefCountSafe {
 public:
  explicit CXPEntityHolder(I* entity = nullptr) : m_entity(entity) {}

  // The entity with one reference added; false once it was cleared.
  bool GetEntity(I** out) {
    if (!out) return false;
    CXPLockGuard guard(m_lock);
    if (!m_entity) return false;
    m_entity->AddRef();
    *out = m_entity;
    return true;
  }

  CXPLock& Lock() KYZ_RETURN_CAPABILITY(m_lock) { return m_lock; }
  // The caller holds Lock(). Sets the entity unless it was cleared already.
  void AttachLocked(I* entity) KYZ_REQUIRES(m_lock) {
    if (!m_cleared) m_entity = entity;
  }
  // The caller holds Lock(). For good: a cleared holder is never attached again.
  void ClearLocked() KYZ_REQUIRES(m_lock) {
    m_entity = nullptr;
    m_cleared = true;
  }

 protected:
  ~CXPEntityHolder() override = default;

 private:
  CXPLock m_lock;
  I* m_entity KYZ_GUARDED_BY(m_lock);  // not counted
  bool m_cleared KYZ_GUARDED_BY(m_lock) = false;
};

}  // namespace av
}  // namespace nskyz
