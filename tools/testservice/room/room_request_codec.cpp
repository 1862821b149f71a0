/*
 * Reads a client's binary request and writes the binary response to it. EncodeRoomResponse fills a
 * response structure and passes it to a codec made for that one call; the codec's overrides give
 * the field order for both directions. Every read or write is chained, so the first one that fails
 * decides the outcome, and an encoding failure comes back as an empty vector.
 */
#include "tools/testservice/room/room_request_codec.h"

namespace nskyz {
namespace testservice {

using av::roomframing::kNetOrder;

void RoomRequestCodec::SetCodeStruct() {
  av::multi::room::CsResponsePacket* p = m_pSendST.Get();
  // Added up in 64 bits, so two large lengths cannot wrap into a small total that would pass the
  // check.
  const uint64_t total =
      uint64_t{av::multi::room::CsResponsePacket::kFixedBytes} + p->strErrMsg.len + p->bufBody.len;
  // The error text's own 16-bit length is then short enough as well.
  if (!av::roomframing::BeginBinaryPacket(m_packOut, total, p->wLength, "binary response")) {
    m_bSuccess = false;
    return;
  }
  av::CBIPack& o = m_packOut;
  // The text's length is written even when it is 0, since the reader needs it to find where the
  // body starts; only the bytes of the text are skipped.
  m_bSuccess = av::roomframing::AddBinaryHead(o, *p) && o.Adduint32(p->dwResult, kNetOrder) &&
               o.Adduint16(static_cast<uint16_t>(p->strErrMsg.len), kNetOrder) &&
               (p->strErrMsg.len == 0 ||
                o.AddBuf(reinterpret_cast<const unsigned char*>(p->strErrMsg.data), p->strErrMsg.len)) &&
               av::roomframing::AddBytes(o, p->bufBody) && o.Adduint8(p->cEnd);
}

void RoomRequestCodec::SetDecodeStruct(av::multi::room::CsResponsePacket* /*send*/) {
  av::multi::room::CsRequestPacket* p = m_pRecvST.Get();
  av::CBIPack& in = m_packIn;
  uint8_t sigLen = 0;
  // The signature has a one-byte length, so it is at most 255 bytes, and it must be read before
  // the body, which has no length of its own here and runs up to the end byte.
  m_bSuccess = av::roomframing::GetBinaryHead(in, *p) && in.Getuint32(&p->dwRoomId, kNetOrder, 1) &&
               in.Getuint32(&p->dwLocation, kNetOrder, 1) && in.Getuint8(&sigLen, 1) &&
               av::roomframing::ReadBytes(in, sigLen, p->bufSignature) &&
               av::roomframing::ReadBodyToEnd(in, p->bufBody, p->cEnd);
}

}  // namespace testservice
}  // namespace nskyz

namespace nskyz {
namespace testservice {

std::vector<uint8_t> EncodeRoomResponse(uint32_t seq, uint16_t subCmd, uint64_t tinyId, uint32_t result,
                                        const std::string& errorText, const std::vector<uint8_t>& body) {
  av::CScopePtr<av::multi::room::CsResponsePacket> p;
  p.Attach(new av::multi::room::CsResponsePacket());
  p->dwSeq = seq;
  p->wSubCmd = subCmd;
  p->ddwTinyId = tinyId;
  p->dwResult = result;
  if (!errorText.empty())
    av::bi_put_str(p->strErrMsg, errorText.data(), static_cast<uint32_t>(errorText.size()));
  if (!body.empty()) av::bi_put_buf(p->bufBody, body.data(), static_cast<uint32_t>(body.size()));
  RoomRequestCodec codec;
  av::CBIBuffer out;
  // RoomReply::Respond turns the empty vector into a false return without sending.
  if (!codec.CodeST(p.Get(), out)) return {};
  return std::vector<uint8_t>(out.GetNativeBuf(), out.GetNativeBuf() + out.GetSize());
}

}  // namespace testservice
}  // namespace nskyz
