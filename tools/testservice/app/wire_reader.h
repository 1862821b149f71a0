// wire_reader.h: bounds-checked big-endian reads over a byte string, for the servers' parsers.
// Threads: a local of one parse.
#pragma once

#include <cstdint>
#include <string>

namespace nskyz {
namespace testservice {

class WireReader {
 public:
  explicit WireReader(const std::string& bytes) : m_bytes(bytes) {}

  // Each read fails (false, nothing consumed) when the bytes are not there.
  bool U8(uint8_t& v);
  bool U16(uint16_t& v);
  bool U32(uint32_t& v);
  bool U64(uint64_t& v);
  bool Bytes(size_t n, std::string& out);
  // A field behind a 32-bit (16-bit) prefix that counts itself; a prefix below its own size fails.
  bool Prefixed32(std::string& out);
  bool Prefixed16(std::string& out);
  std::string Rest();
  size_t Left() const { return m_bytes.size() - m_pos; }

 private:
  bool Uint(int width, uint64_t& v);
  const std::string& m_bytes;
  size_t m_pos = 0;
};

void PutU8(std::string& out, uint8_t v);
void PutU16(std::string& out, uint16_t v);
void PutU32(std::string& out, uint32_t v);
void PutU64(std::string& out, uint64_t v);
void PutPrefixed32(std::string& out, const std::string& field);
std::string HexOf(const std::string& bytes);

}  // namespace testservice
}  // namespace nskyz
