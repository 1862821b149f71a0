// pyxo_skp_silk_structs_enc.h: the SILK encoder's state: the settings the encoder control derives
// from a control record, the analysis and quantiser states that link frames, the frame buffer with
// its history and look-ahead, and the range coder of the packet being built.
// Threads: one caller-allocated state per encoder, used by one thread at a time; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_encode_parameters.h"
#include "silk/pyxo_skp_silk_find_pred_coefs.h"
#include "silk/pyxo_skp_silk_noise_shape_analysis.h"
#include "silk/pyxo_skp_silk_nsq.h"
#include "silk/pyxo_skp_silk_prefilter.h"
#include "silk/pyxo_skp_silk_range_coder.h"
#include "silk/pyxo_skp_silk_resampler.h"
#include "silk/pyxo_skp_silk_sdk_api.h"
#include "silk/pyxo_skp_silk_vad.h"

constexpr int ENC_LA_SHAPE_MS = 5;  // look-ahead kept in the frame buffer, the longest shaping one
constexpr int ENC_LA_PITCH_MS = 2;
constexpr int ENC_MAX_FRAMES_PER_PACKET = 5;
constexpr int ENC_MAX_FS_KHZ = 24;
// Previous frame, current frame and the shaping look-ahead at the highest internal rate.
constexpr int ENC_X_BUF_LENGTH = 2 * SKP_Silk_MAX_FRAME_LENGTH + ENC_LA_SHAPE_MS * ENC_MAX_FS_KHZ;
constexpr int ENC_PITCH_BUF_LENGTH = 2 * SKP_Silk_MAX_FRAME_LENGTH + ENC_LA_PITCH_MS * ENC_MAX_FS_KHZ;

// In-band FEC: the low-rate copy of a packet, kept until a later packet carries it.
constexpr int LBRR_NO_COPY = 0;       // slot unused
constexpr int LBRR_ADD_TO_NEXT = 1;   // add to the next packet (termination 2)
constexpr int LBRR_ADD_TO_PLUS2 = 2;  // add to the packet after that (termination 3)
constexpr int LBRR_SLOTS = 2;

struct SKP_SILK_LBRR_struct {
  SKP_uint8 payload[MAX_ARITHM_BYTES];
  SKP_int nBytes;
  SKP_int usage;  // LBRR_NO_COPY, LBRR_ADD_TO_NEXT or LBRR_ADD_TO_PLUS2
};

struct SKP_Silk_encoder_state_FIX {
  // Rates and frame sizes.
  // Rates and packet size stay 0 until the first control record applied.
  SKP_int32 API_fs_Hz = 0;
  SKP_int32 prev_API_fs_Hz = 0;
  SKP_int maxInternal_fs_kHz = 0;
  SKP_int fs_kHz = 0;  // 0 until the first control record sets a rate
  SKP_int frame_length = 0;
  SKP_int subfr_length = 0;
  SKP_int la_pitch = 0;
  SKP_int predictLPCOrder = 16;
  SKP_int minPitchLag = 0, maxPitchLag = 0;
  // Packet and rate settings.
  SKP_int PacketSize_ms = 0;
  SKP_int32 TargetRate_bps = 0;
  SKP_int SNR_dB_Q7 = 0;
  SKP_int PacketLoss_perc = 0;
  SKP_int useInBandFEC = 0;
  SKP_int LBRR_enabled = 0;
  SKP_int LBRR_GainIncreases = 0;
  SKP_int inBandFEC_SNR_comp_Q8 = 0;
  SKP_int32 LBRR_rate_thres_bps = 0;  // below it no copy is made (per internal rate)
  SKP_int32 LBRR_coded_min_bps = 0;   // above it the copy is quantised again, else zero excitation
  SKP_int useDTX = 0;
  SKP_int inDTX = 0;
  SKP_int noSpeechCounter = 0;
  SKP_int vadFlag = 0;
  // Complexity settings.
  SKP_int Complexity = 0;
  SKP_int nStatesDelayedDecision = 1;
  SKP_int shapingLPCOrder = 8;
  SKP_int pitchEstimationComplexity = 0;
  SKP_int pitchEstimationLPCOrder = 6;
  SKP_int32 pitchEstimationThreshold_Q16 = 52429;
  SKP_int warping_Q16 = 0;
  SKP_int la_shape = 0;
  SKP_int shapeWinLength = 0;
  // Internal-rate switching.
  SKP_int32 bitrateDiff = 0;
  SKP_int32 bitrate_threshold_up = 0;
  SKP_int32 bitrate_threshold_down = 0;
  // Frame bookkeeping.
  SKP_int frameCounter = 0;
  SKP_int nFramesInPayloadBuf = 0;
  SKP_int nBytesInPayloadBuf = 0;
  SKP_int BufferedInChannel_ms = 0;
  SKP_int first_frame_after_reset = 1;
  SKP_int controlled_since_last_payload = 0;
  SKP_int prevSigtype = SIG_TYPE_UNVOICED;
  SKP_int prevLag = 100;
  SKP_int LTPCorr_Q15 = 0;
  SKP_int LastGainIndex = 1;
  // Analysis and quantiser states.
  SKP_Silk_VAD_state sVAD = {};
  SKP_Silk_HP_state sHP = {};
  SKP_Silk_LP_state sLP = {};
  SKP_Silk_detect_SWB_state sSWB = {};
  SKP_Silk_shape_state sShape;
  SKP_Silk_prefilter_state sPrefilt;
  SKP_Silk_nsq_state sNSQ = {};
  SKP_Silk_pred_coefs_state sPred;
  SKP_Silk_encoder_params_state sParams;
  SKP_Silk_range_coder_state sRC = {};
  // In-band FEC: the copy's own quantiser and range coder, and the two-slot buffer.
  SKP_Silk_nsq_state sNSQ_LBRR = {};
  SKP_int LBRRprevLastGainIndex = 1;
  SKP_int LBRR_usage = LBRR_NO_COPY;  // of the packet being built
  SKP_int nBytesLBRR = 0;             // the packet's wrapped-up copy in sRC_LBRR.buffer
  SKP_Silk_range_coder_state sRC_LBRR = {};
  SKP_SILK_LBRR_struct LBRR_buffer[LBRR_SLOTS] = {};
  SKP_int oldest_LBRR_idx = 0;
  // Previous frame, current frame and look-ahead at the internal rate; the next frame's input is
  // written at x_buf[frame_length + ENC_LA_SHAPE_MS x kHz].
  SKP_int16 x_buf[ENC_X_BUF_LENGTH] = {};
  // Scratch of one frame (kept here so that nothing large sits on the caller's stack).
  SKP_int16 res_pitch[ENC_PITCH_BUF_LENGTH] = {};
  SKP_int16 xfw[SKP_Silk_MAX_FRAME_LENGTH] = {};
  SKP_int8 q[SKP_Silk_MAX_FRAME_LENGTH] = {};
  SKP_int8 q_LBRR[SKP_Silk_MAX_FRAME_LENGTH] = {};
  // The interface's side: API-rate input converted to the internal rate and collected into frames.
  SKP_Silk_resampler_state_struct resampler_state = {};
  SKP_int16 inputBuf[SKP_Silk_MAX_FRAME_LENGTH] = {};
  SKP_int inputBufIx = 0;  // samples of the next frame collected
  SKP_int32 lastResult = 0;
};

// Initial values of a fresh encoder (no internal rate yet). Returns 0.
SKP_int PYXO_SKP_Silk_init_encoder_FIX(SKP_Silk_encoder_state_FIX* psEnc);

// Applies one control record before the first frame of a packet (API rate and maximum internal
// rate already stored in the state). Returns 0 or the flags of the settings refused; refused
// settings keep their previous values.
SKP_int32 PYXO_SKP_Silk_control_encoder_FIX(SKP_Silk_encoder_state_FIX* psEnc, SKP_int PacketSize_ms,
                                            SKP_int32 TargetRate_bps, SKP_int PacketLoss_perc,
                                            SKP_int useInBandFEC, SKP_int useDTX, SKP_int Complexity);

// Prepares the API-to-internal resampler for internal rate fs_kHz when that rate or the API rate
// changed. Returns 0 (both rates were checked by the caller).
SKP_int PYXO_SKP_Silk_setup_resamplers_FIX(SKP_Silk_encoder_state_FIX* psEnc, SKP_int fs_kHz);

// The internal rate (kHz) to use for the target rate.
SKP_int PYXO_SKP_Silk_control_audio_bandwidth(SKP_Silk_encoder_state_FIX* psEnc, SKP_int32 TargetRate_bps);

// In-band FEC. Marks both slots unused.
void PYXO_SKP_Silk_LBRR_reset(SKP_Silk_encoder_state_FIX* psEnc);
// Whether this packet's copy is worth sending: speech activity above 0.5 and loss above 1 %.
void PYXO_SKP_Silk_LBRR_ctrl_FIX(SKP_Silk_encoder_state_FIX* psEnc, SKP_int speech_activity_Q8);
// Codes the copy of one frame (ind: the main frame's indices; ctrl and x: the main quantiser's record
// and input) into the copy's range coder; on the packet's last frame the copy is wrapped up. Runs
// before the main quantiser, whose state it copies at a packet's first frame.
void PYXO_SKP_Silk_LBRR_encode_FIX(SKP_Silk_encoder_state_FIX* psEnc, const SKP_Silk_nsq_control* ctrl,
                                   const SKP_Silk_frame_indices* ind, const SKP_int16 x[],
                                   SKP_int speech_activity_Q8);
// The termination of a packet's last frame from the buffer (0, 2 or 3) and the slot whose copy is
// appended (-1 for none).
SKP_int PYXO_SKP_Silk_LBRR_termination(const SKP_Silk_encoder_state_FIX* psEnc, SKP_int* appendSlot);
// Keeps the finished packet's copy (none when the packet was dropped) in the oldest slot.
void PYXO_SKP_Silk_LBRR_store(SKP_Silk_encoder_state_FIX* psEnc, SKP_int packetSent);

// Encodes one frame (frame_length samples at the internal rate). On the packet's last frame the
// payload is copied to pCode when it fits *pnBytesOut bytes and its length stored there; earlier
// frames store 0. Returns 0, PYXO_SKP_SILK_ENC_PAYLOAD_BUF_TOO_SHORT (payload dropped) or
// PYXO_SKP_SILK_ENC_INTERNAL_ERROR.
SKP_int32 PYXO_SKP_Silk_encode_frame_FIX(SKP_Silk_encoder_state_FIX* psEnc, SKP_uint8* pCode,
                                         SKP_int16* pnBytesOut, const SKP_int16* pIn);
