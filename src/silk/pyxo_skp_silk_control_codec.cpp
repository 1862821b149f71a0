// pyxo_skp_silk_control_codec.cpp: see header.
#include "silk/pyxo_skp_silk_control_codec.h"

#include <algorithm>
#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_tables.h"

namespace {

// Per internal rate: LTP rate weight (Q8), switch-up and switch-down thresholds, the lowest rate
// with an in-band copy and the lowest at which the copy is quantised again (bit/s).
struct RateSettings {
  SKP_int kHz, mu_LTP_Q8;
  SKP_int32 up, down, lbrrMin, lbrrCodedMin;
};
// The ends of the ladder are closed by their thresholds: 0 at 8 kHz never builds up a deficit, and
// the maximum at 24 kHz is never reached by a target rate.
constexpr RateSettings kRates[] = {{8, 8, 14000, 0, 9000, 13500},
                                   {12, 6, 18000, 10000, 12000, 15500},
                                   {16, 5, 30000, 14000, 15000, 17500},
                                   {24, 4, SKP_int32_MAX, 25000, 18000, 19500}};

// Null for a rate outside the table. SetFs reads the row directly, so the rate it is given has to
// be one of these four.
const RateSettings* Settings(SKP_int kHz) {
  for (const RateSettings& r : kRates)
    if (r.kHz == kHz) return &r;
  return nullptr;
}

// Starts the analysis and quantiser history afresh at a new internal rate.
void SetFs(SKP_Silk_encoder_state_FIX* e, SKP_int kHz) {
  e->sShape = SKP_Silk_shape_state{};
  e->sPrefilt = SKP_Silk_prefilter_state{};
  PYXO_SKP_Silk_NSQ_reset(&e->sNSQ);
  PYXO_SKP_Silk_NSQ_reset(&e->sNSQ_LBRR);
  PYXO_SKP_Silk_LBRR_reset(e);
  e->oldest_LBRR_idx = 0;
  const SKP_Silk_LTP_scale_state ltpScale{};
  e->sPred.ltp_scale = ltpScale;
  memset(e->sPred.prev_NLSFq_Q15, 0, sizeof(e->sPred.prev_NLSFq_Q15));
  memset(e->x_buf, 0, sizeof(e->x_buf));
  e->inputBufIx = 0;
  e->sLP.In_LP_State[0] = e->sLP.In_LP_State[1] = 0;
  // control_audio_bandwidth sets the mode to up just before such a switch; frame number 1 marks
  // that transition as running, while 0 means none is.
  e->sLP.transition_frame_no = e->sLP.mode == TRANSITION_MODE_UP ? 1 : 0;
  e->nFramesInPayloadBuf = 0;
  e->nBytesInPayloadBuf = 0;
  e->TargetRate_bps = 0;  // so that the SNR follows the new rate's table
  e->prevLag = 100;
  e->prevSigtype = SIG_TYPE_UNVOICED;
  e->first_frame_after_reset = 1;
  e->LastGainIndex = 1;

  e->fs_kHz = kHz;
  // Lengths are in samples: at 16 kHz a frame is 320, a subframe 80, and the pitch lag runs from
  // 48 to 288.
  e->frame_length = 20 * kHz;
  e->subfr_length = 5 * kHz;
  e->la_pitch = ENC_LA_PITCH_MS * kHz;
  e->minPitchLag = 3 * kHz;
  e->maxPitchLag = 18 * kHz;
  e->predictLPCOrder = kHz == 8 ? 10 : 16;
  const bool nb = kHz == 8;
  // The codebooks must match predictLPCOrder: 10 coefficients at 8 kHz, 16 at the other rates.
  // sPred and sParams get the same pair.
  e->sPred.psNLSF_CB[0] = nb ? &PYXO_SKP_Silk_NLSF_CB0_10 : &PYXO_SKP_Silk_NLSF_CB0_16;
  e->sPred.psNLSF_CB[1] = nb ? &PYXO_SKP_Silk_NLSF_CB1_10 : &PYXO_SKP_Silk_NLSF_CB1_16;
  e->sParams.psNLSF_CB[0] = e->sPred.psNLSF_CB[0];
  e->sParams.psNLSF_CB[1] = e->sPred.psNLSF_CB[1];
  e->sParams.fs_kHz = kHz;
  e->sParams.typeOffsetPrev = 0;
  e->sPred.fs_kHz = kHz;
  e->sPred.LPC_order = e->predictLPCOrder;
  const RateSettings* r = Settings(kHz);
  e->sPred.mu_LTP_Q8 = r->mu_LTP_Q8;
  e->bitrate_threshold_up = r->up;
  e->bitrate_threshold_down = r->down;
  e->LBRR_rate_thres_bps = r->lbrrMin;
  e->LBRR_coded_min_bps = r->lbrrCodedMin;
}

}  // namespace

SKP_int PYXO_SKP_Silk_init_encoder_FIX(SKP_Silk_encoder_state_FIX* psEnc) {
  *psEnc = SKP_Silk_encoder_state_FIX{};
  // These calls come after the assignment above, which would otherwise overwrite what they set up.
  PYXO_SKP_Silk_HP_variable_cutoff_init(&psEnc->sHP);
  PYXO_SKP_Silk_VAD_Init(&psEnc->sVAD);
  PYXO_SKP_Silk_NSQ_reset(&psEnc->sNSQ);
  PYXO_SKP_Silk_NSQ_reset(&psEnc->sNSQ_LBRR);
  return 0;
}

// Starts the resampler anew only when one of its two rates differs from the last call; otherwise
// its filter history carries on without a break.
SKP_int PYXO_SKP_Silk_setup_resamplers_FIX(SKP_Silk_encoder_state_FIX* e, SKP_int fs_kHz) {
  if (e->fs_kHz != fs_kHz || e->prev_API_fs_Hz != e->API_fs_Hz) {
    PYXO_SKP_Silk_resampler_init(&e->resampler_state, e->API_fs_Hz, fs_kHz * 1000);
  }
  e->prev_API_fs_Hz = e->API_fs_Hz;
  return 0;
}

// Finds the table interval that holds the rate and interpolates linearly; a rate above the last
// entry gets the last SNR.
SKP_int PYXO_SKP_Silk_target_rate_to_SNR_Q7(SKP_int fs_kHz, SKP_int32 TargetRate_bps) {
  const SKP_int32* table = fs_kHz == 8    ? PYXO_TargetRate_table_NB
                           : fs_kHz == 12 ? PYXO_TargetRate_table_MB
                           : fs_kHz == 16 ? PYXO_TargetRate_table_WB
                                          : PYXO_TargetRate_table_SWB;
  for (SKP_int k = 1; k < TARGET_RATE_TAB_SZ; k++) {
    if (TargetRate_bps <= table[k]) {
      // Q1 times 64 is Q7, so both terms share a scale. Halfway between entries of 36 and 40 (18
      // and 20 dB), the fraction is 32 and the result 2304 + 128 = 2432, which is 19 dB.
      const SKP_int32 frac_Q6 = ((TargetRate_bps - table[k - 1]) << 6) / (table[k] - table[k - 1]);
      return (PYXO_SNR_table_Q1[k - 1] << 6) + frac_Q6 * (PYXO_SNR_table_Q1[k] - PYXO_SNR_table_Q1[k - 1]);
    }
  }
  return PYXO_SNR_table_Q1[TARGET_RATE_TAB_SZ - 1] << 6;
}

// Returns the internal rate to use without storing it in fs_kHz; the caller applies it through
// SetFs. Apart from the first choice and a forced limit, the rate moves one step at a time.
SKP_int PYXO_SKP_Silk_control_audio_bandwidth(SKP_Silk_encoder_state_FIX* e, SKP_int32 TargetRate_bps) {
  const SKP_int apiKHz = e->API_fs_Hz / 1000;
  SKP_int kHz = e->fs_kHz;
  if (kHz == 0) {
    // First call: the bit rate alone picks the rate, then the input rate and the configured
    // maximum cap it. 20000 bit/s asks for 16 kHz, but 8 kHz input brings it to 8.
    kHz = TargetRate_bps >= 25000 ? 24 : TargetRate_bps >= 14000 ? 16 : TargetRate_bps >= 10000 ? 12 : 8;
    kHz = std::min(kHz, apiKHz);
    kHz = std::min(kHz, e->maxInternal_fs_kHz);
    return kHz;
  }
  // A rate above either limit cannot be kept, so this drop happens at once, without a transition.
  if (kHz * 1000 > e->API_fs_Hz || kHz > e->maxInternal_fs_kHz)
    return std::min(apiKHz, e->maxInternal_fs_kHz);
  if (e->API_fs_Hz <= 8000) return kHz;

  // Adds up the shortfall in bit/s times milliseconds; the cap at zero keeps a surplus from being
  // saved against later shortfalls. At 16 kHz with a target of 11000 and 20 ms packets, each call
  // adds -60000, so -30000000 is reached after 500 calls, or 10 seconds.
  e->bitrateDiff += e->PacketSize_ms * (TargetRate_bps - e->bitrate_threshold_down);
  e->bitrateDiff = std::min(e->bitrateDiff, static_cast<SKP_int32>(0));
  if (e->vadFlag == 0) {
    // Going down takes two stages, both entered while there is no voice activity: this one starts
    // the transition, and the rate itself changes once enough transition frames have passed. A
    // WB_detected of 1 starts it at 24 kHz regardless of the bit rate.
    if (e->sLP.transition_frame_no == 0 &&
        (e->bitrateDiff <= -30000000 || (e->sSWB.WB_detected * kHz == 24))) {
      e->sLP.transition_frame_no = 1;
      e->sLP.mode = TRANSITION_MODE_DOWN;
    } else if (e->sLP.transition_frame_no >= TRANSITION_FRAMES_DOWN && e->sLP.mode == TRANSITION_MODE_DOWN) {
      e->sLP.transition_frame_no = 0;
      e->bitrateDiff = 0;
      kHz = kHz == 24 ? 16 : kHz == 16 ? 12 : 8;
    }
    if (e->sLP.transition_frame_no >= TRANSITION_FRAMES_UP && e->sLP.mode == TRANSITION_MODE_UP) {
      e->sLP.transition_frame_no = 0;
      e->sLP.In_LP_State[0] = e->sLP.In_LP_State[1] = 0;
    }
  }
  // Going up switches the rate first and runs the transition afterwards, and does not wait for
  // silence. With WB_detected at 1 the last condition still allows 8 and 12 kHz to rise but holds
  // 16, so the rate does not bounce back to 24.
  if (e->sLP.transition_frame_no == 0 && kHz * 1000 < e->API_fs_Hz &&
      TargetRate_bps >= e->bitrate_threshold_up && e->sSWB.WB_detected * kHz < 16) {
    const SKP_int next = kHz == 8 ? 12 : kHz == 12 ? 16 : 24;
    if (next <= e->maxInternal_fs_kHz) {
      kHz = next;
      e->sLP.mode = TRANSITION_MODE_UP;
      e->bitrateDiff = 0;
    }
  }
  return kHz;
}

SKP_int32 PYXO_SKP_Silk_control_encoder_FIX(SKP_Silk_encoder_state_FIX* e, SKP_int PacketSize_ms,
                                            SKP_int32 TargetRate_bps, SKP_int PacketLoss_perc,
                                            SKP_int useInBandFEC, SKP_int useDTX, SKP_int Complexity) {
  // Settings are taken once per payload. Until the flag is cleared, later calls merely let the
  // resampler follow a changed input rate.
  if (e->controlled_since_last_payload != 0) {
    if (e->API_fs_Hz != e->prev_API_fs_Hz && e->fs_kHz > 0) PYXO_SKP_Silk_setup_resamplers_FIX(e, e->fs_kHz);
    return 0;
  }
  // A refused setting adds its code and the function goes on, so the other settings of the same
  // call still take effect.
  SKP_int32 ret = 0;
  TargetRate_bps = SKP_LIMIT(TargetRate_bps, 5000, 100000);

  const SKP_int kHz = PYXO_SKP_Silk_control_audio_bandwidth(e, TargetRate_bps);
  // Has to run before SetFs, which stores the new fs_kHz: the resampler setup compares against the
  // old value to notice the change.
  PYXO_SKP_Silk_setup_resamplers_FIX(e, kHz);

  if (PacketSize_ms == 20 || PacketSize_ms == 40 || PacketSize_ms == 60 || PacketSize_ms == 80 ||
      PacketSize_ms == 100) {
    // Copies collected for the old packet size are dropped. An unsupported size leaves the
    // previous one in force.
    if (PacketSize_ms != e->PacketSize_ms) PYXO_SKP_Silk_LBRR_reset(e);
    e->PacketSize_ms = PacketSize_ms;
  } else {
    ret |= PYXO_SKP_SILK_ENC_PACKET_SIZE_NOT_SUPPORTED;
  }
  if (kHz != e->fs_kHz) SetFs(e, kHz);

  if (Complexity >= 0 && Complexity <= 2) {
    static constexpr SKP_int kStates[3] = {1, 2, 4};
    static constexpr SKP_int kShapeOrder[3] = {8, 12, 16};
    static constexpr SKP_int kPitchOrder[3] = {6, 12, 16};
    // In Q16 these are about 0.8, 0.75 and 0.7, falling as the complexity rises.
    static constexpr SKP_int32 kThres[3] = {52429, 49152, 45875};
    static constexpr SKP_int kSurvivors[3] = {2, 4, 16};
    e->Complexity = Complexity;
    e->nStatesDelayedDecision = kStates[Complexity];
    e->sPred.useInterpolatedNLSFs = Complexity == 2 ? 1 : 0;
    e->shapingLPCOrder = kShapeOrder[Complexity];
    e->pitchEstimationComplexity = Complexity;
    // Capped by the prediction order: complexity 2 asks for 16, but 8 kHz allows 10.
    e->pitchEstimationLPCOrder = std::min(kPitchOrder[Complexity], e->predictLPCOrder);
    e->pitchEstimationThreshold_Q16 = kThres[Complexity];
    e->sPred.LTPQuantLowComplexity = Complexity == 0 ? 1 : 0;
    e->sPred.NLSF_MSVQ_Survivors = kSurvivors[Complexity];
    e->warping_Q16 = Complexity == 0 ? 0 : 983 * e->fs_kHz;
    e->la_shape = (Complexity == 0 ? 3 : 5) * e->fs_kHz;
  } else {
    ret |= PYXO_SKP_SILK_ENC_INVALID_COMPLEXITY_SETTING;
  }
  // A rate change keeps the complexity but its rate-scaled settings follow the new rate.
  e->warping_Q16 = e->Complexity == 0 ? 0 : 983 * e->fs_kHz;
  // At 16 kHz and complexity 2 the look-ahead is 80 samples and the window below 80 + 160 = 240.
  e->la_shape = (e->Complexity == 0 ? 3 : 5) * e->fs_kHz;
  e->pitchEstimationLPCOrder = std::min(e->pitchEstimationLPCOrder, e->predictLPCOrder);
  e->shapeWinLength = 5 * e->fs_kHz + 2 * e->la_shape;

  // SetFs leaves 0 here, which the limited target of at least 5000 cannot equal, so a rate switch
  // always leads to a new SNR.
  if (TargetRate_bps != e->TargetRate_bps) {
    e->TargetRate_bps = TargetRate_bps;
    e->SNR_dB_Q7 = PYXO_SKP_Silk_target_rate_to_SNR_Q7(e->fs_kHz, TargetRate_bps);
  }

  if (PacketLoss_perc < 0 || PacketLoss_perc > 100) ret |= PYXO_SKP_SILK_ENC_INVALID_LOSS_RATE;
  e->PacketLoss_perc = PacketLoss_perc;
  // The limited copy is what the FEC arithmetic below uses, even when the given loss rate was
  // refused.
  e->sPred.PacketLoss_perc = SKP_LIMIT(PacketLoss_perc, 0, 100);

  if (useInBandFEC < 0 || useInBandFEC > 1) ret |= PYXO_SKP_SILK_ENC_INVALID_INBAND_FEC_SETTING;
  e->useInBandFEC = useInBandFEC;
  e->LBRR_enabled = useInBandFEC == 1 ? 1 : 0;
  // Where the copy is made, the main stream gives up SNR for it as the loss rate asks.
  if (e->TargetRate_bps >= e->LBRR_rate_thres_bps) {
    // At 10 % loss the increase is 8 - 5 = 3 and the compensation 1536 - 384 = 1152, or 4.5 in Q8.
    // From 16 % on the increase is 0 and the compensation stays at 6.
    e->LBRR_GainIncreases = SKP_max(8 - (e->sPred.PacketLoss_perc >> 1), 0);
    e->inBandFEC_SNR_comp_Q8 =
        (e->LBRR_enabled != 0 && e->sPred.PacketLoss_perc > 1) ? 1536 - e->LBRR_GainIncreases * 128 : 0;
  } else {
    // Below the threshold no copy is made even if the caller asked for FEC, so the main stream
    // gives up nothing.
    e->inBandFEC_SNR_comp_Q8 = 0;
    e->LBRR_enabled = 0;
  }

  if (useDTX < 0 || useDTX > 1) ret |= PYXO_SKP_SILK_ENC_INVALID_DTX_SETTING;
  e->useDTX = useDTX;
  // A refused record is not kept for the packet: the caller's next, corrected one applies.
  if (ret == 0) e->controlled_since_last_payload = 1;
  return ret;
}
