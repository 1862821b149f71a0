// pyxo_skp_silk_structs_dec.h: the SILK decoder's state and per-frame control record, and the
// signal side of frame decoding: rate set-up, reconstruction from a decoded frame's parameters and
// excitation pulses, concealment of lost frames, comfort noise and the output high-pass.
// Threads: every function works on one caller-allocated state; no globals, no locks, no allocation.
#pragma once

#include "silk/pyxo_skp_silk_decode_parameters.h"
#include "silk/pyxo_skp_silk_resampler.h"
#include "silk/pyxo_skp_silk_sdk_api.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"
#include "silk/pyxo_skp_silk_tables.h"
#include "silk/pyxo_skp_silk_vad.h"

constexpr int NO_VOICE_ACTIVITY = 0;
constexpr int VOICE_ACTIVITY = 1;
constexpr int MAX_SUB_FRAME_LENGTH = MAX_FRAME_LENGTH / NB_SUBFR;

struct SKP_Silk_PLC_struct {
  SKP_int32 pitchL_Q8 = 0;
  SKP_int16 LTPCoef_Q14[LTP_ORDER] = {};
  SKP_int16 prevLPC_Q12[MAX_LPC_ORDER] = {};
  SKP_int last_frame_lost = 0;
  SKP_int32 rand_seed = 0;
  SKP_int16 randScale_Q14 = 0;
  SKP_int32 conc_energy = 0;
  SKP_int conc_energy_shift = 0;
  SKP_int16 prevLTP_scale_Q14 = 0;
  SKP_int32 prevGain_Q16[NB_SUBFR] = {};
  SKP_int fs_kHz = 0;
};

struct SKP_Silk_CNG_struct {
  SKP_int32 CNG_exc_buf_Q10[MAX_FRAME_LENGTH] = {};
  SKP_int CNG_smth_NLSF_Q15[MAX_LPC_ORDER] = {};
  SKP_int32 CNG_synth_state[MAX_LPC_ORDER] = {};
  SKP_int32 CNG_smth_Gain_Q16 = 0;
  SKP_int32 rand_seed = 0;
  SKP_int fs_kHz = 0;
};

// The whole decoder: the parameter decoder's state (range decoder, rate set, NLSF and gain
// history, loss count) and the synthesis, concealment and comfort-noise states beside it.
struct SKP_Silk_decoder_state {
  SKP_Silk_decoder_params_state sParams = {};
  // The rate the synthesis side is set up for; it follows sParams.fs_kHz.
  SKP_int synth_fs_kHz = 0;
  const SKP_int16* HP_B = nullptr;
  const SKP_int16* HP_A = nullptr;
  SKP_int32 HPState[DEC_HP_ORDER] = {};
  // Packet walk beyond the parameter decoder's.
  SKP_int nFramesInPacket = 0;
  SKP_int moreInternalDecoderFrames = 0;
  SKP_int no_FEC_counter = 0;
  SKP_int inband_FEC_offset = 0;
  SKP_int32 prev_API_sampleRate = 0;
  // Synthesis history.
  SKP_int32 sLTP_Q16[2 * MAX_FRAME_LENGTH] = {};
  SKP_int32 sLPC_Q14[MAX_LPC_ORDER] = {};
  SKP_int32 exc_Q10[MAX_FRAME_LENGTH] = {};
  SKP_int16 outBuf[MAX_FRAME_LENGTH] = {};
  SKP_int32 prev_inv_gain_Q16 = 65536;
  SKP_Silk_PLC_struct sPLC;
  SKP_Silk_CNG_struct sCNG;
  // The interface's side: internal rate to API rate, and the last Decode's result.
  SKP_Silk_resampler_state_struct resampler_state = {};
  SKP_int resampler_fs_kHz = 0;  // internal rate at the last Decode
  SKP_int32 lastResult = 0;
};

// Clears the state and sets it up at 24 kHz as a decoder that has seen no frame yet.
void PYXO_SKP_Silk_init_decoder(SKP_Silk_decoder_state* psDec);

// Switches the whole decoder to another internal rate (8, 12, 16 or 24 kHz): the parameter side
// as its own set-up does, and a changed rate also clears the synthesis history and picks the rate's
// output high-pass. Returns 0, or -1 (state untouched) for any other rate.
SKP_int PYXO_SKP_Silk_decoder_set_fs(SKP_Silk_decoder_state* psDec, SKP_int fs_kHz);

// Brings the synthesis side to the parameter decoder's rate after the stream changed it.
void PYXO_SKP_Silk_decoder_sync_fs(SKP_Silk_decoder_state* psDec);

// Reconstructs one frame (frame_length samples into xq) from its parameters and pulses.
void PYXO_SKP_Silk_decode_core(SKP_Silk_decoder_state* psDec, SKP_Silk_decoder_control* psDecCtrl,
                               SKP_int16 xq[], const SKP_int q[]);

void PYXO_SKP_Silk_PLC_Reset(SKP_Silk_decoder_state* psDec);
// Concealment bookkeeping for one frame: an update after a good frame, a concealed frame otherwise.
void PYXO_SKP_Silk_PLC(SKP_Silk_decoder_state* psDec, SKP_Silk_decoder_control* psDecCtrl, SKP_int16 signal[],
                       SKP_int length, SKP_int lost);
void PYXO_SKP_Silk_PLC_update(SKP_Silk_decoder_state* psDec, const SKP_Silk_decoder_control* psDecCtrl);
void PYXO_SKP_Silk_PLC_conceal(SKP_Silk_decoder_state* psDec, SKP_Silk_decoder_control* psDecCtrl,
                               SKP_int16 signal[], SKP_int length);
// Fades a good frame in after concealment when it is louder than the concealed frame.
void PYXO_SKP_Silk_PLC_glue_frames(SKP_Silk_decoder_state* psDec, SKP_int16 signal[], SKP_int length);

void PYXO_SKP_Silk_CNG_Reset(SKP_Silk_decoder_state* psDec);
// Learns the background from good frames without voice activity and adds it to concealed frames.
void PYXO_SKP_Silk_CNG(SKP_Silk_decoder_state* psDec, const SKP_Silk_decoder_control* psDecCtrl,
                       SKP_int16 signal[], SKP_int length);

// The signal side of one frame once its parameters are known (lost 0) or for a lost frame (lost 1):
// reconstruction or concealment, the concealment update, the copy to outBuf, glue, comfort noise and
// the output high-pass. The frame is built in the state's scratch first and copied out only when it
// fits capacity samples; otherwise *nSamplesOut is 0 and PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL returned.
SKP_int32 PYXO_SKP_Silk_decode_frame_signal(SKP_Silk_decoder_state* psDec,
                                            SKP_Silk_decoder_control* psDecCtrl, const SKP_int q[],
                                            SKP_int lost, SKP_int16* pcmOut, SKP_int32 capacity,
                                            SKP_int32* nSamplesOut);

// Decodes (action 0) or conceals (action 1) one frame of the packet in pCode into pcmOut (capacity
// samples; a frame is 20 ms at the internal rate, up to MAX_FRAME_LENGTH). The range decoder is
// started over the payload at the packet's first frame; *decBytes is the part of the payload the
// packet's frames have used. A corrupt payload is concealed and the previous rate kept; returns 0,
// PYXO_SKP_SILK_DEC_PAYLOAD_TOO_LARGE, PYXO_SKP_SILK_DEC_PAYLOAD_ERROR, and/or
// PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL (nothing written, *nSamplesOut 0).
SKP_int32 PYXO_SKP_Silk_decode_frame(SKP_Silk_decoder_state* psDec, SKP_int16* pcmOut, SKP_int32 capacity,
                                     SKP_int32* nSamplesOut, const SKP_uint8* pCode, SKP_int32 nBytes,
                                     SKP_int action, SKP_int32* decBytes);
