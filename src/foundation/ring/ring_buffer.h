// ring_buffer.h: a locked byte ring between an audio callback and the thread that consumes its data.
// Threads: Push, Pop and Clear may be called from any thread (one producer and one consumer are
// safe); the length queries read without the lock and may be stale by one operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class CRingBuffer {
 public:
  // An empty ring holding at most `capacity` bytes; a ring whose buffer cannot be allocated holds 0.
  explicit CRingBuffer(uint32_t capacity);
  ~CRingBuffer();
  CRingBuffer(const CRingBuffer&) = delete;
  CRingBuffer& operator=(const CRingBuffer&) = delete;

  // Copies all n bytes in and returns n when n >= 1 and that much is free; otherwise 0.
  uint32_t Push(const void* data, uint32_t n);
  // Copies n bytes out and returns n when n >= 1 and that much is stored; otherwise 0.
  uint32_t Pop(void* buffer, uint32_t n);
  uint32_t GetLenght() const;
  uint32_t GetRemain() const;
  bool IsEmpty() const { return GetLenght() == 0; }
  void Clear();

 private:
  // One byte always stays free to tell full from empty.
  uint32_t m_size = 0;
  std::atomic<uint32_t> m_read{0};
  std::atomic<uint32_t> m_write{0};
  std::unique_ptr<uint8_t[]> m_buffer;
  // Guards the buffer contents and the index updates of Push, Pop and Clear.
  CXPLock m_lock;
};

}  // namespace av
}  // namespace nskyz
