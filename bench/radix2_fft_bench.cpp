// The radix-2 family at 256, 512 and 1024 points: the double-precision complex FFT beside FFTW's
// complex transform in double (and kissfft's, which Debian ships in single precision only: a
// cross-precision reference), and the single-precision real pair (forward and inverse, on the fly and
// table-driven) beside kissfft's kiss_fftr/kiss_fftri and FFTW's r2c/c2r in single precision (plans
// made once).
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/radix2/jdsp_fft.h"
#include "dsp/radix2/jdsp_rfft.h"
#include "dsp/radix2/rfft_table.h"
#include "fft_anchors.h"

namespace {

using fft_bench::FftwSingle;
using fft_bench::KissSingle;
using fft_bench::Signal;

// The 2n random-access values are read as n interleaved complex points, even indices real and odd
// ones imaginary: at n = 256 the last point takes x[510] and x[511]. The transform wants the two
// parts in separate arrays and is given no other place for its result, so both arrays are refilled
// in every iteration and that split counts in the measured time.
void OursComplex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto x = Signal<double>(2 * n);
  std::vector<double> re(n), im(n);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      re[i] = x[2 * i];
      im[i] = x[2 * i + 1];
    }
    KYZ_jdspfft(re.data(), im.data(), n, 1);
    benchmark::DoNotOptimize(re.data());
  }
}

void FftwComplex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Both arrays come from FFTW's allocator, which aligns them for its SIMD code. The plan is tied
  // to these two pointers, so they must live as long as it does.
  fftw_complex* in = fftw_alloc_complex(n);
  fftw_complex* out = fftw_alloc_complex(n);
  fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
  // FFTW_MEASURE overwrites the arrays while it tries out plans. The input is therefore kept apart
  // in x and written to the planned array only inside the loop.
  const auto x = Signal<double>(2 * n);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      in[i][0] = x[2 * i];
      in[i][1] = x[2 * i + 1];
    }
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
}

void KissComplex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The 0 selects the forward direction. With null for the last two arguments kissfft allocates
  // the configuration itself, so it has to be released with kiss_fft_free below.
  kiss_fft_cfg cfg = kiss_fft_alloc(n, 0, nullptr, nullptr);
  const auto x = Signal<float>(2 * n);
  std::vector<kiss_fft_cpx> in(n), out(n);
  for (auto _ : state) {
    // The interleaved signal is unpacked inside the timed loop here too, so the three complex runs
    // carry the same kind of filling cost.
    for (int i = 0; i < n; ++i) in[i] = {x[2 * i], x[2 * i + 1]};
    kiss_fft(cfg, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  kiss_fft_free(cfg);
}

// Our pair works in place; each iteration copies the input in first, as the anchors read theirs.
void OursRealForward(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto x = Signal<float>(n);
  std::vector<float> buf(n);
  for (auto _ : state) {
    // Without this copy the second iteration would transform the spectrum left by the first. Both
    // vectors hold n floats, so the assignment reuses the storage and allocates nothing.
    buf = x;
    KYZ_jdsprfft(buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
  }
}

void OursRealInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto spectrum = Signal<float>(n);
  // One untimed forward pass turns the signal into a spectrum in the layout the in-place pair
  // uses, n floats for the whole spectrum, which the loop then copies and inverts.
  KYZ_jdsprfft(spectrum.data(), n);
  std::vector<float> buf(n);
  for (auto _ : state) {
    buf = spectrum;
    KYZ_jdspirfft(buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
  }
}

// The table-driven pair reads its rotations from records computed once for the length.
void OursTableForward(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto table = std::make_unique<KYZ_rfftTable>();
  // The table is filled for this n before timing starts, so only the transform itself and the
  // input copy are measured. The run call must get the same n the table was computed for.
  KYZ_rfftCalcu_API(table.get(), n);
  const auto x = Signal<float>(n);
  std::vector<float> buf(n);
  for (auto _ : state) {
    buf = x;
    KYZ_rfftRun_API(table.get(), buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
  }
}

void OursTableInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The inverse has its own table type and its own setup call; a forward table does not serve
  // here.
  auto table = std::make_unique<KYZ_irfftTable>();
  KYZ_irfftCalcu_API(table.get(), n);
  auto spectrum = Signal<float>(n);
  // The spectrum comes from the on-the-fly forward transform, not the table-driven one, so both
  // inverse benchmarks start from the same data.
  KYZ_jdsprfft(spectrum.data(), n);
  std::vector<float> buf(n);
  for (auto _ : state) {
    buf = spectrum;
    KYZ_irfftRun_API(table.get(), buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
  }
}

void KissRealInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // A kissfft configuration works in one direction only, so two are needed: the forward one is
  // used once to make the input, the inverse one in the loop.
  kiss_fftr_cfg fwd = kiss_fftr_alloc(n, 0, nullptr, nullptr);
  kiss_fftr_cfg inv = kiss_fftr_alloc(n, 1, nullptr, nullptr);
  const auto x = Signal<float>(n);
  // A real signal of n samples needs only n / 2 + 1 complex bins, the rest being their conjugates:
  // 129 bins for n = 256.
  std::vector<kiss_fft_cpx> spectrum(n / 2 + 1);
  kiss_fftr(fwd, x.data(), spectrum.data());
  std::vector<float> out(n);
  for (auto _ : state) {
    // kiss_fftri takes its input as const, so the spectrum can be reused without the copy that the
    // in-place and FFTW versions make.
    kiss_fftri(inv, spectrum.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  kiss_fftr_free(fwd);
  kiss_fftr_free(inv);
}

void FftwRealInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  fftwf_complex* in = fftwf_alloc_complex(n / 2 + 1);
  float* out = fftwf_alloc_real(n);
  // c2r overwrites its input, so each run starts from a fresh copy, as ours does.
  fftwf_plan plan = fftwf_plan_dft_c2r_1d(n, in, out, FFTW_MEASURE);
  std::vector<fftwf_complex> spectrum(n / 2 + 1);
  // The spectrum is made up directly instead of transformed. Bins 0 and n / 2 (0 and 128 for n =
  // 256) get a zero imaginary part, because in the spectrum of a real signal those two are purely
  // real.
  for (int k = 0; k <= n / 2; ++k) {
    spectrum[k][0] = static_cast<float>(std::cos(0.1 * k));
    spectrum[k][1] = k == 0 || k == n / 2 ? 0.0f : static_cast<float>(std::sin(0.2 * k));
  }
  for (auto _ : state) {
    for (int k = 0; k <= n / 2; ++k) {
      // An fftwf_complex is a plain float[2] and cannot be assigned whole, hence the two separate
      // copies.
      in[k][0] = spectrum[k][0];
      in[k][1] = spectrum[k][1];
    }
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

}  // namespace

// Each comparison is a pair of entries that differ only in the Ours_ or Anchor_ prefix, so a
// function is registered again under a new name for every partner it is compared with. A
// multiplier of 2 over 256 to 1024 gives the lengths 256, 512 and 1024.
BENCHMARK(OursComplex)->Name("Ours_JdspFftDouble_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(FftwComplex)->Name("Anchor_JdspFftDouble_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(OursComplex)->Name("Ours_JdspFftDouble_vs_kissfft_single")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(KissComplex)->Name("Anchor_JdspFftDouble_vs_kissfft_single")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(OursRealForward)->Name("Ours_JdspRfft_vs_kissfft")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(KissSingle)->Name("Anchor_JdspRfft_vs_kissfft")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(OursRealForward)->Name("Ours_JdspRfft_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(FftwSingle)->Name("Anchor_JdspRfft_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(OursRealInverse)->Name("Ours_JdspIrfft_vs_kissfft")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(KissRealInverse)->Name("Anchor_JdspIrfft_vs_kissfft")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(OursRealInverse)->Name("Ours_JdspIrfft_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(FftwRealInverse)->Name("Anchor_JdspIrfft_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
// The table-driven forward transform is set against the same two anchor functions as the
// on-the-fly one, so the two forms can also be compared with each other.
BENCHMARK(OursTableForward)->Name("Ours_RfftTable_vs_kissfft")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(KissSingle)->Name("Anchor_RfftTable_vs_kissfft")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(OursTableForward)->Name("Ours_RfftTable_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(FftwSingle)->Name("Anchor_RfftTable_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(OursTableInverse)->Name("Ours_IrfftTable_vs_kissfft")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(KissRealInverse)->Name("Anchor_IrfftTable_vs_kissfft")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(OursTableInverse)->Name("Ours_IrfftTable_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK(FftwRealInverse)->Name("Anchor_IrfftTable_vs_fftw")->RangeMultiplier(2)->Range(256, 1024);
BENCHMARK_MAIN();
