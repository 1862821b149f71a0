// The room framings, encode and decode: a binary request, a version 2 media packet with one TLV
// and a protocol-message packet, ours beside the same fields packed with CBIPack alone, with
// hand-written memcpy/htonl packing, and (for the protocol-message head) with protoc's lite code.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "groupvideo_access/groupvideo_access.pb.h"
#include "hand_packing.h"
#include "signalling/coder/i_packet_coder.h"
#include "signalling/framing/generic_cmd_codec.h"
#include "signalling/framing/tlv_codec.h"
#include "signalling/framing/udt_codec_base_v2.h"
#include "tools/testservice/room/room_request_codec.h"

namespace {

using nskyz::av::CBIBuffer;
using nskyz::av::CBIPack;
using nskyz::av::CScopePtr;
using nskyz::av::tag_bi_buf;
using nskyz::av::tag_pt_obj;

constexpr uint64_t kTiny = 0x1122334455667788ull;
constexpr uint32_t kRoom = 1001;
constexpr uint32_t kLocation = 7;
// The length goes out as one byte, so it can't pass 255. AnchorRequestMemcpy has a tighter limit:
// 27 + signature + body must fit its 128-byte buffer, which with an 8-byte body leaves room for at
// most 93 signature bytes.
constexpr size_t kSignatureBytes = 32;
constexpr size_t kRequestBodyBytes = 8;
// The media packet is 43 + 12 + payload bytes, 155 here. AnchorMediaV2Memcpy writes it into 256
// bytes, so a payload above 201 needs a larger buffer there.
constexpr size_t kPayloadBytes = 100;

// The room, its coder and the inputs every case uses.
struct Fixture {
  Fixture() : signature(kSignatureBytes, 0xA5), body(kRequestBodyBytes, 0), payload(kPayloadBytes, 0x3C) {
    room.Attach(new tagRoomInfo());
    room->SetRoomID(kRoom);
    room->SetLocation(kLocation);
    room->SetSelfTinyId(kTiny);
    room->SetSignature(signature.data(), static_cast<uint32_t>(signature.size()));
    IPacketCoder* raw = nullptr;
    IPacketCoder::CreateInstance(room.Get(), &raw);
    coder = raw;
    // Gives back the reference CreateInstance returned. The fixture relies on the coder member
    // holding its own, because the cases go on using the coder after this.
    raw->Release();
    send.Attach(new tagCsCmdDataSend());
    send->wSubCmd = 0x11;
    send->wReplySubCmd = 0x12;
    send->bufRawBody.assign(body.data(), static_cast<int>(body.size()));
    pbSend.Attach(new tagCsCmdDataSend());
    pbSend->wSubCmd = 0x403;
    const uint8_t mic[] = {0xC2, 0x02, 0x02, 0x08, 0x00};
    // AnchorPBPacket repeats these five bytes and the 0x403 subcommand as literals. Change both
    // places together, or the two sides stop carrying the same message.
    pbSend->bufRawBody.assign(mic, sizeof mic);
  }
  std::vector<uint8_t> signature, body, payload;
  CScopePtr<tagRoomInfo> room;
  AVScopePtr<IPacketCoder> coder;
  CScopePtr<tagCsCmdDataSend> send;
  CScopePtr<tagCsCmdDataSend> pbSend;
};

// The fixture is built on the first call and shared by the cases that follow. Each case calls this
// before its timing loop, so creating the room and the coder is not measured.
Fixture& F() {
  static Fixture f;
  return f;
}

// ---- binary request: the coder writes it, the room server's reader takes it apart

void OursRequest(benchmark::State& state) {
  Fixture& f = F();
  uint32_t seq = 0;
  for (auto _ : state) {
    CBIBuffer out;
    // The buffer, codec and reader are made anew on each pass, so their construction and
    // destruction count towards the time, just as the anchor pays for its two CBIPack objects.
    Cs0xXX_0xXX::CCmdCodec codec;
    f.coder->EncodeCsCmdPacket(++seq, f.send.Get(), &codec, out);
    nskyz::testservice::RoomRequestCodec reader;
    tag_pt_obj* raw = nullptr;
    const bool ok = reader.DecodeBuffer(out.GetNativeBuf(), out.GetSize(), &raw, nullptr);
    // The cast is unchecked: it holds only while RoomRequestCodec produces a CsRequestPacket. The
    // object belongs to this pass and is released after its last read below.
    auto* request = static_cast<nskyz::av::multi::room::CsRequestPacket*>(raw);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(request->bufBody.data[0]);
    request->Release();
  }
  // One item is a whole round trip, one encode plus one decode, so the items per second of a pair
  // compare directly.
  state.SetItemsProcessed(state.iterations());
}

void AnchorRequestBIPack(benchmark::State& state) {
  Fixture& f = F();
  uint32_t seq = 0;
  for (auto _ : state) {
    CBIPack o;
    o.Adduint8(0x02);
    // The length covers the whole packet, markers included. The fixed part is 1 + 2 + 4 + 2 + 8 +
    // 4 + 4 + 1 + 1 = 27 bytes; with 32 of signature and 8 of body the field holds 67.
    o.Adduint16(static_cast<uint16_t>(27 + kSignatureBytes + kRequestBodyBytes), 1);
    o.Adduint32(++seq, 1);
    o.Adduint16(0x11, 1);
    o.Adduint64(kTiny, 1);
    o.Adduint32(f.room->GetRoomID(), 1);
    o.Adduint32(f.room->GetLocation(), 1);
    o.Adduint8(static_cast<uint8_t>(kSignatureBytes));
    o.AddBuf(f.signature.data(), kSignatureBytes);
    o.AddBuf(f.body.data(), kRequestBodyBytes);
    o.Adduint8(0x03);
    CBIBuffer out;
    o.GetBufferOut(out);
    CBIPack in;
    in.SetBufferIn(out, 1);
    uint8_t start, sigLen, end;
    uint16_t length, sub;
    uint32_t s, room, location;
    uint64_t tiny;
    uint8_t sig[kSignatureBytes], body[kRequestBodyBytes];
    // The reads must follow the order of the writes above, since each one starts where the last
    // stopped. The first failure ends the chain and leaves the later variables unset. The body has
    // no length of its own: after the signature 9 bytes are left, and taking off the end marker
    // gives 8.
    const bool ok = in.Getuint8(&start, 1) && in.Getuint16(&length, 1, 1) && in.Getuint32(&s, 1, 1) &&
                    in.Getuint16(&sub, 1, 1) && in.Getuint64(&tiny, 1, 1) && in.Getuint32(&room, 1, 1) &&
                    in.Getuint32(&location, 1, 1) && in.Getuint8(&sigLen, 1) && in.GetBuf(sig, sigLen, 1) &&
                    in.GetBuf(body, static_cast<int>(in.GetBufferByteLeft() - 1), 1) && in.Getuint8(&end, 1);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(body[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

void AnchorRequestMemcpy(benchmark::State& state) {
  Fixture& f = F();
  uint32_t seq = 0;
  uint8_t buf[128];
  for (auto _ : state) {
    const uint16_t total = static_cast<uint16_t>(27 + kSignatureBytes + kRequestBodyBytes);
    uint8_t* p = buf;
    *p++ = 0x02;
    const uint16_t len16 = htons(total);
    // Fields start at odd offsets such as 1, 3 and 7, so they are copied with memcpy; storing
    // through a cast uint32_t pointer would be a misaligned access.
    memcpy(p, &len16, 2), p += 2;
    const uint32_t seq32 = htonl(++seq);
    memcpy(p, &seq32, 4), p += 4;
    const uint16_t sub16 = htons(0x11);
    memcpy(p, &sub16, 2), p += 2;
    // This swaps unconditionally, unlike htonl, so the result is in network order only on a
    // little-endian host. The read side swaps back the same way.
    const uint64_t tiny = __builtin_bswap64(kTiny);
    memcpy(p, &tiny, 8), p += 8;
    const uint32_t room = htonl(f.room->GetRoomID()), location = htonl(f.room->GetLocation());
    memcpy(p, &room, 4), p += 4;
    memcpy(p, &location, 4), p += 4;
    *p++ = static_cast<uint8_t>(kSignatureBytes);
    memcpy(p, f.signature.data(), kSignatureBytes), p += kSignatureBytes;
    memcpy(p, f.body.data(), kRequestBodyBytes), p += kRequestBodyBytes;
    *p++ = 0x03;
    benchmark::ClobberMemory();
    uint32_t s, r, l;
    uint16_t sub;
    uint64_t t;
    uint8_t sig[kSignatureBytes], body[kRequestBodyBytes];
    // The fixed offsets follow from the writes: sequence at 3, subcommand at 7, tiny id at 9, room
    // at 17, location at 21, signature length at 25 and signature at 26. Adding or resizing a
    // field moves every offset after it. The packet length at offset 1 is not read back.
    memcpy(&s, buf + 3, 4);
    memcpy(&sub, buf + 7, 2);
    memcpy(&t, buf + 9, 8);
    memcpy(&r, buf + 17, 4);
    memcpy(&l, buf + 21, 4);
    const uint8_t sigLen = buf[25];
    memcpy(sig, buf + 26, sigLen);
    // With a 32-byte signature the body starts at 58 and takes 67 - 27 - 32 = 8 bytes, which stops
    // just before the end marker at 66.
    memcpy(body, buf + 26 + sigLen, total - 27 - sigLen);
    // Summing the fields gives each load and byte swap a use, so the compiler can't drop them as
    // dead code.
    benchmark::DoNotOptimize(ntohl(s) + ntohs(sub) + __builtin_bswap64(t) + ntohl(r) + ntohl(l));
    benchmark::DoNotOptimize(body[0]);
    benchmark::DoNotOptimize(sig[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- version 2 media packet with one TLV (the accompaniment clock) and a 100-byte payload

void OursMediaV2(benchmark::State& state) {
  Fixture& f = F();
  uint32_t seq = 0;
  for (auto _ : state) {
    CTLVCodec tlv;
    CBIPack times;
    times.Adduint32(180000, 1);
    times.Adduint32(seq, 1);
    // The extension is built from the inside out: the two numbers are packed first, then wrapped
    // as one TLV, and the finished bytes are handed to the media encoder as its extension.
    tlv.AddTLV(UDTEX_TLV_ACCOMPANY_TIME, times);
    tag_bi_buf ext;
    tlv.GetBufferOut(ext);
    CBIBuffer out;
    f.coder->EncodeUDTPacket_V2(0x1A1, ++seq, f.payload.data(), kPayloadBytes, ext.data, ext.len, out, 0, 1,
                                seq);

    UDTCodecBase_V2 codec;
    tag_pt_obj* raw = nullptr;
    codec.DecodeBuffer(out.GetNativeBuf(), out.GetSize(), &raw, nullptr);
    auto* packet = static_cast<UDTCodecBaseDecode_V2*>(raw);
    CTLVCodec reader;
    reader.SetBufferIn(packet->bufExt);
    // Both start at zero because the loop sets them only when it meets the accompaniment TLV;
    // entries of another type are passed over.
    uint32_t total = 0, played = 0;
    while (!reader.IsEnd()) {
      UDTExTLVTypes type;
      CBIPack value;
      if (reader.GetTLV(type, value) && type == UDTEX_TLV_ACCOMPANY_TIME) {
        value.Getuint32(&total, 1, 1);
        value.Getuint32(&played, 1, 1);
      }
    }
    benchmark::DoNotOptimize(total + played);
    benchmark::DoNotOptimize(packet->bufBody.data[0]);
    // The packet has to live until here, because the TLV reader was given its bufExt and the line
    // above still reads its bufBody.
    packet->Release();
  }
  state.SetItemsProcessed(state.iterations());
}

void AnchorMediaV2BIPack(benchmark::State& state) {
  Fixture& f = F();
  uint32_t seq = 0;
  for (auto _ : state) {
    ++seq;
    CBIPack o;
    o.Adduint8(0x02);
    // The fixed part is 1 + 2 + 4 + 2 + 8 + 4 + 4 + 2 + 8 + 1 + 4 + 2 + 1 = 43 bytes. The
    // extension adds 12 and the payload 100, so the field holds 155.
    o.Adduint16(static_cast<uint16_t>(43 + 12 + kPayloadBytes), 1);
    o.Adduint32(seq, 1);
    o.Adduint16(0x1A1, 1);
    o.Adduint64(kTiny, 1);
    o.Adduint32(f.room->GetRoomID(), 1);
    o.Adduint32(f.room->GetLocation(), 1);
    // The clock is read once so that both time fields describe the same millisecond. The first
    // keeps only the low 16 bits: 70000 would be written as 4464 there and in full in the 64-bit
    // field.
    const uint64_t now = f.room->NowMs();
    o.Adduint16(static_cast<uint16_t>(now), 1);
    o.Adduint64(now, 1);
    o.Adduint8(1);
    o.Adduint32(seq, 1);
    // The extension length counts the TLV's own header too: 2 bytes of type, 2 of length and 8 of
    // value make 12. The TLV's length two lines down counts the value alone, two 4-byte numbers.
    o.Adduint16(12, 1);
    o.Adduint16(UDTEX_TLV_ACCOMPANY_TIME, 1);
    o.Adduint16(8, 1);
    o.Adduint32(180000, 1);
    o.Adduint32(seq, 1);
    o.AddBuf(f.payload.data(), kPayloadBytes);
    o.Adduint8(0x03);
    CBIBuffer out;
    o.GetBufferOut(out);
    CBIPack in;
    in.SetBufferIn(out, 1);
    uint8_t start, type8, end;
    uint16_t length, sub, low, extLen, tlvType, tlvLen;
    uint32_t s, room, location, counter, total, played;
    uint64_t tiny, time;
    uint8_t body[kPayloadBytes];
    // As in the request, the order mirrors the writes and the body takes what is left less the end
    // marker: 101 - 1 = 100 bytes, exactly the size of the array.
    const bool ok = in.Getuint8(&start, 1) && in.Getuint16(&length, 1, 1) && in.Getuint32(&s, 1, 1) &&
                    in.Getuint16(&sub, 1, 1) && in.Getuint64(&tiny, 1, 1) && in.Getuint32(&room, 1, 1) &&
                    in.Getuint32(&location, 1, 1) && in.Getuint16(&low, 1, 1) && in.Getuint64(&time, 1, 1) &&
                    in.Getuint8(&type8, 1) && in.Getuint32(&counter, 1, 1) && in.Getuint16(&extLen, 1, 1) &&
                    in.Getuint16(&tlvType, 1, 1) && in.Getuint16(&tlvLen, 1, 1) &&
                    in.Getuint32(&total, 1, 1) && in.Getuint32(&played, 1, 1) &&
                    in.GetBuf(body, static_cast<int>(in.GetBufferByteLeft() - 1), 1) && in.Getuint8(&end, 1);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(total + played);
    benchmark::DoNotOptimize(body[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

void AnchorMediaV2Memcpy(benchmark::State& state) {
  Fixture& f = F();
  uint32_t seq = 0;
  uint8_t buf[256];
  for (auto _ : state) {
    ++seq;
    uint8_t* p = buf;
    *p++ = 0x02;
    // The Put helpers must move p past what they write, as nothing else advances it between these
    // fields.
    kyz_bench::Put16(p, static_cast<uint16_t>(43 + 12 + kPayloadBytes));
    kyz_bench::Put32(p, seq);
    kyz_bench::Put16(p, 0x1A1);
    kyz_bench::Put64(p, kTiny);
    kyz_bench::Put32(p, f.room->GetRoomID());
    kyz_bench::Put32(p, f.room->GetLocation());
    const uint64_t now = f.room->NowMs();
    kyz_bench::Put16(p, static_cast<uint16_t>(now));
    kyz_bench::Put64(p, now);
    *p++ = 1;
    kyz_bench::Put32(p, seq);
    kyz_bench::Put16(p, 12);
    kyz_bench::Put16(p, UDTEX_TLV_ACCOMPANY_TIME);
    kyz_bench::Put16(p, 8);
    kyz_bench::Put32(p, 180000);
    kyz_bench::Put32(p, seq);
    memcpy(p, f.payload.data(), kPayloadBytes), p += kPayloadBytes;
    *p++ = 0x03;
    benchmark::ClobberMemory();
    uint32_t s, counter, total, played;
    uint64_t tiny;
    uint16_t extLen;
    uint8_t body[kPayloadBytes];
    // Only part of the packet is read back here: the subcommand, room, location, both times and
    // the type byte are left out, so this decode does less work than the CBIPack one.
    memcpy(&s, buf + 3, 4);
    memcpy(&tiny, buf + 9, 8);
    memcpy(&counter, buf + 36, 4);
    memcpy(&extLen, buf + 40, 2);
    memcpy(&total, buf + 46, 4);
    memcpy(&played, buf + 50, 4);
    // The payload's start depends on the extension length just read: the extension begins at 42,
    // and 42 + 12 = 54. The two TLV values above sit at 46 and 50, after its 4-byte header.
    memcpy(body, buf + 42 + ntohs(extLen), kPayloadBytes);
    benchmark::DoNotOptimize(ntohl(s) + __builtin_bswap64(tiny) + ntohl(counter) + ntohl(total) +
                             ntohl(played));
    benchmark::DoNotOptimize(body[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- protocol-message packet: the coder writes and reads it

void OursPBPacket(benchmark::State& state) {
  Fixture& f = F();
  uint32_t seq = 0;
  for (auto _ : state) {
    CBIBuffer out;
    Cs0xXX_0xXX::CCmdCodec codec;
    f.coder->EncodePBCsCmdPacket(++seq, f.pbSend.Get(), &codec, out);
    tagPBCmdPacket* packet = nullptr;
    f.coder->DecodePBCmdPacket(out.GetNativeBuf(), out.GetSize(), &packet);
    benchmark::DoNotOptimize(packet->dwSeq);
    benchmark::DoNotOptimize(packet->bufBody.data[0]);
    packet->Release();
  }
  state.SetItemsProcessed(state.iterations());
}

// protoc's lite GroupVideoHead with the same fields, framed by hand.
void AnchorPBPacket(benchmark::State& state) {
  Fixture& f = F();
  namespace anchor = kyzanchor::nskyz::im::groupvideo::access;
  uint32_t seq = 0;
  std::string head;
  // Must hold the serialized head plus 15 bytes: two markers, two 4-byte lengths and the 5-byte
  // body. Like the head string it lives outside the loop, so its storage is reused between passes.
  std::vector<uint8_t> packet(256);
  const uint8_t body[] = {0xC2, 0x02, 0x02, 0x08, 0x00};
  for (auto _ : state) {
    anchor::GroupVideoHead h;
    h.set_head_type(1);
    anchor::AccessHead* a = h.mutable_access_head();
    a->set_seq(++seq);
    a->set_subcmd(0x403);
    a->set_tiny_id(kTiny);
    a->set_room_id(f.room->GetRoomID());
    a->set_room_ext_id(f.room->GetLocation());
    a->set_signature(f.signature.data(), f.signature.size());
    a->set_terminal_type(12);
    a->set_sdk_version(0x0290000A);
    // The head has to be serialized before framing starts, because its size is written ahead of
    // it. The frame is marker, head length, body length, head, body, marker, which puts the head
    // at 1 + 4 + 4 = 9.
    h.SerializeToString(&head);
    uint8_t* p = packet.data();
    *p++ = 0x28;
    const uint32_t hl = htonl(static_cast<uint32_t>(head.size())), bl = htonl(sizeof body);
    memcpy(p, &hl, 4), p += 4;
    memcpy(p, &bl, 4), p += 4;
    memcpy(p, head.data(), head.size()), p += head.size();
    memcpy(p, body, sizeof body), p += sizeof body;
    *p++ = 0x29;
    benchmark::ClobberMemory();
    uint32_t headLen, bodyLen;
    memcpy(&headLen, packet.data() + 1, 4);
    memcpy(&bodyLen, packet.data() + 5, 4);
    anchor::GroupVideoHead parsed;
    parsed.ParseFromArray(packet.data() + 9, static_cast<int>(ntohl(headLen)));
    // The signature and the body are copied out into vectors of their own, so two allocations and
    // copies are part of the anchor's decode time.
    std::vector<uint8_t> signature(parsed.access_head().signature().begin(),
                                   parsed.access_head().signature().end());
    std::vector<uint8_t> copy(packet.data() + 9 + ntohl(headLen),
                              packet.data() + 9 + ntohl(headLen) + ntohl(bodyLen));
    benchmark::DoNotOptimize(parsed.access_head().seq());
    benchmark::DoNotOptimize(copy[0] + signature[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Ours runs once per anchor so that each pair prints its own ratio.
BENCHMARK(OursRequest)->Name("Ours_Request_BIPack");
// A pair shares everything after the Ours_ or Anchor_ prefix, here Request_BIPack. Rename both
// together, or the ratio loses its partner.
BENCHMARK(AnchorRequestBIPack)->Name("Anchor_Request_BIPack");
BENCHMARK(OursRequest)->Name("Ours_Request_Memcpy");
BENCHMARK(AnchorRequestMemcpy)->Name("Anchor_Request_Memcpy");
BENCHMARK(OursMediaV2)->Name("Ours_MediaV2_BIPack");
BENCHMARK(AnchorMediaV2BIPack)->Name("Anchor_MediaV2_BIPack");
BENCHMARK(OursMediaV2)->Name("Ours_MediaV2_Memcpy");
BENCHMARK(AnchorMediaV2Memcpy)->Name("Anchor_MediaV2_Memcpy");
BENCHMARK(OursPBPacket)->Name("Ours_PBPacket_ProtocLite");
BENCHMARK(AnchorPBPacket)->Name("Anchor_PBPacket_ProtocLite");
BENCHMARK_MAIN();
