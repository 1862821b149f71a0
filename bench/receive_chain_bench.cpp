// The receive chain of one remote speaker, per 20 ms frame: FEC decoder node, packet decoder node,
// jitter node (Opus decoding and concealment inside) and the weighted mixer, on a seeded trace of
// 3000 packets of speech (espeak-ng, mono, libopus at 24 kbit/s) protected by FEC (4, 2) with 10 %
// of all packets lost. The anchor is libopus alone decoding the same audio packets as they arrive,
// with its own concealment for every one missing (before FEC); both run once per frame slot.
// Printed: the CPU per 20 ms frame (us_per_frame) and, for ours, the frames rebuilt by FEC.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "dsp/mix/nature_mix.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "nodes/jitter/jitter.h"
#include "packet/fec/fec_dec_parser.h"
#include "packet/fec/fec_enc.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/fw_dec.h"
#include "packet/packet_write.h"
#include "support/codec_speech.h"
#include "support/fake_engine_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One packet per 20 ms slot, so 3000 packets stand for 60 seconds of speech.
constexpr int kPackets = 3000;
constexpr double kLoss = 0.10;
// A fixed seed makes the same wire packets drop out on every run, which keeps timings and rebuilt
// counts comparable.
constexpr uint32_t kSeed = 20240611;

// Wraps a copy of the bytes in a new buffer whose block has room for size bytes, so size must be
// at least bytes.size(). An empty input gives a buffer of length 0 with that capacity, which is
// how the output buffers are made. The local reference to the block is released once the buffer
// has it, leaving the returned buffer as its holder.
PX::CRefPtr<PX::CDatBuf> BufferOf(const Bytes& bytes, int size) {
  PX::CDatBuf* raw = nullptr;
  PX::CDatBuf::Create(&raw);
  PX::CRefPtr<PX::CDatBuf> buf;
  buf.Attach(raw);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, size);
  // An empty vector may return a null data pointer, which memcpy must not be given.
  if (!bytes.empty()) memcpy(blk->GetData(), bytes.data(), bytes.size());
  buf->SetBlk(blk, 0, static_cast<int>(bytes.size()));
  blk->Release();
  return buf;
}

// Builds one v3 packet around a payload. The begin, payload and end calls must come in this order,
// since they pass their progress along in st, and only the end call reports the final length.
Bytes Wrap(uint8_t type, uint8_t flags, uint16_t seq, uint32_t ts, int mode, const uint8_t* frame, int len) {
  pyxo_fmt_param_t p = PX::MakePacketParam(type, flags, seq, ts);
  p.channels = 1;
  p.mode = static_cast<uint8_t>(mode);
  p.codec = 14;  // Opus
  p.duration = 1;
  // 64 bytes beyond the payload leave room for what the format adds: a 60-byte frame gets 124
  // bytes, and the vector is then cut to the length reported in n.
  Bytes out(static_cast<size_t>(len) + 64);
  pyxo_fmt_enc_t st;
  pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st);
  pyxo_fmt_enc_payload_v3(&st, frame, len);
  int n = 0;
  pyxo_fmt_enc_end_v3(&st, &n);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Collects the FEC encoder's output as the wire would carry it.
class WireSink : public PX::CFECEncSink {
 public:
  // Takes a copy of the bytes, since d points into a buffer that belongs to the caller.
  int SendPacket(PX::CDatBuf* packet) override {
    uint8_t* d = nullptr;
    int n = 0;
    packet->GetBuf(&d, &n);
    wire.emplace_back(d, d + n);
    return 0;
  }
  int EncodeSendRedundant(unsigned char* block, int len, int) override {
    // FEC packets count their own sequence numbers, starting at 1, apart from those of the audio
    // packets.
    wire.push_back(Wrap(FMT_TYPE_FEC, 0x0E, ++fecSeq, 0, 0, block, len));
    return 0;
  }
  int EncodeSendMultiRsPacket(unsigned char* block, int len, int packetSize) override {
    return EncodeSendRedundant(block, len, packetSize);
  }
  std::vector<Bytes> wire;
  uint16_t fecSeq = 0;
};

// The first four vectors run in parallel, one entry per wire packet; opus is indexed by the audio
// packet number instead, which is what audioOf holds.
struct Trace {
  std::vector<Bytes> wire;   // in send order, audio and FEC
  std::vector<bool> lost;    // per wire packet
  std::vector<int> slot;     // per wire packet: the 20 ms slot it arrives in
  std::vector<int> audioOf;  // per wire packet: the audio index, -1 for FEC
  std::vector<Bytes> opus;   // per audio packet
};

// Builds the trace for a rate on the first call and returns the stored one afterwards, a filled
// wire being the sign that it exists. Our chain and the anchor therefore see the same packets and
// the same losses. The reference stays valid, as the traces are static.
const Trace& TheTrace(int rate) {
  static Trace traces[2];
  Trace& t = traces[rate == 48000 ? 1 : 0];
  if (!t.wire.empty()) return t;
  // Samples in 20 ms: 320 at 16 kHz and 960 at 48 kHz.
  const int frame = rate / 50;
  const int mode = rate == 48000 ? 7 : 2;
  const kyz_test::Pcm speech = kyz_test::Speech(rate, 1);
  int err = 0;
  OpusEncoder* e = opus_encoder_create(rate, 1, OPUS_APPLICATION_VOIP, &err);
  opus_encoder_ctl(e, OPUS_SET_BITRATE(24000));
  PX::CFECEnc enc;
  WireSink sink;
  enc.SetSink(&sink);
  enc.SetRSPacketRedundance(4, 2, false);
  // Only whole frames count. When the speech is shorter than the trace, the modulo below starts it
  // again: with 500 frames, packet 500 encodes frame 0.
  const size_t frames = speech.size() / static_cast<size_t>(frame);
  for (int k = 0; k < kPackets; ++k) {
    uint8_t coded[400];
    const int n =
        opus_encode(e, &speech[(static_cast<size_t>(k) % frames) * frame], frame, coded, sizeof coded);
    // A failed encode stores an empty entry instead of skipping it, so that opus[k] still belongs
    // to slot k.
    t.opus.emplace_back(coded, coded + (n > 0 ? n : 0));
    // Sequence numbers and timestamps start one step in: at 16 kHz packet 0 has sequence 1 and
    // timestamp 320. The highest sequence, 3000, fits in 16 bits without wrapping.
    const Bytes packet = Wrap(FMT_TYPE_AUDIO, 0x3E, static_cast<uint16_t>(k + 1),
                              static_cast<uint32_t>((k + 1) * frame), mode, coded, n > 0 ? n : 0);
    // Whatever the sink gains during Receive belongs to slot k. The first new entry is taken as
    // the audio packet and any others as FEC, so the encoder has to pass the audio on before its
    // redundancy. If slot 3 adds three entries, audioOf gets 3, -1, -1.
    const size_t before = sink.wire.size();
    PX::CRefPtr<PX::CDatBuf> buf = BufferOf(packet, 2560);
    buf->SetTS0(k + 1);    // the send path's sequence number, which the groups carry
    enc.SetEnabled(true);  // as the FEC encoder node does before each packet
    enc.vRSSetParameters(4, 2);
    enc.Receive(buf.get());
    for (size_t i = before; i < sink.wire.size(); ++i) {
      t.slot.push_back(k);
      t.audioOf.push_back(i == before ? k : -1);
    }
  }
  opus_encoder_destroy(e);
  t.wire = sink.wire;
  std::mt19937 rng(kSeed);
  std::bernoulli_distribution lose(kLoss);
  // One draw per wire packet in send order, so FEC packets can be lost just like audio.
  for (size_t i = 0; i < t.wire.size(); ++i) t.lost.push_back(lose(rng));
  return t;
}

// CPU time of the whole process over all its threads; time spent waiting is not included. 2 s and
// 500000 ns give 2000500 microseconds.
double CpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Answers the jitter node's callbacks with constants, so no other part of an engine is needed.
class Delegate : public PX::IJitterNackDelegate {
 public:
  int JitterUpdateVolume(uint64_t) override { return 100; }
  int JitterBufferEmptyCallBack(uint32_t, uint32_t) override { return 0; }
  int UpdateLastDecodedPacketCallBack(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
};

// Plays the whole trace once through freshly built nodes, so no state passes from one iteration to
// the next. Each slot pushes in the packets that arrived, pulls one frame from the jitter node,
// mixes it and moves the clock on. Returns the count of rebuilt frames.
int RunOurs(int rate) {
  const Trace& t = TheTrace(rate);
  // Bytes of one mono 16-bit frame: 640 at 16 kHz, 1920 at 48 kHz.
  const int frameBytes = rate / 50 * 2;
  kyz_test::FakeEngineClock clock;
  PX::CFECDecParser fec;
  PX::CFWDec fw;
  PX::CJitter jitter;
  Delegate delegate;
  jitter.SetNackSink(&delegate);
  fec.StartParser();
  fw.StartParser();
  jitter.StartParser();
  KYZ_NatureMix_memory mix{};
  mix.channels = 1;
  mix.sampleRate = rate;
  mix.inputCount = 1;
  mix.weights[0] = 1.0f;
  KYZ_NatureMixCalcu_API(&mix);
  KYZ_NatureMixReset_API(&mix);
  std::vector<int16_t> mixed(static_cast<size_t>(rate / 50));
  PX::CRefPtr<PX::CDatBuf> fecOut = BufferOf({}, 2560);
  PX::CRefPtr<PX::CDatBuf> pcm = BufferOf({}, 3840);
  int rebuilt = 0;
  size_t next = 0;
  for (int k = 0; k < kPackets; ++k) {
    // Slots never decrease along the wire, so next passes over the trace once in total. Lost
    // packets are stepped over here and never reach a node.
    for (; next < t.wire.size() && t.slot[next] == k; ++next) {
      if (t.lost[next]) continue;
      PX::CRefPtr<PX::CDatBuf> in = BufferOf(t.wire[next], 2560);
      in->SetFlags(0x308);
      in->SetUID(0, 42);
      in->SetTS1(static_cast<int64_t>(k) * 200000);
      if (fec.ProcessInput(0, in.get()) != 5) continue;
      // One input can yield several outputs. More means ask again, Last means this output is the
      // final one, and any other result ends the loop with nothing to pass on.
      for (;;) {
        fecOut->SetLen(0);
        const int r = fec.ProcessOutput(0, fecOut.get());
        if (r != PX::kParOutputMore && r != PX::kParOutputLast) break;
        rebuilt += fecOut->GetFlags() == 0x300 ? 1 : 0;
        if (fw.ProcessInput(0, fecOut.get()) == 5) {
          for (;;) {
            // Each output gets a new buffer because it is handed on to the jitter node; reusing
            // one, as with fecOut, would overwrite a packet that the node still held.
            PX::CRefPtr<PX::CDatBuf> coded = BufferOf({}, PX::CFWDec::kOutputBufBytes);
            const int f = fw.ProcessOutput(0, coded.get());
            if (f != PX::kParOutputMore && f != PX::kParOutputLast) break;
            jitter.ProcessInput(0, coded.get());
            if (f == PX::kParOutputLast) break;
          }
        }
        if (r == PX::kParOutputLast) break;
      }
    }
    // One frame is pulled per slot even when nothing arrived, which is where concealment comes in.
    pcm->SetLen(0);
    jitter.ProcessOutput(0, pcm.get());
    uint8_t* d = nullptr;
    int n = 0;
    pcm->GetBuf(&d, &n);
    // Less than a full frame skips the mixer for this slot, and mixed keeps its earlier samples.
    if (n >= frameBytes) {
      const int16_t* inputs[1] = {reinterpret_cast<const int16_t*>(d)};
      KYZ_NatureMixRun_API(&mix, inputs, rate / 50, mixed.data(), nullptr);
    }
    benchmark::DoNotOptimize(mixed.data());
    // Time moves by hand, 20 ms per slot, so a run covers 60 s of it without waiting.
    clock.AdvanceMs(20);
  }
  jitter.StopParser();
  fw.StopParser();
  fec.StopParser();
  return rebuilt;
}

void RunAnchor(int rate) {
  const Trace& t = TheTrace(rate);
  const int frame = rate / 50;
  int err = 0;
  OpusDecoder* dec = opus_decoder_create(rate, 1, &err);
  std::vector<int16_t> pcm(static_cast<size_t>(frame));
  size_t next = 0;
  for (int k = 0; k < kPackets; ++k) {
    bool arrived = false;
    // Only the slot's own audio packet can set arrived; FEC entries hold -1 and never match k.
    for (; next < t.wire.size() && t.slot[next] == k; ++next)
      arrived = arrived || (t.audioOf[next] == k && !t.lost[next]);
    const Bytes& p = t.opus[static_cast<size_t>(k)];
    // A null packet of length 0 asks libopus to conceal one frame, so every slot costs one decode
    // call, whether its packet came or not.
    benchmark::DoNotOptimize(
        arrived ? opus_decode(dec, p.data(), static_cast<opus_int32>(p.size()), pcm.data(), frame, 0)
                : opus_decode(dec, nullptr, 0, pcm.data(), frame, 0));
  }
  opus_decoder_destroy(dec);
}

void Setup(int rate) {
  PyxoLogSetLevel(-1);
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  // Builds the trace before any time is taken, so speech synthesis and encoding stay out of the
  // figures.
  TheTrace(rate);
}

template <int kRate>
void Ours_ReceiveChain(benchmark::State& state) {
  Setup(kRate);
  int rebuilt = 0;
  const double before = CpuMicros();
  for (auto _ : state) rebuilt = RunOurs(kRate);
  // One iteration is the whole trace, so the CPU time is divided by iterations times 3000: 90000
  // microseconds over 3 iterations give 10 per frame.
  state.counters["us_per_frame"] =
      (CpuMicros() - before) / (static_cast<double>(state.iterations()) * kPackets);
  // The count of the last iteration, not a sum over all of them.
  state.counters["rebuilt"] = rebuilt;
}

template <int kRate>
void Anchor_ReceiveChain(benchmark::State& state) {
  Setup(kRate);
  const double before = CpuMicros();
  for (auto _ : state) RunAnchor(kRate);
  state.counters["us_per_frame"] =
      (CpuMicros() - before) / (static_cast<double>(state.iterations()) * kPackets);
}

void Ours_ReceiveChain16k(benchmark::State& s) { Ours_ReceiveChain<16000>(s); }
void Anchor_ReceiveChain16k(benchmark::State& s) { Anchor_ReceiveChain<16000>(s); }
void Ours_ReceiveChain48k(benchmark::State& s) { Ours_ReceiveChain<48000>(s); }
void Anchor_ReceiveChain48k(benchmark::State& s) { Anchor_ReceiveChain<48000>(s); }
// The time column shows milliseconds for the entire trace; the cost of a single frame is in
// us_per_frame.
BENCHMARK(Ours_ReceiveChain16k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Anchor_ReceiveChain16k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Ours_ReceiveChain48k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Anchor_ReceiveChain48k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
