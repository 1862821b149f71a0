// Wire-vector helpers of the signalling tests, over the shared hex and protocol-buffers helpers:
// hex of the binary records, and protocol-buffers fields spelled by hand so that expected heads do
// not come from the codecs under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/hex.h"
#include "support/wire_bytes.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/bi_buffer.h"

namespace sigtest {

using kyztest::Hex;
using kyztest::ToHex;
inline std::string ToHex(const nskyz::av::CBIBuffer& b) {
  return kyztest::ToHex(b.GetNativeBuf(), b.GetSize());
}
inline std::string ToHex(const nskyz::av::tag_bi_buf& b) { return kyztest::ToHex(b.data, b.len); }
// Normalises a hex text as ToHex writes it.
inline std::string HexText(const std::string& text) { return ToHex(Hex(text)); }

// A varint field (wire type 0) and a length-delimited one (wire type 2).
inline std::string Field(uint32_t number, uint64_t varint) {
  return kyz_test::Tag(number, 0) + kyz_test::Varint(varint);
}
inline std::string Bytes(uint32_t number, const std::string& bytes) {
  return kyz_test::LengthDelimited(number, bytes);
}
inline std::string HexOf(const std::string& bytes) {
  return kyztest::ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace sigtest
