/*
 * Converts between hex text and bytes; what ToHex writes, Hex reads back.
 */
#include "support/hex.h"

#include <cstdio>

namespace kyztest {

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  int nibbles = 0;
  uint8_t cur = 0;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    // The first digit ends up high: 4 then F gives 0x4F. An odd last digit is dropped.
    cur = static_cast<uint8_t>(cur << 4 | v);
    if (++nibbles == 2) {
      out.push_back(cur);
      nibbles = 0;
      cur = 0;
    }
  }
  return out;
}

std::string ToHex(const uint8_t* p, size_t n) {
  std::string out;
  // Holds a space, two digits and the terminator.
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    out += b;
  }
  return out;
}

}  // namespace kyztest
