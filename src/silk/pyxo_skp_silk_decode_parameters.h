// pyxo_skp_silk_decode_parameters.h: the parameter decoder of one frame: reads the frame's indices
// in bitstream order from the packet's range decoder and turns them into the frame's gains,
// prediction coefficients of both frame halves, pitch lags and LTP coefficients.
// Threads: one state per decoder (or per packet walk), used by one thread; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_encode_parameters.h"

// What the parameter decoder reads and keeps of the decoder between frames; the synthesis,
// concealment and comfort-noise states sit beside it in the decoder. A zeroed record is a valid
// start: the first frame's internal rate sets the rest.
struct SKP_Silk_decoder_params_state {
  SKP_Silk_range_coder_state sRC;               // over the current packet
  SKP_int fs_kHz;                               // 0 until a rate is decoded
  SKP_int frame_length;                         // 20 x kHz
  SKP_int subfr_length;                         // 5 x kHz
  SKP_int LPC_order;                            // 10 at 8 kHz, 16 otherwise
  const SKP_Silk_NLSF_CB_struct* psNLSF_CB[2];  // voiced, unvoiced
  SKP_int prevNLSF_Q15[MAX_LPC_ORDER];
  SKP_int LastGainIndex;
  SKP_int typeOffsetPrev;
  SKP_int nFramesDecoded;  // frames of the packet decoded so far
  SKP_int nBytesLeft;      // after the last frame read
  SKP_int FrameTermination;
  SKP_int vadFlag;
  SKP_int first_frame_after_reset;
  SKP_int lossCnt;
  SKP_int lagPrev;
  SKP_int prev_sigtype;
};

// One frame's decoded indices and what they stand for.
struct SKP_Silk_decoder_control {
  SKP_Silk_frame_indices ind;
  SKP_int pitchL[NB_SUBFR];
  SKP_int32 Gains_Q16[NB_SUBFR];
  SKP_int16 PredCoef_Q12[2][MAX_LPC_ORDER];  // first and second frame half
  SKP_int16 LTPCoef_Q14[LTP_ORDER * NB_SUBFR];
  SKP_int LTP_scale_Q14;
};

// Sets the rate's frame sizes, order and codebooks and starts its history afresh (previous NLSFs
// cleared, previous lag 100, previous gain index 1, first frame after reset). Nothing happens for
// the current rate or one outside the rate table.
void PYXO_SKP_Silk_decoder_set_fs(SKP_Silk_decoder_params_state* st, SKP_int fs_kHz);

// Decodes the internal-rate index with a table of rates and returns the rate (kHz), or 0 after
// setting RANGE_CODER_ILLEGAL_SAMPLING_RATE for an index past the rates.
SKP_int PYXO_SKP_Silk_decode_internal_rate(SKP_Silk_range_coder_state* psRC, const SKP_uint16* cdf,
                                           SKP_int startIx, const SKP_int* rates, SKP_int nRates);

// Each subframe's lag: 2 ms + lag index + the contour's offset (stage-2 contours at 8 kHz).
void PYXO_SKP_Silk_decode_pitch(SKP_int lagIndex, SKP_int contourIndex, SKP_int pitch_lags[NB_SUBFR],
                                SKP_int Fs_kHz);

// Reads one frame from st->sRC (initialised over the packet by the caller before its first frame)
// into ctrl and the frame's 20 x kHz pulses into q (room for MAX_FRAME_LENGTH), then the frame
// termination and the bytes left (a frame that ends past the payload sets
// RANGE_CODER_READ_BEYOND_BUFFER; the packet's last byte runs the end check). fullDecoding 0 reads
// every symbol but skips the coefficients and the NLSF history (packet inspection). Errors are in
// st->sRC.error; after one the control and pulses hold no frame.
void PYXO_SKP_Silk_decode_parameters(SKP_Silk_decoder_params_state* st, SKP_Silk_decoder_control* ctrl,
                                     SKP_int q[], SKP_int fullDecoding);
