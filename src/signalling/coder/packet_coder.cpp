/*
 * Turns the room's outgoing records into framed packets and reads received packets back, as binary
 * commands, pushes, media, UDT packets of two versions and protocol messages. An encoder fills a
 * packet record from the call and the room record, has the command's codec produce the body, and
 * lets a framing codec write the whole. A reply decoder starts from the framing, tests the packet,
 * then decodes the body with the request's codec. The room record is the shared state: it supplies
 * identity, signature and clock, and its decode tick is moved on as packets are read.
 */
#include "signalling/coder/packet_coder.h"

#include <cstring>
#include <new>

#include "foundation/context/av_context_info.h"
#include "signalling/base/assert_log.h"
#include "signalling/framing/cs_room_packet_codec.h"
#include "signalling/framing/dwk_sc_push_packet_codec.h"
#include "signalling/framing/dwk_stream_packet_codec.h"
#include "signalling/framing/pb_cmd_packet_codec.h"
#include "signalling/framing/udt_codec_base.h"
#include "signalling/framing/udt_codec_base_v2.h"

using nskyz::av::CBIBuffer;
using nskyz::av::CBICmdCodec;
using nskyz::av::CScopePtr;
using nskyz::av::tag_bi_buf;
using nskyz::av::tag_pt_obj;
using nskyz::av::multi::room::CsCmdPacketCodec;
using nskyz::av::multi::room::CsRequestPacket;
using nskyz::av::multi::room::CsResponsePacket;

namespace {

constexpr uint32_t kSubCmdHeadBytes = 22;  // the smallest binary packet (a push)
constexpr uint32_t kSmallestPBPacketBytes = 12;

// A fresh record of type T, its one reference held by the pointer; null when memory is short.
template <class T>
CScopePtr<T> NewRecord() {
  CScopePtr<T> p;
  p.Attach(new (std::nothrow) T());
  return p;
}

// Hands a whole buffer over to a record without copying (both use the C allocator).
void MoveInto(CBIBuffer& from, tag_bi_buf& to) {
  // What the slot held is released first, and the size is read before Detach gives the bytes away.
  to.empty();
  to.len = from.GetSize();
  to.data = from.Detach();
}

// The body of an outgoing packet: `record` coded by `codec`, or a copy of `raw` without codec.
bool CodeBody(CBICmdCodec* codec, tag_pt_obj* record, const tag_bi_buf& raw, tag_bi_buf& body) {
  // Without a codec the raw bytes are copied, so `raw` stays with its own record. The command
  // encoders refuse a null codec beforehand; the two push answers let it through, which is how a
  // ready-made body gets sent.
  if (codec == nullptr) return nskyz::av::bi_put_buf(body, raw) != 0;
  CBIBuffer coded;
  if (!codec->CodeST(record, coded)) return false;
  MoveInto(coded, body);
  return true;
}

// Writes `record` with framing codec Codec into `out`.
template <class Codec, class Record>
bool Frame(Record* record, CBIBuffer& out) {
  Codec codec;
  return codec.CodeST(record, out);
}

// Reads a framing with Codec into a new record; the record is kept (and returned) also when the
// read failed, so that the caller can hand it on.
template <class Codec, class Record>
bool Unframe(const uint8_t* data, uint32_t length, CScopePtr<Record>& record) {
  // The cast below is unchecked, so Record has to be the type that Codec creates when decoding.
  // Attach comes before the outcome is tested, so a record left by a failed read still has an
  // owner.
  Codec codec;
  tag_pt_obj* raw = nullptr;
  const bool ok = codec.DecodeBuffer(const_cast<uint8_t*>(data), length, &raw, nullptr);
  record.Attach(static_cast<Record*>(raw));
  return ok && record;
}

// Sequence, own tiny id, room id and location: what every packet the client writes takes from the
// call and the room.
template <class Record>
void FillRoomHead(Record& p, uint32_t seq, uint64_t tinyId, const tagRoomInfo& room) {
  p.dwSeq = seq;
  p.ddwTinyId = tinyId;
  p.dwRoomId = room.GetRoomID();
  p.dwLocation = room.GetLocation();
}

// Lends the caller's bytes to a record slot for one framing call, so that the media path does not
// copy every frame into a record before packing it; the record never frees them. The record lives
// on the caller's stack and outlives the framing codec, which holds it only during the call.
class LentBytes {
 public:
  LentBytes(tag_bi_buf& slot, const uint8_t* data, uint32_t n) : m_slot(slot) {
    // Releases the slot's former content before its pointer is overwritten. Null data forces
    // length 0, so a null pointer passed with length 8 gives an empty slot.
    slot.empty();
    slot.data = const_cast<uint8_t*>(data);
    slot.len = data != nullptr ? n : 0;
  }
  // Locals are destroyed in reverse order, so a LentBytes declared after its record clears the
  // slot before the record's destructor could free the caller's bytes.
  ~LentBytes() {
    m_slot.data = nullptr;
    m_slot.len = 0;
  }
  LentBytes(const LentBytes&) = delete;
  LentBytes& operator=(const LentBytes&) = delete;

 private:
  tag_bi_buf& m_slot;
};

// False when the copy cannot be made.
bool CopySignature(const tagRoomInfo& room, tag_bi_buf& out) {
  // The scoped pointer keeps the signature record referenced while its bytes are copied.
  CScopePtr<tagRoomSignature> sig = room.GetSignature();
  return nskyz::av::bi_put_buf(out, sig->buf) != 0;
}

}  // namespace

// `room` may be null. When memory is short, *out is null and the result is false.
bool IPacketCoder::CreateInstance(tagRoomInfo* room, IPacketCoder** out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  *out = new (std::nothrow) CPacketCoder(room);
  return KYZ_CHECK(*out != nullptr);
}

// Attach takes over the reference that AddRef has just added, so the coder holds the room record
// for its own lifetime. A count going from 1 to 2 is kept; one going from 0 to 1 leaves
// m_pRoomInfo null, and the coder then works as if made without a room.
CPacketCoder::CPacketCoder(tagRoomInfo* room) {
  // A record whose count does not rise above one is already being released: not kept.
  if (room != nullptr && room->AddRef() > 1) m_pRoomInfo.Attach(room);
}

uint64_t CPacketCoder::SelfTinyId() const {
  return m_pRoomInfo ? m_pRoomInfo->GetSelfTinyId() : nskyz::av::AVContextInfo::selfTinyId();
}

uint64_t CPacketCoder::NowMs() const { return m_pRoomInfo ? m_pRoomInfo->NowMs() : xp_gettickcount(); }

// Does nothing without a room, so decoders that can run without one need no test of their own.
void CPacketCoder::UpdateDecodeTick() const {
  if (m_pRoomInfo) m_pRoomInfo->UpdateDecodeTick();
}

// `send` goes along as the codec's last argument, so that a reply can be read against its request.
// *reply is set before the outcome is tested: after a failure it can hold a partly read record,
// which then belongs to the caller.
bool CPacketCoder::DecodeReplyBody(const tag_bi_buf& body, CBICmdCodec* codec, tagCsCmdDataSend* send,
                                   tagCsCmdDataReply** reply) {
  tag_pt_obj* raw = nullptr;
  const bool ok = codec->DecodeBuffer(body.data, body.len, &raw, send);
  *reply = static_cast<tagCsCmdDataReply*>(raw);
  return KYZ_CHECK(ok && *reply != nullptr);
}

// Reads straight from the bytes, without a record, a room or a tick update: the sequence from
// bytes 3 to 6, the sub-command from 7 and 8, both high byte first. With 00 00 01 02 in bytes 3 to
// 6, seq becomes 258. Input that is too short leaves both outputs untouched.
bool CPacketCoder::DecodeCmdPacketSubCmd(const uint8_t* data, uint32_t length, uint16_t& subCmd,
                                         uint32_t& seq) {
  if (!KYZ_CHECK(data != nullptr && length >= kSubCmdHeadBytes)) return false;
  // The widening before the shift matters: a byte of 0x80 or more, shifted by 24 as a signed int,
  // would not fit.
  seq = (uint32_t{data[3]} << 24) | (uint32_t{data[4]} << 16) | (uint32_t{data[5]} << 8) | data[6];
  subCmd = static_cast<uint16_t>((data[7] << 8) | data[8]);
  return true;
}

// A signature or body that cannot be made ends the call before the framing codec gets to see
// `out`.
bool CPacketCoder::EncodeCsCmdPacket(uint32_t seq, tagCsCmdDataSend* send, CBICmdCodec* codec,
                                     CBIBuffer& out) {
  if (!KYZ_CHECK(codec != nullptr && send != nullptr && m_pRoomInfo)) return false;
  CScopePtr<CsRequestPacket> p = NewRecord<CsRequestPacket>();
  if (!KYZ_CHECK(p)) return false;
  FillRoomHead(*p, seq, SelfTinyId(), *m_pRoomInfo);
  p->wSubCmd = send->wSubCmd;
  if (!KYZ_CHECK(CopySignature(*m_pRoomInfo, p->bufSignature))) return false;
  if (!KYZ_CHECK(CodeBody(codec, send, send->bufRawBody, p->bufBody))) return false;
  return KYZ_CHECK((Frame<CsCmdPacketCodec>(p.Get(), out)));
}

// A reply for another tiny id is refused before its body is decoded, with *reply still null.
// Result code and message travel in the frame, not in the body, and are written last, over
// whatever the body codec put there.
bool CPacketCoder::DecodeCsCmdPacket(const uint8_t* data, uint32_t length, CBICmdCodec* codec,
                                     tagCsCmdDataSend* send, tagCsCmdDataReply** reply) {
  if (!KYZ_CHECK(codec != nullptr && send != nullptr && reply != nullptr)) return false;
  *reply = nullptr;
  CScopePtr<CsResponsePacket> p;
  if (!KYZ_CHECK((Unframe<CsCmdPacketCodec>(data, length, p)))) return false;
  if (!KYZ_CHECK(p->ddwTinyId == SelfTinyId())) return false;
  if (!DecodeReplyBody(p->bufBody, codec, send, reply)) return false;
  // Only result 0 moves the decode tick. A reply with an error code is still decoded and returned
  // with true.
  if (p->dwResult == 0) UpdateDecodeTick();
  (*reply)->dwResult = p->dwResult;
  (*reply)->strErrMsg = p->strErrMsg;
  return true;
}

bool CPacketCoder::DecodeStreamPacket(const uint8_t* data, uint32_t length, tagStreamPacket** packet) {
  if (!KYZ_CHECK(data != nullptr && packet != nullptr && m_pRoomInfo)) return false;
  CScopePtr<tagStreamPacket> p;
  // The record is handed out before the checks, so *packet can be set although false is returned,
  // after a failed read as well as for a foreign room. The caller owns that reference either way.
  const bool read = Unframe<CDWKStreamPacketCodec>(data, length, p);
  *packet = p.Detach();
  if (!KYZ_CHECK(read)) return false;
  // The tiny id is the speaker's: only the room is checked.
  if (!KYZ_CHECK((*packet)->dwRoomId == m_pRoomInfo->GetRoomID())) return false;
  UpdateDecodeTick();
  return true;
}

bool CPacketCoder::EncodeStreamPacket(uint32_t seq, const uint8_t* data, uint32_t length, CBIBuffer& out) {
  if (!KYZ_CHECK(data != nullptr && m_pRoomInfo)) return false;
  tagStreamPacket p;  // media: a record of this call only, the frame lent to it
  LentBytes body(p.bufBody, data, length);
  FillRoomHead(p, seq, SelfTinyId(), *m_pRoomInfo);
  p.wSubCmd = kStreamSubCmd;
  // The low 32 bits of the millisecond clock, which wrap after about 49.7 days: 4294967301 is sent
  // as 5.
  p.dwTimeStamp = static_cast<uint32_t>(NowMs());
  return KYZ_CHECK((Frame<CDWKStreamPacketCodec>(&p, out)));
}

// Reads the same packet as DecodeStreamPacket, but without allocating a record. *body points into
// `data`, so it is valid only as long as the caller's buffer. The outputs are written before the
// room is compared, so a foreign room returns false with them filled.
bool CPacketCoder::ReadStreamPacket(const uint8_t* data, uint32_t length, tagStreamPacket& head,
                                    const uint8_t** body, uint32_t* bodyLength) {
  if (!KYZ_CHECK(data != nullptr && body != nullptr && bodyLength != nullptr && m_pRoomInfo)) return false;
  // As the codec reads it: the fixed fields one after the other, then every byte but the last as the
  // body, and the end byte.
  if (!KYZ_CHECK(length >= tagStreamPacket::kFixedBytes)) return false;
  const uint8_t* in = data;
  // Takes the next bytes, high byte first, and moves `in` on: 01 2C gives 300. The calls below
  // therefore have to stay in the packet's field order.
  auto get = [&in](int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | *in++;
    return v;
  };
  head.cStart = static_cast<uint8_t>(get(1));
  head.wLength = static_cast<uint16_t>(get(2));
  head.dwSeq = static_cast<uint32_t>(get(4));
  head.wSubCmd = static_cast<uint16_t>(get(2));
  head.ddwTinyId = get(8);
  head.dwRoomId = static_cast<uint32_t>(get(4));
  head.dwLocation = static_cast<uint32_t>(get(4));
  // After this read `in` stands at offset 29, where the body begins.
  head.dwTimeStamp = static_cast<uint32_t>(get(4));
  *bodyLength = length - tagStreamPacket::kFixedBytes;
  *body = *bodyLength != 0 ? in : nullptr;
  head.cEnd = data[length - 1];
  // The tiny id is the speaker's: only the room is checked.
  if (!KYZ_CHECK(head.dwRoomId == m_pRoomInfo->GetRoomID())) return false;
  UpdateDecodeTick();
  return true;
}

// Writes into the caller's memory without record or codec. `out` must hold kFixedBytes + length
// bytes and must not overlap `data`: 100 media bytes make 130, with 29 of header before them and
// the end byte after.
bool CPacketCoder::EncodeStreamPacket(uint32_t seq, const uint8_t* data, uint32_t length, uint8_t* out) {
  if (!KYZ_CHECK(data != nullptr && out != nullptr && m_pRoomInfo)) return false;
  // Added in 64 bits, so a length near the 32-bit limit cannot wrap to a small total. The length
  // field has two bytes, in which 65537 would go out as 1. The test comes before the first write,
  // so a refused frame leaves `out` as it was.
  const uint64_t total = uint64_t{tagStreamPacket::kFixedBytes} + length;
  if (!nskyz::av::roomframing::FitsBinaryLength(total, "media stream packet")) return false;
  // The codec's layout, field by field in network order.
  uint8_t* o = out;
  // Highest byte first, the reverse of `get` in ReadStreamPacket: put(300, 2) writes 01, then 2C.
  auto put = [&o](uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) *o++ = static_cast<uint8_t>(v >> (8 * i));
  };
  put(nskyz::av::roomframing::kBinaryStart, 1);
  put(total, 2);
  put(seq, 4);
  put(kStreamSubCmd, 2);
  put(SelfTinyId(), 8);
  put(m_pRoomInfo->GetRoomID(), 4);
  put(m_pRoomInfo->GetLocation(), 4);
  put(static_cast<uint32_t>(NowMs()), 4);
  if (length != 0) memcpy(o, data, length);
  // memcpy has not moved `o`, which still points at the first body byte; with an empty body the
  // end byte directly follows the header.
  o[length] = nskyz::av::roomframing::kBinaryEnd;
  return true;
}

bool CPacketCoder::DecodeScPushPacket(const uint8_t* data, uint32_t length, tagScPushPacketRecv** push) {
  if (!KYZ_CHECK(data != nullptr && push != nullptr && m_pRoomInfo)) return false;
  CScopePtr<tagScPushPacketRecv> p;
  const bool read = Unframe<CDWKScPushPacketCodec>(data, length, p);
  *push = p.Detach();
  if (!KYZ_CHECK(read)) return false;
  // Unlike media, a push has to carry the own tiny id as well as this room. On a mismatch *push
  // stays set and the decode tick stays as it was.
  if (!KYZ_CHECK((*push)->ddwTinyId == SelfTinyId() && (*push)->dwRoomId == m_pRoomInfo->GetRoomID())) {
    return false;
  }
  UpdateDecodeTick();
  return true;
}

// The answer goes out under the push's own sequence number. A null codec is allowed: the body is
// then a copy of reply->bufRawBody.
bool CPacketCoder::EncodeScPushPacket(tagScPushPacketRecv* push, tagScPushDataReply* reply,
                                      CBICmdCodec* codec, CBIBuffer& out) {
  if (!KYZ_CHECK(push != nullptr && reply != nullptr && m_pRoomInfo)) return false;
  CScopePtr<tagScPushPacketReply> p = NewRecord<tagScPushPacketReply>();
  if (!KYZ_CHECK(p)) return false;
  FillRoomHead(*p, push->dwSeq, SelfTinyId(), *m_pRoomInfo);
  p->wSubCmd = reply->wSubCmd;
  p->dwResult = reply->dwResult;
  if (!KYZ_CHECK(CodeBody(codec, reply, reply->bufRawBody, p->bufBody))) return false;
  return KYZ_CHECK((Frame<CDWKScPushPacketCodec>(p.Get(), out)));
}

namespace {

// The header fields version 1 packets take from the room.
void FillV1(UDTCodecBaseEncode& p, uint16_t subCmd, uint32_t seq, uint64_t tinyId, const tagRoomInfo& room) {
  p.dwSeq = seq;
  p.wSubCmd = subCmd;
  // Keeps the low 32 bits: 0x100000005 goes out as 5. DecodeUDTCsCmdPacket narrows the own id in
  // the same way before it compares.
  p.dwTinyId = static_cast<uint32_t>(tinyId);
  p.dwRoomId = room.GetRoomID();
  p.dwLocation = room.GetLocation();
  // Two readings of the clock, as the header has always been written: low part first.
  p.wSendTimeLow = static_cast<uint16_t>(room.NowMs());
  p.dwSendTime = static_cast<uint32_t>(room.NowMs());
}

// Version 2 passes tiny id and send time on without narrowing them. wSendTimeLow still takes the
// low 16 bits, so a clock at 65537 gives 1; as the clock is read twice, the two values can come
// from different ticks.
void FillV2(UDTCodecBaseEncode_V2& p, uint16_t subCmd, uint32_t seq, uint64_t tinyId,
            const tagRoomInfo& room) {
  p.dwSeq = seq;
  p.wSubCmd = subCmd;
  p.ddwTinyId = tinyId;
  p.dwRoomId = room.GetRoomID();
  p.dwLocation = room.GetLocation();
  p.wSendTimeLow = static_cast<uint16_t>(room.NowMs());
  p.ddwSendTime = room.NowMs();
}

}  // namespace

bool CPacketCoder::EncodeUDTPacket(uint16_t subCmd, uint32_t seq, const uint8_t* data, uint32_t length,
                                   CBIBuffer& out) {
  if (!KYZ_CHECK(data != nullptr && m_pRoomInfo)) return false;
  UDTCodecBaseEncode p;
  LentBytes body(p.bufBody, data, length);
  FillV1(p, subCmd, seq, SelfTinyId(), *m_pRoomInfo);
  return KYZ_CHECK((Frame<UDTCodecBase>(&p, out)));
}

// The body is coded before FillV1 reads the clock, so the send time is taken after the coding. No
// room signature is put in, unlike in EncodeCsCmdPacket.
bool CPacketCoder::EncodeUDTCsCmdPacket(uint32_t seq, tagCsCmdDataSend* send, CBICmdCodec* codec,
                                        CBIBuffer& out) {
  if (!KYZ_CHECK(codec != nullptr && send != nullptr && m_pRoomInfo)) return false;
  CScopePtr<UDTCodecBaseEncode> p = NewRecord<UDTCodecBaseEncode>();
  if (!KYZ_CHECK(p && CodeBody(codec, send, send->bufRawBody, p->bufBody))) return false;
  FillV1(*p, send->wSubCmd, seq, SelfTinyId(), *m_pRoomInfo);
  return KYZ_CHECK((Frame<UDTCodecBase>(p.Get(), out)));
}

// Takes no result code from the frame: dwResult and strErrMsg stay as the body codec left them,
// and a reply that decodes moves the tick whatever its result.
bool CPacketCoder::DecodeUDTCsCmdPacket(const uint8_t* data, uint32_t length, CBICmdCodec* codec,
                                        tagCsCmdDataSend* send, tagCsCmdDataReply** reply) {
  if (!KYZ_CHECK(codec != nullptr && send != nullptr && reply != nullptr)) return false;
  *reply = nullptr;
  CScopePtr<UDTCodecBaseDecode> p;
  if (!KYZ_CHECK((Unframe<UDTCodecBase>(data, length, p)))) return false;
  if (!KYZ_CHECK(p->dwTinyId == static_cast<uint32_t>(SelfTinyId()))) return false;
  if (!DecodeReplyBody(p->bufBody, codec, send, reply)) return false;
  UpdateDecodeTick();
  return true;
}

bool CPacketCoder::EncodePBCsCmdPacket(uint32_t seq, tagCsCmdDataSend* send, CBICmdCodec* codec,
                                       CBIBuffer& out) {
  if (!KYZ_CHECK(codec != nullptr && send != nullptr && m_pRoomInfo)) return false;
  CScopePtr<tagPBCmdPacket> p = NewRecord<tagPBCmdPacket>();
  if (!KYZ_CHECK(p)) return false;
  FillRoomHead(*p, seq, SelfTinyId(), *m_pRoomInfo);
  p->dwSubCmd = send->wSubCmd;
  if (!KYZ_CHECK(CopySignature(*m_pRoomInfo, p->bufSignature))) return false;
  // Taken over from the request in addition to the coded body; the binary and UDT commands do not
  // pass it on.
  p->pSimpleBodyExt = send->pSimpleBodyExt;
  if (!KYZ_CHECK(CodeBody(codec, send, send->bufRawBody, p->bufBody))) return false;
  return KYZ_CHECK((Frame<CPBCmdPacketCodec>(p.Get(), out)));
}

// Second step after DecodePBCmdPacket, which has already read the framing. `packet` stays with the
// caller.
bool CPacketCoder::DecodePBCsCmdPacket(tagPBCmdPacket* packet, CBICmdCodec* codec, tagCsCmdDataSend* send,
                                       tagCsCmdDataReply** reply) {
  if (!KYZ_CHECK(packet != nullptr && codec != nullptr && send != nullptr && reply != nullptr)) return false;
  *reply = nullptr;
  // The packet already counts as decoded data, whatever follows.
  UpdateDecodeTick();
  // Without a result the packet is no command reply; it is refused with *reply still null.
  if (!KYZ_CHECK(packet->bHasResult)) return false;
  if (!DecodeReplyBody(packet->bufBody, codec, send, reply)) return false;
  (*reply)->dwResult = packet->dwResult;
  (*reply)->strErrMsg = packet->strErrMsg;
  return true;
}

bool CPacketCoder::EncodePBScPushPacket(tagPBCmdPacket* push, tagScPushDataReply* reply, CBICmdCodec* codec,
                                        CBIBuffer& out) {
  if (!KYZ_CHECK(push != nullptr && reply != nullptr && m_pRoomInfo)) return false;
  CScopePtr<tagPBCmdPacket> p = NewRecord<tagPBCmdPacket>();
  if (!KYZ_CHECK(p)) return false;
  FillRoomHead(*p, push->dwSeq, SelfTinyId(), *m_pRoomInfo);
  p->dwSubCmd = reply->wSubCmd;
  if (!KYZ_CHECK(CopySignature(*m_pRoomInfo, p->bufSignature))) return false;
  // Marks the packet as an answer, the same flag that DecodePBCsCmdPacket demands of a reply.
  p->bHasResult = true;
  p->dwResult = reply->dwResult;
  if (!KYZ_CHECK(CodeBody(codec, reply, reply->bufRawBody, p->bufBody))) return false;
  return KYZ_CHECK((Frame<CPBCmdPacketCodec>(p.Get(), out)));
}

// Works without a room record, as it compares neither tiny id nor room. *packet can be set after a
// failed read too, and is then the caller's to release.
bool CPacketCoder::DecodePBCmdPacket(const uint8_t* data, uint32_t length, tagPBCmdPacket** packet) {
  if (!KYZ_CHECK(data != nullptr && length >= kSmallestPBPacketBytes && packet != nullptr)) return false;
  CScopePtr<tagPBCmdPacket> p;
  const bool read = Unframe<CPBCmdPacketCodec>(data, length, p);
  *packet = p.Detach();
  if (!KYZ_CHECK(read)) return false;
  UpdateDecodeTick();
  return true;
}

bool CPacketCoder::EncodeUDTPacket_V2(uint16_t subCmd, uint32_t seq, const uint8_t* data, uint32_t length,
                                      const uint8_t* ext, uint32_t extLength, CBIBuffer& out,
                                      uint32_t /*unused*/, uint8_t streamType, uint32_t counter) {
  // `data` must not be null even for an empty payload, while `ext` may be: a null `ext` with
  // extLength 8 gives an empty extension.
  if (!KYZ_CHECK(data != nullptr && m_pRoomInfo)) return false;
  UDTCodecBaseEncode_V2 p;
  LentBytes body(p.bufBody, data, length);
  // An extension pointer with length 0 carries no extension.
  LentBytes extension(p.bufExt, extLength != 0 ? ext : nullptr, extLength);
  FillV2(p, subCmd, seq, SelfTinyId(), *m_pRoomInfo);
  p.cStreamType = streamType;
  p.dwStreamCounter = counter;
  return KYZ_CHECK((Frame<UDTCodecBase_V2>(&p, out)));
}

// cStreamType, dwStreamCounter and the extension keep the values the new record starts with.
bool CPacketCoder::EncodeUDTCsCmdPacket_V2(uint32_t seq, tagCsCmdDataSend* send, CBICmdCodec* codec,
                                           CBIBuffer& out) {
  if (!KYZ_CHECK(codec != nullptr && send != nullptr && m_pRoomInfo)) return false;
  CScopePtr<UDTCodecBaseEncode_V2> p = NewRecord<UDTCodecBaseEncode_V2>();
  if (!KYZ_CHECK(p && CodeBody(codec, send, send->bufRawBody, p->bufBody))) return false;
  FillV2(*p, send->wSubCmd, seq, SelfTinyId(), *m_pRoomInfo);
  return KYZ_CHECK((Frame<UDTCodecBase_V2>(p.Get(), out)));
}

bool CPacketCoder::DecodeUDTCsCmdPacket_V2(const uint8_t* data, uint32_t length, CBICmdCodec* codec,
                                           tagCsCmdDataSend* send, tagCsCmdDataReply** reply) {
  if (!KYZ_CHECK(codec != nullptr && send != nullptr && reply != nullptr)) return false;
  *reply = nullptr;
  CScopePtr<UDTCodecBaseDecode_V2> p;
  if (!KYZ_CHECK((Unframe<UDTCodecBase_V2>(data, length, p)))) return false;
  // Compares the whole tiny id, where version 1 compares its low 32 bits.
  if (!KYZ_CHECK(p->ddwTinyId == SelfTinyId())) return false;
  if (!DecodeReplyBody(p->bufBody, codec, send, reply)) return false;
  UpdateDecodeTick();
  return true;
}
