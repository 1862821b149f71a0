// av_value_holder.h: a value with its own lock. Readers get copies taken under the lock, so a holder
// may be read on any thread while its owner replaces the value.
// Threads:
// - any thread: every member.
// Locks:
// - m_lock: the value, held for the copy or the swap only.
#pragma once

#include <utility>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

template <class T>
class AVValueHolder {
 public:
  AVValueHolder() = default;
  AVValueHolder(const AVValueHolder&) = delete;
  AVValueHolder& operator=(const AVValueHolder&) = delete;

  T Get() const {
    CXPLockGuard guard(m_lock);
    return m_value;
  }
  void Get(T& out) const {
    CXPLockGuard guard(m_lock);
    out = m_value;
  }
  void Set(const T& value) {
    T next(value);  // copied, and the old value freed, outside the lock
    {
      CXPLockGuard guard(m_lock);
      std::swap(m_value, next);
    }
  }

 private:
  mutable CXPLock m_lock;
  T m_value KYZ_GUARDED_BY(m_lock);
};

}  // namespace av
}  // namespace nskyz
