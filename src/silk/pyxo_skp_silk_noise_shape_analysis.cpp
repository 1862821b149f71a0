// pyxo_skp_silk_noise_shape_analysis.cpp: the noise-shaping analysis of one frame.
#include "silk/pyxo_skp_silk_noise_shape_analysis.h"

#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {

// Turns one frame of input and its measured properties into the settings the quantiser shapes its
// noise with. The target SNR and the quality figures are worked out first, because bandwidth
// expansion, gains, tilt and harmonic values are derived from them. Each subframe is then
// windowed, correlated and turned into a filter whose residual energy gives the gain; limit_warped
// rewrites that filter for the quantiser's taps with the help of to_monic_warped. Gains are scaled
// by the adjusted SNR after the subframe loop. The average gain and three smoothed values carry
// over to the next frame.
constexpr SKP_int32 kMaxCoefQ24 = 67092087;  // 3.999: the largest coefficient Q13 can hold

// d_i of A(D) = 1 - sum a_i D^i written on the quantiser's taps (a delay, then all-pass sections):
// d_p = a_p, d_i = a_i - lambda d_(i+1); then A(D) = (1 + lambda d_1) - sum (1 - lambda^2) d_i T_i, and
// the taps carry (1 - lambda^2) d_i / (1 + lambda d_1).
void to_monic_warped(SKP_int32 out_Q24[], const SKP_int32 a_Q24[], SKP_int lambda_Q16, SKP_int order) {
  SKP_int32 d[MAX_SHAPE_LPC_ORDER];
  d[order - 1] = a_Q24[order - 1];
  // Runs from the last tap down because d[i] needs d[i + 1]. With lambda 0.25 and a = {1.0, 0.5}:
  // d = {0.875, 0.5}, h0 = 1.21875 and 1 - lambda^2 = 0.9375, so the output is about {0.673,
  // 0.385}. With lambda 0 the output equals a.
  for (SKP_int i = order - 2; i >= 0; i--) d[i] = SKP_SUB32(a_Q24[i], SKP_SMULWB(d[i + 1], lambda_Q16));
  const SKP_int64 h0_Q24 = (1 << 24) + ((static_cast<SKP_int64>(d[0]) * lambda_Q16) >> 16);
  const SKP_int64 one_minus_l2_Q16 = 65536 - ((static_cast<SKP_int64>(lambda_Q16) * lambda_Q16) >> 16);
  const SKP_int64 h0 = h0_Q24 > 256 ? h0_Q24 : 256;  // a filter this close to zero is limited below anyway
  for (SKP_int i = 0; i < order; i++)
    out_Q24[i] = SKP_SAT32((static_cast<SKP_int64>(d[i]) * one_minus_l2_Q16 / 65536) * (1 << 24) / h0);
}

SKP_int maxabs_index(const SKP_int32 c[], SKP_int order, SKP_int32* maxabs) {
  SKP_int ind = 0;
  *maxabs = 0;
  for (SKP_int i = 0; i < order; i++) {
    const SKP_int32 a = SKP_ABS(c[i]);
    // Strictly greater, so the lowest index wins a tie, and all-zero input gives index 0 with
    // maximum 0.
    if (a > *maxabs) {
      *maxabs = a;
      ind = i;
    }
  }
  return ind;
}

// Converts a (Q24) for the quantiser's taps; while a coefficient would not fit, a is bandwidth-
// expanded the more the further it lies out.
void limit_warped(SKP_int16 out_Q13[], SKP_int32 a_Q24[], SKP_int lambda_Q16, SKP_int order) {
  SKP_int32 c[MAX_SHAPE_LPC_ORDER];
  for (SKP_int iter = 0; iter < 10; iter++) {
    to_monic_warped(c, a_Q24, lambda_Q16, order);
    SKP_int32 maxabs;
    const SKP_int ind = maxabs_index(c, order, &maxabs);
    if (maxabs <= kMaxCoefQ24) break;
    // The chirp comes to about 0.99 - (0.8 + 0.1 iter) * excess / (maxabs * (ind + 1)); ind + 1
    // appears because the expansion multiplies coefficient ind by the chirp that many times. A
    // first coefficient at twice the limit gives 0.99 - 0.4 = 0.59 in the first pass.
    const SKP_int32 num = SKP_SMULWB(maxabs - kMaxCoefQ24, 819 + 102 * iter);
    const SKP_int32 den = SKP_SAT32(static_cast<SKP_int64>(maxabs) * (ind + 1));
    const SKP_int32 chirp = 64881 - PYXO_SKP_Silk_DIV32_varQ(num, den, 22);
    PYXO_SKP_Silk_bwexpander_32(a_Q24, order, chirp);
  }
  // The tenth pass expands a after c was made, so c is computed again; what still does not fit is
  // clipped by the saturation below.
  to_monic_warped(c, a_Q24, lambda_Q16, order);
  for (SKP_int i = 0; i < order; i++)
    out_Q13[i] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(c[i], 11)));
}

}  // namespace

// Runs the recursion of to_monic_warped but keeps just the running value, which ends as d_1, then
// inverts 1 + lambda d_1: 2^40 over a Q24 value gives Q16. Lambda 0 gives 65536, a factor of 1.0;
// lambda 0.25 with coefficients {1.0, 0.5} gives 1 / 1.21875, about 0.82. The lower limit of 1
// keeps the divisor positive.
SKP_int32 PYXO_SKP_Silk_warped_gain_Q16(const SKP_int32* coefs_Q24, SKP_int lambda_Q16, SKP_int order) {
  SKP_int32 g = coefs_Q24[order - 1];
  for (SKP_int i = order - 2; i >= 0; i--) g = SKP_SUB32(coefs_Q24[i], SKP_SMULWB(g, lambda_Q16));
  const SKP_int32 h0_Q24 = SKP_SAT32((1 << 24) + ((static_cast<SKP_int64>(g) * lambda_Q16) >> 16));
  return PYXO_SKP_Silk_INVERSE32_varQ(SKP_max(h0_Q24, 1), 40);
}

SKP_int PYXO_SKP_Silk_noise_shape_analysis_FIX(SKP_Silk_shape_state* st, SKP_Silk_shape_control* c,
                                               const SKP_Silk_shape_input* in, const SKP_int16* pitch_res,
                                               const SKP_int16* x) {
  if (st == nullptr || c == nullptr || in == nullptr || pitch_res == nullptr || x == nullptr) return -1;
  const SKP_int fs = in->fs_kHz;
  if (fs != 8 && fs != 12 && fs != 16 && fs != 24) return -1;
  const SKP_int order = in->shapingLPCOrder;
  if (order < 2 || order > MAX_SHAPE_LPC_ORDER || (order & 1)) return -1;
  // The warping is used as a signed 16-bit factor further down, so 32767 is the top.
  if (in->warping_Q16 < 0 || in->warping_Q16 > 32767) return -1;
  if (in->la_shape != 3 * fs && in->la_shape != 5 * fs) return -1;
  if (in->sigtype != SIG_TYPE_VOICED && in->sigtype != SIG_TYPE_UNVOICED) return -1;
  if (in->speech_activity_Q8 < 0 || in->speech_activity_Q8 > 255) return -1;
  const SKP_int subfr_length = 5 * fs;
  // Step 7 divides by the voiced lags, so zero must not get that far; unvoiced lags are not read.
  // At 16 kHz the range is 32 to 288.
  if (in->sigtype == SIG_TYPE_VOICED)
    for (SKP_int k = 0; k < NB_SUBFR; k++)
      if (in->pitchL[k] < 2 * fs || in->pitchL[k] > 18 * fs) return -1;
  const SKP_int sa = in->speech_activity_Q8;

  // 1. SNR: lower when the channel buffers or the in-band copy needs room; the qualities.
  SKP_int32 snr =
      in->SNR_dB_Q7 - SKP_SMULWB(SKP_LSHIFT(SKP_LIMIT(in->BufferedInChannel_ms, 0, 100000), 7), 3277);
  // By now snr has lost 0.05 dB per buffered millisecond: 100 ms take off 640, which is 5 dB in
  // Q7. The shift brings the Q8 compensation to Q7.
  if (sa > 128) snr -= SKP_RSHIFT(in->inBandFEC_SNR_comp_Q8, 1);
  c->current_SNR_dB_Q7 = snr;
  c->input_quality_Q14 = SKP_RSHIFT(in->input_quality_bands_Q15[0] + in->input_quality_bands_Q15[1], 2);
  // A sigmoid of (snr - 18 dB) / 4: 2304 is 18 dB in Q7 and gives 8192, a quality of 0.5.
  c->coding_quality_Q14 = SKP_RSHIFT(PYXO_SKP_Silk_sigm_Q15(SKP_RSHIFT_ROUND(snr - 2304, 4)), 1);
  // Inactivity squared, 256 at zero activity. It lowers the SNR by up to 4 dB, more when both
  // qualities are high.
  const SKP_int32 b_Q8 = SKP_RSHIFT((256 - sa) * (256 - sa), 8);
  SKP_int32 SNR_adj_Q7 =
      SKP_SMLAWB(snr, SKP_SMULBB(-16, b_Q8), SKP_SMULWB(16384 + c->input_quality_Q14, c->coding_quality_Q14));
  if (in->sigtype == SIG_TYPE_VOICED) {
    SNR_adj_Q7 = SKP_SMLAWB(SNR_adj_Q7, 512, in->LTPCorr_Q15);
  } else {
    // Adds (6 - 0.4 snr) * (1 - input quality) dB, which changes sign at 15 dB: at 20 dB and
    // quality 0.5 it takes off about 1 dB.
    SNR_adj_Q7 = SKP_SMLAWB(SNR_adj_Q7, SKP_SMLAWB(3072, -104858, snr), 16384 - c->input_quality_Q14);
  }

  // 2. Sparseness of the whitened signal over 2 ms blocks (unvoiced frames).
  if (in->sigtype == SIG_TYPE_VOICED) {
    c->QuantOffsetType = 0;
    c->sparseness_Q8 = 0;
  } else {
    const SKP_int nSegs = 10;  // 20 ms
    const SKP_int blk = 2 * fs;
    SKP_int32 v = 0, prev = 0;
    for (SKP_int s = 0; s < nSegs; s++) {
      SKP_int32 nrg;
      SKP_int shift;
      PYXO_SKP_Silk_sum_sqr_shift(&nrg, &shift, &pitch_res[s * blk], blk);
      // Adds one unit per sample at the scale of nrg, so that a silent block does not take the
      // logarithm of zero.
      nrg += SKP_RSHIFT(blk, shift);
      const SKP_int32 log_nrg = PYXO_SKP_Silk_lin2log(nrg);
      if (s > 0) v += SKP_ABS(log_nrg - prev);
      prev = log_nrg;
    }
    // The logarithms are Q7, so v = 640 means five doublings summed over the nine steps between
    // blocks; it gives 128, which leaves the SNR alone below. Larger jumps raise the SNR by up to
    // 1 dB.
    c->sparseness_Q8 = SKP_RSHIFT(PYXO_SKP_Silk_sigm_Q15(SKP_SMULWB(v - 640, 6554)), 7);
    c->QuantOffsetType = c->sparseness_Q8 > 192 ? 0 : 1;
    SNR_adj_Q7 = SKP_SMLABB(SNR_adj_Q7, 1, c->sparseness_Q8 - 128);
  }

  // 3. Bandwidth expansion by the whitening filter's prediction gain; the analysis warping.
  const SKP_int32 strength_Q16 = SKP_SMULWB(in->predGain_Q16, 66);
  // 0.95 / (1 + s^2) with s about 0.001 times the prediction gain: a gain of 100 gives about 0.94,
  // and higher gains expand more.
  const SKP_int32 BW = PYXO_SKP_Silk_DIV32_varQ(62259, SKP_SMLAWW(65536, strength_Q16, strength_Q16), 16);
  const SKP_int32 delta = SKP_SMULWB(65536 - 3 * c->coding_quality_Q14, 655);
  const SKP_int32 BW2 = BW + delta;
  // AR1 starts as a copy of AR2 already expanded by BW2, so BW1 is the ratio (BW - delta) / (BW +
  // delta), and AR1 ends up expanded by BW - delta in total.
  const SKP_int32 BW1 = SKP_DIV32(SKP_LSHIFT(BW - delta, 14), SKP_max(SKP_RSHIFT(BW2, 2), 1));
  SKP_int warping = 0;
  if (in->warping_Q16 > 0)
    warping = SKP_min(in->warping_Q16 + SKP_SMULWB(c->coding_quality_Q14, 2621), 32767);
  c->analysis_warping_Q16 = warping;

  // 4. Per subframe: windowed (warped) autocorrelation, shaping filters, gain, pre-filter gain.
  const SKP_int shapeWinLength = subfr_length + 2 * in->la_shape;
  const SKP_int slope = in->la_shape;
  SKP_int16 x_windowed[SHAPE_MAX_WIN_LENGTH];
  const SKP_int16* x_ptr = x;  // la_shape before the first subframe
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    // The window rises over la_shape samples, is flat over the subframe and falls over la_shape.
    // At 16 kHz with la_shape 80 it spans 240 samples and moves on by 80, so the frame reads 480
    // samples of x.
    PYXO_SKP_Silk_apply_sine_window_new(x_windowed, x_ptr, 1, slope);
    memcpy(&x_windowed[slope], &x_ptr[slope], subfr_length * sizeof(SKP_int16));
    PYXO_SKP_Silk_apply_sine_window_new(&x_windowed[slope + subfr_length], &x_ptr[slope + subfr_length], 2,
                                        slope);
    x_ptr += subfr_length;

    SKP_int32 auto_corr[MAX_SHAPE_LPC_ORDER + 1];
    SKP_int scale;
    if (warping > 0) {
      PYXO_SKP_Silk_warped_autocorrelation_FIX(auto_corr, &scale, x_windowed, static_cast<SKP_int16>(warping),
                                               shapeWinLength, order);
    } else {
      PYXO_SKP_Silk_autocorr(auto_corr, &scale, x_windowed, shapeWinLength, order + 1);
    }
    // Adds about 0.00001 of the energy as white noise, and at least 1 so that silence does not
    // leave a zero energy.
    auto_corr[0] = SKP_ADD_SAT32(auto_corr[0], SKP_max(SKP_SMULWB(SKP_RSHIFT(auto_corr[0], 4), 10), 1));
    SKP_int32 rc_Q16[MAX_SHAPE_LPC_ORDER];
    SKP_int32 nrg = PYXO_SKP_Silk_schur64(rc_Q16, auto_corr, order);
    SKP_int32 AR2_Q24[MAX_SHAPE_LPC_ORDER];
    PYXO_SKP_Silk_k2a_Q16(AR2_Q24, rc_Q16, order);

    SKP_int Qnrg = -scale;
    // The root halves the Q value, so it has to be even. With scale 3 and nrg 1000 (energy 8000),
    // Qnrg goes from -3 to -4 and nrg to 500; the root, about 22, shifted by 18 is about 89 in
    // Q16, the root of 8000.
    if (Qnrg & 1) {
      Qnrg -= 1;
      nrg >>= 1;
    }
    const SKP_int32 root = PYXO_SKP_Silk_SQRT_APPROX(nrg);
    const SKP_int sh = 16 - (Qnrg >> 1);
    SKP_int32 gain;
    if (sh >= 0) {
      gain = SKP_LSHIFT_SAT32(root, SKP_min(sh, 31));
    } else {
      gain = -sh < 32 ? SKP_RSHIFT(root, -sh) : 0;
    }
    if (warping > 0) {
      const SKP_int64 g =
          (static_cast<SKP_int64>(gain) * PYXO_SKP_Silk_warped_gain_Q16(AR2_Q24, warping, order)) >> 16;
      gain = g < 0 || g > SKP_int32_MAX ? SKP_int32_MAX : static_cast<SKP_int32>(g);
    }
    c->Gains_Q16[k] = SKP_max(gain, 1);

    // The warped gain above needs the unexpanded filter and the copy for AR1 the expanded one, so
    // this stands between them.
    PYXO_SKP_Silk_bwexpander_32(AR2_Q24, order, BW2);
    SKP_int32 AR1_Q24[MAX_SHAPE_LPC_ORDER];
    memcpy(AR1_Q24, AR2_Q24, order * sizeof(SKP_int32));
    PYXO_SKP_Silk_bwexpander_32(AR1_Q24, order, BW1);

    SKP_int32 pre_nrg_Q30 = 0, nrg_Q30 = 0;
    PYXO_SKP_Silk_LPC_inverse_pred_gain_Q24(&pre_nrg_Q30, AR2_Q24, order);
    PYXO_SKP_Silk_LPC_inverse_pred_gain_Q24(&nrg_Q30, AR1_Q24, order);
    // An unstable filter reports no inverse gain: keep the ratio defined.
    const SKP_int32 num = SKP_LSHIFT(SKP_SMULWB(SKP_max(pre_nrg_Q30, 1), 22938), 1);
    // 0.3 + 0.7 times the ratio of the inverse gains; equal gains give 4915 + 11469 = 16384, or
    // 1.0.
    c->GainsPre_Q14[k] = 4915 + PYXO_SKP_Silk_DIV32_varQ(SKP_max(num, 1), SKP_max(nrg_Q30, 1), 14);
    // Step 6 uses this as a signed 16-bit factor.
    c->GainsPre_Q14[k] = SKP_LIMIT(c->GainsPre_Q14[k], 0, SKP_int16_MAX);

    // limit_warped may expand its input in place, so both inverse gains are taken before it.
    limit_warped(&c->AR2_Q13[k * MAX_SHAPE_LPC_ORDER], AR2_Q24, warping, order);
    limit_warped(&c->AR1_Q13[k * MAX_SHAPE_LPC_ORDER], AR1_Q24, warping, order);
    for (SKP_int i = order; i < MAX_SHAPE_LPC_ORDER; i++)
      c->AR1_Q13[k * MAX_SHAPE_LPC_ORDER + i] = c->AR2_Q13[k * MAX_SHAPE_LPC_ORDER + i] = 0;
  }

  // 5. Gains by the adjusted SNR, plus a floor that follows the average gain.
  const SKP_int32 gain_mult_Q16 = PYXO_SKP_Silk_log2lin(2048 - SKP_SMULWB(SNR_adj_Q7, 10486));
  // Taken before the loop moves avgGain_Q16, so all subframes of the frame get the same floor.
  const SKP_int32 gain_add_Q16 = SKP_ADD_SAT32(101376, SKP_RSHIFT(st->avgGain_Q16, 8));
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    const SKP_int64 g = (static_cast<SKP_int64>(c->Gains_Q16[k]) * gain_mult_Q16) >> 16;
    c->Gains_Q16[k] =
        SKP_ADD_SAT32(g < 0 || g > SKP_int32_MAX ? SKP_int32_MAX : static_cast<SKP_int32>(g), gain_add_Q16);
    // The step is at most 64 / 65536, and it is 0 for an activity below 2, so the average stands
    // still in silence.
    st->avgGain_Q16 = SKP_ADD_SAT32(
        st->avgGain_Q16, SKP_SMULWB(SKP_SUB_SAT32(c->Gains_Q16[k], st->avgGain_Q16), SKP_RSHIFT(sa + 2, 2)));
  }

  // 6. De-essing: less pre-filter gain for unvoiced frames with a falling spectrum at 16 and 24 kHz.
  SKP_int32 pre_mult_Q16 = 65536 + SKP_RSHIFT_ROUND(3355443 + c->coding_quality_Q14 * 410, 10);
  if (in->sigtype == SIG_TYPE_UNVOICED && in->input_tilt_Q15 <= 0 && (fs == 24 || fs == 16)) {
    const SKP_int32 s = SKP_SMULWW(-in->input_tilt_Q15, sa * (256 - c->sparseness_Q8));
    const SKP_int cst = fs == 24 ? 81 : 40;
    // With tilt -1.0, full activity and zero sparseness the factor is about 0.80 at 24 kHz and
    // 0.90 at 16 kHz.
    pre_mult_Q16 = SKP_SMULWW(pre_mult_Q16, PYXO_SKP_Silk_log2lin(2048 - SKP_SMULWB(s, cst)));
  }
  for (SKP_int k = 0; k < NB_SUBFR; k++)
    c->GainsPre_Q14[k] = SKP_SAT16(SKP_SMULWB(pre_mult_Q16, c->GainsPre_Q14[k]));

  // 7. Low-frequency shaping and tilt.
  const SKP_int32 strength = SKP_MUL(3, 65536 + (in->input_quality_bands_Q15[0] - 32768));  // Q16
  SKP_int32 Tilt_Q16;
  if (in->sigtype == SIG_TYPE_VOICED) {
    for (SKP_int k = 0; k < NB_SUBFR; k++) {
      const SKP_int32 b = 3277 / fs + 49152 / in->pitchL[k];
      const SKP_int32 hi = 16384 - b - SKP_SMULWW(strength, b);
      // Two signed Q14 values in one word: the quantiser applies the upper half to sLF_AR_shp_Q12
      // and the lower to the previous shaped sample. The unsigned cast stops the sign of the lower
      // half from spilling into the upper.
      c->LF_shp_Q14[k] = SKP_LSHIFT(SKP_SAT16(hi), 16) | static_cast<SKP_uint16>(SKP_SAT16(b - 16384));
    }
    // From -0.3 without activity to about -0.54 at full activity.
    Tilt_Q16 = -19661 - SKP_SMULWW(45875, SKP_SMULWB(5872026, sa));
  } else {
    const SKP_int32 b = 21299 / fs;
    const SKP_int32 hi = 16384 - b - SKP_SMULWW(strength, SKP_SMULWB(39322, b));
    for (SKP_int k = 0; k < NB_SUBFR; k++)
      c->LF_shp_Q14[k] = SKP_LSHIFT(SKP_SAT16(hi), 16) | static_cast<SKP_uint16>(SKP_SAT16(b - 16384));
    Tilt_Q16 = -19661;
  }

  // 8. Harmonic boost and shaping.
  SKP_int32 HarmBoost_Q16 =
      SKP_SMULWB(SKP_SMULWB(131072 - SKP_LSHIFT(c->coding_quality_Q14, 3), in->LTPCorr_Q15), 6554);
  HarmBoost_Q16 = SKP_SMLAWB(HarmBoost_Q16, 65536 - SKP_LSHIFT(c->input_quality_Q14, 2), 6554);
  SKP_int32 HarmShapeGain_Q16 = 0;
  if (in->sigtype == SIG_TYPE_VOICED) {
    const SKP_int32 g = 19661 + SKP_SMULWB(65536 - SKP_SMULWB(262144 - SKP_LSHIFT(c->coding_quality_Q14, 4),
                                                              c->input_quality_Q14),
                                           13107);
    // g lies between 0.3 and 0.5 and is scaled by the root of the correlation, so a correlation of
    // 0.25 halves it. Negative correlations count as 0.
    HarmShapeGain_Q16 =
        SKP_SMULWW(SKP_LSHIFT(g, 1), PYXO_SKP_Silk_SQRT_APPROX(SKP_LSHIFT(SKP_max(in->LTPCorr_Q15, 0), 15)));
  }

  // 9. Smoothed per subframe.
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    // Each subframe covers 0.4 of the remaining distance, so a value fades in or out over the
    // frame; after four subframes about 13% of the old difference is left.
    st->HarmBoost_smth_Q16 =
        SKP_SMLAWB(st->HarmBoost_smth_Q16, HarmBoost_Q16 - st->HarmBoost_smth_Q16, 26214);
    st->HarmShapeGain_smth_Q16 =
        SKP_SMLAWB(st->HarmShapeGain_smth_Q16, HarmShapeGain_Q16 - st->HarmShapeGain_smth_Q16, 26214);
    st->Tilt_smth_Q16 = SKP_SMLAWB(st->Tilt_smth_Q16, Tilt_Q16 - st->Tilt_smth_Q16, 26214);
    c->HarmBoost_Q14[k] = SKP_RSHIFT_ROUND(st->HarmBoost_smth_Q16, 2);
    c->HarmShapeGain_Q14[k] = SKP_RSHIFT_ROUND(st->HarmShapeGain_smth_Q16, 2);
    c->Tilt_Q14[k] = SKP_RSHIFT_ROUND(st->Tilt_smth_Q16, 2);
  }
  return 0;
}
