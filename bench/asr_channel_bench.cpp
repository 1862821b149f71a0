// The room's real-time recognition channel per 20 ms microphone block: conversion to 16 kHz mono,
// the SILK encode at 15 kbit/s, complexity 2, and the batching into masked WebSocket messages of
// six frames, as the channel's task runs it. The anchor does the same with Debian's libraries:
// a stereo-to-mono mix and SpeexDSP's resampler (quality 5), libopus at 16 kHz, 15 kbit/s, VoIP,
// complexity 10 (its SILK layer), and the same batch and mask. "core_pct" is the share of one core
// the block costs against its 20 ms of real time; the target is at most 3 %.
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <speex/speex_resampler.h>

#include <cstdint>
#include <vector>

#include "support/codec_speech.h"
#include "transport/websocket/web_socket.h"
#include "voicemsg/av_asr_channel.h"

namespace {

constexpr int kBlockMs = 20;

const kyz_test::Pcm& Speech(int rate, int channels) {
  static const kyz_test::Pcm stereo48 = kyz_test::Speech(48000, 2);
  static const kyz_test::Pcm mono16 = kyz_test::Speech(16000, 1);
  return rate == 48000 && channels == 2 ? stereo48 : mono16;
}

void CorePct(benchmark::State& state) {
  // elapsed / (iterations x 20 ms / 100): the percentage of the blocks' real time
  state.counters["core_pct"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * (kBlockMs * 1e-3) / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Ours_AsrBlock(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const int channels = static_cast<int>(state.range(1));
  const kyz_test::Pcm& pcm = Speech(rate, channels);
  const size_t block = static_cast<size_t>(rate / 50 * channels);
  nskyz::av::AVASRChannel* channel = nskyz::av::AVASRChannel::Create();
  size_t at = 0;
  for (auto _ : state) {
    if (at + block > pcm.size()) at = 0;
    channel->ConvertAndBatch(reinterpret_cast<const unsigned char*>(pcm.data() + at), block * 2, rate,
                             channels);
    at += block;
  }
  channel->Release();
  CorePct(state);
}

void Anchor_AsrBlock(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const int channels = static_cast<int>(state.range(1));
  const kyz_test::Pcm& pcm = Speech(rate, channels);
  const size_t frames = static_cast<size_t>(rate / 50);
  int err = 0;
  SpeexResamplerState* rs = speex_resampler_init(1, static_cast<spx_uint32_t>(rate), 16000, 5, &err);
  OpusEncoder* enc = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(15000));
  opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10));
  opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_WIDEBAND));
  std::vector<int16_t> mono(frames), out16(frames), frame(320);
  std::vector<unsigned char> packet(1024), batch, message(8192);
  batch.reserve(4096);
  size_t fill = 0;
  int inBatch = 0;
  size_t at = 0;
  nskyz::av::WebSocket ws;
  for (auto _ : state) {
    const size_t block = frames * static_cast<size_t>(channels);
    if (at + block > pcm.size()) at = 0;
    for (size_t i = 0; i < frames; ++i) {
      int sum = 0;
      for (int c = 0; c < channels; ++c)
        sum += pcm[at + i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
      mono[i] = static_cast<int16_t>(sum / channels);
    }
    at += block;
    spx_uint32_t inLen = static_cast<spx_uint32_t>(frames), outLen = static_cast<spx_uint32_t>(out16.size());
    speex_resampler_process_int(rs, 0, mono.data(), &inLen, out16.data(), &outLen);
    for (spx_uint32_t i = 0; i < outLen; ++i) {
      frame[fill++] = out16[i];
      if (fill < frame.size()) continue;
      fill = 0;
      const int n =
          opus_encode(enc, frame.data(), 320, packet.data(), static_cast<opus_int32>(packet.size()));
      if (n <= 0) continue;
      batch.push_back(static_cast<unsigned char>(n & 0xFF));
      batch.push_back(static_cast<unsigned char>(n >> 8));
      batch.insert(batch.end(), packet.begin(), packet.begin() + n);
      if (++inBatch == 6) {
        benchmark::DoNotOptimize(ws.makeFrame(0x82, batch.data(), static_cast<int>(batch.size()),
                                              message.data(), static_cast<int>(message.size())));
        batch.clear();
        inBatch = 0;
      }
    }
  }
  opus_encoder_destroy(enc);
  speex_resampler_destroy(rs);
  CorePct(state);
}

BENCHMARK(Ours_AsrBlock)->Args({48000, 2})->Args({16000, 1});
BENCHMARK(Anchor_AsrBlock)->Args({48000, 2})->Args({16000, 1});

}  // namespace

BENCHMARK_MAIN();
