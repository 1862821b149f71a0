/*
 * Turns the raw bytes of one received packet into a RoomPacket. The first byte separates
 * protocol-message packets from binary ones; binary ones are sorted by sub-command, and what is
 * left by whether the sequence belongs to a push the server sent. Each binary branch decodes
 * through Read, which owns the codec's record, and copies the fields into the plain result. The
 * caller supplies the sub-command sets and the push lookup, so no state is kept here.
 */
#include "tools/testservice/room/room_packet_reader.h"

#include "signalling/framing/dwk_stream_packet_codec.h"
#include "signalling/framing/udt_codec_base.h"
#include "signalling/framing/udt_codec_base_v2.h"
#include "tools/testservice/room/room_pb_packet.h"
#include "tools/testservice/room/room_push_codec.h"
#include "tools/testservice/room/room_request_codec.h"

namespace nskyz {
namespace testservice {

namespace {

std::vector<uint8_t> Copy(const av::tag_bi_buf& b) { return std::vector<uint8_t>(b.data, b.data + b.len); }

// Reads `bytes` with Codec into a new record; null when the framing does not fit.
template <class Codec, class Record>
av::CScopePtr<Record> Read(const std::vector<uint8_t>& bytes) {
  Codec codec;
  av::tag_pt_obj* raw = nullptr;
  const bool ok = codec.DecodeBuffer(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                     &raw, nullptr);
  av::CScopePtr<Record> record;
  // Attached before the result is checked, so that a record the codec handed over and then failed
  // on is still released. The static cast relies on Codec producing exactly a Record, so the two
  // template arguments must belong together.
  record.Attach(static_cast<Record*>(raw));
  if (!ok) record.Reset();
  return record;
}

// The fields every client framing but the protocol-message one names alike.
template <class Record>
void CopyHead(const Record& p, RoomPacketKind kind, RoomPacket& out) {
  // The tiny id is left to the callers because the version 1 record names it differently from the
  // others.
  out.kind = kind;
  out.seq = p.dwSeq;
  out.subCmd = p.wSubCmd;
  out.roomId = p.dwRoomId;
  out.location = p.dwLocation;
  out.body = Copy(p.bufBody);
}

// Needs at least 7 bytes, which ReadBinary's size check ensures. Bytes 3 to 6 of 00 00 01 02 give
// 258.
uint32_t SeqAt3(const std::vector<uint8_t>& b) {
  return (uint32_t{b[3]} << 24) | (uint32_t{b[4]} << 16) | (uint32_t{b[5]} << 8) | b[6];
}

bool ReadBinary(const std::vector<uint8_t>& bytes, const RoomPacketClasses& classes,
                const std::function<bool(uint32_t, bool)>& isPushSeq, RoomPacket& out) {
  // Byte 8, the low half of the sub-command, is the last one read directly below, so 9 bytes are
  // the least that can be sorted.
  if (bytes.size() < 9) return false;
  // Big-endian: 01 A1 gives 0x1A1.
  const uint16_t sub = static_cast<uint16_t>((bytes[7] << 8) | bytes[8]);
  if (sub == tagStreamPacket::kSendSubCmd) {
    auto p = Read<CDWKStreamPacketCodec, tagStreamPacket>(bytes);
    if (!p) return false;
    CopyHead(*p, RoomPacketKind::kStream, out);
    out.tinyId = p->ddwTinyId;
    out.sendTime = p->dwTimeStamp;
    return true;
  }
  // The media and command sets are tested before the push lookup, so such a packet is not taken
  // for an acknowledgement when its sequence happens to equal a push's.
  if (classes.udtV1SubCmds.count(sub)) {
    auto p = Read<UDTCodecBase, UDTCodecBaseDecode>(bytes);
    if (!p) return false;
    CopyHead(*p, RoomPacketKind::kUdtV1, out);
    out.seqRepeat = p->dwSeqRepeat;
    out.tinyId = p->dwTinyId;
    out.sendTimeLow = p->wSendTimeLow;
    out.sendTime = p->dwSendTime;
    return true;
  }
  if (classes.udtV2SubCmds.count(sub)) {
    auto p = Read<UDTCodecBase_V2, UDTCodecBaseDecode_V2>(bytes);
    if (!p) return false;
    CopyHead(*p, RoomPacketKind::kUdtV2, out);
    out.tinyId = p->ddwTinyId;
    out.sendTimeLow = p->wSendTimeLow;
    out.sendTime = p->ddwSendTime;
    out.streamType = p->cStreamType;
    out.counter = p->dwRecvCounter;
    out.extension = Copy(p->bufExt);
    return true;
  }
  // An acknowledgement is told from a request by its sequence alone; false asks about binary
  // pushes, true in ReadRoomPacket about protocol-message ones.
  if (isPushSeq(SeqAt3(bytes), false)) {
    auto p = Read<RoomPushCodec, tagScPushPacketReply>(bytes);
    if (!p) return false;
    CopyHead(*p, RoomPacketKind::kPushAck, out);
    out.tinyId = p->ddwTinyId;
    out.hasResult = true;
    // Results are signed: 0xFFFFFFF1 on the wire becomes -15.
    out.result = static_cast<int32_t>(p->dwResult);
    return true;
  }
  // Whatever matched nothing above must read as a request, or the packet is undecodable.
  auto p = Read<RoomRequestCodec, av::multi::room::CsRequestPacket>(bytes);
  if (!p) return false;
  CopyHead(*p, RoomPacketKind::kRequest, out);
  out.tinyId = p->ddwTinyId;
  out.signature = Copy(p->bufSignature);
  return true;
}

}  // namespace

const char* RoomPacketKindName(RoomPacketKind kind) {
  switch (kind) {
    case RoomPacketKind::kRequest:
      return "request";
    case RoomPacketKind::kPushAck:
      return "push-ack";
    case RoomPacketKind::kUdtV1:
      return "udt-v1";
    case RoomPacketKind::kUdtV2:
      return "udt-v2";
    case RoomPacketKind::kStream:
      return "stream";
    case RoomPacketKind::kPB:
      return "pb";
    case RoomPacketKind::kPBPushAck:
      return "pb-push-ack";
    case RoomPacketKind::kUndecodable:
      // Leaves the switch for the shared return, which also covers a value outside the enum.
      break;
  }
  return "undecodable";
}

bool ReadRoomPacket(const std::vector<uint8_t>& bytes, const RoomPacketClasses& classes,
                    const std::function<bool(uint32_t seq, bool pb)>& isPushSeq, RoomPacket& out) {
  // Stored before any decoding, so the bytes can still be inspected when no framing fits.
  out.raw = bytes;
  out.kind = RoomPacketKind::kUndecodable;
  if (bytes.empty()) return false;
  bool ok = false;
  if (bytes[0] == av::roomframing::kPBStart) {
    ok = DecodeRoomPBPacket(bytes, out);
    // The lookup needs the sequence that the decoder has just written to `out`, so it can only
    // follow a successful decode.
    if (ok) out.kind = isPushSeq(out.seq, true) ? RoomPacketKind::kPBPushAck : RoomPacketKind::kPB;
  } else if (bytes[0] == av::roomframing::kBinaryStart) {
    ok = ReadBinary(bytes, classes, isPushSeq, out);
  }
  // After a failure only `raw` and this kind are meaningful; other fields may have been partly
  // filled by the decoder.
  if (!ok) out.kind = RoomPacketKind::kUndecodable;
  return ok;
}

}  // namespace testservice
}  // namespace nskyz
