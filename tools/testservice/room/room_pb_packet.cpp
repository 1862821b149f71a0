/*
 * Packs and unpacks one protocol-message packet: a start byte, two 32-bit lengths, the serialised
 * head, the body and an end byte. The encoder writes an optional head field only when it holds a
 * value, so that an absent field and a zero one stay different on the wire. The decoder walks the
 * same layout, then flattens the access head into a RoomPacket together with a mask of the fields
 * it found. Neither function keeps state between calls.
 */
#include "tools/testservice/room/room_pb_packet.h"

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "protocol/groupvideo_access/room_envelope.h"
#include "signalling/framing/room_framing.h"
#include "transport/binary/bi_buffer.h"
#include "transport/binary/bi_pack.h"

namespace nskyz {
namespace testservice {

namespace access = im::groupvideo::access;
using av::roomframing::kNetOrder;

std::vector<uint8_t> EncodeRoomPBPacket(const RoomPBHead& h, const std::vector<uint8_t>& body) {
  access::GroupVideoHead head;
  head.set_head_type(access::kAccessHeadType);
  access::AccessHead* a = head.mutable_access_head();
  a->set_seq(h.seq);
  a->set_subcmd(h.subCmd);
  // The test is on the optional, not on the number in it, so a result of 0 is still written.
  if (h.tinyId) a->set_tiny_id(*h.tinyId);
  if (h.roomId) a->set_room_id(*h.roomId);
  if (h.location) a->set_room_ext_id(*h.location);
  if (h.result) a->set_result(*h.result);
  if (h.errorText) a->set_result_msg(*h.errorText);
  const std::string headBytes = head.SerializeAsString();
  if (headBytes.empty()) return {};
  av::CBIPack o;
  o.Adduint8(av::roomframing::kPBStart);
  // Both lengths stand before both blocks: a 5-byte head and a 3-byte body make 1 + 4 + 4 + 5 + 3
  // + 1 = 18 bytes.
  o.Adduint32(static_cast<uint32_t>(headBytes.size()), kNetOrder);
  o.Adduint32(static_cast<uint32_t>(body.size()), kNetOrder);
  o.AddBuf(reinterpret_cast<const unsigned char*>(headBytes.data()), static_cast<uint32_t>(headBytes.size()));
  if (!body.empty()) o.AddBuf(body.data(), static_cast<uint32_t>(body.size()));
  o.Adduint8(av::roomframing::kPBEnd);
  av::CBIBuffer out;
  o.GetBufferOut(out);
  return std::vector<uint8_t>(out.GetNativeBuf(), out.GetNativeBuf() + out.GetSize());
}

bool DecodeRoomPBPacket(const std::vector<uint8_t>& bytes, RoomPacket& out) {
  av::CBIPack in;
  in.SetBufferIn(bytes.data(), static_cast<uint32_t>(bytes.size()), 1);
  uint8_t start = 0, end = 0;
  uint32_t headLen = 0, bodyLen = 0;
  unsigned char* head = nullptr;
  unsigned char* body = nullptr;
  // Each length is compared with the bytes left before it is cast to int and used. A length of 0
  // skips GetBuf and leaves its pointer null.
  if (!in.Getuint8(&start, 1) || !in.Getuint32(&headLen, kNetOrder, 1) ||
      !in.Getuint32(&bodyLen, kNetOrder, 1) || headLen > in.GetBufferByteLeft() ||
      (headLen > 0 && !in.GetBuf(&head, static_cast<int>(headLen), 1)) || bodyLen > in.GetBufferByteLeft() ||
      (bodyLen > 0 && !in.GetBuf(&body, static_cast<int>(bodyLen), 1)) || !in.Getuint8(&end, 1)) {
    return false;
  }
  access::GroupVideoHead h;
  if (!h.ParseFromArray(head, static_cast<int>(headLen)) || !access::IsHeadAccepted(h)) return false;
  const access::AccessHead& a = h.access_head();
  out.accessFields = 0;
  // Bit n stands for field number n, so a head with only fields 1 and 2 gives 2 + 4 = 6.
  for (int n = 1; n < 64; ++n) {
    if (a.HasField(n)) out.accessFields |= uint64_t{1} << n;
  }
  out.seq = a.seq();
  out.subCmd = a.subcmd();
  out.tinyId = a.tiny_id();
  out.roomId = a.room_id();
  out.location = a.room_ext_id();
  out.signature.assign(a.signature().begin(), a.signature().end());
  out.terminalType = a.terminal_type();
  out.sdkVersion = a.sdk_version();
  out.hasResult = a.has_result();
  out.result = a.result();
  // The mask tells which extValues were sent: the first and third without the second give 1 + 4 =
  // 5.
  out.extMask = 0;
  if (a.has_simple_body_ext()) {
    const access::SimpleBodyExt& e = a.simple_body_ext();
    out.extMask =
        (e.has_rtt() ? 1u : 0u) | (e.has_audio_recved() ? 2u : 0u) | (e.has_audio_recv_expect() ? 4u : 0u);
    out.extValues[0] = e.rtt();
    out.extValues[1] = e.audio_recved();
    out.extValues[2] = e.audio_recv_expect();
  }
  // With no body this is the range from null to null, which assigns an empty vector.
  out.body.assign(body, body + bodyLen);
  return true;
}

}  // namespace testservice
}  // namespace nskyz
