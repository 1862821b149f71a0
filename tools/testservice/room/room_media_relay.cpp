/*
 * Frames and reads the media packets of a loopback room server and wraps its answers in scripts. A
 * script from MediaRelay checks framing and sub-command together, acknowledges the reliable-UDP
 * form to its sender, then gives Relay a callback that frames the packet anew for each transport
 * it is asked about. The packet encoders fill a codec record, let CodeST write it to a buffer and
 * copy the bytes out, with an empty vector standing for failure. The scripts capture plain values
 * by copy and share no state; ServeRoomMedia ties them to their sub-commands.
 */
#include "tools/testservice/room/room_media_relay.h"

#include <string>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/framing/dwk_stream_packet_codec.h"
#include "signalling/framing/udt_codec_base_v2.h"
#include "transport/binary/bi_pack.h"

namespace nskyz {
namespace testservice {

namespace {

constexpr uint8_t kNetOrder = 1;

void Fill(av::tag_bi_buf& to, const std::vector<uint8_t>& from) {
  to.assign(from.data(), static_cast<int>(from.size()));
}

std::vector<uint8_t> Bytes(const av::CBIBuffer& b) {
  return std::vector<uint8_t>(b.GetNativeBuf(), b.GetNativeBuf() + b.GetSize());
}

// The media type of a payload (byte 4 of the media head); 0 for a shorter one.
uint8_t MediaType(const std::vector<uint8_t>& body) { return body.size() > 4 ? body[4] : 0; }

}  // namespace

std::vector<uint8_t> EncodeRoomUdtPacket(const RoomUdtHeader& head, const std::vector<uint8_t>& extension,
                                         const std::vector<uint8_t>& body) {
  av::CScopePtr<UDTCodecBaseEncode_V2> p;
  p.Attach(new UDTCodecBaseEncode_V2());
  p->dwSeq = head.seq;
  p->wSubCmd = head.subCmd;
  p->ddwTinyId = head.tinyId;
  p->dwRoomId = head.roomId;
  p->dwLocation = head.location;
  // Both time fields come from one value so that they agree: a send time of 0x12345678 gives
  // 0x5678 here and goes out whole in the next field.
  p->wSendTimeLow = static_cast<uint16_t>(head.sendTime);
  p->ddwSendTime = head.sendTime;
  p->cStreamType = head.streamType;
  p->dwStreamCounter = head.counter;
  Fill(p->bufExt, extension);
  Fill(p->bufBody, body);
  UDTCodecBase_V2 codec;
  av::CBIBuffer out;
  if (!codec.CodeST(p.Get(), out)) return {};
  return Bytes(out);
}

std::vector<uint8_t> EncodeRoomAckBody(uint16_t resendFlag, const std::vector<uint32_t>& seqs) {
  av::CBIPack pack;
  pack.Adduint16(resendFlag, kNetOrder);
  // The count field is 16 bits wide, so it matches the list only up to 65,535 sequences. One
  // sequence makes a body of 2 + 2 + 4 = 8 bytes.
  pack.Adduint16(static_cast<uint16_t>(seqs.size()), kNetOrder);
  for (uint32_t s : seqs) pack.Adduint32(s, kNetOrder);
  av::CBIBuffer out;
  pack.GetBufferOut(out);
  return Bytes(out);
}

std::vector<uint8_t> EncodeRoomStreamPacket(uint32_t seq, uint64_t tinyId, uint32_t roomId, uint32_t location,
                                            uint32_t timeStamp, const std::vector<uint8_t>& body) {
  av::CScopePtr<tagStreamPacket> p;
  p.Attach(new tagStreamPacket());
  p->dwSeq = seq;
  p->wSubCmd = kRoomStreamRelaySubCmd;
  p->ddwTinyId = tinyId;
  p->dwRoomId = roomId;
  p->dwLocation = location;
  p->dwTimeStamp = timeStamp;
  Fill(p->bufBody, body);
  CDWKStreamPacketCodec codec;
  av::CBIBuffer out;
  if (!codec.CodeST(p.Get(), out)) return {};
  return Bytes(out);
}

bool DecodeRoomLossRequest(const std::vector<uint8_t>& body, std::vector<RoomLossEntry>& out) {
  // Entries are appended as they are read, so after a false return the list may hold those that
  // came before the failure; go by the return value, not by the list.
  out.clear();
  if (body.empty()) return false;
  av::CBIPack in;
  in.SetBufferIn(body.data(), static_cast<uint32_t>(body.size()), 1);
  uint16_t count = 0;
  if (!in.Getuint16(&count, kNetOrder, 1)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    RoomLossEntry e;
    if (!in.Getuint64(&e.tinyId, kNetOrder, 1) || !in.Getuint8(&e.flag, 1) ||
        !in.Getuint32(&e.seq, kNetOrder, 1)) {
      return false;
    }
    out.push_back(e);
  }
  uint32_t tail = 1;
  // The body must end exactly after a zero u32. An entry takes 8 + 1 + 4 = 13 bytes, so two
  // entries need 2 + 26 + 4 = 32 bytes, and one byte more or less is refused.
  return in.Getuint32(&tail, kNetOrder, 1) && tail == 0 && in.GetBufferByteLeft() == 0;
}

RoomScript MediaRelay(uint16_t resendFlag) {
  return [resendFlag](RoomReply& r) {
    const RoomPacket& p = r.packet();
    // The same script is registered under two sub-commands, so kind and number are tested as a
    // pair; a packet with one of the numbers in another framing is neither acknowledged nor
    // relayed.
    const bool udt = p.kind == RoomPacketKind::kUdtV2 && p.subCmd == kRoomMediaSubCmd;
    const bool stream = p.kind == RoomPacketKind::kStream && p.subCmd == kRoomStreamSubCmd;
    if (!udt && !stream) return;
    if (udt) {
      // Send time, stream type and counter stay 0 in an acknowledgement. The packet's sequence
      // goes both into this header and into the body's list.
      RoomUdtHeader ack;
      ack.subCmd = kRoomMediaAckSubCmd;
      ack.seq = p.seq;
      ack.tinyId = p.tinyId;
      ack.roomId = p.roomId;
      ack.location = p.location;
      r.Send(EncodeRoomUdtPacket(ack, {}, EncodeRoomAckBody(resendFlag, {p.seq})));
    }
    // The packet is captured by reference, so the callback must not be kept beyond the life of the
    // reply's packet.
    r.Relay([&p](RoomTransport to) { return EncodeRoomMediaRelay(p, to, p.tinyId); });
  };
}

std::vector<uint8_t> EncodeRoomMediaRelay(const RoomPacket& p, RoomTransport to, uint64_t speaker) {
  const bool udt = p.kind == RoomPacketKind::kUdtV2 && p.subCmd == kRoomMediaSubCmd;
  // The stream packet has no room for the extension block: a version 2 packet stays one.
  if (to == RoomTransport::kTcp && !udt) {
    // The stream packet's time is 32 bits wide. The cast loses nothing for a received stream
    // packet, whose send time the reader took from a 32-bit stamp.
    return EncodeRoomStreamPacket(p.seq, speaker, p.roomId, p.location, static_cast<uint32_t>(p.sendTime),
                                  p.body);
  }
  RoomUdtHeader head;
  head.subCmd = kRoomMediaRelaySubCmd;
  head.seq = p.seq;
  head.tinyId = speaker;
  head.roomId = p.roomId;
  head.location = p.location;
  head.sendTime = p.sendTime;
  // The reader sets no stream type for a stream packet, so it is taken from the payload: a body of
  // 0, 0, 0, 0, 7 gives 7, one of four bytes gives 0.
  head.streamType = udt ? p.streamType : MediaType(p.body);
  head.counter = p.counter;
  return EncodeRoomUdtPacket(head, p.extension, p.body);
}

std::vector<uint8_t> EncodeHelloReplyBody(uint32_t roomType) {
  im::groupvideo::access::GroupVideoBodyRes body;
  body.mutable_lost_data_upload_res()->set_room_type(roomType);
  const std::string bytes = body.SerializeAsString();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

RoomScript AnswerHello(uint32_t roomType) {
  return [roomType](RoomReply& r) {
    if (r.packet().kind == RoomPacketKind::kPB) r.RespondPB(0, EncodeHelloReplyBody(roomType));
  };
}

void ServeRoomMedia(RoomServer& server, uint32_t roomType, uint16_t resendFlag) {
  server.SetScript(kRoomMediaSubCmd, MediaRelay(resendFlag));
  server.SetScript(kRoomStreamSubCmd, MediaRelay(resendFlag));
  server.SetScript(kRoomHelloSubCmd, AnswerHello(roomType));
}

}  // namespace testservice
}  // namespace nskyz
