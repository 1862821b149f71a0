#include "foundation/hash/kyz_spooky_hash.h"

namespace {

inline uint64_t Rot64(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Words are read little-endian, as the algorithm does on the platforms it was defined for.
inline uint64_t Load64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

inline uint64_t Load32(const unsigned char* p) {
  return uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24;
}

// clang-format off
inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3) {
  h2 = Rot64(h2, 50); h2 += h3; h0 ^= h2;
  h3 = Rot64(h3, 52); h3 += h0; h1 ^= h3;
  h0 = Rot64(h0, 30); h0 += h1; h2 ^= h0;
  h1 = Rot64(h1, 41); h1 += h2; h3 ^= h1;
  h2 = Rot64(h2, 54); h2 += h3; h0 ^= h2;
  h3 = Rot64(h3, 48); h3 += h0; h1 ^= h3;
  h0 = Rot64(h0, 38); h0 += h1; h2 ^= h0;
  h1 = Rot64(h1, 37); h1 += h2; h3 ^= h1;
  h2 = Rot64(h2, 62); h2 += h3; h0 ^= h2;
  h3 = Rot64(h3, 34); h3 += h0; h1 ^= h3;
  h0 = Rot64(h0, 5);  h0 += h1; h2 ^= h0;
  h1 = Rot64(h1, 36); h1 += h2; h3 ^= h1;
}

inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3) {
  h3 ^= h2; h2 = Rot64(h2, 15); h3 += h2;
  h0 ^= h3; h3 = Rot64(h3, 52); h0 += h3;
  h1 ^= h0; h0 = Rot64(h0, 26); h1 += h0;
  h2 ^= h1; h1 = Rot64(h1, 51); h2 += h1;
  h3 ^= h2; h2 = Rot64(h2, 28); h3 += h2;
  h0 ^= h3; h3 = Rot64(h3, 9);  h0 += h3;
  h1 ^= h0; h0 = Rot64(h0, 47); h1 += h0;
  h2 ^= h1; h1 = Rot64(h1, 54); h2 += h1;
  h3 ^= h2; h2 = Rot64(h2, 32); h3 += h2;
  h0 ^= h3; h3 = Rot64(h3, 25); h0 += h3;
  h1 ^= h0; h0 = Rot64(h0, 63); h1 += h0;
}

// clang-format on

}  // namespace

void KyzSpookyHash::Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2) {
  if (hash1 == nullptr || hash2 == nullptr) return;
  const unsigned char* p = static_cast<const unsigned char*>(message);
  if (p == nullptr) length = 0;
  size_t remainder = length % 32;
  uint64_t a = *hash1;
  uint64_t b = *hash2;
  uint64_t c = kConst;
  uint64_t d = kConst;

  if (length > 15) {
    const unsigned char* end = p + (length / 32) * 32;
    for (; p < end; p += 32) {
      c += Load64(p);
      d += Load64(p + 8);
      ShortMix(a, b, c, d);
      a += Load64(p + 16);
      b += Load64(p + 24);
    }
    if (remainder >= 16) {
      c += Load64(p);
      d += Load64(p + 8);
      ShortMix(a, b, c, d);
      p += 16;
      remainder -= 16;
    }
  }

  d += uint64_t(length) << 56;
  switch (remainder) {
    case 15:
      d += uint64_t(p[14]) << 48;
      [[fallthrough]];
    case 14:
      d += uint64_t(p[13]) << 40;
      [[fallthrough]];
    case 13:
      d += uint64_t(p[12]) << 32;
      [[fallthrough]];
    case 12:
      d += Load32(p + 8);
      c += Load64(p);
      break;
    case 11:
      d += uint64_t(p[10]) << 16;
      [[fallthrough]];
    case 10:
      d += uint64_t(p[9]) << 8;
      [[fallthrough]];
    case 9:
      d += uint64_t(p[8]);
      [[fallthrough]];
    case 8:
      c += Load64(p);
      break;
    case 7:
      c += uint64_t(p[6]) << 48;
      [[fallthrough]];
    case 6:
      c += uint64_t(p[5]) << 40;
      [[fallthrough]];
    case 5:
      c += uint64_t(p[4]) << 32;
      [[fallthrough]];
    case 4:
      c += Load32(p);
      break;
    case 3:
      c += uint64_t(p[2]) << 16;
      [[fallthrough]];
    case 2:
      c += uint64_t(p[1]) << 8;
      [[fallthrough]];
    case 1:
      c += uint64_t(p[0]);
      break;
    case 0:
      c += kConst;
      d += kConst;
  }
  ShortEnd(a, b, c, d);
  *hash1 = a;
  *hash2 = b;
}

uint64_t spooky2_hash(const void* data, unsigned long length) {
  uint64_t h1 = kSpookySeed1;
  uint64_t h2 = kSpookySeed2;
  KyzSpookyHash::Short(data, length, &h1, &h2);
  return h1;
}
