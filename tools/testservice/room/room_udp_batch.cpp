/*
 * Moves datagrams through arrays sized once in the constructor: slot i of the receive side ties
 * together one buffer, address and header, while outgoing bytes share one store that queued
 * entries refer to by offset. Flush must run after the last Queue, or a partly filled queue stays
 * unsent.
 */
#include "tools/testservice/room/room_udp_batch.h"

#include <errno.h>

namespace nskyz {
namespace testservice {

RoomUdpBatch::RoomUdpBatch(int fd)
    : m_fd(fd),
      m_slots(kSlots * kSlotBytes),
      m_from(kSlots),
      m_inVec(kSlots),
      m_in(kSlots),
      m_outVec(kMaxQueued),
      m_out(kMaxQueued) {
  m_outBytes.reserve(kMaxQueued * 256);
  m_queued.reserve(kMaxQueued);
}

size_t RoomUdpBatch::Receive() {
  for (size_t i = 0; i < kSlots; ++i) {
    m_inVec[i] = iovec{m_slots.data() + i * kSlotBytes, kSlotBytes};
    // The kernel overwrites msg_namelen and msg_len, so the headers are rebuilt before each call.
    m_in[i] = mmsghdr{};
    m_in[i].msg_hdr.msg_name = &m_from[i];
    m_in[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    m_in[i].msg_hdr.msg_iov = &m_inVec[i];
    m_in[i].msg_hdr.msg_iovlen = 1;
  }
  int got;
  do {
    got = recvmmsg(m_fd, m_in.data(), static_cast<unsigned>(kSlots), MSG_DONTWAIT, nullptr);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? 0 : static_cast<size_t>(got);
}

void RoomUdpBatch::Queue(const sockaddr_in& to, const uint8_t* data, size_t size) {
  // Flushing comes before the offset is taken, because Flush empties m_outBytes.
  if (m_queued.size() == kMaxQueued) Flush();
  const size_t offset = m_outBytes.size();
  m_outBytes.insert(m_outBytes.end(), data, data + size);
  m_queued.push_back(Queued{to, offset, size});
}

void RoomUdpBatch::Flush() {
  const size_t count = m_queued.size();
  // Addresses are taken only now: the byte store may have moved while it grew.
  for (size_t i = 0; i < count; ++i) {
    Queued& q = m_queued[i];
    m_outVec[i] = iovec{m_outBytes.data() + q.offset, q.size};
    m_out[i] = mmsghdr{};
    m_out[i].msg_hdr.msg_name = &q.to;
    m_out[i].msg_hdr.msg_namelen = sizeof q.to;
    m_out[i].msg_hdr.msg_iov = &m_outVec[i];
    m_out[i].msg_hdr.msg_iovlen = 1;
  }
  size_t done = 0;
  while (done < count) {
    // With 10 queued and the fifth refused, the first call returns 4, the next fails and skips
    // one, and the third starts at the sixth.
    const int sent = sendmmsg(m_fd, m_out.data() + done, static_cast<unsigned>(count - done), MSG_DONTWAIT);
    if (sent <= 0) {
      if (sent == 0 || errno != EINTR) ++done;  // the first one left was refused: dropped
      continue;
    }
    done += static_cast<size_t>(sent);
  }
  m_queued.clear();
  m_outBytes.clear();
}

}  // namespace testservice
}  // namespace nskyz
