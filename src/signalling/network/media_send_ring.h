// media_send_ring.h: CMediaSendRing, the road of media datagrams from the engine's sending thread to
// the network task: fixed slots made at set-up, filled on the sending side, drained on the task, and
// one wake-up per batch (an eventfd the task's select loop watches), so a frame costs the sending
// thread neither an allocation nor a queued call.
// Threads: Put from any thread (senders share a lock of their own, which the task never takes);
// Drain on the network task only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

class CMediaSendRing {
 public:
  static constexpr uint32_t kSlots = 64;        // 1.28 s of 20 ms frames
  static constexpr uint32_t kSlotBytes = 1500;  // a voice datagram with its heads, with room to spare

  CMediaSendRing();
  ~CMediaSendRing();
  CMediaSendRing(const CMediaSendRing&) = delete;
  CMediaSendRing& operator=(const CMediaSendRing&) = delete;

  // The descriptor that turns readable when packets wait; -1 when none could be had (Put refuses then).
  int Fd() const { return m_fd; }
  // False when the packet is longer than a slot, the ring is full or it has no descriptor: the
  // caller sends it its own way.
  bool Put(const uint8_t* data, uint32_t length);
  // Takes the wake-up, then hands each waiting packet to fn(data, length) in order; the count.
  template <class Fn>
  uint32_t Drain(Fn&& fn) {
    TakeWakeup();
    uint32_t tail = m_tail.load(std::memory_order_relaxed);
    const uint32_t head = m_head.load(std::memory_order_seq_cst);
    uint32_t n = 0;
    for (; tail != head; ++tail, ++n) {
      const Slot& s = m_slots[tail % kSlots];
      fn(s.bytes, s.length);
      m_tail.store(tail + 1, std::memory_order_release);
    }
    return n;
  }

 private:
  struct Slot {
    uint32_t length = 0;
    uint8_t bytes[kSlotBytes];
  };
  void TakeWakeup();

  std::unique_ptr<Slot[]> m_slots;
  std::atomic<uint32_t> m_head{0};  // slots filled so far (written under m_putLock)
  std::atomic<uint32_t> m_tail{0};  // slots drained so far (the task's)
  std::atomic<bool> m_wakePending{false};
  nskyz::av::CXPLock m_putLock;  // guards filling a slot and moving m_head, between senders
  int m_fd;
};

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
