#include "foundation/str/strutf16.h"

#include <cstring>

#include "foundation/str/strutf8.h"
#include "foundation/str/xp_charset.h"

namespace nskyz {
namespace av {
namespace xp {

strutf16::strutf16(const char* utf8, unsigned int length) {
  if (utf8) xputf82utf16(utf8, length ? length : static_cast<unsigned int>(std::strlen(utf8)), *this);
}

strutf16::strutf16(const char16_t* units, unsigned int count) { assign(units, count); }

strutf16::strutf16(const strutf8& other) { xputf82utf16(other.c_str(), other.length(), *this); }

strutf16::strutf16(const strutf16& other) { m_buf.assign(other.m_buf.data, other.m_buf.length); }

strutf16::strutf16(strutf16&& other) noexcept { m_buf.take(other.m_buf); }

bool strutf16::assign(const char16_t* units, unsigned int count) {
  return m_buf.assign(units, units && count == 0 ? xp_strlen(units) : count);
}

strutf16& strutf16::operator=(const strutf16& other) {
  if (this != &other) m_buf.assign(other.m_buf.data, other.m_buf.length);
  return *this;
}

strutf16& strutf16::operator=(strutf16&& other) noexcept {
  if (this != &other) m_buf.take(other.m_buf);
  return *this;
}

strutf16& strutf16::operator=(const strutf8& other) {
  if (!xputf82utf16(other.c_str(), other.length(), *this)) m_buf.reset();
  return *this;
}

strutf16& strutf16::operator=(const char* utf8) {
  if (!utf8 || !xputf82utf16(utf8, static_cast<unsigned int>(std::strlen(utf8)), *this)) m_buf.reset();
  return *this;
}

bool strutf16::append(const char16_t* units, unsigned int count) {
  return !units || m_buf.append(units, count ? count : xp_strlen(units));
}

int strutf16::find(const char16_t* units, int from) const {
  if (!units || from < 0) return -1;
  const uint64_t plen = xp_strlen(units);
  const uint64_t len = m_buf.length;
  if (static_cast<uint64_t>(from) + plen > len) return -1;
  const char16_t* d = m_buf.data;
  for (uint64_t pos = from; pos + plen <= len; ++pos) {
    if (std::memcmp(d + pos, units, plen * sizeof(char16_t)) == 0) return static_cast<int>(pos);
  }
  return -1;
}

void strutf16::tolower() {
  for (uint32_t i = 0; i < m_buf.length; ++i) {
    char16_t c = m_buf.data[i];
    if (c >= u'A' && c <= u'Z') m_buf.data[i] = static_cast<char16_t>(c + 32);
  }
}

void strutf16::toupper() {
  for (uint32_t i = 0; i < m_buf.length; ++i) {
    char16_t c = m_buf.data[i];
    if (c >= u'a' && c <= u'z') m_buf.data[i] = static_cast<char16_t>(c - 32);
  }
}

void strutf16::trim(bool atEnd, bool atStart) {
  if (m_buf.length == 0) return;
  const char16_t* d = m_buf.data;
  uint32_t begin = 0;
  uint32_t end = m_buf.length;
  if (atEnd)
    while (end > begin && d[end - 1] == u' ') --end;
  if (atStart)
    while (begin < end && d[begin] == u' ') ++begin;
  if (begin == end) {
    m_buf.reset();
    return;
  }
  if (begin == 0 && end == m_buf.length) return;
  std::memmove(m_buf.data, m_buf.data + begin, (end - begin) * sizeof(char16_t));
  m_buf.set_length(end - begin);
}

}  // namespace xp
}  // namespace av
}  // namespace nskyz
