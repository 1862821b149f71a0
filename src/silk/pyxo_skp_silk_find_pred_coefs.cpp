// pyxo_skp_silk_find_pred_coefs.cpp: per-frame prediction driver. The LPC analysis runs on the
// input scaled by each subframe's inverse gain (relative to the smallest gain), so that loud and
// quiet subframes weigh as the quantiser will see them; the LTP residual takes the same scaling.
#include "silk/pyxo_skp_silk_find_pred_coefs.h"

#include <cstring>

#include "silk/pyxo_skp_silk_ltp_analysis.h"
#include "silk/pyxo_skp_silk_macros.h"

namespace {

constexpr SKP_int32 kMinInvGain_Q16 = 363;

bool ValidSettings(const SKP_Silk_pred_coefs_state* st, const SKP_Silk_pred_coefs_control* ctrl) {
  if (st->fs_kHz != 8 && st->fs_kHz != 12 && st->fs_kHz != 16 && st->fs_kHz != 24) return false;
  if (st->LPC_order != (st->fs_kHz == 8 ? 10 : 16)) return false;
  const SKP_int type = ctrl->sigtype == SIG_TYPE_VOICED ? 0 : 1;
  if (ctrl->sigtype != SIG_TYPE_VOICED && ctrl->sigtype != SIG_TYPE_UNVOICED) return false;
  if (st->psNLSF_CB[type] == nullptr) return false;
  if (st->NLSF_MSVQ_Survivors < 1 || st->NLSF_MSVQ_Survivors > NLSF_MSVQ_MAX_SURVIVORS) return false;
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    if (ctrl->Gains_Q16[k] < 1) return false;
    if (ctrl->sigtype == SIG_TYPE_VOICED &&
        (ctrl->pitchL[k] < 2 * st->fs_kHz || ctrl->pitchL[k] > 18 * st->fs_kHz))
      return false;
  }
  return true;
}

}  // namespace

SKP_int PYXO_SKP_Silk_find_pred_coefs_FIX(SKP_Silk_pred_coefs_state* st, SKP_Silk_pred_coefs_control* ctrl,
                                          const SKP_int16 res_pitch[], const SKP_int16 x[]) {
  if (st == nullptr || ctrl == nullptr || res_pitch == nullptr || x == nullptr || !ValidSettings(st, ctrl))
    return -1;
  const SKP_int order = st->LPC_order;
  const SKP_int subfr_length = 5 * st->fs_kHz;

  // Weights from the gains: each subframe relative to the smallest gain.
  SKP_int32 invGains_Q16[NB_SUBFR], local_gains[NB_SUBFR], Wght_Q15[NB_SUBFR];
  SKP_int32 min_gain_Q16 = SKP_int32_MAX >> 6;
  for (SKP_int k = 0; k < NB_SUBFR; k++) min_gain_Q16 = SKP_min(min_gain_Q16, ctrl->Gains_Q16[k]);
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    // Two bits of headroom: the inverse gain is at most 1.0 here, squared below.
    invGains_Q16[k] = PYXO_SKP_Silk_DIV32_varQ(min_gain_Q16, ctrl->Gains_Q16[k], 16 - 2);
    invGains_Q16[k] = SKP_max(invGains_Q16[k], kMinInvGain_Q16);
    Wght_Q15[k] = SKP_SMULWB(invGains_Q16[k], invGains_Q16[k]) >> 1;
    local_gains[k] = SKP_DIV32(1 << 16, invGains_Q16[k]);
  }

  // A failure below leaves the state as it was.
  const SKP_Silk_LTP_scale_state saved_scale = st->ltp_scale;
  // The LPC input: four subframes, each with its order preceding samples.
  SKP_int16 LPC_in_pre[NB_SUBFR * MAX_LPC_ORDER + MAX_FRAME_LENGTH];
  if (ctrl->sigtype == SIG_TYPE_VOICED) {
    SKP_int32 WLTP[NB_SUBFR * LTP_ORDER * LTP_ORDER];
    if (PYXO_SKP_Silk_find_LTP_FIX(ctrl->LTPCoef_Q14, WLTP, &ctrl->LTPredCodGain_Q7, res_pitch, res_pitch,
                                   ctrl->pitchL, Wght_Q15, subfr_length) != 0)
      return -1;
    PYXO_SKP_Silk_quant_LTP_gains_FIX(ctrl->LTPCoef_Q14, ctrl->LTPIndex, &ctrl->PERIndex, WLTP, st->mu_LTP_Q8,
                                      st->LTPQuantLowComplexity);
    PYXO_SKP_Silk_LTP_scale_ctrl_FIX(&st->ltp_scale, ctrl->LTPredCodGain_Q7, st->PacketLoss_perc,
                                     st->nFramesPerPacket, st->nFramesInPayloadBuf == 0,
                                     &ctrl->LTP_scaleIndex, &ctrl->LTP_scale_Q14);
    PYXO_SKP_Silk_LTP_analysis_filter_FIX(LPC_in_pre, x - order, ctrl->LTPCoef_Q14, ctrl->pitchL,
                                          invGains_Q16, subfr_length, order);
  } else {
    const SKP_int16* x_ptr = x - order;
    SKP_int16* pre_ptr = LPC_in_pre;
    for (SKP_int k = 0; k < NB_SUBFR; k++) {
      PYXO_SKP_Silk_scale_copy_vector16(pre_ptr, x_ptr, invGains_Q16[k], subfr_length + order);
      pre_ptr += subfr_length + order;
      x_ptr += subfr_length;
    }
    memset(ctrl->LTPCoef_Q14, 0, sizeof ctrl->LTPCoef_Q14);
    memset(ctrl->LTPIndex, 0, sizeof ctrl->LTPIndex);
    ctrl->PERIndex = 0;
    ctrl->LTP_scaleIndex = 0;
    ctrl->LTP_scale_Q14 = PYXO_SKP_Silk_LTPScales_table_Q14[0];
    ctrl->LTPredCodGain_Q7 = 0;
  }

  // Short-term prediction; no interpolation against the state of before a reset.
  SKP_int NLSF_Q15[MAX_LPC_ORDER];
  if (PYXO_SKP_Silk_find_LPC_FIX(NLSF_Q15, &ctrl->NLSFInterpCoef_Q2, st->prev_NLSFq_Q15,
                                 st->useInterpolatedNLSFs && !st->first_frame_after_reset, order, LPC_in_pre,
                                 subfr_length) != 0) {
    st->ltp_scale = saved_scale;
    return -1;
  }
  SKP_Silk_NLSF_frame frame{};
  frame.sigtype = ctrl->sigtype;
  frame.speech_activity_Q8 = ctrl->speech_activity_Q8;
  frame.sparseness_Q8 = ctrl->sparseness_Q8;
  frame.NLSFInterpCoef_Q2 = ctrl->NLSFInterpCoef_Q2;
  frame.first_frame_after_reset = st->first_frame_after_reset;
  frame.NLSF_MSVQ_Survivors = st->NLSF_MSVQ_Survivors;
  frame.LPC_order = order;
  frame.psNLSF_CB[0] = st->psNLSF_CB[0];
  frame.psNLSF_CB[1] = st->psNLSF_CB[1];
  if (PYXO_SKP_Silk_process_NLSFs_FIX(&frame, NLSF_Q15, st->prev_NLSFq_Q15, ctrl->NLSFIndices,
                                      ctrl->PredCoef_Q12) != 0) {
    st->ltp_scale = saved_scale;
    return -1;
  }

  PYXO_SKP_Silk_residual_energy_FIX(ctrl->ResNrg, ctrl->ResNrgQ, LPC_in_pre, ctrl->PredCoef_Q12, local_gains,
                                    subfr_length, order);
  memcpy(st->prev_NLSFq_Q15, NLSF_Q15, static_cast<size_t>(order) * sizeof(SKP_int));
  return 0;
}
