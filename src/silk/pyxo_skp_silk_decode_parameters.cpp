// pyxo_skp_silk_decode_parameters.cpp: the frame's indices in bitstream order and their values.
#include "silk/pyxo_skp_silk_decode_parameters.h"

#include <cstring>

#include "silk/pyxo_skp_silk_decode_pulses.h"
#include "silk/pyxo_skp_silk_gain_quant.h"
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {

// Reads one frame's symbols from the range decoder and turns them into gains, filters, lags and
// pulses. Each symbol's table can depend on values read before it, so reads cannot be reordered or
// skipped, even when only inspecting a packet. A packet's first frame carries the rate and an
// absolute gain; later frames lean on the state left by the one before. Errors collect in the
// range coder state, which callers check afterwards.
constexpr SKP_int32 kLossBWExpansion_Q16 = 63570;  // 0.97: after a loss the next filters are softer

void SetError(SKP_Silk_range_coder_state* psRC, SKP_int code) {
  // The first error is kept, so a follow-on failure cannot hide the cause.
  if (psRC->error == 0) psRC->error = code;
}

}  // namespace

void PYXO_SKP_Silk_decoder_set_fs(SKP_Silk_decoder_params_state* st, SKP_int fs_kHz) {
  // Returning early for the current rate matters: a new packet at the same rate must keep its
  // NLSF, lag and gain history.
  if (st->fs_kHz == fs_kHz || PYXO_SKP_Silk_sampling_rate_index(fs_kHz) < 0) return;
  st->fs_kHz = fs_kHz;
  st->frame_length = 20 * fs_kHz;
  st->subfr_length = 5 * fs_kHz;
  if (fs_kHz == 8) {
    st->LPC_order = 10;
    st->psNLSF_CB[0] = &PYXO_SKP_Silk_NLSF_CB0_10;
    st->psNLSF_CB[1] = &PYXO_SKP_Silk_NLSF_CB1_10;
  } else {
    st->LPC_order = 16;
    st->psNLSF_CB[0] = &PYXO_SKP_Silk_NLSF_CB0_16;
    st->psNLSF_CB[1] = &PYXO_SKP_Silk_NLSF_CB1_16;
  }
  std::memset(st->prevNLSF_Q15, 0, sizeof st->prevNLSF_Q15);
  st->lagPrev = 100;
  st->LastGainIndex = 1;
  st->prev_sigtype = 0;
  // Makes decode_parameters turn interpolation off for the next frame, so the NLSFs just zeroed
  // are not blended in.
  st->first_frame_after_reset = 1;
}

SKP_int PYXO_SKP_Silk_decode_internal_rate(SKP_Silk_range_coder_state* psRC, const SKP_uint16* cdf,
                                           SKP_int startIx, const SKP_int* rates, SKP_int nRates) {
  SKP_int ix;
  PYXO_SKP_Silk_range_decoder(&ix, psRC, cdf, startIx);
  if (psRC->error) return 0;
  // The table can yield an index with no rate behind it, which must not reach the rates array.
  if (ix < 0 || ix >= nRates) {
    SetError(psRC, RANGE_CODER_ILLEGAL_SAMPLING_RATE);
    return 0;
  }
  return rates[ix];
}

void PYXO_SKP_Silk_decode_pitch(SKP_int lagIndex, SKP_int contourIndex, SKP_int pitch_lags[NB_SUBFR],
                                SKP_int Fs_kHz) {
  const SKP_int min_lag = 2 * Fs_kHz;
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    const SKP_int offset = Fs_kHz == 8 ? PYXO_SKP_Silk_CB_lags_stage2[k][contourIndex]
                                       : PYXO_SKP_Silk_CB_lags_stage3[k][contourIndex];
    // At 8 kHz the minimum is 16 samples, so lag index 20 with a contour offset of -1 gives 35.
    pitch_lags[k] = min_lag + lagIndex + offset;
  }
}

void PYXO_SKP_Silk_decode_parameters(SKP_Silk_decoder_params_state* st, SKP_Silk_decoder_control* ctrl,
                                     SKP_int q[], SKP_int fullDecoding) {
  SKP_Silk_range_coder_state* psRC = &st->sRC;
  SKP_Silk_frame_indices* ind = &ctrl->ind;
  *ind = SKP_Silk_frame_indices();
  // Unvoiced frames never write these fields below, so they must start at zero rather than keep
  // the last frame's values.
  std::memset(ctrl->pitchL, 0, sizeof ctrl->pitchL);
  std::memset(ctrl->LTPCoef_Q14, 0, sizeof ctrl->LTPCoef_Q14);
  ctrl->LTP_scale_Q14 = 0;

  const bool first = st->nFramesDecoded == 0;
  if (first) {
    const SKP_int fs_kHz = PYXO_SKP_Silk_decode_internal_rate(psRC, PYXO_SKP_Silk_SamplingRates_CDF,
                                                              PYXO_SKP_Silk_SamplingRates_offset,
                                                              PYXO_SKP_Silk_SamplingRates_table, 4);
    if (psRC->error) return;
    PYXO_SKP_Silk_decoder_set_fs(st, fs_kHz);
  }
  // A rate must be known: a later frame of a packet whose first frame was never read has none.
  if (st->psNLSF_CB[0] == nullptr || st->psNLSF_CB[1] == nullptr) {
    SetError(psRC, RANGE_CODER_ILLEGAL_SAMPLING_RATE);
    return;
  }
  if (psRC->error) return;

  SKP_int typeOffset;
  // A later frame's type is coded given the previous type; a first frame has its own table and
  // needs no earlier packet.
  const SKP_uint16* typeCdf = first
                                  ? PYXO_SKP_Silk_type_offset_CDF
                                  : PYXO_SKP_Silk_type_offset_joint_CDF[SKP_LIMIT(st->typeOffsetPrev, 0, 3)];
  PYXO_SKP_Silk_range_decoder(&typeOffset, psRC, typeCdf, PYXO_SKP_Silk_type_offset_CDF_offset);
  // The symbol packs two fields: 2 is signal type 1 with offset type 0, and 3 is signal type 1
  // with offset type 1.
  ind->sigtype = SKP_RSHIFT(typeOffset, 1);
  ind->QuantOffsetType = typeOffset & 1;
  st->typeOffsetPrev = typeOffset;

  // An absolute gain index starts each packet; the other gains are coded as changes. The last
  // argument of gains_dequant must agree with this choice.
  if (first) {
    PYXO_SKP_Silk_range_decoder(&ind->GainsIndices[0], psRC, PYXO_SKP_Silk_gain_CDF[ind->sigtype],
                                PYXO_SKP_Silk_gain_CDF_offset);
  } else {
    PYXO_SKP_Silk_range_decoder(&ind->GainsIndices[0], psRC, PYXO_SKP_Silk_delta_gain_CDF,
                                PYXO_SKP_Silk_delta_gain_CDF_offset);
  }
  for (SKP_int k = 1; k < NB_SUBFR; k++) {
    PYXO_SKP_Silk_range_decoder(&ind->GainsIndices[k], psRC, PYXO_SKP_Silk_delta_gain_CDF,
                                PYXO_SKP_Silk_delta_gain_CDF_offset);
  }
  PYXO_SKP_Silk_gains_dequant(ctrl->Gains_Q16, ind->GainsIndices, &st->LastGainIndex, first ? 0 : 1);

  const SKP_Silk_NLSF_CB_struct* cb = st->psNLSF_CB[ind->sigtype];
  const SKP_int nStages = SKP_LIMIT(cb->nStages, 0, NLSF_MSVQ_MAX_STAGES);
  PYXO_SKP_Silk_range_decoder_multi(ind->NLSFIndices, psRC, cb->StartPtr, cb->MiddleIx, nStages);
  for (SKP_int s = 0; s < nStages; s++) {
    // The indices select codebook vectors, so each is held within its own stage's size.
    ind->NLSFIndices[s] = SKP_LIMIT(ind->NLSFIndices[s], 0, cb->CBStages[s].nVectors - 1);
  }
  PYXO_SKP_Silk_range_decoder(&ind->NLSFInterpCoef_Q2, psRC, PYXO_SKP_Silk_NLSF_interpolation_factor_CDF,
                              PYXO_SKP_Silk_NLSF_interpolation_factor_offset);
  // The first frame after a reset has no previous NLSFs to interpolate with.
  if (st->first_frame_after_reset == 1) ind->NLSFInterpCoef_Q2 = 4;

  // Nothing in this block reads the bitstream, so inspection can skip it and stay in step.
  if (fullDecoding && psRC->error == 0) {
    SKP_int pNLSF_Q15[MAX_LPC_ORDER], pNLSF0_Q15[MAX_LPC_ORDER];
    PYXO_SKP_Silk_NLSF_MSVQ_decode(pNLSF_Q15, cb, ind->NLSFIndices, st->LPC_order);
    PYXO_SKP_Silk_NLSF2A_stable(ctrl->PredCoef_Q12[1], pNLSF_Q15, st->LPC_order);
    if (ind->NLSFInterpCoef_Q2 < 4) {
      for (SKP_int i = 0; i < st->LPC_order; i++) {
        // Moves from the old NLSF towards the new in quarters: with coefficient 1, old 1000 and
        // new 2000 give 1250.
        pNLSF0_Q15[i] = st->prevNLSF_Q15[i] +
                        SKP_RSHIFT(SKP_MUL(ind->NLSFInterpCoef_Q2, pNLSF_Q15[i] - st->prevNLSF_Q15[i]), 2);
      }
      PYXO_SKP_Silk_NLSF2A_stable(ctrl->PredCoef_Q12[0], pNLSF0_Q15, st->LPC_order);
    } else {
      std::memcpy(ctrl->PredCoef_Q12[0], ctrl->PredCoef_Q12[1], sizeof ctrl->PredCoef_Q12[0]);
    }
    // Must follow the interpolation above, which still needs the previous frame's values.
    std::memcpy(st->prevNLSF_Q15, pNLSF_Q15, sizeof(SKP_int) * static_cast<size_t>(st->LPC_order));
    // lossCnt still describes the frames before this one, as it is cleared only after synthesis.
    // Both halves are softened; the stored NLSFs are not.
    if (st->lossCnt) {
      PYXO_SKP_Silk_bwexpander(ctrl->PredCoef_Q12[0], st->LPC_order, kLossBWExpansion_Q16);
      PYXO_SKP_Silk_bwexpander(ctrl->PredCoef_Q12[1], st->LPC_order, kLossBWExpansion_Q16);
    }
  }

  // Lag, contour and LTP symbols are present only in voiced frames; reading them for an unvoiced
  // one would put every later symbol out of step.
  if (ind->sigtype == SIG_TYPE_VOICED) {
    SKP_int start, n;
    const SKP_uint16* lagCdf = PYXO_SKP_Silk_pitch_lag_cdf(st->fs_kHz, &start, &n);
    PYXO_SKP_Silk_range_decoder(&ind->lagIndex, psRC, lagCdf, start);
    const SKP_uint16* contourCdf = PYXO_SKP_Silk_pitch_contour_cdf(st->fs_kHz, &start, &n);
    PYXO_SKP_Silk_range_decoder(&ind->contourIndex, psRC, contourCdf, start);
    // Held in range because decode_pitch uses it as a column of the contour tables. The lag itself
    // is limited later, in decode_core.
    ind->contourIndex = SKP_LIMIT(ind->contourIndex, 0, n - 1);
    PYXO_SKP_Silk_decode_pitch(ind->lagIndex, ind->contourIndex, ctrl->pitchL, st->fs_kHz);

    PYXO_SKP_Silk_range_decoder(&ind->PERIndex, psRC, PYXO_SKP_Silk_LTP_per_index_CDF,
                                PYXO_SKP_Silk_LTP_per_index_CDF_offset);
    // This index picks the LTP codebook, its size and its symbol table, so it is limited before
    // any of the three is used.
    ind->PERIndex = SKP_LIMIT(ind->PERIndex, 0, NB_LTP_CBKS - 1);
    const SKP_int16* cbk_ptr_Q14 = PYXO_SKP_Silk_LTP_vq_ptrs_Q14[ind->PERIndex];
    for (SKP_int k = 0; k < NB_SUBFR; k++) {
      PYXO_SKP_Silk_range_decoder(&ind->LTPIndex[k], psRC, PYXO_SKP_Silk_LTP_gain_CDF_ptrs[ind->PERIndex],
                                  PYXO_SKP_Silk_LTP_gain_CDF_offsets[ind->PERIndex]);
      ind->LTPIndex[k] = SKP_LIMIT(ind->LTPIndex[k], 0, PYXO_SKP_Silk_LTP_vq_sizes[ind->PERIndex] - 1);
      for (SKP_int i = 0; i < LTP_ORDER; i++) {
        // Each codebook row holds LTP_ORDER taps; with five taps, index 3 copies entries 15 to 19.
        ctrl->LTPCoef_Q14[k * LTP_ORDER + i] = cbk_ptr_Q14[ind->LTPIndex[k] * LTP_ORDER + i];
      }
    }
    PYXO_SKP_Silk_range_decoder(&ind->LTP_scaleIndex, psRC, PYXO_SKP_Silk_LTPscale_CDF,
                                PYXO_SKP_Silk_LTPscale_offset);
    ind->LTP_scaleIndex = SKP_LIMIT(ind->LTP_scaleIndex, 0, LTP_SCALE_LEVELS - 1);
    ctrl->LTP_scale_Q14 = PYXO_SKP_Silk_LTPScales_table_Q14[ind->LTP_scaleIndex];
  }

  PYXO_SKP_Silk_range_decoder(&ind->Seed, psRC, PYXO_SKP_Silk_Seed_CDF, PYXO_SKP_Silk_Seed_offset);
  // The type and offset read earlier choose the pulse tables, and the frame length sets how many
  // pulses are read.
  PYXO_SKP_Silk_decode_pulses(psRC, &ind->RateLevelIndex, q, ind->sigtype, ind->QuantOffsetType,
                              st->frame_length);
  PYXO_SKP_Silk_range_decoder(&ind->vadFlag, psRC, PYXO_SKP_Silk_vadflag_CDF, PYXO_SKP_Silk_vadflag_offset);
  // Copied to the state because the control is gone when the caller updates its in-band copy
  // bookkeeping.
  st->vadFlag = ind->vadFlag;
  PYXO_SKP_Silk_range_decoder(&st->FrameTermination, psRC, PYXO_SKP_Silk_FrameTermination_CDF,
                              PYXO_SKP_Silk_FrameTermination_offset);

  SKP_int nBytesUsed;
  PYXO_SKP_Silk_range_coder_get_length(psRC, &nBytesUsed);
  // Counts what follows this frame: further frames when the termination is 1, or an in-band copy
  // after a last frame.
  st->nBytesLeft = psRC->bufferLength - nBytesUsed;
  if (st->nBytesLeft < 0) SetError(psRC, RANGE_CODER_READ_BEYOND_BUFFER);
  // The end check applies only when the frame ends exactly at the payload's end. It can still set
  // an error, in which case decode_frame conceals the whole frame.
  if (st->nBytesLeft == 0) PYXO_SKP_Silk_range_coder_check_after_decoding(psRC);
}
