// SILK LTP analysis: on a residual made by a known five-tap long-term predictor the analysis finds
// the taps' sum, the centre tap and the coding gain of the predictor; on white noise it finds no
// gain; the weighting matrices are symmetric with positive diagonals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "silk/pyxo_skp_silk_ltp_analysis.h"

namespace {

constexpr int kKhz = 16, kSub = 5 * kKhz, kHistory = 18 * kKhz + 2;

struct Residual {
  std::vector<int16_t> r;  // history, then the frame
  double gainDb;           // frame energy over the innovation's energy
};

Residual LongTermProcess(const double b[5], int lag, unsigned seed) {
  std::mt19937 g(seed);
  std::normal_distribution<double> nd(0, 800);
  const int n = 4000;
  std::vector<double> y(n, 0.0), e(n, 0.0);
  for (int t = 0; t < n; t++) {
    e[t] = nd(g);
    double v = e[t];
    for (int i = 0; i < 5; i++) {
      const int d = t - (lag - 2 + i);
      if (d >= 0) v += b[i] * y[d];
    }
    y[t] = v;
  }
  Residual res;
  const int start = n - 4 * kSub - kHistory;
  double er = 0, ee = 0;
  for (int t = start; t < n; t++) {
    res.r.push_back(static_cast<int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, y[t])))));
    if (t >= n - 4 * kSub) er += y[t] * y[t], ee += e[t] * e[t];
  }
  res.gainDb = 10 * std::log10(er / ee);
  return res;
}

TEST(SilkLtpAnalysis, FindsTheTapsAndGainOfALongTermPredictor) {
  const double b[5] = {0.05, 0.2, 0.45, 0.2, 0.05};
  for (int lag : {40, 100, 250}) {
    const auto res = LongTermProcess(b, lag, lag);
    const int16_t* frame = res.r.data() + kHistory;
    const int lags[4] = {lag, lag, lag, lag};
    const SKP_int32 w[4] = {32767, 32767, 32767, 32767};
    SKP_int16 b_Q14[20];
    SKP_int32 W[100];
    SKP_int gain_Q7 = 0;
    ASSERT_EQ(PYXO_SKP_Silk_find_LTP_FIX(b_Q14, W, &gain_Q7, frame, frame, lags, w, kSub), 0);
    // Five taps from 80 samples scatter, but their sum over the frame and the centre tap are well
    // determined.
    double sum = 0;
    for (int i = 0; i < 20; i++) sum += b_Q14[i] / 16384.0 / 4;
    EXPECT_NEAR(sum, 0.95, 0.1) << lag;
    for (int k = 0; k < 4; k++) {
      for (int i = 0; i < 5; i++) {
        if (i != 2) {
          EXPECT_GT(b_Q14[5 * k + 2], b_Q14[5 * k + i]) << lag << " " << k << " " << i;
        }
        EXPECT_GT(W[25 * k + 6 * i], 0);
        for (int j = 0; j < 5; j++) EXPECT_EQ(W[25 * k + 5 * i + j], W[25 * k + 5 * j + i]);
      }
    }
    printf("[ figures ] LTP analysis lag %d: coding gain %.2f dB (process %.2f dB)\n", lag, gain_Q7 / 128.0,
           res.gainDb);
    EXPECT_NEAR(gain_Q7 / 128.0, res.gainDb, 1.5) << lag;
  }
}

TEST(SilkLtpAnalysis, WhiteNoiseHasNoLongTermGain) {
  const double none[5] = {0, 0, 0, 0, 0};
  const auto res = LongTermProcess(none, 120, 3);
  const int16_t* frame = res.r.data() + kHistory;
  const int lags[4] = {120, 121, 122, 123};
  const SKP_int32 w[4] = {20000, 25000, 30000, 32767};
  SKP_int16 b_Q14[20];
  SKP_int32 W[100];
  SKP_int gain_Q7 = -1;
  ASSERT_EQ(PYXO_SKP_Silk_find_LTP_FIX(b_Q14, W, &gain_Q7, frame, frame, lags, w, kSub), 0);
  EXPECT_LT(gain_Q7, 128);  // below 1 dB
  EXPECT_GE(gain_Q7, 0);
  // Taps from 80 samples of noise scatter by about 0.1 each; their sum over the frame stays near 0.
  double sum = 0;
  for (int i = 0; i < 20; i++) sum += b_Q14[i] / 16384.0 / 4;
  EXPECT_LT(std::abs(sum), 0.2);
  // Lags outside 2 .. 18 ms and odd subframe lengths are refused.
  const int bad[4] = {120, 120, 120, 18 * kKhz + 1};
  EXPECT_EQ(PYXO_SKP_Silk_find_LTP_FIX(b_Q14, W, &gain_Q7, frame, frame, bad, w, kSub), -1);
  EXPECT_EQ(PYXO_SKP_Silk_find_LTP_FIX(b_Q14, W, &gain_Q7, frame, frame, lags, w, 121), -1);
}

}  // namespace
