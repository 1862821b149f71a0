// Hex helpers shared by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyztest {

// "01 0a FF" -> {0x01, 0x0A, 0xFF}; spaces are ignored.
std::vector<uint8_t> Hex(const std::string& text);
std::string ToHex(const uint8_t* p, size_t n);
inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

}  // namespace kyztest
