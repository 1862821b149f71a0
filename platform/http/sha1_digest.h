// sha1_digest.h: the SHA-1 digest of the platform's crypto library (libcrypto here).
// Threads: reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nskyz {
namespace platform {

constexpr size_t kSha1DigestBytes = 20;

// Writes the 20-byte digest of `length` bytes at `data` (null only with length 0).
void Sha1Digest(const void* data, size_t length, uint8_t out[kSha1DigestBytes]);

}  // namespace platform
}  // namespace nskyz
