#include "foundation/error/error_base.h"

#include <cstdlib>

#include "foundation/singleton/singleton_object_manager.h"

namespace nskyz {
namespace av {

const char* const AV_ERR_SERVER_FAIL_INFO = "server response error";
const char* const AV_ERR_TIMEOUT_INFO = "waiting timeout, please check your network";
const char* const AV_ERR_ROVKT_FAIL_INFO = "rovkt return failed";

namespace {

// The process-wide list of source domains, numbered by position, ended by "End".
const char* const kDomainNames[] = {
    "CsError",           "SdkError", "AppPairCsError", "InterPairCsError", "AppMultiCsError",
    "InterMultiCsError", "End"};

constexpr int32_t kAppMultiKickedOut = 7006;
constexpr int32_t kAppMultiDefault = 7004;
constexpr int32_t kInterPairOk = 0x10001;
constexpr int32_t kInterPairTimeout = 0x10003;
constexpr int32_t kRovktRefusedSource = 6012;

struct CodeRow {
  int32_t source;
  int32_t result;
};

// Room-server failures of multi-room commands.
constexpr CodeRow kInterMultiRows[] = {
    {0, 0},       {-1, 0},      {-2, 10007},          {-3, 10008},   {-4, 10009},   {-5, 10010},
    {-6, 10011},  {-7, 10012},  {-8, AV_ERR_TIMEOUT}, {-9, 10013},   {-10, 10014},  {-11, 10015},
    {-12, 10016}, {-13, 10017}, {-14, 10003},         {-15, 10018},  {-16, 10019},  {-17, 10020},
    {-18, 10021}, {-19, 10022}, {-20, 10023},         {-100, 10024}, {-101, 10025},
};

std::string ComposeServerText(int32_t code, const std::string& cmd, const std::string& message) {
  xp::strutf8 text(AV_ERR_SERVER_FAIL_INFO);
  xp::strutf8 tail;
  tail.format(" error = %d cmd = %s message = %s", code, cmd.c_str(), message.c_str());
  text += tail.c_str();
  return std::string(text.c_str(), text.length());
}

}  // namespace

bool ErrorBase::CreateInstance(ErrorBase** out) {
  if (!out) return false;
  *out = new ErrorBase();
  return true;
}

bool ErrorBase::GetInstance(ErrorBase** out) {
  return SingletonObjectManager::instance()->GetObject(SingletonObjectManager::kErrorBase, out);
}

ErrorBase::ErrorBase() {
  for (int32_t i = 0; std::string(kDomainNames[i]) != "End"; ++i) m_domains.set(kDomainNames[i], i);
}

bool ErrorBase::GetDomainNumber(const std::string& name, int32_t* out) const {
  auto it = m_domains.find(xp::strutf8(name.c_str(), static_cast<unsigned int>(name.size())));
  if (it.atEnd() || !out) return false;
  *out = it->value;
  return true;
}

int32_t ErrorBase::ToAVErrorImpl(short domain, short code) const {
  const uint32_t high = static_cast<uint32_t>(static_cast<int32_t>(domain)) << 16;
  return static_cast<int32_t>(high + static_cast<uint32_t>(std::abs(static_cast<int32_t>(code))));
}

int32_t ErrorBase::ToAVErrorImpl(CallbackResult code) const {
  switch (static_cast<int32_t>(code)) {
    case 0:
      return AV_OK;
    case -2:
      return AV_ERR_TIMEOUT;
    default:
      return AV_ERR_SERVER_FAIL;
  }
}

int32_t ErrorBase::ToAVErrorImpl(AppPairCsReturnCode code) const {
  switch (static_cast<int32_t>(code)) {
    case 0:
      return AV_OK;
    case 2:
      return AV_ERR_TIMEOUT;
    default:
      return AV_ERR_SERVER_FAIL;
  }
}

int32_t ErrorBase::ToAVErrorImpl(InterPairCsReturnCode code) const {
  switch (static_cast<int32_t>(code)) {
    case kInterPairOk:
      return AV_OK;
    case kInterPairTimeout:
      return AV_ERR_TIMEOUT;
    default:
      return AV_ERR_SERVER_FAIL;
  }
}

int32_t ErrorBase::ToAVErrorImpl(AppMultiCsReturnCode code) const {
  switch (static_cast<int32_t>(code)) {
    case 0:
      return AV_OK;
    case 27:
    case 28:
    case 33:
    case 34:
    case 80:
      return kAppMultiKickedOut;
    case 79:
      return AV_ERR_INVALID_ARGUMENT;
    case 88:
      return 7005;
    case 89:
      return 7012;
    default:
      return kAppMultiDefault;
  }
}

int32_t ErrorBase::ToAVErrorwithStrImpl(AppMultiCsReturnCode code, const std::string& cmd,
                                        const std::string& message, std::string& out) const {
  const int32_t c = static_cast<int32_t>(code);
  if (c == 0) return AV_OK;
  if (c == 33) {
    out = AV_ERR_TIMEOUT_INFO;
    return AV_ERR_TIMEOUT;
  }
  out = ComposeServerText(c, cmd, message);
  return AV_ERR_SERVER_FAIL;
}

int32_t ErrorBase::ToAVErrorImpl(InterMuLtiCsReturnCode code) const {
  const int32_t c = static_cast<int32_t>(code);
  for (const CodeRow& row : kInterMultiRows) {
    if (row.source == c) return row.result;
  }
  return AV_ERR_SERVER_FAIL;
}

int32_t ErrorBase::ToAVErrorwithStrImpl(InterMuLtiCsReturnCode code, const std::string& cmd,
                                        const std::string& message, std::string& out) const {
  const int32_t c = static_cast<int32_t>(code);
  if (c == 0 || c == -1) return AV_OK;
  if (c == -8) {
    out = AV_ERR_TIMEOUT_INFO;
    return AV_ERR_TIMEOUT;
  }
  out = ComposeServerText(c, cmd, message);
  return c == -14 ? AV_ERR_SERVER_NO_PERMISSION : AV_ERR_SERVER_FAIL;
}

int32_t ErrorBase::ToAVErrorImpl(ROVKTReturnCode code) const {
  return static_cast<int32_t>(code) == kRovktRefusedSource ? AV_ERR_ROVKT_REFUSED : AV_ERR_ROVKT_FAIL;
}

int32_t ErrorBase::ToAVErrorwithStrImpl(ROVKTReturnCode code, const std::string& message,
                                        std::string& out) const {
  xp::strutf8 text(AV_ERR_ROVKT_FAIL_INFO);
  xp::strutf8 tail;
  tail.format(" error = %d message = %s", static_cast<int32_t>(code), message.c_str());
  text += tail.c_str();
  out.assign(text.c_str(), text.length());
  return AV_ERR_ROVKT_FAIL;
}

int32_t ErrorBase::ToInternalErrorImpl(int code) const { return code == 0 ? 0 : -1; }

}  // namespace av
}  // namespace nskyz
