/*
 * Turns hex text into bytes and back, and writes protocol-buffers varints, field keys and
 * length-delimited fields byte by byte. Both field writers rest on Varint.
 */
#include "signalling/support/hex.h"

#include <cctype>

namespace sigtest {

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  int high = -1;
  for (char c : text) {
    // Separators are skipped, so "0A 1b" and "0A1B" both give two bytes.
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10);
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

std::string ToHex(const uint8_t* p, size_t n) {
  static const char* k = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += k[p[i] >> 4];
    s += k[p[i] & 15];
  }
  return s;
}

std::string Varint(uint64_t v) {
  std::string out;
  // Seven bits go out at a time, lowest first, with the top bit saying that more follow: 300
  // becomes AC 02. Zero still yields one byte.
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
  return out;
}

std::string Field(uint32_t number, uint64_t varint) { return Varint(uint64_t{number} << 3) + Varint(varint); }

std::string Bytes(uint32_t number, const std::string& bytes) {
  return Varint((uint64_t{number} << 3) | 2) + Varint(bytes.size()) + bytes;
}

std::string HexOf(const std::string& bytes) {
  return ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace sigtest
