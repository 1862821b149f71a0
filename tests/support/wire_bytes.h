// wire_bytes.h: small helpers to write expected wire bytes in tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kyz_test {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

inline std::string Varint(uint64_t v) {
  std::string out;
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
  return out;
}

inline std::string Tag(uint32_t number, uint32_t wire_type) { return Varint((number << 3) | wire_type); }

inline std::string LengthDelimited(uint32_t number, const std::string& body) {
  return Tag(number, 2) + Varint(body.size()) + body;
}

std::string Hex(const std::string& bytes);

}  // namespace kyz_test
