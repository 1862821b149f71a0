/*
 * Hands the whole input to libcrypto's SHA1 in one call.
 */
#include "platform/http/sha1_digest.h"

#include <openssl/sha.h>

namespace nskyz {
namespace platform {

void Sha1Digest(const void* data, size_t length, uint8_t out[kSha1DigestBytes]) {
  // Null data is hashed as empty input whatever length says; kNothing gives SHA1 a valid pointer.
  static const unsigned char kNothing = 0;
  SHA1(data ? static_cast<const unsigned char*>(data) : &kNothing, data ? length : 0, out);
}

}  // namespace platform
}  // namespace nskyz
