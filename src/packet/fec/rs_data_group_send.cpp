/*
 * Serialises one parity packet into the marked, big-endian block that the receive side parses.
 */
#include "packet/fec/rs_data_group_send.h"

#include <cstring>

#include "packet/format/byte_order.h"

namespace PX {

void CRSDataGroupSend::vFmtEncodeHeader(FECHeader header, int len, uint8_t* out, const uint8_t* payload) {
  if (!out || len < 0) return;
  out[0] = kRSTypeReedSolomon;
  out[1] = 'R';
  out[2] = 'S';
  // L comes from the header while the end markers are placed by len, so the two must be equal for
  // a reader to find them.
  StoreBe16(out + 3, header.usLen);
  out[5] = header.ucId;
  out[6] = header.ucN;
  out[7] = header.ucM;
  StoreBe16(out + 8, header.usSn);
  if (len > 0 && payload) memcpy(out + kFECBlockHeaderBytes, payload, static_cast<size_t>(len));
  out[kFECBlockHeaderBytes + len] = 'C';
  out[kFECBlockHeaderBytes + len + 1] = 'D';
}

}  // namespace PX
