#include "config/sso_cipher_key.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/context/user_config_manager.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

// The default deployment's key.
constexpr unsigned char kDefaultKey[kSsoCipherKeyBytes] = {0x6b, 0x79, 0x7a, 0x2d, 0x73, 0x73, 0x6f, 0x2d,
                                                           0x6b, 0x65, 0x79, 0x2d, 0x30, 0x30, 0x30, 0x31};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void GetSsoCipherKey(unsigned char key[kSsoCipherKeyBytes]) {
  std::memcpy(key, kDefaultKey, kSsoCipherKeyBytes);
  std::string text = UserConfigManager::GetInstance()->GetValue(kSsoCipherKeySetting, "");
  if (text.empty()) return;
  bool ok = text.size() == 2 * kSsoCipherKeyBytes;
  unsigned char parsed[kSsoCipherKeyBytes] = {};
  for (size_t i = 0; ok && i < kSsoCipherKeyBytes; ++i) {
    const int hi = HexDigit(text[2 * i]);
    const int lo = HexDigit(text[2 * i + 1]);
    ok = hi >= 0 && lo >= 0;
    parsed[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  if (ok) {
    std::memcpy(key, parsed, kSsoCipherKeyBytes);
  } else {
    KYZ_LOGE("the %s setting is not %d hexadecimal digits; the default key is used", kSsoCipherKeySetting,
             static_cast<int>(2 * kSsoCipherKeyBytes));
  }
  std::memset(parsed, 0, sizeof(parsed));
  std::fill(text.begin(), text.end(), '\0');
}

}  // namespace av
}  // namespace nskyz
