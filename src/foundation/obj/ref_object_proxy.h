// ref_object_proxy.h: a counted stand-in for an owner, holding a plain pointer to it. Others keep the
// proxy instead of the owner; the owner clears the pointer when it goes, after which GetObject fails.
// Threads: every member may be called from any thread; m_lock guards the pointer. T is counted with
// an AddRef that returns the new count.
#pragma once

#include "foundation/log/log_writer.h"
#include "foundation/obj/ref_count.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

template <class T>
class CRefObjectProxy : public CRefCountSafe {
 public:
  explicit CRefObjectProxy(T* object) : m_object(object) {}

  // The owner with one reference added; false once the owner cleared the pointer, or while it is
  // being deleted.
  bool GetObject(T** out) {
    if (!out) {
      KYZ_LOGE("CRefObjectProxy::GetObject assertion failed: out == NULL");
      return false;
    }
    CXPLockGuard guard(m_lock);
    if (!m_object) return false;
    // Dying-object rule: a count of 1 or less after AddRef means the owner is already being deleted.
    // The pointer goes with it: the increment stays, and a second AddRef would pass the rule.
    if (m_object->AddRef() < 2) {
      m_object = nullptr;
      return false;
    }
    *out = m_object;
    return true;
  }
  // The owner calls this with null before it goes.
  void SetObject(T* object) {
    CXPLockGuard guard(m_lock);
    m_object = object;
  }

 protected:
  ~CRefObjectProxy() override = default;

 private:
  CXPLock m_lock;
  T* m_object KYZ_GUARDED_BY(m_lock);  // not counted
};

}  // namespace av
}  // namespace nskyz
