// pyxo_skp_silk_noise_shape_analysis.h: the perceptual noise-shaping analysis of one frame: the SNR
// the frame is coded at, its sparseness and quantisation-offset type, per subframe the warped
// short-term shaping filters (AR1 for the prefilter, AR2 for the quantiser) with their gains and
// pre-filter gains, and the tilt, low-frequency and harmonic shaping.
// Threads: one state per encoder, used by one thread at a time; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_sigproc_fix.h"

constexpr int SHAPE_MAX_LA_SHAPE = 5 * 24;  // look-ahead of the shaping window
constexpr int SHAPE_MAX_WIN_LENGTH = 5 * 24 + 2 * SHAPE_MAX_LA_SHAPE;

// Kept between frames: the smoothed harmonic and tilt values (Q16) and the average gain.
struct SKP_Silk_shape_state {
  SKP_int32 HarmBoost_smth_Q16 = 0;
  SKP_int32 HarmShapeGain_smth_Q16 = 0;
  SKP_int32 Tilt_smth_Q16 = 0;
  SKP_int32 avgGain_Q16 = 0;
};

struct SKP_Silk_shape_input {
  SKP_int fs_kHz;           // 8, 12, 16 or 24
  SKP_int shapingLPCOrder;  // even, 2 ... 16
  SKP_int warping_Q16;      // the complexity's warping, 0 for none (at most 32767)
  SKP_int la_shape;         // 3 or 5 x kHz
  SKP_int SNR_dB_Q7;        // target
  SKP_int BufferedInChannel_ms;
  SKP_int inBandFEC_SNR_comp_Q8;
  SKP_int speech_activity_Q8;
  SKP_int input_quality_bands_Q15[4];
  SKP_int input_tilt_Q15;
  SKP_int sigtype;  // SIG_TYPE_VOICED or SIG_TYPE_UNVOICED
  SKP_int LTPCorr_Q15;
  SKP_int32 predGain_Q16;  // of the pitch analysis's whitening filter
  SKP_int pitchL[NB_SUBFR];
};

struct SKP_Silk_shape_control {
  SKP_int16 AR1_Q13[NB_SUBFR * MAX_SHAPE_LPC_ORDER];
  SKP_int16 AR2_Q13[NB_SUBFR * MAX_SHAPE_LPC_ORDER];
  SKP_int32 LF_shp_Q14[NB_SUBFR];
  SKP_int GainsPre_Q14[NB_SUBFR];
  SKP_int HarmBoost_Q14[NB_SUBFR];
  SKP_int Tilt_Q14[NB_SUBFR];
  SKP_int HarmShapeGain_Q14[NB_SUBFR];
  SKP_int32 Gains_Q16[NB_SUBFR];
  SKP_int current_SNR_dB_Q7;
  SKP_int input_quality_Q14;
  SKP_int coding_quality_Q14;
  SKP_int sparseness_Q8;
  SKP_int QuantOffsetType;
  SKP_int analysis_warping_Q16;  // the warping the filters were made for
};

// pitch_res: the whitened pitch-analysis signal of the frame (20 ms); x: the frame's input with
// la_shape samples before it and after it. Returns 0, or -1 (state and control untouched) for
// bad settings.
SKP_int PYXO_SKP_Silk_noise_shape_analysis_FIX(SKP_Silk_shape_state* st, SKP_Silk_shape_control* ctrl,
                                               const SKP_Silk_shape_input* in, const SKP_int16* pitch_res,
                                               const SKP_int16* x);

// 1 / the constant term of a warped filter A(D) (Q24 coefficients) written on the quantiser's taps,
// the factor that makes it monic (Q16).
SKP_int32 PYXO_SKP_Silk_warped_gain_Q16(const SKP_int32* coefs_Q24, SKP_int lambda_Q16, SKP_int order);
