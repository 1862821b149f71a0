#include "signalling/network/media_send_ring.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nskyz {
namespace av {
namespace multi {
namespace room {

CMediaSendRing::CMediaSendRing() : m_slots(new Slot[kSlots]), m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CMediaSendRing::~CMediaSendRing() {
  if (m_fd >= 0) close(m_fd);
}

bool CMediaSendRing::Put(const uint8_t* data, uint32_t length) {
  if (m_fd < 0 || data == nullptr || length == 0 || length > kSlotBytes) return false;
  {
    nskyz::av::CXPLockGuard guard(m_putLock);
    const uint32_t head = m_head.load(std::memory_order_relaxed);
    if (head - m_tail.load(std::memory_order_acquire) >= kSlots) return false;
    Slot& s = m_slots[head % kSlots];
    s.length = length;
    memcpy(s.bytes, data, length);
    m_head.store(head + 1, std::memory_order_seq_cst);
  }
  // One wake-up until the task has taken it: a batch of packets costs one system call.
  if (!m_wakePending.exchange(true, std::memory_order_seq_cst)) {
    const uint64_t one = 1;
    while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  return true;
}

void CMediaSendRing::TakeWakeup() {
  uint64_t count;
  while (read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
  // Cleared before the slots are looked at: a packet put after this wakes the task again.
  m_wakePending.store(false, std::memory_order_seq_cst);
}

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
