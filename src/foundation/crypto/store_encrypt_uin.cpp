#include "foundation/crypto/store_encrypt_uin.h"

#include <cstring>

#include "foundation/crypto/symmetry_crypt.h"
#include "foundation/hash/base64_url.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kUinBytes = 4;
constexpr int kUinCipherBytes = 16;                               // yb_symmetry_encrypt2_len(4)
constexpr int kUinTagMaxChars = 8 * ((kUinCipherBytes + 2) / 3);  // every value an escape

}  // namespace

int store_encrypt_uin_new(const unsigned char* key, unsigned int uin, xp::stream& out) {
  static_assert(sizeof uin == kUinBytes, "a uin is 32 bits");
  unsigned char plain[kUinBytes];
  memcpy(plain, &uin, kUinBytes);
  unsigned char cipher[kUinCipherBytes];
  int cipherLength = 0;
  yb_symmetry_encrypt2(plain, kUinBytes, key, cipher, &cipherLength);
  char text[kUinTagMaxChars];
  int textLength = 0;
  encode64_url(cipher, cipherLength, text, &textLength);
  out.assign(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned int>(textLength));
  return 0;
}

}  // namespace av
}  // namespace nskyz
