// pyxo_skp_silk_ltp_analysis.cpp: LTP analysis. Correlations of a subframe share one right shift
// with its energy, so the solution and the residual energy live in that subframe's scale; what is
// compared across subframes is brought back to a common scale in 64 bits.
#include "silk/pyxo_skp_silk_ltp_analysis.h"

#include <algorithm>

#include "silk/pyxo_skp_silk_macros.h"

namespace {

constexpr SKP_int kHeadRoom = 2;
constexpr SKP_int32 kRegularisation_Q16 = 218;  // 0.01 / 3
constexpr SKP_int32 kSmoothing_Q16 = 6553;      // 0.1
constexpr SKP_int32 kMinTap_Q14 = 1638;         // 0.1
constexpr SKP_int32 kTapMin_Q14 = -16000;
constexpr SKP_int32 kTapMax_Q14 = 28000;

}  // namespace

SKP_int PYXO_SKP_Silk_find_LTP_FIX(SKP_int16 b_Q14[NB_SUBFR * LTP_ORDER],
                                   SKP_int32 WLTP[NB_SUBFR * LTP_ORDER * LTP_ORDER],
                                   SKP_int* LTPredCodGain_Q7, const SKP_int16 r_first[],
                                   const SKP_int16 r_last[], const SKP_int lag[NB_SUBFR],
                                   const SKP_int32 Wght_Q15[NB_SUBFR], SKP_int subfr_length) {
  if (subfr_length < 40 || subfr_length > 120) return -1;
  const SKP_int kHz = subfr_length / 5;
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    if (lag[k] < 2 * kHz || lag[k] > 18 * kHz) return -1;
  }
  constexpr SKP_int kTaps2 = LTP_ORDER * LTP_ORDER;
  SKP_int32 rr[NB_SUBFR], nrg[NB_SUBFR];
  SKP_int shifts[NB_SUBFR];
  SKP_int32 w_Q16[NB_SUBFR];
  SKP_int32 d_Q14[NB_SUBFR];
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    const SKP_int16* r_ptr = (k < 2 ? r_first : r_last) + k * subfr_length;
    const SKP_int16* lag_ptr = r_ptr - (lag[k] + LTP_ORDER / 2);
    SKP_int32* W = WLTP + k * kTaps2;
    SKP_int16* b = b_Q14 + k * LTP_ORDER;

    SKP_int rr_shift;
    PYXO_SKP_Silk_sum_sqr_shift(&rr[k], &rr_shift, r_ptr, subfr_length);
    const SKP_int lz = SKP_Silk_CLZ32(rr[k]);
    if (lz < kHeadRoom) {
      rr[k] = SKP_RSHIFT_ROUND(rr[k], kHeadRoom - lz);
      rr_shift += kHeadRoom - lz;
    }
    SKP_int rshifts = rr_shift;
    PYXO_SKP_Silk_corrMatrix_FIX(lag_ptr, subfr_length, LTP_ORDER, kHeadRoom, W, &rshifts);
    SKP_int32 Rr[LTP_ORDER];
    PYXO_SKP_Silk_corrVector_FIX(lag_ptr, r_ptr, subfr_length, LTP_ORDER, Rr, rshifts);
    if (rshifts > rr_shift) rr[k] >>= rshifts - rr_shift;
    shifts[k] = rshifts;

    const SKP_int64 regu = 1 + ((SKP_int64(rr[k]) * kRegularisation_Q16) >> 16) +
                           ((SKP_int64(W[0]) * kRegularisation_Q16) >> 16) +
                           ((SKP_int64(W[kTaps2 - 1]) * kRegularisation_Q16) >> 16);
    PYXO_SKP_Silk_regularize_correlations_FIX(W, &rr[k], static_cast<SKP_int32>(regu), LTP_ORDER);
    SKP_int32 b_Q16[LTP_ORDER];
    PYXO_SKP_Silk_solve_LDL_FIX(W, LTP_ORDER, Rr, b_Q16);
    PYXO_SKP_Silk_fit_LTP(b_Q16, b);
    nrg[k] = SKP_max(PYXO_SKP_Silk_residual_energy16_covar_FIX(b, W, Rr, rr[k], LTP_ORDER, 14), 0);

    // Weighting matrix: the correlations over the weighted prediction error plus a floor of
    // 0.01 per sample, the floor taken into this subframe's scale.
    const SKP_int64 floor = (SKP_int64(subfr_length) * 655 << 15 >> 16) >> SKP_min(rshifts, 62);
    const SKP_int64 den = std::max<SKP_int64>(SKP_int64(nrg[k]) * Wght_Q15[k] + floor, 1);
    // W x weight / den in Q18, exact in 128 bits and saturated: the scale cannot wrap.
    for (SKP_int i = 0; i < kTaps2; i++) {
      const __int128 v = static_cast<__int128>(W[i]) * (1 << 18) * Wght_Q15[k] / den;
      W[i] =
          v > SKP_int32_MAX ? SKP_int32_MAX : (v < SKP_int32_MIN ? SKP_int32_MIN : static_cast<SKP_int32>(v));
    }
    w_Q16[k] = W[LTP_ORDER * (LTP_ORDER / 2) + LTP_ORDER / 2] >> 2;

    SKP_int32 sum = 0;
    for (SKP_int i = 0; i < LTP_ORDER; i++) sum += b[i];
    d_Q14[k] = sum;
  }

  // Coding gain: weighted input energy over weighted prediction error, in a common scale.
  SKP_int64 num = 0, den = 0;
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    const SKP_int s = SKP_min(shifts[k], 24);
    num += (SKP_int64(rr[k]) << s) * Wght_Q15[k];
    den += (SKP_int64(nrg[k]) << s) * Wght_Q15[k];
  }
  while (num >= (SKP_int64(1) << 46) || den >= (SKP_int64(1) << 46)) {
    num >>= 1;
    den >>= 1;
  }
  den = std::max<SKP_int64>(den, 1);
  const SKP_int64 ratio_Q16 = std::min<SKP_int64>(std::max<SKP_int64>((num << 16) / den, 1), SKP_int32_MAX);
  *LTPredCodGain_Q7 = 3 * (PYXO_SKP_Silk_lin2log(static_cast<SKP_int32>(ratio_Q16)) - 2048);

  // Smoothing: each subframe's tap sum moves towards the weighted mean sum, the less the more
  // reliable the subframe.
  SKP_int64 wsum = 0, wd = 0;
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    wsum += w_Q16[k];
    wd += SKP_int64(w_Q16[k]) * d_Q14[k];
  }
  const SKP_int64 m_Q14 = wd / (wsum + 66);  // + 0.001 in Q16
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    SKP_int16* b = b_Q14 + k * LTP_ORDER;
    const SKP_int64 factor_Q16 = (SKP_int64(kSmoothing_Q16) << 16) / (kSmoothing_Q16 + SKP_int64(w_Q16[k]));
    const SKP_int64 g_Q14 = ((m_Q14 - d_Q14[k]) * factor_Q16) >> 16;
    SKP_int64 total = 0;
    for (SKP_int i = 0; i < LTP_ORDER; i++) total += std::max<SKP_int32>(b[i], kMinTap_Q14);
    for (SKP_int i = 0; i < LTP_ORDER; i++) {
      const SKP_int64 v = b[i] + (g_Q14 * std::max<SKP_int32>(b[i], kMinTap_Q14)) / total;
      b[i] = static_cast<SKP_int16>(v < kTapMin_Q14 ? kTapMin_Q14 : (v > kTapMax_Q14 ? kTapMax_Q14 : v));
    }
  }
  return 0;
}
