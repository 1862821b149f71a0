// udt_ref_count.h: reference counts and the strong pointer of the reliable-UDP layer.
// Threads: AddRef and Release are atomic and may be called from any thread; an object is deleted by
// whichever thread drops its last reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace udtns {

class VRefCount {
 public:
  VRefCount() = default;
  VRefCount(const VRefCount&) = delete;
  VRefCount& operator=(const VRefCount&) = delete;
  virtual ~VRefCount() = default;

  // Returns the new count.
  virtual uint32_t AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Returns 1 when this call ended the object (deleted it, or gave it back to its pool), else 0.
  virtual uint32_t Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      OnLastRelease();
      return 1;
    }
    return 0;
  }
  virtual void SafeInstance() {}
  virtual bool IsValid() { return true; }

 protected:
  // What the last Release does: a pooled object goes back to its pool instead.
  virtual void OnLastRelease() { delete this; }
  // A pooled object taken again holds one reference, its taker's.
  void ResetRefCount() { count_.store(1, std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> count_{1};  // a new object holds the creator's reference
};

class VRefCountSafe : public VRefCount {};

// Strong pointer. Constructing from a raw pointer adopts the reference the caller holds (a new
// object's initial one); copies add a reference and destruction drops one.
template <class T>
class VUDTPtr {
 public:
  VUDTPtr() = default;
  explicit VUDTPtr(T* adopt) : p_(adopt) {}
  VUDTPtr(const VUDTPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  VUDTPtr(VUDTPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  VUDTPtr& operator=(VUDTPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~VUDTPtr() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace udtns
