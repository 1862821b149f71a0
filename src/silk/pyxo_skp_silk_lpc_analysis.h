// pyxo_skp_silk_lpc_analysis.h: the SILK encoder's short-term prediction analysis of one frame:
// Burg's method over the four subframes, and, when allowed, the search for the NLSF interpolation
// factor of the frame's first half against the previous frame's quantised NLSFs.
// Threads: pure functions over caller buffers; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_typedef.h"

constexpr SKP_int32 FIND_LPC_WHITE_NOISE_FRAC_Q32 = 107374;  // 2.5e-5
constexpr SKP_int32 FIND_LPC_CHIRP_Q16 = 65533;              // 0.99995
constexpr SKP_int NLSF_INTERP_NONE = 4;

// x holds four subframes, each preceded by its LPC_order history samples (4 x (subfr_length +
// LPC_order) samples, subfr_length at most 120, LPC_order 10 or 16). Writes the frame's NLSFs (Q15)
// and the interpolation factor (0..3, or 4 for none). Returns 0, or -1 (nothing written) for bad sizes.
SKP_int PYXO_SKP_Silk_find_LPC_FIX(SKP_int NLSF_Q15[], SKP_int* interpIndex, const SKP_int prev_NLSFq_Q15[],
                                   SKP_int useInterpolatedNLSFs, SKP_int LPC_order, const SKP_int16 x[],
                                   SKP_int subfr_length);
