// The voice-message audio path per second of audio: recording runs gain, level and noise
// suppression over 0.5 s capture buffers (the SILK encode joins once a codec is installed),
// playback runs the voice type, gain and level over 100 ms output buffers. The "of_realtime" counter
// is the share of one core the path needs (target at most 0.05). Opus encoding 20 ms at 16 kHz,
// 15 kbit/s in its VoIP mode is the anchor for the encode still to come.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "aec/ns/noise_suppression.h"
#include "voicemsg/audio/ptt_audio_gain.h"
#include "voicemsg/audio/ptt_voice_type.h"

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

// The anchor for the encode: 20 ms at 16 kHz, 15 kbit/s, VoIP mode.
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

BENCHMARK(RecordBufferWithoutEncode);
BENCHMARK(PlaybackBufferWithoutDecode);
BENCHMARK(OpusEncode20ms);
BENCHMARK_MAIN();
