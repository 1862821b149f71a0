// pyxo_skp_silk_gain_quant.h: the quantiser of the four subframe gains: 64 levels spaced evenly in
// the log domain over about 6 to 86 dB, coded against a running index. A packet's first frame codes
// its first subframe alone; every other subframe codes its change, -4 ... +40 levels.
// Threads: pure functions over caller buffers.
#pragma once

#include "silk/pyxo_skp_silk_sigproc_fix.h"
#include "silk/pyxo_skp_silk_tables.h"

constexpr SKP_int32 GAIN_QUANT_OFFSET_Q7 = 2176;         // log2 of the lowest level, Q7
constexpr SKP_int32 GAIN_QUANT_SCALE_Q16 = 2420;         // levels per log2 step (Q7 in, Q16)
constexpr SKP_int32 GAIN_QUANT_INV_SCALE_Q16 = 1774673;  // 27 x 65536 + 5201: log2 (Q7) per level
constexpr SKP_int32 GAIN_QUANT_MAX_LOG_Q7 = 1791;        // above the offset

// Quantises gain_Q16 in place, writes the coded indices and advances prev_ind, which stays within
// 0 ... 63. conditional 0 codes subframe 0 alone (0 ... 63, at least prev_ind - 4); else every index
// is the change + 4.
void PYXO_SKP_Silk_gains_quant(SKP_int ind[NB_SUBFR], SKP_int32 gain_Q16[NB_SUBFR], SKP_int* prev_ind,
                               SKP_int conditional);

// The gains of coded indices; advances prev_ind as the quantiser did.
void PYXO_SKP_Silk_gains_dequant(SKP_int32 gain_Q16[NB_SUBFR], const SKP_int ind[NB_SUBFR], SKP_int* prev_ind,
                                 SKP_int conditional);
