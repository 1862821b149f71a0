// pyxo_skp_silk_process_gains.h: the subframe gains of one frame from the noise shaping's gains
// and the prediction's residual energies: lowered for voiced frames with a high long-term
// prediction gain, soft-limited so that the coded SNR stays within reach of the target, then
// quantised; the quantisation-offset type of voiced frames and the rate-distortion weight lambda.
// Threads: pure functions over caller records.
#pragma once

#include "silk/pyxo_skp_silk_sigproc_fix.h"

struct SKP_Silk_process_gains_input {
  SKP_int sigtype;           // SIG_TYPE_VOICED or SIG_TYPE_UNVOICED
  SKP_int subfr_length;      // 5 x kHz
  SKP_int LTPredCodGain_Q7;  // voiced frames
  SKP_int current_SNR_dB_Q7;
  SKP_int input_tilt_Q15;
  SKP_int speech_activity_Q8;  // 0 ... 255
  SKP_int input_quality_Q14;   // 0 ... 16384
  SKP_int coding_quality_Q14;  // 0 ... 16384
  SKP_int nStatesDelayedDecision;
  SKP_int conditional;  // 0 on a packet's first frame: subframe 0's gain coded alone
  SKP_int32 ResNrg[NB_SUBFR];
  SKP_int ResNrgQ[NB_SUBFR];
};

struct SKP_Silk_process_gains_output {
  SKP_int32 Gains_Q16[NB_SUBFR];  // in: the shaping analysis's gains; out: quantised
  SKP_int GainsIndices[NB_SUBFR];
  SKP_int QuantOffsetType;  // in: the shaping analysis's choice (kept for unvoiced frames)
  SKP_int Lambda_Q10;
};

// Adjusts, quantises (advancing *LastGainIndex) and sets the offset type and lambda.
void PYXO_SKP_Silk_process_gains_FIX(const SKP_Silk_process_gains_input* in,
                                     SKP_Silk_process_gains_output* out, SKP_int* LastGainIndex);

// The weight of rate against distortion (Q10) for the frame's settings and its offset (Q10).
SKP_int PYXO_SKP_Silk_lambda_Q10(SKP_int nStatesDelayedDecision, SKP_int speech_activity_Q8,
                                 SKP_int input_quality_Q14, SKP_int coding_quality_Q14,
                                 SKP_int quant_offset_Q10);
