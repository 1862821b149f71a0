// Hex text and byte vectors for the signalling tests' fixed wire vectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transport/binary/bi_buf.h"
#include "transport/binary/bi_buffer.h"

namespace sigtest {

// "01 0a FF" -> {0x01, 0x0A, 0xFF}; spaces and '|' are ignored.
std::vector<uint8_t> Hex(const std::string& text);
// Upper-case pairs separated by one space.
std::string ToHex(const uint8_t* p, size_t n);
inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }
inline std::string ToHex(const nskyz::av::CBIBuffer& b) { return ToHex(b.GetNativeBuf(), b.GetSize()); }
inline std::string ToHex(const nskyz::av::tag_bi_buf& b) { return ToHex(b.data, b.len); }
// Normalises a hex text as ToHex writes it.
inline std::string HexText(const std::string& text) { return ToHex(Hex(text)); }

// Protocol Buffers pieces written by hand, to spell expected heads independently of the codecs.
std::string Varint(uint64_t v);
std::string Field(uint32_t number, uint64_t varint);  // wire type 0
std::string Bytes(uint32_t number, const std::string& bytes);  // wire type 2
std::string HexOf(const std::string& bytes);

}  // namespace sigtest
