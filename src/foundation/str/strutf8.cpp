#include "foundation/str/strutf8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/str/strutf16.h"
#include "foundation/str/xp_charset.h"
#include "foundation/sys/xp_syslog.h"

// Strings sit below the log writer; they report through the portability layer's channel.
#define STR_LOGE(...) XP_SYSLOG(esyslog_error, "xpstr", __VA_ARGS__)

namespace nskyz {
namespace av {
namespace xp {

namespace {

constexpr size_t kFormatFirstBytes = 1024;
// A failed attempt above this size gives up, so the longest text is 2 x 262,144 - 1 bytes.
constexpr size_t kFormatLastDoublingBytes = 262144;
// Failure tables of shorter patterns live on the stack.
constexpr size_t kFindStackPatternBytes = 51;

inline unsigned char Fold(unsigned char c, bool ignoreCase) {
  return (ignoreCase && c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

inline bool IsTrimSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

strutf8::strutf8(const char* text, unsigned int length) {
  if (text) m_buf.assign(text, length ? length : std::strlen(text));
}

strutf8::strutf8(const char16_t* text, unsigned int count) {
  if (text) xputf162utf8(text, count ? count : xp_strlen(text), *this);
}

strutf8::strutf8(const strutf16& other) { xputf162utf8(other.c_str(), other.length(), *this); }

strutf8::strutf8(const strutf8& other) { m_buf.assign(other.m_buf.data, other.m_buf.length); }

strutf8::strutf8(strutf8&& other) noexcept { m_buf.take(other.m_buf); }

bool strutf8::assign(const char* text, unsigned int length) { return m_buf.assign(text, length); }

bool strutf8::assign(const char* text) { return m_buf.assign(text, text ? std::strlen(text) : 0); }

strutf8& strutf8::operator=(const char* text) {
  assign(text);
  return *this;
}

strutf8& strutf8::operator=(const strutf8& other) {
  if (this != &other) m_buf.assign(other.m_buf.data, other.m_buf.length);
  return *this;
}

strutf8& strutf8::operator=(strutf8&& other) noexcept {
  if (this != &other) m_buf.take(other.m_buf);
  return *this;
}

strutf8& strutf8::operator=(const strutf16& other) {
  if (!xputf162utf8(other.c_str(), other.length(), *this)) m_buf.reset();
  return *this;
}

bool strutf8::append(const char* text, unsigned int length) { return m_buf.append(text, length); }

bool strutf8::append(const char* text) { return m_buf.append(text, text ? std::strlen(text) : 0); }

bool strutf8::append(const strutf8& other, int pos, int count) {
  if (pos < 0 || count < -1) return false;
  uint64_t len = other.m_buf.length;
  if (static_cast<uint64_t>(pos) > len) return false;
  uint64_t n = count == -1 ? len - pos : static_cast<uint64_t>(count);
  if (static_cast<uint64_t>(pos) + n > len) return false;
  return n == 0 || m_buf.append(other.m_buf.data + pos, n);
}

strutf8& strutf8::operator+=(char c) {
  if (m_buf.data && m_buf.length + 1 < m_buf.capacity) {
    m_buf.data[m_buf.length] = c;  // fits: no growth check needed
    m_buf.set_length(m_buf.length + 1);
  } else {
    m_buf.append(&c, 1);
  }
  return *this;
}

strutf8& strutf8::operator+=(const char* text) {
  append(text);
  return *this;
}

strutf8 strutf8::operator+(const char* text) const {
  strutf8 r(*this);
  r.append(text);
  return r;
}

strutf8 strutf8::operator+(const strutf8& other) const {
  strutf8 r(*this);
  r.m_buf.append(other.m_buf.data, other.m_buf.length);
  return r;
}

strutf8 strutf8::substr(int pos, int count) const {
  strutf8 r;
  if (pos < 0 || count < -1) return r;
  uint64_t len = m_buf.length;
  if (static_cast<uint64_t>(pos) > len) return r;
  uint64_t n = count == -1 ? len - pos : static_cast<uint64_t>(count);
  if (static_cast<uint64_t>(pos) + n > len) return r;
  if (n) r.m_buf.assign(m_buf.data + pos, n);
  return r;
}

void strutf8::replace(int pos, int count, const char* text) {
  if (!text || pos < 0 || count < 0) return;
  uint64_t len = m_buf.length;
  if (static_cast<uint64_t>(pos) + static_cast<uint64_t>(count) > len) return;
  size_t n = std::strlen(text);
  if (n == 0 && count == 0) return;
  if (m_buf.contains(text)) {
    strutf8 copy(text, static_cast<unsigned int>(n));
    replace(pos, count, copy.c_str());
    return;
  }
  uint64_t newLength = len - count + n;
  if (newLength >= m_buf.capacity || !m_buf.data) {
    if (!m_buf.room(newLength + 1, false)) return;
  }
  char* d = m_buf.data;
  std::memmove(d + pos + n, d + pos + count, len - pos - count);
  std::memcpy(d + pos, text, n);
  m_buf.set_length(static_cast<uint32_t>(newLength));
}

namespace {

// KMP scan of t[from, len) for p (plen >= 1) with the failure table fail.
template <bool kFold>
int KmpScan(const unsigned char* t, size_t from, size_t len, const unsigned char* p, size_t plen,
            const size_t* fail) {
  for (size_t i = from, j = 0; i < len; ++i) {
    if (!kFold && j == 0) {
      // No partial match pending: jump to the next byte that can start one.
      const void* next = std::memchr(t + i, p[0], len - i);
      if (!next) return -1;
      i = static_cast<const unsigned char*>(next) - t;
    }
    unsigned char c = Fold(t[i], kFold);
    while (j > 0 && c != Fold(p[j], kFold)) j = fail[j - 1];
    if (c == Fold(p[j], kFold)) ++j;
    if (j == plen) return static_cast<int>(i + 1 - plen);
  }
  return -1;
}

}  // namespace

int strutf8::find(const char* text, int from, bool ignoreCase) const {
  if (!text || from < 0 || static_cast<uint32_t>(from) >= m_buf.length) return -1;
  const size_t plen = std::strlen(text);
  if (plen == 0) return from;
  const size_t len = m_buf.length;
  if (plen > len - from) return -1;
  const auto* t = reinterpret_cast<const unsigned char*>(m_buf.data);
  const auto* p = reinterpret_cast<const unsigned char*>(text);

  size_t stackTable[kFindStackPatternBytes - 1];
  size_t* fail = stackTable;
  if (plen >= kFindStackPatternBytes) {
    fail = static_cast<size_t*>(std::malloc(plen * sizeof(size_t)));
    if (!fail) {
      STR_LOGE("find: no memory for a pattern of %zu bytes", plen);
      return -1;
    }
  }
  // fail[i]: length of the longest proper border of p[0..i].
  fail[0] = 0;
  for (size_t i = 1, k = 0; i < plen; ++i) {
    while (k > 0 && Fold(p[i], ignoreCase) != Fold(p[k], ignoreCase)) k = fail[k - 1];
    if (Fold(p[i], ignoreCase) == Fold(p[k], ignoreCase)) ++k;
    fail[i] = k;
  }
  int found =
      ignoreCase ? KmpScan<true>(t, from, len, p, plen, fail) : KmpScan<false>(t, from, len, p, plen, fail);
  if (fail != stackTable) std::free(fail);
  return found;
}

int strutf8::reversefind(const char* text, int fromEnd, bool ignoreCase) const {
  if (!text || fromEnd < 0) return -1;
  const int64_t plen = static_cast<int64_t>(std::strlen(text));
  if (plen == 0) return -1;
  int64_t start = static_cast<int64_t>(m_buf.length) - fromEnd - plen;
  const auto* t = reinterpret_cast<const unsigned char*>(m_buf.data);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (int64_t pos = start; pos >= 0; --pos) {
    int64_t k = 0;
    while (k < plen && Fold(t[pos + k], ignoreCase) == Fold(p[k], ignoreCase)) ++k;
    if (k == plen) return static_cast<int>(pos);
  }
  return -1;
}

int strutf8::compare(int pos, int count, const char* other) const {
  if (pos < 0 || count < -1) return -1;
  uint64_t len = m_buf.length;
  if (static_cast<uint64_t>(pos) > len) return -1;
  uint64_t n = count == -1 ? len - pos : static_cast<uint64_t>(count);
  if (static_cast<uint64_t>(pos) + n > len) return -1;
  const auto* s = reinterpret_cast<const unsigned char*>(m_buf.data ? m_buf.data + pos : "");
  const auto* o = reinterpret_cast<const unsigned char*>(other ? other : "");
  // As strcmp over the range taken as a terminated text.
  for (uint64_t i = 0;; ++i) {
    unsigned char a = i < n ? s[i] : 0;
    unsigned char b = o[i];
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

void strutf8::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vformat(fmt, args);
  va_end(args);
}

void strutf8::vformat(const char* fmt, va_list args) {
  if (!fmt) {
    m_buf.reset();
    return;
  }
  // The limit of the doubling rule: attempts start at 1,024 bytes or the current length and double
  // until one of more than 262,144 bytes fails, so a text fits when it is shorter than the last
  // size that rule would try.
  size_t limit = m_buf.length > kFormatFirstBytes ? m_buf.length : kFormatFirstBytes;
  while (limit <= kFormatLastDoublingBytes) limit *= 2;
  // Formatting goes to a separate buffer so that arguments pointing into this string stay valid.
  // The first attempt has room for the current length and its terminator (reformatting a string
  // of the same length then takes one attempt); when the formatter names the length it needs, the
  // second attempt has exactly that room, which is the doubling rule's result without its retries.
  char stackBuf[kFormatFirstBytes];
  size_t size = m_buf.length + 1 > kFormatFirstBytes ? m_buf.length + 1 : kFormatFirstBytes;
  if (size > limit) size = limit;
  for (;;) {
    char* buf = size <= sizeof(stackBuf) ? stackBuf : static_cast<char*>(std::malloc(size));
    if (!buf) {
      STR_LOGE("format: no memory for %zu bytes", size);
      m_buf.reset();
      return;
    }
    va_list attempt;
    va_copy(attempt, args);
    int n = std::vsnprintf(buf, size, fmt, attempt);
    va_end(attempt);
    if (n >= 0 && static_cast<size_t>(n) < size) {
      m_buf.assign(buf, static_cast<uint64_t>(n));
      if (buf != stackBuf) std::free(buf);
      return;
    }
    if (buf != stackBuf) std::free(buf);
    if (size >= limit || (n >= 0 && static_cast<size_t>(n) >= limit)) {
      STR_LOGE("format: text does not fit in %zu bytes, string emptied", limit);
      m_buf.reset();
      return;
    }
    // The needed room when the formatter told it, else the next doubling.
    size = n >= 0 ? static_cast<size_t>(n) + 1 : size * 2;
    if (size > limit) size = limit;
  }
}

void strutf8::CaseConvert(bool toUpper) {
  auto* d = reinterpret_cast<unsigned char*>(m_buf.data);
  const uint32_t len = m_buf.length;
  for (uint32_t i = 0; i < len;) {
    unsigned char c = d[i];
    if (c < 0x80) {
      if (toUpper && c >= 'a' && c <= 'z') d[i] = static_cast<unsigned char>(c - 32);
      if (!toUpper && c >= 'A' && c <= 'Z') d[i] = static_cast<unsigned char>(c + 32);
      ++i;
      continue;
    }
    // Skip the rest of the sequence so that no trailing byte is mistaken for a letter: one byte
    // after a two-byte lead, two after a three-byte lead, three after a four-byte lead.
    uint32_t skip = (c & 0x20) ? (c >= 0xF0 ? 3 : 2) : 1;
    i += 1 + skip;
  }
}

void strutf8::tolower() { CaseConvert(false); }

void strutf8::toupper() { CaseConvert(true); }

void strutf8::trim(bool atEnd, bool atStart) {
  if (m_buf.length == 0) return;
  const char* d = m_buf.data;
  uint32_t begin = 0;
  uint32_t end = m_buf.length;
  if (atEnd)
    while (end > begin && IsTrimSpace(d[end - 1])) --end;
  if (atStart)
    while (begin < end && IsTrimSpace(d[begin])) ++begin;
  if (begin == end) {
    m_buf.reset();
    return;
  }
  if (begin == 0 && end == m_buf.length) return;
  std::memmove(m_buf.data, m_buf.data + begin, end - begin);
  m_buf.set_length(end - begin);
}

bool strutf8::resize(unsigned int n) { return m_buf.resize(n); }

bool strutf8::reserve(unsigned int n) { return n == 0 || m_buf.room(uint64_t{n} + 1, false); }

bool operator<(const strutf8& a, const strutf8& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; }

bool operator==(const strutf8& a, const strutf8& b) { return std::strcmp(a.c_str(), b.c_str()) == 0; }

bool operator!=(const strutf8& a, const strutf8& b) { return !(a == b); }

}  // namespace xp
}  // namespace av
}  // namespace nskyz
