// strutf16.h: the core's UTF-16 string (16-bit units as they lie in memory, little-endian here).
// Threads: none; an object is used by one thread at a time.
// Storage and growth follow strutf8; requests of 2^30 units or more are refused (the string then
// stays as it was and an error line is logged).
#pragma once

#include <cstdint>

#include "foundation/str/xp_capacity.h"

namespace nskyz {
namespace av {
namespace xp {

class strutf8;

class strutf16 {
 public:
  static constexpr uint64_t kMaxRequestUnits = (uint64_t{1} << 30) - 1;

  strutf16() = default;
  // UTF-8 text converted; length 0: up to the terminator. Empty when conversion fails.
  strutf16(const char* utf8, unsigned int length = 0);  // NOLINT(runtime/explicit)
  // count 0: up to the terminator.
  strutf16(const char16_t* units, unsigned int count = 0);  // NOLINT(runtime/explicit)
  strutf16(const strutf8& other);                           // NOLINT(runtime/explicit)
  strutf16(const strutf16& other);
  strutf16(strutf16&& other) noexcept;
  ~strutf16() = default;

  // count 0: up to the terminator; a null or empty text empties the string and frees its buffer.
  bool assign(const char16_t* units, unsigned int count = 0);

  strutf16& operator=(const strutf16& other);
  strutf16& operator=(strutf16&& other) noexcept;
  // Converted; an empty source or a failed conversion leaves this string empty.
  strutf16& operator=(const strutf8& other);
  strutf16& operator=(const char* utf8);

  // count 0: up to the terminator; a null text appends nothing.
  bool append(const char16_t* units, unsigned int count = 0);

  // Exact unit comparison; -1 when absent or when the text would not fit after from.
  int find(const char16_t* units, int from = 0) const;

  // Units below 256 that are ASCII letters.
  void tolower();
  void toupper();
  // Spaces only.
  void trim(bool atEnd = true, bool atStart = true);

  // Never null: an empty string gives u"".
  const char16_t* c_str() const { return m_buf.data ? m_buf.data : u""; }
  char16_t* data() { return m_buf.data; }
  const char16_t* data() const { return m_buf.data; }
  unsigned int length() const { return m_buf.length; }
  unsigned int capacity() const { return m_buf.capacity; }
  bool empty() const { return m_buf.length == 0; }

 private:
  detail::unit_buffer<char16_t, kMaxRequestUnits> m_buf;
};

}  // namespace xp
}  // namespace av
}  // namespace nskyz
