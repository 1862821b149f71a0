// pyxo_skp_silk_decoder_set_fs.cpp: the whole decoder's set-up and its rate set.
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_structs_dec.h"

// Builds a decoder in its start state and keeps its output stage in step with the internal rate.
// The set-up clears everything before it selects 24 kHz, because a later clear would wipe the
// rate, the filter pointers and the resets that follow.
void PYXO_SKP_Silk_init_decoder(SKP_Silk_decoder_state* psDec) {
  *psDec = SKP_Silk_decoder_state{};
  PYXO_SKP_Silk_decoder_set_fs(psDec, 24);
  psDec->sParams.first_frame_after_reset = 1;
  // 65536 is 1.0 in Q16.
  psDec->prev_inv_gain_Q16 = 65536;
  PYXO_SKP_Silk_CNG_Reset(psDec);
  PYXO_SKP_Silk_PLC_Reset(psDec);
}

SKP_int PYXO_SKP_Silk_decoder_set_fs(SKP_Silk_decoder_state* psDec, SKP_int fs_kHz) {
  if (fs_kHz != 8 && fs_kHz != 12 && fs_kHz != 16 && fs_kHz != 24) return -1;
  PYXO_SKP_Silk_decoder_set_fs(&psDec->sParams, fs_kHz);
  PYXO_SKP_Silk_decoder_sync_fs(psDec);
  return 0;
}

void PYXO_SKP_Silk_decoder_sync_fs(SKP_Silk_decoder_state* psDec) {
  const SKP_int fs_kHz = psDec->sParams.fs_kHz;
  // An unchanged rate returns here, so repeated calls keep the synthesis history; a change clears
  // it, as old samples belong to another rate.
  if (psDec->synth_fs_kHz == fs_kHz) return;
  psDec->synth_fs_kHz = fs_kHz;
  switch (fs_kHz) {
    case 8:
      psDec->HP_B = PYXO_SKP_Silk_Dec_B_HP_8;
      psDec->HP_A = PYXO_SKP_Silk_Dec_A_HP_8;
      break;
    case 12:
      psDec->HP_B = PYXO_SKP_Silk_Dec_B_HP_12;
      psDec->HP_A = PYXO_SKP_Silk_Dec_A_HP_12;
      break;
    case 16:
      psDec->HP_B = PYXO_SKP_Silk_Dec_B_HP_16;
      psDec->HP_A = PYXO_SKP_Silk_Dec_A_HP_16;
      break;
    default:
      psDec->HP_B = PYXO_SKP_Silk_Dec_B_HP_24;
      psDec->HP_A = PYXO_SKP_Silk_Dec_A_HP_24;
      break;
  }
  for (SKP_int32& s : psDec->sLPC_Q14) s = 0;
  for (SKP_int16& s : psDec->outBuf) s = 0;
}
