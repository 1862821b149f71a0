// pyxo_skp_silk_filters.cpp: the SILK layer's IIR and FIR filters. Accumulations that the fixed-point
// design lets wrap use the wrapping helpers; what reaches a 16-bit output saturates.
#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

// Runs sample-by-sample recursions whose memory belongs to the caller, so a signal can be fed in
// consecutive blocks when the same state comes back. The number formats follow from the multiply
// helpers, which drop 16 bits of a 32 x 16 product. The biquads, the band split and the
// moving-average predictor keep partial sums as state, while the LPC filters keep past samples,
// newest first for analysis and newest last for synthesis. The long-term analysis keeps no state
// and reads its history from in front of x.
void PYXO_SKP_Silk_biquad(const SKP_int16* in, const SKP_int16* B, const SKP_int16* A, SKP_int32* S,
                          SKP_int16* out, SKP_int32 len) {
  SKP_int32 S0 = S[0], S1 = S[1];
  const SKP_int32 A0_neg = -A[0], A1_neg = -A[1];
  for (SKP_int32 k = 0; k < len; k++) {
    const SKP_int32 in16 = in[k];
    const SKP_int32 out32 = SKP_SMLABB(S0, in16, B[0]);
    // S0 takes over the old S1, so it must be updated before S1 is overwritten.
    S0 = SKP_SMLABB(S1, in16, B[1]);
    // Q13 times Q13 is Q26; the helper leaves Q10 and the shift by 3 restores the state's Q13.
    S0 = SKP_ADD32(S0, SKP_LSHIFT(SKP_SMULWB(out32, A0_neg), 3));
    S1 = SKP_LSHIFT(SKP_SMULWB(out32, A1_neg), 3);
    S1 = SKP_SMLABB(S1, in16, B[2]);
    // Plus one, as the decoder's high-pass always had it.
    out[k] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(out32, 13) + 1));
  }
  S[0] = S0;
  S[1] = S1;
}

// Same structure as the biquad above, with Q28 coefficients and a Q12 state. in[k] is read before
// out[k] is written, so filtering in place works.
void PYXO_SKP_Silk_biquad_alt(const SKP_int16* in, const SKP_int32* B_Q28, const SKP_int32* A_Q28,
                              SKP_int32* S, SKP_int16* out, SKP_int32 len) {
  // Negated denominator split into a high part and a low 14-bit part, so each product keeps its
  // precision in 32 bits.
  const SKP_int32 A0_L_Q28 = SKP_SUB32(0, A_Q28[0]) & 0x00003FFF;
  // The arithmetic shift keeps the sign here and leaves the low part non-negative: 100000 splits
  // into 6 and 1696, as 6 x 16384 + 1696 = 100000.
  const SKP_int32 A0_U_Q28 = SKP_SUB32(0, A_Q28[0]) >> 14;
  const SKP_int32 A1_L_Q28 = SKP_SUB32(0, A_Q28[1]) & 0x00003FFF;
  const SKP_int32 A1_U_Q28 = SKP_SUB32(0, A_Q28[1]) >> 14;
  for (SKP_int32 k = 0; k < len; k++) {
    const SKP_int32 inval = in[k];
    const SKP_int32 out32_Q14 = SKP_LSHIFT(SKP_SMLAWB(S[0], B_Q28[0], inval), 2);
    // The low part's product is Q26 and needs 14 more bits off to reach Q12; the high part is Q14
    // already, so its product lands in Q12 directly.
    S[0] = SKP_ADD32(S[1], SKP_RSHIFT_ROUND(SKP_SMULWB(out32_Q14, A0_L_Q28), 14));
    S[0] = SKP_SMLAWB(S[0], out32_Q14, A0_U_Q28);
    S[0] = SKP_SMLAWB(S[0], B_Q28[1], inval);
    S[1] = SKP_RSHIFT_ROUND(SKP_SMULWB(out32_Q14, A1_L_Q28), 14);
    S[1] = SKP_SMLAWB(S[1], out32_Q14, A1_U_Q28);
    S[1] = SKP_SMLAWB(S[1], B_Q28[2], inval);
    // Adding 16383 before the shift rounds up: 1 in Q14 gives 1, -16383 gives 0.
    out[k] = static_cast<SKP_int16>(SKP_SAT16(SKP_ADD32(out32_Q14, (1 << 14) - 1) >> 14));
  }
}

// Splits the signal into two half-rate bands: even samples pass one all-pass section, odd samples
// another, and the bands are the sum and difference of the two. S holds one Q10 memory per
// section. With an odd N the last sample is not read.
void PYXO_SKP_Silk_ana_filt_bank_1(const SKP_int16* in, SKP_int32* S, SKP_int16* outL, SKP_int16* outH,
                                   SKP_int32* /*scratch*/, SKP_int32 N) {
  // All-pass coefficients 10788 and -24290 in Q15 (the second one is 41246 wrapped to 16 bits).
  constexpr SKP_int16 kA_fb1_20 = 10788;
  constexpr SKP_int16 kA_fb1_21 = -24290;
  const SKP_int32 N2 = N >> 1;
  for (SKP_int32 k = 0; k < N2; k++) {
    SKP_int32 in32 = SKP_LSHIFT(in[2 * k], 10);
    SKP_int32 Y = SKP_SUB32(in32, S[0]);
    // The coefficient acts as 41246 - 65536, so adding Y back gives Y x 41246 / 65536, about 0.63
    // Y.
    SKP_int32 X = SKP_SMLAWB(Y, Y, kA_fb1_21);
    const SKP_int32 out_1 = SKP_ADD32(S[0], X);
    S[0] = SKP_ADD32(in32, X);
    in32 = SKP_LSHIFT(in[2 * k + 1], 10);
    Y = SKP_SUB32(in32, S[1]);
    X = SKP_SMULWB(Y, kA_fb1_20);
    const SKP_int32 out_2 = SKP_ADD32(S[1], X);
    S[1] = SKP_ADD32(in32, X);
    // The shift by 11 removes the Q10 scale and halves the sum of the two branches.
    outL[k] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(SKP_ADD32(out_2, out_1), 11)));
    outH[k] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(SKP_SUB32(out_2, out_1), 11)));
  }
}

// Outputs the input minus its prediction from the Order previous inputs. in[k] is read again after
// out[k] is stored, so the two buffers must not overlap. An Order out of range leaves out and S
// untouched.
void PYXO_SKP_Silk_LPC_analysis_filter(const SKP_int16* in, const SKP_int16* B, SKP_int16* S, SKP_int16* out,
                                       SKP_int32 len, SKP_int32 Order) {
  if (Order <= 0 || Order > MAX_LPC_ORDER) return;
  for (SKP_int32 k = 0; k < len; k++) {
    SKP_int32 pred_Q12 = 0;
    for (SKP_int32 j = 0; j < Order; j++) pred_Q12 = SKP_SMLABB(pred_Q12, S[j], B[j]);
    const SKP_int32 out32_Q12 = SKP_SUB_SAT32(SKP_LSHIFT(in[k], 12), pred_Q12);
    out[k] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(out32_Q12, 12)));
    memmove(&S[1], &S[0], static_cast<size_t>(Order - 1) * sizeof(SKP_int16));
    S[0] = in[k];
  }
}

// Adds the scaled excitation to a prediction from past outputs. A_Q12[0] weighs the newest,
// S[Order - 1]. Q14 x Q12 and Q26 x Q0, each less 16 bits, both give Q10 and can be summed.
void PYXO_SKP_Silk_LPC_synthesis_filter(const SKP_int16* in, const SKP_int16* A_Q12, SKP_int32 Gain_Q26,
                                        SKP_int32* S, SKP_int16* out, SKP_int32 len, SKP_int Order) {
  if (Order <= 0 || Order > MAX_LPC_ORDER) return;
  for (SKP_int32 k = 0; k < len; k++) {
    SKP_int32 out32_Q10 = 0;
    for (SKP_int j = 0; j < Order; j++) out32_Q10 = SKP_SMLAWB(out32_Q10, S[Order - 1 - j], A_Q12[j]);
    out32_Q10 = SKP_ADD_SAT32(out32_Q10, SKP_SMULWB(Gain_Q26, in[k]));
    out[k] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(out32_Q10, 10)));
    memmove(&S[0], &S[1], static_cast<size_t>(Order - 1) * sizeof(SKP_int32));
    // The state keeps the Q10 value rather than out[k], so 16-bit rounding and clipping are not
    // fed back.
    S[Order - 1] = SKP_LSHIFT_SAT32(out32_Q10, 4);
  }
}

void PYXO_SKP_Silk_LPC_synthesis_order16(const SKP_int16* in, const SKP_int16* A_Q12, SKP_int32 Gain_Q26,
                                         SKP_int32* S, SKP_int16* out, SKP_int32 len) {
  PYXO_SKP_Silk_LPC_synthesis_filter(in, A_Q12, Gain_Q26, S, out, len, 16);
}

// S[d] gathers, in Q12, what past inputs contribute to the output d samples ahead. order has no
// upper check, so S and B must hold that many entries.
void PYXO_SKP_Silk_MA_Prediction(const SKP_int16* in, const SKP_int16* B, SKP_int32* S, SKP_int16* out,
                                 SKP_int32 len, SKP_int32 order) {
  if (order <= 0) return;
  for (SKP_int32 k = 0; k < len; k++) {
    const SKP_int32 in16 = in[k];
    const SKP_int32 out32 = SKP_RSHIFT_ROUND(SKP_SUB32(SKP_LSHIFT(in16, 12), S[0]), 12);
    // Ascending d reads S[d + 1] before it is replaced; the last slot has no successor and starts
    // afresh.
    for (SKP_int32 d = 0; d < order - 1; d++) S[d] = SKP_SMLABB(S[d + 1], in16, B[d]);
    S[order - 1] = SKP_SMULBB(in16, B[order - 1]);
    out[k] = static_cast<SKP_int16>(SKP_SAT16(out32));
  }
}

// sLPC_Q14 needs MAX_LPC_ORDER past values in front of the subframe, and LPC_order must not exceed
// that. Each result is stored at once in Q14 because the next sample's prediction reads it.
void PYXO_SKP_Silk_decode_short_term_prediction(SKP_int32* vec_Q10, const SKP_int32* pres_Q10,
                                                SKP_int32* sLPC_Q14, const SKP_int16* A_Q12,
                                                SKP_int LPC_order, SKP_int subfr_length) {
  for (SKP_int i = 0; i < subfr_length; i++) {
    SKP_int32 pred_Q10 = 0;
    for (SKP_int j = 0; j < LPC_order; j++)
      pred_Q10 = SKP_SMLAWB(pred_Q10, sLPC_Q14[MAX_LPC_ORDER + i - j - 1], A_Q12[j]);
    vec_Q10[i] = SKP_ADD32(pres_Q10[i], pred_Q10);
    sLPC_Q14[MAX_LPC_ORDER + i] = SKP_LSHIFT(vec_Q10[i], 4);
  }
}

// Writes one block of subfr_length + pre_length samples per subframe, while x advances by
// subfr_length only, so blocks overlap in the input. With 80 and 16, block k starts at output 96k
// and input 80k. x needs the lag plus LTP_ORDER / 2 samples of history.
void PYXO_SKP_Silk_LTP_analysis_filter_FIX(SKP_int16* LTP_res, const SKP_int16* x,
                                           const SKP_int16 LTPCoef_Q14[LTP_ORDER * NB_SUBFR],
                                           const SKP_int pitchL[NB_SUBFR],
                                           const SKP_int32 invGains_Q16[NB_SUBFR], SKP_int subfr_length,
                                           SKP_int pre_length) {
  const SKP_int16* x_ptr = x;
  SKP_int16* res_ptr = LTP_res;
  for (int k = 0; k < NB_SUBFR; k++) {
    const SKP_int16* x_lag_ptr = x_ptr - pitchL[k];
    const SKP_int16* b = &LTPCoef_Q14[k * LTP_ORDER];
    for (SKP_int i = 0; i < subfr_length + pre_length; i++) {
      SKP_int32 est = SKP_SMULBB(x_lag_ptr[LTP_ORDER / 2], b[0]);
      for (int j = 1; j < LTP_ORDER; j++) est = SKP_SMLABB(est, x_lag_ptr[LTP_ORDER / 2 - j], b[j]);
      est = SKP_RSHIFT_ROUND(est, 14);
      const SKP_int16 res = static_cast<SKP_int16>(SKP_SAT16(static_cast<SKP_int32>(x_ptr[i]) - est));
      // The cast does not saturate; an inverse gain of at most 65536 keeps the product within 16
      // bits.
      res_ptr[i] = static_cast<SKP_int16>(SKP_SMULWB(invGains_Q16[k], res));
      x_lag_ptr++;
    }
    res_ptr += subfr_length + pre_length;
    x_ptr += subfr_length;
  }
}

// Returns the Q11 prediction (Q14 state, Q13 taps) and advances state[1] to state[order], so state
// needs order + 1 entries. order must be even and at least 2. The caller sets state[0].
SKP_int32 PYXO_SKP_Silk_warped_filter_step(SKP_int32 state[], const SKP_int16 coef_Q13[],
                                           SKP_int16 lambda_Q16, SKP_int order) {
  // Low-pass section, then a chain of all-pass sections; each section's output weighs one tap.
  SKP_int32 tmp2 = SKP_SMLAWB(state[0], state[1], lambda_Q16);
  SKP_int32 tmp1 = SKP_SMLAWB(state[1], SKP_SUB32(state[2], tmp2), lambda_Q16);
  state[1] = tmp2;
  SKP_int32 acc = SKP_SMULWB(tmp2, coef_Q13[0]);
  // Each old state is read before its slot is overwritten. For order 16 the loop covers taps 1 to
  // 14; taps 0 and 15 are handled outside it.
  for (SKP_int i = 2; i < order; i += 2) {
    tmp2 = SKP_SMLAWB(state[i], SKP_SUB32(state[i + 1], tmp1), lambda_Q16);
    state[i] = tmp1;
    acc = SKP_SMLAWB(acc, tmp1, coef_Q13[i - 1]);
    tmp1 = SKP_SMLAWB(state[i + 1], SKP_SUB32(state[i + 2], tmp2), lambda_Q16);
    state[i + 1] = tmp2;
    acc = SKP_SMLAWB(acc, tmp2, coef_Q13[i]);
  }
  state[order] = tmp1;
  return SKP_SMLAWB(acc, tmp1, coef_Q13[order - 1]);
}

void PYXO_SKP_Silk_warped_LPC_analysis_filter_FIX(SKP_int32 state[], SKP_int16 res[],
                                                  const SKP_int16 coef_Q13[], const SKP_int16 input[],
                                                  SKP_int16 lambda_Q16, SKP_int length, SKP_int order) {
  for (SKP_int n = 0; n < length; n++) {
    // The prediction comes before the new sample enters state[0], so it rests on past input only.
    const SKP_int32 acc_Q11 = PYXO_SKP_Silk_warped_filter_step(state, coef_Q13, lambda_Q16, order);
    state[0] = SKP_LSHIFT(input[n], 14);
    res[n] =
        static_cast<SKP_int16>(SKP_SAT16(static_cast<SKP_int32>(input[n]) - SKP_RSHIFT_ROUND(acc_Q11, 11)));
  }
}
