// Every room framing decoder, the TLV walk, the TCP cutting rule and the packet coder's decoders
// over arbitrary bytes; what decodes is written again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "signalling/coder/i_packet_coder.h"
#include "signalling/framing/cs_room_packet_codec.h"
#include "signalling/framing/dwk_sc_push_packet_codec.h"
#include "signalling/framing/dwk_stream_packet_codec.h"
#include "signalling/framing/generic_cmd_codec.h"
#include "signalling/framing/group_video_head_codec.h"
#include "signalling/framing/pb_cmd_packet_codec.h"
#include "signalling/framing/tcp_packet_length.h"
#include "signalling/framing/tlv_codec.h"
#include "signalling/framing/udt_codec_base.h"
#include "signalling/framing/udt_codec_base_v2.h"

using namespace nskyz::av;

namespace {

// Decodes with a fresh codec and returns null unless it reports success. Any object left behind by
// a failed decode is attached first and then dropped by Reset, so it is released and callers never
// see a half-filled record.
template <class Codec, class Record>
CScopePtr<Record> Decode(const uint8_t* data, size_t size) {
  Codec codec;
  tag_pt_obj* raw = nullptr;
  const bool ok = codec.DecodeBuffer(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), &raw, nullptr);
  CScopePtr<Record> r;
  r.Attach(static_cast<Record*>(raw));
  if (!ok) r.Reset();
  return r;
}

bool Same(const tag_bi_buf& a, const tag_bi_buf& b) { return a == b; }

// Writes a decoded record again with the same framing codec and checks that it reads back alike.
template <class Codec, class Record, class ReadBack, class Check>
void RoundTrip(Record* record, Check&& check) {
  // Record is the type the codec writes and ReadBack the type it reads, which differ for the UDT
  // framings. The check gets the record read back and compares it with the one its caller
  // captured.
  Codec codec;
  CBIBuffer out;
  if (!codec.CodeST(record, out)) return;  // refused: too long for its length field
  CScopePtr<ReadBack> again = Decode<Codec, ReadBack>(out.GetNativeBuf(), out.GetSize());
  if (!again || !check(*again)) abort();
}

// The media path's in-place version 2 read agrees with the codec on every input, and its write
// of what was read gives the codec's bytes.
void CheckV2InPlace(const uint8_t* data, size_t size) {
  // The codec's result is the reference here; the in-place reader must accept and refuse exactly
  // the same inputs.
  auto p = Decode<UDTCodecBase_V2, UDTCodecBaseDecode_V2>(data, size);
  UDTCodecBaseDecode_V2 head;
  roomframing::ByteSpan ext;
  roomframing::ByteSpan body;
  const bool read =
      roomframing::ReadUDTPacketV2(size ? data : nullptr, static_cast<uint32_t>(size), head, ext, body);
  if (read != static_cast<bool>(p)) abort();
  if (!read) return;
  // Lengths are compared first, and memcmp is skipped for empty spans, whose pointers may be null.
  auto same = [](roomframing::ByteSpan a, const tag_bi_buf& b) {
    return a.len == b.len && (a.len == 0 || memcmp(a.data, b.data, a.len) == 0);
  };
  if (head.dwSeq != p->dwSeq || head.ddwTinyId != p->ddwTinyId || head.ddwSendTime != p->ddwSendTime ||
      head.dwRecvCounter != p->dwRecvCounter || head.cEnd != p->cEnd || !same(ext, p->bufExt) ||
      !same(body, p->bufBody))
    abort();
  // Writing takes dwStreamCounter while reading fills dwRecvCounter. Copying the value over on
  // both sides gives the two writers the same counter, the one that was received.
  p->dwStreamCounter = p->dwRecvCounter;
  head.dwStreamCounter = head.dwRecvCounter;
  UDTCodecBase_V2 codec;
  CBIBuffer expected;
  const bool coded = codec.CodeST(p.Get(), expected);
  // WriteUDTPacketV2 is given no buffer size, so the size computed here from both lengths must
  // cover all it writes. The comparison below also holds it to the codec's exact output size.
  std::vector<uint8_t> out(roomframing::UDTPacketV2Bytes(ext.len, body.len));
  const bool written = roomframing::WriteUDTPacketV2(head, ext, body, out.data());
  // Both writers may refuse a packet, but only together; the bytes are compared only when both
  // wrote.
  if (coded != written) abort();
  if (written &&
      (expected.GetSize() != out.size() || memcmp(expected.GetNativeBuf(), out.data(), out.size()) != 0))
    abort();
}

void WalkTlv(const uint8_t* data, size_t size) {
  tag_bi_buf in;
  in.assign(data, static_cast<int>(size));
  CTLVCodec tlv;
  tlv.SetBufferIn(in);
  // The step limit turns a walk that stops advancing into an abort below instead of an endless
  // loop.
  for (int i = 0; i < 100000 && !tlv.IsEnd(); ++i) {
    UDTExTLVTypes type;
    CBIPack value;
    tlv.GetTLV(type, value);
  }
  if (!tlv.IsEnd()) abort();  // every step consumes input
}

// Feeds the same bytes to each decoder of one packet coder. Results are not compared, so this
// looks only for crashes and memory errors. One send record serves all the command decoders, so
// whatever one of them leaves in it is seen by the next.
void Coder(const uint8_t* data, size_t size) {
  tagRoomInfo* room = new tagRoomInfo();
  room->SetRoomID(1001);
  room->SetSelfTinyId(0x1122334455667788ull);
  IPacketCoder* coder = nullptr;
  IPacketCoder::CreateInstance(room, &coder);
  room->Release();
  uint16_t sub = 0;
  uint32_t seq = 0;
  coder->DecodeCmdPacketSubCmd(data, static_cast<uint32_t>(size), sub, seq);
  tagCsCmdDataSend* send = new tagCsCmdDataSend();
  tagCsCmdDataReply* reply = nullptr;
  Cs0xXX_0xXX::CCmdCodec codec;
  coder->DecodeCsCmdPacket(data, static_cast<uint32_t>(size), &codec, send, &reply);
  if (reply) reply->Release();
  // Cleared after each release, so a decoder that fails without touching reply cannot cause the
  // old object to be released again.
  reply = nullptr;
  coder->DecodeUDTCsCmdPacket(data, static_cast<uint32_t>(size), &codec, send, &reply);
  if (reply) reply->Release();
  reply = nullptr;
  coder->DecodeUDTCsCmdPacket_V2(data, static_cast<uint32_t>(size), &codec, send, &reply);
  if (reply) reply->Release();
  tagStreamPacket* stream = nullptr;
  coder->DecodeStreamPacket(data, static_cast<uint32_t>(size), &stream);
  if (stream) stream->Release();
  tagScPushPacketRecv* push = nullptr;
  coder->DecodeScPushPacket(data, static_cast<uint32_t>(size), &push);
  if (push) push->Release();
  tagPBCmdPacket* pb = nullptr;
  // The second stage reads the record made by the first, so it runs only after a successful
  // decode; pb itself is released in either case.
  if (coder->DecodePBCmdPacket(data, static_cast<uint32_t>(size), &pb)) {
    reply = nullptr;
    coder->DecodePBCsCmdPacket(pb, &codec, send, &reply);
    if (reply) reply->Release();
  }
  if (pb) pb->Release();
  send->Release();
  coder->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Empty input is let through on purpose of the checks below, which must all cope with a size of
  // 0.
  if (size > 0x20000) return 0;
  unsigned int total = 0;
  multi::room::TcpGetPacketLength1(data, static_cast<unsigned int>(size), total);

  // Body and error text must account for every byte beyond the 24 fixed ones: a 30-byte packet
  // with a 4-byte body has to carry a 2-byte error text.
  if (auto r = Decode<multi::room::CsCmdPacketCodec, multi::room::CsResponsePacket>(data, size)) {
    if (r->bufBody.len + r->strErrMsg.len + 24 != size) abort();
  }
  // The same accounting with 22 fixed bytes: a 22-byte push can only have an empty body.
  if (auto p = Decode<CDWKScPushPacketCodec, tagScPushPacketRecv>(data, size)) {
    if (p->bufBody.len + 22 != size) abort();
  }
  // The sequence written from dwSeq comes back as dwSeqRepeat, so the check compares these two
  // different fields.
  if (auto p = Decode<UDTCodecBase, UDTCodecBaseDecode>(data, size)) {
    RoundTrip<UDTCodecBase, UDTCodecBaseEncode, UDTCodecBaseDecode>(
        p.Get(), [&](const UDTCodecBaseDecode& q) {
          return Same(q.bufBody, p->bufBody) && q.dwSeqRepeat == p->dwSeq;
        });
  }
  CheckV2InPlace(data, size);
  // Decodes afresh, since CheckV2InPlace changed only its own record. The counter is again moved
  // to the field that is written, so that it can be compared after reading back.
  if (auto p = Decode<UDTCodecBase_V2, UDTCodecBaseDecode_V2>(data, size)) {
    p->dwStreamCounter = p->dwRecvCounter;
    RoundTrip<UDTCodecBase_V2, UDTCodecBaseEncode_V2, UDTCodecBaseDecode_V2>(
        p.Get(), [&](const UDTCodecBaseDecode_V2& q) {
          return Same(q.bufBody, p->bufBody) && Same(q.bufExt, p->bufExt) &&
                 q.dwRecvCounter == p->dwRecvCounter;
        });
  }
  if (auto p = Decode<CDWKStreamPacketCodec, tagStreamPacket>(data, size)) {
    RoundTrip<CDWKStreamPacketCodec, tagStreamPacket, tagStreamPacket>(
        p.Get(), [&](const tagStreamPacket& q) {
          return Same(q.bufBody, p->bufBody) && q.dwTimeStamp == p->dwTimeStamp;
        });
  }
  if (auto p = Decode<CPBCmdPacketCodec, tagPBCmdPacket>(data, size)) {
    RoundTrip<CPBCmdPacketCodec, tagPBCmdPacket, tagPBCmdPacket>(p.Get(), [&](const tagPBCmdPacket& q) {
      return Same(q.bufBody, p->bufBody) && q.dwSeq == p->dwSeq && q.dwSubCmd == p->dwSubCmd &&
             Same(q.bufSignature, p->bufSignature);
    });
  }
  // This decoder fills a record the caller supplies. Its result is ignored and the record is
  // dropped, whether or not it was filled.
  tagPBCmdPacket* head = new tagPBCmdPacket();
  DWKRoomLogic::PBCmdCodec::DecodeGroupVideoHead(data, static_cast<uint32_t>(size), head);
  head->Release();
  WalkTlv(data, size);
  Coder(data, size);
  return 0;
}
