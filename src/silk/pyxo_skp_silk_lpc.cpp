// pyxo_skp_silk_lpc.cpp: reflection and prediction coefficients: Schur, step-up (k2a), the
// step-down stability test with its inverse prediction gain, bandwidth expansion, Burg's method
// and the residual energies of the LPC analysis.
#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

// Works up one order at a time: column 0 of C holds the forward terms, column 1 the backward ones,
// and a pass divides the next forward term by the energy left in C[0][1]. For c = {2^29, 2^28} the
// first coefficient is -(2^28 / 2^14) = -16384, or -0.5 in Q15, and the energy falls to 0.75 x
// 2^29. The returned energy is in the normalised scale, not the caller's.
SKP_int32 PYXO_SKP_Silk_schur(SKP_int16* rc_Q15, const SKP_int32* c, SKP_int32 order) {
  SKP_int32 C[SKP_Silk_MAX_ORDER_LPC + 1][2];
  if (order > SKP_Silk_MAX_ORDER_LPC) order = SKP_Silk_MAX_ORDER_LPC;
  // Bring the correlations to Q30.
  int lz = SKP_Silk_CLZ32(c[0]);
  for (int k = 0; k < order + 1; k++) {
    // One shift, taken from c[0], serves every lag, so the ratios survive; a positive c[0] ends
    // with two leading zeros, room for the doubling below.
    const SKP_int32 v = lz < 2 ? c[k] >> 1 : (lz > 2 ? SKP_LSHIFT(c[k], lz - 2) : c[k]);
    C[k][0] = C[k][1] = v;
  }
  for (int k = 0; k < order; k++) {
    // Q30 over Q15 gives Q15; the floor of 1 keeps the divisor from reaching zero when little
    // energy is left.
    const SKP_int32 rc_tmp_Q15 = SKP_SAT16(-(C[k + 1][0] / SKP_max(C[0][1] >> 15, 1)));
    rc_Q15[k] = static_cast<SKP_int16>(rc_tmp_Q15);
    for (int n = 0; n < order - k; n++) {
      // Both old values are read before either is written, as each feeds the other's update.
      const SKP_int32 Ctmp1 = C[n + k + 1][0];
      const SKP_int32 Ctmp2 = C[n][1];
      C[n + k + 1][0] = SKP_SMLAWB(Ctmp1, SKP_LSHIFT(Ctmp2, 1), rc_tmp_Q15);
      C[n][1] = SKP_SMLAWB(Ctmp2, SKP_LSHIFT(Ctmp1, 1), rc_tmp_Q15);
    }
  }
  return C[0][1];
}

// The recursion of PYXO_SKP_Silk_schur with Q31 coefficients. The input is not normalised here:
// magnitudes must stay below 2^30 for the doubling before SKP_SMMUL to fit, and the returned
// energy is in the scale of c[0].
SKP_int32 PYXO_SKP_Silk_schur64(SKP_int32 rc_Q16[], const SKP_int32 c[], SKP_int32 order) {
  SKP_int32 C[SKP_Silk_MAX_ORDER_LPC + 1][2];
  if (order > SKP_Silk_MAX_ORDER_LPC) order = SKP_Silk_MAX_ORDER_LPC;
  if (c[0] <= 0) {
    memset(rc_Q16, 0, static_cast<size_t>(order) * sizeof(SKP_int32));
    return 0;
  }
  for (int k = 0; k < order + 1; k++) C[k][0] = C[k][1] = c[k];
  for (int k = 0; k < order; k++) {
    // Two Q30 values divided into Q31.
    const SKP_int32 rc_tmp_Q31 = PYXO_SKP_Silk_DIV32_varQ(-C[k + 1][0], C[0][1], 31);
    rc_Q16[k] = SKP_RSHIFT_ROUND(rc_tmp_Q31, 15);
    for (int n = 0; n < order - k; n++) {
      const SKP_int32 Ctmp1_Q30 = C[n + k + 1][0];
      const SKP_int32 Ctmp2_Q30 = C[n][1];
      C[n + k + 1][0] = SKP_ADD32(Ctmp1_Q30, SKP_SMMUL(SKP_LSHIFT(Ctmp2_Q30, 1), rc_tmp_Q31));
      C[n][1] = SKP_ADD32(Ctmp2_Q30, SKP_SMMUL(SKP_LSHIFT(Ctmp1_Q30, 1), rc_tmp_Q31));
    }
  }
  return C[0][1];
}

// Step-up recursion: after pass k the first k + 1 entries form the predictor of order k + 1. The
// sign flips on the way: a single rc_Q15 of -16384 gives 8388608, or 0.5 in Q24.
void PYXO_SKP_Silk_k2a(SKP_int32* A_Q24, const SKP_int16* rc_Q15, SKP_int32 order) {
  SKP_int32 Atmp[SKP_Silk_MAX_ORDER_LPC];
  for (int k = 0; k < order && k < SKP_Silk_MAX_ORDER_LPC; k++) {
    // The update of entry n needs the old entry k - n - 1, which the in-place loop may already
    // have overwritten.
    for (int n = 0; n < k; n++) Atmp[n] = A_Q24[n];
    for (int n = 0; n < k; n++) A_Q24[n] = SKP_SMLAWB(A_Q24[n], SKP_LSHIFT(Atmp[k - n - 1], 1), rc_Q15[k]);
    A_Q24[k] = -SKP_LSHIFT(rc_Q15[k], 9);
  }
}

void PYXO_SKP_Silk_k2a_Q16(SKP_int32* A_Q24, const SKP_int32* rc_Q16, SKP_int32 order) {
  SKP_int32 Atmp[SKP_Silk_MAX_ORDER_LPC];
  for (int k = 0; k < order && k < SKP_Silk_MAX_ORDER_LPC; k++) {
    for (int n = 0; n < k; n++) Atmp[n] = A_Q24[n];
    // No doubling as in the Q15 version: the 16 bits dropped by the multiply match the Q16
    // coefficient.
    for (int n = 0; n < k; n++) A_Q24[n] = SKP_SMLAWW(A_Q24[n], Atmp[k - n - 1], rc_Q16[k]);
    A_Q24[k] = -SKP_LSHIFT(rc_Q16[k], 8);
  }
}

namespace {

constexpr int QA = 16;
// Also keeps the shift to Q31 in range: 65520 << 15 stays under 2^31, while 65536 << 15 would not.
constexpr SKP_int32 A_LIMIT = 65520;  // 0.99975 in Q16

// Step-down recursion on Q16 coefficients held in A_QA[order & 1].
SKP_int InversePredGainQA(SKP_int32* invGain_Q30, SKP_int32 A_QA[2][SKP_Silk_MAX_ORDER_LPC], SKP_int order) {
  SKP_int32* Anew_QA = A_QA[order & 1];
  *invGain_Q30 = 1 << 30;
  for (SKP_int k = order - 1; k > 0; k--) {
    // The last coefficient of the current order is the reflection coefficient with its sign
    // flipped; too close to 1 in magnitude counts as unstable. On this exit *invGain_Q30 holds a
    // partial product, so the return value must be checked first.
    if (Anew_QA[k] > A_LIMIT || Anew_QA[k] < -A_LIMIT) return 1;
    const SKP_int32 rc_Q31 = -SKP_LSHIFT(Anew_QA[k], 31 - QA);
    // This is 1 - rc^2: a coefficient of 32768 (0.5) gives a square of 2^28 and a factor of about
    // 0.75 in Q30.
    const SKP_int32 rc_mult1_Q30 = (SKP_int32_MAX >> 1) - SKP_SMMUL(rc_Q31, rc_Q31);  // 1 .. 2^30 - 1
    SKP_int32 rc_mult2_Q16 = PYXO_SKP_Silk_INVERSE32_varQ(rc_mult1_Q30, 46);          // 2^16 .. 2^31 - 1
    *invGain_Q30 = SKP_LSHIFT(SKP_SMMUL(*invGain_Q30, rc_mult1_Q30), 2);
    const SKP_int32* Aold_QA = Anew_QA;
    // The two rows take turns by the parity of the order, so the lower-order filter is written
    // without disturbing the one being read.
    Anew_QA = A_QA[k & 1];
    // Normalising the inverse keeps precision in the high-word multiply; the shift by 16 - headrm
    // then returns the result to Q16.
    const SKP_int headrm = SKP_Silk_CLZ32(rc_mult2_Q16) - 1;
    rc_mult2_Q16 = SKP_LSHIFT(rc_mult2_Q16, headrm);
    for (SKP_int n = 0; n < k; n++) {
      const SKP_int32 tmp_QA = SKP_SUB32(Aold_QA[n], SKP_LSHIFT(SKP_SMMUL(Aold_QA[k - n - 1], rc_Q31), 1));
      Anew_QA[n] = SKP_LSHIFT(SKP_SMMUL(tmp_QA, rc_mult2_Q16), 16 - headrm);
    }
  }
  // At order one the test and the gain factor remain, but there is no lower-order filter to
  // derive.
  if (Anew_QA[0] > A_LIMIT || Anew_QA[0] < -A_LIMIT) return 1;
  const SKP_int32 rc_Q31 = -SKP_LSHIFT(Anew_QA[0], 31 - QA);
  const SKP_int32 rc_mult1_Q30 = (SKP_int32_MAX >> 1) - SKP_SMMUL(rc_Q31, rc_Q31);
  *invGain_Q30 = SKP_LSHIFT(SKP_SMMUL(*invGain_Q30, rc_mult1_Q30), 2);
  return 0;
}

}  // namespace

// Returns 0 for a stable filter, 1 for an unstable one or a bad order; a bad order leaves
// *invGain_Q30 unwritten. The coefficients go into row order & 1, where the recursion starts
// reading.
SKP_int PYXO_SKP_Silk_LPC_inverse_pred_gain(SKP_int32* invGain_Q30, const SKP_int16* A_Q12, SKP_int order) {
  SKP_int32 Atmp_QA[2][SKP_Silk_MAX_ORDER_LPC];
  if (order <= 0 || order > SKP_Silk_MAX_ORDER_LPC) return 1;
  for (SKP_int k = 0; k < order; k++) Atmp_QA[order & 1][k] = SKP_LSHIFT(A_Q12[k], QA - 12);
  return InversePredGainQA(invGain_Q30, Atmp_QA, order);
}

SKP_int PYXO_SKP_Silk_LPC_inverse_pred_gain_Q24(SKP_int32* invGain_Q30, const SKP_int32* A_Q24,
                                                SKP_int order) {
  SKP_int32 Atmp_QA[2][SKP_Silk_MAX_ORDER_LPC];
  if (order <= 0 || order > SKP_Silk_MAX_ORDER_LPC) return 1;
  for (SKP_int k = 0; k < order; k++) Atmp_QA[order & 1][k] = SKP_RSHIFT_ROUND(A_Q24[k], 24 - QA);
  return InversePredGainQA(invGain_Q30, Atmp_QA, order);
}

// Scales ar[i] by chirp^(i + 1), which pulls the poles inwards for a chirp below one. chirp_Q16
// should lie in 0..65536, so that its product with a 16-bit coefficient fits 32 bits.
void PYXO_SKP_Silk_bwexpander(SKP_int16* ar, SKP_int d, SKP_int32 chirp_Q16) {
  if (d <= 0) return;
  const SKP_int32 chirp_minus_one_Q16 = chirp_Q16 - 65536;
  // Rounded products: the bias of a truncating multiply can leave a filter unstable.
  for (SKP_int i = 0; i < d - 1; i++) {
    ar[i] = static_cast<SKP_int16>(SKP_RSHIFT_ROUND(SKP_MUL(chirp_Q16, ar[i]), 16));
    // Next power as c + c x (chirp - 1), whose product stays small enough for 32 bits. With a
    // chirp of 0.5: 32768 - 16384 = 16384, or 0.25.
    chirp_Q16 += SKP_RSHIFT_ROUND(SKP_MUL(chirp_Q16, chirp_minus_one_Q16), 16);
  }
  ar[d - 1] = static_cast<SKP_int16>(SKP_RSHIFT_ROUND(SKP_MUL(chirp_Q16, ar[d - 1]), 16));
}

void PYXO_SKP_Silk_bwexpander_32(SKP_int32* ar, SKP_int d, SKP_int32 chirp_Q16) {
  if (d <= 0) return;
  SKP_int32 tmp_chirp_Q16 = chirp_Q16;
  for (SKP_int i = 0; i < d - 1; i++) {
    ar[i] = SKP_SMULWW(ar[i], tmp_chirp_Q16);
    tmp_chirp_Q16 = SKP_SMULWW(chirp_Q16, tmp_chirp_Q16);
  }
  ar[d - 1] = SKP_SMULWW(ar[d - 1], tmp_chirp_Q16);
}

// Finds one reflection coefficient per pass from the forward and backward errors of the blocks
// together, without correlating across block borders. subfr_length counts the history samples too.
// The energy is returned as *res_nrg with *res_nrg_Q = -rshifts, which may be positive for quiet
// input.
void PYXO_SKP_Silk_burg_modified(SKP_int32* res_nrg, SKP_int* res_nrg_Q, SKP_int32 A_Q16[],
                                 const SKP_int16 x[], SKP_int subfr_length, SKP_int nb_subfr,
                                 SKP_int32 WhiteNoiseFrac_Q32, SKP_int D) {
  constexpr int kQA = 25, kHeadRoom = 2, kMinRshifts = -16, kMaxRshifts = 32 - kQA;
  SKP_int32 C_first_row[SKP_Silk_MAX_ORDER_LPC] = {}, C_last_row[SKP_Silk_MAX_ORDER_LPC];
  SKP_int32 Af_QA[SKP_Silk_MAX_ORDER_LPC] = {};
  SKP_int32 CAf[SKP_Silk_MAX_ORDER_LPC + 1] = {}, CAb[SKP_Silk_MAX_ORDER_LPC + 1] = {};
  if (D > SKP_Silk_MAX_ORDER_LPC) D = SKP_Silk_MAX_ORDER_LPC;

  // Correlations summed over the subframes, scaled to keep kHeadRoom bits.
  SKP_int32 C0;
  SKP_int rshifts;
  PYXO_SKP_Silk_sum_sqr_shift(&C0, &rshifts, x, nb_subfr * subfr_length);
  // The cap of 7 keeps the later shift by 32 - kQA - rshifts from going negative.
  if (rshifts > kMaxRshifts) {
    C0 = SKP_LSHIFT32(C0, rshifts - kMaxRshifts);
    rshifts = kMaxRshifts;
  } else {
    const SKP_int lz = SKP_Silk_CLZ32(C0) - 1;
    // With one leading zero lz is 0 and C0 moves right by 2; with nine, lz is 8 and it moves left
    // by 6. Both end with three: the sign and two spare bits.
    SKP_int extra = kHeadRoom - lz;
    if (extra > 0) {
      extra = SKP_min(extra, kMaxRshifts - rshifts);
      C0 >>= extra;
    } else {
      extra = SKP_max(extra, kMinRshifts - rshifts);
      C0 = SKP_LSHIFT32(C0, -extra);
    }
    rshifts += extra;
  }
  for (SKP_int s = 0; s < nb_subfr; s++) {
    const SKP_int16* x_ptr = x + s * subfr_length;
    for (SKP_int n = 1; n < D + 1; n++) {
      if (rshifts > 0) {
        C_first_row[n - 1] = SKP_ADD32(
            C_first_row[n - 1],
            static_cast<SKP_int32>(
                PYXO_SKP_Silk_inner_prod16_aligned_64(x_ptr, x_ptr + n, subfr_length - n) >> rshifts));
      } else {
        C_first_row[n - 1] = SKP_ADD32(
            C_first_row[n - 1],
            SKP_LSHIFT32(PYXO_SKP_Silk_inner_prod_aligned(x_ptr, x_ptr + n, subfr_length - n), -rshifts));
      }
    }
  }
  memcpy(C_last_row, C_first_row, sizeof(C_last_row));
  // The noise fraction conditions the recursion, and the added 1 keeps the denominator positive on
  // silence, so the coefficients come out zero.
  CAb[0] = CAf[0] = SKP_ADD32(SKP_ADD32(C0, SKP_SMMUL(WhiteNoiseFrac_Q32, C0)), 1);

  for (SKP_int n = 0; n < D; n++) {
    // Update the first and last rows of the correlation matrix and C * Af, C * flipud(Af).
    for (SKP_int s = 0; s < nb_subfr; s++) {
      const SKP_int16* x_ptr = x + s * subfr_length;
      // A sample raised by 16 - rshifts loses 16 bits in the multiply, a net right shift of
      // rshifts. For strong left shifts the raise would grow too large, so the other branch
      // multiplies at full width.
      if (rshifts > -2) {
        const SKP_int32 x1 = -SKP_LSHIFT32(x_ptr[n], 16 - rshifts);
        const SKP_int32 x2 = -SKP_LSHIFT32(x_ptr[subfr_length - n - 1], 16 - rshifts);
        SKP_int32 tmp1 = SKP_LSHIFT32(x_ptr[n], kQA - 16);
        SKP_int32 tmp2 = SKP_LSHIFT32(x_ptr[subfr_length - n - 1], kQA - 16);
        for (SKP_int k = 0; k < n; k++) {
          C_first_row[k] = SKP_SMLAWB(C_first_row[k], x1, x_ptr[n - k - 1]);
          C_last_row[k] = SKP_SMLAWB(C_last_row[k], x2, x_ptr[subfr_length - n + k]);
          tmp1 = SKP_SMLAWB(tmp1, Af_QA[k], x_ptr[n - k - 1]);
          tmp2 = SKP_SMLAWB(tmp2, Af_QA[k], x_ptr[subfr_length - n + k]);
        }
        // tmp1 and tmp2 are the forward and backward prediction errors in Q9; negated here, they
        // make the updates below subtract.
        tmp1 = SKP_LSHIFT32(-tmp1, 32 - kQA - rshifts);
        tmp2 = SKP_LSHIFT32(-tmp2, 32 - kQA - rshifts);
        for (SKP_int k = 0; k <= n; k++) {
          CAf[k] = SKP_SMLAWB(CAf[k], tmp1, x_ptr[n - k]);
          CAb[k] = SKP_SMLAWB(CAb[k], tmp2, x_ptr[subfr_length - n + k - 1]);
        }
      } else {
        const SKP_int32 x1 = -SKP_LSHIFT32(x_ptr[n], -rshifts);
        const SKP_int32 x2 = -SKP_LSHIFT32(x_ptr[subfr_length - n - 1], -rshifts);
        SKP_int32 tmp1 = SKP_LSHIFT32(x_ptr[n], 17);
        SKP_int32 tmp2 = SKP_LSHIFT32(x_ptr[subfr_length - n - 1], 17);
        for (SKP_int k = 0; k < n; k++) {
          C_first_row[k] = SKP_MLA(C_first_row[k], x1, x_ptr[n - k - 1]);
          C_last_row[k] = SKP_MLA(C_last_row[k], x2, x_ptr[subfr_length - n + k]);
          const SKP_int32 Atmp1 = SKP_RSHIFT_ROUND(Af_QA[k], kQA - 17);
          tmp1 = SKP_MLA(tmp1, x_ptr[n - k - 1], Atmp1);
          tmp2 = SKP_MLA(tmp2, x_ptr[subfr_length - n + k], Atmp1);
        }
        tmp1 = -tmp1;
        tmp2 = -tmp2;
        for (SKP_int k = 0; k <= n; k++) {
          CAf[k] = SKP_SMLAWW(CAf[k], tmp1, SKP_LSHIFT32(x_ptr[n - k], -rshifts - 1));
          CAb[k] = SKP_SMLAWW(CAb[k], tmp2, SKP_LSHIFT32(x_ptr[subfr_length - n + k - 1], -rshifts - 1));
        }
      }
    }

    // Numerator and denominator of the next reflection coefficient.
    SKP_int32 tmp1 = C_first_row[n];
    SKP_int32 tmp2 = C_last_row[n];
    SKP_int32 num = 0;
    SKP_int32 nrg = SKP_ADD32(CAb[0], CAf[0]);
    for (SKP_int k = 0; k < n; k++) {
      const SKP_int32 Atmp_QA = Af_QA[k];
      // Raises the coefficient for precision, then undoes it: 0.5 is 2^24 in Q25, lz is 6, the
      // high-word multiply by 2^30 gives a quarter, and the shift left by 1 gives the half.
      const SKP_int lz = SKP_min(32 - kQA, SKP_Silk_CLZ32(SKP_ABS(Atmp_QA)) - 1);
      const SKP_int32 Atmp1 = SKP_LSHIFT32(Atmp_QA, lz);
      tmp1 = SKP_ADD_LSHIFT32(tmp1, SKP_SMMUL(C_last_row[n - k - 1], Atmp1), 32 - kQA - lz);
      tmp2 = SKP_ADD_LSHIFT32(tmp2, SKP_SMMUL(C_first_row[n - k - 1], Atmp1), 32 - kQA - lz);
      num = SKP_ADD_LSHIFT32(num, SKP_SMMUL(CAb[n - k], Atmp1), 32 - kQA - lz);
      nrg = SKP_ADD_LSHIFT32(nrg, SKP_SMMUL(SKP_ADD32(CAb[k + 1], CAf[k + 1]), Atmp1), 32 - kQA - lz);
    }
    CAf[n + 1] = tmp1;
    CAb[n + 1] = tmp2;
    // Adds the term of the filter's leading 1, which the loop over Af_QA leaves out.
    num = SKP_ADD32(num, tmp2);
    num = SKP_LSHIFT32(-num, 1);

    SKP_int32 rc_Q31;
    // The strict test implies a positive nrg and a ratio below one, so the quotient fits Q31.
    if (SKP_ABS(num) < nrg) {
      rc_Q31 = PYXO_SKP_Silk_DIV32_varQ(num, nrg, 31);
    } else {
      // Negative energy or a ratio at or above one: the remaining coefficients stay zero.
      memset(&Af_QA[n], 0, static_cast<size_t>(D - n) * sizeof(SKP_int32));
      // The closing sum can still run to D, since the zeroed coefficients cancel the unfinished
      // entries.
      break;
    }

    // Works inwards from both ends. For n = 3 it pairs 0 with 2, then 1 with itself; reading a and
    // b first makes the middle entry come out right.
    for (SKP_int k = 0; k < (n + 1) >> 1; k++) {
      const SKP_int32 a = Af_QA[k];
      const SKP_int32 b = Af_QA[n - k - 1];
      Af_QA[k] = SKP_ADD_LSHIFT32(a, SKP_SMMUL(b, rc_Q31), 1);
      Af_QA[n - k - 1] = SKP_ADD_LSHIFT32(b, SKP_SMMUL(a, rc_Q31), 1);
    }
    Af_QA[n] = rc_Q31 >> (31 - kQA);

    for (SKP_int k = 0; k <= n + 1; k++) {
      const SKP_int32 a = CAf[k];
      const SKP_int32 b = CAb[n - k + 1];
      CAf[k] = SKP_ADD_LSHIFT32(a, SKP_SMMUL(b, rc_Q31), 1);
      CAb[n - k + 1] = SKP_ADD_LSHIFT32(b, SKP_SMMUL(a, rc_Q31), 1);
    }
  }

  // Residual energy.
  SKP_int32 nrg = CAf[0];
  // Gathers 1 plus the squared coefficients, the filter's gain on white noise, so the noise added
  // to C0 can be taken off the energy at the end.
  SKP_int32 tmp1 = 1 << 16;
  for (SKP_int k = 0; k < D; k++) {
    const SKP_int32 Atmp1 = SKP_RSHIFT_ROUND(Af_QA[k], kQA - 16);
    nrg = SKP_SMLAWW(nrg, CAf[k + 1], Atmp1);
    tmp1 = SKP_SMLAWW(tmp1, Atmp1, Atmp1);
    // Af_QA is the error filter; the sign change turns it into predictor coefficients.
    A_Q16[k] = -Atmp1;
  }
  *res_nrg = SKP_SMLAWW(nrg, SKP_SMMUL(WhiteNoiseFrac_Q32, C0), -tmp1);
  *res_nrg_Q = -rshifts;
}

// Evaluates the quadratic form at half scale and doubles it in the last shift. The result lies in
// 1..SKP_int32_MAX >> 1, with 1 also standing for a bad D.
SKP_int32 PYXO_SKP_Silk_residual_energy16_covar_FIX(const SKP_int16* c, const SKP_int32* wXX,
                                                    const SKP_int32* wXx, SKP_int32 wxx, SKP_int D,
                                                    SKP_int cQ) {
  SKP_int cn[MAX_MATRIX_SIZE];
  if (D <= 0 || D > MAX_MATRIX_SIZE) return 1;
  SKP_int lshifts = 16 - cQ;
  SKP_int Qxtra = lshifts;
  SKP_int32 c_max = 0;
  for (SKP_int i = 0; i < D; i++) c_max = SKP_max(c_max, SKP_ABS(c[i]));
  // Raises the coefficients as far as 16 bits allow: a c_max of 8192 has 18 leading zeros, so one
  // extra bit. The next bound does the same for the matrix sums.
  Qxtra = SKP_min(Qxtra, SKP_Silk_CLZ32(c_max) - 17);
  const SKP_int32 w_max = SKP_max(wXX[0], wXX[D * D - 1]);
  Qxtra = SKP_min(Qxtra, SKP_Silk_CLZ32(SKP_MUL(D, SKP_SMULWB(w_max, c_max) >> 4)) - 5);
  Qxtra = SKP_max(Qxtra, 0);
  for (SKP_int i = 0; i < D; i++) cn[i] = SKP_LSHIFT(c[i], Qxtra);
  lshifts -= Qxtra;
  // wxx - 2 wXx' c + c' wXX c, with wXX symmetric.
  SKP_int32 tmp = 0;
  for (SKP_int i = 0; i < D; i++) tmp = SKP_SMLAWB(tmp, wXx[i], cn[i]);
  SKP_int32 nrg = SKP_SUB32(wxx >> (1 + lshifts), tmp);
  SKP_int32 tmp2 = 0;
  for (SKP_int i = 0; i < D; i++) {
    tmp = 0;
    const SKP_int32* pRow = &wXX[i * D];
    // Symmetry lets the upper triangle count once and the diagonal by half, giving half of c' wXX
    // c.
    for (SKP_int j = i + 1; j < D; j++) tmp = SKP_SMLAWB(tmp, pRow[j], cn[j]);
    tmp = SKP_SMLAWB(tmp, pRow[i] >> 1, cn[i]);
    tmp2 = SKP_SMLAWB(tmp2, tmp, cn[i]);
  }
  nrg = SKP_ADD_LSHIFT32(nrg, tmp2, lshifts);
  // One bit stays free: the energies of two halves are added for the interpolation.
  if (nrg < 1) return 1;
  if (nrg > (SKP_int32_MAX >> (lshifts + 2))) return SKP_int32_MAX >> 1;
  return SKP_LSHIFT(nrg, lshifts + 1);
}

// x holds NB_SUBFR blocks of LPC_order history samples plus a subframe; a_Q12[0] filters the first
// half, a_Q12[1] the second. Bad sizes return with the outputs untouched.
void PYXO_SKP_Silk_residual_energy_FIX(SKP_int32 nrgs[NB_SUBFR], SKP_int nrgsQ[NB_SUBFR], const SKP_int16 x[],
                                       const SKP_int16 a_Q12[2][MAX_LPC_ORDER],
                                       const SKP_int32 gains[NB_SUBFR], SKP_int subfr_length,
                                       SKP_int LPC_order) {
  SKP_int16 LPC_res[(MAX_FRAME_LENGTH + NB_SUBFR * MAX_LPC_ORDER) / 2];
  SKP_int16 S[MAX_LPC_ORDER];
  const SKP_int offset = LPC_order + subfr_length;
  if (LPC_order <= 0 || LPC_order > MAX_LPC_ORDER ||
      (NB_SUBFR >> 1) * offset > static_cast<SKP_int>(sizeof LPC_res / 2))
    return;
  const SKP_int16* x_ptr = x;
  // Residual of each frame half (with its preceding samples), then the subframe energies.
  for (int i = 0; i < 2; i++) {
    memset(S, 0, sizeof S);
    PYXO_SKP_Silk_LPC_analysis_filter(x_ptr, a_Q12[i], S, LPC_res, (NB_SUBFR >> 1) * offset, LPC_order);
    const SKP_int16* res_ptr = LPC_res + LPC_order;
    for (int j = 0; j < (NB_SUBFR >> 1); j++) {
      SKP_int rshift;
      PYXO_SKP_Silk_sum_sqr_shift(&nrgs[i * (NB_SUBFR >> 1) + j], &rshift, res_ptr, subfr_length);
      nrgsQ[i * (NB_SUBFR >> 1) + j] = -rshift;
      // Steps over the next block's history outputs too, where the filter state still holds
      // samples of the block before.
      res_ptr += offset;
    }
    x_ptr += (NB_SUBFR >> 1) * offset;
  }
  // Times the squared gains, both brought to full scale first.
  for (int i = 0; i < NB_SUBFR; i++) {
    // The Q records the shifts: energy 1024 (lz1 20) and gain 65536 (lz2 14) give 2^26 with Q 20 +
    // 28 - 64 = -16, which is 2^42, or 1024 x 65536^2.
    const SKP_int lz1 = SKP_Silk_CLZ32(nrgs[i]) - 1;
    const SKP_int lz2 = SKP_Silk_CLZ32(gains[i]) - 1;
    SKP_int32 tmp32 = SKP_LSHIFT32(gains[i], lz2);
    tmp32 = SKP_SMMUL(tmp32, tmp32);
    nrgs[i] = SKP_SMMUL(tmp32, SKP_LSHIFT32(nrgs[i], lz1));
    nrgsQ[i] += lz1 + 2 * lz2 - 32 - 32;
  }
}
