// scope_holder.h: a counted holder that points at one owner object and is cleared by the owner's
// destructor; bound calls aimed at it see IsValid() false once the owner is gone.
// Threads: Clear() runs on the owner's thread (its destructor); IsValid()/GetObject() may be read from
// any thread, the pointer is atomic. RefBase is the counting base the holder derives from.
// kAddRef true: the holder keeps a counted reference on the object (T offers AddRef/Release);
// false: it points back without counting (the usual case, an owner holding its own holder).
#pragma once

#include <atomic>

namespace nskyz {
namespace av {

template <class T, bool kAddRef, class RefBase>
class CScopeHolder : public RefBase {
 public:
  explicit CScopeHolder(T* object = nullptr) : m_object(object) {
    if constexpr (kAddRef) {
      if (object) object->AddRef();
    }
  }
  ~CScopeHolder() override { Clear(); }
  CScopeHolder(const CScopeHolder&) = delete;
  CScopeHolder& operator=(const CScopeHolder&) = delete;

  // True while an object is held; the base's virtual, and a const form for const holders.
  bool IsValid() override { return m_object.load(std::memory_order_acquire) != nullptr; }
  bool IsValid() const { return m_object.load(std::memory_order_acquire) != nullptr; }

  T* GetObject() const { return m_object.load(std::memory_order_acquire); }

  void SetObject(T* object) {
    if constexpr (kAddRef) {
      if (object) object->AddRef();
    }
    T* old = m_object.exchange(object, std::memory_order_acq_rel);
    if constexpr (kAddRef) {
      if (old) old->Release();
    }
  }
  void Clear() { SetObject(nullptr); }

 private:
  std::atomic<T*> m_object;
};

}  // namespace av
}  // namespace nskyz
