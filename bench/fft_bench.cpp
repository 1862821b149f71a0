// Real forward transforms of 256, 512 and 1024 points: the single-precision state beside kissfft's
// kiss_fftr and FFTW (plans made once), and the double-precision pyxo_fft handle beside FFTW in double.
// Debian ships kissfft in single precision only, so the double handle's kissfft line is a
// cross-precision reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/fft/pyxo_fft.h"
#include "dsp/fft/real_fft.h"
#include "fft_anchors.h"

namespace {

using fft_bench::FftwDouble;
using fft_bench::FftwSingle;
using fft_bench::KissSingle;
using fft_bench::Signal;

void OursSingle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  KYZ_PYXO_RealFFT_State fft{};
  KYZ_PYXO_RealFFT_Init(&fft, n);
  const auto x = Signal<float>(n);
  std::vector<float> out(n);
  for (auto _ : state) {
    KYZ_PYXO_RealFFT_Run(&fft, x.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
}

void OursDouble(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  pyxo_fft_handle* h = pyxo_fft_open(n);
  const auto x = Signal<double>(n);
  std::vector<double> out(n + 2);
  for (auto _ : state) {
    pyxo_fft(h, x.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  pyxo_fft_close(h);
}

}  // namespace

// Pairs are printed with their ratio: ours against kissfft, and ours against FFTW.
BENCHMARK(OursSingle)->Name("Ours_RealFftSingle_vs_kissfft")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(KissSingle)->Name("Anchor_RealFftSingle_vs_kissfft")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(OursSingle)->Name("Ours_RealFftSingle_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(FftwSingle)->Name("Anchor_RealFftSingle_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(OursDouble)->Name("Ours_PyxoFftDouble_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(FftwDouble)->Name("Anchor_PyxoFftDouble_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(OursDouble)->Name("Ours_PyxoFftDouble_vs_kissfft_single")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(KissSingle)->Name("Anchor_PyxoFftDouble_vs_kissfft_single")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK_MAIN();
