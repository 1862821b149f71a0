// st_obj.h: tag_st_obj, the reference-counted base of the protocol's plain records, and
// tag_pt_obj, the record base the command codecs work on.
// Threads: the count is atomic, so a record may be shared between task threads by reference;
// its fields belong to whoever holds the record.
#pragma once

#include <atomic>
#include <cstdint>

namespace nskyz {
namespace av {

class CXPLockRW;

struct tag_st_obj {
  tag_st_obj();
  tag_st_obj(const tag_st_obj&) = delete;
  tag_st_obj& operator=(const tag_st_obj&) = delete;
  virtual ~tag_st_obj();

  // Returns the new count. With a lock attached, takes its read side first.
  int32_t AddRef();
  // As AddRef, taking the write side of an attached lock.
  int32_t AddRef_w();
  // Returns 1 when this call deleted the record, else 0.
  int32_t Release();
  void setrwlock(CXPLockRW* lock) { m_pLock = lock; }
  int32_t GetRefCount() const { return m_nRef.load(std::memory_order_relaxed); }

 private:
  CXPLockRW* m_pLock;  // not owned; nothing in the library attaches one today
  std::atomic<int32_t> m_nRef;
};

struct tag_pt_obj : tag_st_obj {};

}  // namespace av
}  // namespace nskyz
