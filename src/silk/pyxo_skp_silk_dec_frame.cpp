// pyxo_skp_silk_dec_frame.cpp: the signal side of decoding one frame, after its parameters are known.
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_structs_dec.h"

// Turns one packet frame into PCM, or conceals it when it is lost or unreadable.
// PYXO_SKP_Silk_decode_frame reads the parameters and passes them on with a lost flag; the signal
// step then runs synthesis or concealment, gluing, comfort noise and the output filter in that
// order. Both share the decoder state, so the state advances even when no samples can be
// delivered.
SKP_int32 PYXO_SKP_Silk_decode_frame_signal(SKP_Silk_decoder_state* psDec,
                                            SKP_Silk_decoder_control* psDecCtrl, const SKP_int q[],
                                            SKP_int lost, SKP_int16* pcmOut, SKP_int32 capacity,
                                            SKP_int32* nSamplesOut) {
  *nSamplesOut = 0;
  PYXO_SKP_Silk_decoder_sync_fs(psDec);
  const SKP_int L = psDec->sParams.frame_length;
  // Built here first: a frame longer than the caller's buffer advances the state but is not written.
  SKP_int16 frame[MAX_FRAME_LENGTH];
  if (!lost) {
    PYXO_SKP_Silk_decode_core(psDec, psDecCtrl, frame, q);
    PYXO_SKP_Silk_PLC(psDec, psDecCtrl, frame, L, 0);
    // Cleared only after synthesis, because decode_core still needs the count to see that a loss
    // came just before.
    psDec->sParams.lossCnt = 0;
    psDec->sParams.prev_sigtype = psDecCtrl->ind.sigtype;
    psDec->sParams.first_frame_after_reset = 0;
  } else {
    PYXO_SKP_Silk_PLC(psDec, psDecCtrl, frame, L, 1);
  }
  // Saved before gluing, comfort noise and filtering: decode_core re-whitens this history with the
  // prediction filter, so it must be the plain synthesis output.
  for (SKP_int i = 0; i < L; i++) psDec->outBuf[i] = frame[i];
  PYXO_SKP_Silk_PLC_glue_frames(psDec, frame, L);
  PYXO_SKP_Silk_CNG(psDec, psDecCtrl, frame, L);
  if (L > 0) PYXO_SKP_Silk_biquad(frame, psDec->HP_B, psDec->HP_A, psDec->HPState, frame, L);
  psDec->sParams.lagPrev = psDecCtrl->pitchL[NB_SUBFR - 1];
  if (pcmOut == nullptr || capacity < L) return PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL;
  for (SKP_int i = 0; i < L; i++) pcmOut[i] = frame[i];
  *nSamplesOut = L;
  return 0;
}

SKP_int32 PYXO_SKP_Silk_decode_frame(SKP_Silk_decoder_state* psDec, SKP_int16* pcmOut, SKP_int32 capacity,
                                     SKP_int32* nSamplesOut, const SKP_uint8* pCode, SKP_int32 nBytes,
                                     SKP_int action, SKP_int32* decBytes) {
  SKP_Silk_decoder_params_state* st = &psDec->sParams;
  SKP_Silk_decoder_control ctrl{};
  SKP_int q[MAX_FRAME_LENGTH] = {};
  SKP_int32 ret = 0;
  *decBytes = 0;
  if (action == 0) {
    // Kept because a damaged first frame may already have switched the rate before its error
    // shows.
    const SKP_int fs_kHz_old = st->fs_kHz;
    if (st->nFramesDecoded == 0) PYXO_SKP_Silk_range_dec_init(&st->sRC, pCode, nBytes);
    PYXO_SKP_Silk_decode_parameters(st, &ctrl, q, 1);
    if (st->sRC.error) {
      ret = st->sRC.error == RANGE_CODER_DEC_PAYLOAD_TOO_LONG ? PYXO_SKP_SILK_DEC_PAYLOAD_TOO_LARGE
                                                              : PYXO_SKP_SILK_DEC_PAYLOAD_ERROR;
      // With no bytes left and all of them reported used, the caller closes the packet.
      st->nBytesLeft = 0;
      PYXO_SKP_Silk_decoder_set_fs(psDec, fs_kHz_old);
      *decBytes = nBytes;
      action = 1;
      ctrl = SKP_Silk_decoder_control{};
    } else {
      *decBytes = st->sRC.bufferLength - st->nBytesLeft;
      st->nFramesDecoded++;
    }
  }
  const SKP_int32 r =
      PYXO_SKP_Silk_decode_frame_signal(psDec, &ctrl, q, action != 0, pcmOut, capacity, nSamplesOut);
  return ret | r;
}
