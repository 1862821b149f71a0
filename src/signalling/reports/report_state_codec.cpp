/*
 * Copies the heartbeat's quality records field by field into their protocol messages. Each setter
 * is followed by a plausibility check that can only write a debug line, so an odd figure neither
 * stops the heartbeat nor gets altered. CodeAudioReportState runs CodeChannelInfo for each receive
 * channel; the video converter stands alone, and the reply's result has nothing to decode.
 */
#include "signalling/reports/report_state_codec.h"

#include "foundation/log/log_writer.h"
#include "signalling/base/assert_log.h"

namespace DWKRoomLogic {
namespace PBCmdCodec {

namespace {

// Takes all three parts as text, so the line shows the field and the broken bound but not the
// offending value.
void CheckFailed(const char* field, const char* comparison, const char* bound) {
  KYZ_LOG(LOG_LEVEL_DEBUG, "Check failed: %s %s %s\n", field, comparison, bound);
}

// The value is sent as it is either way.
void AtMost(uint32_t value, uint32_t bound, const char* field, const char* boundText) {
  // The bound itself is accepted: for dwRecvExpect, 500 passes quietly and 501 is logged.
  if (value > bound) CheckFailed(field, "<=", boundText);
}

// Tests the signed value, because a negative one has already been cast to a large unsigned number
// for the message. At most one line is written per value.
void Within(int32_t value, int32_t high, const char* field, const char* highText) {
  if (value < 0) {
    CheckFailed(field, ">=", "0");
  } else if (value > high) {
    CheckFailed(field, "<=", highText);
  }
}

}  // namespace

// The # operator turns the record, field and bound into the log text as they are spelled at the
// call, so renaming a parameter such as oCiIn changes the logged field name. Both macros are
// undefined at the end of the file.
#define KYZ_AT_MOST(rec, name, bound) AtMost((rec).name, bound, #rec "." #name, #bound)
#define KYZ_WITHIN(rec, name, bound) Within((rec).name, bound, #rec "." #name, #bound)

// Returns false only for a null message; values out of range still give true.
bool CodeChannelInfo(MEReportDef& oCiIn, nskyz::im::groupvideo::access::ChannelInfo* out) {
  if (out == nullptr) return false;
  out->set_field_1(oCiIn.dwId0);
  out->set_field_2(oCiIn.dwId1);
  // The cast keeps the bit pattern: a ucLossCnt of -1 is sent as 4294967295, and the check below
  // logs "Check failed: oCiIn.ucLossCnt >= 0".
  out->set_loss_cnt(static_cast<uint32_t>(oCiIn.ucLossCnt));
  KYZ_WITHIN(oCiIn, ucLossCnt, 10000);
  out->set_loss_times(static_cast<uint32_t>(oCiIn.ucLossTimes));
  KYZ_WITHIN(oCiIn, ucLossTimes, 2000);
  out->set_jitter_ms(static_cast<uint32_t>(oCiIn.nJitterms));
  KYZ_WITHIN(oCiIn, nJitterms, 10000);
  out->set_audio_quality(oCiIn.audio_quality);
  KYZ_AT_MOST(oCiIn, audio_quality, 50);
  out->set_audio_quality_eva(oCiIn.audio_qualityeva);
  KYZ_AT_MOST(oCiIn, audio_qualityeva, 50);
  out->set_aud_quality_low(oCiIn.nAudQualityLow);
  KYZ_AT_MOST(oCiIn, nAudQualityLow, 8);
  out->set_est_jitter_ms(static_cast<uint32_t>(oCiIn.nEstJitterMs));
  KYZ_WITHIN(oCiIn, nEstJitterMs, 10000);
  out->set_tgt_jitter_ms(static_cast<uint32_t>(oCiIn.nTgtJitterMs));
  KYZ_WITHIN(oCiIn, nTgtJitterMs, 10000);
  out->set_cur_buffer_ms(static_cast<uint32_t>(oCiIn.nCurBufferMs));
  KYZ_WITHIN(oCiIn, nCurBufferMs, 10000);
  out->set_acce_rate(static_cast<uint32_t>(oCiIn.nAcceRate));
  KYZ_WITHIN(oCiIn, nAcceRate, 10000);
  out->set_preem_rate(static_cast<uint32_t>(oCiIn.nPreemRate));
  KYZ_WITHIN(oCiIn, nPreemRate, 10000);
  out->set_plc_rate(static_cast<uint32_t>(oCiIn.nPlcRate));
  KYZ_WITHIN(oCiIn, nPlcRate, 10000);
  out->set_loss_rate(static_cast<uint32_t>(oCiIn.nLossRate));
  KYZ_WITHIN(oCiIn, nLossRate, 10000);
  out->set_fec_ok_rate(static_cast<uint32_t>(oCiIn.nFECOkRate));
  KYZ_WITHIN(oCiIn, nFECOkRate, 10000);
  out->set_fec_use_rate(static_cast<uint32_t>(oCiIn.nFECUseRate));
  KYZ_WITHIN(oCiIn, nFECUseRate, 10000);
  out->set_fec_loss_rate(static_cast<uint32_t>(oCiIn.nFECLossRate));
  KYZ_WITHIN(oCiIn, nFECLossRate, 10000);
  return true;
}

// Writes straight into the message, so a false return from the channel loop leaves the earlier
// fields and channels set and the bit rate and ARQ fields after it unset.
bool CodeAudioReportState(tagAudioReportState& oAudioRsIn,
                          nskyz::im::groupvideo::access::AudioReportState* out) {
  if (out == nullptr) return false;
  out->set_recv_expect(oAudioRsIn.dwRecvExpect);
  KYZ_AT_MOST(oAudioRsIn, dwRecvExpect, 500);
  out->set_recved(oAudioRsIn.dwRecved);
  KYZ_AT_MOST(oAudioRsIn, dwRecved, 500);
  out->set_loss_time(oAudioRsIn.dwLossTime);
  KYZ_AT_MOST(oAudioRsIn, dwLossTime, 10000);
  out->set_loss_model(oAudioRsIn.dwLossModel);
  KYZ_AT_MOST(oAudioRsIn, dwLossModel, 10000);
  out->set_delay(oAudioRsIn.dwDelay);
  KYZ_AT_MOST(oAudioRsIn, dwDelay, 20000);
  out->set_bytes(oAudioRsIn.dwBytes);
  KYZ_AT_MOST(oAudioRsIn, dwBytes, 200);
  out->set_jitter(oAudioRsIn.dwJitter);
  KYZ_AT_MOST(oAudioRsIn, dwJitter, 20000);
  out->set_mic_status(oAudioRsIn.dwMicStatus);
  // The one unsigned field here with a lower bound: 1 to 3 pass, 0 is logged as below 1 and 4 as
  // above 3. AtMost alone would let 0 through unnoticed.
  if (oAudioRsIn.dwMicStatus == 0) {
    CheckFailed("oAudioRsIn.dwMicStatus", ">=", "1");
  } else {
    KYZ_AT_MOST(oAudioRsIn, dwMicStatus, 3);
  }
  out->set_quality0(oAudioRsIn.dwQuality0);
  KYZ_AT_MOST(oAudioRsIn, dwQuality0, 50);
  out->set_quality1(oAudioRsIn.dwQuality1);
  KYZ_AT_MOST(oAudioRsIn, dwQuality1, 50);
  out->set_engine_state_bits(oAudioRsIn.dwField14);
  out->set_in_dev_meter_val(oAudioRsIn.dwInDevMeterVal);
  KYZ_AT_MOST(oAudioRsIn, dwInDevMeterVal, 65536);
  out->set_out_dev_meter_val(oAudioRsIn.dwOutDevMeterVal);
  KYZ_AT_MOST(oAudioRsIn, dwOutDevMeterVal, 65536);
  out->set_field_17(oAudioRsIn.dwField17);
  // Adds one message entry per record, in list order; an empty list adds none.
  for (MEReportDef& channel : oAudioRsIn.channels) {
    // CodeChannelInfo fails only on a null message, so this branch is taken only if add_channels
    // returns null.
    if (!CodeChannelInfo(channel, out->add_channels())) return KYZ_ASSERT_FAILED();
  }
  out->set_enc_br(oAudioRsIn.dwEncBr);
  KYZ_AT_MOST(oAudioRsIn, dwEncBr, 200);
  out->set_enc_pkt_br(oAudioRsIn.dwEncPktBr);
  KYZ_AT_MOST(oAudioRsIn, dwEncPktBr, 200);
  out->set_loss_rate_before_arq(oAudioRsIn.dwLossRateBeforeArq);
  KYZ_AT_MOST(oAudioRsIn, dwLossRateBeforeArq, 10000);
  out->set_loss_rate_after_arq(oAudioRsIn.dwLossRateAfterArq);
  KYZ_AT_MOST(oAudioRsIn, dwLossRateAfterArq, 10000);
  out->set_bit_rate_before_arq(oAudioRsIn.dwBitRateBeforeArq);
  KYZ_AT_MOST(oAudioRsIn, dwBitRateBeforeArq, 200);
  out->set_bit_rate_after_arq(oAudioRsIn.dwBitRateAfterArq);
  KYZ_AT_MOST(oAudioRsIn, dwBitRateAfterArq, 1000);
  out->set_arq_max_req_counts(oAudioRsIn.dwArqMaxReqCounts);
  KYZ_AT_MOST(oAudioRsIn, dwArqMaxReqCounts, 20);
  out->set_arq_avg_req_counts(oAudioRsIn.dwArqAvgReqCounts);
  KYZ_AT_MOST(oAudioRsIn, dwArqAvgReqCounts, 20);
  out->set_arq_max_cost_time(oAudioRsIn.dwArqMaxCostTime);
  KYZ_AT_MOST(oAudioRsIn, dwArqMaxCostTime, 2000);
  out->set_arq_avg_cost_time(oAudioRsIn.dwArqAvgCostTime);
  KYZ_AT_MOST(oAudioRsIn, dwArqAvgCostTime, 2000);
  out->set_arq_request_count(oAudioRsIn.dwArqRequestCount);
  KYZ_AT_MOST(oAudioRsIn, dwArqRequestCount, 1000);
  out->set_arq_receive_count(oAudioRsIn.dwArqReceiveCount);
  KYZ_AT_MOST(oAudioRsIn, dwArqReceiveCount, 1000);
  return true;
}

// Only three figures leave the record. The encoder and decoder lists, dwValues1To7 and
// dwValues11To14 are not read, so whatever the room logic stores there does not reach the message
// through this converter.
bool CodeVideoReportState(tagVideoReportState& oVideoRsIn,
                          nskyz::im::groupvideo::access::VideoReportState* out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  out->set_uint32_up_lost(oVideoRsIn.uint32_up_lost);
  KYZ_AT_MOST(oVideoRsIn, uint32_up_lost, 10000);
  out->set_uint32_send_total_pkg(oVideoRsIn.uint32_send_total_pkg);
  KYZ_AT_MOST(oVideoRsIn, uint32_send_total_pkg, 10000);
  out->set_uint32_send_real_pkg(oVideoRsIn.uint32_send_real_pkg);
  KYZ_AT_MOST(oVideoRsIn, uint32_send_real_pkg, 10000);
  return true;
}

// Both parameters are unnamed because neither is used; the caller's record stays as it was passed
// in.
bool DecodeReportRes(const nskyz::im::groupvideo::access::ReportRes& /*in*/, tagReportRes& /*out*/) {
  return true;
}

#undef KYZ_AT_MOST
#undef KYZ_WITHIN

}  // namespace PBCmdCodec
}  // namespace DWKRoomLogic
