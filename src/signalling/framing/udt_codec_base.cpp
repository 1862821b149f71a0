#include "signalling/framing/udt_codec_base.h"

using nskyz::av::roomframing::kNetOrder;

void UDTCodecBase::SetCodeStruct() {
  UDTCodecBaseEncode* p = m_pSendST.Get();
  const uint64_t total = uint64_t{UDTCodecBaseEncode::kFixedBytes} + p->bufBody.len;
  if (!nskyz::av::roomframing::BeginBinaryPacket(m_packOut, total, p->wLength, "reliable-UDP v1 packet")) {
    m_bSuccess = false;
    return;
  }
  nskyz::av::CBIPack& o = m_packOut;
  m_bSuccess = o.Adduint8(p->cStart) && o.Adduint16(p->wLength, kNetOrder) &&
               o.Adduint32(p->dwSeq, kNetOrder) && o.Adduint16(p->wSubCmd, kNetOrder) &&
               o.Adduint32(p->dwSeq, kNetOrder) && o.Adduint32(p->dwTinyId, kNetOrder) &&
               o.Adduint32(p->dwRoomId, kNetOrder) && o.Adduint32(p->dwLocation, kNetOrder) &&
               o.Adduint16(p->wSendTimeLow, kNetOrder) && o.Adduint32(p->dwSendTime, kNetOrder) &&
               nskyz::av::roomframing::AddBytes(o, p->bufBody) && o.Adduint8(p->cEnd);
}

void UDTCodecBase::SetDecodeStruct(UDTCodecBaseEncode* /*send*/) {
  UDTCodecBaseDecode* p = m_pRecvST.Get();
  nskyz::av::CBIPack& in = m_packIn;
  m_bSuccess = in.Getuint8(&p->cStart, 1) && in.Getuint16(&p->wLength, kNetOrder, 1) &&
               in.Getuint32(&p->dwSeq, kNetOrder, 1) && in.Getuint16(&p->wSubCmd, kNetOrder, 1) &&
               in.Getuint32(&p->dwSeqRepeat, kNetOrder, 1) && in.Getuint32(&p->dwTinyId, kNetOrder, 1) &&
               in.Getuint32(&p->dwRoomId, kNetOrder, 1) && in.Getuint32(&p->dwLocation, kNetOrder, 1) &&
               in.Getuint16(&p->wSendTimeLow, kNetOrder, 1) && in.Getuint32(&p->dwSendTime, kNetOrder, 1) &&
               nskyz::av::roomframing::ReadBodyToEnd(in, p->bufBody, p->cEnd);
}
