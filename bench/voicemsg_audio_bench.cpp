// The voice-message audio path as the recorder and player run it: recording runs gain, level, noise
// suppression and the SILK encode (through the codec wrapper) over 0.5 s capture buffers, playback
// the SILK decode of five records, the voice type, gain and level over 100 ms output buffers. The
// "of_realtime" counter is the share of one core the path needs (target at most 0.05 each). The
// paths without the codec show what the codec adds; Opus encoding 20 ms at 16 kHz, 15 kbit/s in its
// VoIP mode stands beside for scale (the codec's own comparison is the SILK codec benchmark).
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "aec/ns/noise_suppression.h"
#include "voicemsgaudio/jv_silk_codec.h"
#include "voicemsgaudio/ptt_audio_gain.h"
#include "voicemsgaudio/ptt_voice_type.h"

namespace {

constexpr int kRate = 16000;

// Two seconds of a speech-like tone mixture in bursts over noise.
std::vector<int16_t> Signal() {
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 200.0);
  std::vector<int16_t> x(2 * kRate);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double on = std::fmod(t, 0.3) < 0.2 ? 1.0 : 0.0;
    const double v =
        on * (3000 * std::sin(2 * M_PI * 160 * t) + 1200 * std::sin(2 * M_PI * 900 * t)) + noise(rng);
    x[i] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v)));
  }
  return x;
}

// Elapsed time over the audio the iterations stood for ("450u" is 0.00045 of real time).
void SetRealtimeShare(benchmark::State& state, double audioSecondsPerIteration) {
  state.counters["of_realtime"] = benchmark::Counter(
      audioSecondsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One 0.5 s capture buffer: gain, level, and noise suppression of its 25 frames as the codec
// wrapper runs it before each encode.
void RecordBufferWithoutEncode(benchmark::State& state) {
  const std::vector<int16_t> x = Signal();
  std::vector<int16_t> frame(320);
  KYZ_PYXO_NsInst* ns = nullptr;
  KYZ_PYXO_Ns_Create(&ns);
  KYZ_PYXO_Ns_Init(ns, kRate, 20);
  std::vector<uint8_t> buffer(16000);
  size_t pos = 0;
  for (auto _ : state) {
    std::memcpy(buffer.data(), x.data() + pos, buffer.size());
    KYZ_PTT_applyGain(buffer.data(), buffer.size(), 120, kRate, 1);
    benchmark::DoNotOptimize(KYZ_PTT_calcLevel(buffer.data(), buffer.size()));
    for (size_t f = 0; f < 25; ++f) {
      std::memcpy(frame.data(), buffer.data() + f * 640, 640);
      KYZ_PYXO_Ns_Process(ns, frame.data(), frame.data(), 320);
      benchmark::DoNotOptimize(frame.data());
    }
    pos = pos + 16000 <= x.size() ? pos + 8000 : 0;
  }
  KYZ_PYXO_Ns_Free(ns);
  SetRealtimeShare(state, 0.5);
}

// One 100 ms output buffer after decoding: voice type 0, gain, level.
void PlaybackBufferWithoutDecode(benchmark::State& state) {
  const std::vector<int16_t> x = Signal();
  setVoiceType(0, kRate, 1);
  std::vector<uint8_t> buffer(3200);
  size_t pos = 0;
  for (auto _ : state) {
    std::memcpy(buffer.data(), x.data() + pos, buffer.size());
    int count = 0;
    KYZ_PTT_VoiceChangerRun(reinterpret_cast<int16_t*>(buffer.data()), 1600,
                            reinterpret_cast<int16_t*>(buffer.data()), &count);
    KYZ_PTT_applyGain(buffer.data(), buffer.size(), 150, kRate, 1);
    benchmark::DoNotOptimize(KYZ_PTT_calcLevel(buffer.data(), buffer.size()));
    pos = pos + 3200 <= x.size() ? pos + 1600 : 0;
  }
  SetRealtimeShare(state, 0.1);
}

// The recorder's codec settings.
void RecorderCodec(nskyz::av::JVSilkCodec& codec, bool ns) {
  codec.silkSampleRate = kRate;
  codec.silkBitRate = 15000;
  codec.silkSamplesPerFrame = 320;
  codec.silkDurationPreFrame = 20;
  codec.encodeEnableNsx = ns;
}

// One 0.5 s capture buffer as the recorder runs it: gain, level, then the codec wrapper's noise
// suppression and SILK encode of its 25 frames.
void RecordBuffer(benchmark::State& state) {
  const std::vector<int16_t> x = Signal();
  nskyz::av::JVSilkCodec codec;
  RecorderCodec(codec, true);
  if (!codec.setEncodeParam()) {
    state.SkipWithError("no SILK encoder");
    return;
  }
  std::vector<uint8_t> buffer(16000);
  size_t pos = 0;
  uint64_t packets = 0;
  for (auto _ : state) {
    std::memcpy(buffer.data(), x.data() + pos, buffer.size());
    KYZ_PTT_applyGain(buffer.data(), buffer.size(), 120, kRate, 1);
    benchmark::DoNotOptimize(KYZ_PTT_calcLevel(buffer.data(), buffer.size()));
    packets += codec.encode(
        buffer.data(), buffer.size(), 8000,
        [](nskyz::av::JVSilkCodec::Packet&& p, uint64_t) { benchmark::DoNotOptimize(p.data()); });
    pos = pos + 16000 <= x.size() ? pos + 8000 : 0;
  }
  if (packets != 25 * static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("a frame was not encoded");
  SetRealtimeShare(state, 0.5);
}

// One 100 ms output buffer as the player fills it: five records decoded by the codec wrapper, voice
// type 0, gain, level.
void PlaybackBuffer(benchmark::State& state) {
  const std::vector<int16_t> x = Signal();
  std::vector<nskyz::av::JVSilkCodec::Packet> records;
  {
    nskyz::av::JVSilkCodec encoder;
    RecorderCodec(encoder, false);
    encoder.setEncodeParam();
    encoder.encode(reinterpret_cast<const uint8_t*>(x.data()), x.size() * 2, 0,
                   [&](nskyz::av::JVSilkCodec::Packet&& p, uint64_t) { records.push_back(std::move(p)); });
  }
  nskyz::av::JVSilkCodec codec;
  codec.silkSampleRate = kRate;
  codec.silkSamplesPerFrame = 320;
  if (records.empty() || !codec.setDecodeParam()) {
    state.SkipWithError("no SILK codec");
    return;
  }
  setVoiceType(0, kRate, 1);
  std::vector<uint8_t> buffer(3200);
  size_t next = 0;
  for (auto _ : state) {
    size_t filled = 0;
    for (int r = 0; r < 5; ++r) {
      const auto& record = records[next];
      next = (next + 1) % records.size();
      std::optional<nskyz::av::JVSilkCodec::Packet> pcm = codec.decode(record.data(), record.size(), false);
      if (!pcm || filled + pcm->size() > buffer.size()) continue;
      std::memcpy(buffer.data() + filled, pcm->data(), pcm->size());
      filled += pcm->size();
    }
    int count = 0;
    KYZ_PTT_VoiceChangerRun(reinterpret_cast<int16_t*>(buffer.data()), 1600,
                            reinterpret_cast<int16_t*>(buffer.data()), &count);
    KYZ_PTT_applyGain(buffer.data(), buffer.size(), 150, kRate, 1);
    benchmark::DoNotOptimize(KYZ_PTT_calcLevel(buffer.data(), buffer.size()));
  }
  SetRealtimeShare(state, 0.1);
}

// Opus beside, for scale: 20 ms at 16 kHz, 15 kbit/s, VoIP mode.
void OpusEncode20ms(benchmark::State& state) {
  const std::vector<int16_t> x = Signal();
  int error = 0;
  OpusEncoder* enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(15000));
  opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(2));
  std::vector<unsigned char> out(640);
  size_t pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        opus_encode(enc, x.data() + pos, 320, out.data(), static_cast<opus_int32>(out.size())));
    pos = pos + 640 <= x.size() ? pos + 320 : 0;
  }
  opus_encoder_destroy(enc);
  SetRealtimeShare(state, 0.02);
}

}  // namespace

BENCHMARK(RecordBuffer);
BENCHMARK(PlaybackBuffer);
BENCHMARK(RecordBufferWithoutEncode);
BENCHMARK(PlaybackBufferWithoutDecode);
BENCHMARK(OpusEncode20ms);
BENCHMARK_MAIN();
