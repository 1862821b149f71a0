// pyxo_skp_silk_encode_parameters.h: the indices of one 20 ms frame and their coding in bitstream
// order: internal rate (a packet's first frame), type and offset, gains, NLSF stages of the
// signal type's codebook, interpolation factor, for voiced frames the pitch lag, contour,
// periodicity, LTP codebook indices and LTP scale, then the noise seed, the pulses and the VAD
// flag. The frame termination follows from the frame encoder, which alone knows whether the packet
// ends and which in-band copy it carries.
// Threads: one state per coded stream (main or in-band copy), used by one thread.
#pragma once

#include "silk/pyxo_skp_silk_nlsf_msvq.h"
#include "silk/pyxo_skp_silk_range_coder.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"
#include "silk/pyxo_skp_silk_tables.h"

// The quantisation indices of one frame, as coded.
struct SKP_Silk_frame_indices {
  SKP_int sigtype = 1;          // SIG_TYPE_VOICED (0) or SIG_TYPE_UNVOICED (1)
  SKP_int QuantOffsetType = 0;  // 0 or 1
  // Subframe 0 of a packet's first frame: the level (0 ... 63); every other one: the change + 4.
  SKP_int GainsIndices[NB_SUBFR] = {};
  SKP_int NLSFIndices[NLSF_MSVQ_MAX_STAGES] = {};
  SKP_int NLSFInterpCoef_Q2 = 4;  // 0 ... 4, 4 for none
  // Voiced frames only.
  SKP_int lagIndex = 0;      // lag - 2 ms, 0 ... 16 x kHz
  SKP_int contourIndex = 0;  // 8 kHz: stage-2 contour (0 ... 10), else stage 3 (0 ... 33)
  SKP_int PERIndex = 0;      // LTP codebook, 0 ... 2
  SKP_int LTPIndex[NB_SUBFR] = {};
  SKP_int LTP_scaleIndex = 0;  // 0 ... 2
  SKP_int Seed = 0;            // 0 ... 3
  SKP_int vadFlag = 0;
  SKP_int RateLevelIndex = 0;  // chosen by the pulse coder
};

// What the parameter coder reads and keeps of the encoder between frames.
struct SKP_Silk_encoder_params_state {
  SKP_int fs_kHz = 16;                                               // 8, 12, 16 or 24
  const SKP_Silk_NLSF_CB_struct* psNLSF_CB[2] = {nullptr, nullptr};  // voiced, unvoiced
  SKP_int nFramesInPayloadBuf = 0;  // frames of the packet already coded: 0 on its first frame
  SKP_int typeOffsetPrev = 0;       // the previous frame's 2 x signal type + offset type
};

// Position of an internal rate (kHz) in the rate table, -1 for none.
SKP_int PYXO_SKP_Silk_sampling_rate_index(SKP_int fs_kHz);

// Codes one frame's indices and its frame_length (20 x kHz) pulses, stores the rate level in
// ind->RateLevelIndex and the frame's type-offset in st->typeOffsetPrev. An index outside its table
// (or a missing codebook) codes nothing and sets RANGE_CODER_CDF_OUT_OF_RANGE, a rate outside the
// table RANGE_CODER_ILLEGAL_SAMPLING_RATE.
void PYXO_SKP_Silk_encode_parameters(SKP_Silk_encoder_params_state* st, SKP_Silk_frame_indices* ind,
                                     SKP_Silk_range_coder_state* psRC, const SKP_int8 q[]);

// The pitch lag table of an internal rate and its start index (nullptr for a rate outside the table).
const SKP_uint16* PYXO_SKP_Silk_pitch_lag_cdf(SKP_int fs_kHz, SKP_int* startIx, SKP_int* nSymbols);
// The contour table of an internal rate and its start index.
const SKP_uint16* PYXO_SKP_Silk_pitch_contour_cdf(SKP_int fs_kHz, SKP_int* startIx, SKP_int* nSymbols);
