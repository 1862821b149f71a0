#include "apiauth/byte_writer.h"

#include <cstring>

namespace xel {

void byte_writer::attach(void* buffer, int capacity) {
  m_buffer = static_cast<unsigned char*>(buffer);
  m_position = 0;
  m_capacity = buffer != nullptr && capacity > 0 ? capacity : 0;
}

void byte_writer::detach() {
  m_buffer = nullptr;
  m_position = 0;
  m_capacity = 0;
}

int byte_writer::WriteBigEndian(uint64_t value, int bytes) {
  if (!Fits(bytes)) return 0;
  for (int i = 0; i < bytes; ++i) {
    m_buffer[m_position + i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
  }
  m_position += bytes;
  return bytes;
}

int byte_writer::write_byte(signed char value) {
  return WriteBigEndian(static_cast<unsigned char>(value), 1);
}

int byte_writer::write_int16(short value) { return WriteBigEndian(static_cast<uint16_t>(value), 2); }

int byte_writer::write_int32(int value) { return WriteBigEndian(static_cast<uint32_t>(value), 4); }

int byte_writer::write_long(long value) { return WriteBigEndian(static_cast<uint32_t>(value), 4); }

int byte_writer::write_uint64(unsigned long long value) { return WriteBigEndian(value, 8); }

int byte_writer::write_bytes(const void* data, int n) {
  if (!Fits(n) || (data == nullptr && n > 0)) return 0;
  if (n > 0) memcpy(m_buffer + m_position, data, static_cast<size_t>(n));
  m_position += n;
  return n;
}

int byte_writer::skip(int n) {
  if (!Fits(n)) return 0;
  m_position += n;
  return n;
}

}  // namespace xel
