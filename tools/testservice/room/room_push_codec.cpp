/*
 * Frames the pushes a room server sends and reads the acknowledgements that come back.
 * EncodeRoomPush fills a packet structure and hands it to a fresh codec, whose overrides supply
 * the field order in each direction. EncodeMultiPartBody only builds a body, which still has to be
 * framed as a push. Failure shows as an empty vector, which SendOnServer refuses to send.
 */
#include "tools/testservice/room/room_push_codec.h"

namespace nskyz {
namespace testservice {

using av::roomframing::kNetOrder;

void RoomPushCodec::SetCodeStruct() {
  tagScPushPacketRecv* p = m_pSendST.Get();
  // The sum is made in 64 bits so that a huge body length cannot wrap round before
  // BeginBinaryPacket judges it.
  const uint64_t total = uint64_t{tagScPushPacketRecv::kFixedBytes} + p->bufBody.len;
  if (!av::roomframing::BeginBinaryPacket(m_packOut, total, p->wLength, "binary push")) {
    m_bSuccess = false;
    return;
  }
  av::CBIPack& o = m_packOut;
  // The chain writes in wire order and stops at the first step that fails, leaving m_bSuccess
  // false.
  m_bSuccess = av::roomframing::AddBinaryHead(o, *p) && o.Adduint32(p->dwRoomId, kNetOrder) &&
               av::roomframing::AddBytes(o, p->bufBody) && o.Adduint8(p->cEnd);
}

void RoomPushCodec::SetDecodeStruct(tagScPushPacketRecv* /*send*/) {
  tagScPushPacketReply* p = m_pRecvST.Get();
  av::CBIPack& in = m_packIn;
  // The acknowledgement has a location and a result after the room id, which the push does not;
  // the body is whatever then remains before the end byte.
  m_bSuccess = av::roomframing::GetBinaryHead(in, *p) && in.Getuint32(&p->dwRoomId, kNetOrder, 1) &&
               in.Getuint32(&p->dwLocation, kNetOrder, 1) && in.Getuint32(&p->dwResult, kNetOrder, 1) &&
               av::roomframing::ReadBodyToEnd(in, p->bufBody, p->cEnd);
}

}  // namespace testservice
}  // namespace nskyz

namespace nskyz {
namespace testservice {

std::vector<uint8_t> EncodeRoomPush(uint32_t seq, uint16_t subCmd, uint64_t tinyId, uint32_t roomId,
                                    const std::vector<uint8_t>& body) {
  av::CScopePtr<tagScPushPacketRecv> p;
  p.Attach(new tagScPushPacketRecv());
  p->dwSeq = seq;
  p->wSubCmd = subCmd;
  p->ddwTinyId = tinyId;
  p->dwRoomId = roomId;
  if (!body.empty()) av::bi_put_buf(p->bufBody, body.data(), static_cast<uint32_t>(body.size()));
  RoomPushCodec codec;
  av::CBIBuffer out;
  if (!codec.CodeST(p.Get(), out)) return {};
  return std::vector<uint8_t>(out.GetNativeBuf(), out.GetNativeBuf() + out.GetSize());
}

std::vector<uint8_t> EncodeMultiPartBody(uint32_t dwSeq, uint16_t total, uint16_t index,
                                         const std::vector<uint8_t>& part) {
  if (part.size() > 0xFFFF) return {};
  // Ten bytes of header, high byte first: a dwSeq of 0x01020304 is written 01 02 03 04, and a part
  // of 300 bytes has the length 01 2C.
  std::vector<uint8_t> body = {static_cast<uint8_t>(dwSeq >> 24),      static_cast<uint8_t>(dwSeq >> 16),
                               static_cast<uint8_t>(dwSeq >> 8),       static_cast<uint8_t>(dwSeq),
                               static_cast<uint8_t>(total >> 8),       static_cast<uint8_t>(total),
                               static_cast<uint8_t>(index >> 8),       static_cast<uint8_t>(index),
                               static_cast<uint8_t>(part.size() >> 8), static_cast<uint8_t>(part.size())};
  body.insert(body.end(), part.begin(), part.end());
  return body;
}

}  // namespace testservice
}  // namespace nskyz
