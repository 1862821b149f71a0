// pyxo_skp_silk_encode_frame.cpp: see header.
#include "silk/pyxo_skp_silk_encode_frame.h"

#include <algorithm>
#include <cstring>

#include "silk/pyxo_skp_silk_encode_pulses.h"
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_nsq_del_dec.h"
#include "silk/pyxo_skp_silk_pitch.h"
#include "silk/pyxo_skp_silk_process_gains.h"
#include "silk/pyxo_skp_silk_tables.h"

// Runs one frame through analysis, quantisation and coding, each stage handing its results to the
// next through a small input or control struct. The activity measure and the pitch result steer
// almost everything after them, and the pre-filtered signal is what both the in-band copy and the
// main stream quantise. The range coder stays open across calls until enough frames for a packet
// are in; until then the returned length is 0. What the next frame needs, such as signal history,
// last lag, gain index and quantiser state, stays in the encoder state. A failing analysis stage
// returns at once, before anything is coded.
SKP_int32 PYXO_SKP_Silk_encode_frame_FIX(SKP_Silk_encoder_state_FIX* e, SKP_uint8* pCode,
                                         SKP_int16* pnBytesOut, const SKP_int16* pIn) {
  const SKP_int16 capacity = *pnBytesOut;
  *pnBytesOut = 0;
  // A rate of 0 means that no internal rate has been set, and every length below depends on it.
  if (e->fs_kHz == 0) return PYXO_SKP_SILK_ENC_INTERNAL_ERROR;
  const SKP_int fs = e->fs_kHz;
  const SKP_int frame = e->frame_length;
  // x_buf holds one frame of history, then the frame to code, then the look-ahead. New input lands
  // ENC_LA_SHAPE_MS beyond the start of the coded frame, so coding lags the input by that much.
  SKP_int16* x_frame = e->x_buf + frame;
  SKP_int16* x_new = x_frame + ENC_LA_SHAPE_MS * fs;

  // Cycles through 0, 1, 2, 3, the range the seed's table accepts.
  const SKP_int seed = e->frameCounter++ & 3;

  // Activity and input filters.
  SKP_int sa_Q8 = 0, quality_Q15[VAD_N_BANDS] = {}, tilt_Q15 = 0;
  PYXO_SKP_Silk_VAD_GetSA_Q8(&e->sVAD, &sa_Q8, quality_Q15, &tilt_Q15, pIn, frame);
  // This frame's pitch isn't known yet, so the high-pass filter gets the previous frame's signal
  // type and lag.
  SKP_Silk_HP_input hp{fs, e->prevSigtype, e->prevLag, sa_Q8, quality_Q15[0]};
  PYXO_SKP_Silk_HP_variable_cutoff_FIX(&e->sHP, &hp, x_new, pIn, frame);
  // Works in place on the high-pass output, so the order of the two filters matters.
  PYXO_SKP_Silk_LP_variable_cutoff(&e->sLP, x_new, x_new, frame);

  // Pitch.
  SKP_Silk_pitch_input pin{};
  pin.fs_kHz = fs;
  pin.complexity = e->pitchEstimationComplexity;
  pin.pitchEstimationLPCOrder = e->pitchEstimationLPCOrder;
  pin.searchThres1_Q16 = e->pitchEstimationThreshold_Q16;
  pin.prevSigtype = e->prevSigtype;
  pin.prevLag = e->prevLag;
  pin.prevLTPcorr_Q15 = e->LTPCorr_Q15;
  pin.speech_activity_Q8 = sa_Q8;
  pin.input_tilt_Q15 = tilt_Q15;
  SKP_Silk_pitch_output pout{};
  if (PYXO_SKP_Silk_find_pitch_lags_FIX(&pin, e->x_buf, e->res_pitch, &pout) != 0)
    return PYXO_SKP_SILK_ENC_INTERNAL_ERROR;
  // Kept because the next frame's pitch search takes it as prevLTPcorr_Q15.
  e->LTPCorr_Q15 = pout.LTPCorr_Q15;
  // The residual is laid out like x_buf, so the current frame starts one frame in.
  const SKP_int16* res_pitch_frame = e->res_pitch + frame;

  // Noise shaping and pre-filter.
  SKP_Silk_shape_input sin{};
  sin.fs_kHz = fs;
  sin.shapingLPCOrder = e->shapingLPCOrder;
  sin.warping_Q16 = e->warping_Q16;
  sin.la_shape = e->la_shape;
  sin.SNR_dB_Q7 = e->SNR_dB_Q7;
  sin.BufferedInChannel_ms = e->BufferedInChannel_ms;
  sin.inBandFEC_SNR_comp_Q8 = e->inBandFEC_SNR_comp_Q8;
  sin.speech_activity_Q8 = sa_Q8;
  for (int b = 0; b < 4; b++) sin.input_quality_bands_Q15[b] = quality_Q15[b];
  sin.input_tilt_Q15 = tilt_Q15;
  sin.sigtype = pout.sigtype;
  sin.LTPCorr_Q15 = pout.LTPCorr_Q15;
  sin.predGain_Q16 = pout.predGain_Q16;
  for (int k = 0; k < NB_SUBFR; k++) sin.pitchL[k] = pout.pitchL[k];
  SKP_Silk_shape_control shp{};
  // The analysis input starts la_shape samples before the frame, reaching into the history.
  if (PYXO_SKP_Silk_noise_shape_analysis_FIX(&e->sShape, &shp, &sin, res_pitch_frame,
                                             x_frame - e->la_shape) != 0)
    return PYXO_SKP_SILK_ENC_INTERNAL_ERROR;
  SKP_Silk_prefilter_input pfin{fs, e->shapingLPCOrder, shp.analysis_warping_Q16, pout.sigtype, {}};
  for (int k = 0; k < NB_SUBFR; k++) pfin.pitchL[k] = pout.pitchL[k];
  if (PYXO_SKP_Silk_prefilter_FIX(&e->sPrefilt, &shp, &pfin, x_frame, e->xfw) != 0)
    return PYXO_SKP_SILK_ENC_INTERNAL_ERROR;

  // Prediction coefficients.
  e->sPred.nFramesPerPacket = e->PacketSize_ms / 20;
  e->sPred.nFramesInPayloadBuf = e->nFramesInPayloadBuf;
  e->sPred.first_frame_after_reset = e->first_frame_after_reset;
  SKP_Silk_pred_coefs_control pc;
  pc.sigtype = pout.sigtype;
  for (int k = 0; k < NB_SUBFR; k++) {
    pc.pitchL[k] = pout.pitchL[k];
    pc.Gains_Q16[k] = shp.Gains_Q16[k];
  }
  pc.speech_activity_Q8 = sa_Q8;
  pc.sparseness_Q8 = shp.sparseness_Q8;
  if (PYXO_SKP_Silk_find_pred_coefs_FIX(&e->sPred, &pc, res_pitch_frame, x_frame) != 0)
    return PYXO_SKP_SILK_ENC_INTERNAL_ERROR;

  // Gains.
  SKP_Silk_process_gains_input gin{};
  gin.sigtype = pout.sigtype;
  gin.subfr_length = e->subfr_length;
  gin.LTPredCodGain_Q7 = pc.LTPredCodGain_Q7;
  gin.current_SNR_dB_Q7 = shp.current_SNR_dB_Q7;
  gin.input_tilt_Q15 = tilt_Q15;
  gin.speech_activity_Q8 = sa_Q8;
  gin.input_quality_Q14 = shp.input_quality_Q14;
  gin.coding_quality_Q14 = shp.coding_quality_Q14;
  gin.nStatesDelayedDecision = e->nStatesDelayedDecision;
  // A packet's first frame codes its gain as a level and later ones as a change, so no packet
  // needs the gain of the one before. This must agree with the choice of gain table in
  // PYXO_SKP_Silk_encode_parameters.
  gin.conditional = e->nFramesInPayloadBuf != 0;
  for (int k = 0; k < NB_SUBFR; k++) {
    gin.ResNrg[k] = pc.ResNrg[k];
    gin.ResNrgQ[k] = pc.ResNrgQ[k];
  }
  SKP_Silk_process_gains_output gout{};
  // The shaping gains go in through the output struct, and the quantiser below reads them from
  // there after gain processing.
  for (int k = 0; k < NB_SUBFR; k++) gout.Gains_Q16[k] = shp.Gains_Q16[k];
  gout.QuantOffsetType = shp.QuantOffsetType;
  PYXO_SKP_Silk_process_gains_FIX(&gin, &gout, &e->LastGainIndex);

  // Quantisation.
  SKP_Silk_nsq_control nc;
  nc.fs_kHz = fs;
  nc.LPC_order = e->predictLPCOrder;
  nc.shapingLPCOrder = e->shapingLPCOrder;
  nc.warping_Q16 = shp.analysis_warping_Q16;
  nc.nStatesDelayedDecision = e->nStatesDelayedDecision;
  nc.sigtype = pout.sigtype;
  nc.QuantOffsetType = gout.QuantOffsetType;
  nc.NLSFInterpCoef_Q2 = pc.NLSFInterpCoef_Q2;
  nc.Seed = seed;
  memcpy(nc.PredCoef_Q12, pc.PredCoef_Q12, sizeof(nc.PredCoef_Q12));
  memcpy(nc.LTPCoef_Q14, pc.LTPCoef_Q14, sizeof(nc.LTPCoef_Q14));
  memcpy(nc.AR2_Q13, shp.AR2_Q13, sizeof(nc.AR2_Q13));
  for (int k = 0; k < NB_SUBFR; k++) {
    nc.HarmShapeGain_Q14[k] = shp.HarmShapeGain_Q14[k];
    nc.Tilt_Q14[k] = shp.Tilt_Q14[k];
    nc.LF_shp_Q14[k] = shp.LF_shp_Q14[k];
    nc.Gains_Q16[k] = gout.Gains_Q16[k];
    // Unvoiced frames hand the quantiser zero lags, whatever the pitch search returned.
    nc.pitchL[k] = pout.sigtype == SIG_TYPE_VOICED ? pout.pitchL[k] : 0;
  }
  nc.Lambda_Q10 = gout.Lambda_Q10;
  nc.LTP_scale_Q14 = pc.LTP_scale_Q14;

  // Discontinuous transmission; the frame's VAD flag is coded in both streams.
  if (sa_Q8 > 25) {
    e->noSpeechCounter = 0;
    e->inDTX = 0;
    e->vadFlag = 1;
  } else {
    e->vadFlag = 0;
    e->noSpeechCounter++;
    if (e->noSpeechCounter > 5) e->inDTX = 1;
    if (e->noSpeechCounter > 20) {
      e->noSpeechCounter = 0;
      e->inDTX = 0;
    }
  }

  SKP_Silk_frame_indices ind;
  ind.sigtype = pout.sigtype;
  ind.QuantOffsetType = gout.QuantOffsetType;
  for (int k = 0; k < NB_SUBFR; k++) ind.GainsIndices[k] = gout.GainsIndices[k];
  memcpy(ind.NLSFIndices, pc.NLSFIndices, sizeof(ind.NLSFIndices));
  ind.NLSFInterpCoef_Q2 = pc.NLSFInterpCoef_Q2;
  ind.lagIndex = pout.lagIndex;
  ind.contourIndex = pout.contourIndex;
  ind.PERIndex = pc.PERIndex;
  for (int k = 0; k < NB_SUBFR; k++) ind.LTPIndex[k] = pc.LTPIndex[k];
  ind.LTP_scaleIndex = pc.LTP_scaleIndex;
  ind.Seed = seed;
  ind.vadFlag = e->vadFlag;

  // The in-band copy, from the quantiser's state before this frame.
  PYXO_SKP_Silk_LBRR_encode_FIX(e, &nc, &ind, e->xfw, sa_Q8);

  // The delayed-decision quantiser is also needed for a single state once warping is on; the plain
  // one serves only one state without warping.
  const SKP_int nsqRet = (e->nStatesDelayedDecision > 1 || nc.warping_Q16 > 0)
                             ? PYXO_SKP_Silk_NSQ_del_dec(&e->sNSQ, &nc, e->xfw, e->q)
                             : PYXO_SKP_Silk_NSQ(&e->sNSQ, &nc, e->xfw, e->q);
  if (nsqRet != 0) return PYXO_SKP_SILK_ENC_INTERNAL_ERROR;
  // The seed is read back from the quantiser, since the stream must carry the one that belongs to
  // the pulses in e->q.
  ind.Seed = e->sNSQ.frame_seed;

  // Coding.
  if (e->nFramesInPayloadBuf == 0) {
    PYXO_SKP_Silk_range_enc_init(&e->sRC);
    e->nBytesInPayloadBuf = 0;
  }
  // The parameter coder takes a count of 0 as the packet's first frame, so this copy must be made
  // before the count is raised below.
  e->sParams.nFramesInPayloadBuf = e->nFramesInPayloadBuf;
  PYXO_SKP_Silk_encode_parameters(&e->sParams, &ind, &e->sRC, e->q);

  // Moves the history and look-ahead down one frame. Source and destination overlap, so memcpy
  // would not do.
  memmove(e->x_buf, e->x_buf + frame, static_cast<size_t>(frame + ENC_LA_SHAPE_MS * fs) * sizeof(SKP_int16));
  e->prevSigtype = pout.sigtype;
  e->prevLag = pout.pitchL[NB_SUBFR - 1];
  e->first_frame_after_reset = 0;

  SKP_int32 ret = 0;
  SKP_int nBytes = 0;
  if (e->sRC.error != 0) {
    // A coder error drops the packet's frames; a count of 0 makes the next frame start a fresh
    // stream.
    e->nFramesInPayloadBuf = 0;
  } else {
    e->nFramesInPayloadBuf++;
  }
  // A 60 ms packet completes on its third frame: 3 * 20 >= 60.
  if (e->nFramesInPayloadBuf * 20 >= e->PacketSize_ms) {
    // The last frame's termination says which earlier packet's copy follows the payload.
    SKP_int appendSlot = -1;
    const SKP_int termination = PYXO_SKP_Silk_LBRR_termination(e, &appendSlot);
    PYXO_SKP_Silk_range_encoder(&e->sRC, termination, PYXO_SKP_Silk_FrameTermination_CDF);
    // The length is taken after the termination symbol, so that it covers the symbol too.
    PYXO_SKP_Silk_range_coder_get_length(&e->sRC, &nBytes);
    bool sent = false;
    if (nBytes <= capacity) {
      PYXO_SKP_Silk_range_enc_wrap_up(&e->sRC);
      if (e->sRC.error == 0) {
        memcpy(pCode, e->sRC.buffer, static_cast<size_t>(nBytes));
        sent = true;
        // The copy rides along only when the whole packet stays decodable (at most 1024 bytes).
        if (appendSlot >= 0) {
          const SKP_SILK_LBRR_struct& slot = e->LBRR_buffer[appendSlot];
          // With 1000 payload bytes and room for 1500, a 50-byte copy is left out, as 1050 exceeds
          // 1024.
          if (nBytes + slot.nBytes <= SKP_min(capacity, MAX_ARITHM_BYTES)) {
            memcpy(pCode + nBytes, slot.payload, static_cast<size_t>(slot.nBytes));
            nBytes += slot.nBytes;
          }
        }
        *pnBytesOut = static_cast<SKP_int16>(nBytes);
      }
    } else {
      nBytes = 0;
      ret = PYXO_SKP_SILK_ENC_PAYLOAD_BUF_TOO_SHORT;
    }
    // Runs for every finished packet, with 0 when none was written, and before the frame count is
    // cleared.
    PYXO_SKP_Silk_LBRR_store(e, sent ? 1 : 0);
    e->nFramesInPayloadBuf = 0;
    e->controlled_since_last_payload = 0;
  } else {
    // Symbol 1 tells the decoder that another frame follows in this packet.
    PYXO_SKP_Silk_range_encoder(&e->sRC, 1, PYXO_SKP_Silk_FrameTermination_CDF);
    PYXO_SKP_Silk_range_coder_get_length(&e->sRC, &nBytes);
  }

  if (e->TargetRate_bps > 0) {
    // Despite its name, bits holds the milliseconds the frame's new bytes take at the target rate.
    // At 20000 bps, 50 bytes take 20 ms and leave the backlog unchanged, while 75 take 30 and add
    // 10. nBytes counts the whole packet so far, hence the subtraction.
    const SKP_int32 bits = (nBytes - e->nBytesInPayloadBuf) * 8000 / e->TargetRate_bps;
    e->BufferedInChannel_ms = SKP_LIMIT(e->BufferedInChannel_ms + bits - 20, 0, 100);
  }
  e->nBytesInPayloadBuf = e->nFramesInPayloadBuf == 0 ? 0 : nBytes;
  // 180 in Q8 is about 0.7; the sum saturates, so long speech can't wrap it.
  if (sa_Q8 >= 180) e->sSWB.ActiveSpeech_ms = SKP_ADD_SAT32(e->sSWB.ActiveSpeech_ms, 20);

  if (e->sRC.error != 0) ret |= PYXO_SKP_SILK_ENC_INTERNAL_ERROR;
  return ret;
}
