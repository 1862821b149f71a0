// Real forward transforms of 256, 512 and 1024 points: the single-precision state beside kissfft's
// kiss_fftr and FFTW (plans made once), and the double-precision pyxo_fft handle beside FFTW in double.
// Debian ships kissfft in single precision only, so the double handle's kissfft line is a
// cross-precision reference.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kiss_fftr.h>

#include <cmath>
#include <vector>

#include "dsp/fft/pyxo_fft.h"
#include "dsp/fft/real_fft.h"

namespace {

template <class T>
std::vector<T> Signal(int n) {
  std::vector<T> x(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<T>(std::sin(0.37 * i) + 0.25 * std::cos(1.91 * i));
  return x;
}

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

void KissSingle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
  const auto x = Signal<float>(n);
  std::vector<kiss_fft_cpx> out(n / 2 + 1);
  for (auto _ : state) {
    kiss_fftr(cfg, x.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  kiss_fftr_free(cfg);
}

void FftwSingle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  const auto x = Signal<float>(n);
  for (int i = 0; i < n; ++i) in[i] = x[i];
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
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

void FftwDouble(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double* in = fftw_alloc_real(n);
  fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  const auto x = Signal<double>(n);
  for (int i = 0; i < n; ++i) in[i] = x[i];
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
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
