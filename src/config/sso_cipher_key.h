// sso_cipher_key.h: the 16-byte key of the SSO packet's cipher. It is a deployment setting: the user
// setting "SsoCipherKey" (32 hexadecimal digits) when set, else the library's default. The service
// must use the same value. The key is never logged.
// Threads: any thread.
#pragma once

#include <cstddef>

namespace nskyz {
namespace av {

constexpr size_t kSsoCipherKeyBytes = 16;
constexpr const char* kSsoCipherKeySetting = "SsoCipherKey";

// Writes the key into `key`. A setting that is not 32 hexadecimal digits is refused with a log line
// and the default is used.
void GetSsoCipherKey(unsigned char key[kSsoCipherKeyBytes]);

}  // namespace av
}  // namespace nskyz
