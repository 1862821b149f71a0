// rs_data_group_send.h: the FEC block, the wire unit that carries one parity packet of a
// Reed-Solomon group inside a FEC packet (type 2 of the packet format), and its writer.
// Layout (big-endian): 01 "R" "S", L (2 bytes, 1 to 1011), index, N, M, sequence number (2 bytes:
// that of data packet index - N of the group), L parity bytes, "C" "D": L + 12 bytes.
// Threads: no state; any thread.
#pragma once

#include <cstdint>

#include "packet/fec/fec_header.h"

namespace PX {

constexpr int kFECBlockHeaderBytes = 10;
constexpr int kFECBlockOverhead = 12;  // header and the two end markers

class CRSDataGroupSend {
 public:
  // Writes the block of len parity bytes into out, which holds at least len + 12 bytes. Byte 0 is
  // always 0x01 (the header's type is not used).
  static void vFmtEncodeHeader(FECHeader header, int len, uint8_t* out, const uint8_t* payload);
};

}  // namespace PX
