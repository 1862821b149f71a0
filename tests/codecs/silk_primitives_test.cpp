// The SILK primitives: the approximations over every 16-bit input against a Python reference
// written from their formulas (tests/codecs/data/silk_approx_reference.py), the stated edge cases,
// filters and correlations against double-precision evaluations of the same equations, the
// coefficient conversions through round trips, and the sorts against std::partial_sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

// Collects the integers the script prints until a read fails. If the process can't start, the
// result is empty, so the caller's size check is what catches a missing or short table.
std::vector<long long> ReferenceApprox() {
  std::vector<long long> v;
  FILE* p = popen("/usr/bin/python3 " KYZ_TEST_DATA_DIR "/silk_approx_reference.py", "r");
  if (p == nullptr) return v;
  long long x;
  while (fscanf(p, "%lld", &x) == 1) v.push_back(x);
  pclose(p);
  return v;
}

TEST(SilkApprox, EveryInputMatchesTheFormulas) {
  const auto ref = ReferenceApprox();
  // The reference holds four tables of 65536 values end to end, and one running index walks
  // through them. The order of the four loops and the range of each must therefore match the order
  // in which the script prints.
  ASSERT_EQ(ref.size(), 4u * 65536u);
  size_t at = 0;
  for (int x = 0; x < 65536; x++, at++) ASSERT_EQ(PYXO_SKP_Silk_lin2log(x), ref[at]) << "lin2log " << x;
  // For a signed range the entry for x sits x + 32768 places into its table, so log2lin(-32768) is
  // compared with ref[65536].
  for (int x = -32768; x < 32768; x++, at++) ASSERT_EQ(PYXO_SKP_Silk_log2lin(x), ref[at]) << "log2lin " << x;
  for (int x = -32768; x < 32768; x++, at++)
    ASSERT_EQ(PYXO_SKP_Silk_sigm_Q15(x), ref[at]) << "sigm_Q15 " << x;
  for (int x = 0; x < 65536; x++, at++)
    ASSERT_EQ(PYXO_SKP_Silk_SQRT_APPROX(x), ref[at]) << "SQRT_APPROX " << x;
}

TEST(SilkApprox, EdgeValuesAndAccuracy) {
  // The sigmoid takes a Q5 argument, so 192 means 6.0. There the result saturates at the largest
  // 16-bit value, and at -6.0 it reaches zero. An input of 0 gives one half, 16384 in Q15.
  EXPECT_EQ(PYXO_SKP_Silk_sigm_Q15(0), 16384);
  EXPECT_EQ(PYXO_SKP_Silk_sigm_Q15(192), 32767);
  EXPECT_EQ(PYXO_SKP_Silk_sigm_Q15(-192), 0);
  EXPECT_GT(PYXO_SKP_Silk_sigm_Q15(-191), 0);
  EXPECT_EQ(PYXO_SKP_Silk_log2lin(-1), 0);
  // 3968 is 31 * 128, an exponent of 31 in Q7. 2^31 does not fit in a signed 32-bit result, so the
  // largest positive value is expected.
  EXPECT_EQ(PYXO_SKP_Silk_log2lin(3968), 2147483647);
  EXPECT_EQ(PYXO_SKP_Silk_lin2log(1), 0);
  EXPECT_EQ(PYXO_SKP_Silk_SQRT_APPROX(0), 0);
  EXPECT_EQ(PYXO_SKP_Silk_SQRT_APPROX(-5), 0);
  // Roughly triples each time (1, 10, 37, 118, ...) to visit every magnitude in few steps. The
  // counter is 64 bits wide because the step that ends the loop can pass the 32-bit range before
  // the condition is tested.
  for (long long xl = 1; xl < 2000000000; xl = xl * 3 + 7) {
    const SKP_int32 x = static_cast<SKP_int32>(xl);
    EXPECT_NEAR(PYXO_SKP_Silk_lin2log(x) / 128.0, std::log2(x), 0.02) << x;
    EXPECT_NEAR(PYXO_SKP_Silk_SQRT_APPROX(x), std::sqrt(static_cast<double>(x)), 0.04 * std::sqrt(x) + 2)
        << x;
  }
  // 37 shares no factor with 128, so the steps reach many different fractional parts as well as
  // many octaves. The extra 1 in the tolerance covers integer rounding where the result is small.
  for (int q7 = 0; q7 < 31 * 128; q7 += 37)
    EXPECT_NEAR(PYXO_SKP_Silk_log2lin(q7), std::exp2(q7 / 128.0), 0.01 * std::exp2(q7 / 128.0) + 1) << q7;
  for (int q5 = -191; q5 < 192; q5++)
    EXPECT_NEAR(PYXO_SKP_Silk_sigm_Q15(q5) / 32768.0, 1 / (1 + std::exp(-q5 / 32.0)), 0.015) << q5;
  // Division helpers: a / b to Q16 and 1 / b to Q30 within a few parts in 10^4.
  for (int a : {1000, -77777, 123456789}) {
    for (int b : {3, 1000, -40000, 900000000}) {
      const double want = static_cast<double>(a) / b * 65536;
      // Skips quotients that a 32-bit Q16 result can't hold: 123456789 / 3 would need about
      // 2.7e12, while -77777 / 3 gives about -1.7e9 and is checked.
      if (std::fabs(want) < 2e9) {
        EXPECT_NEAR(PYXO_SKP_Silk_DIV32_varQ(a, b, 16), want, std::fabs(want) * 3e-4 + 2);
      }
    }
  }
  // The result here is in Q40: 2^40 / 3000 is about 366.5 million, which still fits in 32 bits.
  EXPECT_NEAR(PYXO_SKP_Silk_INVERSE32_varQ(3000, 40), std::ldexp(1.0, 40) / 3000,
              std::ldexp(1.0, 40) / 3000 * 1e-4);
}

TEST(SilkSineWindow, Type1RisesFromZeroAndType2FallsFromOne) {
  // A constant input makes each output the window itself, scaled so that 16384 stands for 1.0. The
  // 120 samples set the longest length the loop below may use.
  const std::vector<SKP_int16> ones(120, 16384);
  for (int length = 16; length <= 120; length += 4) {
    SCOPED_TRACE(length);
    std::vector<SKP_int16> w1(length), w2(length);
    PYXO_SKP_Silk_apply_sine_window_new(w1.data(), ones.data(), 1, length);
    PYXO_SKP_Silk_apply_sine_window_new(w2.data(), ones.data(), 2, length);
    // The expected angle advances by f / 2 per sample, so the window covers a quarter period. At
    // length 16 the first angle is pi / 34 and the last is 16/17 of a right angle.
    const double f = M_PI / (length + 1);
    for (int k = 0; k < length; k++) {
      // Sample k of the quarter period lies near (k + 1) f.
      EXPECT_NEAR(w1[k], 16384 * std::sin((k + 1) * f / 2 * 1.0 + 0 * f), 16384 * 0.06) << "type 1, " << k;
      EXPECT_LE(w2[k], 16384);
      if (k > 0) {
        // The recursion may overshoot one by a hair near the end before the clamp holds it.
        EXPECT_GE(w1[k], w1[k - 1] - 24) << k;
        EXPECT_LE(w2[k], w2[k - 1] + 24) << k;
      }
    }
    // The shortest window is the tightest case for this bound: at length 16, sin(pi / 34) is about
    // 0.092, just under the limit of 0.1.
    EXPECT_LT(w1[0], 16384 * 0.1);
    EXPECT_GT(w2[0], 16384 * 0.99);  // starts at 1.0 (the Q16 clamp holds it there)
    EXPECT_LT(w2[length - 1], 16384 * 0.1);
  }
}

// ---- filters against double precision

std::vector<SKP_int16> Noise(int n, unsigned seed, int amp) {
  // A fixed seed makes the samples repeatable with a given standard library. amp may be at most
  // 32767 for the cast to keep the value, and -32768 then never occurs.
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> d(-amp, amp);
  std::vector<SKP_int16> v(n);
  for (auto& s : v) s = static_cast<SKP_int16>(d(g));
  return v;
}

// Runs the same filter three times: in double as the reference, with Q13 coefficients and with Q28
// coefficients. The coefficients sum to a gain of about 1 at DC, so the low-pass does not raise
// the level of slow signals.
TEST(SilkFilters, BiquadsFollowTheirDifferenceEquations) {
  const auto x = Noise(800, 1, 12000);
  // Low-pass Butterworth at 0.1 of the rate: b = [0.0675, 0.1349, 0.0675], a = [-1.143, 0.4128].
  const double b[3] = {0.067455, 0.134911, 0.067455}, a[2] = {-1.142980, 0.412802};
  std::vector<double> want(x.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t n = 0; n < x.size(); n++) {
    const double y = b[0] * x[n] + b[1] * x1 + b[2] * x2 - a[0] * y1 - a[1] * y2;
    // The assignments run left to right, and each older value must be moved before its source is
    // overwritten. Setting x1 first would put the current sample into x2 as well.
    want[n] = y, x2 = x1, x1 = x[n], y2 = y1, y1 = y;
  }
  // The two formats explain the two tolerances below. b[0] becomes 553 in Q13, where the exact
  // product is about 552.6, while Q28 keeps the coefficient to within 2^-29.
  SKP_int16 B13[3], A13[2];
  SKP_int32 B28[3], A28[2];
  for (int i = 0; i < 3; i++)
    B13[i] = static_cast<SKP_int16>(std::lround(b[i] * 8192)), B28[i] = std::lround(b[i] * (1 << 28));
  for (int i = 0; i < 2; i++)
    A13[i] = static_cast<SKP_int16>(std::lround(a[i] * 8192)), A28[i] = std::lround(a[i] * (1 << 28));
  std::vector<SKP_int16> y13(x.size()), y28(x.size());
  SKP_int32 s13[2] = {}, s28[2] = {};
  PYXO_SKP_Silk_biquad(x.data(), B13, A13, s13, y13.data(), static_cast<SKP_int32>(x.size()));
  PYXO_SKP_Silk_biquad_alt(x.data(), B28, A28, s28, y28.data(), static_cast<SKP_int32>(x.size()));
  for (size_t n = 0; n < x.size(); n++) {
    EXPECT_NEAR(y13[n], want[n], 12.0) << n;  // Q13 coefficients: a few LSB of coefficient error
    EXPECT_NEAR(y28[n], want[n], 2.0) << n;
  }
}

TEST(SilkFilters, PredictionAndSynthesisFiltersMatchDoubles) {
  const auto x = Noise(600, 2, 8000);
  // The absolute values of the taps sum to 6240, or about 1.52 in Q12. With inputs up to 8000 the
  // prediction stays below 12188 and the error below 20188, so no 16-bit output saturates and the
  // double reference stays comparable.
  const SKP_int16 A_Q12[10] = {3000, -1200, 800, -400, 300, -200, 150, -100, 60, -30};
  // Prediction error.
  std::vector<SKP_int16> e(x.size()), e_ma(x.size());
  SKP_int16 S[16] = {};
  // Both filters start from zeroed state, which is why the reference below leaves out taps that
  // would reach before sample 0.
  PYXO_SKP_Silk_LPC_analysis_filter(x.data(), A_Q12, S, e.data(), static_cast<SKP_int32>(x.size()), 10);
  SKP_int32 Sma[10] = {};
  PYXO_SKP_Silk_MA_Prediction(x.data(), A_Q12, Sma, e_ma.data(), static_cast<SKP_int32>(x.size()), 10);
  for (size_t n = 0; n < x.size(); n++) {
    double pred = 0;
    for (int j = 0; j < 10; j++)
      if (n >= static_cast<size_t>(j + 1)) pred += A_Q12[j] / 4096.0 * x[n - j - 1];
    EXPECT_NEAR(e[n], x[n] - pred, 1.0) << n;
    EXPECT_NEAR(e_ma[n], x[n] - pred, 1.0) << n;
  }
  // Synthesis with gain 0.5 (Q26) inverts the prediction: y = 0.5 e + sum a y.
  std::vector<SKP_int16> y(x.size());
  SKP_int32 Ss[16] = {};
  // The filter input is the rounded integer residual, and the double recursion below starts from
  // the same integers. The comparison therefore measures the rounding of the synthesis alone, not
  // that of the analysis before it.
  PYXO_SKP_Silk_LPC_synthesis_filter(e.data(), A_Q12, 1 << 25, Ss, y.data(), static_cast<SKP_int32>(x.size()),
                                     10);
  std::vector<double> yd(x.size());
  for (size_t n = 0; n < x.size(); n++) {
    double acc = 0.5 * e[n];
    for (int j = 0; j < 10; j++)
      if (n >= static_cast<size_t>(j + 1)) acc += A_Q12[j] / 4096.0 * yd[n - j - 1];
    yd[n] = acc;
    EXPECT_NEAR(y[n], yd[n], 2.0) << n;
  }
  // The order-16 variant is the same filter.
  SKP_int16 A16[16] = {};
  // The order-16 routine reads sixteen taps. The last six stay zero, which makes it equal to the
  // order-10 filter.
  std::copy(A_Q12, A_Q12 + 10, A16);
  std::vector<SKP_int16> y16(x.size());
  SKP_int32 S16[16] = {};
  PYXO_SKP_Silk_LPC_synthesis_order16(e.data(), A16, 1 << 25, S16, y16.data(),
                                      static_cast<SKP_int32>(x.size()));
  for (size_t n = 0; n < x.size(); n++) EXPECT_NEAR(y16[n], y[n], 1) << n;
}

TEST(SilkFilters, BandSplitKeepsTheEnergyAndSeparatesTheBands) {
  // A tone at 1/16 of the rate ends in the low band, one at 7/16 in the high band.
  for (double cyc : {1.0 / 16, 7.0 / 16}) {
    // The split halves the rate: 512 input samples give 256 in each band, with the boundary at a
    // quarter of the input rate.
    std::vector<SKP_int16> x(512), L(256), H(256);
    for (int n = 0; n < 512; n++)
      x[n] = static_cast<SKP_int16>(std::lround(10000 * std::sin(2 * M_PI * cyc * n)));
    SKP_int32 S[2] = {};
    PYXO_SKP_Silk_ana_filt_bank_1(x.data(), S, L.data(), H.data(), nullptr, 512);
    double el = 0, eh = 0;
    // The first 64 outputs are left out so that the transient from the zeroed state does not
    // count. The factor of 100 below asks for 20 dB between the bands.
    for (int n = 64; n < 256; n++) el += L[n] * double(L[n]), eh += H[n] * double(H[n]);
    if (cyc < 0.25) {
      EXPECT_GT(el, 100 * eh);
    } else {
      EXPECT_GT(eh, 100 * el);
    }
  }
}

// ---- correlations

TEST(SilkCorrelation, InnerProductsEnergiesAndAutocorrelation) {
  // Includes a single sample, an odd length and lengths shorter than the 17 lags requested below.
  // At 480 samples of full-scale noise the energy can reach about 5e11, so the reference sum needs
  // 64 bits.
  for (int len : {1, 2, 7, 64, 480}) {
    SCOPED_TRACE(len);
    const auto x = Noise(len + 20, 3 + len, 32767);
    long long e = 0;
    for (int i = 0; i < len; i++) e += x[i] * static_cast<long long>(x[i]);
    EXPECT_EQ(PYXO_SKP_Silk_inner_prod16_aligned_64(x.data(), x.data(), len), e);
    SKP_int32 nrg;
    SKP_int shift;
    // The energy comes back as a mantissa and a right shift, e being about nrg * 2^shift. The
    // tolerance allows one unit of the shifted result per sample for the bits dropped on the way.
    PYXO_SKP_Silk_sum_sqr_shift(&nrg, &shift, x.data(), len);
    EXPECT_EQ(shift % 2, 0);
    EXPECT_LT(nrg, 1 << 30);
    EXPECT_NEAR(std::ldexp(static_cast<double>(nrg), shift), static_cast<double>(e),
                e * 1e-3 + std::ldexp(len, shift));
    SKP_int32 r[17];
    SKP_int scale;
    PYXO_SKP_Silk_autocorr(r, &scale, x.data(), len, 17);
    // Lags at or beyond len have no overlapping samples and are not compared. With len 1, just lag
    // 0 is checked.
    for (int lag = 0; lag < std::min(len, 17); lag++) {
      long long c = 0;
      for (int i = 0; i + lag < len; i++) c += x[i] * static_cast<long long>(x[i + lag]);
      // The scale can be negative when the routine shifts small sums up. The unit is then held at
      // 1 so that the tolerance does not shrink below one count. The expected value at lag 0 is
      // one higher than the plain sum.
      const double unit = std::ldexp(1.0, std::max(scale, 0));
      EXPECT_NEAR(std::ldexp(static_cast<double>(r[lag]), scale), static_cast<double>(c) + (lag == 0), unit)
          << lag;
    }
  }
}

TEST(SilkCorrelation, EnergyDoesNotDependOnWhereTheVectorLies) {
  // The same samples at an even and at an odd 16-bit address give the same energy and shift.
  const auto x = Noise(321, 9, 32767);
  std::vector<SKP_int16> buf(400);
  for (int offset : {0, 1, 2, 3}) {
    std::copy(x.begin(), x.end(), buf.begin() + offset);
    SKP_int32 nrg, ref_nrg;
    SKP_int shift, ref_shift;
    PYXO_SKP_Silk_sum_sqr_shift(&nrg, &shift, buf.data() + offset, 321);
    PYXO_SKP_Silk_sum_sqr_shift(&ref_nrg, &ref_shift, x.data(), 321);
    EXPECT_EQ(nrg, ref_nrg) << offset;
    EXPECT_EQ(shift, ref_shift) << offset;
  }
}

TEST(SilkCorrelation, MatrixAndVectorMatchDirectSums) {
  const int L = 120, order = 5;
  // Each of the order columns is L samples long and starts one sample earlier than the one before,
  // so the buffer needs L + order - 1 samples.
  const auto x = Noise(L + order - 1, 4, 20000);
  const auto t = Noise(L, 5, 20000);
  SKP_int32 XX[order * order], Xt[order];
  SKP_int rshifts = 0;
  PYXO_SKP_Silk_corrMatrix_FIX(x.data(), L, order, 2, XX, &rshifts);
  // Takes the shift left in rshifts by the matrix call, so the matrix must be computed first. Both
  // results then share one scale, as a solver of the normal equations needs.
  PYXO_SKP_Silk_corrVector_FIX(x.data(), t.data(), L, order, Xt, rshifts);
  // Column 0 starts at x[4] and column 4 at x[0]. The highest index is 4 + 119 = 123, the last of
  // the 124 samples.
  const auto col = [&](int j, int i) { return static_cast<double>(x[order - 1 - j + i]); };
  for (int r = 0; r < order; r++) {
    double xt = 0;
    for (int i = 0; i < L; i++) xt += col(r, i) * t[i];
    EXPECT_NEAR(std::ldexp(static_cast<double>(Xt[r]), rshifts), xt,
                std::fabs(xt) * 1e-3 + std::ldexp(L, rshifts));
    for (int c = 0; c < order; c++) {
      double s = 0;
      for (int i = 0; i < L; i++) s += col(r, i) * col(c, i);
      EXPECT_NEAR(std::ldexp(static_cast<double>(XX[r * order + c]), rshifts), s,
                  std::fabs(s) * 1e-3 + std::ldexp(2 * L, rshifts));
    }
  }
}

TEST(SilkCorrelation, WarpedAutocorrelationWithoutWarpingIsTheAutocorrelation) {
  const auto x = Noise(240, 6, 10000);
  SKP_int32 w[17], r[17];
  SKP_int ws, rs;
  // With zero warping the allpass sections become plain delays. Order 16 gives lags 0 to 16, hence
  // the count of 17 in the next call. The two routines may choose different scales, so both are
  // undone before comparing, with a tolerance relative to lag 0.
  PYXO_SKP_Silk_warped_autocorrelation_FIX(w, &ws, x.data(), 0, 240, 16);
  PYXO_SKP_Silk_autocorr(r, &rs, x.data(), 240, 17);
  for (int k = 0; k <= 16; k++)
    EXPECT_NEAR(std::ldexp(static_cast<double>(w[k]), ws), std::ldexp(static_cast<double>(r[k]), rs),
                std::ldexp(static_cast<double>(r[0]), rs) * 1e-4)
        << k;
}

// ---- coefficient conversions

// A stable order-d filter from random reflection coefficients (|k| < 0.85), step-up in double:
// A(z) = 1 - sum a[k] z^-(k+1).
std::vector<double> RandomStableFilter(int d, unsigned seed, std::vector<double>* rc, double range = 0.85) {
  // Keeping every reflection coefficient below one in magnitude is what makes the filter stable.
  // Each order is built in a copy because an update reads two coefficients of the previous order.
  // With coefficients 0.5 and -0.2, a goes from {-0.5} to {-0.4, 0.2}.
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-range, range);
  std::vector<double> a;
  rc->clear();
  for (int k = 0; k < d; k++) {
    const double r = u(g);
    rc->push_back(r);
    std::vector<double> b(a);
    for (int n = 0; n < k; n++) b[n] = a[n] + r * a[k - n - 1];
    b.push_back(-r);
    a = b;
  }
  return a;
}

// The autocorrelation (r[0] = 1) of the AR process whose step-up used the reflection
// coefficients rc: at each order m, r[m] = sum a_m[k] r[m - 1 - k] (the Yule-Walker equation at
// lag m), exact rather than from a truncated impulse response.
std::vector<double> ArAutocorrelation(const std::vector<double>& rc) {
  // Repeats the step-up of RandomStableFilter, with the same signs, and appends one lag per order.
  // For rc = {0.5, -0.2}, r[1] = -0.5 and r[2] = -0.4 * -0.5 + 0.2 * 1 = 0.4.
  std::vector<double> a, r{1.0};
  for (size_t k = 0; k < rc.size(); k++) {
    std::vector<double> b(a);
    for (size_t n = 0; n < k; n++) b[n] = a[n] + rc[k] * a[k - n - 1];
    b.push_back(-rc[k]);
    a = b;
    double v = 0;
    for (size_t j = 0; j <= k; j++) v += a[j] * r[k - j];
    r.push_back(v);
  }
  return r;
}

void SchurRoundTrip(int d, unsigned seed, double range, bool q16, double rc_tol, double a_tol) {
  // The path is a closed loop: known reflection coefficients give an exact autocorrelation, the
  // Schur recursion recovers them, and the step-up turns them back into predictor taps. Checking
  // both stages shows which of the two went wrong.
  std::vector<double> rc;
  const auto a = RandomStableFilter(d, seed, &rc, range);
  const auto r = ArAutocorrelation(rc);
  SKP_int32 c[17];
  // r[0] = 1 becomes 2^29, and no other lag is larger in magnitude, so the values keep headroom in
  // 32 bits. Order d needs d + 1 lags, at most 17.
  for (int k = 0; k <= d; k++) c[k] = static_cast<SKP_int32>(std::lround(r[k] * (1 << 29)));
  SKP_int32 A_Q24[16];
  double got_rc[16];
  if (q16) {
    SKP_int32 rc_Q16[16];
    PYXO_SKP_Silk_schur64(rc_Q16, c, d);
    PYXO_SKP_Silk_k2a_Q16(A_Q24, rc_Q16, d);
    for (int k = 0; k < d; k++) got_rc[k] = rc_Q16[k] / 65536.0;
  } else {
    SKP_int16 rc_Q15[16];
    PYXO_SKP_Silk_schur(rc_Q15, c, d);
    PYXO_SKP_Silk_k2a(A_Q24, rc_Q15, d);
    for (int k = 0; k < d; k++) got_rc[k] = rc_Q15[k] / 32768.0;
  }
  for (int k = 0; k < d; k++) {
    EXPECT_NEAR(got_rc[k], rc[k], rc_tol) << k;
    EXPECT_NEAR(A_Q24[k] / 16777216.0, a[k], a_tol) << k;
  }
}

TEST(SilkLpc, SchurThenK2aRecoversStableFilters) {
  for (unsigned seed = 1; seed <= 20; seed++) {
    SCOPED_TRACE(seed);
    const int d = seed % 2 ? 16 : 10;
    // The 64-bit Schur holds even sharply resonant filters; the 16-bit one divides by a 15-bit
    // residual energy, so it is held to milder ones.
    SchurRoundTrip(d, seed, 0.85, true, 2e-4, 2e-3);
    SchurRoundTrip(d, seed, 0.5, false, 1e-2, 2e-2);
  }
}

TEST(SilkLpc, InversePredictionGainTellsStableFromUnstable) {
  for (unsigned seed = 1; seed <= 10; seed++) {
    std::vector<double> rc;
    const auto a = RandomStableFilter(16, 100 + seed, &rc, 0.6);
    SKP_int16 A_Q12[16];
    SKP_int32 A_Q24[16];
    for (int k = 0; k < 16; k++)
      A_Q12[k] = static_cast<SKP_int16>(std::lround(a[k] * 4096)), A_Q24[k] = std::lround(a[k] * (1 << 24));
    // The inverse prediction gain is the product of 1 - k^2 over the reflection coefficients; a
    // single k of 0.6 contributes 0.64. The routines return it in Q30. The Q12 variant gets the
    // wider tolerance because rounding the taps to 1/4096 changes the filter itself.
    double gain = 1;
    for (double k : rc) gain *= 1 - k * k;
    SKP_int32 inv12, inv24;
    EXPECT_EQ(PYXO_SKP_Silk_LPC_inverse_pred_gain(&inv12, A_Q12, 16), 0);
    EXPECT_EQ(PYXO_SKP_Silk_LPC_inverse_pred_gain_Q24(&inv24, A_Q24, 16), 0);
    EXPECT_NEAR(inv24 / 1073741824.0, gain, gain * 0.02 + 1e-4) << seed;
    EXPECT_NEAR(inv12 / 1073741824.0, gain, gain * 0.2 + 1e-3) << seed;
  }
  // A pole on or outside the unit circle: 1, for both Q formats.
  SKP_int32 inv;
  // The last tap of a predictor is, up to sign, its highest reflection coefficient. Here it is
  // exactly 1, the limit case, and in the next filter it is 5000 / 4096, about 1.22.
  const SKP_int16 edge[2] = {0, 4096};         // 1 - z^-2: poles at +-1
  const SKP_int16 outside[2] = {8192, -5000};  // a reflection coefficient beyond one
  EXPECT_EQ(PYXO_SKP_Silk_LPC_inverse_pred_gain(&inv, edge, 2), 1);
  EXPECT_EQ(PYXO_SKP_Silk_LPC_inverse_pred_gain(&inv, outside, 2), 1);
  const SKP_int32 edge24[2] = {0, 1 << 24};
  EXPECT_EQ(PYXO_SKP_Silk_LPC_inverse_pred_gain_Q24(&inv, edge24, 2), 1);
}

TEST(SilkLpc, BandwidthExpansionScalesByPowersOfTheChirp) {
  SKP_int16 a16[10];
  SKP_int32 a32[10];
  // The 32-bit copy carries 12 more fractional bits, so dividing it by 4096 below brings both to
  // the same scale. Its smaller tolerance reflects that precision. The last tap should shrink to
  // about 1046.
  for (int i = 0; i < 10; i++) a16[i] = 3000, a32[i] = 3000 << 12;
  PYXO_SKP_Silk_bwexpander(a16, 10, 58982);  // 0.9
  PYXO_SKP_Silk_bwexpander_32(a32, 10, 58982);
  for (int i = 0; i < 10; i++) {
    EXPECT_NEAR(a16[i], 3000 * std::pow(0.9, i + 1), 2.0) << i;
    EXPECT_NEAR(a32[i] / 4096.0, 3000 * std::pow(0.9, i + 1), 0.5) << i;
  }
}

TEST(SilkLpc, BurgFindsTheFilterOfAnArProcess) {
  std::vector<double> rc;
  const auto a = RandomStableFilter(10, 77, &rc);
  std::mt19937 g(5);
  std::normal_distribution<double> n(0, 600);
  const int sub = 120, nb = 4;
  // The 1000 extra samples let the recursion forget its zero start, and the analysis sees just
  // what follows them.
  std::vector<double> y(sub * nb + 1000, 0.0);
  for (size_t t = 0; t < y.size(); t++) {
    double v = n(g);
    for (int k = 0; k < 10; k++)
      if (t >= static_cast<size_t>(k + 1)) v += a[k] * y[t - k - 1];
    y[t] = v;
  }
  // Scaling by the overall peak keeps every sample within 20000 and so inside 16 bits. A common
  // gain leaves the predictor coefficients unchanged, so they can still be compared with a.
  double peak = 0;
  for (double v : y) peak = std::max(peak, std::fabs(v));
  std::vector<SKP_int16> x(sub * nb);
  for (int t = 0; t < sub * nb; t++) x[t] = static_cast<SKP_int16>(std::lround(y[1000 + t] * 20000 / peak));
  SKP_int32 A_Q16[16], nrg;
  SKP_int nrg_Q;
  PYXO_SKP_Silk_burg_modified(&nrg, &nrg_Q, A_Q16, x.data(), sub, nb, 0, 10);
  // Burg's estimate from 480 samples: near the true filter, and a positive residual energy.
  for (int k = 0; k < 10; k++) EXPECT_NEAR(A_Q16[k] / 65536.0, a[k], 0.25) << k;
  EXPECT_GT(nrg, 0);
  // The prediction error it leaves is well below the signal energy.
  double ex = 0, ee = 0;
  // Starts at 10 because the tenth-order predictor needs ten past samples.
  for (int t = 10; t < sub * nb; t++) {
    double e = x[t];
    for (int k = 0; k < 10; k++) e -= A_Q16[k] / 65536.0 * x[t - k - 1];
    ex += x[t] * static_cast<double>(x[t]), ee += e * e;
  }
  EXPECT_LT(ee, ex / 2);
}

// ---- NLSF

TEST(SilkNlsf, A2nlsfThenNlsf2aRoundTripsStableFilters) {
  for (unsigned seed = 1; seed <= 30; seed++) {
    SCOPED_TRACE(seed);
    const int d = seed % 3 ? 16 : 10;
    std::vector<double> rc;
    const auto a = RandomStableFilter(d, 200 + seed, &rc, 0.6);  // coefficients inside Q12
    SKP_int32 a_Q16[16];
    for (int k = 0; k < d; k++) a_Q16[k] = static_cast<SKP_int32>(std::lround(a[k] * 65536));
    // The frequencies feed two conversions. The plain one must return the original taps; the
    // stable one is asked just for a filter that the inverse gain check accepts, since it may
    // alter the taps to get there.
    SKP_int nlsf[16];
    PYXO_SKP_Silk_A2NLSF(nlsf, a_Q16, d);
    for (int k = 1; k < d; k++) EXPECT_GT(nlsf[k], nlsf[k - 1]) << k;  // interlaced roots, increasing
    SKP_int16 back[16];
    PYXO_SKP_Silk_NLSF2A(back, nlsf, d);
    for (int k = 0; k < d; k++) EXPECT_NEAR(back[k] / 4096.0, a[k], 0.03) << k;
    SKP_int16 stable[16];
    PYXO_SKP_Silk_NLSF2A_stable(stable, nlsf, d);
    SKP_int32 inv;
    EXPECT_EQ(PYXO_SKP_Silk_LPC_inverse_pred_gain(&inv, stable, d), 0);
  }
}

TEST(SilkNlsf, StableConversionFallsBackToZeroForAFilterThatStaysUnstable) {
  // All ten frequencies on one point: a filter far outside the unit circle, past twenty chirps.
  const SKP_int nlsf[10] = {16000, 16000, 16000, 16000, 16000, 16000, 16000, 16000, 16000, 16000};
  SKP_int16 a[10];
  // The plain conversion must first be shown to give an unstable filter. Otherwise the zeros
  // expected below would not prove that the fallback was reached.
  PYXO_SKP_Silk_NLSF2A(a, nlsf, 10);
  SKP_int32 inv;
  ASSERT_EQ(PYXO_SKP_Silk_LPC_inverse_pred_gain(&inv, a, 10), 1);
  PYXO_SKP_Silk_NLSF2A_stable(a, nlsf, 10);
  for (SKP_int16 v : a) EXPECT_EQ(v, 0);
}

TEST(SilkNlsf, StabilizeKeepsMinimumSpacingAndOrder) {
  std::mt19937 g(3);
  std::uniform_int_distribution<int> u(0, 32767);
  SKP_int delta[17];
  // Seventeen gaps for sixteen values: one below the first, fifteen between neighbours and one
  // above the last. They sum to 5610, far below 32768, so a valid arrangement exists for any
  // input.
  for (int i = 0; i <= 16; i++) delta[i] = 250 + 10 * i;
  for (int trial = 0; trial < 50; trial++) {
    SKP_int nlsf[16];
    for (auto& v : nlsf) v = u(g);
    // Odd trials start in order and even trials do not, so the routine has to restore the order as
    // well as the spacing.
    if (trial % 2) std::sort(nlsf, nlsf + 16);
    PYXO_SKP_Silk_NLSF_stabilize(nlsf, delta, 16);
    EXPECT_GE(nlsf[0], delta[0]);
    for (int i = 1; i < 16; i++) EXPECT_GE(nlsf[i] - nlsf[i - 1], delta[i]) << trial << " " << i;
    EXPECT_LE(nlsf[15], 32768 - delta[16]);
  }
}

TEST(SilkNlsf, LaroiaWeightsAndInterpolation) {
  const SKP_int nlsf[4] = {3000, 9000, 10000, 30000};
  SKP_int w[4];
  // Close neighbours give large weights: the second value is 6000 and 1000 away from its
  // neighbours, so its weight is about 350 + 2097 = 2447, while the last gets about 105 + 758 =
  // 862.
  PYXO_SKP_Silk_NLSF_VQ_weights_laroia(w, nlsf, 4);
  // w[k] = 2^21 / (x[k] - x[k-1]) + 2^21 / (x[k+1] - x[k]), with 0 and 2^15 at the ends.
  const double x[6] = {0, 3000, 9000, 10000, 30000, 32768};
  for (int k = 0; k < 4; k++)
    EXPECT_NEAR(w[k], 2097152.0 / (x[k + 1] - x[k]) + 2097152.0 / (x[k + 2] - x[k + 1]), 2) << k;
  const SKP_int x0[3] = {100, 200, 300}, x1[3] = {500, 200, 100};
  SKP_int xi[3];
  // The factor counts quarters of the way from x0 to x1: 100 + 400 / 4 = 200 and 300 - 200 / 4 =
  // 250.
  PYXO_SKP_Silk_interpolate(xi, x0, x1, 1, 3);
  EXPECT_EQ(xi[0], 200);
  EXPECT_EQ(xi[1], 200);
  EXPECT_EQ(xi[2], 250);
}

// ---- sorts and small vector helpers

TEST(SilkSort, PartialSortsAgreeWithStdPartialSort) {
  std::mt19937 g(11);
  for (int trial = 0; trial < 40; trial++) {
    // K works out as trial + 1, which never exceeds L = 3 * trial + 1. Trial 0 sorts one element,
    // and the last trial takes the best 40 of 118.
    const int L = 1 + trial * 3, K = 1 + trial % std::max(1, L);
    std::uniform_int_distribution<int> u(-1000, 1000);
    std::vector<SKP_int32> a(L);
    for (auto& v : a) v = u(g);
    std::vector<SKP_int32> want(a);
    std::partial_sort(want.begin(), want.begin() + K, want.end());
    std::vector<SKP_int32> got(a);
    std::vector<SKP_int> idx(L);
    PYXO_SKP_Silk_insertion_sort_increasing(got.data(), idx.data(), L, K);
    for (int i = 0; i < K; i++) {
      EXPECT_EQ(got[i], want[i]);
      // The index is checked through the untouched input rather than against a fixed position, so
      // equal values may come from either place.
      EXPECT_EQ(a[idx[i]], got[i]);
    }
    std::vector<SKP_int16> a16(L);
    // The values lie within 1000 of zero, so the narrowing loses nothing and the same data serves
    // the decreasing sort.
    for (int i = 0; i < L; i++) a16[i] = static_cast<SKP_int16>(a[i]);
    std::vector<SKP_int16> want16(a16);
    std::partial_sort(want16.begin(), want16.begin() + K, want16.end(), std::greater<SKP_int16>());
    std::vector<SKP_int16> got16(a16);
    PYXO_SKP_Silk_insertion_sort_decreasing_int16(got16.data(), idx.data(), L, K);
    for (int i = 0; i < K; i++) {
      EXPECT_EQ(got16[i], want16[i]);
      EXPECT_EQ(a16[idx[i]], got16[i]);
    }
    std::vector<SKP_int> all(a.begin(), a.end());
    PYXO_SKP_Silk_insertion_sort_increasing_all_values(all.data(), L);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  }
}

TEST(SilkVectors, MaxAbsScalingAndLtpRounding) {
  const SKP_int16 v[5] = {3, -32768, 100, 32767, -5};
  EXPECT_EQ(PYXO_SKP_Silk_int16_array_maxabs(v, 5), 32767);  // 32768 does not fit
  const SKP_int16 w[3] = {3, -900, 899};
  EXPECT_EQ(PYXO_SKP_Silk_int16_array_maxabs(w, 3), 900);
  EXPECT_EQ(PYXO_SKP_Silk_int16_array_maxabs(w, 0), 0);
  SKP_int16 out[3];
  PYXO_SKP_Silk_scale_copy_vector16(out, w, 32768, 3);  // 0.5
  EXPECT_EQ(out[1], -450);
  SKP_int32 d[2] = {1000, -1000};
  PYXO_SKP_Silk_scale_vector32_Q26_lshift_18(d, 1 << 26, 2);  // 1.0 in Q26, then << 18
  EXPECT_EQ(d[0], 1000 << 18);
  EXPECT_EQ(d[1], -(1000 << 18));
  // Going from Q16 to Q14 divides by 4 with rounding: -6 / 4 = -1.5 goes up to -1, and 5 / 4 =
  // 1.25 gives 1. 2 << 20 would become 524288, beyond 16 bits.
  const SKP_int32 q16[5] = {65536, -6, 2 << 20, 5, 7};
  SKP_int16 q14[5];
  PYXO_SKP_Silk_fit_LTP(q16, q14);
  EXPECT_EQ(q14[0], 16384);
  EXPECT_EQ(q14[1], -1);
  EXPECT_EQ(q14[2], 32767);  // saturated
  EXPECT_EQ(q14[3], 1);
}

TEST(SilkLeastSquares, SolverMatchesDoublePrecision) {
  // A = M M' + I (positive definite), b random; solve and compare.
  std::mt19937 g(21);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int M : {1, 3, 5, 10, 16}) {
    SCOPED_TRACE(M);
    std::vector<double> B(M * M), A(M * M), b(M);
    for (auto& x : B) x = u(g);
    for (int i = 0; i < M; i++)
      for (int j = 0; j < M; j++) {
        double s = i == j ? 1.0 : 0.0;
        for (int k = 0; k < M; k++) s += B[i * M + k] * B[j * M + k];
        A[i * M + j] = s;
      }
    for (auto& x : b) x = u(g);
    std::vector<SKP_int32> Aq(M * M), bq(M), xq(M);
    // The matrix and the right side carry the same factor, so it cancels and the solution comes
    // out in plain Q16. The largest possible diagonal entry, 17 at M = 16, still fits in 32 bits
    // at this scale.
    const double scale = 1 << 20;
    for (int i = 0; i < M * M; i++) Aq[i] = static_cast<SKP_int32>(std::lround(A[i] * scale));
    for (int i = 0; i < M; i++) bq[i] = static_cast<SKP_int32>(std::lround(b[i] * scale));
    PYXO_SKP_Silk_solve_LDL_FIX(Aq.data(), M, bq.data(), xq.data());
    // Gaussian elimination in double.
    std::vector<double> Ad(A), bd(b);
    // No pivoting is needed because the matrix is positive definite, which keeps each pivot above
    // zero. The work is done on copies since elimination overwrites both sides.
    for (int c = 0; c < M; c++)
      for (int r = c + 1; r < M; r++) {
        const double f = Ad[r * M + c] / Ad[c * M + c];
        for (int k = c; k < M; k++) Ad[r * M + k] -= f * Ad[c * M + k];
        bd[r] -= f * bd[c];
      }
    std::vector<double> x(M);
    for (int r = M - 1; r >= 0; r--) {
      double s = bd[r];
      for (int k = r + 1; k < M; k++) s -= Ad[r * M + k] * x[k];
      x[r] = s / Ad[r * M + r];
    }
    for (int i = 0; i < M; i++) EXPECT_NEAR(xq[i] / 65536.0, x[i], 1e-3 + 1e-3 * std::fabs(x[i])) << i;
  }
  // The noise value 3 is added to the diagonal and to the single energy in xx, giving 13 and 8,
  // while the off-diagonal entries stay as they were.
  SKP_int32 XX[4] = {10, 1, 1, 10}, xx[1] = {5};
  PYXO_SKP_Silk_regularize_correlations_FIX(XX, xx, 3, 2);
  EXPECT_EQ(XX[0], 13);
  EXPECT_EQ(XX[3], 13);
  EXPECT_EQ(XX[1], 1);
  EXPECT_EQ(xx[0], 8);
}

}  // namespace
