/*
 * Turns the command 0x01 request into body bytes and the 0x02 body into a response. The request's
 * TLVs are framed when they are set, so encoding merely joins finished entries between the fixed
 * fields. Decoding reads strictly in wire order and stops at the first short read, since each
 * later position depends on the lengths before it.
 */
#include "room/app/cs_cmd_0x01_0x02.h"

#include <cstring>

namespace nskyz {
namespace av {
namespace multi {
namespace app {
namespace CsCmd0x01_0x02 {

namespace {
constexpr uint8_t kNetOrder = 1;
constexpr uint8_t kAdvance = 1;
constexpr uint32_t kTlvHeadBytes = 4;
constexpr uint32_t kAddressBytes = 4;

void PutU16(unsigned char* out, uint16_t v) {
  out[0] = static_cast<unsigned char>(v >> 8);
  out[1] = static_cast<unsigned char>(v);
}
}  // namespace

bool Request::SetTlv(uint16_t tag, const void* value, uint32_t length) {
  // The length field has 16 bits; a longer value would be cut to a wrong length and shift
  // everything after it.
  if (length > kMaxTlvValueBytes) return false;
  // Tag 1 with the single byte 1 becomes 00 01 00 01 01: tag, length, value.
  std::vector<unsigned char> bytes(kTlvHeadBytes + length);
  PutU16(bytes.data(), tag);
  PutU16(bytes.data() + 2, static_cast<uint16_t>(length));
  // An empty value may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (length > 0) std::memcpy(bytes.data() + kTlvHeadBytes, value, length);
  tlvs[tag].assign(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

bool Request::SetTlvU32(uint16_t tag, uint32_t value) {
  const unsigned char be[4] = {static_cast<unsigned char>(value >> 24),
                               static_cast<unsigned char>(value >> 16),
                               static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return SetTlv(tag, be, sizeof(be));
}

bool Request::SetTlvU64(uint16_t tag, uint64_t value) {
  unsigned char be[8];
  // The shift runs from 56 down to 0, so the highest byte comes first.
  for (int i = 0; i < 8; ++i) be[i] = static_cast<unsigned char>(value >> (56 - 8 * i));
  return SetTlv(tag, be, sizeof(be));
}

void Codec::SetCodeStruct() {
  Request* r = m_pSendST.Get();
  CBIPack& o = m_packOut;
  o.Adduint16(r->wRelationType, kNetOrder);
  o.Adduint32(r->dwTimestamp, kNetOrder);
  o.Adduint16(static_cast<uint16_t>(r->tlvs.size()), kNetOrder);
  // The map iterates by ascending tag, which gives the wire order whatever the order of the SetTlv
  // calls.
  for (const auto& tlv : r->tlvs) o.AddBuf(tlv.second.data, tlv.second.len);
  o.Adduint32(r->dwRequestIndex, kNetOrder);
}

void Codec::SetDecodeStruct(Request* /*request*/) {
  Response* r = m_pRecvST.Get();
  CBIPack& in = m_packIn;
  uint8_t keyLength = 0;
  if (!in.Getuint8(&keyLength, kAdvance)) {
    m_bSuccess = false;
    return;
  }
  if (keyLength > 0) {
    // The length is one byte, so 255 bytes hold the longest key.
    unsigned char key[255];
    if (!in.GetBuf(key, keyLength, kAdvance)) {
      m_bSuccess = false;
      return;
    }
    r->bufRoomKey.assign(key, keyLength);
    if (!r->bufRoomKey.data) {
      m_bSuccess = false;
      return;
    }
  }
  if (!(in.Getuint8(&r->cField1, kAdvance) && in.Getuint8(&r->cField2, kAdvance) &&
        in.Getuint16(&r->wField1, kNetOrder, kAdvance) && in.Getuint16(&r->wField2, kNetOrder, kAdvance) &&
        in.Getuint8(&r->cServerCount, kAdvance))) {
    m_bSuccess = false;
    return;
  }
  // Sized before the reads: if the data ends early, the servers not reached keep their default
  // values. A count of 0 is no decoding error here; the job treats an empty list as a failed
  // answer.
  r->servers.assign(r->cServerCount, RoomServerInfo());
  for (RoomServerInfo& server : r->servers) {
    uint8_t flags = 0;
    unsigned char address[kAddressBytes];
    if (!(in.GetBuf(address, kAddressBytes, kAdvance) && in.Getuint16(&server.port, kNetOrder, kAdvance) &&
          in.Getuint8(&flags, kAdvance))) {
      m_bSuccess = false;
      return;
    }
    std::memcpy(&server.ip, address, kAddressBytes);  // arrival order is network order
    // Flags 0x81 set both marks, 0x80 only isOc; the bits between are ignored.
    server.isTcp = flags & 0x01;
    server.isOc = (flags >> 7) & 0x01;
  }
  if (!in.Getuint32(&r->dwHashType, kNetOrder, kAdvance)) m_bSuccess = false;
}

}  // namespace CsCmd0x01_0x02
}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
