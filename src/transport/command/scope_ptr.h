// scope_ptr.h: CScopePtr, the counted pointer of the binary records (anything with AddRef/Release).
// Threads: a pointer object belongs to one thread; the records it points to count atomically.
#pragma once

#include <utility>

namespace nskyz {
namespace av {

template <typename T>
class CScopePtr {
 public:
  CScopePtr() : m_p(nullptr) {}
  // Takes a reference of its own.
  CScopePtr(T* p) : m_p(p) {  // NOLINT(google-explicit-constructor): assignment-like by design
    if (m_p) m_p->AddRef();
  }
  CScopePtr(const CScopePtr& other) : CScopePtr(other.m_p) {}
  CScopePtr(CScopePtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  ~CScopePtr() { Reset(); }

  CScopePtr& operator=(T* p) {
    if (p) p->AddRef();  // before the release, so self-assignment is safe
    T* old = m_p;
    m_p = p;
    if (old) old->Release();
    return *this;
  }
  CScopePtr& operator=(const CScopePtr& other) { return *this = other.m_p; }
  CScopePtr& operator=(CScopePtr&& other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }

  // Adopts a reference the caller already owns (no AddRef).
  void Attach(T* p) {
    Reset();
    m_p = p;
  }
  // Hands the held reference to the caller.
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  void Reset() {
    T* old = m_p;
    m_p = nullptr;
    if (old) old->Release();
  }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p;
};

}  // namespace av
}  // namespace nskyz
