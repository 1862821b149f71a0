// av_value_holder.h: a value with its own lock. Readers get copies taken under the lock, so a holder
// may be read on any thread while its owner replaces the value.
// Threads: every member may be called from any thread.
#pragma once

#include <mutex>
#include <utility>

namespace nskyz {
namespace av {

template <class T>
class AVValueHolder {
 public:
  AVValueHolder() = default;
  AVValueHolder(const AVValueHolder&) = delete;
  AVValueHolder& operator=(const AVValueHolder&) = delete;

  T Get() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_value;
  }
  void Get(T& out) const {
    std::lock_guard<std::mutex> guard(m_lock);
    out = m_value;
  }
  void Set(const T& value) {
    T next(value);  // copied, and the old value freed, outside the lock
    {
      std::lock_guard<std::mutex> guard(m_lock);
      std::swap(m_value, next);
    }
  }

 private:
  mutable std::mutex m_lock;  // guards m_value
  T m_value;
};

}  // namespace av
}  // namespace nskyz
