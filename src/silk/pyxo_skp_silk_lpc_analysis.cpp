// pyxo_skp_silk_lpc_analysis.cpp: LPC analysis with the interpolation search. Energies travel with
// their Q (negative right shifts), aligned before they are compared or subtracted.
#include "silk/pyxo_skp_silk_lpc_analysis.h"

#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

// Sizes the residual buffer of the search, so the size check on entry must keep to it.
constexpr int kMaxSubfrLength = 120;  // 5 ms at 24 kHz

}  // namespace

// Fits the whole frame first, then the second half alone, and tests whether the first half is
// predicted better by NLSFs interpolated between the previous frame's and the second half's.
// NLSF_Q15 ends up with the second half's set if a factor wins, otherwise the whole frame's.
SKP_int PYXO_SKP_Silk_find_LPC_FIX(SKP_int NLSF_Q15[], SKP_int* interpIndex, const SKP_int prev_NLSFq_Q15[],
                                   SKP_int useInterpolatedNLSFs, SKP_int LPC_order, const SKP_int16 x[],
                                   SKP_int subfr_length) {
  if ((LPC_order != 10 && LPC_order != 16) || subfr_length < LPC_order || subfr_length > kMaxSubfrLength)
    return -1;
  const SKP_int sub = subfr_length + LPC_order;

  SKP_int32 a_Q16[MAX_LPC_ORDER];
  SKP_int32 res_nrg;
  SKP_int res_nrg_Q;
  PYXO_SKP_Silk_burg_modified(&res_nrg, &res_nrg_Q, a_Q16, x, sub, NB_SUBFR, FIND_LPC_WHITE_NOISE_FRAC_Q32,
                              LPC_order);
  PYXO_SKP_Silk_bwexpander_32(a_Q16, LPC_order, FIND_LPC_CHIRP_Q16);
  *interpIndex = NLSF_INTERP_NONE;

  if (useInterpolatedNLSFs) {
    // The second half alone; the full-frame energy less the second half's is the first half's.
    SKP_int32 a_tmp_Q16[MAX_LPC_ORDER];
    SKP_int32 res_tmp_nrg;
    SKP_int res_tmp_nrg_Q;
    PYXO_SKP_Silk_burg_modified(&res_tmp_nrg, &res_tmp_nrg_Q, a_tmp_Q16, x + 2 * sub, sub, 2,
                                FIND_LPC_WHITE_NOISE_FRAC_Q32, LPC_order);
    PYXO_SKP_Silk_bwexpander_32(a_tmp_Q16, LPC_order, FIND_LPC_CHIRP_Q16);
    // The finer energy is shifted down to the coarser scale: Q -1 against -3 gives 2, so the
    // second half's energy moves right by 2. Shifts of 32 or more are undefined in C++, hence the
    // guards.
    const SKP_int shift = res_tmp_nrg_Q - res_nrg_Q;
    if (shift >= 0) {
      if (shift < 32) res_nrg = res_nrg - (res_tmp_nrg >> shift);
    } else {
      res_nrg = (-shift < 32 ? res_nrg >> -shift : 0) - res_tmp_nrg;
      res_nrg_Q = res_tmp_nrg_Q;
    }
    PYXO_SKP_Silk_A2NLSF(NLSF_Q15, a_tmp_Q16, LPC_order);

    SKP_int16 LPC_res[2 * (kMaxSubfrLength + MAX_LPC_ORDER)];
    // A factor must be strictly lower than the best so far, so on a tie the higher one, tried
    // earlier, stays.
    for (SKP_int k = 3; k >= 0; k--) {
      SKP_int NLSF0_Q15[MAX_LPC_ORDER];
      SKP_int16 a_tmp_Q12[MAX_LPC_ORDER];
      PYXO_SKP_Silk_interpolate(NLSF0_Q15, prev_NLSFq_Q15, NLSF_Q15, k, LPC_order);
      PYXO_SKP_Silk_NLSF2A_stable(a_tmp_Q12, NLSF0_Q15, LPC_order);
      SKP_int16 S[MAX_LPC_ORDER] = {};
      PYXO_SKP_Silk_LPC_analysis_filter(x, a_tmp_Q12, S, LPC_res, 2 * sub, LPC_order);
      // The first order outputs of each subframe ran on the filter's start-up: skip them.
      SKP_int32 res_nrg0, res_nrg1;
      SKP_int rshift0, rshift1;
      PYXO_SKP_Silk_sum_sqr_shift(&res_nrg0, &rshift0, LPC_res + LPC_order, subfr_length);
      PYXO_SKP_Silk_sum_sqr_shift(&res_nrg1, &rshift1, LPC_res + LPC_order + sub, subfr_length);
      SKP_int res_nrg_interp_Q;
      // The larger right shift wins: with shifts 3 and 1, res_nrg1 moves right by 2 and the sum
      // has Q -3.
      const SKP_int s = rshift0 - rshift1;
      if (s >= 0) {
        res_nrg1 >>= s;
        res_nrg_interp_Q = -rshift0;
      } else {
        res_nrg0 >>= -s;
        res_nrg_interp_Q = -rshift1;
      }
      const SKP_int32 res_nrg_interp = SKP_ADD32(res_nrg0, res_nrg1);  // each below 2^30
      // The difference taken above can be negative through rounding; no candidate is then lower
      // and the whole-frame fit stays.
      const SKP_int d = res_nrg_interp_Q - res_nrg_Q;
      bool lower;
      if (d >= 0) {
        lower = d < 32 ? (res_nrg_interp >> d) < res_nrg : 0 < res_nrg;
      } else {
        lower = -d < 32 ? res_nrg_interp < (res_nrg >> -d) : false;
      }
      if (lower) {
        res_nrg = res_nrg_interp;
        res_nrg_Q = res_nrg_interp_Q;
        *interpIndex = k;
      }
    }
  }
  // Replaces the second half's NLSFs, written above as the search's end point.
  if (*interpIndex == NLSF_INTERP_NONE) {
    PYXO_SKP_Silk_A2NLSF(NLSF_Q15, a_Q16, LPC_order);
  }
  return 0;
}
