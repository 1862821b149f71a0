// ref_count.h: the counting root of task threads, timers, call proxies and call arguments.
// Threads: CRefCount counts with plain (non-atomic read-modify-write) arithmetic and belongs to one
// thread; CRefCountSafe counts atomically, so its references may be taken and dropped on any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace nskyz {
namespace av {

class CRefCount {
 public:
  CRefCount() = default;
  CRefCount(const CRefCount&) = delete;
  CRefCount& operator=(const CRefCount&) = delete;

  // Returns the new count.
  virtual int32_t AddRef() {
    const int32_t n = m_refCount.load(std::memory_order_relaxed) + 1;
    m_refCount.store(n, std::memory_order_relaxed);
    return n;
  }
  // Returns 1 for the call that deleted the object, otherwise 0.
  virtual int32_t Release() {
    const int32_t n = m_refCount.load(std::memory_order_relaxed) - 1;
    m_refCount.store(n, std::memory_order_relaxed);
    if (n == 0) {
      delete this;
      return 1;
    }
    return 0;
  }
  // The object a queued bound call must hold while it waits.
  virtual CRefCount* SafeInstance() { return this; }
  // Whether a bound call may still call through this target.
  virtual bool IsValid() { return true; }

 protected:
  virtual ~CRefCount() = default;
  // A snapshot of the count, for consistency checks only.
  int32_t RefCountSnapshot() const { return m_refCount.load(std::memory_order_acquire); }

  // Stored as an atomic so both families share the field; the plain family uses it unfenced.
  std::atomic<int32_t> m_refCount{1};  // the creator holds the first reference
};

class CRefCountSafe : public CRefCount {
 public:
  int32_t AddRef() override { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t Release() override {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return 1;
    }
    return 0;
  }

 protected:
  ~CRefCountSafe() override = default;
};

}  // namespace av
}  // namespace nskyz
