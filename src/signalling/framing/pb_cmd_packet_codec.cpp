#include "signalling/framing/pb_cmd_packet_codec.h"

#include "signalling/base/assert_log.h"
#include "signalling/framing/group_video_head_codec.h"

using nskyz::av::roomframing::kNetOrder;

void CPBCmdPacketCodec::SetCodeStruct() {
  tagPBCmdPacket* p = m_pSendST.Get();
  nskyz::av::CBIBuffer head;
  if (!KYZ_CHECK(DWKRoomLogic::PBCmdCodec::CodeGroupVideoHead(p, head))) {
    m_bSuccess = false;
    return;
  }
  p->dwHeadLength = head.GetSize();
  p->dwBodyLength = p->bufBody.len;
  nskyz::av::CBIPack& o = m_packOut;
  m_bSuccess = o.Adduint8(p->cStart) && o.Adduint32(p->dwHeadLength, kNetOrder) &&
               o.Adduint32(p->dwBodyLength, kNetOrder) && o.AddBuf(head) &&
               nskyz::av::roomframing::AddBytes(o, p->bufBody) && o.Adduint8(p->cEnd);
}

void CPBCmdPacketCodec::SetDecodeStruct(tagPBCmdPacket* /*send*/) {
  tagPBCmdPacket* p = m_pRecvST.Get();
  nskyz::av::CBIPack& in = m_packIn;
  if (!in.Getuint8(&p->cStart, 1) || !in.Getuint32(&p->dwHeadLength, kNetOrder, 1) ||
      !in.Getuint32(&p->dwBodyLength, kNetOrder, 1)) {
    m_bSuccess = false;
    return;
  }
  if (p->dwHeadLength != 0) {
    unsigned char* head = nullptr;
    if (!KYZ_CHECK(p->dwHeadLength <= in.GetBufferByteLeft() &&
                   in.GetBuf(&head, static_cast<int>(p->dwHeadLength), 1)) ||
        !DWKRoomLogic::PBCmdCodec::DecodeGroupVideoHead(head, p->dwHeadLength, p)) {
      m_bSuccess = false;
      return;
    }
  }
  // A length with its top bit set (negative as a signed number) stands for every byte left.
  const uint32_t body = (p->dwBodyLength & 0x80000000u) ? in.GetBufferByteLeft() : p->dwBodyLength;
  m_bSuccess = nskyz::av::roomframing::ReadBytes(in, body, p->bufBody) && in.Getuint8(&p->cEnd, 1);
}
