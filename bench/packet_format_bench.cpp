// The audio packet format, one version-3 packet each way: one 120-byte frame behind a 2-byte
// prefix, the frame-energy TLV, duration, format, sequence number, time stamp and source id.
// Ours goes through the pyxo_fmt_* writer and reader; the anchor packs and unpacks the same fields
// by hand with memcpy and htonl/ntohl (no Debian library speaks this format). items_per_second is
// packets per second on one core.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "packet/format/pyxo_fmt_dec.h"
#include "packet/format/pyxo_fmt_enc.h"

namespace {

// Measures writing and reading one audio packet, through the pyxo_fmt_* calls and through
// hand-written code for the same layout. A fixture built on first use holds the parameters, the
// frame, a finished packet and a scratch buffer that the writing cases share. The readers parse
// that finished packet again and again, while the writers advance sequence number and time stamp
// on each pass. Before its timing starts, the hand-written writer must reproduce the fixture's
// packet byte for byte.
constexpr int kFrameBytes = 120;
constexpr int kPacketBytes = 3 + 1 + 1 + 1 + 2 + 4 + 4 + 4 + 2 + kFrameBytes + 2;  // 144
// Used by the fixture's parameters, HandWrite and HandRead alike. Another value can change which
// fields the packet carries, and the fixed offsets in the two hand-written functions would then no
// longer fit.
constexpr uint8_t kFlags = 0xBF;
// Must equal the byte the encoder makes from the fixture's channels, mode and codec; otherwise the
// comparison in Anchor_V3Write skips that benchmark.
constexpr uint8_t kFormat = 0x7E;  // mono, 48 kHz, Opus
constexpr uint32_t kSource = 0x00C0FFEE;
constexpr uint16_t kEnergyTlv = 0x1001;

struct Fixture {
  Fixture() : frame(kFrameBytes), packet(kPacketBytes), out(512) {
    // The cast keeps the low eight bits, so the pattern wraps: i = 36 gives 252 and i = 37 gives
    // 259 - 256 = 3.
    for (int i = 0; i < kFrameBytes; ++i) frame[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    memset(&param, 0, sizeof param);
    param.size = sizeof param;
    param.flags = kFlags;
    param.srcid = kSource;
    param.channels = 1;
    param.mode = 7;
    param.codec = 14;
    param.duration = 1;
    param.energy_present = 1;
    param.energy = 1234;
    param.seq = 1;
    param.ts = 960;
    pyxo_fmt_enc_t st;
    // The three calls share st and run in this order: begin takes the parameters and the output
    // buffer, payload adds the frame, and end reports the packet's length in n, to which the
    // vector is then cut.
    pyxo_fmt_enc_begin_v3(&param, packet.data(), kPacketBytes, &st);
    pyxo_fmt_enc_payload_v3(&st, frame.data(), kFrameBytes);
    int n = 0;
    pyxo_fmt_enc_end_v3(&st, &n);
    packet.resize(static_cast<size_t>(n));
  }
  pyxo_fmt_param_t param;
  std::vector<uint8_t> frame;
  std::vector<uint8_t> packet;
  std::vector<uint8_t> out;
};

Fixture& F() {
  static Fixture f;
  return f;
}

void Ours_V3Write(benchmark::State& state) {
  Fixture& f = F();
  // Works on a copy, so the fixture's parameters keep the sequence number and time stamp its
  // packet was built with.
  pyxo_fmt_param_t p = f.param;
  for (auto _ : state) {
    ++p.seq;
    // One 20 ms frame at 48 kHz is 960 samples, so the time stamp advances by that much per
    // packet.
    p.ts += 960;
    pyxo_fmt_enc_t st;
    pyxo_fmt_enc_begin_v3(&p, f.out.data(), static_cast<int>(f.out.size()), &st);
    pyxo_fmt_enc_payload_v3(&st, f.frame.data(), kFrameBytes);
    int n = 0;
    const int r = pyxo_fmt_enc_end_v3(&st, &n);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Ours_V3Write);

// The same bytes, each field put down in place; the capacity is checked once, as a writer must.
int HandWrite(uint8_t* out, int capacity, uint16_t seq, uint32_t ts, uint16_t energy, const uint8_t* frame,
              int n) {
  // Everything but the frame takes 144 - 120 = 24 bytes, so a 120-byte frame needs 144. A smaller
  // capacity returns -1 before any byte is written.
  if (kPacketBytes - kFrameBytes + n > capacity) return -1;
  out[0] = 0x00;
  out[1] = 0x03;
  out[2] = kFlags;
  out[3] = 0x01;  // length code: 4 TLV bytes
  out[4] = 0x01;  // duration
  out[5] = kFormat;
  const uint16_t s = htons(seq);
  // memcpy stores the field without requiring alignment of out + 6. htons has already put the high
  // byte first, so sequence number 1 becomes 00 01.
  memcpy(out + 6, &s, 2);
  const uint32_t t = htonl(ts);
  memcpy(out + 8, &t, 4);
  const uint32_t src = htonl(kSource);
  memcpy(out + 12, &src, 4);
  const uint16_t type = htons(kEnergyTlv);
  memcpy(out + 16, &type, 2);
  const uint16_t e = htons(energy);
  memcpy(out + 18, &e, 2);
  const uint16_t len = htons(static_cast<uint16_t>(n));
  memcpy(out + 20, &len, 2);
  memcpy(out + 22, frame, static_cast<size_t>(n));
  out[22 + n] = 0;
  out[23 + n] = 0;
  // 22 bytes come before the frame and two zero bytes follow it, which gives 144 for n = 120.
  return 24 + n;
}

void Anchor_V3Write(benchmark::State& state) {
  Fixture& f = F();
  // The arguments repeat the fixture's sequence number, time stamp, energy and frame. Length is
  // compared first, so memcmp runs only when both packets are equally long.
  if (HandWrite(f.out.data(), static_cast<int>(f.out.size()), 1, 960, 1234, f.frame.data(), kFrameBytes) !=
          static_cast<int>(f.packet.size()) ||
      memcmp(f.out.data(), f.packet.data(), f.packet.size()) != 0) {
    state.SkipWithError("the hand-written packer does not write our bytes");
    return;
  }
  uint16_t seq = 1;
  uint32_t ts = 960;
  for (auto _ : state) {
    ++seq;
    ts += 960;
    const int n =
        HandWrite(f.out.data(), static_cast<int>(f.out.size()), seq, ts, 1234, f.frame.data(), kFrameBytes);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Anchor_V3Write);

void Ours_V3Read(benchmark::State& state) {
  Fixture& f = F();
  const int length = static_cast<int>(f.packet.size());
  for (auto _ : state) {
    pyxo_fmt_info_t info;
    pyxo_fmt_decode(f.packet.data(), length, &info);
    const uint8_t* frame = nullptr;
    int n = 0;
    pyxo_fmt_payload(&info, &frame, &n);
    benchmark::DoNotOptimize(frame);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(info.seq);
    benchmark::DoNotOptimize(info.ts);
    benchmark::DoNotOptimize(info.srcid);
    benchmark::DoNotOptimize(info.energy);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Ours_V3Read);

struct HandInfo {
  uint16_t seq;
  uint32_t ts;
  uint32_t srcid;
  uint16_t energy;
  uint8_t format;
  uint8_t duration;
  const uint8_t* frame;
  int frameBytes;
};

// Reads exactly this layout, checking each length against the bytes received.
int HandRead(const uint8_t* p, int length, HandInfo* info) {
  // 22 bytes cover everything up to and including the frame length at offsets 20 and 21, so the
  // fixed-offset reads below stay inside the packet. The length test comes first and keeps the
  // other tests from reading a shorter one.
  if (length < 22 || p[1] != 0x03 || p[2] != kFlags || p[3] != 0x01) return -1;
  info->duration = p[4];
  info->format = p[5];
  uint16_t s;
  memcpy(&s, p + 6, 2);
  info->seq = ntohs(s);
  uint32_t t;
  memcpy(&t, p + 8, 4);
  info->ts = ntohl(t);
  memcpy(&t, p + 12, 4);
  info->srcid = ntohl(t);
  uint16_t type;
  memcpy(&type, p + 16, 2);
  // A refusal here or at the frame length returns -1 with the earlier fields of info already
  // filled in, so info counts only when the result is 0.
  if (ntohs(type) != kEnergyTlv) return -1;
  memcpy(&s, p + 18, 2);
  info->energy = ntohs(s);
  memcpy(&s, p + 20, 2);
  const int n = ntohs(s);
  // For the 144-byte packet up to 122 bytes may follow the header, so n = 120 passes. An empty
  // frame is refused, and the two bytes after the frame are not examined.
  if (n == 0 || n > length - 22) return -1;
  // Points into the received packet rather than at a copy, so it is valid only as long as that
  // buffer.
  info->frame = p + 22;
  info->frameBytes = n;
  return 0;
}

void Anchor_V3Read(benchmark::State& state) {
  Fixture& f = F();
  const int length = static_cast<int>(f.packet.size());
  for (auto _ : state) {
    HandInfo info;
    const int r = HandRead(f.packet.data(), length, &info);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(info);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Anchor_V3Read);

}  // namespace

BENCHMARK_MAIN();
