/*
 * Parses integers strictly and prints 64-bit ones. The four parsers share ParseWhole, which
 * collects digits in the unsigned type of the target's width, so that overflow wraps in a defined
 * way, and checks them against limits passed by the caller. The two printers share PrintDecimal,
 * which allocates the text for the caller to free.
 */
#include "foundation/str/xp_number_text.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace nskyz {
namespace av {

namespace {

// Room for "-9223372036854775808" and its terminator.
constexpr size_t kInt64TextBytes = 21;

// The terminator also gives -1, which is what ends the digit loop in ParseWhole.
int DigitValue(char c, unsigned base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

// decLimit / hexLimit: the largest value that may still take another digit.
template <typename T>
bool ParseWhole(const char* text, T* out, std::make_unsigned_t<T> decLimit,
                std::make_unsigned_t<T> hexLimit) {
  using U = std::make_unsigned_t<T>;
  constexpr bool kSigned = std::is_signed_v<T>;
  if (!out) return false;
  *out = 0;
  if (!text || !*text) return false;
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '+') {
    ++p;
  } else if (kSigned && *p == '-') {
    negative = true;
    ++p;
  }
  unsigned base = 10;
  U limit = decLimit;
  // Looked for after the spaces and the sign, so "-0x10" gives -16. p[1] is read only when p[0] is
  // "0", so never past the terminator.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    limit = hexLimit;
    p += 2;
  }
  U value = 0;
  bool inRange = true;
  // Digits after an overflow keep being read, wrapping, so the value is the digits' value
  // modulo the width.
  for (int digit; (digit = DigitValue(*p, base)) >= 0; ++p) {
    // Two tests are needed. For uint32, 4294967300 fails here, as 429496730 is above 429496729;
    // 4294967296 passes here but wraps to 0, which is below the previous value and fails the next
    // test.
    if (value > limit) inRange = false;
    U next = static_cast<U>(value * base + static_cast<U>(digit));
    if (kSigned ? next > static_cast<U>(std::numeric_limits<T>::max()) : next < value) inRange = false;
    value = next;
  }
  // Negated as unsigned to avoid signed overflow: for int, 5 becomes 4294967291, which converts to
  // -5.
  if (negative) value = static_cast<U>(U{0} - value);
  *out = static_cast<T>(value);
  while (*p == ' ') ++p;
  // Anything left after the trailing spaces fails the parse: "12 34" gives false with 12 in *out.
  return *p == '\0' && inRange;
}

// fmt must match T. The largest unsigned value has 20 digits, so it fits the 21 bytes too.
template <typename T>
int PrintDecimal(const char* fmt, T value, char** text, int* length) {
  if (!text || !length) return 0;
  char* buf = static_cast<char*>(std::malloc(kInt64TextBytes));
  if (!buf) return 0;
  int n = std::snprintf(buf, kInt64TextBytes, fmt, value);
  *text = buf;
  *length = n;
  return 1;
}

}  // namespace

// The limits are the type's maximum divided by 10 and by 16, rounded down: 2147483647 gives
// 214748364 and 0x7FFFFFF.
bool xp_str2int(const char* text, int* out) { return ParseWhole<int>(text, out, 214748364u, 0x7FFFFFFu); }

bool xp_str2uint32(const char* text, unsigned int* out) {
  return ParseWhole<unsigned int>(text, out, 429496729u, 0xFFFFFFFu);
}

bool xp_str2int64(const char* text, long long* out) {
  return ParseWhole<long long>(text, out, 922337203685477580ull, 0x7FFFFFFFFFFFFFFull);
}

bool xp_str2uint64(const char* text, unsigned long long* out) {
  return ParseWhole<unsigned long long>(text, out, 0x1999999999999999ull, 0xFFFFFFFFFFFFFFFull);
}

int xp_int642str(long long value, char** text, int* length) {
  return PrintDecimal("%lld", value, text, length);
}

int xp_uint642str(unsigned long long value, char** text, int* length) {
  return PrintDecimal("%llu", value, text, length);
}

int xp_isalldigit(const char* text) {
  if (!text) return 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return 0;
  }
  return 1;
}

unsigned int xp_strlen(const char16_t* text) {
  if (!text) return 0;
  unsigned int n = 0;
  while (text[n]) ++n;
  return n;
}

// Unlike the strict parsers, this accepts trailing text, reported through end, and clamps on
// overflow.
long long xp_strtoll(const char* text, char** end, int base) { return std::strtoll(text, end, base); }

unsigned long long xp_strtoull(const char* text, char** end, int base) {
  return std::strtoull(text, end, base);
}

}  // namespace av
}  // namespace nskyz
