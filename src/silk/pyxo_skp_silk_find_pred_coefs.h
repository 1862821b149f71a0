// pyxo_skp_silk_find_pred_coefs.h: the prediction coefficients of one 20 ms frame: for a voiced
// frame the long-term predictor (analysis, quantisation, scale) and its residual, then the
// short-term predictor on that residual (or on the scaled input of an unvoiced frame) with its NLSF
// quantisation, and the residual energies per subframe from which the gains are set.
// Threads: one state per encoder, used by one thread; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_lpc_analysis.h"
#include "silk/pyxo_skp_silk_ltp_quant.h"
#include "silk/pyxo_skp_silk_nlsf_msvq.h"
#include "silk/pyxo_skp_silk_vad.h"

// What the driver keeps and reads of the encoder between frames. The encoder control sets the
// settings; the first-frame flag is cleared by the frame encoder after the frame is coded.
struct SKP_Silk_pred_coefs_state {
  SKP_int fs_kHz = 16;     // 8, 12, 16 or 24
  SKP_int LPC_order = 16;  // 10 at 8 kHz, 16 otherwise
  SKP_int useInterpolatedNLSFs = 1;
  SKP_int NLSF_MSVQ_Survivors = 16;
  SKP_int LTPQuantLowComplexity = 0;
  SKP_int mu_LTP_Q8 = 5;  // LTP quantisation rate weight of the internal rate
  SKP_int PacketLoss_perc = 0;
  SKP_int nFramesPerPacket = 1;
  SKP_int nFramesInPayloadBuf = 0;  // frames of the current packet already coded
  SKP_int first_frame_after_reset = 1;
  const SKP_Silk_NLSF_CB_struct* psNLSF_CB[2] = {nullptr, nullptr};  // voiced, unvoiced
  SKP_int prev_NLSFq_Q15[MAX_LPC_ORDER] = {};
  SKP_Silk_LTP_scale_state ltp_scale;
};

// One frame's inputs (signal type, lags, gains from the noise shaping analysis, activity) and the
// coefficients, indices and energies the driver writes.
struct SKP_Silk_pred_coefs_control {
  SKP_int sigtype = 1;  // SIG_TYPE_VOICED (0) or SIG_TYPE_UNVOICED (1)
  SKP_int pitchL[NB_SUBFR] = {};
  SKP_int32 Gains_Q16[NB_SUBFR] = {};
  SKP_int speech_activity_Q8 = 0;
  SKP_int sparseness_Q8 = 0;

  SKP_int16 LTPCoef_Q14[NB_SUBFR * LTP_ORDER] = {};
  SKP_int LTPIndex[NB_SUBFR] = {};
  SKP_int PERIndex = 0;
  SKP_int LTP_scaleIndex = 0;
  SKP_int LTP_scale_Q14 = 0;
  SKP_int LTPredCodGain_Q7 = 0;
  SKP_int NLSFIndices[NLSF_MSVQ_MAX_STAGES] = {};
  SKP_int NLSFInterpCoef_Q2 = NLSF_INTERP_NONE;
  SKP_int16 PredCoef_Q12[2][MAX_LPC_ORDER] = {};
  SKP_int32 ResNrg[NB_SUBFR] = {};
  SKP_int ResNrgQ[NB_SUBFR] = {};
};

// res_pitch is the pitch analysis's whitened signal and x the input, both at the frame's first
// sample with the longest lag + 2 (+ LPC_order for x) samples of history before it: 18 x kHz +
// LTP_ORDER / 2 + MAX_LPC_ORDER samples cover every setting. Returns 0, or -1 (state untouched,
// outputs undefined) for bad settings, a missing codebook, lags outside 2 .. 18 ms or a gain below 1.
SKP_int PYXO_SKP_Silk_find_pred_coefs_FIX(SKP_Silk_pred_coefs_state* st, SKP_Silk_pred_coefs_control* ctrl,
                                          const SKP_int16 res_pitch[], const SKP_int16 x[]);
