// The long FIR engine's mono FFT mode with a 512-tap response on 20 ms frames at 48 kHz (960
// samples), beside an overlap-save of the same response with FFTW (1024-point r2c/c2r, hop 513, the
// same input and output queues of 16-bit samples).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "dsp/longfir/filter_longfir.h"

namespace {

constexpr int kTaps = 512;
constexpr int kFrame = 960;
constexpr int kFft = 1024;
constexpr int kHop = kFft - kTaps + 1;

std::vector<float> Response() {
  std::vector<float> b(kTaps);
  for (int i = 0; i < kTaps; ++i) b[i] = static_cast<float>(std::exp(-i / 80.0) * std::cos(0.3 * i) * 0.05);
  return b;
}

std::vector<int16_t> Frames(int count) {
  std::vector<int16_t> x(static_cast<size_t>(kFrame) * count);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<int16_t>(8000 * std::sin(0.013 * i) + 3000 * std::sin(0.71 * i));
  return x;
}

void OursLongFir(benchmark::State& state) {
  auto f = std::make_unique<KYZ_Filterlongfir_memory>();
  KYZ_FilterlongfirReset_API(f.get());
  f->channels = 1;
  f->mode = -2;
  const auto b = Response();
  std::copy(b.begin(), b.end(), f->b1);
  f->nb1 = kTaps;
  KYZ_FilterlongfirCalcu_API_forFFT(f.get());
  const auto in = Frames(50);
  std::vector<int16_t> out(kFrame);
  size_t pos = 0;
  for (auto _ : state) {
    KYZ_FilterlongfirRun_API(f.get(), in.data() + pos, kFrame, out.data());
    benchmark::DoNotOptimize(out.data());
    pos = (pos + kFrame) % in.size();
  }
}

// Overlap-save with FFTW: a linear input queue with the last taps-1 samples kept, one r2c per hop,
// the product with the response's spectrum, one c2r, the valid part appended to the output queue.
void FftwLongFir(benchmark::State& state) {
  float* block = fftwf_alloc_real(kFft);
  fftwf_complex* bins = fftwf_alloc_complex(kFft / 2 + 1);
  float* y = fftwf_alloc_real(kFft);
  fftwf_plan fwd = fftwf_plan_dft_r2c_1d(kFft, block, bins, FFTW_MEASURE);
  fftwf_plan inv = fftwf_plan_dft_c2r_1d(kFft, bins, y, FFTW_MEASURE);
  std::vector<std::complex<float>> H(kFft / 2 + 1);
  {
    const auto b = Response();
    std::fill(block, block + kFft, 0.0f);
    std::copy(b.begin(), b.end(), block);
    fftwf_execute(fwd);
    for (int k = 0; k <= kFft / 2; ++k)
      H[k] = std::complex<float>(bins[k][0], bins[k][1]) / static_cast<float>(kFft);
  }
  const auto in = Frames(50);
  std::vector<float> queue(kFft + kFrame, 0.0f);
  int queued = kFft;  // primed with zeros, as the engine's first block
  std::vector<int16_t> pending(4 * kFrame);
  int outQueued = 0;
  std::vector<int16_t> out(kFrame);
  size_t pos = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFrame; ++i) queue[queued + i] = in[pos + i];
    queued += kFrame;
    while (queued >= kFft) {
      std::copy(queue.begin(), queue.begin() + kFft, block);
      fftwf_execute(fwd);
      for (int k = 0; k <= kFft / 2; ++k) {
        const std::complex<float> v = std::complex<float>(bins[k][0], bins[k][1]) * H[k];
        bins[k][0] = v.real();
        bins[k][1] = v.imag();
      }
      fftwf_execute(inv);
      for (int i = kTaps - 1; i < kFft; ++i) {
        pending[outQueued++] = static_cast<int16_t>(std::clamp(y[i], -32768.0f, 32767.0f));
      }
      std::copy(queue.begin() + kHop, queue.begin() + queued, queue.begin());
      queued -= kHop;
    }
    std::copy(pending.begin(), pending.begin() + kFrame, out.begin());
    std::copy(pending.begin() + kFrame, pending.begin() + outQueued, pending.begin());
    outQueued -= kFrame;
    benchmark::DoNotOptimize(out.data());
    pos = (pos + kFrame) % in.size();
  }
  fftwf_destroy_plan(fwd);
  fftwf_destroy_plan(inv);
  fftwf_free(block);
  fftwf_free(bins);
  fftwf_free(y);
}

}  // namespace

BENCHMARK(OursLongFir)->Name("Ours_LongFir512Taps_20msFrames48k");
BENCHMARK(FftwLongFir)->Name("Anchor_LongFir512Taps_20msFrames48k");
BENCHMARK_MAIN();
