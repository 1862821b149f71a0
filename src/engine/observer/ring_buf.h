// ring_buf.h: the engine's byte FIFO over an Apm ring. It never grows and never blocks: a read takes
// what is there up to the request, a write stores what fits, and only WriteBufferWithFlush makes room
// by dropping the oldest bytes. A ring is created by Init and lives until the object goes.
// Threads: no lock of its own; its owner serialises every call (the data observer under the lock of
// the source that owns the ring, the codec translator under its object lock).
#pragma once

#include <cstdint>

struct ApmBuffer;

namespace PX {

class CRingBuf {
 public:
  CRingBuf() = default;
  ~CRingBuf();
  CRingBuf(const CRingBuf&) = delete;
  CRingBuf& operator=(const CRingBuf&) = delete;

  // Creates an empty, zeroed ring of size bytes; 0, or -1 when one exists already or the memory
  // cannot be had.
  int Init(int size);
  // The same size keeps the ring and its bytes (logged); another size drops them and runs Init.
  int ReInit(int size);

  // Up to n buffered bytes in FIFO order; the count read. -1 without a ring, or for n below 1 or
  // above the capacity.
  int ReadBuffer(uint8_t* dst, int n);
  // What fits of n bytes; the count written. -1 without a ring, or for n below 0 or above the
  // capacity.
  int WriteBuffer(const uint8_t* src, int n);
  // Writes all n bytes, first dropping the oldest ones that would not leave room; n or -1 (without a
  // ring, or n above the capacity, nothing changes).
  int WriteBufferWithFlush(const uint8_t* src, int n);

  // Bytes held; 0 without a ring.
  int GetBufferedSize();
  bool IsEmpty();
  bool IsFull();
  // Capacity minus bytes held.
  int GetRoom();
  int GetCapacity() const { return m_nbufTotalSize; }
  // Empties the ring and zeroes its bytes; 0, or -1 without a ring.
  int Clear();

 private:
  ApmBuffer* m_ppbufInst = nullptr;
  int m_nbufTotalSize = 0;
};

}  // namespace PX
