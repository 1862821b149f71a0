// The gain control per 20 ms mono frame at 16 and 48 kHz (digital profile, processing on), beside
// SpeexDSP's preprocessor with only its gain control on and the WebRTC audio processing module with
// only its adaptive digital gain control (two 10 ms calls per frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dsp/agc/agc.h"
#include "preprocess_anchors.h"

namespace {

// Two seconds of a voiced-like tone mixture at a speech-like level, in bursts, over noise.
std::vector<int16_t> Signal(int rate) {
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0.0, 60.0);
  std::vector<int16_t> x(2 * rate);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double on = std::fmod(t, 0.3) < 0.2 ? 1.0 : 0.0;
    const double v = on * (1200.0 * std::sin(2 * M_PI * 150 * t) + 500.0 * std::sin(2 * M_PI * 450 * t) +
                           300.0 * std::sin(2 * M_PI * 1330 * t)) +
                     noise(rng);
    x[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
  }
  return x;
}

void Ours(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const int F = rate / 50;
  auto agc = std::make_unique<KYZ_AGC_memory>();
  std::memset(static_cast<void*>(agc.get()), 0, sizeof(KYZ_AGC_memory));
  KYZ_AGCReset_API(agc.get());
  agc->channels = 1;
  agc->sampleRate = rate;
  agc->micKind = -5;
  agc->flags = 0x001;
  std::fill(agc->micProps, agc->micProps + 4, -1.0f);
  agc->maxGainDb = 30.0f;
  agc->initGainDb = 0.0f;
  KYZ_AGCCalcu_API(agc.get());
  const auto x = Signal(rate);
  std::vector<int16_t> out(F);
  size_t pos = 0;
  for (auto _ : state) {
    KYZ_AGCStep step{};
    step.refLevelDb = -90.0f;
    step.noiseLevelDb = 12345.0f;
    KYZ_AGCReport report{};
    KYZ_AGCRun_API(agc.get(), x.data() + pos, F, out.data(), &step, &report);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(report);
    pos = pos + 2 * F <= x.size() ? pos + F : 0;
  }
}

void Speex(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  preprocess_bench::SpeexFrames(state, Signal(rate), rate, false, true);
}

void WebRtc(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
  apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
  apm->gain_control()->Enable(true);
  preprocess_bench::WebRtcFrames(state, Signal(rate), rate, apm.get());
}

}  // namespace

BENCHMARK(Ours)->Name("Ours_AgcFrame20ms_vs_speexdsp")->Arg(16000)->Arg(48000);
BENCHMARK(Speex)->Name("Anchor_AgcFrame20ms_vs_speexdsp")->Arg(16000)->Arg(48000);
BENCHMARK(Ours)->Name("Ours_AgcFrame20ms_vs_webrtc")->Arg(16000)->Arg(48000);
BENCHMARK(WebRtc)->Name("Anchor_AgcFrame20ms_vs_webrtc")->Arg(16000)->Arg(48000);
BENCHMARK_MAIN();
