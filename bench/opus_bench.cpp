// The Opus wrappers per 20 ms frame beside plain libopus with the same settings, on the same
// speech: 48 kHz mono, 32 kbit/s, complexity 10. The wrappers add a frame copy each way.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/opus_dec.h"
#include "codecs/opus_enc.h"
#include "support/codec_speech.h"

namespace {

// Times Opus encoding and decoding one frame at a time, pairing each wrapper case with a case that
// calls libopus directly. All of them draw on one cached speech signal, and both decoders read
// packets that the plain encoder made once. Setup stays ahead of the timing loops, while codec
// state carries over between iterations, so the loops measure a running stream.
constexpr int kRate = 48000;
// Counted in samples: 48000 / 50 = 960. The wrappers take byte counts, so they are given kFrame *
// 2 = 1920.
constexpr int kFrame = kRate / 50;
constexpr int kBitRate = 32000;
constexpr int kComplexity = 10;

const kyz_test::Pcm& Speech() {
  static const kyz_test::Pcm speech = kyz_test::Speech(kRate, 1);
  return speech;
}

// The caller owns the encoder and must pass it to opus_encoder_destroy. A bit rate or complexity
// changed here must change in OurEncoder too, or the pair no longer compares equal work.
OpusEncoder* PlainEncoder() {
  int err = 0;
  OpusEncoder* e = opus_encoder_create(kRate, 1, OPUS_APPLICATION_AUDIO, &err);
  opus_encoder_ctl(e, OPUS_SET_COMPLEXITY(kComplexity));
  opus_encoder_ctl(e, OPUS_SET_INBAND_FEC(0));
  opus_encoder_ctl(e, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS));
  opus_encoder_ctl(e, OPUS_SET_DTX(0));
  opus_encoder_ctl(e, OPUS_SET_PHASE_INVERSION_DISABLED(0));
  opus_encoder_ctl(e, OPUS_SET_BITRATE(kBitRate));
  return e;
}

std::unique_ptr<PX::COPUSEnc> OurEncoder() {
  auto e = std::make_unique<PX::COPUSEnc>(kRate, 1);
  e->SetBitRate(kBitRate);
  e->SetComplexity(kComplexity);
  e->SetPacketSizeInband(1);
  return e;
}

const std::vector<std::vector<uint8_t>>& Packets() {
  static const std::vector<std::vector<uint8_t>> packets = [] {
    std::vector<std::vector<uint8_t>> out;
    OpusEncoder* e = PlainEncoder();
    const kyz_test::Pcm& s = Speech();
    // Stops before a partial last frame, since opus_encode reads kFrame samples from the given
    // position.
    for (size_t at = 0; at + kFrame <= s.size(); at += kFrame) {
      std::vector<uint8_t> p(350);
      // 350 bytes is only the capacity; at 32 kbit/s a 20 ms frame averages 32000 / 50 / 8 = 80
      // bytes. The resize keeps the length opus_encode returned, which the decoders later pass on
      // as the packet size.
      p.resize(static_cast<size_t>(opus_encode(e, &s[at], kFrame, p.data(), 350)));
      out.push_back(p);
    }
    opus_encoder_destroy(e);
    return out;
  }();
  return packets;
}

void Ours_OpusEncode48kMono32k(benchmark::State& state) {
  auto e = OurEncoder();
  const kyz_test::Pcm& s = Speech();
  const size_t frames = s.size() / kFrame;
  std::vector<uint8_t> out(350);
  size_t i = 0;
  for (auto _ : state) {
    e->EncodeFrame(reinterpret_cast<uint8_t*>(const_cast<int16_t*>(&s[i * kFrame])), kFrame * 2);
    benchmark::DoNotOptimize(e->GetEncoded(out.data(), 350));
    i = (i + 1) % frames;
  }
}
BENCHMARK(Ours_OpusEncode48kMono32k);

void Anchor_OpusEncode48kMono32k(benchmark::State& state) {
  OpusEncoder* e = PlainEncoder();
  const kyz_test::Pcm& s = Speech();
  const size_t frames = s.size() / kFrame;
  std::vector<uint8_t> out(350);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(opus_encode(e, &s[i * kFrame], kFrame, out.data(), 350));
    // Wraps to the first frame at the end of the speech without resetting the encoder.
    i = (i + 1) % frames;
  }
  opus_encoder_destroy(e);
}
BENCHMARK(Anchor_OpusEncode48kMono32k);

void Ours_OpusDecode48kMono32k(benchmark::State& state) {
  PX::COPUSDec d(kRate, 1);
  const auto& packets = Packets();
  std::vector<uint8_t> out(kFrame * 2);
  int remaining = 0;
  char lost = 0;
  size_t i = 0;
  for (auto _ : state) {
    d.DecodeFrame(const_cast<uint8_t*>(packets[i].data()), static_cast<int>(packets[i].size()));
    benchmark::DoNotOptimize(d.GetDecoded(out.data(), kFrame * 2, &remaining, &lost));
    i = (i + 1) % packets.size();
  }
}
BENCHMARK(Ours_OpusDecode48kMono32k);

void Anchor_OpusDecode48kMono32k(benchmark::State& state) {
  int err = 0;
  OpusDecoder* d = opus_decoder_create(kRate, 1, &err);
  const auto& packets = Packets();
  // 5760 samples are 120 ms at 48 kHz, the longest duration an Opus packet can hold; these packets
  // fill 960 of them.
  std::vector<int16_t> out(5760);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        opus_decode(d, packets[i].data(), static_cast<opus_int32>(packets[i].size()), out.data(), 5760, 0));
    i = (i + 1) % packets.size();
  }
  opus_decoder_destroy(d);
}
BENCHMARK(Anchor_OpusDecode48kMono32k);

}  // namespace
BENCHMARK_MAIN();
