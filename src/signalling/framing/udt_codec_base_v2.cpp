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
  CBIPack in;
  in.SetBufferIn(const_cast<uint8_t*>(data), length, 1);  // read in place, no copy
  auto span = [&in](uint32_t n, ByteSpan& out) {
    if (n > in.GetBufferByteLeft()) return false;
    out = ByteSpan{};
    if (n == 0) return true;
    unsigned char* at = nullptr;
    if (!in.GetBuf(&at, static_cast<int>(n), 1)) return false;
    out.data = at;
    out.len = n;
    return true;
  };
  if (!(GetBinaryHead(in, p) && in.Getuint32(&p.dwRoomId, kNetOrder, 1) &&
        in.Getuint32(&p.dwLocation, kNetOrder, 1) && in.Getuint16(&p.wSendTimeLow, kNetOrder, 1) &&
        in.Getuint64(&p.ddwSendTime, kNetOrder, 1) && in.Getuint8(&p.cStreamType, 1) &&
        in.Getuint32(&p.dwRecvCounter, kNetOrder, 1) && in.Getuint16(&p.wExtLength, kNetOrder, 1) &&
        span(p.wExtLength, ext))) {
    return false;
  }
  // The body runs to the end: every byte left but the last, then the end byte.
  const uint32_t left = in.GetBufferByteLeft();
  return left != 0 && span(left - 1, body) && in.Getuint8(&p.cEnd, 1) != 0;
}

}  // namespace roomframing
}  // namespace av
}  // namespace nskyz
