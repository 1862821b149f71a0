// pyxo_skp_silk_prefilter.h: the encoder's pre-filter: the input filtered with the shaping
// analysis's filters (warped short-term AR1, emphasis, tilt, low-frequency and harmonic shaping),
// so that the quantiser, which shapes its reconstruction with the same structure, leaves shaped noise.
// Threads: one state per encoder, used by one thread at a time; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_noise_shape_analysis.h"

constexpr int PREFILTER_LTP_BUF_LENGTH = 512;
constexpr int PREFILTER_LTP_MASK = PREFILTER_LTP_BUF_LENGTH - 1;

struct SKP_Silk_prefilter_state {
  SKP_int16 sLTP_shp[PREFILTER_LTP_BUF_LENGTH] = {};
  SKP_int32 sAR_shp[MAX_SHAPE_LPC_ORDER + 1] = {};
  SKP_int sLTP_shp_buf_idx = 0;
  SKP_int32 sLF_AR_shp_Q12 = 0;
  SKP_int32 sLF_MA_shp_Q12 = 0;
  SKP_int sHarmHP = 0;  // last residual sample of the previous subframe
  SKP_int lagPrev = 100;
};

struct SKP_Silk_prefilter_input {
  SKP_int fs_kHz;           // 8, 12, 16 or 24
  SKP_int shapingLPCOrder;  // as in the analysis
  SKP_int warping_Q16;      // the analysis warping the filters were made for
  SKP_int sigtype;
  SKP_int pitchL[NB_SUBFR];
};

// Filters one frame x (20 ms) into xw. Returns 0, or -1 (state untouched) for bad settings.
SKP_int PYXO_SKP_Silk_prefilter_FIX(SKP_Silk_prefilter_state* P, const SKP_Silk_shape_control* c,
                                    const SKP_Silk_prefilter_input* in, const SKP_int16 x[], SKP_int16 xw[]);
