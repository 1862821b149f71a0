// pyxo_skp_silk_nsq_private.h: the pieces the plain and the delayed-decision quantisers share.
// Threads: pure functions.
#pragma once

#include "silk/pyxo_skp_silk_nsq.h"
#include "silk/pyxo_skp_silk_typedef.h"

namespace silk_nsq {
// The pulse of a residual with its offset removed (Q10), under the dead zone of lambda.
SKP_int32 quantise_Q10(SKP_int32 r_Q10, SKP_int lambda_Q10, SKP_int offset_Q10);
// Prediction error of the reconstruction with the subframe's LPC coefficients, for the LTP history.
void rewhiten(const SKP_int16* xq_hist, SKP_int16* sLTP, SKP_int ltp_mem_length, SKP_int lag,
              const SKP_int16* A_Q12, SKP_int LPC_order);
// 2^32 / gain, limited as the decoder limits it (below 2^15): the inverse the histories follow.
SKP_int32 inverse_gain_Q16(SKP_int32 gain_Q16);
// The subframe's input divided by its gain (Q10).
void scale_input(const SKP_int16 x[], SKP_int32 x_sc_Q10[], SKP_int32 gain_Q16, SKP_int length);
SKP_int32 harmonic_Q14(const SKP_int32* p_Q10, SKP_int harm_gain_Q14);
SKP_int32 ltp_pred_Q14(const SKP_int32* p_Q16, const SKP_int16* B_Q14);
SKP_int32 lpc_pred_Q10(const SKP_int32* last_Q14, const SKP_int16* A_Q12, SKP_int order);
// Brings the LTP histories to a subframe's inverse gain: re-whitened samples are scaled by it (and by
// the LTP scale on the first subframe); when the gain changed, the shaping history, and on voiced
// frames the kept prediction history, by the change, which is handed back in adj_Q16 for the
// caller's own filter states. Returns whether the gain changed.
bool rescale_ltp_history(SKP_Silk_nsq_state* NSQ, const SKP_int16 sLTP[], SKP_int32 sLTP_Q16[],
                         SKP_int32 inv_gain_Q16, bool first_subframe, SKP_int LTP_scale_Q14, SKP_int sigtype,
                         SKP_int lag, SKP_int ltp_mem_length, SKP_int32* adj_Q16);
}  // namespace silk_nsq
