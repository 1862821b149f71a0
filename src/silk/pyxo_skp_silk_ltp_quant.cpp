// pyxo_skp_silk_ltp_quant.cpp: LTP codebook search and LTP scale. The weighted error is taken in
// 64 bits with two 16-bit steps down (Q46 -> Q14), so no weighting matrix or tap difference can wrap
// it; every cost saturates below the 32-bit maximum.
#include "silk/pyxo_skp_silk_ltp_quant.h"

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_tables.h"

namespace {

// Quantises the pitch taps of a frame and sets the scale index for the LTP state. For each
// codebook the gain quantiser runs the weighted vector search once per subframe, adds the four
// costs with saturation and remembers the indices of the cheapest codebook. After that loop it
// overwrites the taps with the chosen vectors, so each codebook is measured against the
// unquantised input. The scale control is separate: it carries two gain values from call to call,
// so its calls must follow frame order.
inline SKP_int32 AddPosSat32(SKP_int32 a, SKP_int32 b) {
  const SKP_int64 s = static_cast<SKP_int64>(a) + b;
  return s > SKP_int32_MAX ? SKP_int32_MAX : static_cast<SKP_int32>(s);
}

}  // namespace

// Exhaustive search over L vectors of five taps. If L is 0, or every cost saturates, index 0 and
// the maximum cost set at the start remain.
void PYXO_SKP_Silk_VQ_WMat_EC_FIX(SKP_int* ind, SKP_int32* rate_dist_Q14, const SKP_int16* in_Q14,
                                  const SKP_int32* W_Q18, const SKP_int16* cb_Q14, const SKP_int16* cl_Q6,
                                  SKP_int mu_Q8, SKP_int L) {
  *rate_dist_Q14 = SKP_int32_MAX;
  *ind = 0;
  const SKP_int16* cb_row = cb_Q14;
  for (SKP_int k = 0; k < L; k++, cb_row += LTP_ORDER) {
    SKP_int32 diff_Q14[LTP_ORDER];
    // Widened to 32 bits first, because two 16-bit taps can differ by up to 65535.
    for (SKP_int i = 0; i < LTP_ORDER; i++) diff_Q14[i] = static_cast<SKP_int32>(in_Q14[i]) - cb_row[i];
    // d' W d: per row (W d)_i >> 16, times d_i, summed, >> 16.
    SKP_int64 err = 0;
    for (SKP_int i = 0; i < LTP_ORDER; i++) {
      SKP_int64 row = 0;
      for (SKP_int j = 0; j < LTP_ORDER; j++)
        row += static_cast<SKP_int64>(W_Q18[i * LTP_ORDER + j]) * diff_Q14[j];
      // Q18 times Q14 is Q32, the first shift gives Q16, the second difference Q30 and the last
      // shift Q14. For a weight of 1.0 (262144) and a difference of 1.0 (16384), row >> 16 is
      // 65536, the product is 2^30 and err ends as 16384, which is 1.0.
      err += (row >> 16) * diff_Q14[i];
    }
    err >>= 16;
    // Q8 times Q6 is already Q14, so the rate adds to the error unshifted: mu 128 (0.5) and length
    // 192 (3.0) give 24576, which is 1.5.
    SKP_int64 sum_Q14 = static_cast<SKP_int64>(mu_Q8) * cl_Q6[k] + err;
    if (sum_Q14 > SKP_int32_MAX) sum_Q14 = SKP_int32_MAX;
    if (sum_Q14 < 0) sum_Q14 = 0;  // a rounding below zero of a semi-definite form
    if (sum_Q14 < *rate_dist_Q14) {
      *rate_dist_Q14 = static_cast<SKP_int32>(sum_Q14);
      *ind = k;
    }
  }
}

void PYXO_SKP_Silk_quant_LTP_gains_FIX(SKP_int16 B_Q14[NB_SUBFR * LTP_ORDER], SKP_int cbk_index[NB_SUBFR],
                                       SKP_int* periodicity_index,
                                       const SKP_int32 W_Q18[NB_SUBFR * LTP_ORDER * LTP_ORDER], SKP_int mu_Q8,
                                       SKP_int low_complexity) {
  SKP_int32 min_rate_dist_Q14 = SKP_int32_MAX;
  *periodicity_index = 0;
  for (SKP_int j = 0; j < NB_SUBFR; j++) cbk_index[j] = 0;
  for (SKP_int k = 0; k < NB_LTP_CBKS; k++) {
    const SKP_int16* cl_ptr = PYXO_SKP_Silk_LTP_gain_BITS_Q6_ptrs[k];
    const SKP_int16* cbk_ptr = PYXO_SKP_Silk_LTP_vq_ptrs_Q14[k];
    const SKP_int cbk_size = PYXO_SKP_Silk_LTP_vq_sizes[k];
    SKP_int temp_idx[NB_SUBFR];
    SKP_int32 rate_dist_Q14 = 0;
    for (SKP_int j = 0; j < NB_SUBFR; j++) {
      SKP_int32 rate_dist_subfr = 0;
      // The index goes to temp_idx because this codebook may still lose to an earlier one on the
      // frame's sum.
      PYXO_SKP_Silk_VQ_WMat_EC_FIX(&temp_idx[j], &rate_dist_subfr, &B_Q14[j * LTP_ORDER],
                                   &W_Q18[j * LTP_ORDER * LTP_ORDER], cbk_ptr, cl_ptr, mu_Q8, cbk_size);
      rate_dist_Q14 = AddPosSat32(rate_dist_Q14, rate_dist_subfr);
    }
    // Kept below the start value, so the first codebook always counts as a candidate.
    rate_dist_Q14 = SKP_min(SKP_int32_MAX - 1, rate_dist_Q14);
    // Strictly less, so on equal sums the lower codebook number stays.
    if (rate_dist_Q14 < min_rate_dist_Q14) {
      min_rate_dist_Q14 = rate_dist_Q14;
      for (SKP_int j = 0; j < NB_SUBFR; j++) cbk_index[j] = temp_idx[j];
      *periodicity_index = k;
    }
    // Tested after the update above. An earlier codebook with an equal or lower sum would already
    // have ended the loop, so the codebook that stops the search is also the best so far.
    if (low_complexity && rate_dist_Q14 < PYXO_SKP_Silk_LTP_gain_middle_avg_RD_Q14) break;
  }
  const SKP_int16* cbk_ptr = PYXO_SKP_Silk_LTP_vq_ptrs_Q14[*periodicity_index];
  for (SKP_int j = 0; j < NB_SUBFR; j++) {
    for (SKP_int i = 0; i < LTP_ORDER; i++) B_Q14[j * LTP_ORDER + i] = cbk_ptr[cbk_index[j] * LTP_ORDER + i];
  }
}

void PYXO_SKP_Silk_LTP_scale_ctrl_FIX(SKP_Silk_LTP_scale_state* st, SKP_int LTPredCodGain_Q7,
                                      SKP_int PacketLoss_perc, SKP_int nFramesPerPacket,
                                      SKP_int first_frame_of_packet, SKP_int* LTP_scaleIndex,
                                      SKP_int* LTP_scale_Q14) {
  // The coding gain's rise over the previous frame, decaying by half per frame.
  st->HPLTPredCodGain_Q7 =
      SKP_max(LTPredCodGain_Q7 - st->prevLTPredCodGain_Q7, 0) + SKP_RSHIFT_ROUND(st->HPLTPredCodGain_Q7, 1);
  // Must follow the line above it, which needs the old gain. With gain 640, previous gain 384 and
  // old high-pass value 100, the new value is 256 + 50 = 306.
  st->prevLTPredCodGain_Q7 = LTPredCodGain_Q7;
  const SKP_int32 g_out_Q5 =
      SKP_RSHIFT_ROUND(SKP_RSHIFT(LTPredCodGain_Q7, 1) + SKP_RSHIFT(st->HPLTPredCodGain_Q7, 1), 3);
  // Gain 640 and high-pass value 306 give 320 + 153 = 473, rounded down by 3 bits to 59. The
  // offset 3 << 5 is 3.0 in Q5, so the sigmoid's argument is 59 - 96 = -37.
  const SKP_int32 g_limit_Q15 = PYXO_SKP_Silk_sigm_Q15(g_out_Q5 - (3 << 5));
  *LTP_scaleIndex = 0;
  if (first_frame_of_packet) {
    const SKP_int32 last = LTP_SCALE_THRESHOLDS - 1;
    // Summed in 64 bits so that large inputs cannot overflow before the clamp. Loss 10 with 2
    // frames per packet gives entry 11, or the last entry if the table is shorter.
    const SKP_int64 loss = static_cast<SKP_int64>(PacketLoss_perc) + nFramesPerPacket - 1;
    const SKP_int32 r = loss < 0 ? 0 : (loss > last ? last : static_cast<SKP_int32>(loss));
    if (g_limit_Q15 > PYXO_SKP_Silk_LTPScaleThresholds_Q15[r]) {
      *LTP_scaleIndex = 2;
    } else if (g_limit_Q15 > PYXO_SKP_Silk_LTPScaleThresholds_Q15[SKP_min(r + 1, last)]) {
      *LTP_scaleIndex = 1;
    }
  }
  *LTP_scale_Q14 = PYXO_SKP_Silk_LTPScales_table_Q14[*LTP_scaleIndex];
}
