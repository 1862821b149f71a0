// The high-quality adaptive echo filter: its 128-point real FFT against numpy, the set-up limits,
// a silent far end, divergence and delay-change resets, and the cancellation of white noise sent
// through a fixed room response.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "aec/filter/aec_rdft.h"
#include "aec/filter/hq_aec.h"
#include "aec/support/aec_test_support.h"

using namespace aec_test;

namespace {

struct Filter {
  PYXO_AecInst* f = nullptr;
  Filter() { EXPECT_EQ(PYXO_Aec_Creat(&f), 0); }
  ~Filter() { PYXO_Aec_Free(f); }
};

bool AllZero(const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (v[i] != 0.0f) return false;
  }
  return true;
}

// A decaying noise response of `taps` taps (fixed seed), peak gain about 0.5.
std::vector<double> RoomResponse(int taps, uint32_t seed, double decayPerTap) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0.0, 1.0);
  std::vector<double> h(taps);
  for (int i = 0; i < taps; ++i) h[i] = 0.25 * d(rng) * std::exp(-decayPerTap * i);
  h[0] = 0.5;
  return h;
}

std::vector<int16_t> Convolve(const std::vector<int16_t>& x, const std::vector<double>& h) {
  std::vector<int16_t> y(x.size());
  for (size_t n = 0; n < x.size(); ++n) {
    double acc = 0;
    for (size_t k = 0; k < h.size() && k <= n; ++k) acc += h[k] * x[n - k];
    y[n] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::round(acc))));
  }
  return y;
}

// A filter whose first partition passes the far end at half gain (every bin 0.5), the rest empty,
// and held there (no step).
void PinFilter(PYXO_AecInst* f) {
  std::fill(f->mu, f->mu + kAecMaxBins, 0.0f);
  for (int k = 0; k < 16; ++k) std::fill(f->W[k], f->W[k] + 128, 0.0f);
  f->W[0][0] = f->W[0][1] = 0.5f;
  for (int b = 1; b < 64; ++b) f->W[0][2 * b] = 0.5f;
}

}  // namespace

TEST(AecRdft, ForwardPackingMatchesNumpyAndInverseGivesSixtyFourTimes) {
  aec_fft_init(128);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-1000.0f, 1000.0f);
  std::vector<float> x(128);
  for (float& v : x) v = d(rng);
  TempDir dir;
  std::vector<double> interleaved(256, 0.0);
  for (int i = 0; i < 128; ++i) interleaved[2 * i] = x[i];
  ASSERT_TRUE(WriteDoubles(dir.File("in"), interleaved));
  ASSERT_TRUE(RunOracle("fft", {dir.File("in"), dir.File("out")}));
  const auto spectrum = ReadDoubles(dir.File("out"));
  ASSERT_EQ(spectrum.size(), 256u);
  auto bin = [&](int k) { return std::complex<double>(spectrum[2 * k], spectrum[2 * k + 1]) * 128.0; };

  std::vector<float> a = x;
  pyxo_aec_rdft_forward_128(a.data());
  const double tol = 2e-3;
  EXPECT_NEAR(a[0], bin(0).real(), tol * 1000);
  EXPECT_NEAR(a[1], bin(64).real(), tol * 1000);
  for (int k = 1; k < 64; ++k) {
    EXPECT_NEAR(a[2 * k], bin(k).real(), tol * 1000) << k;
    EXPECT_NEAR(a[2 * k + 1], -bin(k).imag(), tol * 1000) << k;  // the positive-exponent sign
  }
  pyxo_aec_rdft_inverse_128(a.data());
  for (int i = 0; i < 128; ++i) EXPECT_NEAR(a[i], 64.0f * x[i], 0.05f) << i;

  std::vector<float> s(128), back(128);
  EXPECT_EQ(aec_fft(x.data(), s.data(), 128), 0);
  EXPECT_EQ(aec_ifft(s.data(), back.data(), 128), 0);
  for (int i = 0; i < 128; ++i) EXPECT_NEAR(back[i], x[i], 1e-3f);
  EXPECT_EQ(aec_fft(x.data(), s.data(), 64), -1);
  EXPECT_EQ(aec_ifft(x.data(), s.data(), 256), -1);
  EXPECT_EQ(aec_fft_init(256), -1);
}

TEST(HqAec, SetUpLimits) {
  Filter f;
  struct Case {
    int N, M, rate, result;
  };
  const Case cases[] = {{64, 16, 16000, 0},  {64, 16, 8000, 0},   {128, 16, 16000, -1}, {128, 16, 32000, 0},
                        {64, 17, 16000, -1}, {32, 16, 16000, -1}, {64, 16, 44100, -1},  {0, 16, 16000, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(PYXO_Aec_Init(f.f, c.N, c.M, c.rate), c.result) << c.N << " " << c.M << " " << c.rate;
  }
  ASSERT_EQ(PYXO_Aec_Init(f.f, 64, 16, 16000), 0);
  EXPECT_FLOAT_EQ(f.f->preemph, 0.9f);
  EXPECT_FLOAT_EQ(f.f->mu[64], 1.0f);
  EXPECT_FLOAT_EQ(f.f->g[15], 0.9f);
  EXPECT_EQ(f.f->echo.converging, 1);
  EXPECT_EQ(f.f->echo.convergenceMute, 1);
  ASSERT_EQ(PYXO_Aec_Init(f.f, 128, 16, 32000), 0);
  EXPECT_FLOAT_EQ(f.f->preemph, 0.5f);
  EXPECT_EQ(PYXO_Aec_Init(nullptr, 64, 16, 16000), -1);
  EXPECT_EQ(PYXO_Aec_Free(nullptr), -1);
  int16_t x[64] = {};
  EXPECT_EQ(PYXO_Aec_ProcessBlock(f.f, nullptr, x, x), -1);
}

TEST(HqAec, SilentFarEndLeavesTheNearEnd) {
  Filter f;
  ASSERT_EQ(PYXO_Aec_Init(f.f, 64, 16, 16000), 0);
  const auto near = RandomSamples(64 * 50, 9, 20000);
  const int16_t zeros[64] = {};
  int worst = 0;
  for (int b = 0; b < 50; ++b) {
    int16_t out[64];
    ASSERT_EQ(PYXO_Aec_ProcessBlock(f.f, near.data() + 64 * b, zeros, out), 0);
    for (int i = 0; i < 64; ++i) worst = std::max(worst, std::abs(out[i] - near[64 * b + i]));
  }
  EXPECT_LE(worst, 1) << "de-emphasis undoes the pre-emphasis up to rounding";
}

TEST(HqAec, FiftyBadBlocksInARowResetTheFilter) {
  Filter f;
  ASSERT_EQ(PYXO_Aec_Init(f.f, 64, 16, 16000), 0);
  const auto far = RandomSamples(64 * 60, 4, 10000);
  const int16_t near[64] = {};
  int16_t out[64];
  // A filter far off the (silent) echo path: the a-priori error is every time far above the near end.
  for (int b = 0; b < 50; ++b) {
    PinFilter(f.f);
    ASSERT_EQ(PYXO_Aec_ProcessBlock(f.f, near, far.data() + 64 * b, out), 0);
    if (b < 49) {
      ASSERT_EQ(f.f->divergeCount, b + 1) << b;
    }
  }
  EXPECT_EQ(f.f->divergeCount, 0);
  for (int k = 0; k < 16; ++k) EXPECT_TRUE(AllZero(f.f->W[k], 128)) << k;
  // One good block clears a run.
  PinFilter(f.f);
  PYXO_Aec_ProcessBlock(f.f, near, far.data(), out);
  EXPECT_EQ(f.f->divergeCount, 1);
  const int16_t* loud = far.data() + 64;
  PYXO_Aec_ProcessBlock(f.f, loud, loud, out);
  EXPECT_EQ(f.f->divergeCount, 0);
}

TEST(HqAec, DelayChangeStartsFromAnEmptyFilter) {
  Filter f;
  ASSERT_EQ(PYXO_Aec_Init(f.f, 64, 16, 16000), 0);
  const auto far = RandomSamples(64 * 40, 2, 8000);
  const auto near = Convolve(far, {0.0, 0.5, 0.25});
  int16_t out[64];
  for (int b = 0; b < 40; ++b) PYXO_Aec_ProcessBlock(f.f, near.data() + 64 * b, far.data() + 64 * b, out);
  ASSERT_FALSE(AllZero(f.f->W[0], 128));
  f.f->delayChanged = 1;
  PYXO_Aec_ProcessBlock(f.f, near.data(), far.data(), out);
  EXPECT_EQ(f.f->delayChanged, 0);
  // The block after the reset starts from nothing: its update uses the cleared error spectrum.
  for (int k = 0; k < 16; ++k) EXPECT_TRUE(AllZero(f.f->W[k], 128)) << k;
}

// White noise through a fixed 32 ms decaying response: after 2 s the echo is at least 20 dB down
// (echo return loss enhancement over the last 0.5 s), at 16 kHz with 64-sample blocks and at 32 kHz
// with 128-sample blocks (the full-band transforms).
TEST(HqAec, CancelsWhiteNoiseThroughAFixedResponse) {
  for (int rate : {16000, 32000}) {
    SCOPED_TRACE(rate);
    const int N = rate == 32000 ? 128 : 64;
    Filter f;
    ASSERT_EQ(PYXO_Aec_Init(f.f, N, 16, rate), 0);
    const int taps = rate * 32 / 1000;
    const auto h = RoomResponse(taps, 17, 6.9 / taps);  // 60 dB of decay over the response
    const auto far = RandomSamples(rate * 2, 8, 6000);
    const auto near = Convolve(far, h);
    std::vector<int16_t> out(near.size());
    for (size_t b = 0; b + N <= near.size(); b += N) {
      ASSERT_EQ(PYXO_Aec_ProcessBlock(f.f, near.data() + b, far.data() + b, out.data() + b), 0);
    }
    double en = 0, eo = 0;
    for (size_t i = near.size() - rate / 2; i < near.size(); ++i) {
      en += static_cast<double>(near[i]) * near[i];
      eo += static_cast<double>(out[i]) * out[i];
    }
    const double erle = 10 * std::log10(en / (eo + 1));
    std::printf("%d Hz: white-noise ERLE after 2 s %.1f dB\n", rate, erle);
    EXPECT_GE(erle, 20.0);
  }
}
