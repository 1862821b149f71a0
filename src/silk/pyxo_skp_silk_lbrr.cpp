// pyxo_skp_silk_lbrr.cpp: in-band FEC: a low-rate copy of each packet, coded beside the main stream
// with gains raised by the loss-dependent increase, kept in a two-slot buffer and appended to a
// later packet, so a receiver that lost a packet can decode its copy from the next one.
#include <cstring>

#include "silk/pyxo_skp_silk_gain_quant.h"
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_nsq_del_dec.h"
#include "silk/pyxo_skp_silk_structs_enc.h"

namespace {

constexpr SKP_int kLbrrSpeechActivityThres_Q8 = 128;  // 0.5
constexpr SKP_int kLbrrLossThres = 1;                 // percent
constexpr SKP_int kGainLevels = 64;

bool LastFrameOfPacket(const SKP_Silk_encoder_state_FIX* e) {
  return (e->nFramesInPayloadBuf + 1) * 20 >= e->PacketSize_ms;
}

}  // namespace

void PYXO_SKP_Silk_LBRR_reset(SKP_Silk_encoder_state_FIX* e) {
  for (SKP_SILK_LBRR_struct& slot : e->LBRR_buffer) {
    slot.usage = LBRR_NO_COPY;
    slot.nBytes = 0;
  }
}

void PYXO_SKP_Silk_LBRR_ctrl_FIX(SKP_Silk_encoder_state_FIX* e, SKP_int speech_activity_Q8) {
  e->LBRR_usage = (speech_activity_Q8 > kLbrrSpeechActivityThres_Q8 && e->PacketLoss_perc > kLbrrLossThres)
                      ? LBRR_ADD_TO_NEXT
                      : LBRR_NO_COPY;
}

void PYXO_SKP_Silk_LBRR_encode_FIX(SKP_Silk_encoder_state_FIX* e, const SKP_Silk_nsq_control* ctrl,
                                   const SKP_Silk_frame_indices* mainInd, const SKP_int16 x[],
                                   SKP_int speech_activity_Q8) {
  const bool first = e->nFramesInPayloadBuf == 0;
  if (first) e->nBytesLBRR = 0;
  if (e->LBRR_enabled == 0) {
    e->LBRR_usage = LBRR_NO_COPY;
    return;
  }
  PYXO_SKP_Silk_LBRR_ctrl_FIX(e, speech_activity_Q8);

  SKP_Silk_frame_indices ind = *mainInd;
  if (e->Complexity > 0 && e->TargetRate_bps > e->LBRR_coded_min_bps) {
    if (first) {
      // The copy starts from the main stream's history, at coarser gains.
      e->sNSQ_LBRR = e->sNSQ;
      e->LBRRprevLastGainIndex = e->LastGainIndex;
      ind.GainsIndices[0] = SKP_LIMIT(ind.GainsIndices[0] + e->LBRR_GainIncreases, 0, kGainLevels - 1);
    }
    SKP_Silk_nsq_control lc = *ctrl;
    PYXO_SKP_Silk_gains_dequant(lc.Gains_Q16, ind.GainsIndices, &e->LBRRprevLastGainIndex, first ? 0 : 1);
    const SKP_int r = (lc.nStatesDelayedDecision > 1 || lc.warping_Q16 > 0)
                          ? PYXO_SKP_Silk_NSQ_del_dec(&e->sNSQ_LBRR, &lc, x, e->q_LBRR)
                          : PYXO_SKP_Silk_NSQ(&e->sNSQ_LBRR, &lc, x, e->q_LBRR);
    if (r != 0) memset(e->q_LBRR, 0, sizeof(e->q_LBRR));
    ind.Seed = e->sNSQ_LBRR.frame_seed;
  } else {
    memset(e->q_LBRR, 0, sizeof(e->q_LBRR));
    ind.LTP_scaleIndex = 0;
  }

  if (first) PYXO_SKP_Silk_range_enc_init(&e->sRC_LBRR);
  // The copy's frames have the main frames' types: the coder's type history is the main stream's.
  const SKP_int typeOffsetPrev = e->sParams.typeOffsetPrev;
  e->sParams.nFramesInPayloadBuf = e->nFramesInPayloadBuf;
  PYXO_SKP_Silk_encode_parameters(&e->sParams, &ind, &e->sRC_LBRR, e->q_LBRR);
  e->sParams.typeOffsetPrev = typeOffsetPrev;

  if (LastFrameOfPacket(e)) {
    PYXO_SKP_Silk_range_encoder(&e->sRC_LBRR, 0, PYXO_SKP_Silk_FrameTermination_CDF);
    SKP_int nBytes = 0;
    PYXO_SKP_Silk_range_coder_get_length(&e->sRC_LBRR, &nBytes);
    PYXO_SKP_Silk_range_enc_wrap_up(&e->sRC_LBRR);
    e->nBytesLBRR = (e->sRC_LBRR.error == 0 && nBytes <= MAX_ARITHM_BYTES) ? nBytes : 0;
  } else {
    PYXO_SKP_Silk_range_encoder(&e->sRC_LBRR, 1, PYXO_SKP_Silk_FrameTermination_CDF);
  }
}

SKP_int PYXO_SKP_Silk_LBRR_termination(const SKP_Silk_encoder_state_FIX* e, SKP_int* appendSlot) {
  const SKP_int oldest = e->oldest_LBRR_idx;
  const SKP_int newer = (oldest + 1) & 1;
  if (e->LBRR_buffer[oldest].usage == LBRR_ADD_TO_PLUS2) {
    *appendSlot = oldest;
    return 3;
  }
  if (e->LBRR_buffer[newer].usage == LBRR_ADD_TO_NEXT) {
    *appendSlot = newer;
    return 2;
  }
  *appendSlot = -1;
  return 0;
}

void PYXO_SKP_Silk_LBRR_store(SKP_Silk_encoder_state_FIX* e, SKP_int packetSent) {
  SKP_SILK_LBRR_struct& slot = e->LBRR_buffer[e->oldest_LBRR_idx];
  // A dropped packet leaves an empty slot: its neighbour's copy must not stand in for it.
  const bool keep = packetSent != 0 && e->LBRR_usage != LBRR_NO_COPY && e->nBytesLBRR > 0;
  slot.nBytes = keep ? e->nBytesLBRR : 0;
  slot.usage = keep ? e->LBRR_usage : LBRR_NO_COPY;
  if (keep) memcpy(slot.payload, e->sRC_LBRR.buffer, static_cast<size_t>(slot.nBytes));
  e->oldest_LBRR_idx = (e->oldest_LBRR_idx + 1) & 1;
}
