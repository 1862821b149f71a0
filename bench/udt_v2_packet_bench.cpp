// The version 2 media packet (a 100-byte voice frame, with and without a 12-byte extension), build
// and parse timed apart, each in two forms of ours:
// - InPlace: what the media path does now: WriteUDTPacketV2 into a block that is kept between
//   packets, ReadUDTPacketV2 leaving extension and body where they are;
// - Codec: the record codec (a record per packet, the pack's own block, a copy of the body).
// The anchor of each is plain hand packing: the fields put with htonl/memcpy into a kept buffer,
// read back with memcpy/ntohl, the body left in place (the least any framing of these bytes does).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "hand_packing.h"
#include "signalling/framing/udt_codec_base_v2.h"
#include "transport/binary/bi_buffer.h"

namespace {

using nskyz::av::roomframing::ByteSpan;

// The eight bytes all differ, so a swapped or shifted byte in the packed field would show in a
// dump.
constexpr uint64_t kTiny = 0x1122334455667788ull;
// The hand-packed layout adds 43 bytes around extension and payload, so a packet is 143 bytes
// without the extension and 155 with it.
constexpr uint32_t kPayloadBytes = 100;
constexpr uint32_t kExtBytes = 12;

// The source bytes are made before the timed loop starts, so filling them does not count in the
// results.
struct Input {
  std::vector<uint8_t> payload = std::vector<uint8_t>(kPayloadBytes, 0x3C);
  std::vector<uint8_t> ext = std::vector<uint8_t>(kExtBytes, 0x5A);
  // Only the length depends on the benchmark argument: ext holds 12 bytes either way, and a length
  // of 0 makes the callers use none of them.
  uint32_t ExtLen(benchmark::State& state) const { return state.range(0) != 0 ? kExtBytes : 0; }
};

// Most values follow seq, so successive packets differ and a build loop cannot collapse into one
// constant packet. Our two build forms and the anchor all call this inside the loop, so they carry
// the same cost for it.
void FillHead(UDTCodecBaseEncode_V2& p, uint32_t seq) {
  p.dwSeq = seq;
  p.wSubCmd = 0x1A1;
  p.ddwTinyId = kTiny;
  p.dwRoomId = 1001;
  p.dwLocation = 7;
  // Keeps the low 16 bits of the time: seq 3277 gives 65540, which is stored as 4.
  p.wSendTimeLow = static_cast<uint16_t>(seq * 20);
  p.ddwSendTime = 1700000000000ull + seq * 20;
  p.cStreamType = 1;
  p.dwStreamCounter = seq;
}

// The packet the parse cases read.
std::vector<uint8_t> Packet(const Input& in, uint32_t extLen) {
  UDTCodecBaseEncode_V2 head;
  FillHead(head, 77);
  // WriteUDTPacketV2 is given a bare pointer and no capacity, so the buffer must be sized
  // beforehand from the same two lengths that are passed to it.
  std::vector<uint8_t> out(nskyz::av::roomframing::UDTPacketV2Bytes(extLen, kPayloadBytes));
  nskyz::av::roomframing::WriteUDTPacketV2(head, ByteSpan{in.ext.data(), extLen},
                                           ByteSpan{in.payload.data(), kPayloadBytes}, out.data());
  return out;
}

// ---- build

void Ours_BuildInPlace(benchmark::State& state) {
  Input in;
  const uint32_t extLen = in.ExtLen(state);
  // Both lengths are fixed for the run, so one block fits each packet and its allocation stays
  // outside the timing.
  std::vector<uint8_t> block(nskyz::av::roomframing::UDTPacketV2Bytes(extLen, kPayloadBytes));
  uint32_t seq = 0;
  for (auto _ : state) {
    UDTCodecBaseEncode_V2 head;
    FillHead(head, ++seq);
    benchmark::DoNotOptimize(nskyz::av::roomframing::WriteUDTPacketV2(
        head, ByteSpan{in.ext.data(), extLen}, ByteSpan{in.payload.data(), kPayloadBytes}, block.data()));
    // DoNotOptimize holds on to the return value only. This barrier makes the compiler treat
    // memory as read, so the stores into the block are not dropped as overwritten by the next
    // iteration.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void Ours_BuildCodec(benchmark::State& state) {
  Input in;
  const uint32_t extLen = in.ExtLen(state);
  uint32_t seq = 0;
  for (auto _ : state) {
    UDTCodecBaseEncode_V2 head;
    FillHead(head, ++seq);
    // Extension and body travel inside the record here, unlike the in-place form, which passes
    // them as spans beside it.
    head.bufExt.assign(extLen != 0 ? in.ext.data() : nullptr, static_cast<int>(extLen));
    head.bufBody.assign(in.payload.data(), static_cast<int>(kPayloadBytes));
    // Codec and output buffer are made anew for each packet, so their setup and release are part
    // of the measured cost.
    UDTCodecBase_V2 codec;
    nskyz::av::CBIBuffer out;
    benchmark::DoNotOptimize(codec.CodeST(&head, out));
    benchmark::DoNotOptimize(out.GetNativeBuf());
  }
  state.SetItemsProcessed(state.iterations());
}

// The Put helpers advance p, so the order of the calls is the layout: marker at 0, length at 1,
// seq at 3, and so on up to the extension length at 40. It has to stay in step with the offsets in
// AnchorParse.
void AnchorBuild(benchmark::State& state) {
  Input in;
  const uint32_t extLen = in.ExtLen(state);
  std::vector<uint8_t> block(nskyz::av::roomframing::UDTPacketV2Bytes(extLen, kPayloadBytes));
  uint32_t seq = 0;
  for (auto _ : state) {
    UDTCodecBaseEncode_V2 head;
    FillHead(head, ++seq);
    uint8_t* p = block.data();
    *p++ = 0x02;
    // The length field counts the whole block, both marker bytes included.
    kyz_bench::Put16(p, static_cast<uint16_t>(block.size()));
    kyz_bench::Put32(p, head.dwSeq);
    kyz_bench::Put16(p, head.wSubCmd);
    kyz_bench::Put64(p, head.ddwTinyId);
    kyz_bench::Put32(p, head.dwRoomId);
    kyz_bench::Put32(p, head.dwLocation);
    kyz_bench::Put16(p, head.wSendTimeLow);
    kyz_bench::Put64(p, head.ddwSendTime);
    *p++ = head.cStreamType;
    kyz_bench::Put32(p, head.dwStreamCounter);
    kyz_bench::Put16(p, static_cast<uint16_t>(extLen));
    // The comma puts the copy and the advance under the same condition, so without an extension
    // the body follows directly at offset 42.
    if (extLen != 0) memcpy(p, in.ext.data(), extLen), p += extLen;
    memcpy(p, in.payload.data(), kPayloadBytes), p += kPayloadBytes;
    *p = 0x03;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- parse

void Ours_ParseInPlace(benchmark::State& state) {
  Input in;
  const std::vector<uint8_t> packet = Packet(in, in.ExtLen(state));
  for (auto _ : state) {
    UDTCodecBaseDecode_V2 head;
    ByteSpan ext;
    ByteSpan body;
    benchmark::DoNotOptimize(nskyz::av::roomframing::ReadUDTPacketV2(
        packet.data(), static_cast<uint32_t>(packet.size()), head, ext, body));
    // Summing fields from the head and both spans makes the parse results used, so the compiler
    // cannot discard the reads.
    benchmark::DoNotOptimize(head.dwSeq + head.ddwTinyId + head.dwRecvCounter + ext.len + body.data[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

void Ours_ParseCodec(benchmark::State& state) {
  Input in;
  std::vector<uint8_t> packet = Packet(in, in.ExtLen(state));
  for (auto _ : state) {
    UDTCodecBase_V2 codec;
    // DecodeBuffer hands the record back through this pointer, and the loop then owns a reference
    // to it.
    nskyz::av::tag_pt_obj* raw = nullptr;
    benchmark::DoNotOptimize(
        codec.DecodeBuffer(packet.data(), static_cast<uint32_t>(packet.size()), &raw, nullptr));
    auto* p = static_cast<UDTCodecBaseDecode_V2*>(raw);
    benchmark::DoNotOptimize(p->dwSeq + p->ddwTinyId + p->dwRecvCounter + p->bufExt.len + p->bufBody.data[0]);
    // Released inside the loop, so the record's whole life is timed and records do not pile up
    // over the iterations.
    raw->Release();
  }
  state.SetItemsProcessed(state.iterations());
}

void AnchorParse(benchmark::State& state) {
  Input in;
  const std::vector<uint8_t> packet = Packet(in, in.ExtLen(state));
  for (auto _ : state) {
    const uint8_t* b = packet.data();
    const size_t n = packet.size();
    uint16_t length = 0, sub = 0, low = 0, extLen = 0;
    uint32_t seq = 0, room = 0, location = 0, counter = 0;
    uint64_t tiny = 0, time = 0;
    // 43 is the smallest packet: 42 bytes up to the extension length, plus the end marker. The
    // fixed offsets below may be read only after this check.
    bool ok = n >= 43;
    if (ok) {
      // Offsets such as 3 and 9 are unaligned for their types, hence memcpy. Apart from extLen,
      // the values stay in network order until the sum below.
      memcpy(&length, b + 1, 2);
      memcpy(&seq, b + 3, 4);
      memcpy(&sub, b + 7, 2);
      memcpy(&tiny, b + 9, 8);
      memcpy(&room, b + 17, 4);
      memcpy(&location, b + 21, 4);
      memcpy(&low, b + 25, 2);
      memcpy(&time, b + 27, 8);
      // The send time ends at 35; the stream type byte there is skipped, so the counter starts at
      // 36.
      memcpy(&counter, b + 36, 4);
      memcpy(&extLen, b + 40, 2);
      extLen = ntohs(extLen);
      // The extension must fit as well: with 12 bytes, 43 + 12 = 55 is within the 155 received.
      // The unsigned sum cannot wrap with a 16-bit length.
      ok = 43u + extLen <= n;
    }
    // With the 12-byte extension the body starts at 54, without it at 42.
    const uint8_t* body = b + 42 + (ok ? extLen : 0);
    benchmark::DoNotOptimize(ok);
    // The conversions to host order happen here, so they count as part of the parse.
    benchmark::DoNotOptimize(ntohl(seq) + __builtin_bswap64(tiny) + ntohl(counter) + ntohl(room) +
                             ntohl(location) + ntohs(length) + ntohs(sub) + ntohs(low) +
                             __builtin_bswap64(time) + body[0] + b[n - 1]);
  }
  state.SetItemsProcessed(state.iterations());
}

// Argument: 1 with the 12-byte extension, 0 without.
BENCHMARK(Ours_BuildInPlace)->Arg(0)->Arg(1);
// AnchorBuild is registered under two names, so each of our build forms has an anchor row with the
// matching suffix. The work behind both rows is the same.
BENCHMARK(AnchorBuild)->Name("Anchor_BuildInPlace")->Arg(0)->Arg(1);
BENCHMARK(Ours_BuildCodec)->Arg(0)->Arg(1);
BENCHMARK(AnchorBuild)->Name("Anchor_BuildCodec")->Arg(0)->Arg(1);
BENCHMARK(Ours_ParseInPlace)->Arg(0)->Arg(1);
// As with the build, one parse function serves as the anchor of both forms.
BENCHMARK(AnchorParse)->Name("Anchor_ParseInPlace")->Arg(0)->Arg(1);
BENCHMARK(Ours_ParseCodec)->Arg(0)->Arg(1);
BENCHMARK(AnchorParse)->Name("Anchor_ParseCodec")->Arg(0)->Arg(1);

}  // namespace

// The macro defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
