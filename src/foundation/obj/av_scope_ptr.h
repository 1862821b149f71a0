// av_scope_ptr.h: the strong pointer over any counted type whose AddRef returns the new count.
// Threads: one pointer value belongs to one thread at a time; the counts it touches are atomic.
#pragma once

#include <cstdint>
#include <utility>

namespace nskyz {
namespace av {
// Tag for the constructor that creates a new T and adopts the creator's reference.
struct ScopePtrNew {};
}  // namespace av
}  // namespace nskyz

template <class T>
class AVScopePtr {
 public:
  AVScopePtr() = default;
  explicit AVScopePtr(nskyz::av::ScopePtrNew) : m_ptr(new T()) {}
  AVScopePtr(T* p) { Assign(p); }  // NOLINT: implicit like a raw pointer
  AVScopePtr(const AVScopePtr& other) { Assign(other.m_ptr); }
  AVScopePtr(AVScopePtr&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
  template <class U>
  AVScopePtr(const AVScopePtr<U>& other) {  // NOLINT: derived to base
    Assign(other.get());
  }
  ~AVScopePtr() { reset(); }

  AVScopePtr& operator=(T* p) {
    if (p != m_ptr) {
      T* old = m_ptr;
      m_ptr = nullptr;
      Assign(p);
      if (old) old->Release();
    }
    return *this;
  }
  AVScopePtr& operator=(const AVScopePtr& other) { return *this = other.m_ptr; }
  AVScopePtr& operator=(AVScopePtr&& other) noexcept {
    if (this != &other) {
      T* old = m_ptr;
      m_ptr = other.m_ptr;
      other.m_ptr = nullptr;
      if (old) old->Release();
    }
    return *this;
  }

  void reset() {
    T* old = m_ptr;
    m_ptr = nullptr;
    if (old) old->Release();
  }
  // Takes over a reference the caller owns, without AddRef. When it is the held object, the
  // pointer now owns two references for one pointer, so one goes.
  void Attach(T* p) {
    T* old = m_ptr;
    m_ptr = p;
    if (old) old->Release();
  }
  // Gives up the held reference to the caller.
  T* Detach() {
    T* p = m_ptr;
    m_ptr = nullptr;
    return p;
  }

  T* get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  bool operator==(const T* p) const { return m_ptr == p; }
  bool operator!=(const T* p) const { return m_ptr != p; }

 private:
  // Dying-object rule: a count of 1 or less after AddRef means the object is being deleted on
  // another thread; hold nothing then, and leave the increment alone.
  void Assign(T* p) {
    if (p && p->AddRef() > 1) m_ptr = p;
  }

  T* m_ptr = nullptr;
};
