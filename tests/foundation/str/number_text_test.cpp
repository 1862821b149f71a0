// Strict number parsing: limits and junk from tables, and every in-range or overflowing
// digits-only text cross-checked with the C library's strtoll/strtoull.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/str/xp_number_text.h"

namespace {

using nskyz::av::xp_str2int;
using nskyz::av::xp_str2int64;
using nskyz::av::xp_str2uint32;
using nskyz::av::xp_str2uint64;

// The value is expected for refused texts too: the parsers store what they had computed up to that
// point, and the tests pin that down.
template <typename T>
struct ParseCase {
  const char* text;
  bool ok;
  T value;
};

TEST(NumberText, Uint32LimitsSpacesSignsAndJunk) {
  // Overflow keeps the low 32 bits: 4294967297 is 2^32 + 1 and leaves 1. An empty text is refused,
  // yet spaces, a lone "+" and a bare "0x" are accepted as 0.
  const ParseCase<unsigned int> cases[] = {
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0u},  // wrapped to the width
      {"4294967297", false, 1u},
      {"0xFFFFFFFF", true, 0xFFFFFFFFu},
      {"0XffffFFFF", true, 0xFFFFFFFFu},
      {"0x100000000", false, 0u},
      {"  42  ", true, 42u},
      {"+7", true, 7u},
      {"42a", false, 42u},  // the digits before the junk
      {"1 2", false, 1u},
      {"-1", false, 0u},  // no minus for the unsigned forms
      {"", false, 0u},
      {"   ", true, 0u},
      {"+", true, 0u},
      {"0x", true, 0u},
      {"0xg", false, 0u},
      {"\t1", false, 0u},  // only " " counts as space
      {"00x1", false, 0u},
      {"007", true, 7u},  // decimal, not octal
  };
  for (const auto& c : cases) {
    // A start value that no row expects, so a parser that returned without writing the output
    // would be caught.
    unsigned int v = 12345;
    EXPECT_EQ(xp_str2uint32(c.text, &v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
  }
  unsigned int v = 9;
  // A null text still sets the output to 0. A null output is refused even though the text is
  // valid.
  EXPECT_FALSE(xp_str2uint32(nullptr, &v));
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(xp_str2uint32("1", nullptr));
}

TEST(NumberText, Int32RefusesIntMinButTakesEveryOtherValue) {
  // The digits are checked as a positive number and the sign is applied afterwards, so 2147483648
  // fails with or without a minus and its bits read as INT_MIN. The last row keeps the low 32 bits
  // of 99999999999, which are 1215752191.
  const ParseCase<int> cases[] = {
      {"2147483647", true, INT_MAX},
      {"2147483648", false, INT_MIN},
      {"-2147483647", true, -INT_MAX},
      {"-2147483648", false, INT_MIN},  // its digits exceed the positive range
      {"0x7FFFFFFF", true, INT_MAX},
      {"0x80000000", false, INT_MIN},
      {"-0x10", true, -16},
      {"--1", false, 0},
      {"+-1", false, 0},
      {" -12x", false, -12},
      {"-", true, 0},
      {"99999999999", false, static_cast<int>(99999999999LL & 0xFFFFFFFF)},
  };
  for (const auto& c : cases) {
    int v = 12345;
    EXPECT_EQ(xp_str2int(c.text, &v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
  }
}

TEST(NumberText, SixtyFourBitLimits) {
  // The same limits at twice the width: 2^63 is refused with either sign and leaves LLONG_MIN.
  const ParseCase<long long> signedCases[] = {
      {"9223372036854775807", true, LLONG_MAX},   {"9223372036854775808", false, LLONG_MIN},
      {"-9223372036854775807", true, -LLONG_MAX}, {"-9223372036854775808", false, LLONG_MIN},
      {"0x7FFFFFFFFFFFFFFF", true, LLONG_MAX},    {"0x8000000000000000", false, LLONG_MIN},
  };
  for (const auto& c : signedCases) {
    long long v = 1;
    EXPECT_EQ(xp_str2int64(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // 18446744073709551617 and 0x10000000000000001 are both 2^64 + 1, so both wrap to 1.
  const ParseCase<unsigned long long> unsignedCases[] = {
      {"18446744073709551615", true, ULLONG_MAX}, {"18446744073709551616", false, 0ull},
      {"18446744073709551617", false, 1ull},      {"0xFFFFFFFFFFFFFFFF", true, ULLONG_MAX},
      {"0x10000000000000001", false, 1ull},       {"-5", false, 0ull},
      {" 123456789012 ", true, 123456789012ull},
  };
  for (const auto& c : unsignedCases) {
    unsigned long long v = 1;
    EXPECT_EQ(xp_str2uint64(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// Decimal and hexadecimal digit strings around each limit: where strtoX reports ERANGE we must
// refuse, and where it does not we must give its value.
TEST(NumberText, AgreesWithStrtollAndStrtoullAroundEveryLimit) {
  // The largest values of the signed and unsigned 32-bit and 64-bit types, once in decimal and
  // once in hexadecimal.
  const char* const bases[] = {"2147483647", "4294967295", "9223372036854775807", "18446744073709551615",
                               "0x7FFFFFFF", "0xFFFFFFFF", "0x7FFFFFFFFFFFFFFF",  "0xFFFFFFFFFFFFFFFF"};
  for (const char* b : bases) {
    // Seven neighbours of each limit, on both sides: 2147483647 gives 2147483644 to 2147483650.
    for (int delta = -3; delta <= 3; ++delta) {
      for (bool negative : {false, true}) {
        // The neighbours of the limit, as text: adjust the last digit(s) through unsigned 128-bit math.
        const bool hex = b[1] == 'x';
        // 128 bits are needed because 2^64 - 1 + 3 no longer fits into 64.
        unsigned __int128 n = 0;
        for (const char* p = b + (hex ? 2 : 0); *p; ++p)
          n = n * (hex ? 16 : 10) + (*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);
        // A negative delta converts to a huge unsigned value, and the sum wraps modulo 2^128, so
        // adding -3 subtracts 3.
        n += delta;
        std::string digits;
        // Digits come out lowest first and are therefore inserted at the front. The test for an
        // empty string would give "0" for zero.
        for (unsigned __int128 m = n; m || digits.empty(); m /= (hex ? 16 : 10))
          digits.insert(digits.begin(), "0123456789ABCDEF"[static_cast<int>(m % (hex ? 16 : 10))]);
        std::string text = std::string(negative ? "-" : "") + (hex ? "0x" : "") + digits;
        SCOPED_TRACE(text);
        const int base = hex ? 16 : 10;

        // strtoll sets errno on a range error but does not reset it on success, so an ERANGE from
        // an earlier round would be taken for this one.
        errno = 0;
        long long ll = std::strtoll(text.c_str(), nullptr, base);
        bool llRange = errno == ERANGE;
        long long v64 = 0;
        bool ok64 = xp_str2int64(text.c_str(), &v64);
        // The one value strtoll accepts that the digit-wise check refuses: the most negative.
        if (text == "-9223372036854775808" || text == "-0x8000000000000000") {
          EXPECT_FALSE(ok64);
        } else {
          EXPECT_EQ(ok64, !llRange);
          // Values are compared for accepted texts alone: out of range, strtoll clamps to its
          // limit while our parser keeps the wrapped bits.
          if (ok64) {
            EXPECT_EQ(v64, ll);
          }
        }

        int v32 = 0;
        bool ok32 = xp_str2int(text.c_str(), &v32);
        errno = 0;
        // The comparison with INT_MIN is strict because the 32-bit parser refuses that value, just
        // as the 64-bit one refuses LLONG_MIN.
        bool fits32 = !llRange && ll > INT_MIN && ll <= INT_MAX;
        EXPECT_EQ(ok32, fits32);
        if (ok32) {
          EXPECT_EQ(v32, ll);
        }

        // strtoull accepts a minus and negates the result, while our unsigned parsers refuse it,
        // so negative texts cannot be compared from here on.
        if (negative) continue;
        errno = 0;
        unsigned long long ull = std::strtoull(text.c_str(), nullptr, base);
        bool ullRange = errno == ERANGE;
        unsigned long long u64 = 0;
        EXPECT_EQ(xp_str2uint64(text.c_str(), &u64), !ullRange);
        if (!ullRange) {
          EXPECT_EQ(u64, ull);
        }
        unsigned int u32 = 0;
        // There is no 32-bit strtoull to ask, so the expected answer is derived: the 64-bit value
        // must exist and be at most UINT_MAX.
        bool fitsU32 = !ullRange && ull <= UINT_MAX;
        EXPECT_EQ(xp_str2uint32(text.c_str(), &u32), fitsU32);
        if (fitsU32) {
          EXPECT_EQ(u32, ull);
        }
      }
    }
  }
}

TEST(NumberText, SixtyFourBitFormattingMatchesTheStandardLibrary) {
  // LLONG_MIN is the hard one: its magnitude does not fit into a long long, so simply negating it
  // before printing would overflow.
  const long long values[] = {0, -1, 42, LLONG_MAX, LLONG_MIN};
  for (long long v : values) {
    char* text = nullptr;
    int len = -1;
    // The text arrives in an allocated buffer that the caller frees. The length leaves out the
    // terminator, which is checked separately at text[len].
    ASSERT_EQ(nskyz::av::xp_int642str(v, &text, &len), 1);
    EXPECT_EQ(std::string(text, len), std::to_string(v));
    EXPECT_EQ(text[len], '\0');
    std::free(text);
  }
  char* text = nullptr;
  int len = -1;
  ASSERT_EQ(nskyz::av::xp_uint642str(ULLONG_MAX, &text, &len), 1);
  EXPECT_STREQ(text, "18446744073709551615");
  EXPECT_EQ(len, 20);
  std::free(text);

  // Both outputs are required: a missing text pointer or a missing length makes the call return 0.
  EXPECT_EQ(nskyz::av::xp_int642str(1, nullptr, &len), 0);
  EXPECT_EQ(nskyz::av::xp_uint642str(1, &text, nullptr), 0);
}

TEST(NumberText, DigitTestAndUtf16Length) {
  // An empty text counts as all digits because it holds no other character, but a null one does
  // not. Signs and spaces are not digits, although the parsers above accept them.
  EXPECT_EQ(nskyz::av::xp_isalldigit(""), 1);
  EXPECT_EQ(nskyz::av::xp_isalldigit("0123456789"), 1);
  EXPECT_EQ(nskyz::av::xp_isalldigit("12a"), 0);
  EXPECT_EQ(nskyz::av::xp_isalldigit(" 1"), 0);
  EXPECT_EQ(nskyz::av::xp_isalldigit("-1"), 0);
  EXPECT_EQ(nskyz::av::xp_isalldigit(nullptr), 0);

  // The length is in UTF-16 units, so U+4E2D counts as one. A null pointer has length 0, like an
  // empty text.
  EXPECT_EQ(nskyz::av::xp_strlen(u"abc\u4E2D"), 4u);
  EXPECT_EQ(nskyz::av::xp_strlen(u""), 0u);
  EXPECT_EQ(nskyz::av::xp_strlen(nullptr), 0u);
}

}  // namespace
