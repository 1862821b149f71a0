// pyxo_skp_silk_plc.cpp: concealment of lost frames from the last good frame's pitch, LTP, LPC and
// excitation, with attenuation over consecutive losses, and the fade-in of the first good frame.
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_structs_dec.h"

namespace {
// This is applied in place to the kept LPC filter on each conceal call, so consecutive losses
// widen the filter's bandwidth further each time, until an update copies in a new filter.
constexpr SKP_int32 BWE_COEF_Q16 = 64880;                // 0.99
constexpr SKP_int32 V_PITCH_GAIN_START_MIN_Q14 = 11469;  // 0.7
constexpr SKP_int32 V_PITCH_GAIN_START_MAX_Q14 = 15565;  // 0.95
constexpr SKP_int32 MAX_PITCH_LAG_MS = 18;
constexpr SKP_int32 RAND_BUF_SIZE = 128;
constexpr SKP_int32 RAND_BUF_MASK = RAND_BUF_SIZE - 1;
constexpr SKP_int32 LOG2_INV_LPC_GAIN_HIGH_THRES = 3;  // 2^3 = 8 dB
constexpr SKP_int32 LOG2_INV_LPC_GAIN_LOW_THRES = 8;   // 2^8 = 24 dB
constexpr SKP_int32 PITCH_DRIFT_FAC_Q16 = 655;         // 0.01

// The arithmetic is unsigned because the product is meant to wrap modulo 2^32, and signed overflow
// would be undefined. The caller takes its index from the top bits.
inline SKP_int32 Rand(SKP_int32 seed) {
  return static_cast<SKP_int32>(static_cast<SKP_uint32>(seed) * 196314165u + 907633515u);
}
}  // namespace

void PYXO_SKP_Silk_PLC_Reset(SKP_Silk_decoder_state* psDec) {
  // Half a frame, in Q8.
  psDec->sPLC.pitchL_Q8 = SKP_LSHIFT(psDec->sParams.frame_length >> 1, 8);
}

void PYXO_SKP_Silk_PLC(SKP_Silk_decoder_state* psDec, SKP_Silk_decoder_control* psDecCtrl, SKP_int16 signal[],
                       SKP_int length, SKP_int lost) {
  // A lag kept in samples means nothing at another sampling rate, so a rate change replaces it
  // before either branch can use it.
  if (psDec->sParams.fs_kHz != psDec->sPLC.fs_kHz) {
    PYXO_SKP_Silk_PLC_Reset(psDec);
    psDec->sPLC.fs_kHz = psDec->sParams.fs_kHz;
  }
  if (lost) {
    PYXO_SKP_Silk_PLC_conceal(psDec, psDecCtrl, signal, length);
    // Counted after concealment, so the conceal call sees 0 on the first loss and sets up its
    // noise scale there.
    psDec->sParams.lossCnt++;
  } else {
    PYXO_SKP_Silk_PLC_update(psDec, psDecCtrl);
  }
}

// Keeps from a good frame what a later loss will need. The pitch taps are reduced to one centre
// tap, which the conceal code then attenuates in place.
void PYXO_SKP_Silk_PLC_update(SKP_Silk_decoder_state* psDec, const SKP_Silk_decoder_control* psDecCtrl) {
  SKP_Silk_PLC_struct* psPLC = &psDec->sPLC;
  psDec->sParams.prev_sigtype = psDecCtrl->ind.sigtype;
  if (psDecCtrl->ind.sigtype == SIG_TYPE_VOICED) {
    // The most periodic subframe among the last lag's worth of the frame.
    SKP_int32 LTP_Gain_Q14 = 0;
    // Walks back from the last subframe while its distance from the end is below the last lag.
    // With 80-sample subframes and a lag of 200, j takes 0, 1 and 2 (0, 80, 160) and stops at 240.
    for (SKP_int j = 0; j < NB_SUBFR && j * psDec->sParams.subfr_length < psDecCtrl->pitchL[NB_SUBFR - 1];
         j++) {
      const SKP_int16* b = &psDecCtrl->LTPCoef_Q14[(NB_SUBFR - 1 - j) * LTP_ORDER];
      SKP_int32 temp = 0;
      for (SKP_int i = 0; i < LTP_ORDER; i++) temp += b[i];
      // The strict comparison lets the later subframe win a tie. If no tap sum is positive, the
      // stored lag stays as it was and the taps stay zero.
      if (temp > LTP_Gain_Q14) {
        LTP_Gain_Q14 = temp;
        psPLC->pitchL_Q8 = SKP_LSHIFT(psDecCtrl->pitchL[NB_SUBFR - 1 - j], 8);
      }
    }
    for (SKP_int16& c : psPLC->LTPCoef_Q14) c = 0;
    if (LTP_Gain_Q14 > 0) {
      // Bring the periodicity into [0.7, 0.95]. The product is formed in 32 bits: for sums below
      // 359 the Q10 factor no longer fits 16 bits.
      SKP_int32 mid = LTP_Gain_Q14;
      // A sum of 8192 (0.5) gives scale 11744256 / 8192 = 1433 and mid 11464, just under the 0.7
      // limit because both steps truncate.
      if (LTP_Gain_Q14 < V_PITCH_GAIN_START_MIN_Q14) {
        const SKP_int32 scale_Q10 = SKP_LSHIFT(V_PITCH_GAIN_START_MIN_Q14, 10) / LTP_Gain_Q14;
        mid = SKP_RSHIFT(SKP_MUL(LTP_Gain_Q14, scale_Q10), 10);
      } else if (LTP_Gain_Q14 > V_PITCH_GAIN_START_MAX_Q14) {
        const SKP_int32 scale_Q14 = SKP_LSHIFT(V_PITCH_GAIN_START_MAX_Q14, 14) / LTP_Gain_Q14;
        mid = SKP_RSHIFT(SKP_MUL(LTP_Gain_Q14, scale_Q14), 14);
      }
      psPLC->LTPCoef_Q14[LTP_ORDER / 2] = static_cast<SKP_int16>(SKP_SAT16(mid));
    }
  } else {
    // With all taps zero the pitch predictor adds nothing, so concealment after an unvoiced frame
    // is driven by noise alone. The lag is parked at its maximum, for example 288 samples at 16
    // kHz.
    psPLC->pitchL_Q8 = SKP_LSHIFT(SKP_MUL(psDec->sParams.fs_kHz, MAX_PITCH_LAG_MS), 8);
    for (SKP_int16& c : psPLC->LTPCoef_Q14) c = 0;
  }
  for (SKP_int i = 0; i < MAX_LPC_ORDER; i++) psPLC->prevLPC_Q12[i] = psDecCtrl->PredCoef_Q12[1][i];
  psPLC->prevLTP_scale_Q14 = static_cast<SKP_int16>(SKP_SAT16(psDecCtrl->LTP_scale_Q14));
  for (SKP_int i = 0; i < NB_SUBFR; i++) psPLC->prevGain_Q16[i] = psDecCtrl->Gains_Q16[i];
}

// Builds an excitation from the decaying pitch prediction plus noise, then runs it through the
// kept LPC filter. The whole frame is always synthesised so that the filter states advance fully;
// length limits just the samples written out.
void PYXO_SKP_Silk_PLC_conceal(SKP_Silk_decoder_state* psDec, SKP_Silk_decoder_control* psDecCtrl,
                               SKP_int16 signal[], SKP_int length) {
  SKP_Silk_PLC_struct* psPLC = &psDec->sPLC;
  const SKP_int fl = psDec->sParams.frame_length;
  const SKP_int subfr = psDec->sParams.subfr_length;
  const SKP_int order = psDec->sParams.LPC_order;
  length = SKP_LIMIT(length, 0, fl);

  // The newest frame of excitation becomes the history, and the loop below appends the concealed
  // excitation from index fl on.
  for (SKP_int i = 0; i < fl; i++) psDec->sLTP_Q16[i] = psDec->sLTP_Q16[fl + i];
  PYXO_SKP_Silk_bwexpander(psPLC->prevLPC_Q12, order, BWE_COEF_Q16);

  // Noise source: the quieter of the last two subframes' excitation.
  SKP_int16 exc_buf[2 * MAX_SUB_FRAME_LENGTH];
  for (SKP_int k = 2; k < NB_SUBFR; k++) {
    for (SKP_int i = 0; i < subfr; i++) {
      exc_buf[(k - 2) * subfr + i] = static_cast<SKP_int16>(
          SKP_SAT16(SKP_RSHIFT(SKP_SMULWW(psDec->exc_Q10[k * subfr + i], psPLC->prevGain_Q16[k]), 10)));
    }
  }
  SKP_int32 energy1, energy2;
  SKP_int shift1, shift2;
  PYXO_SKP_Silk_sum_sqr_shift(&energy1, &shift1, exc_buf, subfr);
  PYXO_SKP_Silk_sum_sqr_shift(&energy2, &shift2, &exc_buf[subfr], subfr);
  // Each energy was already shifted down by its own amount, so shifting it by the other's puts
  // both on the scale shift1 + shift2. The noise window is the 128 samples ending with the quieter
  // subframe, clamped to start at 0 when less precedes it, as with 40-sample subframes (120 -
  // 128).
  const SKP_int32* rand_ptr = SKP_RSHIFT(energy1, shift2) < SKP_RSHIFT(energy2, shift1)
                                  ? &psDec->exc_Q10[SKP_max(0, 3 * subfr - RAND_BUF_SIZE)]
                                  : &psDec->exc_Q10[SKP_max(0, fl - RAND_BUF_SIZE)];

  SKP_int16* B_Q14 = psPLC->LTPCoef_Q14;
  SKP_int16 rand_scale_Q14 = psPLC->randScale_Q14;
  // Losses beyond the table's length keep using its last, strongest-index entry.
  const SKP_int att = SKP_min(NB_ATT - 1, psDec->sParams.lossCnt);
  const SKP_int32 harm_Gain_Q15 = PYXO_SKP_Silk_HARM_ATT_Q15[att];
  SKP_int32 rand_Gain_Q15 = psDec->sParams.prev_sigtype == SIG_TYPE_VOICED
                                ? PYXO_SKP_Silk_PLC_RAND_ATTENUATE_V_Q15[att]
                                : PYXO_SKP_Silk_PLC_RAND_ATTENUATE_UV_Q15[att];
  // Only the first loss derives the noise scale; later ones continue from the decayed value saved
  // at the end of the previous call.
  if (psDec->sParams.lossCnt == 0) {
    rand_scale_Q14 = 1 << 14;
    if (psDec->sParams.prev_sigtype == SIG_TYPE_VOICED) {
      SKP_int32 s = 1 << 14;
      for (SKP_int i = 0; i < LTP_ORDER; i++) s -= B_Q14[i];
      // The noise fills what the pitch prediction leaves. A centre tap of 11469 leaves 4915 (0.3),
      // while 15565 leaves 819, which is raised to 3277.
      s = SKP_max(3277, s);  // 0.2
      rand_scale_Q14 = static_cast<SKP_int16>(SKP_RSHIFT(SKP_SMULBB(s, psPLC->prevLTP_scale_Q14), 14));
    } else {
      // A strongly resonant filter would amplify the noise: scale it by the inverse prediction gain.
      SKP_int32 invGain_Q30 = 0;
      PYXO_SKP_Silk_LPC_inverse_pred_gain(&invGain_Q30, psPLC->prevLPC_Q12, order);
      // The inverse gain is held between 1/256 and 1/8, then multiplied by 8, so the factor runs
      // from 1/32 to 1. An inverse gain of 1/16 therefore halves rand_Gain_Q15.
      SKP_int32 down_scale_Q30 = SKP_min(SKP_RSHIFT(1 << 30, LOG2_INV_LPC_GAIN_HIGH_THRES), invGain_Q30);
      down_scale_Q30 = SKP_max(SKP_RSHIFT(1 << 30, LOG2_INV_LPC_GAIN_LOW_THRES), down_scale_Q30);
      down_scale_Q30 = SKP_LSHIFT(down_scale_Q30, LOG2_INV_LPC_GAIN_HIGH_THRES);
      rand_Gain_Q15 = SKP_RSHIFT(SKP_SMULWB(down_scale_Q30, rand_Gain_Q15), 14);
    }
  }

  SKP_int32 rand_seed = psPLC->rand_seed;
  const SKP_int32 max_lag_Q8 = SKP_LSHIFT(SKP_MUL(psDec->sParams.fs_kHz, MAX_PITCH_LAG_MS), 8);
  psPLC->pitchL_Q8 = SKP_LIMIT(psPLC->pitchL_Q8, 0, max_lag_Q8);
  // The lower limit keeps the newest tap on a sample already written; the upper one keeps the
  // oldest tap from reading before the start of sLTP_Q16.
  SKP_int lag = SKP_LIMIT(SKP_RSHIFT_ROUND(psPLC->pitchL_Q8, 8), LTP_ORDER / 2 + 1, fl - LTP_ORDER / 2);
  SKP_int sLTP_buf_idx = fl;
  SKP_int32 sig_Q10[MAX_FRAME_LENGTH];
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    const SKP_int32* pred_lag_ptr = &psDec->sLTP_Q16[sLTP_buf_idx - lag + LTP_ORDER / 2];
    for (SKP_int i = 0; i < subfr; i++) {
      rand_seed = Rand(rand_seed);
      // The shift of a signed seed yields -64 to 63, and the mask folds that into 0 to 127.
      const SKP_int idx = SKP_RSHIFT(rand_seed, 25) & RAND_BUF_MASK;
      SKP_int32 LTP_pred_Q14 = SKP_SMULWB(pred_lag_ptr[0], B_Q14[0]);
      for (SKP_int j = 1; j < LTP_ORDER; j++)
        LTP_pred_Q14 = SKP_SMLAWB(LTP_pred_Q14, pred_lag_ptr[-j], B_Q14[j]);
      pred_lag_ptr++;
      // Both terms end in Q10: the noise product is Q8 and moves up by 2, the prediction is Q14
      // and moves down by 4.
      const SKP_int32 exc_Q10 = SKP_ADD32(SKP_LSHIFT(SKP_SMULWB(rand_ptr[idx], rand_scale_Q14), 2),
                                          SKP_RSHIFT_ROUND(LTP_pred_Q14, 4));
      sig_Q10[k * subfr + i] = exc_Q10;
      // Stored in Q16 as history, so lags shorter than the frame repeat samples concealed moments
      // ago.
      psDec->sLTP_Q16[sLTP_buf_idx++] = SKP_LSHIFT(exc_Q10, 6);
    }
    // B_Q14 points into the PLC state, so this decay carries over to the next lost frame.
    for (SKP_int j = 0; j < LTP_ORDER; j++)
      B_Q14[j] = static_cast<SKP_int16>(SKP_RSHIFT(SKP_SMULBB(harm_Gain_Q15, B_Q14[j]), 15));
    rand_scale_Q14 = static_cast<SKP_int16>(SKP_RSHIFT(SKP_SMULBB(rand_scale_Q14, rand_Gain_Q15), 15));
    // The lag drifts up by about 1% per subframe. A lag of 100 is 25600 in Q8, gains 255 and then
    // rounds to 101.
    psPLC->pitchL_Q8 =
        SKP_min(SKP_ADD32(psPLC->pitchL_Q8, SKP_SMULWB(psPLC->pitchL_Q8, PITCH_DRIFT_FAC_Q16)), max_lag_Q8);
    lag = SKP_LIMIT(SKP_RSHIFT_ROUND(psPLC->pitchL_Q8, 8), LTP_ORDER / 2 + 1, fl - LTP_ORDER / 2);
  }

  // Short-term synthesis of the whole frame with the kept filter and the last kept gain.
  SKP_int32 sLPC_Q14[MAX_LPC_ORDER + MAX_FRAME_LENGTH];
  for (SKP_int i = 0; i < MAX_LPC_ORDER; i++) sLPC_Q14[i] = psDec->sLPC_Q14[i];
  SKP_int32 vec_Q10[MAX_FRAME_LENGTH];
  PYXO_SKP_Silk_decode_short_term_prediction(vec_Q10, sig_Q10, sLPC_Q14, psPLC->prevLPC_Q12, order, fl);
  // The last filter outputs are saved so that the next frame's synthesis continues without a
  // break.
  for (SKP_int i = 0; i < MAX_LPC_ORDER; i++) psDec->sLPC_Q14[i] = sLPC_Q14[fl + i];
  for (SKP_int i = 0; i < length; i++) {
    signal[i] = static_cast<SKP_int16>(
        SKP_SAT16(SKP_RSHIFT_ROUND(SKP_SMULWW(vec_Q10[i], psPLC->prevGain_Q16[NB_SUBFR - 1]), 10)));
  }

  psPLC->rand_seed = rand_seed;
  psPLC->randScale_Q14 = rand_scale_Q14;
  // The reported lag is the one already drifted past the last subframe.
  for (SKP_int i = 0; i < NB_SUBFR; i++) psDecCtrl->pitchL[i] = lag;
}

// On a lost frame this measures the concealed output; on the first good frame it fades in if that
// frame is louder. It relies on the loss count already including the current loss.
void PYXO_SKP_Silk_PLC_glue_frames(SKP_Silk_decoder_state* psDec, SKP_int16 signal[], SKP_int length) {
  SKP_Silk_PLC_struct* psPLC = &psDec->sPLC;
  if (psDec->sParams.lossCnt) {
    PYXO_SKP_Silk_sum_sqr_shift(&psPLC->conc_energy, &psPLC->conc_energy_shift, signal, length);
    psPLC->last_frame_lost = 1;
    return;
  }
  if (psPLC->last_frame_lost) {
    SKP_int32 energy;
    SKP_int energy_shift;
    PYXO_SKP_Silk_sum_sqr_shift(&energy, &energy_shift, signal, length);
    // The side with the smaller shift is shifted down further, so that the two energies can be
    // compared directly.
    if (energy_shift > psPLC->conc_energy_shift) {
      psPLC->conc_energy = SKP_RSHIFT(psPLC->conc_energy, energy_shift - psPLC->conc_energy_shift);
    } else if (energy_shift < psPLC->conc_energy_shift) {
      energy = SKP_RSHIFT(energy, psPLC->conc_energy_shift - energy_shift);
    }
    if (energy > psPLC->conc_energy) {
      // Normalising keeps precision in the Q24 ratio. For energies 2^20 and 2^22, LZ is 10, the
      // division is 2^30 / 2^8 = 2^22 (0.25), and the starting gain is about 2048 (0.5).
      SKP_int32 LZ = SKP_Silk_CLZ32(psPLC->conc_energy) - 1;
      LZ = SKP_min(LZ, 30);
      psPLC->conc_energy = SKP_LSHIFT(psPLC->conc_energy, LZ);
      energy = SKP_RSHIFT(energy, SKP_max(24 - LZ, 0));
      const SKP_int32 frac_Q24 = SKP_DIV32(psPLC->conc_energy, SKP_max(energy, 1));
      SKP_int32 gain_Q12 = PYXO_SKP_Silk_SQRT_APPROX(frac_Q24);
      // The gain climbs linearly towards 1 over the frame; from 2048 with 320 samples the step is
      // 6.
      const SKP_int32 slope_Q12 = SKP_DIV32_16((1 << 12) - gain_Q12, SKP_max(length, 1));
      for (SKP_int i = 0; i < length; i++) {
        signal[i] = static_cast<SKP_int16>(SKP_RSHIFT(SKP_MUL(gain_Q12, signal[i]), 12));
        gain_Q12 = SKP_min(gain_Q12 + slope_Q12, 1 << 12);
      }
    }
  }
  // Cleared even when no fade was needed, so later good frames pass unchanged.
  psPLC->last_frame_lost = 0;
}
