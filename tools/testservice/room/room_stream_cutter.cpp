/*
 * Cuts packets off the front of the bytes Append gathered, one per call, so a caller repeats Next
 * until it returns something other than kPacket.
 */
#include "tools/testservice/room/room_stream_cutter.h"

#include "signalling/framing/room_framing.h"
#include "signalling/framing/tcp_packet_length.h"

namespace nskyz {
namespace testservice {

RoomStreamCutter::Result RoomStreamCutter::Next(std::vector<uint8_t>& packet) {
  using av::multi::room::kTcpPacketHeadBytes;
  if (m_broken) return kBroken;
  if (m_pending.size() < kTcpPacketHeadBytes) return kNeedMore;
  unsigned int total = 0;
  // A total of 0 let through would yield empty packets without consuming a byte, and so without
  // end.
  if (!av::multi::room::TcpGetPacketLength1(m_pending.data(), kTcpPacketHeadBytes, total) ||
      total < kTcpPacketHeadBytes || total >= av::roomframing::kMaxTcpPacketBytes) {
    m_broken = true;
    m_pending.clear();
    return kBroken;
  }
  if (m_pending.size() < total) return kNeedMore;
  packet.assign(m_pending.begin(), m_pending.begin() + total);
  m_pending.erase(m_pending.begin(), m_pending.begin() + total);
  return kPacket;
}

}  // namespace testservice
}  // namespace nskyz
