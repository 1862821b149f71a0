/*
 * Keeps one shared description of the library and the device behind a lock. Readers and writers
 * exchange whole records by value, so changing one field means getting a copy, editing it and
 * setting it back; the lock covers a single call, not that sequence.
 */
#include "report/av_basic_info_record.h"

#include "foundation/log/log_writer.h"
#include "platform/sysinfo/client_info.h"

namespace nskyz {
namespace av {

// ostype is the one number without a default initialiser and gets its value here, so a fresh
// record already carries the operating-system type.
AVBasicInfoRecord::tagBasicInfo::tagBasicInfo()
    : ostype(static_cast<int>(ClientInfo::GetInstance()->getOSType())) {}

AVBasicInfoRecord* AVBasicInfoRecord::GetInstance() {
  static AVBasicInfoRecord* instance = new AVBasicInfoRecord();  // lives until unload
  return instance;
}

AVBasicInfoRecord::tagBasicInfo AVBasicInfoRecord::GetBasicInfo() {
  CXPLockGuard hold(m_lock);
  return m_info;
}

void AVBasicInfoRecord::SetBasicInfo(tagBasicInfo info) {
  CXPLockGuard hold(m_lock);
  m_info = std::move(info);
}

void AVBasicInfoRecord::ResetBasicInfo() {
  // Built before the lock is taken, so the ClientInfo call in its constructor does not run under
  // m_lock.
  tagBasicInfo fresh;
  CXPLockGuard hold(m_lock);
  m_info = std::move(fresh);
}

void AVBasicInfoRecord::PrintBasicInfo(tagBasicInfo& info, std::string prefix) {
  KYZ_LOGE_ROUTINE(
      "ReportBasicInfo: %s  sdkversion = %s, sdkversion(I) = %d, devicename = %s, hardware=%s, ostype = %d, "
      "osversion = %s, cpuscore = %d, sdkappid = %d, appid3rd = %d, accounttype = %d, identifierstr = %s, "
      "tinyid = %s. device_identifier = %s, package_name = %s",
      prefix.c_str(), info.sdkversion.c_str(), info.sdkversionI, info.devicename.c_str(),
      info.hardware.c_str(), info.ostype, info.osversion.c_str(), info.cpuscore, info.sdkappid, info.appid3rd,
      info.accounttype, info.identifierstr.c_str(), std::to_string(info.tinyid).c_str(),
      info.device_identifier.c_str(), info.package_name.c_str());
}

}  // namespace av
}  // namespace nskyz
