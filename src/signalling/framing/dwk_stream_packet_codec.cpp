#include "signalling/framing/dwk_stream_packet_codec.h"

using nskyz::av::roomframing::kNetOrder;

void CDWKStreamPacketCodec::SetCodeStruct() {
  tagStreamPacket* p = m_pSendST.Get();
  const uint64_t total = uint64_t{tagStreamPacket::kFixedBytes} + p->bufBody.len;
  if (!nskyz::av::roomframing::BeginBinaryPacket(m_packOut, total, p->wLength, "media stream packet")) {
    m_bSuccess = false;
    return;
  }
  nskyz::av::CBIPack& o = m_packOut;
  m_bSuccess = o.Adduint8(p->cStart) && o.Adduint16(p->wLength, kNetOrder) &&
               o.Adduint32(p->dwSeq, kNetOrder) && o.Adduint16(p->wSubCmd, kNetOrder) &&
               o.Adduint64(p->ddwTinyId, kNetOrder) && o.Adduint32(p->dwRoomId, kNetOrder) &&
               o.Adduint32(p->dwLocation, kNetOrder) && o.Adduint32(p->dwTimeStamp, kNetOrder) &&
               nskyz::av::roomframing::AddBytes(o, p->bufBody) && o.Adduint8(p->cEnd);
}

void CDWKStreamPacketCodec::SetDecodeStruct(tagStreamPacket* /*send*/) {
  tagStreamPacket* p = m_pRecvST.Get();
  nskyz::av::CBIPack& in = m_packIn;
  m_bSuccess = in.Getuint8(&p->cStart, 1) && in.Getuint16(&p->wLength, kNetOrder, 1) &&
               in.Getuint32(&p->dwSeq, kNetOrder, 1) && in.Getuint16(&p->wSubCmd, kNetOrder, 1) &&
               in.Getuint64(&p->ddwTinyId, kNetOrder, 1) && in.Getuint32(&p->dwRoomId, kNetOrder, 1) &&
               in.Getuint32(&p->dwLocation, kNetOrder, 1) && in.Getuint32(&p->dwTimeStamp, kNetOrder, 1) &&
               nskyz::av::roomframing::ReadBodyToEnd(in, p->bufBody, p->cEnd);
}
