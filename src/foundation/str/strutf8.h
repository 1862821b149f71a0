// strutf8.h: the core's byte string, normally UTF-8 (GBK bytes when a caller converted to GBK).
// Threads: none; an object is used by one thread at a time.
// Storage: capacity, length and a heap buffer that is always terminated when it exists. Room for
// r units (length + 1) gives capacity 2 x (highest power of two not above r); assign and resize
// shrink when r < capacity / 2. Requests that do not fit a signed 32-bit value are refused: the
// string then stays as it was and an error line is logged.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/str/xp_capacity.h"

namespace nskyz {
namespace av {
namespace xp {

class strutf16;

class strutf8 {
 public:
  static constexpr uint64_t kMaxRequestBytes = 0x7FFFFFFF;

  strutf8() = default;
  // length 0: up to the terminator.
  strutf8(const char* text, unsigned int length = 0);  // NOLINT(runtime/explicit)
  // UTF-16 text converted to UTF-8; count 0: up to the terminator. Empty when conversion fails.
  strutf8(const char16_t* text, unsigned int count = 0);  // NOLINT(runtime/explicit)
  strutf8(const strutf16& other);                         // NOLINT(runtime/explicit)
  strutf8(const strutf8& other);
  strutf8(strutf8&& other) noexcept;
  ~strutf8() = default;

  // Null text or zero length empties the string and frees its buffer.
  bool assign(const char* text, unsigned int length);
  bool assign(const char* text);

  strutf8& operator=(const char* text);
  strutf8& operator=(const strutf8& other);
  strutf8& operator=(strutf8&& other) noexcept;
  // Converted; a failed conversion leaves this string empty.
  strutf8& operator=(const strutf16& other);

  bool append(const char* text, unsigned int length);
  bool append(const char* text);
  // Appends other.substr(pos, count); nothing when the range is not inside other.
  bool append(const strutf8& other, int pos, int count);

  strutf8& operator+=(char c);
  strutf8& operator+=(const char* text);
  strutf8 operator+(const char* text) const;
  strutf8 operator+(const strutf8& other) const;

  // count -1: the rest from pos. Empty when the range does not lie inside the string.
  strutf8 substr(int pos, int count) const;
  // Replaces count bytes at pos by the terminated text; a null text or a range outside the string
  // changes nothing, an empty text deletes the range.
  void replace(int pos, int count, const char* text);

  // First position at or after from; -1 when absent, from is at or past the end, or text is null.
  // Case folding covers the ASCII letters only.
  int find(const char* text, int from = 0, bool ignoreCase = false) const;
  // Last position, searching down from length - fromEnd - strlen(text); -1 when absent or text is
  // null or empty.
  int reversefind(const char* text, int fromEnd = 0, bool ignoreCase = false) const;
  // strcmp of substr(pos, count) with other; -1 when pos + count exceeds the length.
  int compare(int pos, int count, const char* other) const;

  // Replaces the content with the printf-formatted text. The formatting buffer starts at 1,024
  // bytes (or the current length) and doubles; a text of more than 524,287 bytes empties the string.
  void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void vformat(const char* fmt, va_list args);

  // ASCII letters only; the bytes of a multi-byte sequence are left alone.
  void tolower();
  void toupper();
  // White space: tab, line feed, carriage return and space.
  void trim(bool atEnd = true, bool atStart = true);

  // New bytes are not cleared; n = 0 frees the buffer.
  bool resize(unsigned int n);
  // Room for n bytes without changing the length; false when refused.
  bool reserve(unsigned int n);

  // Never null: an empty string gives "".
  const char* c_str() const { return m_buf.data ? m_buf.data : ""; }
  // The buffer itself; null when the string has none.
  char* data() { return m_buf.data; }
  const char* data() const { return m_buf.data; }
  unsigned int length() const { return m_buf.length; }
  unsigned int capacity() const { return m_buf.capacity; }
  bool empty() const { return m_buf.length == 0; }

 private:
  void CaseConvert(bool toUpper);

  detail::unit_buffer<char, kMaxRequestBytes> m_buf;
};

// Byte order of the terminated text; the empty string sorts first.
bool operator<(const strutf8& a, const strutf8& b);
bool operator==(const strutf8& a, const strutf8& b);
bool operator!=(const strutf8& a, const strutf8& b);

}  // namespace xp
}  // namespace av
}  // namespace nskyz
