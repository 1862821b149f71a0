// The SILK codec through its public interface per 20 ms frame, at the voice messages' settings
// (16 kHz, 15 kbit/s, complexity 2, 20 ms packets), beside libopus 1.3 at 16 kHz, 15 kbit/s, VoIP,
// wideband, 20 ms frames, which codes such speech in its SILK layer. Targets: encode and decode each
// at most 1.5 times the anchor.
// The two complexity scales differ: ours runs 0 (low) to 2 (high), libopus 0 to 10; ours map onto
// its ends and middle (2 -> 10), as the round-trip quality test compares them, so the anchor held by
// the target is libopus at complexity 10. libopus at complexity 2, the same number on its own scale
// and a far shallower search, is printed beside. libopus's decoder has no complexity setting.
// "bytes" is the mean packet size of each side. Our encoder at complexity 0 and 1 is printed alone,
// for the cost of the deeper searches.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <cstdint>
#include <vector>

#include "silk/pyxo_skp_silk_sdk_api.h"
#include "support/codec_speech.h"

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = kRate / 50;
constexpr int kBitRate = 15000;
constexpr int kComplexity = 2;
constexpr int kAnchorComplexity = 5 * kComplexity;  // libopus 0-10 against our 0-2
constexpr int kMaxPacket = 1024;

const kyz_test::Pcm& Speech() {
  static const kyz_test::Pcm speech = kyz_test::Speech(kRate, 1);
  return speech;
}

size_t Frames() { return Speech().size() / kFrame; }

struct SilkEncoder {
  std::vector<uint8_t> state;
  PYXO_SKP_SILK_SDK_EncControlStruct control{kRate, 24000, kFrame, kBitRate, 0, kComplexity, 0, 0};
  explicit SilkEncoder(int complexity = kComplexity) {
    control.complexity = complexity;
    SKP_int32 size = 0;
    PYXO_SKP_Silk_SDK_Get_Encoder_Size(&size);
    state.resize(static_cast<size_t>(size));
    PYXO_SKP_SILK_SDK_EncControlStruct status;
    PYXO_SKP_Silk_SDK_InitEncoder(state.data(), &status);
  }
  int Encode(const int16_t* pcm, uint8_t* out) {
    SKP_int16 bytes = kMaxPacket;
    if (PYXO_SKP_Silk_SDK_Encode(state.data(), &control, pcm, kFrame, out, &bytes) != 0) return -1;
    return bytes;
  }
};

struct SilkDecoder {
  std::vector<uint8_t> state;
  SilkDecoder() {
    SKP_int32 size = 0;
    PYXO_SKP_Silk_SDK_Get_Decoder_Size(&size);
    state.resize(static_cast<size_t>(size));
    PYXO_SKP_Silk_SDK_InitDecoder(state.data());
  }
  int Decode(const std::vector<uint8_t>& packet, int16_t* out) {
    PYXO_SKP_SILK_SDK_DecControlStruct control{kRate, 0, 0, 0, 0};
    SKP_int16 samples = PYXO_SKP_SILK_MAX_DECODED_SAMPLES;
    PYXO_SKP_Silk_SDK_Decode(state.data(), &control, 0, packet.data(), static_cast<SKP_int32>(packet.size()),
                             out, &samples);
    return samples;
  }
};

OpusEncoder* AnchorEncoder(int complexity) {
  int err = 0;
  OpusEncoder* e = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
  opus_encoder_ctl(e, OPUS_SET_BITRATE(kBitRate));
  opus_encoder_ctl(e, OPUS_SET_COMPLEXITY(complexity));
  opus_encoder_ctl(e, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_WIDEBAND));
  opus_encoder_ctl(e, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS));
  opus_encoder_ctl(e, OPUS_SET_INBAND_FEC(0));
  opus_encoder_ctl(e, OPUS_SET_DTX(0));
  return e;
}

using Packets = std::vector<std::vector<uint8_t>>;

const Packets& SilkPackets() {
  static const Packets packets = [] {
    Packets out;
    SilkEncoder e;
    for (size_t f = 0; f < Frames(); ++f) {
      std::vector<uint8_t> p(kMaxPacket);
      const int n = e.Encode(&Speech()[f * kFrame], p.data());
      if (n <= 0) continue;
      p.resize(static_cast<size_t>(n));
      out.push_back(p);
    }
    return out;
  }();
  return packets;
}

const Packets& AnchorPackets() {
  static const Packets packets = [] {
    Packets out;
    OpusEncoder* e = AnchorEncoder(kAnchorComplexity);
    for (size_t f = 0; f < Frames(); ++f) {
      std::vector<uint8_t> p(kMaxPacket);
      const int n = opus_encode(e, &Speech()[f * kFrame], kFrame, p.data(), kMaxPacket);
      if (n <= 0) continue;
      p.resize(static_cast<size_t>(n));
      out.push_back(p);
    }
    opus_encoder_destroy(e);
    return out;
  }();
  return packets;
}

void MeanBytes(benchmark::State& state, double bytes, double packets) {
  state.counters["bytes"] = packets > 0 ? bytes / packets : 0;
}

void SilkEncode(benchmark::State& state, int complexity = kComplexity) {
  SilkEncoder e(complexity);
  std::vector<uint8_t> out(kMaxPacket);
  double bytes = 0, packets = 0;
  size_t f = 0;
  for (auto _ : state) {
    const int n = e.Encode(&Speech()[f * kFrame], out.data());
    benchmark::DoNotOptimize(out.data());
    bytes += n > 0 ? n : 0;
    packets += 1;
    f = (f + 1) % Frames();
  }
  MeanBytes(state, bytes, packets);
}

void OpusEncode(benchmark::State& state, int complexity) {
  OpusEncoder* e = AnchorEncoder(complexity);
  std::vector<uint8_t> out(kMaxPacket);
  double bytes = 0, packets = 0;
  size_t f = 0;
  for (auto _ : state) {
    const int n = opus_encode(e, &Speech()[f * kFrame], kFrame, out.data(), kMaxPacket);
    benchmark::DoNotOptimize(out.data());
    bytes += n > 0 ? n : 0;
    packets += 1;
    f = (f + 1) % Frames();
  }
  opus_encoder_destroy(e);
  MeanBytes(state, bytes, packets);
}

void Ours_SilkEncode20ms16k15k(benchmark::State& state) { SilkEncode(state); }
void Anchor_SilkEncode20ms16k15k(benchmark::State& state) { OpusEncode(state, kAnchorComplexity); }
void Ours_SilkEncode20ms16k15k_OpusComplexity2(benchmark::State& state) { SilkEncode(state); }
void Anchor_SilkEncode20ms16k15k_OpusComplexity2(benchmark::State& state) { OpusEncode(state, 2); }

void SilkEncode20ms16k15kAtOurComplexity(benchmark::State& state) {
  SilkEncode(state, static_cast<int>(state.range(0)));
}

void Ours_SilkDecode20ms16k15k(benchmark::State& state) {
  SilkDecoder d;
  const Packets& packets = SilkPackets();
  std::vector<int16_t> out(PYXO_SKP_SILK_MAX_DECODED_SAMPLES);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.Decode(packets[i], out.data()));
    i = (i + 1) % packets.size();
  }
}

void Anchor_SilkDecode20ms16k15k(benchmark::State& state) {
  int err = 0;
  OpusDecoder* d = opus_decoder_create(kRate, 1, &err);
  const Packets& packets = AnchorPackets();
  std::vector<int16_t> out(kFrame * 6);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(opus_decode(d, packets[i].data(), static_cast<opus_int32>(packets[i].size()),
                                         out.data(), kFrame * 6, 0));
    i = (i + 1) % packets.size();
  }
  opus_decoder_destroy(d);
}

}  // namespace

BENCHMARK(Ours_SilkEncode20ms16k15k);
BENCHMARK(Anchor_SilkEncode20ms16k15k);
BENCHMARK(Ours_SilkEncode20ms16k15k_OpusComplexity2);
BENCHMARK(Anchor_SilkEncode20ms16k15k_OpusComplexity2);
BENCHMARK(SilkEncode20ms16k15kAtOurComplexity)->Arg(0)->Arg(1);
BENCHMARK(Ours_SilkDecode20ms16k15k);
BENCHMARK(Anchor_SilkDecode20ms16k15k);
BENCHMARK_MAIN();
