// pyxo_skp_silk_dec_frame.cpp: the signal side of decoding one frame, after its parameters are known.
#include "codecs/silk/pyxo_skp_silk_macros.h"
#include "codecs/silk/pyxo_skp_silk_structs_dec.h"

SKP_int32 PYXO_SKP_Silk_decode_frame_signal(SKP_Silk_decoder_state* psDec,
                                            SKP_Silk_decoder_control* psDecCtrl, const SKP_int q[],
                                            SKP_int lost, SKP_int16* pcmOut, SKP_int32 capacity,
                                            SKP_int32* nSamplesOut) {
  *nSamplesOut = 0;
  const SKP_int L = psDec->frame_length;
  // Built here first: a frame longer than the caller's buffer advances the state but is not written.
  SKP_int16 frame[MAX_FRAME_LENGTH];
  if (!lost) {
    PYXO_SKP_Silk_decode_core(psDec, psDecCtrl, frame, q);
    PYXO_SKP_Silk_PLC(psDec, psDecCtrl, frame, L, 0);
    psDec->lossCnt = 0;
    psDec->prev_sigtype = psDecCtrl->sigtype;
    psDec->first_frame_after_reset = 0;
  } else {
    PYXO_SKP_Silk_PLC(psDec, psDecCtrl, frame, L, 1);
  }
  for (SKP_int i = 0; i < L; i++) psDec->outBuf[i] = frame[i];
  PYXO_SKP_Silk_PLC_glue_frames(psDec, frame, L);
  PYXO_SKP_Silk_CNG(psDec, psDecCtrl, frame, L);
  PYXO_SKP_Silk_biquad(frame, psDec->HP_B, psDec->HP_A, psDec->HPState, frame, L);
  psDec->lagPrev = psDecCtrl->pitchL[NB_SUBFR - 1];
  if (pcmOut == nullptr || capacity < L) return PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL;
  for (SKP_int i = 0; i < L; i++) pcmOut[i] = frame[i];
  *nSamplesOut = L;
  return 0;
}
