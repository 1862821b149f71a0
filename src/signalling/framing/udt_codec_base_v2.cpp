#include "signalling/framing/udt_codec_base_v2.h"

#include <cstring>

using nskyz::av::roomframing::kNetOrder;

void UDTCodecBase_V2::SetCodeStruct() {
  UDTCodecBaseEncode_V2* p = m_pSendST.Get();
  const uint64_t total = uint64_t{UDTCodecBaseEncode_V2::kFixedBytes} + p->bufExt.len + p->bufBody.len;
  if (!nskyz::av::roomframing::BeginBinaryPacket(m_packOut, total, p->wLength, "reliable-UDP v2 packet")) {
    m_bSuccess = false;
    return;
  }
  p->wExtLength = static_cast<uint16_t>(p->bufExt.len);
  nskyz::av::CBIPack& o = m_packOut;
  m_bSuccess = nskyz::av::roomframing::AddBinaryHead(o, *p) && o.Adduint32(p->dwRoomId, kNetOrder) &&
               o.Adduint32(p->dwLocation, kNetOrder) && o.Adduint16(p->wSendTimeLow, kNetOrder) &&
               o.Adduint64(p->ddwSendTime, kNetOrder) && o.Adduint8(p->cStreamType) &&
               o.Adduint32(p->dwStreamCounter, kNetOrder) && o.Adduint16(p->wExtLength, kNetOrder) &&
               nskyz::av::roomframing::AddBytes(o, p->bufExt) &&
               nskyz::av::roomframing::AddBytes(o, p->bufBody) && o.Adduint8(p->cEnd);
}

void UDTCodecBase_V2::SetDecodeStruct(UDTCodecBaseEncode_V2* /*send*/) {
  UDTCodecBaseDecode_V2* p = m_pRecvST.Get();
  nskyz::av::CBIPack& in = m_packIn;
  m_bSuccess = nskyz::av::roomframing::GetBinaryHead(in, *p) && in.Getuint32(&p->dwRoomId, kNetOrder, 1) &&
               in.Getuint32(&p->dwLocation, kNetOrder, 1) && in.Getuint16(&p->wSendTimeLow, kNetOrder, 1) &&
               in.Getuint64(&p->ddwSendTime, kNetOrder, 1) && in.Getuint8(&p->cStreamType, 1) &&
               in.Getuint32(&p->dwRecvCounter, kNetOrder, 1) && in.Getuint16(&p->wExtLength, kNetOrder, 1) &&
               nskyz::av::roomframing::ReadBytes(in, p->wExtLength, p->bufExt) &&
               nskyz::av::roomframing::ReadBodyToEnd(in, p->bufBody, p->cEnd);
}

namespace nskyz {
namespace av {
namespace roomframing {

namespace {

uint8_t* Put16(uint8_t* o, uint16_t v) {
  o[0] = static_cast<uint8_t>(v >> 8);
  o[1] = static_cast<uint8_t>(v);
  return o + 2;
}
uint8_t* Put32(uint8_t* o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  return o + 4;
}
uint8_t* Put64(uint8_t* o, uint64_t v) {
  for (int i = 0; i < 8; ++i) o[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
  return o + 8;
}
uint8_t* PutBytes(uint8_t* o, ByteSpan bytes) {
  if (bytes.len != 0) memcpy(o, bytes.data, bytes.len);
  return o + bytes.len;
}

}  // namespace

bool WriteUDTPacketV2(UDTCodecBaseEncode_V2& p, ByteSpan ext, ByteSpan body, uint8_t* out) {
  const uint64_t total = UDTPacketV2Bytes(ext.len, body.len);
  if (!FitsBinaryLength(total, "reliable-UDP v2 packet")) return false;
  p.wLength = static_cast<uint16_t>(total);
  p.wExtLength = static_cast<uint16_t>(ext.len);
  uint8_t* o = out;
  *o++ = p.cStart;
  o = Put16(o, p.wLength);
  o = Put32(o, p.dwSeq);
  o = Put16(o, p.wSubCmd);
  o = Put64(o, p.ddwTinyId);
  o = Put32(o, p.dwRoomId);
  o = Put32(o, p.dwLocation);
  o = Put16(o, p.wSendTimeLow);
  o = Put64(o, p.ddwSendTime);
  *o++ = p.cStreamType;
  o = Put32(o, p.dwStreamCounter);
  o = Put16(o, p.wExtLength);
  o = PutBytes(o, ext);
  o = PutBytes(o, body);
  *o = p.cEnd;
  return true;
}

bool ReadUDTPacketV2(const uint8_t* data, uint32_t length, UDTCodecBaseDecode_V2& p, ByteSpan& ext,
                     ByteSpan& body) {
  // The fixed fields, read as the codec reads them, one after the other.
  constexpr uint32_t kHeadBytes = UDTCodecBaseEncode_V2::kFixedBytes - 1;  // all but the end byte
  if (data == nullptr || length < kHeadBytes) return false;
  auto get16 = [data](uint32_t at) { return static_cast<uint16_t>(data[at] << 8 | data[at + 1]); };
  auto get32 = [data](uint32_t at) {
    return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 |
           data[at + 3];
  };
  auto get64 = [&get32](uint32_t at) { return uint64_t{get32(at)} << 32 | get32(at + 4); };
  p.cStart = data[0];
  p.wLength = get16(1);
  p.dwSeq = get32(3);
  p.wSubCmd = get16(7);
  p.ddwTinyId = get64(9);
  p.dwRoomId = get32(17);
  p.dwLocation = get32(21);
  p.wSendTimeLow = get16(25);
  p.ddwSendTime = get64(27);
  p.cStreamType = data[35];
  p.dwRecvCounter = get32(36);
  p.wExtLength = get16(40);
  const uint32_t left = length - kHeadBytes;
  if (p.wExtLength > left) return false;
  ext = p.wExtLength != 0 ? ByteSpan{data + kHeadBytes, p.wExtLength} : ByteSpan{};
  // The body runs to the end: every byte left but the last, then the end byte.
  const uint32_t rest = left - p.wExtLength;
  if (rest == 0) return false;
  body = rest > 1 ? ByteSpan{data + kHeadBytes + p.wExtLength, rest - 1} : ByteSpan{};
  p.cEnd = data[length - 1];
  return true;
}

}  // namespace roomframing
}  // namespace av
}  // namespace nskyz
