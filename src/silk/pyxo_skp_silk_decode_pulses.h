// pyxo_skp_silk_decode_pulses.h: decoding of a frame's excitation pulses (the reverse of
// pyxo_skp_silk_encode_pulses.h).
// Threads: pure functions over the caller's coder.
#pragma once

#include "silk/pyxo_skp_silk_range_coder.h"
#include "silk/pyxo_skp_silk_tables.h"

// No encoder shifts a block more often: its pulses are 8-bit, so 7 shifts bring any block within
// the limits. A stream that escapes more often is corrupt.
constexpr int MAX_PULSE_SHIFTS = 10;
// The start index of the sign tables' search.
constexpr int SIGN_CDF_START = 1;
// The start index of the search for a dropped low bit.
constexpr int LSB_CDF_START = 1;

// Gives every non-zero magnitude in q its sign.
void PYXO_SKP_Silk_decode_signs(SKP_Silk_range_coder_state* psRC, SKP_int q[], SKP_int length,
                                SKP_int sigtype, SKP_int QuantOffsetType, SKP_int RateLevelIndex);

// Decodes frame_length pulses (a multiple of 16, at most MAX_FRAME_LENGTH) and the rate level.
// More than MAX_PULSE_SHIFTS escapes in a block, a bad length or type set RANGE_CODER_CDF_OUT_OF_RANGE;
// on any error the pulses are all 0.
void PYXO_SKP_Silk_decode_pulses(SKP_Silk_range_coder_state* psRC, SKP_int* RateLevelIndex, SKP_int q[],
                                 SKP_int sigtype, SKP_int QuantOffsetType, SKP_int frame_length);
