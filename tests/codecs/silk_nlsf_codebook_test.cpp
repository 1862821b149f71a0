// SILK NLSF codebooks: their tables are consistent (CDFs, rates, start pointers, middle indices,
// spacings), and on held-out speech the quantiser as the encoder runs it (LPC analysis with the
// interpolation search, Laroia weights, 16 survivors, the rate weight of typical speech) keeps the
// spectral distortion low and every quantised filter stable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "codecs/support/silk_corpus.h"
#include "silk/pyxo_skp_silk_lpc_analysis.h"
#include "silk/pyxo_skp_silk_nlsf_msvq.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"
#include "silk/pyxo_skp_silk_tables.h"

namespace {

struct Book {
  const char* name;
  const SKP_Silk_NLSF_CB_struct* cb;
  int order;
};
const Book kBooks[] = {{"NLSF_CB0_10", &PYXO_SKP_Silk_NLSF_CB0_10, 10},
                       {"NLSF_CB1_10", &PYXO_SKP_Silk_NLSF_CB1_10, 10},
                       {"NLSF_CB0_16", &PYXO_SKP_Silk_NLSF_CB0_16, 16},
                       {"NLSF_CB1_16", &PYXO_SKP_Silk_NLSF_CB1_16, 16}};

// A CDF as the range coder reads it: 0 first, 65535 last, strictly increasing, and its start index
// on the symbol that holds the median.
void ExpectCdf(const SKP_uint16* cdf, int n, int middle) {
  EXPECT_EQ(cdf[0], 0);
  EXPECT_EQ(cdf[n], 65535);
  for (int i = 0; i < n; i++) EXPECT_LT(cdf[i], cdf[i + 1]) << i;
  ASSERT_GE(middle, 0);
  ASSERT_LT(middle, n);
  EXPECT_LE(cdf[middle], 32768);
  EXPECT_GE(cdf[middle + 1], 32767);
}

TEST(SilkNlsfCodebooks, TablesAreConsistent) {
  for (const Book& b : kBooks) {
    SCOPED_TRACE(b.name);
    const SKP_Silk_NLSF_CB_struct& cb = *b.cb;
    ASSERT_GE(cb.nStages, 1);
    ASSERT_LE(cb.nStages, NLSF_MSVQ_MAX_STAGES);
    const SKP_uint16* next = cb.CDF;
    for (int s = 0; s < cb.nStages; s++) {
      SCOPED_TRACE(s);
      const SKP_Silk_NLSF_CBS& st = cb.CBStages[s];
      ASSERT_GE(st.nVectors, 2);
      ASSERT_LE(st.nVectors, NLSF_MSVQ_MAX_CB_SIZE);
      // The stages' CDFs lie one after the other, each with one entry more than its vectors.
      EXPECT_EQ(cb.StartPtr[s], next);
      next += st.nVectors + 1;
      ExpectCdf(cb.StartPtr[s], st.nVectors, cb.MiddleIx[s]);
      // A rate is the code length of its index: -log2 of its probability, in 1/32 bit.
      for (int i = 0; i < st.nVectors; i++) {
        const double p = (cb.StartPtr[s][i + 1] - cb.StartPtr[s][i]) / 65535.0;
        EXPECT_NEAR(st.Rates_Q5[i], -32 * std::log2(p), 0.5) << i;
      }
    }
    // Spacings leave room for the order NLSFs below pi.
    int total = 0;
    for (int i = 0; i <= b.order; i++) {
      EXPECT_GT(cb.NDeltaMin_Q15[i], 0);
      total += cb.NDeltaMin_Q15[i];
    }
    EXPECT_LT(total, 32768);
    // The first stage alone spans the band in increasing order.
    for (int i = 0; i < cb.CBStages[0].nVectors; i++) {
      const SKP_int16* v = cb.CBStages[0].CB_NLSF_Q15 + i * b.order;
      for (int m = 1; m < b.order; m++) EXPECT_LT(v[m - 1], v[m]) << i;
    }
  }
  ExpectCdf(PYXO_SKP_Silk_NLSF_interpolation_factor_CDF, NLSF_INTERPOLATION_FACTORS,
            PYXO_SKP_Silk_NLSF_interpolation_factor_offset);
}

// Log spectrum (dB) of 1 / A(z) for Q12 prediction coefficients, 256 points from 0 to pi.
std::vector<double> Spectrum(const SKP_int16* a_Q12, int order) {
  std::vector<double> s(256);
  for (int i = 0; i < 256; i++) {
    const double w = M_PI * i / 255;
    std::complex<double> d = 1.0;
    for (int k = 0; k < order; k++) d -= a_Q12[k] / 4096.0 * std::polar(1.0, -w * (k + 1.0));
    s[i] = -20 * std::log10(std::abs(d));
  }
  return s;
}

// Voiced when the normalised correlation of the frame with its past peaks above 0.6 between 2.5
// and 18 ms (the rule the codebooks were trained with).
bool Voiced(const int16_t* frame, int rate) {
  const int L = rate / 50, lo = rate / 400, hi = 18 * rate / 1000;
  double e0 = 0;
  for (int i = 0; i < L; i++) e0 += double(frame[i]) * frame[i];
  double best = 0;
  for (int lag = lo; lag <= hi; lag++) {
    double c = 0, e = 0;
    for (int i = 0; i < L; i++) {
      c += double(frame[i]) * frame[i - lag];
      e += double(frame[i - lag]) * frame[i - lag];
    }
    if (e0 > 0 && e > 0) best = std::max(best, c / std::sqrt(e0 * e));
  }
  return best > 0.6;
}

struct Figures {
  int frames = 0, voiced = 0, above4 = 0, unstable = 0, lpcVoiceFrames = 0;
  double sd = 0, sdVoiced = 0, sdLpcVoices = 0, bits = 0;
};

// Frames of the diphone voices, whose speech is itself LPC-synthesised (their spectra may be easier
// to quantise than those of the other voices).
std::vector<bool> LpcVoiceFrames(const silk_test::Corpus& c, size_t frames) {
  std::vector<bool> v(frames, false);
  for (const auto& u : c.utterances) {
    if (u.voice != "kal" && u.voice != "ked") continue;
    for (size_t f = u.start_ms / 20; f < static_cast<size_t>(u.start_ms + u.duration_ms) / 20 && f < frames;
         f++)
      v[f] = true;
  }
  return v;
}

Figures QuantiseHeldOut(int khz) {
  Figures fig;
  const int order = khz == 8 ? 10 : 16, sub = 5 * khz, L = 20 * khz;
  const auto& c = silk_test::HeldOut(1000 * khz);
  if (c.samples.empty()) return fig;
  SKP_Silk_NLSF_frame fr{};
  fr.speech_activity_Q8 = 205;  // 0.8, typical of speech
  fr.sparseness_Q8 = 64;
  fr.NLSF_MSVQ_Survivors = 16;  // complexity 2
  fr.LPC_order = order;
  fr.psNLSF_CB[0] = order == 10 ? &PYXO_SKP_Silk_NLSF_CB0_10 : &PYXO_SKP_Silk_NLSF_CB0_16;
  fr.psNLSF_CB[1] = order == 10 ? &PYXO_SKP_Silk_NLSF_CB1_10 : &PYXO_SKP_Silk_NLSF_CB1_16;
  SKP_int prev[MAX_LPC_ORDER_NLSF] = {};
  const double floor = std::pow(32768.0 * std::pow(10.0, -50.0 / 20), 2);  // 10 dB over the pauses' noise
  bool first = true;
  const auto lpcVoice = LpcVoiceFrames(c, c.samples.size() / L);
  for (size_t f = 1; (f + 1) * L < c.samples.size(); f++) {
    const int16_t* frame = c.samples.data() + f * L;
    std::vector<SKP_int16> x;
    for (int k = 0; k < 4; k++) x.insert(x.end(), frame + k * sub - order, frame + (k + 1) * sub);
    SKP_int nlsf[MAX_LPC_ORDER_NLSF], interp = 4;
    if (PYXO_SKP_Silk_find_LPC_FIX(nlsf, &interp, prev, first ? 0 : 1, order, x.data(), sub) != 0) {
      ADD_FAILURE() << "LPC analysis refused frame " << f;
      return fig;
    }
    const bool voiced = f * L >= static_cast<size_t>(18 * khz) && Voiced(frame, 1000 * khz);
    fr.sigtype = voiced ? 0 : 1;
    fr.NLSFInterpCoef_Q2 = interp;
    fr.first_frame_after_reset = first;
    SKP_int q[MAX_LPC_ORDER_NLSF], idx[NLSF_MSVQ_MAX_STAGES];
    for (int m = 0; m < order; m++) q[m] = nlsf[m];
    SKP_int16 pred[2][MAX_LPC_ORDER_NLSF];
    if (PYXO_SKP_Silk_process_NLSFs_FIX(&fr, q, prev, idx, pred) != 0) {
      ADD_FAILURE() << "NLSF processing refused frame " << f;
      return fig;
    }
    first = false;
    for (int m = 0; m < order; m++) prev[m] = q[m];
    double e = 0;
    for (int i = 0; i < L; i++) e += double(frame[i]) * frame[i];
    if (e / L < floor) continue;
    SKP_int16 ref[MAX_LPC_ORDER_NLSF];
    PYXO_SKP_Silk_NLSF2A_stable(ref, nlsf, order);
    const auto sa = Spectrum(ref, order), sb = Spectrum(pred[1], order);
    double d = 0;
    for (size_t i = 0; i < sa.size(); i++) d += (sa[i] - sb[i]) * (sa[i] - sb[i]);
    const double sd = std::sqrt(d / sa.size());
    SKP_int32 inv;
    fig.unstable += PYXO_SKP_Silk_LPC_inverse_pred_gain(&inv, pred[0], order) != 0 ||
                    PYXO_SKP_Silk_LPC_inverse_pred_gain(&inv, pred[1], order) != 0;
    const SKP_Silk_NLSF_CB_struct& cb = *fr.psNLSF_CB[fr.sigtype];
    for (int s = 0; s < cb.nStages; s++) fig.bits += cb.CBStages[s].Rates_Q5[idx[s]] / 32.0;
    fig.frames++;
    fig.voiced += voiced;
    fig.sd += sd;
    fig.sdVoiced += voiced ? sd : 0;
    fig.above4 += sd > 4.0;
    fig.lpcVoiceFrames += lpcVoice[f];
    fig.sdLpcVoices += lpcVoice[f] ? sd : 0;
  }
  printf(
      "[ figures ] NLSF quantisation %2d kHz: %d speech frames (%d voiced), spectral distortion %.2f dB "
      "(voiced %.2f, unvoiced %.2f; diphone voices %.2f, the others %.2f), %.1f %% above 4 dB, %.1f bits a "
      "frame, %d unstable\n",
      khz, fig.frames, fig.voiced, fig.sd / fig.frames, fig.sdVoiced / std::max(fig.voiced, 1),
      (fig.sd - fig.sdVoiced) / std::max(fig.frames - fig.voiced, 1),
      fig.sdLpcVoices / std::max(fig.lpcVoiceFrames, 1),
      (fig.sd - fig.sdLpcVoices) / std::max(fig.frames - fig.lpcVoiceFrames, 1),
      100.0 * fig.above4 / fig.frames, fig.bits / fig.frames, fig.unstable);
  return fig;
}

TEST(SilkNlsfCodebooks, HeldOutSpeechAt16kHzQuantisesWithLowDistortion) {
  const Figures fig = QuantiseHeldOut(16);
  ASSERT_GT(fig.frames, 2000);
  EXPECT_LE(fig.sd / fig.frames, 1.5);
  EXPECT_LT(100.0 * fig.above4 / fig.frames, 5.0);
  EXPECT_EQ(fig.unstable, 0);
}

TEST(SilkNlsfCodebooks, HeldOutSpeechAt8kHzQuantisesWithLowDistortion) {
  const Figures fig = QuantiseHeldOut(8);
  ASSERT_GT(fig.frames, 2000);
  EXPECT_LE(fig.sd / fig.frames, 1.5);
  EXPECT_LT(100.0 * fig.above4 / fig.frames, 5.0);
  EXPECT_EQ(fig.unstable, 0);
}

}  // namespace
