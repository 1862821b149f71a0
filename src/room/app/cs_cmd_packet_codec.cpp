#include "room/app/cs_cmd_packet_codec.h"

#include <cstdint>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

namespace {
constexpr uint8_t kNetOrder = 1;
constexpr uint8_t kAdvance = 1;
}  // namespace

void CsCmdPacketCodec::SetCodeStruct() {
  CsCmdPacketRequest* p = m_pSendST.Get();
  if (p->bufRoomKey.len > CsCmdPacketRequest::kMaxRoomKeyBytes) {
    KYZ_LOGE("application-server command 0x%x refused: a room key of %u bytes does not fit its length byte",
             p->wCmd, p->bufRoomKey.len);
    m_bSuccess = false;
    return;
  }
  CBIPack& o = m_packOut;
  bool ok = o.Adduint16(p->wHeader1, kNetOrder) && o.Adduint16(p->wHeader2, kNetOrder) &&
            o.Adduint16(p->wSeq, kNetOrder) && o.Adduint32(p->dwHeader3, kNetOrder) &&
            o.Adduint16(p->wCmd, kNetOrder) && o.Adduint64(p->ddwTinyId, kNetOrder) &&
            o.Adduint8(static_cast<uint8_t>(p->bufRoomKey.len));
  if (ok && p->bufRoomKey.len > 0) ok = o.AddBuf(p->bufRoomKey.data, p->bufRoomKey.len);
  ok = ok && o.Adduint32(p->dwRoomId, kNetOrder);
  if (ok && p->bufBody.len > 0) ok = o.AddBuf(p->bufBody.data, p->bufBody.len);
  m_bSuccess = ok;
}

void CsCmdPacketCodec::SetDecodeStruct(CsCmdPacketRequest* /*request*/) {
  CsCmdPacketResponse* p = m_pRecvST.Get();
  CBIPack& in = m_packIn;
  if (!(in.Getuint16(&p->wHeader1, kNetOrder, kAdvance) && in.Getuint16(&p->wHeader2, kNetOrder, kAdvance) &&
        in.Getuint16(&p->wSeq, kNetOrder, kAdvance) && in.Getuint32(&p->dwHeader3, kNetOrder, kAdvance) &&
        in.Getuint16(&p->wCmd, kNetOrder, kAdvance) && in.Getuint32(&p->dwResult, kNetOrder, kAdvance) &&
        in.GetStrWordLenHead(p->strMsg, kAdvance))) {
    m_bSuccess = false;
    return;
  }
  const uint32_t left = in.GetBufferByteLeft();
  if (left == 0) return;
  if (left > static_cast<uint32_t>(INT32_MAX)) {
    m_bSuccess = false;
    return;
  }
  unsigned char* body = nullptr;
  if (!in.GetBuf(&body, static_cast<int>(left), kAdvance)) {
    m_bSuccess = false;
    return;
  }
  p->bufBody.assign(body, static_cast<int>(left));
  if (!p->bufBody.data) m_bSuccess = false;
}

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
