// tick_ring_buffer.h: a byte ring whose blocks carry the tick (time stamp) of the push that wrote them.
// A push larger than the free space drops the oldest bytes; a pop takes all it asks for or nothing.
// Threads: any thread may call any member; every RingBuffer of the process serialises on one
// process-wide lock, held only for the copy itself.
#pragma once

#include <cstdint>
#include <memory>

namespace PX {

class RingBuffer {
 public:
  // An empty ring of `capacity` bytes; blockSize 0 keeps no ticks. A ring whose memory cannot be
  // had holds 0 bytes.
  RingBuffer(int capacity, int blockSize);
  ~RingBuffer();
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;

  // Copies n bytes in (nothing for n below 1 or above the capacity), dropping the oldest bytes when
  // fewer than n are free, and stamps with tick each block whose first byte it writes.
  void Push(const void* data, int n, uint32_t tick);
  // All or nothing: true when n >= 1 bytes were readable and were copied out.
  bool Pop(void* dst, int n);
  // As Pop; tick receives the stamp of the block holding the first byte (0 without ticks).
  bool Pop(void* dst, int n, uint32_t* tick);
  // As Pop without moving the read position.
  bool Look(void* dst, int n);
  // Drops up to n readable bytes (nothing for n below 1).
  void Discard(int n);
  int RemainRead();
  int RemainWrite();
  // Empty, positions 0, ticks 0.
  void Clear();
  int Capacity() const { return m_nCapacity; }

 private:
  int Readable() const;
  void CopyOut(void* dst, int n) const;
  void Stamp(int fromByte, int toByte, uint32_t tick);

  int32_t m_nRead = 0;
  int32_t m_nWrite = 0;
  bool m_bEmpty = true;  // read == write means empty while set, full while clear
  int32_t m_nCapacity = 0;
  std::unique_ptr<unsigned char[]> m_pData;
  std::unique_ptr<uint32_t[]> m_pTicks;
  int32_t m_nBlockCount = 0;
  int32_t m_nBlockSize = 0;
};

}  // namespace PX
