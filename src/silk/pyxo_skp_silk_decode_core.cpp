// pyxo_skp_silk_decode_core.cpp: reconstruction of one frame from its excitation pulses, gains, and
// long- and short-term predictors.
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_structs_dec.h"

namespace {
// Rebuilds a frame's samples: pulses become a dithered excitation, long-term prediction adds
// periodicity in voiced subframes, and short-term prediction and the gain give the output. Filter
// histories are kept divided by the current gain, so they are rescaled whenever the gain changes.
// Output history, filter state and last inverse gain carry over between calls, so frames must be
// decoded in order.
inline SKP_int32 Rand(SKP_int32 seed) {
  return static_cast<SKP_int32>(static_cast<SKP_uint32>(seed) * 196314165u + 907633515u);
}
}  // namespace

void PYXO_SKP_Silk_decode_core(SKP_Silk_decoder_state* psDec, SKP_Silk_decoder_control* psDecCtrl,
                               SKP_int16 xq[], const SKP_int q[]) {
  const SKP_int fl = psDec->sParams.frame_length;
  const SKP_int subfr = psDec->sParams.subfr_length;
  const SKP_int order = psDec->sParams.LPC_order;
  const SKP_int sig = SKP_LIMIT(psDecCtrl->ind.sigtype, 0, 1);
  const SKP_int offType = SKP_LIMIT(psDecCtrl->ind.QuantOffsetType, 0, 1);
  const SKP_int32 offset_Q10 = PYXO_SKP_Silk_Quantization_Offsets_Q10[sig][offType];
  const bool interpolated = psDecCtrl->ind.NLSFInterpCoef_Q2 < 4;

  SKP_int32 rand_seed = psDecCtrl->ind.Seed;
  for (SKP_int i = 0; i < fl; i++) {
    rand_seed = Rand(rand_seed);
    const SKP_int32 dither = rand_seed >> 31;  // 0 or -1
    const SKP_int32 e = SKP_LSHIFT(q[i], 10) + offset_Q10;
    // Negates e when dither is -1 without a branch: 2148 ^ -1 is -2149, and subtracting -1 gives
    // -2148. With dither 0 the value is unchanged.
    psDec->exc_Q10[i] = SKP_SUB32(e ^ dither, dither);
    // The pulse feeds the seed, so each later sign depends on all earlier pulses of the frame. The
    // sum is unsigned because it may wrap.
    rand_seed = static_cast<SKP_int32>(static_cast<SKP_uint32>(rand_seed) + static_cast<SKP_uint32>(q[i]));
  }

  // The output window the LTP history is re-whitened from: the previous frame, then this one.
  SKP_int16 win[2 * MAX_FRAME_LENGTH];
  for (SKP_int i = 0; i < fl; i++) win[i] = psDec->outBuf[i];
  SKP_int16 sLTP[MAX_FRAME_LENGTH];
  SKP_int32 pres_Q10[MAX_SUB_FRAME_LENGTH];
  SKP_int32 vec_Q10[MAX_SUB_FRAME_LENGTH];
  SKP_int32 sLPC_Q14[MAX_LPC_ORDER + MAX_SUB_FRAME_LENGTH];
  for (SKP_int i = 0; i < MAX_LPC_ORDER; i++) sLPC_Q14[i] = psDec->sLPC_Q14[i];

  // The first fl entries of sLTP_Q16 are history; new samples are appended from here, so later
  // subframes can predict from earlier ones.
  SKP_int sLTP_buf_idx = fl;
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    // Subframes 0 and 1 use the first-half filter, 2 and 3 the second-half one.
    const SKP_int16* A_Q12 = psDecCtrl->PredCoef_Q12[k >> 1];
    SKP_int16 B_Q14[LTP_ORDER];
    for (SKP_int j = 0; j < LTP_ORDER; j++) B_Q14[j] = psDecCtrl->LTPCoef_Q14[k * LTP_ORDER + j];
    const SKP_int32 Gain_Q16 = SKP_max(psDecCtrl->Gains_Q16[k], 1);
    SKP_int sigtype = psDecCtrl->ind.sigtype;

    // About 2^32 / Gain_Q16, which is 1/gain in Q16: a gain of 4.0 (262144) gives 16384. The cap
    // keeps it within 16 bits, so the shift by 16 below still fits in 32.
    const SKP_int32 inv_gain_Q16 = SKP_min(PYXO_SKP_Silk_INVERSE32_varQ(Gain_Q16, 32), SKP_int16_MAX);
    SKP_int32 gain_adj_Q16 = 1 << 16;
    if (inv_gain_Q16 != psDec->prev_inv_gain_Q16) {
      // New over old inverse gain in Q16: going from 8192 to 16384 gives 131072, a factor of 2.0.
      gain_adj_Q16 = PYXO_SKP_Silk_DIV32_varQ(inv_gain_Q16, SKP_max(psDec->prev_inv_gain_Q16, 1), 16);
    }

    // Voiced before the loss, unvoiced now: carry the old periodicity through the first half.
    if (psDec->sParams.lossCnt && psDec->sParams.prev_sigtype == SIG_TYPE_VOICED &&
        psDecCtrl->ind.sigtype == SIG_TYPE_UNVOICED && k < NB_SUBFR / 2) {
      for (SKP_int j = 0; j < LTP_ORDER; j++) B_Q14[j] = 0;
      // A single centre tap of 0.25 in Q14.
      B_Q14[LTP_ORDER / 2] = 4096;
      sigtype = SIG_TYPE_VOICED;
      // Written back into the control, so the concealment update that follows synthesis sees the
      // lag really used.
      psDecCtrl->pitchL[k] = psDec->sParams.lagPrev;
    }

    SKP_int lag = 0;
    if (sigtype == SIG_TYPE_VOICED) {
      // Lags from a stream are held to the history the state keeps.
      lag = SKP_LIMIT(psDecCtrl->pitchL[k], LTP_ORDER / 2 + 1, fl - LTP_ORDER / 2);
      // The history must be re-whitened when the filter changes: at the frame start, and at the
      // half when the halves have different filters. Otherwise rescaling by the gain ratio is
      // enough.
      if (k == 0 || (k == 2 && interpolated)) {
        // Starts order samples before the first one needed, to let the filter settle. With five
        // taps, fl 160, lag 100 and order 10 it starts at 48, and the values used begin at 58.
        const SKP_int start_idx = SKP_LIMIT(fl - lag - order - LTP_ORDER / 2, 0, fl - order);
        SKP_int32 FiltState[MAX_LPC_ORDER] = {};
        PYXO_SKP_Silk_MA_Prediction(&win[start_idx + k * subfr], A_Q12, FiltState, sLTP + start_idx,
                                    fl - start_idx, order);
        SKP_int32 inv_gain_Q32 = SKP_LSHIFT(inv_gain_Q16, 16);
        // The first subframe predicts from the previous frame, so its history is scaled by
        // LTP_scale_Q14. Q32 times Q14 over 2^16 is Q30, hence the shift by 2.
        if (k == 0) inv_gain_Q32 = SKP_LSHIFT(SKP_SMULWB(inv_gain_Q32, psDecCtrl->LTP_scale_Q14), 2);
        for (SKP_int i = 0; i < lag + LTP_ORDER / 2; i++) {
          psDec->sLTP_Q16[sLTP_buf_idx - i - 1] = SKP_SMULWB(inv_gain_Q32, sLTP[fl - i - 1]);
        }
      } else if (gain_adj_Q16 != 1 << 16) {
        for (SKP_int i = 0; i < lag + LTP_ORDER / 2; i++) {
          psDec->sLTP_Q16[sLTP_buf_idx - i - 1] =
              SKP_SMULWW(gain_adj_Q16, psDec->sLTP_Q16[sLTP_buf_idx - i - 1]);
        }
      }
    }
    for (SKP_int i = 0; i < MAX_LPC_ORDER; i++) sLPC_Q14[i] = SKP_SMULWW(gain_adj_Q16, sLPC_Q14[i]);
    psDec->prev_inv_gain_Q16 = inv_gain_Q16;

    const SKP_int32* pexc_Q10 = &psDec->exc_Q10[k * subfr];
    if (sigtype == SIG_TYPE_VOICED) {
      // Points at the newest tap; the centre tap then falls exactly lag samples back.
      const SKP_int32* pred_lag_ptr = &psDec->sLTP_Q16[sLTP_buf_idx - lag + LTP_ORDER / 2];
      for (SKP_int i = 0; i < subfr; i++) {
        SKP_int32 LTP_pred_Q14 = SKP_SMULWB(pred_lag_ptr[0], B_Q14[0]);
        for (SKP_int j = 1; j < LTP_ORDER; j++)
          LTP_pred_Q14 = SKP_SMLAWB(LTP_pred_Q14, pred_lag_ptr[-j], B_Q14[j]);
        pred_lag_ptr++;
        // The Q14 prediction is brought to Q10 to match the excitation; the shift by 6 below
        // stores the sum as Q16 history.
        pres_Q10[i] = SKP_ADD32(pexc_Q10[i], SKP_RSHIFT_ROUND(LTP_pred_Q14, 4));
        psDec->sLTP_Q16[sLTP_buf_idx++] = SKP_LSHIFT(pres_Q10[i], 6);
      }
    } else {
      for (SKP_int i = 0; i < subfr; i++) pres_Q10[i] = pexc_Q10[i];
    }

    PYXO_SKP_Silk_decode_short_term_prediction(vec_Q10, pres_Q10, sLPC_Q14, A_Q12, order, subfr);
    SKP_int16* pxq = &win[fl + k * subfr];
    for (SKP_int i = 0; i < subfr; i++) {
      pxq[i] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(SKP_SMULWW(vec_Q10[i], Gain_Q16), 10)));
    }
    // Moves the newest filter states to the front, where the next subframe expects its history.
    for (SKP_int i = 0; i < MAX_LPC_ORDER; i++) sLPC_Q14[i] = sLPC_Q14[subfr + i];
  }
  for (SKP_int i = 0; i < MAX_LPC_ORDER; i++) psDec->sLPC_Q14[i] = sLPC_Q14[i];
  for (SKP_int i = 0; i < fl; i++) xq[i] = win[fl + i];
}
