/*
 * Reads and writes big-endian integers and length-prefixed fields in byte strings. The integer
 * reads share Uint, and the position advances only over bytes that were checked to be there. The
 * reader refers to the caller's string without copying it, so that string must outlive the reader.
 */
#include "tools/testservice/app/wire_reader.h"

namespace nskyz {
namespace testservice {

bool WireReader::Uint(int width, uint64_t& v) {
  if (Left() < static_cast<size_t>(width)) return false;
  v = 0;
  // The bytes 01 02 give 0x0102. The cast keeps a negative char from setting the higher bits.
  for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<uint8_t>(m_bytes[m_pos + i]);
  m_pos += width;
  return true;
}

bool WireReader::U8(uint8_t& v) {
  uint64_t x = 0;
  if (!Uint(1, x)) return false;
  v = static_cast<uint8_t>(x);
  return true;
}

bool WireReader::U16(uint16_t& v) {
  uint64_t x = 0;
  if (!Uint(2, x)) return false;
  v = static_cast<uint16_t>(x);
  return true;
}

bool WireReader::U32(uint32_t& v) {
  uint64_t x = 0;
  if (!Uint(4, x)) return false;
  v = static_cast<uint32_t>(x);
  return true;
}

bool WireReader::U64(uint64_t& v) { return Uint(8, v); }

bool WireReader::Bytes(size_t n, std::string& out) {
  if (Left() < n) return false;
  out = m_bytes.substr(m_pos, n);
  m_pos += n;
  return true;
}

bool WireReader::Prefixed32(std::string& out) {
  // U32 consumes the prefix before the body can turn out short, so a failure has to restore the
  // position.
  const size_t start = m_pos;
  uint32_t n = 0;
  // A prefix of 7 announces three bytes and one of 4 an empty field; testing n < 4 first keeps n -
  // 4 from wrapping.
  if (!U32(n) || n < 4 || !Bytes(n - 4, out)) {
    m_pos = start;
    return false;
  }
  return true;
}

bool WireReader::Prefixed16(std::string& out) {
  const size_t start = m_pos;
  uint16_t n = 0;
  if (!U16(n) || n < 2 || !Bytes(n - 2u, out)) {
    m_pos = start;
    return false;
  }
  return true;
}

std::string WireReader::Rest() {
  std::string out = m_bytes.substr(m_pos);
  m_pos = m_bytes.size();
  return out;
}

void PutU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
void PutU16(std::string& out, uint16_t v) {
  for (int i = 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU32(std::string& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutPrefixed32(std::string& out, const std::string& field) {
  // The prefix counts its own four bytes, as Prefixed32 expects: "abc" is written behind 00 00 00
  // 07.
  PutU32(out, static_cast<uint32_t>(field.size() + 4));
  out += field;
}

std::string HexOf(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Taking the bytes as unsigned keeps c >> 4 within 0 to 15 for values above 0x7f.
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

}  // namespace testservice
}  // namespace nskyz
