// The message half of the quality value board: the quality fields of the node report message.
#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "protocol/node_report/node_report_messages.h"
#include "report/av_quality_report.h"

namespace nskyz {
namespace av {

namespace pb = opensdk::node::report;

namespace {

constexpr uint64_t kAudioSampleScale = 2000;   // the heartbeat adds bit rate x 2000 per sample
constexpr unsigned kPromoteWithinSeconds = 2;  // a recent decode moves a status-2 channel to 3
constexpr uint32_t kRecvPkgStatusDecoding = 3;
constexpr uint32_t kRecvPkgStatusWaiting = 2;

// Keeps the low 32 bits only, so 0x100000005 becomes 5. The message's 32-bit fields take their
// values through here, while resolutions and times stay 64-bit.
uint32_t Low32(uint64_t v) { return static_cast<uint32_t>(v); }

}  // namespace

// Accepts a null pointer as well as an empty slot and gives 0 for both, so callers can read slots
// that were never filled. A caller that must tell a missing slot from a zero result has to test
// the slot itself.
uint64_t AVQualityReport::ResultOf(const SlotPtr* slot, unsigned divisor, unsigned factor) const {
  return slot && *slot ? (*slot)->GetResult(divisor, factor, NowMs()) : 0;
}

// The pointer is cast without a check, so it must really be a pb::node_report. m_valueLock is held
// from here to the return because the helpers walk the slot maps and arrays without locking it
// themselves; call them only from under this lock.
void AVQualityReport::ConvertPBQuality(void* nodeReport, unsigned char bLog) {
  if (!nodeReport) return;
  auto* msg = static_cast<pb::node_report*>(nodeReport);
  CXPLockGuard values(m_valueLock);
  ReportUDTSend(msg, bLog);
  ReportEncodeInfo(msg, bLog);
  ReportAudioInfo(msg, 0);
  // Without receive slots the decoder map drives the member list instead. Only one of the two
  // paths adds video_recv_info entries, so a member is not listed twice. When m_recv has members,
  // one that is found only in m_dec is not reported.
  if (m_recv.empty()) {
    ReportDecodeInfo(msg, bLog);
    return;
  }
  KYZ_LOGV("=XF= av_quality begin");
  for (const auto& member : m_recv) {
    const unsigned long long tinyId = member.first;
    // Added before the channels are looked at, so a member whose channels are all skipped still
    // appears with its id alone.
    pb::video_recv_info* recv = msg->add_video_recv_info();
    recv->set_tiny_id(tinyId);
    for (int ch = 0; ch < kRecvChannels; ++ch) {
      // The slots of a member lie in one flat array, channel by channel: type t of channel ch is
      // at ch * kRecvDataTypes + t. From here on s is indexed by type alone.
      const SlotPtr* s = &member.second[ch * kRecvDataTypes];
      if (!s[RECV_TOTAL_PKG]) continue;
      // An empty total slot is passed over silently above, but one that exists and yields 0 is
      // logged. Both leave the channel out of the message instead of sending a record of zeros.
      if (ResultOf(&s[RECV_TOTAL_PKG]) == 0) {
        KYZ_LOGE("ReportUDTRecv uTinyId:%llu, ChnType:%d, uTotalPkg=0!!", tinyId, ch);
        continue;
      }
      pb::recv_info_by_channel* byChannel = recv->add_channels();
      byChannel->set_channel_type(static_cast<uint32_t>(ch));
      if (ch < kStatusChannels) {
        // The status is looked up by channel only, not by member, so it is not a figure of this
        // member's own stream. Channels from kStatusChannels up have none and leave the field
        // unset.
        const uint32_t status = GetRecvPkgStatus(static_cast<emRecvChnType>(ch));
        byChannel->set_recv_pkg_status(status);
        if (bLog) KYZ_LOGE("ReportDecodeInfo uTinyId:%llu, i = %d, recv_pkg_status = %u", tinyId, ch, status);
      }
      uint32_t v[kRecvDataTypes];
      // The index is the data type number, so the setters below depend on the order of the receive
      // types. Inserting a type in the middle would shift values into the wrong fields.
      for (int type = 0; type < kRecvDataTypes; ++type) v[type] = Low32(ResultOf(&s[type]));
      pb::udt_recv_info* udt = byChannel->mutable_udt_recv();
      udt->set_loss_rate_raw(v[0]);
      udt->set_loss_rate_resend(v[1]);
      udt->set_resend_rate(v[2]);
      // This value and v[5] each pack two 16-bit figures, the maximum in the high half and the
      // minimum in the low half. They are sent packed and split only for the log: 0x00C80032 is
      // logged as 200 and 50.
      udt->set_p2p_delay(v[3]);
      udt->set_hello_rtt(v[4]);
      udt->set_delay_config(v[5]);
      udt->set_chn_clear(v[6]);
      udt->set_drop_pkg(v[7]);
      udt->set_timestamp_err(v[8]);
      udt->set_total_pkg(v[9]);
      udt->set_loss_pkg(v[10]);
      udt->set_fail_pkg(v[11]);
      if (bLog) {
        KYZ_LOGE(
            "ReportUDTRecv uTinyId:%llu, ChnType:%d, LossRateRaw:%u, LossRateResend:%u, ResendRate:%u, "
            "P2PDelayMax:%u, P2PDelayMin:%u, HelloRtt:%u, DelayConfigMax:%u, DelayConfigMin:%u, ChnClear:%u, "
            "DropPkg:%u, TimeStampErr:%u, TotalPkg:%u, LossPkg:%u, FailPkg:%u",
            tinyId, ch, v[0], v[1], v[2], v[3] >> 16, v[3] & 0xFFFF, v[4], v[5] >> 16, v[5] & 0xFFFF, v[6],
            v[7], v[8], v[9], v[10], v[11]);
      }
      // Both calls add to the channel record made above, so on this path enter-room and decoder
      // data are sent only for channels that passed the packet test.
      ReportEnterInfo(tinyId, ch, byChannel, bLog);
      ReportDecodeInfo(tinyId, ch, byChannel, bLog);
    }
  }
  KYZ_LOGV("=XF= av_quality end");
}

void AVQualityReport::ReportUDTSend(void* message, unsigned char bLog) {
  auto* msg = static_cast<pb::node_report*>(message);
  // The total speed decides for the whole group. Returning before any mutable_ call matters, since
  // that call would create the sub-message and make an idle sender look like one that reported
  // zeros.
  if (!m_send[UDT_SEND_TOTAL_SPEED] || ResultOf(&m_send[UDT_SEND_TOTAL_SPEED]) == 0) return;
  uint32_t v[kSendDataTypes];
  for (int type = 0; type < kSendDataTypes; ++type) v[type] = Low32(ResultOf(&m_send[type]));
  pb::udt_send_info* send = msg->mutable_video_send_info()->mutable_udt_send();
  send->set_send_loss_rate_raw(v[0]);
  send->set_send_loss_rate_resend(v[1]);
  send->set_send_resend_rate(v[2]);
  send->set_send_avg_rtt(v[3]);
  send->set_send_unsent_data(v[4]);
  send->set_send_avg_cwnd(v[5]);
  send->set_send_total_speed(v[6]);
  send->set_send_drop_video_tick(v[7]);
  send->set_send_skip_frame_rate(v[8]);
  if (bLog) {
    KYZ_LOGE(
        "=AH=, ReportUDTSend sendlossrateraw:%u, sendlossrateresend:%u, sendresendrate:%u, sendavgrtt:%u, "
        "sendunsenddata:%u,sendavgcwnd:%u, sendtotalspeed:%u, senddropvideotick:%u, sendskipframerate:%u",
        v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  }
}

// Adds one video_encode record for each encoder channel with a non-zero encode time. The channel
// number is stored in the record because skipped channels make its position in the list differ
// from i.
void AVQualityReport::ReportEncodeInfo(void* message, unsigned char bLog) {
  auto* msg = static_cast<pb::node_report*>(message);
  for (int i = 0; i < kEncChannels; ++i) {
    const SlotPtr* s = &m_enc[i * kEncDataTypes];
    if (!s[ENC_TIME]) {
      if (bLog) KYZ_LOGE_ROUTINE("Time len not exist");
      continue;
    }
    // Narrowed before the zero test, so the value tested is the very one used as divisor for the
    // bit rate and sent as enc_time.
    const uint32_t time = Low32(ResultOf(&s[ENC_TIME]));
    if (time == 0) {
      if (bLog) KYZ_LOGE("Time len is zero");
      continue;
    }
    // mutable_video_send_info returns the same sub-message that ReportUDTSend may have filled, so
    // the encoder records join the transport figures there.
    pb::video_encode_info* enc = msg->mutable_video_send_info()->add_video_encode();
    enc->set_enc_capture_fps(Low32(ResultOf(&s[ENC_CAPTURE_FPS])));
    // The encode time is the divisor and the factor 8 turns bytes into bits. The zero check above
    // has to stay ahead of this line.
    enc->set_enc_bitrate(Low32(ResultOf(&s[ENC_BYTES], time, 8)));
    enc->set_enc_fps(Low32(ResultOf(&s[ENC_FPS])));
    // Read with GetResult64 and not narrowed, because the resolution is a 64-bit field; going
    // through Low32 would lose its upper half.
    enc->set_enc_resolution(s[ENC_RESOLUTION] ? s[ENC_RESOLUTION]->GetResult64() : 0);
    enc->set_enc_time(time);
    enc->set_channel(static_cast<uint32_t>(i));
    enc->set_send_pkg_status(GetSendPkgStatus(static_cast<emVideoEncChnType>(i)));
    // The interval times are looked up with receive channel numbers, hence the cast of the encoder
    // index. Our own id and true select the encoding side; the decoder methods pass the member's
    // id and false.
    enc->set_total_interval_time(
        GetIntevalTime(AVContextInfo::selfTinyId(), static_cast<emRecvChnType>(i), true));
    if (bLog) {
      KYZ_LOGE("ReportEncodeInfo  i = %d, pkg_send_state = %u", i, enc->send_pkg_status());
      KYZ_LOGE(
          "ReportEncodeInfo i = %d, sendpkgstatus = %u, enctime = %u, encbitrate = %u, enccapturefps = %u, "
          "encfps = "
          "%u, encresolution = 0x%llx, enctotalintevaltime = %llu",
          i, enc->send_pkg_status(), enc->enc_time(), enc->enc_bitrate(), enc->enc_capture_fps(),
          enc->enc_fps(), static_cast<unsigned long long>(enc->enc_resolution()),
          static_cast<unsigned long long>(enc->total_interval_time()));
    }
  }
}

// The log flag is unnamed and unused, so the log calls here do not depend on it. The audio
// sub-messages are created on each call, even when their values are 0, unlike the video ones.
void AVQualityReport::ReportAudioInfo(void* message, unsigned char) {
  auto* msg = static_cast<pb::node_report*>(message);
  const AudioSums sums = GetAudioSums();
  // Undoes the scale and averages in integers, with 0 when there are no samples. Samples of 24 and
  // 40 give a sum of 128000 and a count of 2: 128000 / 2000 / 2 = 32.
  const auto rate = [](int64_t sum, uint64_t count) {
    return count == 0 ? uint64_t{0} : static_cast<uint64_t>(sum) / kAudioSampleScale / count;
  };
  const uint32_t sendRate = Low32(rate(sums.sendSum, sums.sendCount));
  const uint32_t recvRate = Low32(rate(sums.recvSum, sums.recvCount));
  // Keeps the averages just computed in the object too, so the cached rates match the ones in the
  // latest message.
  m_cachedSendBitRate = sendRate;
  m_cachedRecvBitRate = recvRate;
  unsigned long long sendTime = 0, recvTime = 0;
  GetAudioTime(&sendTime, &recvTime);
  pb::audio_send_info* send = msg->mutable_audio_send_info();
  send->set_send_bitrate(sendRate);
  send->set_has_send_pkg(GetHasAudioSendPkg());
  send->set_total_enc_time(sendTime);
  pb::audio_recv_info* recv = msg->mutable_audio_recv_info();
  recv->set_recv_bitrate(recvRate);
  recv->set_has_recv_pkg(GetHasAudioRecvPkg());
  recv->set_total_dec_time(recvTime);
  KYZ_LOGD(
      "ReportAudioInfo audiosndtotalenctime = %llu, audiosendbitrate = %d, audiorcvtotaldectime = %llu, "
      "audiorcvbitrate = %d\r\n",
      sendTime, static_cast<int>(sendRate), recvTime, static_cast<int>(recvRate));

  msg->mutable_main_video_inteval_time()->set_enc_dec_status(GetEncodeOrDecode());
  const std::array<uint32_t, 3> agc = GetAudioAgc();
  pb::av_audio_agc* agcMsg = msg->mutable_av_audio_agc();
  agcMsg->set_agc_enabled(agc[0]);
  agcMsg->set_agc_level_before(agc[1]);
  agcMsg->set_agc_level_after(agc[2]);
  KYZ_LOGV("ReportAudioInfo audioagcenabled = %u, audioagclevelbefore = %u, audioagclevelafter = %u", agc[0],
           agc[1], agc[2]);

  // Must come before GetAVSync, so that the copy taken next holds the rate worked out by this
  // call.
  CalcAVSyncTimeRate();
  const AVSync sync = GetAVSync();
  pb::av_not_sync_time* notSync = msg->mutable_av_not_sync_time();
  notSync->set_not_sync_time_rate(sync.timeRate);
  notSync->set_not_sync_count(sync.count);
  notSync->set_not_sync_duration(sync.duration);
  KYZ_LOGD("ReportAudioInfo notsynccount = %u, notsyncduration = %u, notsynctimerate = %llu", sync.count,
           sync.duration, static_cast<unsigned long long>(sync.timeRate));

  // The positions follow the field order of the setter table in
  // AVReportHookImpl::SetAudioArqValue: losses, bit rates, request counts, cost times. A change of
  // order has to be made in both places.
  const std::array<uint64_t, kArqValues> arq = GetAudioArq();
  pb::av_audio_arq* arqMsg = msg->mutable_av_audio_arq();
  arqMsg->set_before_loss_rate(arq[0]);
  arqMsg->set_after_loss_rate(arq[1]);
  arqMsg->set_before_bitrate(arq[2]);
  arqMsg->set_after_bitrate(arq[3]);
  arqMsg->set_max_request_cnt(arq[4]);
  arqMsg->set_avg_request_cnt(arq[5]);
  arqMsg->set_max_cost_time(arq[6]);
  arqMsg->set_avg_cost_time(arq[7]);
  // uint64_t is unsigned long on some platforms, so the values are cast to match %llu.
  const auto ull = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  KYZ_LOGD(
      "ReportAudioInfo m_AudioArqBeforeLossRate = %llu, m_AudioArqAfterLossRate = %llu, "
      "m_AudioArqBeforeBitRate = "
      "%llu, m_AudioArqAfterBitRate = %llu.",
      ull(arq[0]), ull(arq[1]), ull(arq[2]), ull(arq[3]));
  KYZ_LOGD(
      "ReportAudioInfo m_AudioArqMaxRequestCnt = %llu, m_AudioArqAvgRequestCnt = %llu, m_AudioArqMaxCostTime "
      "= %llu, "
      "m_AudioArqAvgCostTime = %llu.",
      ull(arq[4]), ull(arq[5]), ull(arq[6]), ull(arq[7]));
}

namespace {

// Field 4 of a recv_info_by_channel from the member's decoder slots of one channel.
void FillDecodeInfo(pb::video_decode_info* dec, const std::unique_ptr<AVSampleData>* s, uint32_t t,
                    uint64_t nowMs) {
  // Does what ResultOf does, but with the time handed in by the caller, so all values of one
  // record are computed for the same moment.
  const auto result = [&](int type, unsigned divisor, unsigned factor) -> uint64_t {
    return s[type] ? s[type]->GetResult(divisor, factor, nowMs) : 0;
  };
  // t is the divisor here and for the frame rate, so it must not be 0; both callers check that
  // first. The stuck and delay values are read with divisor 0 and factor 1, as they are not rates
  // over the decode time.
  dec->set_dec_bitrate(Low32(result(AVQualityReport::DEC_BYTES, t, 8)));
  dec->set_dec_fps(Low32(result(AVQualityReport::DEC_FRAMES, t, 10000)));
  dec->set_dec_resolution(
      s[AVQualityReport::DEC_RESOLUTION] ? s[AVQualityReport::DEC_RESOLUTION]->GetResult64() : 0);
  dec->set_dec_stuck(Low32(result(AVQualityReport::DEC_STUCK, 0, 1)));
  dec->set_dec_time(t);
  dec->set_dec_delay(Low32(result(AVQualityReport::DEC_DELAY, 0, 1)));
}

// Reads the values back from the filled message, so the log shows what is sent. The prefix tells
// which ReportDecodeInfo overload wrote the line.
void LogDecodeInfo(const char* prefix, unsigned long long tinyId, int ch, const pb::video_decode_info& d,
                   uint64_t interval) {
  KYZ_LOGE(
      "%s tinyid:%llu, channeltype:%d, decbitrate:%u, decfps:%u, decresolution:0x%llx, decstuck:%u, "
      "dectime:%u, "
      "intevalTime:%llu, decdelay:%u",
      prefix, tinyId, ch, d.dec_bitrate(), d.dec_fps(), static_cast<unsigned long long>(d.dec_resolution()),
      d.dec_stuck(), d.dec_time(), static_cast<unsigned long long>(interval), d.dec_delay());
}

}  // namespace

// A member without an entry in m_enter leaves enter_room unset. One with an entry gets the
// sub-message even if its slots are empty, with zeros in it.
void AVQualityReport::ReportEnterInfo(unsigned long long tinyId, int ch, void* channel, unsigned char bLog) {
  if (!channel) return;
  auto* byChannel = static_cast<pb::recv_info_by_channel*>(channel);
  auto it = m_enter.find(tinyId);
  if (it == m_enter.end()) return;
  const SlotPtr* s = &it->second[ch * kEnterDataTypes];
  pb::enter_room_info* enter = byChannel->mutable_enter_room();
  enter->set_iframe_first_sequence(Low32(ResultOf(&s[0])));
  enter->set_iframe_elapse_recv(Low32(ResultOf(&s[1])));
  enter->set_iframe_elapse_output(Low32(ResultOf(&s[2])));
  enter->set_iframe_decode_flag(Low32(ResultOf(&s[3])));
  if (bLog) {
    KYZ_LOGE(
        "ReportEnterInfo tinyid:%llu, channeltype:%d, iframefirstsequence:%u, iframeelapserecv:%u, "
        "iframeelapseoutput:%u, iframedecodeflag:%u",
        tinyId, ch, enter->iframe_first_sequence(), enter->iframe_elapse_recv(),
        enter->iframe_elapse_output(), enter->iframe_decode_flag());
  }
}

// Adds decoder data to a channel record made by the caller. The interval time is set first and
// without condition, so it is sent even when no decoder slots exist.
void AVQualityReport::ReportDecodeInfo(unsigned long long tinyId, int ch, void* channel, unsigned char bLog) {
  if (!channel) return;
  auto* byChannel = static_cast<pb::recv_info_by_channel*>(channel);
  const uint64_t interval = GetIntevalTime(tinyId, static_cast<emRecvChnType>(ch), false);
  byChannel->set_interval_time(interval);
  auto it = m_dec.find(tinyId);
  // RECV_CHN_3 gets an interval time but no video_decode on this path. The lookup uses find, so a
  // member unknown to the decoder map is not added to it.
  if (it != m_dec.end() && ch != RECV_CHN_3) {
    const SlotPtr* s = &it->second[ch * kDecDataTypes];
    const uint32_t t = s[DEC_TIME] ? Low32(ResultOf(&s[DEC_TIME])) : 0;
    if (t != 0) {
      FillDecodeInfo(byChannel->mutable_video_decode(), s, t, NowMs());
      if (bLog) LogDecodeInfo("ReportDecodeInfo", tinyId, ch, byChannel->video_decode(), interval);
    }
  }
  if (bLog)
    KYZ_LOGE("=W= Dec Bitrate = %u",
             byChannel->has_video_decode() ? byChannel->video_decode().dec_bitrate() : 0);
}

// The variant for an empty m_recv: it builds the member and channel records itself, and a non-zero
// decode time takes the place of the packet total as the test for a channel. Only this overload
// can raise a channel's status.
void AVQualityReport::ReportDecodeInfo(void* message, unsigned char bLog) {
  auto* msg = static_cast<pb::node_report*>(message);
  for (const auto& member : m_dec) {
    const unsigned long long tinyId = member.first;
    pb::video_recv_info* recv = msg->add_video_recv_info();
    recv->set_tiny_id(tinyId);
    for (int ch = 0; ch < kRecvChannels; ++ch) {
      const SlotPtr* s = &member.second[ch * kDecDataTypes];
      if (!s[DEC_TIME]) continue;
      const uint32_t t = Low32(ResultOf(&s[DEC_TIME]));
      if (t == 0) continue;
      pb::recv_info_by_channel* byChannel = recv->add_channels();
      byChannel->set_channel_type(static_cast<uint32_t>(ch));
      const uint64_t interval = GetIntevalTime(tinyId, static_cast<emRecvChnType>(ch), false);
      byChannel->set_interval_time(interval);
      const auto chn = static_cast<emRecvChnType>(ch);
      if (ch < kStatusChannels) {
        const uint32_t status = GetRecvPkgStatus(chn);
        byChannel->set_recv_pkg_status(status);
        if (bLog)
          KYZ_LOGE("ReportDecodeInfo-1 uTinyId:%llu, i = %d, recv_pkg_status = %u", tinyId, ch, status);
      }
      pb::video_decode_info* dec = byChannel->mutable_video_decode();
      FillDecodeInfo(dec, s, t, NowMs());
      // The status is read again from the board, not from the record. Raising it needs a non-zero
      // bit rate in this report, so a channel that decoded no data stays at 2.
      if (ch < kStatusChannels && dec->dec_bitrate() != 0 && GetRecvPkgStatus(chn) == kRecvPkgStatusWaiting) {
        const uint64_t now = NowSeconds();
        // Only RECV_CHN_2 uses the sub time; the other status channels share the main one. Loaded
        // once, so the test and the log line see the same value.
        const uint64_t t0 = ch == RECV_CHN_2 ? m_subDecSuccessTime.load() : m_mainDecSuccessTime.load();
        // A time of 0 passes as well. Otherwise, with now at 1000, a decode at 999 passes and one
        // at 998 does not. Checking t0 < now first keeps the unsigned subtraction from wrapping
        // when t0 is ahead.
        if (t0 == 0 || (t0 < now && now - t0 < kPromoteWithinSeconds)) {
          // Changes the board as well as this record, replacing the status written above. As the
          // status is held by channel, members handled later in the loop read the raised value for
          // the same channel.
          SetRecvPkgStatus(chn, static_cast<emRecvPkgStatusType>(kRecvPkgStatusDecoding));
          byChannel->set_recv_pkg_status(kRecvPkgStatusDecoding);
          if (bLog) {
            KYZ_LOGI(
                "ReportDecodeInfo-1 new recv_pkg_status, uTinyId:%llu, i = %d, recv_pkg_status = %u, %s %d",
                tinyId, ch, kRecvPkgStatusDecoding,
                ch == RECV_CHN_2 ? "nSubDecSuccessTime" : "nMainDecSuccessTime", static_cast<int>(t0));
          }
        }
      }
      if (bLog) LogDecodeInfo("ReportDecodeInfo-1", tinyId, ch, *dec, interval);
    }
  }
}

}  // namespace av
}  // namespace nskyz
