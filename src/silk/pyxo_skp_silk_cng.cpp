// pyxo_skp_silk_cng.cpp: comfort noise: the background's spectrum, level and excitation learnt from
// good frames without voice activity, synthesised into concealed frames.
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_structs_dec.h"

namespace {
constexpr SKP_int32 CNG_NLSF_SMTH_Q16 = 16348;  // 0.25
constexpr SKP_int32 CNG_GAIN_SMTH_Q16 = 4634;   // 0.07
constexpr SKP_int32 CNG_SEED = 3176576;

// Computed unsigned, because the product is meant to wrap and signed overflow would be undefined.
inline SKP_int32 Rand(SKP_int32 seed) {
  return static_cast<SKP_int32>(static_cast<SKP_uint32>(seed) * 196314165u + 907633515u);
}
}  // namespace

// Spaces the NLSFs evenly, which describes a flat spectrum: order 10 gives a step of 32767 / 11 =
// 2978 and values from 2978 to 29780. The excitation buffer is left as it is; the zero gain mutes
// it until a frame is learnt.
void PYXO_SKP_Silk_CNG_Reset(SKP_Silk_decoder_state* psDec) {
  SKP_Silk_CNG_struct* psCNG = &psDec->sCNG;
  const SKP_int order = SKP_LIMIT(psDec->sParams.LPC_order, 0, MAX_LPC_ORDER);
  const SKP_int step_Q15 = SKP_DIV32_16(SKP_int16_MAX, order + 1);
  SKP_int acc_Q15 = 0;
  for (SKP_int i = 0; i < order; i++) {
    acc_Q15 += step_Q15;
    psCNG->CNG_smth_NLSF_Q15[i] = acc_Q15;
  }
  psCNG->CNG_smth_Gain_Q16 = 0;
  psCNG->rand_seed = CNG_SEED;
}

void PYXO_SKP_Silk_CNG(SKP_Silk_decoder_state* psDec, const SKP_Silk_decoder_control* psDecCtrl,
                       SKP_int16 signal[], SKP_int length) {
  SKP_Silk_CNG_struct* psCNG = &psDec->sCNG;
  const SKP_int order = psDec->sParams.LPC_order;
  const SKP_int subfr = psDec->sParams.subfr_length;
  length = SKP_LIMIT(length, 0, MAX_FRAME_LENGTH);
  // Coefficients learnt at another sampling rate describe a different spectrum, so learning starts
  // again.
  if (psDec->sParams.fs_kHz != psCNG->fs_kHz) {
    PYXO_SKP_Silk_CNG_Reset(psDec);
    psCNG->fs_kHz = psDec->sParams.fs_kHz;
  }
  if (psDec->sParams.lossCnt == 0 && psDec->sParams.vadFlag == NO_VOICE_ACTIVITY) {
    for (SKP_int i = 0; i < order; i++) {
      psCNG->CNG_smth_NLSF_Q15[i] +=
          SKP_SMULWB(psDec->sParams.prevNLSF_Q15[i] - psCNG->CNG_smth_NLSF_Q15[i], CNG_NLSF_SMTH_Q16);
    }
    SKP_int32 max_Gain_Q16 = 0;
    SKP_int best = 0;
    for (SKP_int i = 0; i < NB_SUBFR; i++) {
      if (psDecCtrl->Gains_Q16[i] > max_Gain_Q16) {
        max_Gain_Q16 = psDecCtrl->Gains_Q16[i];
        best = i;
      }
    }
    // The loudest subframe's excitation goes in front; the older ones move back.
    for (SKP_int i = (NB_SUBFR - 1) * subfr - 1; i >= 0; i--)
      psCNG->CNG_exc_buf_Q10[i + subfr] = psCNG->CNG_exc_buf_Q10[i];
    // Must follow the move above, which runs from the top down because its source and destination
    // overlap.
    for (SKP_int i = 0; i < subfr; i++) psCNG->CNG_exc_buf_Q10[i] = psDec->exc_Q10[best * subfr + i];
    // Smooths once per subframe: from 0 towards a steady gain of 65536 the level goes to 4634,
    // then 8940.
    for (SKP_int i = 0; i < NB_SUBFR; i++) {
      psCNG->CNG_smth_Gain_Q16 +=
          SKP_SMULWB(psDecCtrl->Gains_Q16[i] - psCNG->CNG_smth_Gain_Q16, CNG_GAIN_SMTH_Q16);
    }
  }

  if (psDec->sParams.lossCnt) {
    // Reduces the mask to at most the frame length: 160 samples give 127, 320 keep 255. The mask
    // also makes the index nonnegative when the seed is negative.
    SKP_int32 exc_mask = 255;
    while (exc_mask > length) exc_mask = SKP_RSHIFT(exc_mask, 1);
    SKP_int16 CNG_sig[MAX_FRAME_LENGTH];
    SKP_int32 seed = psCNG->rand_seed;
    for (SKP_int i = 0; i < length; i++) {
      seed = Rand(seed);
      const SKP_int idx = SKP_RSHIFT(seed, 24) & exc_mask;
      CNG_sig[i] = static_cast<SKP_int16>(
          SKP_SAT16(SKP_RSHIFT_ROUND(SKP_SMULWW(psCNG->CNG_exc_buf_Q10[idx], psCNG->CNG_smth_Gain_Q16), 10)));
    }
    // Stored so that the next concealed frame continues the sequence instead of repeating it.
    psCNG->rand_seed = seed;
    SKP_int16 LPC_Q12[MAX_LPC_ORDER];
    PYXO_SKP_Silk_NLSF2A_stable(LPC_Q12, psCNG->CNG_smth_NLSF_Q15, order);
    // Filters in place at unity gain (1 << 26 in Q26). The synthesis state carries over between
    // consecutive lost frames, so the noise has no seam at frame borders.
    PYXO_SKP_Silk_LPC_synthesis_filter(CNG_sig, LPC_Q12, 1 << 26, psCNG->CNG_synth_state, CNG_sig, length,
                                       order);
    for (SKP_int i = 0; i < length; i++)
      signal[i] = static_cast<SKP_int16>(SKP_SAT16(signal[i] + CNG_sig[i]));
  } else {
    // A good frame ends the concealment; the next loss must not start with the ringing of an older
    // one.
    for (SKP_int32& s : psCNG->CNG_synth_state) s = 0;
  }
}
