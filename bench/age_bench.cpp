// The age detector's front end: one three-second window of speech-like audio into its 24064 log-mel
// features, as the worker task computes it every six seconds (target: at most 10 ms on one core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "age/age_detect_impl.h"

namespace {

void OursAgeFeatureWindow(benchmark::State& state) {
  std::mt19937 random(3);
  std::normal_distribution<float> gauss(0.0f, 0.05f);
  std::vector<float> window(kAgeWindowSamples);
  for (int i = 0; i < kAgeWindowSamples; ++i) {
    window[static_cast<size_t>(i)] = 0.3f * std::sin(0.07f * static_cast<float>(i)) + gauss(random);
  }
  std::vector<float> features(kAgeFeatureValues);
  for (auto _ : state) {
    AgeDetectPreprocess(window.data(), kAgeWindowSamples, features.data());
    benchmark::DoNotOptimize(features.data());
  }
}

}  // namespace

BENCHMARK(OursAgeFeatureWindow)->Name("Ours_AgeFeatureWindow")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
