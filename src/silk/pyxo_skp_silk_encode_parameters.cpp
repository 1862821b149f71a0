// pyxo_skp_silk_encode_parameters.cpp: the frame's indices in bitstream order.
#include "silk/pyxo_skp_silk_encode_parameters.h"

#include "silk/pyxo_skp_silk_encode_pulses.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {

// Checks a frame's indices against their tables and then writes them to the range coder in the
// fixed order a decoder has to follow. All checks come before the first symbol, so a refused frame
// leaves the stream untouched and shows only as an error in the coder. The first frame of a packet
// is coded without reference to earlier frames, while later ones use the previous type and gain
// changes. The helpers that pick the pitch tables by rate serve both the check and the coding,
// which keeps the two in agreement.
bool InRange(SKP_int v, SKP_int n) { return v >= 0 && v < n; }

// Every index inside its table: a stray one would read past the end of a CDF.
bool IndicesFitTables(const SKP_Silk_encoder_params_state* st, const SKP_Silk_frame_indices* ind) {
  // Comes first because sigtype selects the codebook below.
  if (!InRange(ind->sigtype, 2) || !InRange(ind->QuantOffsetType, 2)) return false;
  const bool first = st->nFramesInPayloadBuf == 0;
  if (!InRange(ind->GainsIndices[0],
               first ? N_LEVELS_QGAIN : MAX_DELTA_GAIN_QUANT - MIN_DELTA_GAIN_QUANT + 1))
    return false;
  for (SKP_int k = 1; k < NB_SUBFR; k++) {
    if (!InRange(ind->GainsIndices[k], MAX_DELTA_GAIN_QUANT - MIN_DELTA_GAIN_QUANT + 1)) return false;
  }
  const SKP_Silk_NLSF_CB_struct* cb = st->psNLSF_CB[ind->sigtype];
  // The stage count may equal NLSF_MSVQ_MAX_STAGES, hence the + 1; more would run past the end of
  // NLSFIndices.
  if (cb == nullptr || !InRange(cb->nStages, NLSF_MSVQ_MAX_STAGES + 1)) return false;
  for (SKP_int s = 0; s < cb->nStages; s++) {
    if (!InRange(ind->NLSFIndices[s], cb->CBStages[s].nVectors)) return false;
  }
  if (!InRange(ind->NLSFInterpCoef_Q2, NLSF_INTERPOLATION_FACTORS)) return false;
  // The pitch and LTP indices of an unvoiced frame are never coded, so their values don't matter.
  if (ind->sigtype == SIG_TYPE_VOICED) {
    SKP_int start, nLags, nContours;
    PYXO_SKP_Silk_pitch_lag_cdf(st->fs_kHz, &start, &nLags);
    PYXO_SKP_Silk_pitch_contour_cdf(st->fs_kHz, &start, &nContours);
    if (!InRange(ind->lagIndex, nLags) || !InRange(ind->contourIndex, nContours)) return false;
    // PERIndex has to be checked before it is used to look up the codebook size in the loop.
    if (!InRange(ind->PERIndex, NB_LTP_CBKS)) return false;
    for (SKP_int k = 0; k < NB_SUBFR; k++) {
      if (!InRange(ind->LTPIndex[k], PYXO_SKP_Silk_LTP_vq_sizes[ind->PERIndex])) return false;
    }
    if (!InRange(ind->LTP_scaleIndex, LTP_SCALE_LEVELS)) return false;
  }
  return InRange(ind->Seed, 4) && InRange(ind->vadFlag, 2);
}

}  // namespace

SKP_int PYXO_SKP_Silk_sampling_rate_index(SKP_int fs_kHz) {
  for (SKP_int i = 0; i < 4; i++) {
    if (PYXO_SKP_Silk_SamplingRates_table[i] == fs_kHz) return i;
  }
  return -1;
}

// For an unknown rate the symbol count is 0, so InRange fails for any lag and the null table never
// reaches the coder from a voiced frame.
const SKP_uint16* PYXO_SKP_Silk_pitch_lag_cdf(SKP_int fs_kHz, SKP_int* startIx, SKP_int* nSymbols) {
  switch (fs_kHz) {
    case 8:
      *startIx = PYXO_SKP_Silk_pitch_lag_NB_CDF_offset;
      *nSymbols = PITCH_LAG_NB_SYMBOLS;
      return PYXO_SKP_Silk_pitch_lag_NB_CDF;
    case 12:
      *startIx = PYXO_SKP_Silk_pitch_lag_MB_CDF_offset;
      *nSymbols = PITCH_LAG_MB_SYMBOLS;
      return PYXO_SKP_Silk_pitch_lag_MB_CDF;
    case 16:
      *startIx = PYXO_SKP_Silk_pitch_lag_WB_CDF_offset;
      *nSymbols = PITCH_LAG_WB_SYMBOLS;
      return PYXO_SKP_Silk_pitch_lag_WB_CDF;
    case 24:
      *startIx = PYXO_SKP_Silk_pitch_lag_SWB_CDF_offset;
      *nSymbols = PITCH_LAG_SWB_SYMBOLS;
      return PYXO_SKP_Silk_pitch_lag_SWB_CDF;
    default:
      *startIx = 0;
      *nSymbols = 0;
      return nullptr;
  }
}

// 8 kHz has its own contour table; all other rates share one.
const SKP_uint16* PYXO_SKP_Silk_pitch_contour_cdf(SKP_int fs_kHz, SKP_int* startIx, SKP_int* nSymbols) {
  if (fs_kHz == 8) {
    *startIx = PYXO_SKP_Silk_pitch_contour_NB_CDF_offset;
    *nSymbols = PITCH_EST_NB_CBKS_STAGE2_EXT;
    return PYXO_SKP_Silk_pitch_contour_NB_CDF;
  }
  *startIx = PYXO_SKP_Silk_pitch_contour_CDF_offset;
  *nSymbols = PITCH_EST_NB_CBKS_STAGE3_MAX;
  return PYXO_SKP_Silk_pitch_contour_CDF;
}

void PYXO_SKP_Silk_encode_parameters(SKP_Silk_encoder_params_state* st, SKP_Silk_frame_indices* ind,
                                     SKP_Silk_range_coder_state* psRC, const SKP_int8 q[]) {
  // An error already in the coder stays as it is, and nothing more is written after it.
  if (psRC->error) return;
  const SKP_int rateIx = PYXO_SKP_Silk_sampling_rate_index(st->fs_kHz);
  if (rateIx < 0) {
    psRC->error = RANGE_CODER_ILLEGAL_SAMPLING_RATE;
    return;
  }
  if (!IndicesFitTables(st, ind)) {
    psRC->error = RANGE_CODER_CDF_OUT_OF_RANGE;
    return;
  }
  const bool first = st->nFramesInPayloadBuf == 0;
  if (first) PYXO_SKP_Silk_range_encoder(psRC, rateIx, PYXO_SKP_Silk_SamplingRates_CDF);

  // Packs both into 0 to 3: signal type 1 with offset 0 gives 2.
  const SKP_int typeOffset = 2 * ind->sigtype + ind->QuantOffsetType;
  if (first) {
    PYXO_SKP_Silk_range_encoder(psRC, typeOffset, PYXO_SKP_Silk_type_offset_CDF);
  } else {
    // The previous frame's value picks the table, and the mask keeps the row within 0 to 3.
    PYXO_SKP_Silk_range_encoder(psRC, typeOffset,
                                PYXO_SKP_Silk_type_offset_joint_CDF[st->typeOffsetPrev & 3]);
  }
  // Stored only after the previous value has served as the row above.
  st->typeOffsetPrev = typeOffset;

  if (first) {
    PYXO_SKP_Silk_range_encoder(psRC, ind->GainsIndices[0], PYXO_SKP_Silk_gain_CDF[ind->sigtype]);
  } else {
    // Later frames code the first gain as a change, in the same table as subframes 1 and up.
    PYXO_SKP_Silk_range_encoder(psRC, ind->GainsIndices[0], PYXO_SKP_Silk_delta_gain_CDF);
  }
  for (SKP_int k = 1; k < NB_SUBFR; k++)
    PYXO_SKP_Silk_range_encoder(psRC, ind->GainsIndices[k], PYXO_SKP_Silk_delta_gain_CDF);

  const SKP_Silk_NLSF_CB_struct* cb = st->psNLSF_CB[ind->sigtype];
  PYXO_SKP_Silk_range_encoder_multi(psRC, ind->NLSFIndices, cb->StartPtr, cb->nStages);
  PYXO_SKP_Silk_range_encoder(psRC, ind->NLSFInterpCoef_Q2, PYXO_SKP_Silk_NLSF_interpolation_factor_CDF);

  if (ind->sigtype == SIG_TYPE_VOICED) {
    SKP_int start, n;
    // The start index is needed only for decoding, so start and n are ignored here.
    PYXO_SKP_Silk_range_encoder(psRC, ind->lagIndex, PYXO_SKP_Silk_pitch_lag_cdf(st->fs_kHz, &start, &n));
    PYXO_SKP_Silk_range_encoder(psRC, ind->contourIndex,
                                PYXO_SKP_Silk_pitch_contour_cdf(st->fs_kHz, &start, &n));
    PYXO_SKP_Silk_range_encoder(psRC, ind->PERIndex, PYXO_SKP_Silk_LTP_per_index_CDF);
    for (SKP_int k = 0; k < NB_SUBFR; k++) {
      // PERIndex is coded before these, because it decides which table a decoder reads them with.
      PYXO_SKP_Silk_range_encoder(psRC, ind->LTPIndex[k], PYXO_SKP_Silk_LTP_gain_CDF_ptrs[ind->PERIndex]);
    }
    PYXO_SKP_Silk_range_encoder(psRC, ind->LTP_scaleIndex, PYXO_SKP_Silk_LTPscale_CDF);
  }

  PYXO_SKP_Silk_range_encoder(psRC, ind->Seed, PYXO_SKP_Silk_Seed_CDF);
  // Also fills ind->RateLevelIndex. The pulse count is 20 ms at the internal rate, for example 480
  // at 24 kHz.
  PYXO_SKP_Silk_encode_pulses(psRC, &ind->RateLevelIndex, ind->sigtype, ind->QuantOffsetType, q,
                              20 * st->fs_kHz);
  PYXO_SKP_Silk_range_encoder(psRC, ind->vadFlag, PYXO_SKP_Silk_vadflag_CDF);
}
