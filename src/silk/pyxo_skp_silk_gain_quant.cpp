// pyxo_skp_silk_gain_quant.cpp: gain quantiser and dequantiser.
#include "silk/pyxo_skp_silk_gain_quant.h"

#include "silk/pyxo_skp_silk_macros.h"

namespace {

// The gain of a running index; indices past the top level keep the top gain.
SKP_int32 GainOfIndex(SKP_int ind) {
  return PYXO_SKP_Silk_log2lin(SKP_min(SKP_SMULWB(GAIN_QUANT_INV_SCALE_Q16, ind), GAIN_QUANT_MAX_LOG_Q7) +
                               GAIN_QUANT_OFFSET_Q7);
}

}  // namespace

void PYXO_SKP_Silk_gains_quant(SKP_int ind[NB_SUBFR], SKP_int32 gain_Q16[NB_SUBFR], SKP_int* prev_ind,
                               SKP_int conditional) {
  // The running index stays on the table; one from outside it (a caller's own state) is brought
  // back first so that the limits below hold.
  *prev_ind = SKP_LIMIT(*prev_ind, 0, N_LEVELS_QGAIN - 1);
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    ind[k] = SKP_SMULWB(GAIN_QUANT_SCALE_Q16, PYXO_SKP_Silk_lin2log(gain_Q16[k]) - GAIN_QUANT_OFFSET_Q7);
    // Round towards the previous index: a gain hovering between two levels keeps its index.
    if (ind[k] < *prev_ind) ind[k]++;
    if (k == 0 && conditional == 0) {
      ind[k] = SKP_LIMIT(ind[k], 0, N_LEVELS_QGAIN - 1);
      ind[k] = SKP_max(ind[k], *prev_ind + MIN_DELTA_GAIN_QUANT);
      *prev_ind = ind[k];
    } else {
      // The change is also cut where it would take the running index off the table: the coded
      // symbol alone would stay in range, but the gains would climb past the top level (or sink
      // below the lowest) for as long as the extreme lasts.
      ind[k] = SKP_LIMIT(ind[k] - *prev_ind, SKP_max(MIN_DELTA_GAIN_QUANT, -*prev_ind),
                         SKP_min(MAX_DELTA_GAIN_QUANT, N_LEVELS_QGAIN - 1 - *prev_ind));
      *prev_ind += ind[k];
      ind[k] -= MIN_DELTA_GAIN_QUANT;
    }
    gain_Q16[k] = GainOfIndex(*prev_ind);
  }
}

void PYXO_SKP_Silk_gains_dequant(SKP_int32 gain_Q16[NB_SUBFR], const SKP_int ind[NB_SUBFR], SKP_int* prev_ind,
                                 SKP_int conditional) {
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    if (k == 0 && conditional == 0) {
      *prev_ind = ind[k];
    } else {
      *prev_ind += ind[k] + MIN_DELTA_GAIN_QUANT;
    }
    gain_Q16[k] = GainOfIndex(*prev_ind);
  }
}
