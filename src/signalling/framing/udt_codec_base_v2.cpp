#include "signalling/framing/udt_codec_base_v2.h"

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
