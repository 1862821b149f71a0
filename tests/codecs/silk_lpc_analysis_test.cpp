// SILK LPC analysis: on held-out speech the fixed-point Burg analysis and NLSF conversion give the
// spectrum of a double-precision Burg over the same stacked subframes; the interpolation search
// finds a frame whose first half still follows the previous frame's filter.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "codecs/support/silk_corpus.h"
#include "codecs/support/silk_signals.h"
#include "silk/pyxo_skp_silk_lpc_analysis.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

using silk_test::Resonance;

// Textbook Burg over segments of `sub` samples that share the reflection coefficients, with the
// white-noise fraction on the energy and the same chirp; prediction coefficients a[k] of
// x[n] ~ sum a[k] x[n - 1 - k].
std::vector<double> DoubleBurg(const int16_t* x, int sub, int segments, int order) {
  std::vector<std::vector<double>> f(segments), b(segments);
  double c0 = 0;
  for (int s = 0; s < segments; s++) {
    f[s].assign(x + s * sub, x + (s + 1) * sub);
    b[s] = f[s];
    for (double v : f[s]) c0 += v * v;
  }
  std::vector<double> a(order, 0.0);
  for (int m = 1; m <= order; m++) {
    double num = 0, den = 2 * 2.5e-5 * c0;
    for (int s = 0; s < segments; s++) {
      for (int n = m; n < sub; n++) {
        num += f[s][n] * b[s][n - 1];
        den += f[s][n] * f[s][n] + b[s][n - 1] * b[s][n - 1];
      }
    }
    const double k = den > 0 ? -2 * num / den : 0.0;
    std::vector<double> prev = a;
    a[m - 1] = -k;
    for (int i = 0; i < m - 1; i++) a[i] = prev[i] + k * prev[m - 2 - i];
    for (int s = 0; s < segments; s++) {
      for (int n = sub - 1; n >= m; n--) {
        const double fn = f[s][n] + k * b[s][n - 1], bn = b[s][n - 1] + k * f[s][n];
        f[s][n] = fn;
        b[s][n] = bn;
      }
    }
  }
  double c = 1;
  for (auto& v : a) v *= (c *= 65533.0 / 65536.0);
  return a;
}

// Log spectrum (dB) of 1 / (1 - sum a z^-k) on 256 points from 0 to pi.
std::vector<double> Spectrum(const std::vector<double>& a) {
  std::vector<double> s(256);
  for (int i = 0; i < 256; i++) {
    const double w = M_PI * i / 255;
    std::complex<double> d = 1.0;
    for (size_t k = 0; k < a.size(); k++) d -= a[k] * std::polar(1.0, -w * (k + 1.0));
    s[i] = -20 * std::log10(std::abs(d));
  }
  return s;
}

double Sd(const std::vector<double>& a, const std::vector<double>& b) {
  const auto sa = Spectrum(a), sb = Spectrum(b);
  double e = 0;
  for (size_t i = 0; i < sa.size(); i++) e += (sa[i] - sb[i]) * (sa[i] - sb[i]);
  return std::sqrt(e / sa.size());
}

std::vector<double> FromNlsf(const SKP_int* nlsf, int order, bool* stable) {
  SKP_int16 a_Q12[16];
  PYXO_SKP_Silk_NLSF2A_stable(a_Q12, nlsf, order);
  SKP_int32 inv;
  *stable = PYXO_SKP_Silk_LPC_inverse_pred_gain(&inv, a_Q12, order) == 0;
  std::vector<double> a(order);
  for (int k = 0; k < order; k++) a[k] = a_Q12[k] / 4096.0;
  return a;
}

// The frame's four subframes, each with its order samples of history, from x at the frame start.
std::vector<SKP_int16> Stacked(const int16_t* frame, int sub, int order) {
  std::vector<SKP_int16> x;
  for (int k = 0; k < 4; k++) x.insert(x.end(), frame + k * sub - order, frame + (k + 1) * sub);
  return x;
}

TEST(SilkLpcAnalysis, SpectrumMatchesADoublePrecisionBurgOnHeldOutSpeech) {
  for (int khz : {8, 16}) {
    const int order = khz == 8 ? 10 : 16, sub = 5 * khz, L = 20 * khz;
    const auto& c = silk_test::HeldOut(1000 * khz);
    ASSERT_FALSE(c.samples.empty());
    int frames = 0, unstable = 0, above1 = 0;
    double sum = 0;
    for (size_t f = 1; (f + 1) * L < c.samples.size(); f++) {
      const int16_t* frame = c.samples.data() + f * L;
      double e = 0;
      for (int i = 0; i < L; i++) e += double(frame[i]) * frame[i];
      if (e / L < 1e6) continue;  // speech only (above about -30 dBFS)
      const auto x = Stacked(frame, sub, order);
      SKP_int nlsf[16], interp = -1;
      ASSERT_EQ(PYXO_SKP_Silk_find_LPC_FIX(nlsf, &interp, nlsf, 0, order, x.data(), sub), 0);
      EXPECT_EQ(interp, NLSF_INTERP_NONE);
      bool stable = false;
      const auto ours = FromNlsf(nlsf, order, &stable);
      unstable += !stable;
      const double sd = Sd(ours, DoubleBurg(x.data(), sub + order, 4, order));
      sum += sd;
      above1 += sd > 1.0;
      frames++;
    }
    printf(
        "[ figures ] LPC analysis %2d kHz: %d speech frames, spectral distortion against double Burg %.3f dB "
        "on "
        "average, %d above 1 dB, %d unstable\n",
        khz, frames, sum / frames, above1, unstable);
    // Order 16 loses more in the fixed-point recursion (about 0.27 dB of Burg's own) and in the
    // NLSF round trip of sharp resonances; a wrong sign or a lost root costs several dB.
    EXPECT_GT(frames, 500);
    EXPECT_LT(sum / frames, order == 10 ? 0.2 : 0.6);
    EXPECT_LE(above1, order == 10 ? frames / 100 : frames * 15 / 100);
    EXPECT_EQ(unstable, 0);
  }
}

TEST(SilkLpcAnalysis, InterpolationFollowsAFirstHalfThatKeepsThePreviousSpectrum) {
  const int order = 16, sub = 80, L = 320;
  const auto a = Resonance(500, 16000, 4 * L, 1), b = Resonance(2500, 16000, 4 * L, 2);
  // Previous frame's NLSFs from a frame of a alone.
  SKP_int prev[16], cur[16], interp = -1;
  const auto xa = Stacked(a.data() + 2 * L, sub, order);
  ASSERT_EQ(PYXO_SKP_Silk_find_LPC_FIX(prev, &interp, prev, 0, order, xa.data(), sub), 0);
  // A frame whose first half is a and second half b leans on the previous NLSFs in its first half.
  std::vector<int16_t> spliced(a.begin(), a.begin() + 2 * L + L / 2);
  spliced.insert(spliced.end(), b.begin() + 2 * L + L / 2, b.end());
  const auto xs = Stacked(spliced.data() + 2 * L, sub, order);
  ASSERT_EQ(PYXO_SKP_Silk_find_LPC_FIX(cur, &interp, prev, 1, order, xs.data(), sub), 0);
  EXPECT_LE(interp, 1);
  // A frame of b throughout does not.
  const auto xb = Stacked(b.data() + 2 * L, sub, order);
  ASSERT_EQ(PYXO_SKP_Silk_find_LPC_FIX(cur, &interp, prev, 1, order, xb.data(), sub), 0);
  EXPECT_GE(interp, 3);
  // Sizes outside the codec's frames are refused.
  EXPECT_EQ(PYXO_SKP_Silk_find_LPC_FIX(cur, &interp, prev, 1, 12, xb.data(), sub), -1);
  EXPECT_EQ(PYXO_SKP_Silk_find_LPC_FIX(cur, &interp, prev, 1, 16, xb.data(), 121), -1);
}

}  // namespace
