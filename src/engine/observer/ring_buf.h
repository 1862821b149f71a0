// ring_buf.h: the engine's byte FIFO, with the Apm ring's rules. It never grows and never blocks: a
// read takes what is there up to the request, a write stores what fits, and only WriteBufferWithFlush
// makes room by dropping the oldest bytes. A ring is created by Init and lives until the object goes.
// It keeps its own bytes, so that a reader can look at buffered bytes where they lie.
// Threads: no lock of its own; its owner serialises every call (the data observer under the lock of
// the source that owns the ring, the codec translator under its object lock).
#pragma once

#include <cstdint>
#include <memory>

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

  // The oldest n buffered bytes where they lie, when they lie in one piece (no wrap between them);
  // else null. They stay buffered.
  uint8_t* PeekContiguous(int n);
  // Drops up to n of the oldest buffered bytes; the count dropped, -1 without a ring or for n below
  // 1 or above the capacity.
  int Skip(int n);

 private:
  int Readable() const { return m_bWrapped ? m_nbufTotalSize - m_nRead + m_nWrite : m_nWrite - m_nRead; }
  void AdvanceRead(int count);
  void AdvanceWrite(int count);

  std::unique_ptr<uint8_t[]> m_pData;
  int m_nbufTotalSize = 0;
  int m_nRead = 0;
  int m_nWrite = 0;
  bool m_bWrapped = false;  // the writer is one lap ahead of the reader
};

}  // namespace PX
