// room_stream_cutter.h: RoomStreamCutter cuts the bytes of one room TCP connection into packets the
// way the client's room channel does: a 9-byte head, the room length rule on exactly those bytes,
// and a broken stream (the connection is to be closed) when the rule fails or gives a length below
// the head or of 1 MiB or more.
// Threads: one cutter per connection, on the server thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nskyz {
namespace testservice {

class RoomStreamCutter {
 public:
  enum Result { kNeedMore, kPacket, kBroken };

  void Append(const uint8_t* bytes, size_t n) { m_pending.insert(m_pending.end(), bytes, bytes + n); }
  // The next whole packet, kNeedMore when it has not fully arrived, or kBroken (for good).
  Result Next(std::vector<uint8_t>& packet);
  size_t PendingBytes() const { return m_pending.size(); }

 private:
  std::vector<uint8_t> m_pending;
  bool m_broken = false;
};

}  // namespace testservice
}  // namespace nskyz
