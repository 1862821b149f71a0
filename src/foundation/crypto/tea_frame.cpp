#include "foundation/crypto/tea_frame.h"

#include <cstdint>

namespace {

constexpr uint32_t kFrameDelta = 0x325F;
constexpr uint32_t kFrameDecryptSum = 0x4BE0;  // 32 x 0x325F modulo 2^16
constexpr int kFrameCycles = 32;
constexpr uint32_t kMask16 = 0xFFFF;

// Each step only needs the low 16 bits of its terms: carries run upwards only.
inline uint32_t Round(uint32_t v, uint32_t sum, uint32_t ka, uint32_t kb) {
  return (((v << 4) + ka) ^ (v + sum) ^ ((v >> 5) + kb)) & kMask16;
}

}  // namespace

void _4bytesEncryptAFrame(unsigned short* frame, const unsigned short* key) {
  if (frame == nullptr || key == nullptr) return;
  uint32_t y = frame[0], z = frame[1], sum = 0;
  for (int i = 0; i < kFrameCycles; ++i) {
    sum = (sum + kFrameDelta) & kMask16;
    y = (y + Round(z, sum, key[0], key[1])) & kMask16;
    z = (z + Round(y, sum, key[2], key[3])) & kMask16;
  }
  frame[0] = static_cast<unsigned short>(y);
  frame[1] = static_cast<unsigned short>(z);
}

void _4bytesDecryptAFrame(unsigned short* frame, const unsigned short* key) {
  if (frame == nullptr || key == nullptr) return;
  uint32_t y = frame[0], z = frame[1], sum = kFrameDecryptSum;
  for (int i = 0; i < kFrameCycles; ++i) {
    z = (z - Round(y, sum, key[2], key[3])) & kMask16;
    y = (y - Round(z, sum, key[0], key[1])) & kMask16;
    sum = (sum - kFrameDelta) & kMask16;
  }
  frame[0] = static_cast<unsigned short>(y);
  frame[1] = static_cast<unsigned short>(z);
}
