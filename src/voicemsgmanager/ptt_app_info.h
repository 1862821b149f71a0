// ptt_app_info.h: PTTAppInfo, the voice-message account sent with every service request.
// Threads: a plain value; whoever holds one guards it.
#pragma once

#include <string>

namespace nskyz {
namespace av {

struct PTTAppInfo {
  std::string appId;          // "sdkappid"
  std::string accountType;    // "accounttype"; nothing sets it, so it is sent empty
  std::string authBuffer;     // "authbuffer"; arbitrary bytes, zero bytes included
  std::string identifier;     // "identifier": the user's open id
  std::string externalAppId;  // "appidat3rd": the app id again
};

}  // namespace av
}  // namespace nskyz
