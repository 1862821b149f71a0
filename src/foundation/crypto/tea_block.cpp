#include "foundation/crypto/tea_block.h"

#include <cstdint>

namespace {

constexpr uint32_t kTeaDelta = 0x9E3779B9u;
constexpr int kTeaCycles = 16;

inline uint32_t Be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void PutBe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace

void TeaEncryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out) {
  uint32_t y = Be32(in), z = Be32(in + 4);
  const uint32_t k0 = Be32(key), k1 = Be32(key + 4), k2 = Be32(key + 8), k3 = Be32(key + 12);
  uint32_t sum = 0;
  for (int i = 0; i < kTeaCycles; ++i) {
    sum += kTeaDelta;
    y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
    z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
  }
  PutBe32(out, y);
  PutBe32(out + 4, z);
}

void TeaDecryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out) {
  uint32_t y = Be32(in), z = Be32(in + 4);
  const uint32_t k0 = Be32(key), k1 = Be32(key + 4), k2 = Be32(key + 8), k3 = Be32(key + 12);
  uint32_t sum = kTeaDelta * kTeaCycles;  // 0xE3779B90
  for (int i = 0; i < kTeaCycles; ++i) {
    z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
    sum -= kTeaDelta;
  }
  PutBe32(out, y);
  PutBe32(out + 4, z);
}
