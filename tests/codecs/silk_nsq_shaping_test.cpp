// SILK noise-shaping analysis and pre-filter: the SNR, quality and offset decisions by their
// formulas, and the whole shaping chain (analysis, pre-filter, quantiser) on speech-like frames:
// the reconstruction follows the input and its noise follows the signal's spectrum; extreme inputs
// (silence, full scale, DC) and bad settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "silk/pyxo_skp_silk_noise_shape_analysis.h"
#include "silk/pyxo_skp_silk_nsq_del_dec.h"
#include "silk/pyxo_skp_silk_prefilter.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {

constexpr int kFs = 16;
constexpr int kSub = 5 * kFs;
constexpr int kFrame = 4 * kSub;
constexpr int kLa = 5 * kFs;

SKP_Silk_shape_input MakeInput(int sigtype) {
  SKP_Silk_shape_input in{};
  in.fs_kHz = kFs;
  in.shapingLPCOrder = 16;
  in.warping_Q16 = 983 * kFs;
  in.la_shape = kLa;
  in.SNR_dB_Q7 = 30 * 128;
  in.speech_activity_Q8 = 220;
  for (int& q : in.input_quality_bands_Q15) q = 24000;
  in.input_tilt_Q15 = -3000;
  in.sigtype = sigtype;
  in.LTPCorr_Q15 = sigtype == SIG_TYPE_VOICED ? 26000 : 0;
  in.predGain_Q16 = 8 << 16;
  for (int& l : in.pitchL) l = sigtype == SIG_TYPE_VOICED ? 120 : 0;
  return in;
}

// Two formants driven by a pulse train at lag 120 (voiced) or by noise (unvoiced).
std::vector<SKP_int16> Speech(int n, bool voiced, double amp, unsigned seed) {
  std::mt19937 g(seed);
  std::normal_distribution<double> nd(0, 1);
  std::vector<SKP_int16> x(n);
  double a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  const double r1 = 0.97, w1 = 2 * M_PI * 500 / 16000, r2 = 0.93, w2 = 2 * M_PI * 2200 / 16000;
  for (int i = 0; i < n; i++) {
    const double e = voiced ? ((i % 120 == 0) ? 30.0 : 0.0) + 0.05 * nd(g) : nd(g);
    const double a = e + 2 * r1 * std::cos(w1) * a1 - r1 * r1 * a2;
    a2 = a1;
    a1 = a;
    const double b = a + 2 * r2 * std::cos(w2) * b1 - r2 * r2 * b2;
    b2 = b1;
    b1 = b;
    x[i] = static_cast<SKP_int16>(std::max(-32768.0, std::min(32767.0, std::round(b * amp))));
  }
  return x;
}

TEST(SilkNoiseShape, SnrAndQualitiesFollowTheirFormulas) {
  struct Case {
    int snr_Q7, buffered_ms, fec_Q8, sa_Q8, want_snr_Q7;
  } cases[] = {
      {3000, 0, 0, 200, 3000},
      {3000, 20, 0, 200, 3000 - 128},  // 0.05 dB per ms
      {3000, 0, 1000, 200, 2500},
      {3000, 0, 1000, 100, 3000},  // half the FEC compensation when active
  };
  for (const auto& cs : cases) {
    SKP_Silk_shape_input in = MakeInput(SIG_TYPE_UNVOICED);
    in.SNR_dB_Q7 = cs.snr_Q7;
    in.BufferedInChannel_ms = cs.buffered_ms;
    in.inBandFEC_SNR_comp_Q8 = cs.fec_Q8;
    in.speech_activity_Q8 = cs.sa_Q8;
    const auto x = Speech(kFrame + 2 * kLa, false, 100, 3);
    SKP_Silk_shape_state st;
    SKP_Silk_shape_control c{};
    ASSERT_EQ(PYXO_SKP_Silk_noise_shape_analysis_FIX(&st, &c, &in, &x[kLa], x.data()), 0);
    EXPECT_EQ(c.current_SNR_dB_Q7, cs.want_snr_Q7);
    EXPECT_EQ(c.input_quality_Q14, (24000 + 24000) >> 2);
    // Coding quality: a sigmoid of (SNR - 18 dB) / 16 (Q5 input), halved into Q14.
    const double sq = 1.0 / (1.0 + std::exp(-(cs.want_snr_Q7 - 2304) / 16.0 / 32.0 * 1.0));
    EXPECT_NEAR(c.coding_quality_Q14 / 16384.0, sq, 0.02);
  }
  // At exactly 18 dB the sigmoid is one half.
  SKP_Silk_shape_input in = MakeInput(SIG_TYPE_UNVOICED);
  in.SNR_dB_Q7 = 2304;
  const auto x = Speech(kFrame + 2 * kLa, false, 100, 3);
  SKP_Silk_shape_state st;
  SKP_Silk_shape_control c{};
  ASSERT_EQ(PYXO_SKP_Silk_noise_shape_analysis_FIX(&st, &c, &in, &x[kLa], x.data()), 0);
  EXPECT_EQ(c.coding_quality_Q14, 8192);
}

TEST(SilkNoiseShape, SparseResidualsChooseTheSmallOffsetAndVoicedFramesHaveNoSparseness) {
  SKP_Silk_shape_input in = MakeInput(SIG_TYPE_UNVOICED);
  const auto x = Speech(kFrame + 2 * kLa, false, 100, 5);
  // A residual of isolated clicks: block energies jump by tens of dB.
  std::vector<SKP_int16> sparse(kFrame, 0), dense(kFrame);
  for (int i = 0; i < kFrame; i += 64) sparse[i] = 8000;
  std::mt19937 g(1);
  std::normal_distribution<double> nd(0, 1000);
  for (auto& v : dense) v = static_cast<SKP_int16>(nd(g));
  SKP_Silk_shape_state st;
  SKP_Silk_shape_control c{};
  ASSERT_EQ(PYXO_SKP_Silk_noise_shape_analysis_FIX(&st, &c, &in, sparse.data(), x.data()), 0);
  EXPECT_GT(c.sparseness_Q8, 192);
  EXPECT_EQ(c.QuantOffsetType, 0);
  ASSERT_EQ(PYXO_SKP_Silk_noise_shape_analysis_FIX(&st, &c, &in, dense.data(), x.data()), 0);
  EXPECT_LT(c.sparseness_Q8, 192);
  EXPECT_EQ(c.QuantOffsetType, 1);
  in = MakeInput(SIG_TYPE_VOICED);
  ASSERT_EQ(PYXO_SKP_Silk_noise_shape_analysis_FIX(&st, &c, &in, sparse.data(), x.data()), 0);
  EXPECT_EQ(c.sparseness_Q8, 0);
  EXPECT_EQ(c.QuantOffsetType, 0);
  EXPECT_GT(c.HarmShapeGain_Q14[3], 0);
}

// Power of x around frequency f (Hz) by a windowed DFT over the run.
double BandPower(const std::vector<double>& x, double f) {
  // Averaged over 200 Hz around f: a single bin of a voiced frame's spectrum falls on a harmonic or
  // between two by chance.
  double sum = 0;
  for (int b = -10; b <= 10; b++) {
    std::complex<double> acc = 0;
    for (size_t n = 0; n < x.size(); n++) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * n / x.size());
      acc += w * x[n] * std::exp(std::complex<double>(0, -2 * M_PI * (f + 10 * b) / 16000 * n));
    }
    sum += std::norm(acc);
  }
  return sum / 21;
}

TEST(SilkNoiseShape, AnalysisPreFilterAndQuantiserLeaveNoiseShapedLikeTheSignal) {
  for (int sigtype : {SIG_TYPE_UNVOICED, SIG_TYPE_VOICED}) {
    for (int warping : {0, 983 * kFs}) {
      SCOPED_TRACE(testing::Message() << "sigtype " << sigtype << " warping " << warping);
      const int frames = 8;
      const auto x = Speech(frames * kFrame + 2 * kLa, sigtype == SIG_TYPE_VOICED, 60, 21);
      SKP_Silk_shape_state st;
      SKP_Silk_prefilter_state pf;
      SKP_Silk_nsq_state nsq;
      PYXO_SKP_Silk_NSQ_reset(&nsq);
      std::vector<double> err, sig;
      for (int f = 0; f < frames; f++) {
        SKP_Silk_shape_input in = MakeInput(sigtype);
        in.warping_Q16 = warping;
        // The whitened signal only steers the sparseness here: the input will do.
        const SKP_int16* frame = &x[kLa + f * kFrame];
        SKP_Silk_shape_control c{};
        ASSERT_EQ(PYXO_SKP_Silk_noise_shape_analysis_FIX(&st, &c, &in, frame, frame - kLa), 0);
        for (int k = 0; k < NB_SUBFR; k++) ASSERT_GT(c.Gains_Q16[k], 0);
        SKP_Silk_prefilter_input pin{kFs, 16, c.analysis_warping_Q16, sigtype, {}};
        for (int k = 0; k < NB_SUBFR; k++) pin.pitchL[k] = in.pitchL[k];
        SKP_int16 xw[kFrame];
        ASSERT_EQ(PYXO_SKP_Silk_prefilter_FIX(&pf, &c, &pin, frame, xw), 0);
        SKP_Silk_nsq_control q{};
        q.fs_kHz = kFs;
        q.LPC_order = 16;
        q.shapingLPCOrder = 16;
        q.warping_Q16 = c.analysis_warping_Q16;
        q.nStatesDelayedDecision = 2;
        q.sigtype = sigtype;
        q.QuantOffsetType = c.QuantOffsetType;
        q.Seed = f & 3;
        // A plain short-term predictor of the two formants (what the prediction analysis would find).
        const double r1 = 0.97, w1 = 2 * M_PI * 500 / 16000, r2 = 0.93, w2 = 2 * M_PI * 2200 / 16000;
        const double p1 = 2 * r1 * std::cos(w1), p2 = -r1 * r1, s1 = 2 * r2 * std::cos(w2), s2 = -r2 * r2;
        // Product of the two resonators' polynomials: 1 - (p1 + s1) z^-1 - (p2 + s2 - p1 s1) z^-2 ...
        const double c1 = p1 + s1, c2 = p2 + s2 - p1 * s1, c3 = -(p1 * s2 + s1 * p2), c4 = -p2 * s2;
        const double coef[4] = {c1, c2, c3, c4};
        for (int h = 0; h < 2; h++)
          for (int j = 0; j < 4; j++)
            q.PredCoef_Q12[h][j] = static_cast<SKP_int16>(std::lround(coef[j] * 0.98 * 4096));
        for (int i = 0; i < NB_SUBFR * MAX_SHAPE_LPC_ORDER; i++) q.AR2_Q13[i] = c.AR2_Q13[i];
        for (int k = 0; k < NB_SUBFR; k++) {
          q.HarmShapeGain_Q14[k] = c.HarmShapeGain_Q14[k];
          q.Tilt_Q14[k] = c.Tilt_Q14[k];
          q.LF_shp_Q14[k] = c.LF_shp_Q14[k];
          // Gains of the analysis without the prediction's soft limit: a fixed fraction keeps the test
          // about the shaping. Not below the gain quantiser's lowest level (2.0): under it the
          // decoder's inverse gain, which the histories follow, stays at its limit.
          q.Gains_Q16[k] = std::max<SKP_int32>(c.Gains_Q16[k], 131072);
          q.pitchL[k] = in.pitchL[k];
          if (sigtype == SIG_TYPE_VOICED) q.LTPCoef_Q14[k * 5 + 2] = 8000;
        }
        q.Lambda_Q10 = 1000;
        SKP_int8 pulses[kFrame];
        ASSERT_EQ(PYXO_SKP_Silk_NSQ_del_dec(&nsq, &q, xw, pulses), 0);
        for (int n = 0; n < kFrame; n++) {
          err.push_back(double(nsq.xq[kFrame + n]) - frame[n]);
          sig.push_back(frame[n]);
        }
      }
      double e2 = 0, s2 = 0;
      for (size_t n = 0; n < err.size(); n++) {
        e2 += err[n] * err[n];
        s2 += sig[n] * sig[n];
      }
      const double snr = 10 * std::log10(s2 / e2);
      // The noise sits under the formants: more noise at 500 Hz than in the valley at 1300 Hz, by
      // some of the signal's own contrast.
      const double noise_contrast = 10 * std::log10(BandPower(err, 500) / BandPower(err, 1300));
      const double signal_contrast = 10 * std::log10(BandPower(sig, 500) / BandPower(sig, 1300));
      printf("sigtype %d warping %d: SNR %.1f dB, noise contrast %.1f dB, signal contrast %.1f dB\n", sigtype,
             warping, snr, noise_contrast, signal_contrast);
      EXPECT_GT(snr, 12.0);
      EXPECT_GT(noise_contrast, 5.0);
    }
  }
}

TEST(SilkNoiseShape, ExtremeInputsKeepFiltersAndGainsInRange) {
  struct Case {
    const char* name;
    SKP_int16 (*sample)(int);
  } cases[] = {
      {"silence", [](int) -> SKP_int16 { return 0; }},
      {"DC", [](int) -> SKP_int16 { return 32767; }},
      {"full-scale square", [](int n) -> SKP_int16 { return (n / 5) & 1 ? 32767 : -32768; }},
      {"full-scale alternation", [](int n) -> SKP_int16 { return n & 1 ? 32767 : -32768; }},
  };
  for (const auto& cs : cases) {
    for (int sigtype : {SIG_TYPE_UNVOICED, SIG_TYPE_VOICED}) {
      for (int warping : {0, 983 * kFs}) {
        SCOPED_TRACE(testing::Message() << cs.name << " sigtype " << sigtype << " warping " << warping);
        std::vector<SKP_int16> x(kFrame + 2 * kLa);
        for (size_t n = 0; n < x.size(); n++) x[n] = cs.sample(static_cast<int>(n));
        SKP_Silk_shape_input in = MakeInput(sigtype);
        in.warping_Q16 = warping;
        in.predGain_Q16 = SKP_int32_MAX;
        SKP_Silk_shape_state st;
        SKP_Silk_shape_control c{};
        SKP_Silk_prefilter_state pf;
        for (int f = 0; f < 3; f++) {
          ASSERT_EQ(PYXO_SKP_Silk_noise_shape_analysis_FIX(&st, &c, &in, &x[kLa], x.data()), 0);
          for (int k = 0; k < NB_SUBFR; k++) {
            EXPECT_GT(c.Gains_Q16[k], 0);
            EXPECT_GE(c.GainsPre_Q14[k], 0);
          }
          SKP_Silk_prefilter_input pin{kFs, 16, c.analysis_warping_Q16, sigtype, {}};
          for (int k = 0; k < NB_SUBFR; k++) pin.pitchL[k] = in.pitchL[k];
          SKP_int16 xw[kFrame];
          ASSERT_EQ(PYXO_SKP_Silk_prefilter_FIX(&pf, &c, &pin, &x[kLa], xw), 0);
        }
      }
    }
  }
}

TEST(SilkNoiseShape, RefusesBadSettings) {
  const auto x = Speech(kFrame + 2 * kLa, false, 100, 3);
  SKP_Silk_shape_state st;
  SKP_Silk_shape_control c{};
  SKP_Silk_shape_input in = MakeInput(SIG_TYPE_VOICED);
  in.fs_kHz = 44;
  EXPECT_EQ(PYXO_SKP_Silk_noise_shape_analysis_FIX(&st, &c, &in, &x[kLa], x.data()), -1);
  in = MakeInput(SIG_TYPE_VOICED);
  in.la_shape = 7;
  EXPECT_EQ(PYXO_SKP_Silk_noise_shape_analysis_FIX(&st, &c, &in, &x[kLa], x.data()), -1);
  in = MakeInput(SIG_TYPE_VOICED);
  in.pitchL[2] = 1000;
  EXPECT_EQ(PYXO_SKP_Silk_noise_shape_analysis_FIX(&st, &c, &in, &x[kLa], x.data()), -1);
  SKP_Silk_prefilter_state pf;
  SKP_Silk_prefilter_input pin{kFs, 15, 0, SIG_TYPE_UNVOICED, {}};
  SKP_int16 xw[kFrame];
  EXPECT_EQ(PYXO_SKP_Silk_prefilter_FIX(&pf, &c, &pin, &x[kLa], xw), -1);
}

}  // namespace
