// room_udp_batch.h: RoomUdpBatch, the loopback room server's batched UDP path: the datagrams
// waiting on its socket are read many at a time (recvmmsg), and the datagrams their scripts send are
// queued and sent many at a time (sendmmsg), in the order they were queued. A few hundred members
// then cost a few system calls per batch instead of two or three per packet.
// Threads: owned and used by the room server's thread only.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nskyz {
namespace testservice {

class RoomUdpBatch {
 public:
  static constexpr size_t kSlots = 32;         // datagrams read per call
  static constexpr size_t kSlotBytes = 65536;  // above the largest UDP payload: nothing is cut
  static constexpr size_t kMaxQueued = 256;    // datagrams sent per call

  explicit RoomUdpBatch(int fd);
  RoomUdpBatch(const RoomUdpBatch&) = delete;
  RoomUdpBatch& operator=(const RoomUdpBatch&) = delete;

  // Reads up to kSlots waiting datagrams; how many (0 when none is waiting). They stay readable
  // until the next call.
  size_t Receive();
  const uint8_t* Data(size_t i) const { return m_slots.data() + i * kSlotBytes; }
  size_t Size(size_t i) const { return m_in[i].msg_len; }
  const sockaddr_in& From(size_t i) const { return m_from[i]; }

  // Queues a copy of a datagram to `to`; the queue is sent at once when it is full.
  void Queue(const sockaddr_in& to, const uint8_t* data, size_t size);
  // Sends what is queued. A datagram the socket refuses is dropped, as a refused sendto drops it.
  void Flush();

 private:
  struct Queued {
    sockaddr_in to;
    size_t offset;
    size_t size;
  };

  int m_fd;
  std::vector<uint8_t> m_slots;
  std::vector<sockaddr_in> m_from;
  std::vector<iovec> m_inVec;
  std::vector<mmsghdr> m_in;
  std::vector<uint8_t> m_outBytes;
  std::vector<Queued> m_queued;
  std::vector<iovec> m_outVec;
  std::vector<mmsghdr> m_out;
};

}  // namespace testservice
}  // namespace nskyz
