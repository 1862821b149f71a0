// The two-input natural mixer alone, as the data observer and the mixer node run it: 20 ms frames of
// 48 kHz stereo, look-ahead on. Three signal levels: a quiet frame (the usual case, far below the
// knee), speech-like bursts that stay below the knee, and a loud sum that the limiter has to fold.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/mix/nature_mix.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 960;
constexpr int kSamples = 2 * kFrames;
constexpr int kBlocks = 50;  // one second of frames, cycled

void Configure(KYZ_NatureMix_memory* mix) {
  *mix = KYZ_NatureMix_memory{};
  mix->channels = 2;
  mix->sampleRate = kRate;
  mix->inputCount = 2;
  mix->weights[0] = mix->weights[1] = 1.0f;
  mix->lookaheadMode = 1;
  mix->preset = 1;
  KYZ_NatureMixCalcu_API(mix);
  KYZ_NatureMixReset_API(mix);
}

// One second of stereo audio: tones under a syllable-rate envelope that peaks at `peak`.
std::vector<int16_t> Signal(double peak, double freq) {
  std::vector<int16_t> v(static_cast<size_t>(kBlocks) * kSamples);
  for (int f = 0; f < kBlocks * kFrames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    const double envelope = 0.55 + 0.45 * std::sin(2 * M_PI * 4.0 * t);
    const double x =
        peak * envelope * (0.7 * std::sin(2 * M_PI * freq * t) + 0.3 * std::sin(2 * M_PI * 3.1 * freq * t));
    v[2 * f] = static_cast<int16_t>(std::lrint(x));
    v[2 * f + 1] = static_cast<int16_t>(std::lrint(0.9 * x));
  }
  return v;
}

void MixFrames(benchmark::State& state, const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  KYZ_NatureMix_memory mix;
  Configure(&mix);
  std::vector<int16_t> out(kSamples);
  int block = 0;
  for (auto _ : state) {
    const int16_t* inputs[2] = {a.data() + block * kSamples, b.data() + block * kSamples};
    KYZ_NatureMixRun_API(&mix, inputs, kSamples, out.data(), nullptr);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    block = block + 1 == kBlocks ? 0 : block + 1;
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The observer's send path: a silent accumulator mixed with a constant quiet frame.
void NatureMixQuietFrame(benchmark::State& state) {
  const std::vector<int16_t> silent(static_cast<size_t>(kBlocks) * kSamples, 0);
  const std::vector<int16_t> quiet(static_cast<size_t>(kBlocks) * kSamples, 771);
  MixFrames(state, silent, quiet);
}
BENCHMARK(NatureMixQuietFrame);

void NatureMixSpeechFrame(benchmark::State& state) { MixFrames(state, Signal(6000, 220), Signal(5000, 170)); }
BENCHMARK(NatureMixSpeechFrame);

// Two inputs near full scale: the sum lies above the knee most of the time.
void NatureMixLoudFrame(benchmark::State& state) { MixFrames(state, Signal(26000, 220), Signal(24000, 170)); }
BENCHMARK(NatureMixLoudFrame);

}  // namespace

BENCHMARK_MAIN();
