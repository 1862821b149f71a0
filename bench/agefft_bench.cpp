// The age model's real transform at its 512 points beside FFTW's single-precision r2c (plan made
// once, FFTW_MEASURE). The age detector runs up to 2 x 188 of these per six-second window.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "agefft/hjt_pyxo_real_fft.h"
#include "fft_anchors.h"

namespace {

void OursAgeRealFft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto fft = std::make_unique<HJT_KYZ_PYXO_RealFFT_State>();
  HJT_KYZ_PYXO_RealFFT_Init(fft.get(), n);
  const auto x = fft_bench::Signal<float>(n);
  std::vector<float> out(n);
  for (auto _ : state) {
    HJT_KYZ_PYXO_RealFFT_Run(fft.get(), x.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(OursAgeRealFft)->Name("Ours_AgeRealFft")->Arg(512);
BENCHMARK(fft_bench::FftwSingle)->Name("Anchor_AgeRealFft")->Arg(512);
BENCHMARK_MAIN();
