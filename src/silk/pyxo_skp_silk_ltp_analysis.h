// pyxo_skp_silk_ltp_analysis.h: the long-term (pitch) predictor of a voiced frame: per subframe the
// five taps around the lag by regularised least squares on the LPC residual, the weighting matrix
// the tap quantiser uses, the coding gain of the predictor, and a smoothing of the taps' sums
// across the subframes.
// Threads: pure functions over caller buffers; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_sigproc_fix.h"

// r_first and r_last point at the frame's first sample of the residual filtered with the first-
// and second-half LPC (subframes 0-1 read r_first, 2-3 r_last); each needs lag + 2 samples of
// history before every subframe. Lags must lie in 2 .. 18 ms and subfr_length in 40 .. 120.
// Writes the taps (Q14), the weighting matrices (Q18, 5 x 5 per subframe) and the coding gain (Q7).
// Returns 0, or -1 (nothing written) for bad sizes.
SKP_int PYXO_SKP_Silk_find_LTP_FIX(SKP_int16 b_Q14[NB_SUBFR * LTP_ORDER],
                                   SKP_int32 WLTP[NB_SUBFR * LTP_ORDER * LTP_ORDER],
                                   SKP_int* LTPredCodGain_Q7, const SKP_int16 r_first[],
                                   const SKP_int16 r_last[], const SKP_int lag[NB_SUBFR],
                                   const SKP_int32 Wght_Q15[NB_SUBFR], SKP_int subfr_length);
