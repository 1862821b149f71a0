// SILK decoder concealment and comfort noise: the concealment update's periodicity limits, the decay
// of concealed frames by the attenuation tables without a gap, comfort noise taking over after long
// losses, the fade-in of a louder good frame, and the resets on a rate change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "silk/pyxo_skp_silk_structs_dec.h"

namespace {

double Energy(const std::vector<SKP_int16>& x) {
  double e = 0;
  for (SKP_int16 v : x) e += static_cast<double>(v) * v;
  return e / static_cast<double>(x.size());
}

// A good frame; its NLSFs become the decoder's current ones, as the parameter decoding leaves them.
SKP_Silk_decoder_control GoodFrame(std::mt19937& rng, SKP_Silk_decoder_state* dec, bool voiced,
                                   std::vector<int>* q) {
  SKP_Silk_decoder_control c{};
  const int fs_kHz = dec->sParams.fs_kHz;
  const int order = dec->sParams.LPC_order;
  SKP_int nlsf[16];
  for (int i = 0; i < order; i++)
    nlsf[i] = (i + 1) * 32767 / (order + 1) + static_cast<int>(rng() % 400) - 200;
  for (int i = 0; i < order; i++) dec->sParams.prevNLSF_Q15[i] = nlsf[i];
  PYXO_SKP_Silk_NLSF2A_stable(c.PredCoef_Q12[1], nlsf, order);
  PYXO_SKP_Silk_bwexpander(c.PredCoef_Q12[1], order, 58982);
  for (int i = 0; i < order; i++) c.PredCoef_Q12[0][i] = c.PredCoef_Q12[1][i];
  c.ind.NLSFInterpCoef_Q2 = 4;
  c.ind.sigtype = voiced ? SIG_TYPE_VOICED : SIG_TYPE_UNVOICED;
  c.ind.Seed = static_cast<SKP_int32>(rng() & 3);
  for (int k = 0; k < 4; k++) {
    c.Gains_Q16[k] = (400 + static_cast<int>(rng() % 50)) << 16;
    c.pitchL[k] = voiced ? 6 * fs_kHz : 0;
    if (voiced) {
      const SKP_int16 b[5] = {500, 2000, 8000, 2000, 500};
      for (int j = 0; j < 5; j++) c.LTPCoef_Q14[k * 5 + j] = b[j];
    }
  }
  c.LTP_scale_Q14 = 15565;
  q->assign(20 * fs_kHz, 0);
  std::uniform_int_distribution<int> pd(-2, 2);
  for (int& v : *q) v = pd(rng);
  return c;
}

// Decodes (lost 0) or conceals (lost 1) one frame and returns its output.
std::vector<SKP_int16> RunFrame(SKP_Silk_decoder_state* dec, SKP_Silk_decoder_control* c,
                                const std::vector<int>& q, int lost) {
  std::vector<SKP_int16> out(MAX_FRAME_LENGTH);
  SKP_int32 n = 0;
  EXPECT_EQ(PYXO_SKP_Silk_decode_frame_signal(dec, c, q.data(), lost, out.data(), MAX_FRAME_LENGTH, &n), 0);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

TEST(SilkDecoderPlc, UpdateLimitsThePeriodicity) {
  // Sum of the best subframe's five coefficients -> the kept middle coefficient.
  const struct {
    int sum;
    int middle;
  } cases[] = {
      {8000, 11468},
      {16000, 15564},
      {12000, 12000},
      {15565, 15565},
      {359, 359 * (11469 * 1024 / 359) >> 10},
      // Below 359 the factor leaves 16 bits; the sum is still lifted to 0.7 and not wrapped.
      {100, 100 * (11469 * 1024 / 100) >> 10},
      {1, 11469},
  };
  for (const auto& c : cases) {
    SKP_Silk_decoder_state dec;
    PYXO_SKP_Silk_init_decoder(&dec);
    PYXO_SKP_Silk_decoder_set_fs(&dec, 16);
    SKP_Silk_decoder_control ctrl{};
    ctrl.ind.sigtype = SIG_TYPE_VOICED;
    for (int k = 0; k < 4; k++) ctrl.pitchL[k] = 70;
    // Spread over the taps so only the sum counts.
    SKP_int16* b = &ctrl.LTPCoef_Q14[3 * 5];
    b[0] = static_cast<SKP_int16>(c.sum / 4);
    b[2] = static_cast<SKP_int16>(c.sum - c.sum / 4);
    PYXO_SKP_Silk_PLC_update(&dec, &ctrl);
    EXPECT_EQ(dec.sPLC.LTPCoef_Q14[2], c.middle) << c.sum;
    for (int j : {0, 1, 3, 4}) EXPECT_EQ(dec.sPLC.LTPCoef_Q14[j], 0);
    EXPECT_EQ(dec.sPLC.pitchL_Q8, 70 << 8);
  }
}

TEST(SilkDecoderPlc, UpdatePicksTheBestSubframeWithinOneLag) {
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  PYXO_SKP_Silk_decoder_set_fs(&dec, 16);  // subframes of 80
  SKP_Silk_decoder_control ctrl{};
  ctrl.ind.sigtype = SIG_TYPE_VOICED;
  const int lags[4] = {90, 95, 99, 100};
  const int sums[4] = {14000, 13000, 12000, 11500};
  for (int k = 0; k < 4; k++) {
    ctrl.pitchL[k] = lags[k];
    ctrl.LTPCoef_Q14[k * 5 + 2] = static_cast<SKP_int16>(sums[k]);
  }
  // A lag of 100 covers subframes 3 and 2 only.
  PYXO_SKP_Silk_PLC_update(&dec, &ctrl);
  EXPECT_EQ(dec.sPLC.LTPCoef_Q14[2], 12000);
  EXPECT_EQ(dec.sPLC.pitchL_Q8, 99 << 8);
  // No positive sum: coefficients 0, the lag stays.
  for (auto& v : ctrl.LTPCoef_Q14) v = 0;
  ctrl.LTPCoef_Q14[3 * 5 + 1] = -50;
  PYXO_SKP_Silk_PLC_update(&dec, &ctrl);
  for (int j = 0; j < 5; j++) EXPECT_EQ(dec.sPLC.LTPCoef_Q14[j], 0);
  EXPECT_EQ(dec.sPLC.pitchL_Q8, 99 << 8);
  // Unvoiced: the longest lag, 18 ms.
  ctrl.ind.sigtype = SIG_TYPE_UNVOICED;
  ctrl.LTP_scale_Q14 = 12000;
  ctrl.Gains_Q16[3] = 777;
  PYXO_SKP_Silk_PLC_update(&dec, &ctrl);
  EXPECT_EQ(dec.sPLC.pitchL_Q8, 18 * 16 * 256);
  EXPECT_EQ(dec.sPLC.prevLTP_scale_Q14, 12000);
  EXPECT_EQ(dec.sPLC.prevGain_Q16[3], 777);
  EXPECT_EQ(dec.sParams.prev_sigtype, SIG_TYPE_UNVOICED);
}

TEST(SilkDecoderPlc, ConcealedFramesDecayWithoutAGapThenComfortNoiseRemains) {
  for (int fs : {8, 16, 24}) {
    for (int vad : {1, 0}) {
      SCOPED_TRACE(fs * 10 + vad);
      std::mt19937 rng(static_cast<unsigned>(fs));
      SKP_Silk_decoder_state dec;
      PYXO_SKP_Silk_init_decoder(&dec);
      PYXO_SKP_Silk_decoder_set_fs(&dec, fs);
      dec.sParams.vadFlag = vad;
      double good = 0;
      std::vector<int> q;
      for (int f = 0; f < 8; f++) {
        SKP_Silk_decoder_control c = GoodFrame(rng, &dec, vad == 1, &q);
        good = Energy(RunFrame(&dec, &c, q, 0));
      }
      ASSERT_GT(good, 1e4);
      std::vector<double> lost;
      for (int f = 0; f < 60; f++) {
        SKP_Silk_decoder_control c{};
        std::vector<SKP_int16> out = RunFrame(&dec, &c, q, 1);
        ASSERT_EQ(out.size(), static_cast<size_t>(20 * fs));
        lost.push_back(Energy(out));
        EXPECT_EQ(dec.sParams.lossCnt, f + 1);
      }
      // The first concealed frame continues the signal instead of a silent gap.
      EXPECT_GT(lost[0], 0.05 * good);
      EXPECT_LT(lost[0], 4.0 * good);
      if (vad == 1) {
        // Speech is not learnt as background: the concealment alone, fading out frame by frame.
        for (size_t f = 2; f < 30; f++) EXPECT_LE(lost[f], lost[f - 1] * 1.15 + 1.0) << f;
        EXPECT_LT(lost[29], 0.2 * lost[1]);
        EXPECT_LT(lost[59], 1e-3 * good);
      } else {
        // The background learnt from frames without voice activity carries on under the fading
        // concealment: no frame falls silent.
        for (size_t f = 0; f < lost.size(); f++) EXPECT_GT(lost[f], 0.02 * good) << f;
        EXPECT_LT(lost[59], 4.0 * good);
      }
    }
  }
}

TEST(SilkDecoderPlc, GlueFadesInALouderFrameOnly) {
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  PYXO_SKP_Silk_decoder_set_fs(&dec, 16);
  const int L = 320;
  std::vector<SKP_int16> conc(L, 1000), good(L, 8000);
  dec.sParams.lossCnt = 2;
  PYXO_SKP_Silk_PLC_glue_frames(&dec, conc.data(), L);
  EXPECT_EQ(conc[0], 1000) << "a concealed frame is only measured";
  dec.sParams.lossCnt = 0;
  PYXO_SKP_Silk_PLC_glue_frames(&dec, good.data(), L);
  // Starts at the concealed level (gain sqrt(1/64) = 1/8) and ramps to full scale.
  EXPECT_NEAR(good[0], 1000, 60);
  for (int i = 1; i < L; i++) ASSERT_GE(good[i], good[i - 1]);
  EXPECT_GE(good[L - 1], 7800);
  // The mark is gone: the next frame passes unchanged.
  std::vector<SKP_int16> next(L, 8000);
  PYXO_SKP_Silk_PLC_glue_frames(&dec, next.data(), L);
  EXPECT_EQ(next[0], 8000);
  // A quieter good frame after a loss is not touched.
  dec.sParams.lossCnt = 1;
  std::vector<SKP_int16> loud(L, 9000), quiet(L, 500);
  PYXO_SKP_Silk_PLC_glue_frames(&dec, loud.data(), L);
  dec.sParams.lossCnt = 0;
  PYXO_SKP_Silk_PLC_glue_frames(&dec, quiet.data(), L);
  EXPECT_EQ(quiet[0], 500);
  EXPECT_EQ(quiet[L - 1], 500);
}

TEST(SilkDecoderPlc, GoodFrameAfterTwoLossesIsFadedIn) {
  std::mt19937 rng(99);
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  PYXO_SKP_Silk_decoder_set_fs(&dec, 16);
  dec.sParams.vadFlag = 1;
  std::vector<int> q;
  SKP_Silk_decoder_control c = GoodFrame(rng, &dec, true, &q);
  RunFrame(&dec, &c, q, 0);
  for (int f = 0; f < 2; f++) {
    SKP_Silk_decoder_control lc{};
    RunFrame(&dec, &lc, q, 1);
  }
  const double conc = dec.sPLC.conc_energy;
  SKP_Silk_decoder_control loud = GoodFrame(rng, &dec, true, &q);
  for (auto& g : loud.Gains_Q16) g *= 8;
  std::vector<SKP_int16> out = RunFrame(&dec, &loud, q, 0);
  EXPECT_GT(conc, 0);
  // The first samples are held near the concealed level; the end is not.
  double head = 0, tail = 0;
  for (int i = 0; i < 40; i++)
    head += std::abs(static_cast<double>(out[i])) - std::abs(static_cast<double>(dec.outBuf[i]));
  for (int i = 280; i < 320; i++) tail += std::abs(static_cast<double>(out[i]));
  EXPECT_LT(head, 0.0);
  EXPECT_EQ(dec.sPLC.last_frame_lost, 0);
  EXPECT_GT(tail, 0.0);
}

TEST(SilkDecoderPlc, RateChangeResetsConcealmentAndComfortNoise) {
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  PYXO_SKP_Silk_decoder_set_fs(&dec, 16);
  dec.sCNG.rand_seed = 5;
  dec.sCNG.CNG_smth_Gain_Q16 = 1234;
  dec.sPLC.pitchL_Q8 = 12345;
  SKP_Silk_decoder_control c{};
  c.ind.sigtype = SIG_TYPE_VOICED;  // all coefficients 0: the update keeps the lag
  PYXO_SKP_Silk_PLC(&dec, &c, nullptr, 0, 0);
  EXPECT_EQ(dec.sPLC.pitchL_Q8, 160 << 8) << "half a 16 kHz frame";
  EXPECT_EQ(dec.sPLC.fs_kHz, 16);
  dec.sParams.vadFlag = 1;
  std::vector<SKP_int16> sig(320, 0);
  PYXO_SKP_Silk_CNG(&dec, &c, sig.data(), 320);
  EXPECT_EQ(dec.sCNG.rand_seed, 3176576);
  EXPECT_EQ(dec.sCNG.CNG_smth_Gain_Q16, 0);
  for (int i = 0; i < 16; i++) EXPECT_EQ(dec.sCNG.CNG_smth_NLSF_Q15[i], (i + 1) * (32767 / 17));
  ASSERT_EQ(PYXO_SKP_Silk_decoder_set_fs(&dec, 8), 0);
  PYXO_SKP_Silk_PLC(&dec, &c, nullptr, 0, 0);
  EXPECT_EQ(dec.sPLC.pitchL_Q8, 80 << 8);
  PYXO_SKP_Silk_CNG(&dec, &c, sig.data(), 160);
  for (int i = 0; i < 10; i++) EXPECT_EQ(dec.sCNG.CNG_smth_NLSF_Q15[i], (i + 1) * (32767 / 11));
}

TEST(SilkDecoderCng, SmoothsTowardsTheBackground) {
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  PYXO_SKP_Silk_decoder_set_fs(&dec, 16);
  SKP_Silk_decoder_control c{};
  std::vector<SKP_int16> sig(320, 0);
  PYXO_SKP_Silk_CNG(&dec, &c, sig.data(), 320);  // takes the rate
  SKP_int before[16];
  for (int i = 0; i < 16; i++) {
    before[i] = dec.sCNG.CNG_smth_NLSF_Q15[i];
    dec.sParams.prevNLSF_Q15[i] = before[i] + 4000;
  }
  for (int k = 0; k < 4; k++) c.Gains_Q16[k] = 1000 << 16;
  c.Gains_Q16[2] = 2000 << 16;
  for (int i = 0; i < 320; i++) dec.exc_Q10[i] = i;
  dec.sParams.vadFlag = 0;
  PYXO_SKP_Silk_CNG(&dec, &c, sig.data(), 320);
  for (int i = 0; i < 16; i++)
    EXPECT_NEAR(dec.sCNG.CNG_smth_NLSF_Q15[i] - before[i], 4000 * 16348 / 65536.0, 1.5);
  // Gain: four steps of 0.07 from 0 towards the subframe gains.
  double g = 0;
  for (int k = 0; k < 4; k++) g += (c.Gains_Q16[k] / 65536.0 - g) * 4634 / 65536.0;
  EXPECT_NEAR(dec.sCNG.CNG_smth_Gain_Q16 / 65536.0, g, 0.5);
  // The loudest subframe's excitation leads the buffer.
  for (int i = 0; i < 80; i++) EXPECT_EQ(dec.sCNG.CNG_exc_buf_Q10[i], 160 + i);
  for (SKP_int16 v : sig) EXPECT_EQ(v, 0) << "no noise is added to a good frame";
}
