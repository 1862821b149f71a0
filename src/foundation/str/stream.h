// stream.h: the core's growable byte buffer, with bit operations. Zero bytes may occur anywhere;
// a terminator follows the data whenever the stream allocated its buffer itself.
// Threads: none; an object is used by one thread at a time.
// Growth follows strutf8; requests that do not fit a signed 32-bit value are refused (the stream
// then stays as it was and an error line is logged).
// attach() takes a heap block of exactly the given length (capacity = length), so it carries no
// terminator until the stream next grows; read it by length.
#pragma once

#include <cstdint>

#include "foundation/str/xp_capacity.h"

namespace nskyz {
namespace av {
namespace xp {

class strutf8;
class strutf16;

class stream {
 public:
  static constexpr uint64_t kMaxRequestBytes = 0x7FFFFFFF;

  stream() = default;
  stream(const unsigned char* bytes, unsigned int length);
  // length 0: up to the terminator.
  stream(const char* text, unsigned int length = 0);  // NOLINT(runtime/explicit)
  // Two bytes per unit as they lie in memory; count 0: up to the terminator.
  stream(const char16_t* units, unsigned int count = 0);  // NOLINT(runtime/explicit)
  stream(const stream& other);
  stream(stream&& other) noexcept;
  ~stream() = default;

  // Null bytes or zero length empties the stream and frees its buffer.
  bool assign(const unsigned char* bytes, unsigned int length);
  stream& operator=(const char* text);
  stream& operator=(const strutf8& text);
  stream& operator=(const strutf16& text);  // its raw units
  stream& operator=(const stream& other);
  stream& operator=(stream&& other) noexcept;

  bool append(const unsigned char* bytes, unsigned int length);
  // Replaces count bytes at pos by n bytes (null bytes or n = 0 deletes the range). Nothing when
  // pos or pos + count lies beyond the length.
  void replace(unsigned int pos, unsigned int count, const unsigned char* bytes, unsigned int n);
  // New bytes are not cleared; n = 0 frees the buffer.
  bool resize(unsigned int n);

  // Frees the current buffer and owns the malloc'ed block; capacity = length = the given length.
  void attach(unsigned char* buffer, unsigned int length);
  // Hands the buffer to the caller (who frees it with free) and leaves the stream empty.
  unsigned char* detach();

  // Bit i is bit 7 - (i mod 8) of byte i / 8: the most significant bit of byte 0 comes first.
  int bits(unsigned int i) const;
  // Beyond the data the stream first grows to i / 8 + 1 bytes, the new bytes cleared.
  void bitset(unsigned int i, bool value);
  // Grows to other's length when shorter (new bytes cleared), then ORs other's bytes in.
  void bitsmerge(const stream& other);
  // ANDs the first min(lengths) bytes with other's; the rest stays.
  void bitsand(const stream& other);

  unsigned char* data() { return m_buf.data; }
  const unsigned char* data() const { return m_buf.data; }
  unsigned int length() const { return m_buf.length; }
  unsigned int capacity() const { return m_buf.capacity; }
  bool empty() const { return m_buf.length == 0; }

 private:
  // Grows to n bytes with the new bytes cleared; false when refused.
  bool GrowCleared(uint64_t n);

  detail::unit_buffer<unsigned char, kMaxRequestBytes> m_buf;
};

}  // namespace xp
}  // namespace av
}  // namespace nskyz
