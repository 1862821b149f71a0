/*
 * Hashes a byte buffer with OpenSSL's one-call digest and folds the first eight digest bytes into
 * a 64-bit number.
 */
#include "foundation/hash/md5_hash.h"

#include <openssl/evp.h>

#include <cstring>

#include "foundation/log/log_writer.h"

void Md5HashBuffer(unsigned char* out, const void* buffer, unsigned long length) {
  if (out == nullptr) return;
  static const unsigned char kEmpty = 0;
  if (buffer == nullptr) {
    buffer = &kEmpty;
    length = 0;
  }
  unsigned int written = 0;
  if (EVP_Digest(buffer, length, out, &written, EVP_md5(), nullptr) != 1 || written != kMd5DigestBytes) {
    // Only an OpenSSL without MD5 (a FIPS-only provider) gets here.
    KYZ_LOGE("md5 digest unavailable");
    memset(out, 0, kMd5DigestBytes);
  }
}

uint64_t md5_hash(const void* buffer, unsigned long length) {
  unsigned char digest[kMd5DigestBytes];
  Md5HashBuffer(digest, buffer, length);
  uint64_t v = 0;
  // Shifting puts the first byte highest: a digest starting 01 02 gives a number starting 0x0102,
  // whatever the machine's byte order.
  for (int i = 0; i < 8; ++i) v = (v << 8) | digest[i];
  return v;
}
