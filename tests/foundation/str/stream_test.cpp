/*
 * Exercises a growable byte buffer that can also be addressed bit by bit, and the search, case,
 * trim and append operations of a UTF-16 string. Buffer contents are mostly copied into a vector
 * and compared whole, zero bytes included. The bit operations run in step with a plain vector
 * model that applies the same change after each call. Other tests look at ownership: a malloc
 * block is handed to the buffer, changed in place, grown, and given back to be released with free.
 */
#include "foundation/str/stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/str/strutf16.h"
#include "foundation/str/strutf8.h"

namespace {

using nskyz::av::xp::stream;
using nskyz::av::xp::strutf16;
using nskyz::av::xp::strutf8;

// Copies by length, so zero bytes are kept. An empty stream with null data gives an empty vector.
std::vector<unsigned char> Bytes(const stream& s) {
  return std::vector<unsigned char>(s.data(), s.data() + s.length());
}

// String literals are char, while the raw-byte calls take unsigned char. A null pointer passes
// through unchanged.
const unsigned char* U(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

TEST(StreamBits, BitNineOnAnEmptyStreamMakesTwoBytes) {
  stream s;
  // Bit 9 lies in byte 9 / 8 = 1 with mask 0x80 >> 1 = 0x40, so the stream grows to two bytes and
  // the first one is zero.
  s.bitset(9, true);
  EXPECT_EQ(Bytes(s), (std::vector<unsigned char>{0x00, 0x40}));
  EXPECT_EQ(s.bits(9), 1);
  EXPECT_EQ(s.bits(8), 0);
  EXPECT_EQ(s.bits(16), 0);  // beyond the data
  EXPECT_EQ(s.bits(1u << 31), 0);
  s.bitset(0, true);
  EXPECT_EQ(s.data()[0], 0x80);  // most significant bit first
  s.bitset(40, false);           // clearing beyond the data still grows, with zeros
  // Bit 40 lies in byte 5, which makes six bytes. The earlier reads beyond the end did not grow
  // the stream.
  EXPECT_EQ(Bytes(s), (std::vector<unsigned char>{0x80, 0x40, 0, 0, 0, 0}));
}

// Random bit operations against a plain byte-vector model with bit i = byte i/8, mask 0x80 >> i%8.
TEST(StreamBits, RandomOperationsMatchAByteVectorModel) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    stream a, b;
    std::vector<unsigned char> ma, mb;
    for (int op = 0; op < 40; ++op) {
      // Bits 0 to 99 need at most 13 bytes. Two operations in three set a bit, and a and b usually
      // end up with different contents and often different lengths.
      unsigned i = rng() % 100;
      bool v = rng() % 3 != 0;
      bool onA = rng() % 2;
      stream& s = onA ? a : b;
      std::vector<unsigned char>& m = onA ? ma : mb;
      s.bitset(i, v);
      // The model grows even when the bit is cleared, because bitset does so too.
      if (m.size() < i / 8 + 1) m.resize(i / 8 + 1, 0);
      if (v)
        m[i / 8] |= 0x80 >> (i % 8);
      else
        m[i / 8] &= ~(0x80 >> (i % 8));
    }
    ASSERT_EQ(Bytes(a), ma);
    // Reads up to bit 109, past the longest possible 13 bytes, so the 0 for missing bytes is
    // covered as well.
    for (unsigned i = 0; i < 110; ++i)
      ASSERT_EQ(a.bits(i), i / 8 < ma.size() ? (ma[i / 8] >> (7 - i % 8)) & 1 : 0);

    stream merged(a);
    merged.bitsmerge(b);
    std::vector<unsigned char> mm = ma;
    // Merging extends the result to the longer operand; bytes that just one side has are taken
    // over as they are.
    if (mm.size() < mb.size()) mm.resize(mb.size(), 0);
    for (size_t k = 0; k < mb.size(); ++k) mm[k] |= mb[k];
    ASSERT_EQ(Bytes(merged), mm);

    stream anded(a);
    anded.bitsand(b);
    std::vector<unsigned char> mand = ma;
    // The AND touches only the bytes both have. A tail of a beyond the end of b stays as it is
    // instead of being zeroed, and the length does not change.
    for (size_t k = 0; k < std::min(ma.size(), mb.size()); ++k) mand[k] &= mb[k];
    ASSERT_EQ(Bytes(anded), mand);
  }
}

TEST(Stream, ReplaceMovesTheTailAndRefusesRangesBeyondTheLength) {
  struct Case {
    unsigned pos, count;
    const char* bytes;
    unsigned n;
    std::string expected;
  };
  // The source is six bytes with a zero in the middle, hence the explicit lengths. In the first
  // row "bc" gives way to "XYZ" and the tail moves up by one. Position 6 with count 0 appends,
  // while 5 + 2 and position 7 reach past the end and change nothing.
  const Case cases[] = {
      {1, 2, "XYZ", 3, std::string("aXYZd\0f", 7)},
      {0, 0, "<", 1, std::string("<abcd\0f", 7)},
      {6, 0, ">>", 2, std::string("abcd\0f>>", 8)},
      {2, 3, nullptr, 0, "abf"},
      {2, 3, "zz", 0, "abf"},  // n = 0 deletes too
      {5, 2, "X", 1, std::string("abcd\0f", 6)},
      {7, 0, "X", 1, std::string("abcd\0f", 6)},
      {0, 6, "", 0, ""},
  };
  for (const Case& c : cases) {
    stream s(U("abcd\0f"), 6);
    s.replace(c.pos, c.count, U(c.bytes), c.n);
    // Deleting all the bytes may leave data() null, which std::string must not be given, so an
    // empty literal stands in.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data() ? s.data() : U("")), s.length()), c.expected)
        << c.pos << "," << c.count;
    if (s.data()) {
      EXPECT_EQ(s.data()[s.length()], 0);
    }
  }
}

TEST(Stream, ConstructorsAndAssignmentsKeepRawBytes) {
  EXPECT_EQ(stream("abc").length(), 3u);
  EXPECT_EQ(stream("abc", 2).length(), 2u);
  EXPECT_EQ(stream(U("a\0b"), 3).length(), 3u);
  EXPECT_TRUE(stream(U("abc"), 0).empty());

  const char16_t units[] = {0x4E2D, 0x0041, 0};
  stream w(units);
  // Two units of two bytes each; the terminating unit is not counted.
  ASSERT_EQ(w.length(), 4u);
  EXPECT_EQ(std::memcmp(w.data(), units, 4), 0);  // the units as they lie in memory

  stream s;
  s = strutf16(u"\u4E2DA");
  EXPECT_EQ(Bytes(s), Bytes(w));
  s = strutf8("xyz");
  EXPECT_EQ(Bytes(s), (std::vector<unsigned char>{'x', 'y', 'z'}));
  s = "";
  EXPECT_EQ(s.data(), nullptr);
  s.append(U("12"), 2);
  // The source lies inside the buffer that is being extended. If growing moved the block before
  // the bytes were copied, the source pointer would be stale.
  s.append(s.data(), s.length());
  EXPECT_EQ(Bytes(s), (std::vector<unsigned char>{'1', '2', '1', '2'}));
  s.resize(1);
  EXPECT_EQ(Bytes(s), (std::vector<unsigned char>{'1'}));
}

TEST(Stream, AttachTakesTheBlockAndDetachHandsItBack) {
  stream s("old contents");
  // The block comes from malloc because the stream takes it over and may have to grow it, and
  // because whatever detach returns is released with free.
  auto* block = static_cast<unsigned char*>(std::malloc(5));
  std::memcpy(block, "12345", 5);
  s.attach(block, 5);
  // The same address shows that the block was taken and not copied. Its capacity is exactly 5,
  // with no spare byte for a terminator.
  EXPECT_EQ(s.data(), block);
  EXPECT_EQ(s.length(), 5u);
  EXPECT_EQ(s.capacity(), 5u);
  // Bit 7 is the lowest bit of the first byte, so clearing it turns '1' (0x31) into '0' (0x30).
  s.bitset(7, false);  // inside the block: no reallocation
  EXPECT_EQ(s.data(), block);
  EXPECT_EQ(s.data()[0], '0');

  s.append(U("6"), 1);  // an attached block has no room left: it grows and is terminated again
  EXPECT_EQ(s.length(), 6u);
  EXPECT_EQ(s.data()[6], 0);
  EXPECT_EQ(std::memcmp(s.data(), "023456", 6), 0);

  // Ownership goes back to the caller, and the stream keeps neither pointer nor capacity.
  unsigned char* out = s.detach();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.data(), nullptr);
  EXPECT_EQ(s.capacity(), 0u);
  std::free(out);

  stream full;
  auto* exact = static_cast<unsigned char*>(std::malloc(4));
  std::memcpy(exact, "abcd", 4);
  full.attach(exact, 4);
  full.resize(4);  // same length, but the terminator needs a fifth byte
  EXPECT_EQ(full.length(), 4u);
  EXPECT_EQ(full.data()[4], 0);
}

TEST(Strutf16, FindCaseAndTrimWorkOnUnits) {
  strutf16 s(u"Ab\u00C0c ab");
  // The search respects case, so "Ab" at 0 does not match. Positions count from the start of the
  // string, even when the search begins later.
  EXPECT_EQ(s.find(u"ab"), 5);
  EXPECT_EQ(s.find(u"Ab", 1), -1);
  EXPECT_EQ(s.find(u"b", 6), 6);
  EXPECT_EQ(s.find(u"ab", 6), -1);  // would not fit after from
  EXPECT_EQ(s.find(nullptr), -1);
  // An empty pattern is found right at the start position, even when that is the end of the
  // seven-unit string.
  EXPECT_EQ(s.find(u"", 7), 7);
  s.toupper();
  EXPECT_EQ(std::u16string(s.c_str()), u"AB\u00C0C AB");  // U+00C0 is no ASCII letter
  s.tolower();
  EXPECT_EQ(std::u16string(s.c_str()), u"ab\u00C0c ab");

  strutf16 t(u" \t a \t ");
  // Trimming stops at the first tab from either side, so the spaces inside the tabs survive.
  t.trim(true, true);
  EXPECT_EQ(std::u16string(t.c_str()), u"\t a \t");  // only spaces are trimmed
  strutf16 blank(u"   ");
  blank.trim();
  // Trimming a text of nothing but spaces releases the buffer, as assigning an empty text does
  // further down.
  EXPECT_EQ(blank.data(), nullptr);

  strutf16 a;
  a.append(u"xy");
  // The count limits the appended text to one "z", and appending null changes nothing.
  a.append(u"zzz", 1);
  a.append(nullptr);
  EXPECT_EQ(std::u16string(a.c_str()), u"xyz");
  a.assign(u"", 0);
  EXPECT_EQ(a.data(), nullptr);
  strutf16 copy(u"q");
  copy = a;
  EXPECT_TRUE(copy.empty());
}

}  // namespace
