// pyxo_skp_silk_nsq.h: the noise-shaping quantiser of the SILK encoder. Per sample it predicts the
// reconstructed signal (short-term and, for voiced frames, long-term), feeds the shaped
// reconstruction back so that the coding noise follows the shaping filters, and quantises the
// residual to an integer pulse with a rate-distortion dead zone. The excitation it forms from the
// pulses is the one the decoder rebuilds, so its reconstruction is the decoder's output.
// Threads: one state per encoder stream, used by one thread at a time; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_sigproc_fix.h"

constexpr int NSQ_MAX_FS_KHZ = 24;
constexpr int NSQ_MAX_SUB_FRAME_LENGTH = 5 * NSQ_MAX_FS_KHZ;
constexpr int NSQ_MAX_FRAME_LENGTH = NB_SUBFR * NSQ_MAX_SUB_FRAME_LENGTH;
constexpr int NSQ_LPC_BUF_LENGTH = 32;  // the larger of the LPC order and the decision delay
constexpr int NSQ_DECISION_DELAY = 32;
constexpr int NSQ_MAX_DEL_DEC_STATES = 4;
constexpr int NSQ_HARM_SHAPE_FIR_TAPS = 3;
constexpr SKP_int32 NSQ_RAND_MULTIPLIER = 196314165;
constexpr SKP_int32 NSQ_RAND_INCREMENT = 907633515;

inline SKP_int32 SKP_RAND(SKP_int32 seed) {
  return static_cast<SKP_int32>(static_cast<SKP_uint32>(NSQ_RAND_INCREMENT) +
                                static_cast<SKP_uint32>(seed) * static_cast<SKP_uint32>(NSQ_RAND_MULTIPLIER));
}

// What the quantiser keeps between frames. The reset state is the value-initialised one with
// lagPrev 100 and prev_inv_gain_Q16 65536 (see PYXO_SKP_Silk_NSQ_reset).
struct SKP_Silk_nsq_state {
  SKP_int16 xq[2 * NSQ_MAX_FRAME_LENGTH];            // reconstructed signal, previous frame first
  SKP_int32 sLTP_shp_Q10[2 * NSQ_MAX_FRAME_LENGTH];  // shaped reconstruction (harmonic history)
  SKP_int32 sLPC_Q14[NSQ_MAX_SUB_FRAME_LENGTH + NSQ_LPC_BUF_LENGTH];
  SKP_int32 sAR2_Q14[MAX_SHAPE_LPC_ORDER + 1];  // warped shaping chain, [0] the last sample
  SKP_int32 sLF_AR_shp_Q12;
  SKP_int lagPrev;
  SKP_int sLTP_buf_idx;
  SKP_int sLTP_shp_buf_idx;
  SKP_int32 rand_seed;
  SKP_int32 prev_inv_gain_Q16;
  SKP_int rewhite_flag;
  // The noise seed the last frame's excitation started from: the frame's own, or with delayed
  // decision the winning path's. It is the seed to code, since the decoder starts from it.
  SKP_int frame_seed;
};

void PYXO_SKP_Silk_NSQ_reset(SKP_Silk_nsq_state* NSQ);

// One frame's settings and parameters, as the encoder control and the analysis left them.
struct SKP_Silk_nsq_control {
  SKP_int fs_kHz = 16;                 // 8, 12, 16 or 24
  SKP_int LPC_order = 16;              // 10 or 16
  SKP_int shapingLPCOrder = 16;        // even, 2 ... 16
  SKP_int warping_Q16 = 0;             // 0 ... 65535 (0: plain shaping filter)
  SKP_int nStatesDelayedDecision = 1;  // 1 ... 4 (delayed decision only)
  SKP_int sigtype = 1;                 // SIG_TYPE_VOICED (0) or SIG_TYPE_UNVOICED (1)
  SKP_int QuantOffsetType = 0;         // 0 or 1
  SKP_int NLSFInterpCoef_Q2 = 4;       // below 4: the first half has its own LPC coefficients
  SKP_int Seed = 0;                    // frame noise seed, 0 ... 3
  SKP_int16 PredCoef_Q12[2][MAX_LPC_ORDER] = {};
  SKP_int16 LTPCoef_Q14[NB_SUBFR * LTP_ORDER] = {};
  SKP_int16 AR2_Q13[NB_SUBFR * MAX_SHAPE_LPC_ORDER] = {};
  SKP_int HarmShapeGain_Q14[NB_SUBFR] = {};
  SKP_int Tilt_Q14[NB_SUBFR] = {};
  SKP_int32 LF_shp_Q14[NB_SUBFR] = {};  // high half AR, low half MA coefficient
  SKP_int32 Gains_Q16[NB_SUBFR] = {};
  SKP_int pitchL[NB_SUBFR] = {};
  SKP_int Lambda_Q10 = 1024;
  SKP_int LTP_scale_Q14 = 16384;
};

// Checks a control record against the ranges above (lags only for voiced frames: 2 ... 18 ms).
// Returns 0 or -1.
SKP_int PYXO_SKP_Silk_NSQ_check_control(const SKP_Silk_nsq_control* ctrl);

// Quantises one frame (20 ms at fs_kHz) of the pre-filtered signal x into pulses q and advances the
// state; the frame's reconstruction is NSQ->xq[frame length ...]. Returns 0, or -1 (state and q
// untouched) for a bad control record.
SKP_int PYXO_SKP_Silk_NSQ(SKP_Silk_nsq_state* NSQ, const SKP_Silk_nsq_control* ctrl, const SKP_int16 x[],
                          SKP_int8 q[]);
