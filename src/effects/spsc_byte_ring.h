// spsc_byte_ring.h: a lock-free byte ring between one producer thread and one consumer thread, the
// way frames cross from a player's or recorder's own thread to an audio callback and back. Writes
// and reads are all or nothing, so a ring of whole records stays aligned on record boundaries.
// Threads: Write and the room query belong to the producer, Read, Skip and the fill query to the
// consumer; Init before either side runs. Neither side allocates, locks or waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace PX {

class CSpscByteRing {
 public:
  CSpscByteRing() = default;
  CSpscByteRing(const CSpscByteRing&) = delete;
  CSpscByteRing& operator=(const CSpscByteRing&) = delete;

  // Sizes an empty ring of capacity bytes (a second call keeps the first ring); false when the
  // memory cannot be had or capacity is below 1.
  bool Init(int capacity);
  bool IsReady() const { return m_pData != nullptr; }
  int GetCapacity() const { return m_nCapacity; }

  // Producer: copies all n bytes in, or nothing when fewer are free; true when written.
  bool Write(const void* src, int n);
  // Producer: bytes free.
  int GetRoom() const;
  // Consumer: copies n bytes out, or nothing when fewer are held; true when read.
  bool Read(void* dst, int n);
  // Consumer: drops n bytes, or nothing when fewer are held.
  bool Skip(int n);
  // Consumer: bytes held.
  int GetFilled() const;
  // Either side, while the other one does not run: empties the ring.
  void Reset();

 private:
  void CopyIn(uint64_t at, const uint8_t* src, int n);
  void CopyOut(uint64_t at, uint8_t* dst, int n) const;

  std::unique_ptr<uint8_t[]> m_pData;
  int m_nCapacity = 0;
  // Bytes ever written and read; their difference is the fill. Each is stored by its own side only.
  std::atomic<uint64_t> m_nWritten{0};
  std::atomic<uint64_t> m_nRead{0};
};

}  // namespace PX
