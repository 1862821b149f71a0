// The noise suppressor per 20 ms frame at 16 and 48 kHz, with the network stage off and (16 kHz,
// where the network runs) on with synthetic weights, beside the WebRTC audio processing module's
// noise suppressor at its highest level (two 10 ms calls per frame) and SpeexDSP's denoiser.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "aec/ns/noise_suppression.h"
#include "aec/rnn/rnn_weights.h"
#include "preprocess_anchors.h"

namespace {

// Two seconds of a voiced-like tone mixture in noise.
std::vector<int16_t> Signal(int rate) {
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 800.0);
  std::vector<int16_t> x(2 * rate);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double v = 4000.0 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) +
                     1500.0 * std::sin(2 * M_PI * 1330 * t) + noise(rng);
    x[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
  }
  return x;
}

// Synthetic weights for the network stage (the project ships none).
bool InstallSyntheticWeights() {
  static const std::string path = "/tmp/kyz_bench_rnn_weights_" + std::to_string(getpid()) + ".bin";
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> d(-40, 40);
  std::vector<int8_t> w(kRnnWeightCount);
  for (auto& v : w) v = static_cast<int8_t>(d(rng));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(w.data(), 1, w.size(), f) == w.size();
  std::fclose(f);
  return ok && RnnNsSetWeightFile(path.c_str()) == 0;
}

void Ours(benchmark::State& state, int networkMode) {
  const int rate = static_cast<int>(state.range(0));
  const int F = rate / 50;
  KYZ_PYXO_NsInst* ns = nullptr;
  KYZ_PYXO_Ns_Create(&ns);
  KYZ_PYXO_Ns_Init(ns, rate, 20);
  if (networkMode) {
    if (!InstallSyntheticWeights()) state.SkipWithError("cannot write the weight file");
    KYZ_PYXO_Ns_Set_RnnMode(ns, networkMode);
  }
  const auto x = Signal(rate);
  std::vector<int16_t> out(F);
  size_t pos = 0;
  for (auto _ : state) {
    KYZ_PYXO_Ns_Process(ns, x.data() + pos, out.data(), F);
    benchmark::DoNotOptimize(out.data());
    pos = pos + 2 * F <= x.size() ? pos + F : 0;
  }
  KYZ_PYXO_Ns_Free(ns);
}

void OursOff(benchmark::State& state) { Ours(state, 0); }
void OursNetwork(benchmark::State& state) { Ours(state, 3); }

void WebRtc(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
  apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kVeryHigh);
  apm->noise_suppression()->Enable(true);
  preprocess_bench::WebRtcFrames(state, Signal(rate), rate, apm.get());
}

void Speex(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  preprocess_bench::SpeexFrames(state, Signal(rate), rate, true, false);
}

}  // namespace

BENCHMARK(OursOff)->Name("Ours_NsFrame20ms_vs_webrtc")->Arg(16000)->Arg(48000);
BENCHMARK(WebRtc)->Name("Anchor_NsFrame20ms_vs_webrtc")->Arg(16000)->Arg(48000);
BENCHMARK(OursOff)->Name("Ours_NsFrame20ms_vs_speexdsp")->Arg(16000)->Arg(48000);
BENCHMARK(Speex)->Name("Anchor_NsFrame20ms_vs_speexdsp")->Arg(16000)->Arg(48000);
BENCHMARK(OursNetwork)->Name("Ours_NsFrame20msNetwork_vs_webrtc")->Arg(16000);
BENCHMARK(WebRtc)->Name("Anchor_NsFrame20msNetwork_vs_webrtc")->Arg(16000);
BENCHMARK_MAIN();
