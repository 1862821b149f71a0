#include "foundation/hash/crc32.h"

#include <array>

namespace {

constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (kCrc32Polynomial ^ (c >> 1)) : (c >> 1);
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

inline uint32_t Step(uint32_t c, unsigned char b) { return kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8); }

}  // namespace

uint32_t CRC32(uint32_t crc, const unsigned char* buffer, int length) {
  if (buffer == nullptr || length < 1) return crc;
  uint32_t c = crc ^ 0xFFFFFFFFu;
  const unsigned char* p = buffer;
  int left = length;
  while (left >= 8) {
    c = Step(c, p[0]);
    c = Step(c, p[1]);
    c = Step(c, p[2]);
    c = Step(c, p[3]);
    c = Step(c, p[4]);
    c = Step(c, p[5]);
    c = Step(c, p[6]);
    c = Step(c, p[7]);
    p += 8;
    left -= 8;
  }
  while (left-- > 0) c = Step(c, *p++);
  return c ^ 0xFFFFFFFFu;
}
