// SILK per-frame prediction driver with the designed NLSF and LTP tables, on synthetic voiced and
// unvoiced frames and on held-out speech, with the pitch analysis in front as the encoder runs it:
// voiced frames get codebook LTP vectors and a lower residual than the same frame without LTP, unvoiced
// frames carry no LTP parameters, the LTP scale is chosen on a packet's first frame only, complexity 0 and
// the first frame after a reset never interpolate, the residual energies match a double-precision filter of
// the input, and bad settings are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/support/silk_corpus.h"
#include "codecs/support/silk_signals.h"
#include "silk/pyxo_skp_silk_find_pred_coefs.h"
#include "silk/pyxo_skp_silk_ltp_analysis.h"
#include "silk/pyxo_skp_silk_pitch.h"
#include "silk/pyxo_skp_silk_tables.h"

namespace {

using silk_test::Resonance;

// The encoder's analysis of a stream frame by frame: pitch analysis over previous frame, current
// frame and look-ahead, then the driver with gains from the subframe energies.
struct Encoder {
  int kHz, frame, sub;
  SKP_Silk_pred_coefs_state st;
  SKP_Silk_pitch_input pitch{};
  std::vector<int16_t> buf, res;

  Encoder(int khz, int complexity)
      : kHz(khz), frame(20 * khz), sub(5 * khz), buf(2 * 20 * khz + 2 * khz, 0), res(buf.size(), 0) {
    st.fs_kHz = khz;
    st.LPC_order = khz == 8 ? 10 : 16;
    st.useInterpolatedNLSFs = complexity == 2;
    st.NLSF_MSVQ_Survivors = complexity == 0 ? 2 : (complexity == 1 ? 4 : 16);
    st.LTPQuantLowComplexity = complexity == 0;
    st.mu_LTP_Q8 = khz == 8 ? 8 : (khz == 12 ? 6 : (khz == 16 ? 5 : 4));
    st.psNLSF_CB[0] = khz == 8 ? &PYXO_SKP_Silk_NLSF_CB0_10 : &PYXO_SKP_Silk_NLSF_CB0_16;
    st.psNLSF_CB[1] = khz == 8 ? &PYXO_SKP_Silk_NLSF_CB1_10 : &PYXO_SKP_Silk_NLSF_CB1_16;
    pitch.fs_kHz = khz;
    pitch.complexity = complexity;
    pitch.pitchEstimationLPCOrder = std::min(complexity == 0 ? 6 : (complexity == 1 ? 12 : 16), st.LPC_order);
    pitch.searchThres1_Q16 = complexity == 0 ? 52429 : (complexity == 1 ? 49152 : 45875);
    pitch.prevSigtype = SIG_TYPE_UNVOICED;
    pitch.speech_activity_Q8 = 200;
  }

  // Moves the next frame (frame + look-ahead ahead of the buffer's end) in and runs the pitch
  // analysis; fills the control's inputs.
  void Push(const int16_t* in, SKP_Silk_pred_coefs_control* ctrl) {
    std::copy(buf.begin() + frame, buf.end(), buf.begin());
    std::copy(in, in + frame, buf.end() - frame);
    SKP_Silk_pitch_output out{};
    ASSERT_EQ(PYXO_SKP_Silk_find_pitch_lags_FIX(&pitch, buf.data(), res.data(), &out), 0);
    pitch.prevSigtype = out.sigtype;
    pitch.prevLag = out.sigtype == SIG_TYPE_VOICED ? out.pitchL[3] : 0;
    pitch.prevLTPcorr_Q15 = out.LTPCorr_Q15;
    *ctrl = SKP_Silk_pred_coefs_control{};
    ctrl->sigtype = out.sigtype;
    std::copy(out.pitchL, out.pitchL + 4, ctrl->pitchL);
    ctrl->speech_activity_Q8 = 200;
    for (int k = 0; k < 4; k++) {
      double e = 0;
      for (int i = 0; i < sub; i++) e += double(X()[k * sub + i]) * X()[k * sub + i];
      ctrl->Gains_Q16[k] = static_cast<SKP_int32>(std::max(1.0, std::sqrt(e / sub) * 65536.0));
    }
  }
  const int16_t* X() const { return buf.data() + frame; }
  const int16_t* R() const { return res.data() + frame; }
  int Run(SKP_Silk_pred_coefs_control* ctrl) {
    return PYXO_SKP_Silk_find_pred_coefs_FIX(&st, ctrl, R(), X());
  }
};

// A pulse train at the given lag through a two-pole resonance, with a little noise.
std::vector<int16_t> Voiced(int kHz, double lag, int frames, unsigned seed) {
  std::mt19937 g(seed);
  std::normal_distribution<double> nd(0, 30);
  const int n = (frames + 1) * 20 * kHz + 2 * kHz;
  std::vector<int16_t> x(n);
  const double r = 0.95, w = 2 * M_PI * 700.0 / (1000.0 * kHz);
  double y1 = 0, y2 = 0, next = 0;
  for (int t = 0; t < n; t++) {
    double e = nd(g);
    if (t >= next) {
      e += 6000;
      next += lag;
    }
    const double y = e + 2 * r * std::cos(w) * y1 - r * r * y2;
    y2 = y1;
    y1 = y;
    x[t] = static_cast<int16_t>(std::lround(std::clamp(y * 0.5, -32768.0, 32767.0)));
  }
  return x;
}

std::vector<int16_t> Noise(int kHz, int frames, unsigned seed) {
  std::mt19937 g(seed);
  std::normal_distribution<double> nd(0, 2000);
  std::vector<int16_t> x((frames + 1) * 20 * kHz + 2 * kHz);
  for (auto& v : x) v = static_cast<int16_t>(std::lround(std::clamp(nd(g), -32768.0, 32767.0)));
  return x;
}

double Energy(const SKP_Silk_pred_coefs_control& c, int k) {
  return std::ldexp(double(c.ResNrg[k]), -c.ResNrgQ[k]);
}

void ExpectIndicesInRange(const SKP_Silk_pred_coefs_control& c, const SKP_Silk_NLSF_CB_struct* cb) {
  for (int s = 0; s < cb->nStages; s++) {
    EXPECT_GE(c.NLSFIndices[s], 0);
    EXPECT_LT(c.NLSFIndices[s], cb->CBStages[s].nVectors);
  }
  EXPECT_GE(c.NLSFInterpCoef_Q2, 0);
  EXPECT_LE(c.NLSFInterpCoef_Q2, 4);
}

TEST(SilkFindPredCoefs, VoicedFramesGetCodebookTapsAndALowerResidual) {
  for (int kHz : {8, 16, 24}) {
    SCOPED_TRACE(kHz);
    Encoder enc(kHz, 2);
    const auto x = Voiced(kHz, 6.5 * kHz, 12, kHz);
    int voiced = 0;
    for (int f = 0; f < 12; f++) {
      SKP_Silk_pred_coefs_control c;
      enc.Push(&x[f * enc.frame], &c);
      if (f < 3 || c.sigtype != SIG_TYPE_VOICED) continue;
      voiced++;
      // The same frame without its LTP, from the same state.
      SKP_Silk_pred_coefs_state st2 = enc.st;
      SKP_Silk_pred_coefs_control u = c;
      u.sigtype = SIG_TYPE_UNVOICED;
      ASSERT_EQ(PYXO_SKP_Silk_find_pred_coefs_FIX(&st2, &u, enc.R(), enc.X()), 0);
      ASSERT_EQ(enc.Run(&c), 0);
      ExpectIndicesInRange(c, enc.st.psNLSF_CB[0]);
      ASSERT_GE(c.PERIndex, 0);
      ASSERT_LT(c.PERIndex, NB_LTP_CBKS);
      double ev = 0, eu = 0;
      for (int k = 0; k < 4; k++) {
        ASSERT_GE(c.LTPIndex[k], 0);
        ASSERT_LT(c.LTPIndex[k], PYXO_SKP_Silk_LTP_vq_sizes[c.PERIndex]);
        const SKP_int16* v = PYXO_SKP_Silk_LTP_vq_ptrs_Q14[c.PERIndex] + 5 * c.LTPIndex[k];
        for (int i = 0; i < 5; i++) EXPECT_EQ(c.LTPCoef_Q14[5 * k + i], v[i]);
        ev += Energy(c, k);
        eu += Energy(u, k);
      }
      EXPECT_GT(c.LTPredCodGain_Q7, 3 * 128) << f;
      EXPECT_LT(ev, eu * 0.7) << f;
      enc.st.first_frame_after_reset = 0;
    }
    EXPECT_GE(voiced, 6);
  }
}

TEST(SilkFindPredCoefs, UnvoicedFramesCarryNoLtpParameters) {
  Encoder enc(16, 2);
  const auto x = Noise(16, 4, 5);
  for (int f = 0; f < 4; f++) {
    SKP_Silk_pred_coefs_control c;
    enc.Push(&x[f * enc.frame], &c);
    c.sigtype = SIG_TYPE_UNVOICED;
    // Left-overs of an earlier voiced frame must not survive.
    std::fill(c.LTPCoef_Q14, c.LTPCoef_Q14 + 20, SKP_int16(1234));
    std::fill(c.LTPIndex, c.LTPIndex + 4, 3);
    c.PERIndex = 2;
    c.LTP_scaleIndex = 2;
    c.LTPredCodGain_Q7 = 999;
    enc.st.ltp_scale.prevLTPredCodGain_Q7 = 700;
    ASSERT_EQ(enc.Run(&c), 0);
    for (SKP_int16 b : c.LTPCoef_Q14) EXPECT_EQ(b, 0);
    for (SKP_int i : c.LTPIndex) EXPECT_EQ(i, 0);
    EXPECT_EQ(c.PERIndex, 0);
    EXPECT_EQ(c.LTP_scaleIndex, 0);
    EXPECT_EQ(c.LTPredCodGain_Q7, 0);
    EXPECT_EQ(enc.st.ltp_scale.prevLTPredCodGain_Q7, 700);  // the scale control did not run
    ExpectIndicesInRange(c, enc.st.psNLSF_CB[1]);
    enc.st.first_frame_after_reset = 0;
  }
}

TEST(SilkFindPredCoefs, LtpScaleIsChosenOnAPacketsFirstFrameOnly) {
  Encoder enc(16, 2);
  enc.st.nFramesPerPacket = 3;
  enc.st.PacketLoss_perc = 10;  // the lowest thresholds
  const auto x = Voiced(16, 100, 24, 9);
  int firstScaled = 0, later = 0;
  for (int f = 0; f < 24; f++) {
    SKP_Silk_pred_coefs_control c;
    enc.Push(&x[f * enc.frame], &c);
    enc.st.nFramesInPayloadBuf = f % 3;
    ASSERT_EQ(enc.Run(&c), 0);
    enc.st.first_frame_after_reset = 0;
    if (f < 3 || c.sigtype != SIG_TYPE_VOICED) continue;
    if (f % 3) {
      EXPECT_EQ(c.LTP_scaleIndex, 0) << f;
      EXPECT_EQ(c.LTP_scale_Q14, 16384);
      later++;
    } else {
      firstScaled += c.LTP_scaleIndex > 0;
      EXPECT_EQ(c.LTP_scale_Q14, PYXO_SKP_Silk_LTPScales_table_Q14[c.LTP_scaleIndex]);
    }
  }
  EXPECT_GT(firstScaled, 0);
  EXPECT_GT(later, 0);
}

TEST(SilkFindPredCoefs, NoInterpolationAtComplexityZeroOrAfterAReset) {
  // Frame 4's first half keeps frame 3's spectrum and its second half changes: with the previous
  // NLSFs of that spectrum, interpolation pays off at complexity 2, and only there.
  const int L = 320, la = 32;
  const auto a = Resonance(500, 16000, 6 * L, 1), b = Resonance(2500, 16000, 6 * L, 2);
  std::vector<int16_t> x(a.begin(), a.begin() + 4 * L + L / 2 - la);
  x.insert(x.end(), b.begin() + 4 * L + L / 2 - la, b.end());
  struct Run {
    int complexity, reset, max_factor, min_factor;
  } runs[] = {{2, 0, 1, 0}, {0, 0, 4, 4}, {1, 0, 4, 4}, {2, 1, 4, 4}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.complexity * 10 + r.reset);
    Encoder enc(16, r.complexity);
    SKP_Silk_pred_coefs_control c;
    for (int f = 0; f < 4; f++) enc.Push(&x[f * L], &c);
    // The previous NLSFs: frame 3's own analysis, unquantised.
    std::vector<int16_t> stacked;
    for (int k = 0; k < 4; k++) stacked.insert(stacked.end(), enc.X() + k * 80 - 16, enc.X() + k * 80 + 80);
    SKP_int interp = -1;
    ASSERT_EQ(PYXO_SKP_Silk_find_LPC_FIX(enc.st.prev_NLSFq_Q15, &interp, enc.st.prev_NLSFq_Q15, 0, 16,
                                         stacked.data(), 80),
              0);
    enc.st.first_frame_after_reset = r.reset;
    enc.Push(&x[4 * L], &c);
    c.sigtype = SIG_TYPE_UNVOICED;
    ASSERT_EQ(enc.Run(&c), 0);
    EXPECT_LE(c.NLSFInterpCoef_Q2, r.max_factor);
    EXPECT_GE(c.NLSFInterpCoef_Q2, r.min_factor);
  }

  // On the first frame after a reset the previous frame's NLSFs play no part: no fluctuation
  // penalty either.
  Encoder e1(16, 2), e2(16, 2);
  for (int m = 0; m < 16; m++) {
    e1.st.prev_NLSFq_Q15[m] = 1900 * (m + 1);
    e2.st.prev_NLSFq_Q15[m] = 1000 + 1200 * m;
  }
  SKP_Silk_pred_coefs_control c1, c2;
  for (int f = 0; f < 2; f++) {
    e1.Push(&x[f * L], &c1);
    e2.Push(&x[f * L], &c2);
  }
  c1.sigtype = c2.sigtype = SIG_TYPE_UNVOICED;
  ASSERT_EQ(e1.Run(&c1), 0);
  ASSERT_EQ(e2.Run(&c2), 0);
  EXPECT_EQ(std::vector<int>(c1.NLSFIndices, c1.NLSFIndices + NLSF_MSVQ_MAX_STAGES),
            std::vector<int>(c2.NLSFIndices, c2.NLSFIndices + NLSF_MSVQ_MAX_STAGES));
  EXPECT_EQ(std::vector<int>(e1.st.prev_NLSFq_Q15, e1.st.prev_NLSFq_Q15 + 16),
            std::vector<int>(e2.st.prev_NLSFq_Q15, e2.st.prev_NLSFq_Q15 + 16));
}

TEST(SilkFindPredCoefs, ResidualEnergiesAreThoseOfTheInputWhateverTheGains) {
  // The LPC input is scaled by inverse gains (Q16 with two bits of headroom, relative to the
  // smallest gain) and the energies by the local gains 65536 / inverse (an integer) again: per
  // subframe the energy is that of the quantised filter's residual of the unscaled input, less
  // what the integer local gain drops.
  Encoder enc(16, 1);
  const auto x = Noise(16, 3, 8);
  const SKP_int32 gainSets[][4] = {{1 << 16, 1 << 16, 1 << 16, 1 << 16},
                                   {1 << 20, 3 << 16, 1 << 22, 1 << 18},
                                   {1 << 16, 1 << 16, 1 << 30, 1 << 16}};
  for (int f = 0; f < 3; f++) {
    SKP_Silk_pred_coefs_control c;
    enc.Push(&x[f * enc.frame], &c);
    c.sigtype = SIG_TYPE_UNVOICED;
    std::copy(gainSets[f], gainSets[f] + 4, c.Gains_Q16);
    ASSERT_EQ(enc.Run(&c), 0);
    for (int k = 0; k < 4; k++) {
      const SKP_int16* a = c.PredCoef_Q12[k >> 1];
      double e = 0;
      for (int n = 0; n < enc.sub; n++) {
        const int t = k * enc.sub + n;
        double p = enc.X()[t];
        for (int j = 0; j < 16; j++) p -= a[j] / 4096.0 * enc.X()[t - 1 - j];
        e += p * p;
      }
      double minGain = c.Gains_Q16[0];
      for (int j = 1; j < 4; j++) minGain = std::min<double>(minGain, c.Gains_Q16[j]);
      const double invk = std::max(std::floor(16384.0 * minGain / c.Gains_Q16[k]), 363.0);
      const double kept = std::floor(65536.0 / invk) * invk / 65536.0;
      // The subframe at the inverse gain floor is scaled down to a few units per sample.
      EXPECT_NEAR(Energy(c, k) / e, kept * kept, invk == 363 ? 0.06 : 0.02) << f << " " << k;
    }
    enc.st.first_frame_after_reset = 0;
  }
}

TEST(SilkFindPredCoefs, HeldOutSpeechStaysInsideItsTablesWithStableFilters) {
  for (int kHz : {8, 16}) {
    SCOPED_TRACE(kHz);
    const auto& corpus = silk_test::HeldOut(1000 * kHz);
    ASSERT_FALSE(corpus.samples.empty());
    Encoder enc(kHz, 2);
    const int frames = std::min<int>(1500, static_cast<int>(corpus.samples.size()) / enc.frame - 1);
    int voiced = 0, unstable = 0;
    double gain = 0, werr = 0;
    for (int f = 0; f < frames; f++) {
      SKP_Silk_pred_coefs_control c;
      enc.Push(&corpus.samples[f * enc.frame], &c);
      ASSERT_EQ(enc.Run(&c), 0) << f;
      enc.st.first_frame_after_reset = 0;
      ExpectIndicesInRange(c, enc.st.psNLSF_CB[c.sigtype == SIG_TYPE_VOICED ? 0 : 1]);
      for (int h = 0; h < 2; h++) {
        SKP_int32 inv;
        unstable += PYXO_SKP_Silk_LPC_inverse_pred_gain(&inv, c.PredCoef_Q12[h], enc.st.LPC_order) != 0;
      }
      for (int k = 0; k < 4; k++) EXPECT_GT(c.ResNrg[k], 0) << f;
      if (c.sigtype != SIG_TYPE_VOICED) continue;
      voiced++;
      gain += c.LTPredCodGain_Q7 / 128.0;
      // The designed codebooks against the taps this analysis solves: the quantiser's weighted
      // error d' W d per subframe (W relative to the prediction error).
      SKP_int16 b[20];
      SKP_int32 W[100];
      SKP_int g7, idx[4], per;
      const SKP_int32 w[4] = {16384, 16384, 16384, 16384};
      ASSERT_EQ(PYXO_SKP_Silk_find_LTP_FIX(b, W, &g7, enc.R(), enc.R(), c.pitchL, w, enc.sub), 0);
      SKP_int16 q[20];
      std::copy(b, b + 20, q);
      PYXO_SKP_Silk_quant_LTP_gains_FIX(q, idx, &per, W, enc.st.mu_LTP_Q8, 0);
      for (int k = 0; k < 4; k++) {
        double e = 0;
        for (int i = 0; i < 5; i++)
          for (int j = 0; j < 5; j++)
            e += double(b[5 * k + i] - q[5 * k + i]) * W[25 * k + 5 * i + j] *
                 double(b[5 * k + j] - q[5 * k + j]);
        werr += e / 4294967296.0 / 16384.0;
      }
      ASSERT_GE(c.PERIndex, 0);
      ASSERT_LT(c.PERIndex, NB_LTP_CBKS);
      for (int k = 0; k < 4; k++) {
        ASSERT_GE(c.LTPIndex[k], 0);
        ASSERT_LT(c.LTPIndex[k], PYXO_SKP_Silk_LTP_vq_sizes[c.PERIndex]);
      }
    }
    printf(
        "[ figures ] prediction driver at %d kHz: %d of %d held-out frames voiced, LTP coding gain %.2f dB "
        "on average, LTP quantiser's weighted error %.4f per subframe\n",
        kHz, voiced, frames, voiced ? gain / voiced : 0.0, voiced ? werr / (4 * voiced) : 0.0);
    EXPECT_EQ(unstable, 0);
    EXPECT_GT(voiced, frames / 10);
    EXPECT_GT(gain / std::max(voiced, 1), 1.0);
    // The codebooks were trained on a model of this analysis (held-out error there: about 0.13).
    EXPECT_LT(werr / std::max(4 * voiced, 1), 0.25);
  }
}

TEST(SilkFindPredCoefs, BadSettingsAreRefusedAndLeaveTheStateAlone) {
  Encoder enc(16, 2);
  const auto x = Voiced(16, 100, 2, 4);
  SKP_Silk_pred_coefs_control good;
  enc.Push(&x[0], &good);
  enc.Push(&x[enc.frame], &good);
  good.sigtype = SIG_TYPE_VOICED;
  std::fill(good.pitchL, good.pitchL + 4, 100);
  enc.st.ltp_scale.prevLTPredCodGain_Q7 = 321;
  enc.st.prev_NLSFq_Q15[0] = 777;
  struct Case {
    const char* what;
    void (*spoil)(SKP_Silk_pred_coefs_state*, SKP_Silk_pred_coefs_control*);
  } cases[] = {
      {"rate", [](SKP_Silk_pred_coefs_state* s, SKP_Silk_pred_coefs_control*) { s->fs_kHz = 11; }},
      {"order", [](SKP_Silk_pred_coefs_state* s, SKP_Silk_pred_coefs_control*) { s->LPC_order = 10; }},
      {"gain", [](SKP_Silk_pred_coefs_state*, SKP_Silk_pred_coefs_control* c) { c->Gains_Q16[2] = 0; }},
      {"short lag", [](SKP_Silk_pred_coefs_state*, SKP_Silk_pred_coefs_control* c) { c->pitchL[1] = 31; }},
      {"long lag",
       [](SKP_Silk_pred_coefs_state*, SKP_Silk_pred_coefs_control* c) { c->pitchL[3] = 18 * 16 + 1; }},
      {"codebook",
       [](SKP_Silk_pred_coefs_state* s, SKP_Silk_pred_coefs_control*) { s->psNLSF_CB[0] = nullptr; }},
      {"survivors",
       [](SKP_Silk_pred_coefs_state* s, SKP_Silk_pred_coefs_control*) { s->NLSF_MSVQ_Survivors = 17; }},
      {"signal type", [](SKP_Silk_pred_coefs_state*, SKP_Silk_pred_coefs_control* c) { c->sigtype = 2; }},
  };
  for (const Case& k : cases) {
    SKP_Silk_pred_coefs_state st = enc.st;
    SKP_Silk_pred_coefs_control c = good;
    k.spoil(&st, &c);
    EXPECT_EQ(PYXO_SKP_Silk_find_pred_coefs_FIX(&st, &c, enc.R(), enc.X()), -1) << k.what;
    EXPECT_EQ(st.ltp_scale.prevLTPredCodGain_Q7, 321) << k.what;
    EXPECT_EQ(st.prev_NLSFq_Q15[0], 777) << k.what;
  }
  SKP_Silk_pred_coefs_control c = good;
  EXPECT_EQ(enc.Run(&c), 0);
  EXPECT_EQ(PYXO_SKP_Silk_find_pred_coefs_FIX(nullptr, &c, enc.R(), enc.X()), -1);
}

}  // namespace
