#include "signalling/hello/hello_cmd_codec.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "foundation/log/log_writer.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/base/assert_log.h"
#include "signalling/reports/report_state_codec.h"
#include "transport/reporthook/av_report_hook.h"

namespace Cs0x115_0x116 {

namespace {

namespace access = nskyz::im::groupvideo::access;

constexpr int kReportKindRequest = 1;
constexpr int kReportKindReply = 2;
constexpr const char* kReportName = "test";
constexpr int kSignatureField = 2;
constexpr uint32_t kMaxFlag = 7;
constexpr uint32_t kMaxCpuRate = 10000;

void CheckFailed(const char* a, const char* comparison, const char* b) {
  KYZ_LOG(LOG_LEVEL_DEBUG, "Check failed: %s %s %s\n", a, comparison, b);
}

// A message's bytes without its top-level field `field`, for the two-second report; empty when the
// bytes do not read as a message.
std::string WithoutField(const std::string& bytes, int field) {
  namespace pb = google::protobuf;
  pb::io::CodedInputStream in(reinterpret_cast<const pb::uint8*>(bytes.data()),
                              static_cast<int>(bytes.size()));
  std::string out;
  for (;;) {
    const int start = in.CurrentPosition();
    const pb::uint32 tag = in.ReadTag();
    if (tag == 0) break;
    if (!pb::internal::WireFormatLite::SkipField(&in, tag)) return std::string();
    if (pb::internal::WireFormatLite::GetTagFieldNumber(tag) == field) continue;
    out.append(bytes, static_cast<size_t>(start), static_cast<size_t>(in.CurrentPosition() - start));
  }
  return out;
}

}  // namespace

bool CCmdCodec::CodeST(nskyz::av::tag_pt_obj* record, nskyz::av::CBIBuffer& out) {
  auto* send = dynamic_cast<tagDataSend*>(record);
  if (send == nullptr) return false;
  m_pSendST = send;
  return CodePBBuffer(out);
}

void CCmdCodec::SetCodeStruct() {
  nskyz::av::CBIBuffer body;
  m_bSuccess = CodePBBuffer(body) && m_packOut.AddBuf(body) != 0;
}

bool CCmdCodec::CodePBBuffer(nskyz::av::CBIBuffer& out) {
  tagDataSend* s = m_pSendST.Get();
  if (s == nullptr) return false;
  access::GroupVideoBodyReq req;
  access::LostDataUploadReq* r = req.mutable_lost_data_upload_req();
  r->set_time_begin(s->dwTimeBegin);
  r->set_utime_begin(s->dwUTimeBegin);
  r->set_time_end(s->dwTimeEnd);
  r->set_utime_end(s->dwUTimeEnd);
  // Sent as they are: the server judges the period.
  if (!(s->dwTimeEnd > s->dwTimeBegin)) {
    CheckFailed("(uint32)m_pInST->dwTimeEnd", ">", "(uint32)m_pInST->dwTimeBegin");
  }
  if (!(s->dwUTimeEnd > s->dwUTimeBegin)) {
    CheckFailed("(uint32)m_pInST->dwUTimeEnd", ">", "(uint32)m_pInST->dwUTimeBegin");
  }
  r->set_recv_packets(s->dwRecvPackets);
  r->set_expect_packets(s->dwExpectPackets);
  r->set_recv_bytes(s->dwRecvBytes);
  r->set_rtt(s->dwRTT);
  r->set_field_11(s->dwSpare11);
  r->set_loss_burst_avg(s->wJitter);
  r->set_flag(s->cFlag);
  if (s->cFlag > kMaxFlag) CheckFailed("m_pInST->cFlag", "<=", "7");
  r->set_cpu_freq(s->dwCpuFreq);
  r->set_exe_cpu_rate(s->wExeCpuRate);
  if (s->wExeCpuRate > kMaxCpuRate) CheckFailed("m_pInST->wExeCpuRate", "<=", "10000");
  r->set_sys_cpu_rate(s->wSysCpuRate);
  if (s->wSysCpuRate > kMaxCpuRate) CheckFailed("m_pInST->wSysCpuRate", "<=", "10000");
  r->set_udt_send_total(s->dwSendLoss[1]);
  r->set_udt_send_acked(s->dwSendLoss[2]);
  r->set_udt_send_loss_rate(s->dwSendLoss[0]);
  r->set_field_21(s->dwRecvLoss[1]);
  r->set_field_22(s->dwRecvLoss[2]);
  r->set_field_23(s->dwRecvLoss[0]);
  // kbit/s over the 2 s period, from the 32-bit product.
  r->set_send_kbps(static_cast<uint32_t>(s->dwSendBytes * 8u) / 2000u);
  r->set_field_30(s->dwSpare30);
  r->set_audio_bandwidth(s->dwAudioBandwidth);
  r->set_audio_bandwidth_status(s->dwAudioBandwidthStatus);

  if (!s->pSimpleBodyExt) s->pSimpleBodyExt.Attach(new tagSimpleBodyExt());
  tagSimpleBodyExt& ext = *s->pSimpleBodyExt;
  ext.dwMask = tagSimpleBodyExt::kValue1 | tagSimpleBodyExt::kValue2 | tagSimpleBodyExt::kValue3;
  ext.dwValue1 = s->dwRTT;
  ext.dwValue2 = s->audioReportState.dwRecved;
  ext.dwValue3 = s->audioReportState.dwRecvExpect;

  if (!DWKRoomLogic::PBCmdCodec::CodeAudioReportState(s->audioReportState, r->mutable_audio_report_state())) {
    return false;
  }
  if (!DWKRoomLogic::PBCmdCodec::CodeVideoReportState(s->videoReportState, r->mutable_video_report_state())) {
    return KYZ_ASSERT_FAILED();
  }
  const std::string text = r->SerializeAsString();
  if (!text.empty()) {
    nskyz::av::AVReportHook::WritePBDate(kReportName, kReportKindRequest, text.data(),
                                         static_cast<int>(text.size()));
  }
  const int size = req.ByteSize();
  if (size < 1) return false;
  auto* block = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
  if (block == nullptr) return false;
  if (!req.SerializeToArray(block, size)) {
    free(block);
    return false;
  }
  out.Attach(block, static_cast<uint32_t>(size));
  return true;
}

bool CCmdCodec::DecodeBuffer(unsigned char* data, uint32_t length, nskyz::av::tag_pt_obj** out,
                             nskyz::av::tag_pt_obj* send) {
  if (out == nullptr) return false;
  *out = nullptr;
  auto* reply = new (std::nothrow) tagDataReply();
  if (reply == nullptr) return false;
  m_pRecvST.Attach(reply);
  if (!DecodePBBuffer(data, length, dynamic_cast<tagDataSend*>(send))) {
    m_pRecvST.Reset();
    return false;
  }
  *out = m_pRecvST.Detach();
  return true;
}

void CCmdCodec::SetDecodeStruct(tagDataSend* /*send*/) {
  // The body is read whole by DecodeBuffer; a pack reading it in pieces has nothing to add.
  m_bSuccess = false;
}

bool CCmdCodec::DecodePBBuffer(const unsigned char* data, uint32_t length, tagDataSend* /*send*/) {
  tagDataReply* reply = m_pRecvST.Get();
  if (reply == nullptr) return false;
  access::GroupVideoBodyRes res;
  if (!KYZ_CHECK(length <= static_cast<uint32_t>(INT32_MAX) &&
                 res.ParseFromArray(data, static_cast<int>(length)) && res.has_lost_data_upload_res())) {
    return false;
  }
  const access::LostDataUploadRes& r = res.lost_data_upload_res();
  if (r.has_field_1()) reply->wUpLoss = static_cast<uint16_t>(r.field_1());
  if (r.has_signature()) {
    reply->bufSignature.assign(reinterpret_cast<const unsigned char*>(r.signature().data()),
                               static_cast<int>(r.signature().size()));
  }
  if (r.has_field_3()) reply->wUpLoss2 = static_cast<uint16_t>(r.field_3());
  reply->dwRoomType = r.has_room_type() ? r.room_type() : 0;
  reply->dwAllUsers = r.has_all_user_num() ? r.all_user_num() : 0;
  reply->dwAccUsers = r.has_acc_user_num() ? r.acc_user_num() : 0;
  reply->dwProxyUsers = r.has_proxy_user_num() ? r.proxy_user_num() : 0;
  reply->dwReportResCount = static_cast<uint32_t>(r.report_results_size());
  reply->reportRes.assign(reply->dwReportResCount, tagReportRes());
  for (int i = 0; i < r.report_results_size(); ++i) {
    DWKRoomLogic::PBCmdCodec::DecodeReportRes(r.report_results(i), reply->reportRes[static_cast<size_t>(i)]);
  }
  if (r.has_field_6()) {
    reply->dwServerValue = r.field_6();
    if (!nskyz::av::AVReportHook::AddServerValue(r.field_6()))
      KYZ_LOGE("DWKQualityStatistics::GetInstance fialed");
  }
  const std::string text = WithoutField(r.SerializeAsString(), kSignatureField);
  if (!text.empty() && !nskyz::av::AVReportHook::WritePBDate(kReportName, kReportKindReply, text.data(),
                                                             static_cast<int>(text.size()))) {
    KYZ_LOGE_ROUTINE("twoSecondReport is null,failed to WritePBDate");
  }
  return true;
}

}  // namespace Cs0x115_0x116
