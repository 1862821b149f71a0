// ref_obj.h: the engine's reference-counted objects and the holder of one reference.
// A new object starts at count 0; its creator takes the first reference. The final Release
// destroys the object through its virtual destructor.
// Threads: AddRef and Release may be called from any thread (atomic counts); everything else of a
// shared object belongs to whoever its owner says.
#pragma once

#include <atomic>
#include <cstdint>

namespace PX {

class CRefObj {
 public:
  CRefObj();
  virtual ~CRefObj();
  CRefObj(const CRefObj&) = delete;
  CRefObj& operator=(const CRefObj&) = delete;

  // The new count.
  virtual int64_t AddRef();
  // The new count; at 0 or below the object is destroyed.
  virtual int64_t Release();

  int64_t GetRefCount() const { return m_nRef.load(std::memory_order_acquire); }

  // Objects of the family alive in the process; for diagnostics only.
  static std::atomic<int32_t> m_nInstCnt;

 protected:
  // Lowers the count and returns the new one without destroying anything.
  int64_t DecRef() { return m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<int64_t> m_nRef{0};
};

// Holds one reference to a T (any type with AddRef and Release). Assignment takes a reference on
// the new object and releases the old one; Attach adopts a reference the caller already owns.
template <class T>
class CRefPtr {
 public:
  CRefPtr() = default;
  CRefPtr(T* p) : m_p(p) {  // NOLINT: implicit by design, like a raw pointer
    if (m_p) m_p->AddRef();
  }
  CRefPtr(const CRefPtr& o) : CRefPtr(o.m_p) {}
  CRefPtr(CRefPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  ~CRefPtr() { Reset(); }

  CRefPtr& operator=(T* p) {
    if (p) p->AddRef();
    T* old = m_p;
    m_p = p;
    if (old) old->Release();
    return *this;
  }
  CRefPtr& operator=(const CRefPtr& o) { return *this = o.m_p; }
  CRefPtr& operator=(CRefPtr&& o) noexcept {
    if (this != &o) {
      T* old = m_p;
      m_p = o.m_p;
      o.m_p = nullptr;
      if (old) old->Release();
    }
    return *this;
  }

  // Adopts p's reference (no AddRef) and releases the one held before.
  void Attach(T* p) {
    T* old = m_p;
    m_p = p;
    if (old) old->Release();
  }
  // Gives up the reference without releasing it.
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  void Reset() { Attach(nullptr); }

  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};

}  // namespace PX
