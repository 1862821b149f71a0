/*
 * Computes a 32-bit hash in three stages, the whole 4-byte blocks, the 1 to 3 bytes left over and
 * a final mix, and joins two differently seeded runs into one 64-bit value.
 */
#include "foundation/hash/murmur3.h"

namespace {

constexpr uint32_t kC1 = 0xcc9e2d51u;
constexpr uint32_t kC2 = 0x1b873593u;

inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

inline uint32_t Mix(uint32_t k) {
  k *= kC1;
  k = Rotl32(k, 15);
  return k * kC2;
}

}  // namespace

uint32_t murmur3_32(const void* data, unsigned long length, uint32_t seed) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  if (p == nullptr) length = 0;
  uint32_t h = seed;
  const unsigned long blocks = length / 4;
  for (unsigned long i = 0; i < blocks; ++i) {
    const unsigned char* b = p + i * 4;
    // Built from single bytes, so neither the alignment of the data nor the machine's byte order
    // changes the result.
    uint32_t k = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    h ^= Mix(k);
    h = Rotl32(h, 13);
    h = h * 5 + 0xe6546b64u;
  }
  const unsigned char* tail = p + blocks * 4;
  uint32_t k = 0;
  // Length 7 has one block and enters at case 3 for bytes 4 to 6; length 8 matches no case.
  switch (length & 3) {
    case 3:
      k ^= uint32_t(tail[2]) << 16;
      [[fallthrough]];
    case 2:
      k ^= uint32_t(tail[1]) << 8;
      [[fallthrough]];
    case 1:
      k ^= tail[0];
      h ^= Mix(k);
  }
  h ^= static_cast<uint32_t>(length);
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

uint64_t murmur3_hash(const void* data, unsigned long length) {
  return uint64_t(murmur3_32(data, length, kMurmur3HighSeed)) << 32 |
         murmur3_32(data, length, kMurmur3LowSeed);
}
