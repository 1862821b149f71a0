#include "config/c2s_config_info_pb_protocol.h"

#include <mutex>
#include <random>
#include <string>

#include "config/s2c_config_info_pb_protocol.h"
#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "foundation/version/version_help.h"
#include "platform/sysinfo/client_info.h"

using nskyz::im::cs::longconn::putinfo::CmdReportClientInfoReqBody;
using nskyz::im::cs::longconn::putinfo::PutinfoHead;

namespace {

// A private generator: the request number must not disturb anyone else's sequence.
uint64_t NextRequestSeq() {
  static std::mutex lock;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  return generator() >> 1;  // the range of the C library's rand
}

}  // namespace

int C2SConfigInfoPBProtocol::Init(uint64_t selfUin) {
  m_selfUin = selfUin;
  return 0;
}

void C2SConfigInfoPBProtocol::UpdateSelfUIN(uint64_t selfUin) { m_selfUin = selfUin; }

int C2SConfigInfoPBProtocol::pack(char*& buffer, unsigned int& length) {
  makeHead(m_request.mutable_head());
  makeBody(m_request.mutable_report_body());
  const int size = m_request.ByteSize();
  if (!buffer || size < 0 || static_cast<unsigned int>(size) > length) return -1;
  if (!m_request.SerializeToArray(buffer, static_cast<int>(length))) return -1;
  length = static_cast<unsigned int>(size);
  return 0;
}

void C2SConfigInfoPBProtocol::makeHead(PutinfoHead* head) {
  head->set_body_type(kBodyTypeRequest);
  head->set_uin(m_selfUin);
  head->set_app_id(nskyz::av::AVContextInfo::appIdAt3rd());
  head->set_request_seq(NextRequestSeq());
  head->set_config_md5(S2CConfigInfoPBProtocol::GetMd5());
}

void C2SConfigInfoPBProtocol::makeBody(CmdReportClientInfoReqBody* body) {
  const ClientInfo* info = ClientInfo::GetInstance();
  body->set_device_type(kDeviceType);
  body->set_os_type(kOSType);
  body->set_quest_class(kQuestClass);
  body->set_sys_info(info->getOSTypeString() + "_" + info->getOSVersion());
  body->set_device_name(info->getDeviceName());
  auto* hardware = body->mutable_hardware();
  hardware->set_chip_arch(static_cast<uint32_t>(info->getChipArch()));
  hardware->set_cpu_count(static_cast<uint32_t>(info->getCpuNumber()));
  hardware->set_cpu_freq(static_cast<uint32_t>(info->getCpuFreq()));
  hardware->set_field_4(0);
  auto* video = body->mutable_video_hardware();
  video->set_field_1(0);
  video->set_field_2(0);
  video->set_field_3(0);
  video->set_field_4(0);
  body->set_os_name(info->getOSTypeString());
  body->set_sdk_version(nskyz::av::VersionHelp::GetVersion());
  body->set_field_10(0);
  const nskyz::av::xp::strutf8* appVersion = nskyz::av::VersionHelp::GetAppVersion();
  body->set_app_version(appVersion && appVersion->c_str() ? appVersion->c_str() : "");
  KYZ_LOGE_ROUTINE("C2SConfigInfoPBProtocol Sys Info = %s, Device Name = %s.", body->sys_info().c_str(),
                   body->device_name().c_str());
  KYZ_LOGE_ROUTINE("C2SConfigInfoPBProtocol SDK Version = %u.", body->sdk_version());
  KYZ_LOGE_ROUTINE("C2SConfigInfoPBProtocol APP Version = %s.", body->app_version().c_str());
}
