// Band split and synthesis, self-correlation helpers and the silence test.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/split/band_split.h"
#include "dsp/split/self_correlation.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

double Rms(const int16_t* x, int n) {
  double e = 0;
  for (int i = 0; i < n; ++i) e += double(x[i]) * x[i];
  return std::sqrt(e / n);
}

// SNR (dB) of x against its least-squares fit by a sine of the given frequency (any phase and level)
// over samples [from, n), and the fitted amplitude.
double SineFitSnr(const std::vector<int16_t>& x, double freqHz, double rateHz, size_t from,
                  double* amplitude) {
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
  for (size_t i = from; i < x.size(); ++i) {
    const double s = std::sin(2 * M_PI * freqHz * i / rateHz), c = std::cos(2 * M_PI * freqHz * i / rateHz);
    ss += s * s, cc += c * c, sc += s * c, xs += x[i] * s, xc += x[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
  double sig = 0, err = 0;
  for (size_t i = from; i < x.size(); ++i) {
    const double fit =
        a * std::sin(2 * M_PI * freqHz * i / rateHz) + b * std::cos(2 * M_PI * freqHz * i / rateHz);
    sig += fit * fit;
    err += (x[i] - fit) * (x[i] - fit);
  }
  *amplitude = std::hypot(a, b);
  return 10 * std::log10(sig / (err + 1e-9));
}

}  // namespace

TEST(BandSplit, ThirtyTwoKilohertzToneSplitsLowAndReconstructs) {
  const int n = 320;
  const auto tone = Tone(n * 20, 1000, 32000, 10000);
  KYZ_Split_memory state;
  Split_Init(&state);
  std::vector<int16_t> out(tone.size());
  double highEnergy = 0, lowEnergy = 0;
  for (size_t b = 0; b < tone.size() / n; ++b) {
    int16_t low[n / 2], high[n / 2];
    int lowLength = 0, highLength = 0;
    ASSERT_EQ(Split_Process(&state, tone.data() + b * n, n, 32000, low, &lowLength, high, &highLength), 0);
    EXPECT_EQ(lowLength, n / 2);
    EXPECT_EQ(highLength, n / 2);
    if (b > 2) {
      highEnergy += Rms(high, n / 2);
      lowEnergy += Rms(low, n / 2);
    }
    ASSERT_EQ(Synth_Process(&state, low, high, 32000, out.data() + b * n, n), 0);
  }
  EXPECT_LT(highEnergy / lowEnergy, 0.01);  // the high band of a 1 kHz tone is near zero
  // The output is the tone again (delayed by the all-pass phase), at its level.
  double amplitude = 0;
  EXPECT_GT(SineFitSnr(out, 1000, 32000, 640, &amplitude), 40.0);
  EXPECT_NEAR(amplitude, 10000, 200);
}

TEST(BandSplit, FortyEightKilohertzBandSizesAndLevel) {
  const int n = 480;
  const auto tone = Tone(n * 20, 1000, 48000, 10000);
  KYZ_Split_memory state;
  Split_Init(&state);
  std::vector<int16_t> out(tone.size());
  double lowRms = 0, highRms = 0;
  for (size_t b = 0; b < tone.size() / n; ++b) {
    int16_t low[n / 3], high[n];
    int lowLength = 0, highLength = 0;
    ASSERT_EQ(Split_Process(&state, tone.data() + b * n, n, 48000, low, &lowLength, high, &highLength), 0);
    EXPECT_EQ(lowLength, 160);
    EXPECT_EQ(highLength, 480);
    if (b > 2) {
      lowRms += Rms(low, lowLength);
      highRms += Rms(high, highLength);
    }
    ASSERT_EQ(Synth_Process(&state, low, high, 48000, out.data() + b * n, n), 0);
  }
  EXPECT_LT(highRms / lowRms, 0.02);
  double amplitude = 0;
  EXPECT_GT(SineFitSnr(out, 1000, 48000, 4 * n, &amplitude), 40.0);
  EXPECT_NEAR(20 * std::log10(amplitude / 10000), 0.0, 1.0);
}

TEST(BandSplit, OtherRatesAndUnevenBlocks) {
  KYZ_Split_memory state;
  Split_Init(&state);
  const auto x = Tone(481, 500, 48000, 3000);
  int16_t low[161], high[481];
  low[160] = 1234;
  int lowLength = 7, highLength = 7;
  EXPECT_EQ(Split_Process(&state, x.data(), 160, 16000, low, &lowLength, high, &highLength), -1);
  EXPECT_EQ(lowLength, 7);
  int16_t out[481] = {};
  EXPECT_EQ(Synth_Process(&state, low, high, 16000, out, 160), -1);
  // A block that is not a multiple of three keeps the low band within n/3 samples.
  EXPECT_EQ(Split_Process(&state, x.data(), 481, 48000, low, &lowLength, high, &highLength), 0);
  EXPECT_EQ(lowLength, 160);
  EXPECT_EQ(low[160], 1234);
  EXPECT_EQ(Synth_Process(&state, low, high, 48000, out, 481), 0);
  // An odd count at 32 kHz processes whole pairs only.
  out[480] = 55;
  EXPECT_EQ(Synth_Process(&state, low, high, 32000, out, 1), 0);
  EXPECT_EQ(out[480], 55);
}

TEST(SelfCorrelation, Values) {
  const auto x = RandomSamples(400, 9, 3000);
  float norm = 0;
  EXPECT_NEAR(normalized_cross_correlation_self(x.data(), 10, 10, 200, 1, &norm), 1.0f, 1e-5);
  EXPECT_GT(norm, 1.0f);
  const std::vector<int16_t> zeros(300, 0);
  EXPECT_EQ(normalized_cross_correlation_self(zeros.data(), 0, 100, 200, 2, &norm), 0.0f);
  EXPECT_EQ(norm, 1.0f);
  double direct = 0, sub = 0;
  for (int i = 0; i < 100; ++i) direct += double(x[5 + i]) * x[50 + i];
  for (int i = 0; i < 100; i += 3) sub += double(x[5 + i]) * x[50 + i];
  EXPECT_NEAR(cross_correlation_self(x.data(), 5, 50, 100), direct, std::fabs(direct) * 1e-5);
  EXPECT_NEAR(cross_correlation_subsampled_self(x.data(), 5, 50, 100, 3), sub, std::fabs(sub) * 1e-5);
  EXPECT_EQ(cross_correlation_self(x.data(), 5, 50, 0), 0.0f);
  EXPECT_NEAR(cross_correlation_subsampled_self(x.data(), 5, 50, 100, 0), direct, std::fabs(direct) * 1e-5);
}

TEST(SilenceTest, ThresholdAndDegenerateCounts) {
  const std::vector<int16_t> ten(320, 10), thirty(320, 30);
  EXPECT_EQ(isSilence(ten.data(), 320, 4), 1);
  EXPECT_EQ(isSilence(thirty.data(), 320, 4), 0);
  EXPECT_EQ(isSilence(ten.data(), 0, 4), 1);
  EXPECT_EQ(isSilence(ten.data(), 320, 0), 0);
  EXPECT_EQ(isSilence(thirty.data(), 3, 8), 0);  // segments shorter than a sample count as one
  std::vector<int16_t> burst(320, 0);
  burst[300] = 2000;  // a single loud sample in the last segment
  EXPECT_EQ(isSilence(burst.data(), 320, 4), 0);
}
