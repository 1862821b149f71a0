// pyxo_skp_silk_encode_pulses.h: coding of a frame's excitation pulses: the rate level, per block
// of 16 samples the pulse sum (after the right shifts that bring every partial sum within its
// limit), the shell-coded magnitudes, the bits the shifts dropped, and the signs.
// Threads: pure functions over the caller's coder.
#pragma once

#include "silk/pyxo_skp_silk_range_coder.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"
#include "silk/pyxo_skp_silk_tables.h"

constexpr int MAX_NB_SHELL_BLOCKS = MAX_FRAME_LENGTH / SHELL_CODEC_FRAME_LENGTH;

// The two-symbol sign table of a signal type (0 voiced, 1 unvoiced), offset type and rate level.
void PYXO_SKP_Silk_sign_cdf(SKP_uint16 cdf[3], SKP_int sigtype, SKP_int QuantOffsetType,
                            SKP_int RateLevelIndex);

// Codes the sign of every non-zero pulse (1 positive, 0 negative) in sample order.
void PYXO_SKP_Silk_encode_signs(SKP_Silk_range_coder_state* psRC, const SKP_int8 q[], SKP_int length,
                                SKP_int sigtype, SKP_int QuantOffsetType, SKP_int RateLevelIndex);

// Codes the frame_length pulses (a multiple of 16, at most MAX_FRAME_LENGTH) and stores the rate
// level chosen, the one with the fewest bits (the lowest on ties). A bad length or type sets
// RANGE_CODER_CDF_OUT_OF_RANGE and codes nothing.
void PYXO_SKP_Silk_encode_pulses(SKP_Silk_range_coder_state* psRC, SKP_int* RateLevelIndex, SKP_int sigtype,
                                 SKP_int QuantOffsetType, const SKP_int8 q[], SKP_int frame_length);
