// byte_writer.h: writes big-endian integers and raw bytes one after another into a caller's buffer.
// A write that would pass the capacity writes nothing and returns 0, so a short buffer can never be
// overrun. The buffer stays the caller's. Threads: one owner at a time.
#pragma once

#include <cstdint>

namespace xel {

class byte_writer {
 public:
  byte_writer() = default;
  byte_writer(void* buffer, int capacity) { attach(buffer, capacity); }
  ~byte_writer() = default;
  byte_writer(const byte_writer&) = delete;
  byte_writer& operator=(const byte_writer&) = delete;

  // A null buffer or a negative capacity is taken as capacity 0.
  void attach(void* buffer, int capacity);
  void detach();

  // Each returns the number of bytes written: the write's size, or 0 when it does not fit.
  int write_byte(signed char value);
  int write_int16(short value);
  int write_int32(int value);
  // The low 32 bits.
  int write_long(long value);
  int write_uint64(unsigned long long value);
  int write_bytes(const void* data, int n);
  // Advances the position by n without writing; n, or 0 when that would pass the capacity.
  int skip(int n);

  int bytes_write() const { return static_cast<int>(m_position); }
  int remaining() const { return static_cast<int>(m_capacity - m_position); }
  bool is_end() const { return m_position >= m_capacity; }

 private:
  bool Fits(int n) const { return n >= 0 && static_cast<int64_t>(n) <= m_capacity - m_position; }
  int WriteBigEndian(uint64_t value, int bytes);

  unsigned char* m_buffer = nullptr;
  int32_t m_position = 0;
  int32_t m_capacity = 0;
};

}  // namespace xel
