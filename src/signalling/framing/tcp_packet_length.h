// tcp_packet_length.h: TcpGetPacketLength1, the rule that cuts the room server's TCP stream into
// packets of either framing. The room's TCP channel reads a 9-byte head of each packet, asks the
// rule for the whole packet's length from exactly those bytes, and closes the connection when the
// rule fails or gives a length below the head (kTcpPacketHeadBytes) or of 1 MiB or more.
// Threads: a plain function; any thread.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {
namespace multi {
namespace room {

constexpr uint32_t kTcpPacketHeadBytes = 9;

// From the first 9 bytes: 0x28 gives head length + body length + 10 (summed in 64 bits; a sum of
// 1 MiB or more is refused here, before it could wrap), 0x02 gives the u16 at offset 1. Fewer than
// 9 bytes, a null pointer or any other first byte: false (the last with the failed-check line).
unsigned char TcpGetPacketLength1(const unsigned char* data, unsigned int length, unsigned int& totalLength);

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
