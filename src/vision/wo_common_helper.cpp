#include "vision/wo_common_helper.h"

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

CWOCommonHelper* CWOCommonHelper::GetInstance() {
  static CWOCommonHelper* helper = new CWOCommonHelper();
  return helper;
}

const char* CWOCommonHelper::GetVersion() {
  const char* version = m_getVersion ? m_getVersion() : nullptr;
  if (version) return version;
  KYZ_LOG(LOG_LEVEL_ERROR, "AV_ASSERT_MESSAGE %s", kLoadFailText);
  return "unKnown";
}

}  // namespace av
}  // namespace nskyz
