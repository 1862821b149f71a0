// xp_weak_ref_support.h: the base of a counted interface I that can also be held weakly, through a
// shared CXPEntityHolder<I> made by the constructor.
// Threads: AddRef, Release and GetEntityHolder may be called from any thread. The last Release clears
// the holder's entity and drops the count under the holder's lock, so a concurrent GetEntity either
// gets the object before that or nothing after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/obj/ref_count.h"
#include "foundation/obj/xp_entity_holder.h"

namespace nskyz {
namespace av {

// B is the counting base (CRefCountSafe); Flag is kept for the declared form and carries nothing.
template <class I, class B = CRefCountSafe, class Flag = unsigned char>
class CXPWeakRefSupport : public B {
 public:
  // The holder starts empty; the entity is attached when the first holder is handed out, once the
  // object is completely built.
  CXPWeakRefSupport() : m_holder(new CXPEntityHolder<I>()) {}
  CXPWeakRefSupport(const CXPWeakRefSupport&) = delete;
  CXPWeakRefSupport& operator=(const CXPWeakRefSupport&) = delete;

  int32_t Release() override {
    int32_t left;
    {
      CXPLockGuard guard(m_holder->Lock());
      left = this->m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
      if (left == 0) m_holder->ClearLocked();
    }
    if (left != 0) return 0;
    delete this;
    return 1;
  }

  // The weak holder with one reference for the caller.
  bool GetEntityHolder(CXPEntityHolder<I>** out) {
    if (!out) return false;
    {
      CXPLockGuard guard(m_holder->Lock());
      m_holder->AttachLocked(static_cast<I*>(this));
    }
    m_holder->AddRef();
    *out = m_holder;
    return true;
  }

 protected:
  ~CXPWeakRefSupport() override { m_holder->Release(); }

 private:
  CXPEntityHolder<I>* m_holder;  // one reference held for this object's life
};

}  // namespace av
}  // namespace nskyz
