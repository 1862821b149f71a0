#include "signalling/ability/ability_option_pb_codec.h"

#include <cinttypes>
#include <new>
#include <string>

#include "foundation/log/log_writer.h"
#include "protocol/groupvideo_access/ability_values.h"
#include "signalling/base/assert_log.h"
#include "transport/reporthook/av_report_hook.h"

namespace DWKRoomLogic {
namespace PBCmdCodec {

namespace access = nskyz::im::groupvideo::access;
using access::SetUnlessNotGiven;

namespace {

// The two-second report's record of the special parameters.
constexpr const char* kSpeciParamReportName = "test";
constexpr int kSpeciParamReportKind = 4;

// Lower-cases the record's text in place (it keeps the lower-case form) and writes it.
template <class Message>
void SetLowered(nskyz::av::xp::strutf8& text, Message* message,
                void (Message::*setter)(const void*, size_t)) {
  text.tolower();
  (message->*setter)(text.c_str(), text.length());
}

template <class Message>
void SetBytes(const nskyz::av::tag_bi_buf& bytes, Message* message,
              void (Message::*setter)(const void*, size_t)) {
  (message->*setter)(bytes.data != nullptr ? bytes.data : reinterpret_cast<const unsigned char*>(""),
                     bytes.len);
}

// A table of the fields 1 to N of one message, in record order.
template <class Message>
using Setter = void (Message::*)(uint32_t);

template <class Message, size_t N>
void SetAll(Message* message, const Setter<Message> (&setters)[N], const uint32_t (&values)[N]) {
  for (size_t i = 0; i < N; ++i) {
    const Setter<Message> set = setters[i];
    (message->*set)(values[i]);
  }
}

template <class Message, size_t N>
void SetAllGiven(Message* message, const Setter<Message> (&setters)[N], const uint32_t (&values)[N]) {
  for (size_t i = 0; i < N; ++i) SetUnlessNotGiven(message, setters[i], values[i]);
}

}  // namespace

bool CodeAbilityOption(tagDWKAbilityOption* option, access::AbilityOption* message) {
  if (!KYZ_CHECK(option != nullptr && message != nullptr)) return false;
  if (!KYZ_CHECK(CodeGeneralLimit(option->generalLimit, message->mutable_general_limit()))) return false;
  if (!KYZ_CHECK(CodeAudioLimit(option->audioLimit, message->mutable_audio_limit()))) return false;
  if (!KYZ_CHECK(CodeVideoLimit(option->videoLimit, message->mutable_video_limit()))) return false;
  return KYZ_CHECK(CodeSpeciLimit(option->speciParam, message->mutable_speci_param()));
}

bool CodeGeneralLimit(tagGeneralLimit& limit, access::GeneralLimit* message) {
  if (!KYZ_CHECK(message != nullptr)) return false;
  KYZ_LOGE_ROUTINE(
      "AVPARAM. AbilityOption. GeneralLimit. cPeer = %d, cClientType = %d, dwDevice = %d, strOS = %s, "
      "bTCP = %d, strClientVersion = %s, dwGeneralRoleType = %d.",
      limit.cPeer, limit.cClientType, static_cast<int>(limit.dwDevice), limit.strOS.c_str(), limit.bTCP,
      limit.strClientVersion.c_str(), static_cast<int>(limit.dwGeneralRoleType));
  if (!KYZ_CHECK(CodeCPULimit(limit.cpuLimit, message->mutable_cpu_limit()))) return false;
  message->set_peer(limit.cPeer);
  message->set_client_type(limit.cClientType);
  message->set_device(limit.dwDevice);
  SetLowered(limit.strOS, message, &access::GeneralLimit::set_os);
  message->set_link_type(limit.bTCP != 0 ? 2 : 1);
  message->set_client_version(limit.strClientVersion.c_str(), limit.strClientVersion.length());
  SetUnlessNotGiven(message, &access::GeneralLimit::set_general_role_type, limit.dwGeneralRoleType);
  return true;
}

bool CodeCPULimit(tagCPULimit& limit, access::CPULimit* message) {
  if (!KYZ_CHECK(message != nullptr)) return false;
  KYZ_LOGE_ROUTINE(
      "AVPARAM. AbilityOption. CPULimit. strName = %s, dwMHz = %u, dwCount = %u, u64ID = %" PRIu64
      ", "
      "u64InstSet = %" PRIu64 ", dwCacheL2 = %u, dwCacheL3 = %u, strDeviceName = %s.",
      limit.strName.c_str(), limit.dwMHz, limit.dwCount, limit.u64ID, limit.u64InstSet, limit.dwCacheL2,
      limit.dwCacheL3, limit.strDeviceName.c_str());
  SetLowered(limit.strName, message, &access::CPULimit::set_name);
  message->set_mhz(limit.dwMHz);
  message->set_count(limit.dwCount);
  message->set_id(limit.u64ID);
  message->set_inst_set(limit.u64InstSet);
  message->set_cache_l2(limit.dwCacheL2);
  message->set_cache_l3(limit.dwCacheL3);
  SetLowered(limit.strText8, message, &access::CPULimit::set_field_8);
  SetLowered(limit.strDeviceName, message, &access::CPULimit::set_device_name);
  SetLowered(limit.strText10, message, &access::CPULimit::set_field_10);
  SetLowered(limit.strText11, message, &access::CPULimit::set_field_11);
  SetLowered(limit.strText12, message, &access::CPULimit::set_field_12);
  return true;
}

bool CodeAudioLimit(tagAudioLimit& limit, access::AudioLimit* message) {
  if (!KYZ_CHECK(message != nullptr)) return false;
  KYZ_LOGE_ROUTINE(
      "AVPARAM. AbilityOption. AudioLimit. dwCheckInfo = %u, dwVersion = %u, dwChannel = %u, "
      "bufEncode = %u bytes, bufDecode = %u bytes.",
      limit.dwCheckInfo, limit.dwVersion, limit.dwChannel, limit.bufEncode.len, limit.bufDecode.len);
  message->set_check_info(limit.dwCheckInfo);
  message->set_version(limit.dwVersion);
  message->set_channel(limit.dwChannel);
  SetBytes(limit.bufEncode, message, &access::AudioLimit::set_buf_encode);
  SetBytes(limit.bufDecode, message, &access::AudioLimit::set_buf_decode);
  return true;
}

bool CodeVideoLimit(tagVideoLimit& limit, access::VideoLimit* message) {
  if (!KYZ_CHECK(message != nullptr)) return false;
  KYZ_LOGE_ROUTINE(
      "AVPARAM. AbilityOption. VideoLimit. dwWidth = %u, dwHeight = %u, dwArq = %u, dwKalman = %u, "
      "dwQStar = %u, dwHwacc = %u, dwFECType = %u, nPACCount = %zu, bCameraLimit = %d.",
      limit.dwWidth, limit.dwHeight, limit.dwArq, limit.dwKalman, limit.dwQStar, limit.dwHwacc,
      limit.dwFECType, limit.pacs.size(), limit.pCameraLimit ? 1 : 0);
  if (limit.pCameraLimit &&
      !KYZ_CHECK(CodeCameraLimit(limit.pCameraLimit.get(), message->mutable_camera_limit()))) {
    return false;
  }
  message->set_width(limit.dwWidth);
  message->set_height(limit.dwHeight);
  message->set_arq(limit.dwArq);
  message->set_kalman(limit.dwKalman);
  message->set_qstar(limit.dwQStar);
  message->set_hwacc(limit.dwHwacc);
  message->set_fec_type(limit.dwFECType);
  for (tagVideoCodecLimit& codec : limit.codecLimits) {
    if (!KYZ_CHECK(CodeVideoCodecLimit(codec, message->add_codec_limits()))) return false;
  }
  for (tagVideoPAC& pac : limit.pacs) {
    if (!KYZ_CHECK(CodeVideoPAC(pac, message->add_pacs()))) return false;
  }
  SetBytes(limit.bufs[0], message, &access::VideoLimit::set_field_11);
  SetBytes(limit.bufs[1], message, &access::VideoLimit::set_field_12);
  SetBytes(limit.bufs[2], message, &access::VideoLimit::set_field_13);
  SetBytes(limit.bufs[3], message, &access::VideoLimit::set_field_14);
  return true;
}

bool CodeCameraLimit(tagCameraLimit* limit, access::CameraLimit* message) {
  if (!KYZ_CHECK(limit != nullptr && message != nullptr)) return false;
  KYZ_LOGE("AVPARAM. AbilityOption. CameraLimit. dwSource = %u, strName = %s, nFormatCount = %zu.",
           limit->dwSource, limit->strName.c_str(), limit->formats.size());
  message->set_name(limit->strName.c_str(), limit->strName.length());
  for (tagVideoFormat& format : limit->formats) {
    if (!KYZ_CHECK(CodeVideoFormat(format, message->add_formats()))) return false;
  }
  message->set_source(limit->dwSource);
  return true;
}

bool CodeVideoCodecLimit(tagVideoCodecLimit& limit, access::VideoCodecLimit* message) {
  if (!KYZ_CHECK(message != nullptr)) return false;
  static const Setter<access::VideoCodecLimit> kFields[] = {
      &access::VideoCodecLimit::set_field_1, &access::VideoCodecLimit::set_field_2,
      &access::VideoCodecLimit::set_field_3, &access::VideoCodecLimit::set_field_4,
      &access::VideoCodecLimit::set_field_5, &access::VideoCodecLimit::set_field_6,
      &access::VideoCodecLimit::set_field_7, &access::VideoCodecLimit::set_field_8,
      &access::VideoCodecLimit::set_field_9};
  SetAll(message, kFields, limit.dwValues);
  return true;
}

bool CodeVideoPAC(tagVideoPAC& pac, access::VideoPAC* message) {
  if (!KYZ_CHECK(message != nullptr)) return false;
  static const Setter<access::VideoPAC> kFields[] = {
      &access::VideoPAC::set_field_1, &access::VideoPAC::set_field_2, &access::VideoPAC::set_field_3,
      &access::VideoPAC::set_field_4};
  SetAll(message, kFields, pac.dwValues);
  return true;
}

bool CodeVideoFormat(tagVideoFormat& format, access::VideoFormat* message) {
  if (!KYZ_CHECK(message != nullptr)) return false;
  static const Setter<access::VideoFormat> kFields[] = {&access::VideoFormat::set_field_1,
                                                        &access::VideoFormat::set_field_2,
                                                        &access::VideoFormat::set_field_3};
  SetAll(message, kFields, format.dwValues);
  return true;
}

bool CodeSpeciLimit(tagSpeciParam& param, access::SpeciParam* message) {
  if (!KYZ_CHECK(message != nullptr)) return false;
  if (param.pVidParam && !KYZ_CHECK(CodeSpeciVidParam(param.pVidParam.get(), message->mutable_vid_param())))
    return false;
  if (param.pAudParam && !KYZ_CHECK(CodeSpeciAudParam(param.pAudParam.get(), message->mutable_aud_param())))
    return false;
  if (param.pUDTParam && !KYZ_CHECK(CodeSpeciUDTParam(param.pUDTParam.get(), message->mutable_udt_param())))
    return false;
  // The parameters in force go to the two-second report as well; the conversion stands either way.
  const std::string bytes = message->SerializePartialAsString();
  if (!bytes.empty() && !nskyz::av::AVReportHook::WritePBDate(kSpeciParamReportName, kSpeciParamReportKind,
                                                              bytes.data(), static_cast<int>(bytes.size()))) {
    KYZ_LOGE_ROUTINE("twoSecondReport is null,failed to WritePBDate");
  }
  return true;
}

bool CodeSpeciUDTParam(tagSpeciUDTParam* param, access::SpeciUDTParam* message) {
  if (!KYZ_CHECK(param != nullptr && message != nullptr)) return false;
  const tagSpeciUDTParam& p = *param;
  KYZ_LOGE_ROUTINE(
      "AVPARAM. AbilityOption. SpeciUDTParam. dwSendq = %u, dwMinResend = %u, dwMaxResend = %u, dwRtt = %u, "
      "dwReget1 = %u, dwReget2 = %u, dwTimeout = %u, dwRecvq = %u, dwFlag = %u, dwResendCnt = %u, "
      "dwTimerResendCnt = %u, dwSwitch = %u.",
      p.dwSendq, p.dwMinResend, p.dwMaxResend, p.dwRtt, p.dwReget1, p.dwReget2, p.dwTimeout, p.dwRecvq,
      p.dwFlag, p.dwResendCnt, p.dwTimerResendCnt, p.dwSwitch);
  using M = access::SpeciUDTParam;
  static const Setter<M> kFields[] = {
      &M::set_sendq,    &M::set_min_resend, &M::set_max_resend,       &M::set_rtt,
      &M::set_reget1,   &M::set_reget2,     &M::set_timeout,          &M::set_recvq,
      &M::set_flag,     &M::set_resend_cnt, &M::set_timer_resend_cnt, &M::set_switch_flag,
      &M::set_field_13, &M::set_field_14};
  const uint32_t values[] = {p.dwSendq,          p.dwMinResend, p.dwMaxResend, p.dwRtt,    p.dwReget1,
                             p.dwReget2,         p.dwTimeout,   p.dwRecvq,     p.dwFlag,   p.dwResendCnt,
                             p.dwTimerResendCnt, p.dwSwitch,    p.dwField13,   p.dwField14};
  SetAllGiven(message, kFields, values);
  return true;
}

bool CodeSpeciVidParam(tagSpeciVidParam* param, access::SpeciVidParam* message) {
  if (!KYZ_CHECK(param != nullptr && message != nullptr)) return false;
  const tagSpeciVidParam& p = *param;
  KYZ_LOGE(
      "AVPARAM. AbilityOption. SpeciVidParam. dwProto = %u, dwWidth = %u, dwHeight = %u, dwFps = %u, "
      "dwBitrate = %u, dwMaxqp = %u, dwMinqp = %u, dwGop = %u, dwQClearswh = %u, dwQCleargrade = %u, "
      "dwFecswh = %u, dwMaxwidth = %u, dwMaxheight = %u, dwMaxbitrate = %u, dwMinbitrate = %u, "
      "dwSmallVideSwh = %u, dwAnchorType = %u.",
      p.dwProto, p.dwWidth, p.dwHeight, p.dwFps, p.dwBitrate, p.dwMaxqp, p.dwMinqp, p.dwGop, p.dwQClearswh,
      p.dwQCleargrade, p.dwFecswh, p.dwMaxwidth, p.dwMaxheight, p.dwMaxbitrate, p.dwMinbitrate,
      p.dwSmallVideSwh, p.dwAnchorType);
  using M = access::SpeciVidParam;
  // The maximum comes before the minimum for the quantiser (6, 7) and the bit rate (14, 15).
  static const Setter<M> kFields[] = {
      &M::set_proto,       &M::set_width,        &M::set_height,      &M::set_fps,
      &M::set_bitrate,     &M::set_max_qp,       &M::set_min_qp,      &M::set_gop,
      &M::set_qclear_swh,  &M::set_qclear_grade, &M::set_fec_swh,     &M::set_max_width,
      &M::set_max_height,  &M::set_max_bitrate,  &M::set_min_bitrate, &M::set_small_video_swh,
      &M::set_anchor_type, &M::set_field_18};
  const uint32_t values[] = {p.dwProto,        p.dwWidth,      p.dwHeight,    p.dwFps,        p.dwBitrate,
                             p.dwMaxqp,        p.dwMinqp,      p.dwGop,       p.dwQClearswh,  p.dwQCleargrade,
                             p.dwFecswh,       p.dwMaxwidth,   p.dwMaxheight, p.dwMaxbitrate, p.dwMinbitrate,
                             p.dwSmallVideSwh, p.dwAnchorType, p.dwField18};
  SetAllGiven(message, kFields, values);
  return true;
}

bool CodeSpeciAudParam(tagSpeciAudParam* param, access::SpeciAudParam* message) {
  if (!KYZ_CHECK(param != nullptr && message != nullptr)) return false;
  const tagSpeciAudParam& p = *param;
  KYZ_LOGE_ROUTINE(
      "AVPARAM. AbilityOption. SpeciAudParam. dwCodec = %u, dwFs = %u, dwCh = %u, dwDuration = %u, "
      "dwBitrate = %u, dwAecFlag = %u, dwAgcFlag = %u, dwAnsFlag = %u, dwAinsFlag = %u, dwVadFlag = %u, "
      "dwFecFlag = %u, dwSpJitterMinmaxDelayMs = %u, dwSpJitterMaxmaxDelayMs = %u, "
      "dwSpJitterDropScalefactor = %u, dwSpJitterMinDelayMs = %u.",
      p.dwCodec, p.dwFs, p.dwCh, p.dwDuration, p.dwBitrate, p.dwAecFlag, p.dwAgcFlag, p.dwAnsFlag,
      p.dwAinsFlag, p.dwVadFlag, p.dwFecFlag, p.dwSpJitterMinmaxDelayMs, p.dwSpJitterMaxmaxDelayMs,
      p.dwSpJitterDropScalefactor, p.dwSpJitterMinDelayMs);
  using M = access::SpeciAudParam;
  // The noise-suppression flag stands between ans and vad in the record but is field 15.
  static const Setter<M> kFields[] = {&M::set_codec,
                                      &M::set_fs,
                                      &M::set_ch,
                                      &M::set_duration,
                                      &M::set_bitrate,
                                      &M::set_aec_flag,
                                      &M::set_agc_flag,
                                      &M::set_ans_flag,
                                      &M::set_ains_flag,
                                      &M::set_vad_flag,
                                      &M::set_fec_flag,
                                      &M::set_sp_jitter_minmax_delay_ms,
                                      &M::set_sp_jitter_maxmax_delay_ms,
                                      &M::set_sp_jitter_drop_scalefactor,
                                      &M::set_sp_jitter_min_delay_ms};
  const uint32_t values[] = {p.dwCodec,
                             p.dwFs,
                             p.dwCh,
                             p.dwDuration,
                             p.dwBitrate,
                             p.dwAecFlag,
                             p.dwAgcFlag,
                             p.dwAnsFlag,
                             p.dwAinsFlag,
                             p.dwVadFlag,
                             p.dwFecFlag,
                             p.dwSpJitterMinmaxDelayMs,
                             p.dwSpJitterMaxmaxDelayMs,
                             p.dwSpJitterDropScalefactor,
                             p.dwSpJitterMinDelayMs};
  SetAllGiven(message, kFields, values);
  return true;
}

namespace {

// One skip table from a repeated field: the count, and that many zeroed entries filled in order
// while the running result holds; false when the entries cannot be allocated.
bool DecodeSkipTable(const nskyz::av::internal::RepeatedPtrField<access::UdtCodeTable>& entries,
                     std::unique_ptr<tagUDTSkipInfo[]>& table, int32_t& count, bool& running) {
  count = entries.size();
  table.reset();
  if (count < 1) return true;
  table.reset(new (std::nothrow) tagUDTSkipInfo[count]());
  if (!KYZ_CHECK(table != nullptr)) {
    count = 0;
    return false;
  }
  for (int32_t i = 0; i < count && running; ++i) running = DecodeUdtCodeTable(entries.Get(i), &table[i]);
  return true;
}

}  // namespace

bool DecodeAbilityOptionRes(const access::AbilityOptionRes& message, tagAbilityOptionRes* result) {
  if (!KYZ_CHECK(result != nullptr)) return false;
  bool running = true;
  if (message.has_video_limit_res()) {
    result->pVideoLimitRes.reset(new (std::nothrow) tagVideoLimitRes());
    running = DecodeVideoLimitRes(message.video_limit_res(), result->pVideoLimitRes.get());
  }
  if (!DecodeSkipTable(message.skip_table(), result->pSkipTable, result->nSkipTableCount, running))
    return false;
  if (!DecodeSkipTable(message.mic_skip_table(), result->pMicSkipTable, result->nMicSkipTableCount, running))
    return false;
  return running;
}

bool DecodeVideoLimitRes(const access::VideoLimitRes& message, tagVideoLimitRes* result) {
  if (!KYZ_CHECK(result != nullptr)) return false;
  if (message.has_field_1()) result->dwValue = message.field_1();
  return true;
}

bool DecodeUdtCodeTable(const access::UdtCodeTable& message, tagUDTSkipInfo* entry) {
  if (!KYZ_CHECK(entry != nullptr)) return false;
  if (message.has_data_len()) entry->DataLen = message.data_len();
  if (message.has_left_frm()) entry->LeftFrm = message.left_frm();
  if (message.has_total_frm()) entry->TotalFrm = message.total_frm();
  return true;
}

}  // namespace PBCmdCodec
}  // namespace DWKRoomLogic
