// fft_anchors.h: the test signal and the anchor transforms shared by the transform benchmarks:
// kissfft's kiss_fftr and FFTW's r2c in single precision, FFTW's r2c in double (plans made once).
#pragma once

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kiss_fftr.h>

#include <cmath>
#include <vector>

namespace fft_bench {

// Two tones of 0.37 and 1.91 radians per sample, computed in double and cast last. The float and
// double transforms thus get the same signal up to rounding.
template <class T>
std::vector<T> Signal(int n) {
  std::vector<T> x(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<T>(std::sin(0.37 * i) + 0.25 * std::cos(1.91 * i));
  return x;
}

inline void KissSingle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // With null memory arguments kissfft allocates the state itself, hence the free at the end. The
  // 0 selects the forward transform, and n must be even.
  kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
  const auto x = Signal<float>(n);
  // A real input of n points has n / 2 + 1 distinct bins, 129 for n = 256.
  std::vector<kiss_fft_cpx> out(n / 2 + 1);
  for (auto _ : state) {
    kiss_fftr(cfg, x.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  kiss_fftr_free(cfg);
}

inline void FftwSingle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  const auto x = Signal<float>(n);
  // Filled only after planning, because FFTW_MEASURE runs trial transforms that overwrite both
  // arrays.
  for (int i = 0; i < n; ++i) in[i] = x[i];
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

inline void FftwDouble(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double* in = fftw_alloc_real(n);
  fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  const auto x = Signal<double>(n);
  // As in FftwSingle, the input goes in after the plan is made. The fftw_ and fftwf_ families must
  // not be mixed on one plan or array.
  for (int i = 0; i < n; ++i) in[i] = x[i];
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
}

}  // namespace fft_bench
