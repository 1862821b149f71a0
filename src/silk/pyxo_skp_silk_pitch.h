// pyxo_skp_silk_pitch.h: the SILK encoder's pitch analysis: a frame is whitened by a short LPC
// filter, then searched for its pitch lag in three stages (4 kHz, 8 kHz, internal rate) with a
// contour that gives each 5 ms subframe its own lag. Fixed point; buffers are sized for the
// longest frame (24 kHz), never from the caller's counts.
// Threads: pure functions over caller buffers.
#pragma once

#include "silk/pyxo_skp_silk_tables.h"
#include "silk/pyxo_skp_silk_typedef.h"

constexpr int PITCH_EST_MAX_FS_KHZ = 24;
constexpr int PITCH_EST_FRAME_LENGTH_MS = 40;  // previous and current frame
constexpr int PITCH_EST_MAX_FRAME_LENGTH = PITCH_EST_FRAME_LENGTH_MS * PITCH_EST_MAX_FS_KHZ;
constexpr int PITCH_EST_MIN_LAG_MS = 2;
constexpr int PITCH_EST_MAX_LAG_MS = 18;
constexpr int PITCH_EST_LPC_WIN_MS = 24;
constexpr int PITCH_EST_MAX_LPC_ORDER = 16;
// The analysis buffer: previous frame, current frame and 2 ms of look-ahead.
constexpr int PITCH_EST_MAX_BUF_LENGTH = 2 * 20 * PITCH_EST_MAX_FS_KHZ + 2 * PITCH_EST_MAX_FS_KHZ;

struct SKP_Silk_pitch_input {
  SKP_int fs_kHz;                   // 8, 12, 16 or 24
  SKP_int complexity;               // 0, 1 or 2
  SKP_int pitchEstimationLPCOrder;  // even, at most 16 (and the prediction order)
  SKP_int32 searchThres1_Q16;       // first-stage correlation threshold of the complexity
  SKP_int prevSigtype;              // SIG_TYPE_VOICED or SIG_TYPE_UNVOICED
  SKP_int prevLag;                  // previous frame's last lag, 0 for none
  SKP_int prevLTPcorr_Q15;
  SKP_int speech_activity_Q8;
  SKP_int input_tilt_Q15;
};

struct SKP_Silk_pitch_output {
  SKP_int sigtype;  // SIG_TYPE_VOICED or SIG_TYPE_UNVOICED
  SKP_int pitchL[PITCH_EST_NB_SUBFR];
  SKP_int lagIndex;
  SKP_int contourIndex;
  SKP_int LTPCorr_Q15;
  SKP_int32 predGain_Q16;  // of the whitening filter
};

// Whitening and pitch search over x_buf (2 x 20 ms + 2 ms at fs_kHz). res receives the whitened
// buffer (same length) when not null. Returns 0, or -1 (outputs untouched) for bad settings.
SKP_int PYXO_SKP_Silk_find_pitch_lags_FIX(const SKP_Silk_pitch_input* in, const SKP_int16* x_buf,
                                          SKP_int16* res, SKP_Silk_pitch_output* out);

// Three-stage search over 40 ms of whitened signal at Fs_kHz. Returns 0 for a voiced frame (lags,
// indices and correlation set), 1 for an unvoiced one (all 0), -1 for bad settings.
SKP_int PYXO_SKP_Silk_pitch_analysis_core(const SKP_int16* signal, SKP_int* pitch_out, SKP_int* lagIndex,
                                          SKP_int* contourIndex, SKP_int* LTPCorr_Q15, SKP_int prevLag,
                                          SKP_int32 search_thres1_Q16, SKP_int search_thres2_Q15,
                                          SKP_int Fs_kHz, SKP_int complexity, SKP_int prevLTPcorr_Q15);

// Right shift that keeps sums of sum_sqr_len squares of the shifted signal below 2^28.
SKP_int PYXO_SKP_FIX_P_Ana_find_scaling(const SKP_int16* signal, SKP_int signal_length, SKP_int sum_sqr_len);

// Stage-3 correlations and basis energies per subframe, contour (of the complexity's range) and lag
// start_lag .. start_lag + 4, each divided by 4; the target subframes start at the signal's middle.
void PYXO_SKP_FIX_P_Ana_calc_corr_st3(
    SKP_int32 cross_corr_st3[PITCH_EST_NB_SUBFR][PITCH_EST_NB_CBKS_STAGE3_MAX][5], const SKP_int16* signal,
    SKP_int start_lag, SKP_int sf_length, SKP_int complexity);
void PYXO_SKP_FIX_P_Ana_calc_energy_st3(
    SKP_int32 energies_st3[PITCH_EST_NB_SUBFR][PITCH_EST_NB_CBKS_STAGE3_MAX][5], const SKP_int16* signal,
    SKP_int start_lag, SKP_int sf_length, SKP_int complexity);
