#include "foundation/str/stream.h"

#include <cstring>

#include "foundation/str/strutf16.h"
#include "foundation/str/strutf8.h"
#include "foundation/str/xp_charset.h"

namespace nskyz {
namespace av {
namespace xp {

stream::stream(const unsigned char* bytes, unsigned int length) { m_buf.assign(bytes, length); }

stream::stream(const char* text, unsigned int length) {
  if (text) m_buf.assign(reinterpret_cast<const unsigned char*>(text), length ? length : std::strlen(text));
}

stream::stream(const char16_t* units, unsigned int count) {
  if (units) {
    uint64_t n = count ? count : xp_strlen(units);
    m_buf.assign(reinterpret_cast<const unsigned char*>(units), n * sizeof(char16_t));
  }
}

stream::stream(const stream& other) { m_buf.assign(other.m_buf.data, other.m_buf.length); }

stream::stream(stream&& other) noexcept { m_buf.take(other.m_buf); }

bool stream::assign(const unsigned char* bytes, unsigned int length) { return m_buf.assign(bytes, length); }

stream& stream::operator=(const char* text) {
  m_buf.assign(reinterpret_cast<const unsigned char*>(text), text ? std::strlen(text) : 0);
  return *this;
}

stream& stream::operator=(const strutf8& text) {
  m_buf.assign(reinterpret_cast<const unsigned char*>(text.data()), text.length());
  return *this;
}

stream& stream::operator=(const strutf16& text) {
  m_buf.assign(reinterpret_cast<const unsigned char*>(text.data()),
               uint64_t{text.length()} * sizeof(char16_t));
  return *this;
}

stream& stream::operator=(const stream& other) {
  if (this != &other) m_buf.assign(other.m_buf.data, other.m_buf.length);
  return *this;
}

stream& stream::operator=(stream&& other) noexcept {
  if (this != &other) m_buf.take(other.m_buf);
  return *this;
}

bool stream::append(const unsigned char* bytes, unsigned int length) { return m_buf.append(bytes, length); }

void stream::replace(unsigned int pos, unsigned int count, const unsigned char* bytes, unsigned int n) {
  const uint64_t len = m_buf.length;
  if (pos > len || uint64_t{pos} + count > len) return;
  if (!bytes) n = 0;
  if (n == 0 && count == 0) return;
  if (m_buf.contains(bytes)) {
    stream copy(bytes, n);
    replace(pos, count, copy.data(), n);
    return;
  }
  const uint64_t newLength = len - count + n;
  if (newLength >= m_buf.capacity || !m_buf.data) {
    if (!m_buf.room(newLength + 1, false)) return;
  }
  unsigned char* d = m_buf.data;
  std::memmove(d + pos + n, d + pos + count, len - pos - count);
  if (n) std::memcpy(d + pos, bytes, n);
  m_buf.set_length(static_cast<uint32_t>(newLength));
}

bool stream::resize(unsigned int n) { return m_buf.resize(n); }

void stream::attach(unsigned char* buffer, unsigned int length) {
  m_buf.reset();
  if (!buffer) return;
  m_buf.data = buffer;
  m_buf.capacity = m_buf.length = length;
}

unsigned char* stream::detach() {
  unsigned char* p = m_buf.data;
  m_buf.data = nullptr;
  m_buf.capacity = m_buf.length = 0;
  return p;
}

int stream::bits(unsigned int i) const {
  if (i / 8 >= m_buf.length) return 0;
  return (m_buf.data[i / 8] >> (7 - i % 8)) & 1;
}

bool stream::GrowCleared(uint64_t n) {
  const uint32_t old = m_buf.length;
  if (n <= old) return true;
  if (!m_buf.room(n + 1, false)) return false;
  std::memset(m_buf.data + old, 0, n - old);
  m_buf.set_length(static_cast<uint32_t>(n));
  return true;
}

void stream::bitset(unsigned int i, bool value) {
  if (!GrowCleared(uint64_t{i} / 8 + 1)) return;
  const unsigned char mask = static_cast<unsigned char>(0x80u >> (i % 8));
  if (value)
    m_buf.data[i / 8] |= mask;
  else
    m_buf.data[i / 8] &= static_cast<unsigned char>(~mask);
}

void stream::bitsmerge(const stream& other) {
  const uint32_t n = other.m_buf.length;
  if (!GrowCleared(n)) return;
  for (uint32_t k = 0; k < n; ++k) m_buf.data[k] |= other.m_buf.data[k];
}

void stream::bitsand(const stream& other) {
  const uint32_t n = m_buf.length < other.m_buf.length ? m_buf.length : other.m_buf.length;
  for (uint32_t k = 0; k < n; ++k) m_buf.data[k] &= other.m_buf.data[k];
}

}  // namespace xp
}  // namespace av
}  // namespace nskyz
