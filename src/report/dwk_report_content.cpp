/*
 * Turns the counters, sums and texts gathered during a session into report messages. A fill of the
 * whole content passes down through the section records to the leaf records, which call the scalar
 * setters. The records stay unchanged, since every FillPB is const. Shares and averages are worked
 * out from the raw totals during the fill, so their fields stay unset when nothing was sampled.
 */
#include "report/dwk_report_content.h"

namespace DWKReportContent {
namespace statistics {

namespace pb = ::nskyz::av::quality::report;

namespace {

template <int N, class Msg>
void SetBuckets(Msg* m, const uint32_t (&v)[N]) {
  // Without this check an N of 5 would compile and silently drop v[4].
  static_assert(N == 4 || N == 7 || N == 8, "the bucket messages have 4, 7 or 8 fields");
  m->set_bucket_1(v[0]);
  m->set_bucket_2(v[1]);
  m->set_bucket_3(v[2]);
  m->set_bucket_4(v[3]);
  // Has to be if constexpr: a message with four fields has no set_bucket_5, so a plain if would
  // not compile for it.
  if constexpr (N >= 7) {
    m->set_bucket_5(v[4]);
    m->set_bucket_6(v[5]);
    m->set_bucket_7(v[6]);
  }
  if constexpr (N == 8) m->set_bucket_8(v[7]);
}

// These messages name their fields value_n instead of bucket_n, and the numbers go out as they
// are, not as shares.
template <class Msg>
void SetEightValues(Msg* m, const uint32_t (&v)[8]) {
  m->set_value_1(v[0]);
  m->set_value_2(v[1]);
  m->set_value_3(v[2]);
  m->set_value_4(v[3]);
  m->set_value_5(v[4]);
  m->set_value_6(v[5]);
  m->set_value_7(v[6]);
  m->set_value_8(v[7]);
}

// Keeps the low 32 bits: 4294967297 becomes 1.
uint32_t U32(uint64_t v) { return static_cast<uint32_t>(v); }

}  // namespace

// Counters 1, 2, 1, 0 with a total of 4 give 50, 100, 50, 0, so 200 stands for all samples; the
// division cuts off, and 1 of 3 gives 66. The array is uninitialised until Shares returns true, so
// it must not be read otherwise. The bounds of a table row land in the unused variadic part.
#define KYZ_DWK_DEFINE_BUCKET_FILL(Name, Msg, N, ...) \
  void Name::FillPB(Message* m) const {               \
    uint32_t shares[N];                               \
    if (Shares(shares)) SetBuckets<N>(m, shares);     \
  }
KYZ_DWK_BUCKET_RECORDS(KYZ_DWK_DEFINE_BUCKET_FILL)
#undef KYZ_DWK_DEFINE_BUCKET_FILL

void tagCameraVFRenderInteval::FillPB(pb::CameraVFRenderInteval* m) const {
  if (count != 0) SetEightValues(m, values);
}

void tagSubVFRenderInteval::FillPB(pb::SubVFRenderInteval* m) const {
  if (count != 0) SetEightValues(m, values);
}

void tagDWKBasicInfo::FillPB(pb::BasicInfo* m) const {
  m->set_device_name(deviceName);
  m->set_terminal_type(terminalType);
  m->set_cpu_count(cpuCount);
  m->set_cpu_cores(cpuCount2);
  m->set_cpu_freq(cpuFreq);
  m->set_cpu_arch(chipArch);
  m->set_cpu_features(chipArch2);
  m->set_os_type(osType);
  m->set_apn(apn);
  m->set_ap_type(apType);
  m->set_app_id(appId);
  m->set_identifier(identifier);
  m->set_tiny_id(tinyId);
  m->set_field_14(field14);
  m->set_field_15(field15);
  m->set_sdk_app_id(sdkAppId);
  m->set_sdk_version(sdkVersion);
  m->set_enter_reply_value(enterReplyValue);
  // Add appends where the setters replace, so filling one message twice would list the addresses
  // twice.
  for (uint32_t ip : clientIps) m->mutable_client_ips()->Add(ip);
}

// Slot 36 goes out as the error code, so 10001 is reported unless something overwrites it.
tagDWKConnectInfo::tagDWKConnectInfo() { values[36] = 10001; }

void tagDWKConnectInfo::FillPB(pb::ConnectInfo* m) const {
  // The index is the field number, and slot 0 is not read. Slots 1 and 36 to 39 keep their 64
  // bits; the other slots sent are narrowed.
  const uint64_t* v = values;
  m->set_room_id(v[1]);
  m->set_field_2(U32(v[2]));
  m->set_field_3(field3);
  m->set_field_4(U32(v[4]));
  m->set_client_ip(U32(v[5]));
  m->set_client_port(U32(v[6]));
  m->set_server_ip(U32(v[7]));
  m->set_server_port(U32(v[8]));
  m->set_exit_result(U32(v[9]));
  m->set_end_reason(U32(v[10]));
  m->set_enter_time(U32(v[11]));
  m->set_exit_time(U32(v[12]));
  m->set_capture_time_ms(U32(v[13]));
  m->set_play_time_ms(U32(v[14]));
  m->set_field_15(U32(v[15]));
  m->set_field_17(U32(v[17]));
  m->set_field_19(U32(v[19]));
  m->set_field_20(U32(v[20]));
  m->set_udt_mode(U32(v[21]));
  m->set_field_22(U32(v[22]));
  m->set_field_23(U32(v[23]));
  m->set_last_cmd_result(U32(v[24]));
  m->set_field_25(U32(v[25]));
  m->set_field_26(U32(v[26]));
  m->set_field_27(U32(v[27]));
  m->set_field_28(U32(v[28]));
  m->set_field_29(U32(v[29]));
  m->set_field_30(U32(v[30]));
  m->set_field_31(U32(v[31]));
  m->set_field_32(U32(v[32]));
  m->set_field_33(U32(v[33]));
  // Fields 34 and 35 come from the sums, not from values[34] and values[35]. A lossSum of 250 over
  // 4 samples gives 62.
  if (statCount != 0) {
    m->set_link_mean(U32(lossSum / statCount));
    m->set_avg_server_delay(U32(delaySum / statCount));
  }
  m->set_error_code(v[36]);
  m->set_field_37(v[37]);
  m->set_field_38(v[38]);
  m->set_field_39(v[39]);
  m->set_field_40(U32(v[40]));
  m->set_field_41(U32(v[41]));
  m->set_exit_cost_ms(U32(v[42]));
}

void tagDWKAudioBasicInfo::FillPB(pb::AudioBasicInfo* m) const {
  m->set_value_1(values[0]);
  m->set_value_2(values[1]);
  m->set_value_3(values[2]);
  m->set_value_4(values[3]);
  m->set_value_5(values[4]);
  // The count is signed, and a negative one must be kept out before the cast: -1 would become a
  // huge divisor.
  if (count >= 1) {
    const uint64_t n = static_cast<uint64_t>(count);
    m->set_avg_6(U32(sums[0] / n));
    m->set_avg_7(U32(sums[1] / n));
    m->set_avg_8(U32(sums[2] / n));
  }
}

// No sample count guards these, so zeros are written too.
void tagDWKAudioQualityRate::FillPB(pb::AudioQualityRate* m) const {
  m->set_value_1(values[0]);
  m->set_value_2(values[1]);
  m->set_value_3(values[2]);
  m->set_value_4(values[3]);
  m->set_value_5(values[4]);
  m->set_value_6(values[5]);
  m->set_value_7(values[6]);
}

void tagDWKAudioQuality::FillPB(pb::AudioQuality* m) const {
  // Calling mutable_ creates the sub-message, even if the record then writes nothing into it.
  basic.FillPB(m->mutable_basic());
  send_bitrate.FillPB(m->mutable_send_bitrate());
  recv_bitrate.FillPB(m->mutable_recv_bitrate());
  send_loss_rate.FillPB(m->mutable_send_loss_rate());
  recv_loss_rate.FillPB(m->mutable_recv_loss_rate());
  link_delay.FillPB(m->mutable_link_delay());
  quality_rate.FillPB(m->mutable_quality_rate());
  jitter.FillPB(m->mutable_jitter());
}

void tagDWKAudioVideoQuality::FillPB(pb::AudioVideoQuality* m) const {
  send_bitrate.FillPB(m->mutable_send_bitrate());
  recv_bitrate.FillPB(m->mutable_recv_bitrate());
  send_loss_rate.FillPB(m->mutable_send_loss_rate());
  recv_loss_rate.FillPB(m->mutable_recv_loss_rate());
  send_loss_mode.FillPB(m->mutable_send_loss_mode());
  recv_loss_mode.FillPB(m->mutable_recv_loss_mode());
}

void tagDWKVideoQuality::FillPB(pb::VideoQuality* m) const {
// One name serves as record member and as message accessor, so a rename has to match the message's
// field.
#define KYZ_DWK_VIDEO_FILL(member, Type) member.FillPB(m->mutable_##member());
  KYZ_DWK_VIDEO_FIELDS(KYZ_DWK_VIDEO_FILL)
#undef KYZ_DWK_VIDEO_FILL
}

void tagDWKAllReportContent::FillPB(pb::AllReportContent* m) const {
  m->set_report_type(reportKind);
  basic_info.FillPB(m->mutable_basic_info());
  connect_info.FillPB(m->mutable_connect_info());
  audio_quality.FillPB(m->mutable_audio_quality());
  audio_video_quality.FillPB(m->mutable_audio_video_quality());
  video_quality.FillPB(m->mutable_video_quality());
  int_server_delay.FillPB(m->mutable_int_server_delay());
  jv_cpu_usage.FillPB(m->mutable_jv_cpu_usage());
  sys_cpu_usage.FillPB(m->mutable_sys_cpu_usage());
  room_member_count.FillPB(m->mutable_room_member_count());
}

}  // namespace statistics
}  // namespace DWKReportContent
