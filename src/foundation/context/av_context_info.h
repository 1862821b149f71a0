// av_context_info.h: the identity of the running context: the start parameters the host gave and the
// service's 64-bit user id of the local user. The context writes them (AVContextInfoInternal) while it
// starts; any thread reads them (AVContextInfo) afterwards.
// Threads: all members may be called from any thread; the values are guarded by one private lock.
#pragma once

#include <cstdint>
#include <string>

namespace nskyz {
namespace av {

// The host's start parameters; the context's AVContext::StartParam is this record.
struct AVContextStartParam {
  uint32_t sdk_app_id = 0;
  std::string account_type;
  std::string app_id_at3rd;  // the application id as the host gave it
  std::string identifier;    // the local user's identifier in the service
  std::string open_id;       // the host's user id
};

class AVContextInfoInternal {
 public:
  static void SetStartParam(const AVContextStartParam& param);
  static void SetSelfTinyId(uint64_t id);
};

class AVContextInfo {
 public:
  static constexpr int32_t kTerminalType = 12;

  static uint32_t sdkAppId();
  static std::string accountType();
  static std::string appIdAt3rd();
  static std::string selfIdentifier();
  static std::string selfOpenID();
  // 0 until the service assigned it.
  static uint64_t selfTinyId();
  static int32_t terminalType() { return kTerminalType; }
};

}  // namespace av
}  // namespace nskyz
