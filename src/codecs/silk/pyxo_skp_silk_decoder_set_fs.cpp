// pyxo_skp_silk_decoder_set_fs.cpp: the decoder's rate set, and the frame's LPC coefficients from its
// NLSFs.
#include "codecs/silk/pyxo_skp_silk_macros.h"
#include "codecs/silk/pyxo_skp_silk_structs_dec.h"

void PYXO_SKP_Silk_init_decoder(SKP_Silk_decoder_state* psDec) {
  *psDec = SKP_Silk_decoder_state{};
  PYXO_SKP_Silk_decoder_set_fs(psDec, 24);
  psDec->first_frame_after_reset = 1;
  psDec->prev_inv_gain_Q16 = 65536;
  PYXO_SKP_Silk_CNG_Reset(psDec);
  PYXO_SKP_Silk_PLC_Reset(psDec);
}

SKP_int PYXO_SKP_Silk_decoder_set_fs(SKP_Silk_decoder_state* psDec, SKP_int fs_kHz) {
  if (fs_kHz != 8 && fs_kHz != 12 && fs_kHz != 16 && fs_kHz != 24) return -1;
  if (psDec->fs_kHz == fs_kHz) return 0;
  psDec->fs_kHz = fs_kHz;
  psDec->frame_length = 20 * fs_kHz;
  psDec->subfr_length = 5 * fs_kHz;
  if (fs_kHz == 8) {
    psDec->LPC_order = 10;
    psDec->psNLSF_CB[0] = &PYXO_SKP_Silk_NLSF_CB0_10;
    psDec->psNLSF_CB[1] = &PYXO_SKP_Silk_NLSF_CB1_10;
    psDec->HP_B = PYXO_SKP_Silk_Dec_B_HP_8;
    psDec->HP_A = PYXO_SKP_Silk_Dec_A_HP_8;
  } else {
    psDec->LPC_order = 16;
    psDec->psNLSF_CB[0] = &PYXO_SKP_Silk_NLSF_CB0_16;
    psDec->psNLSF_CB[1] = &PYXO_SKP_Silk_NLSF_CB1_16;
    if (fs_kHz == 12) {
      psDec->HP_B = PYXO_SKP_Silk_Dec_B_HP_12;
      psDec->HP_A = PYXO_SKP_Silk_Dec_A_HP_12;
    } else if (fs_kHz == 16) {
      psDec->HP_B = PYXO_SKP_Silk_Dec_B_HP_16;
      psDec->HP_A = PYXO_SKP_Silk_Dec_A_HP_16;
    } else {
      psDec->HP_B = PYXO_SKP_Silk_Dec_B_HP_24;
      psDec->HP_A = PYXO_SKP_Silk_Dec_A_HP_24;
    }
  }
  for (SKP_int32& s : psDec->sLPC_Q14) s = 0;
  for (SKP_int16& s : psDec->outBuf) s = 0;
  for (SKP_int& s : psDec->prevNLSF_Q15) s = 0;
  psDec->lagPrev = 100;
  psDec->LastGainIndex = 1;
  psDec->prev_sigtype = 0;
  psDec->first_frame_after_reset = 1;
  return 0;
}

void PYXO_SKP_Silk_decode_NLSF2A(SKP_Silk_decoder_state* psDec, SKP_Silk_decoder_control* psDecCtrl,
                                 const SKP_int* pNLSF_Q15) {
  const SKP_int order = psDec->LPC_order;
  // The first frame after a reset has no previous NLSFs to interpolate with.
  if (psDec->first_frame_after_reset) psDecCtrl->NLSFInterpCoef_Q2 = 4;
  psDecCtrl->NLSFInterpCoef_Q2 = SKP_LIMIT(psDecCtrl->NLSFInterpCoef_Q2, 0, 4);
  PYXO_SKP_Silk_NLSF2A_stable(psDecCtrl->PredCoef_Q12[1], pNLSF_Q15, order);
  if (psDecCtrl->NLSFInterpCoef_Q2 < 4) {
    SKP_int pNLSF0_Q15[MAX_LPC_ORDER];
    for (SKP_int i = 0; i < order; i++) {
      pNLSF0_Q15[i] =
          psDec->prevNLSF_Q15[i] +
          SKP_RSHIFT(SKP_MUL(psDecCtrl->NLSFInterpCoef_Q2, pNLSF_Q15[i] - psDec->prevNLSF_Q15[i]), 2);
    }
    PYXO_SKP_Silk_NLSF2A_stable(psDecCtrl->PredCoef_Q12[0], pNLSF0_Q15, order);
  } else {
    for (SKP_int i = 0; i < order; i++) psDecCtrl->PredCoef_Q12[0][i] = psDecCtrl->PredCoef_Q12[1][i];
  }
  for (SKP_int i = 0; i < order; i++) psDec->prevNLSF_Q15[i] = pNLSF_Q15[i];
  if (psDec->lossCnt > 0) {
    // Soften the first filters after a loss: 0.97 in Q16.
    PYXO_SKP_Silk_bwexpander(psDecCtrl->PredCoef_Q12[0], order, 63570);
    PYXO_SKP_Silk_bwexpander(psDecCtrl->PredCoef_Q12[1], order, 63570);
  }
}
