/*
 * Runs strutf8 through its public calls and compares the results with literals, or with
 * std::string for the random searches; strutf16 appears once, for its size limit. The capacity
 * tests fix the rule that tells a reader of the later ones when a buffer moves: room is length
 * plus terminator, rounded up to a power of two. Bytes and Terminated are the shared probes, one
 * for content and one for the closing zero. Each test builds its own strings, so the tests can run
 * in any order.
 */
#include "foundation/str/strutf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "foundation/str/strutf16.h"

namespace {

using nskyz::av::xp::strutf16;
using nskyz::av::xp::strutf8;
using nskyz::av::xp::detail::CapacityForRequest;

// Goes by length() and not by the terminator, so a zero byte inside the text is compared too.
std::string Bytes(const strutf8& s) { return std::string(s.c_str(), s.length()); }

// An empty string may own no buffer, so null passes here; indexing it would be undefined.
bool Terminated(const strutf8& s) { return s.data() == nullptr || s.data()[s.length()] == '\0'; }

// Room for r units (length + 1) gives twice the highest power of two not above r.
TEST(Strutf8Capacity, RequestGivesTwiceTheHighestPowerOfTwoNotAboveIt) {
  // The step lies at exact powers: 1023 has 512 below it and gives 1024, while 1024 counts itself
  // and gives 2048. The result is thus greater than the request.
  const std::pair<uint64_t, uint64_t> cases[] = {
      {1, 2},  {2, 4},  {3, 4},       {5, 8},       {7, 8},
      {8, 16}, {9, 16}, {1023, 1024}, {1024, 2048}, {0x7FFFFFFF, 0x80000000}};
  for (auto [r, cap] : cases) EXPECT_EQ(CapacityForRequest(r), cap) << r;
}

TEST(Strutf8Capacity, AppendingOneByteAtATimeDoublesAndStaysTerminated) {
  strutf8 s;
  std::vector<std::pair<unsigned, unsigned>> growth;  // (length, new capacity)
  unsigned last = s.capacity();
  for (int i = 0; i < 40; ++i) {
    s += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(Terminated(s));
    ASSERT_LT(s.length(), s.capacity());
    // At length 3 the text and its terminator fill capacity 4 exactly and nothing moves. Length 4
    // reaches the capacity, asks for 5 units and gets 8.
    if (s.capacity() != last) growth.emplace_back(s.length(), s.capacity());
    last = s.capacity();
  }
  // Growth happens when the new length reaches the capacity, for length + 1 units.
  const std::vector<std::pair<unsigned, unsigned>> expected = {{1, 4}, {4, 8}, {8, 16}, {16, 32}, {32, 64}};
  EXPECT_EQ(growth, expected);
  EXPECT_EQ(s.length(), 40u);
}

TEST(Strutf8Capacity, AssignShrinksWhenFarTooLargeAndGrowthNeverLowers) {
  // 40 bytes need 41 units; the highest power of two not above that is 32, so the capacity is 64.
  strutf8 s(std::string(40, 'x').c_str());
  ASSERT_EQ(s.capacity(), 64u);
  s.assign("abc", 3);  // 4 units < 64 / 2
  EXPECT_EQ(s.capacity(), 8u);
  EXPECT_STREQ(s.c_str(), "abc");

  s.assign(std::string(40, 'x').c_str());
  s.assign(std::string(31, 'y').c_str());  // 32 units: not below half, kept
  EXPECT_EQ(s.capacity(), 64u);
  s.assign(std::string(20, 'z').c_str());  // 21 units: shrinks to 32
  EXPECT_EQ(s.capacity(), 32u);

  // 201 units give 2 * 128 = 256. The text must survive the move, and the smaller reserve(10)
  // below succeeds without giving room back.
  ASSERT_TRUE(s.reserve(200));
  EXPECT_EQ(s.capacity(), 256u);
  EXPECT_EQ(Bytes(s), std::string(20, 'z'));
  s.append("q");  // appending never lowers the capacity
  EXPECT_EQ(s.capacity(), 256u);
  EXPECT_TRUE(s.reserve(10));
  EXPECT_EQ(s.capacity(), 256u);

  s.resize(5);  // resize shrinks by the same rule
  EXPECT_EQ(s.capacity(), 8u);
  EXPECT_EQ(Bytes(s), "zzzzz");
  // Length 0 releases the buffer instead of keeping a lone terminator, hence the null data() and
  // zero capacity.
  s.resize(0);
  EXPECT_EQ(s.data(), nullptr);
  EXPECT_EQ(s.capacity(), 0u);

  s = "abc";
  s.assign(nullptr, 3);
  EXPECT_EQ(s.data(), nullptr);
  s = "abc";
  // An explicit length of 0 empties the string here, whereas the constructor reads 0 as "up to the
  // terminator".
  s.assign("abc", 0);
  EXPECT_EQ(s.data(), nullptr);
}

TEST(Strutf8Capacity, OversizedRequestsAreRefusedAndChangeNothing) {
  strutf8 s("keep");
  EXPECT_FALSE(s.reserve(0x7FFFFFFF));      // 2^31 units with the terminator
  // The source holds one character while the count claims 2^31 - 5, so the size has to be refused
  // before the source is read.
  EXPECT_FALSE(s.append("x", 0x7FFFFFFB));  // length 2^31 - 1: 2^31 units
  EXPECT_STREQ(s.c_str(), "keep");
  EXPECT_EQ(s.capacity(), 8u);

  strutf16 u(u"keep");
  // The limit in units is lower for strutf16: 2^30 units of two bytes are 2^31 bytes, the size
  // refused for strutf8 above.
  EXPECT_FALSE(u.append(u"x", (1u << 30) - 5));  // length 2^30 - 1: 2^30 units
  EXPECT_EQ(std::u16string(u.c_str()), u"keep");
}

TEST(Strutf8, ConstructionLengthZeroMeansUpToTheTerminator) {
  EXPECT_EQ(Bytes(strutf8("hello", 0)), "hello");
  EXPECT_EQ(Bytes(strutf8("hello", 3)), "hel");
  // With an explicit length the zero byte is content: all three bytes are kept.
  EXPECT_EQ(Bytes(strutf8("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_TRUE(strutf8(static_cast<const char*>(nullptr)).empty());
  EXPECT_STREQ(strutf8().c_str(), "");
}

TEST(Strutf8, SubstrTakesOnlyRangesInsideTheString) {
  const strutf8 s("abc");
  struct Case {
    int pos, count;
    const char* expected;
  };
  // A count of -1 means the rest of the string; other negative counts give nothing. A range that
  // runs past the end is not clipped: (2, 5) on "abc" yields "" and not "c".
  const Case cases[] = {{0, -1, "abc"}, {1, -1, "bc"}, {2, 5, ""},  {0, 3, "abc"}, {1, 1, "b"},
                        {3, -1, ""},    {3, 0, ""},    {4, -1, ""}, {-1, 1, ""},   {0, -2, ""}};
  for (const Case& c : cases) {
    strutf8 r = s.substr(c.pos, c.count);
    EXPECT_EQ(Bytes(r), c.expected) << c.pos << "," << c.count;
    EXPECT_TRUE(Terminated(r));
  }
}

TEST(Strutf8, AppendReplaceAndConcatenation) {
  strutf8 s("hello");
  s.append(strutf8("--world--"), 2, 5);
  EXPECT_EQ(Bytes(s), "helloworld");
  s.append(strutf8("abc"), 2, 2);  // range outside: nothing
  s.append(strutf8("abc"), 1, -1);
  EXPECT_EQ(Bytes(s), "helloworldbc");
  // 12 + 5 = 17 bytes no longer fit capacity 16, so the buffer moves while the source still lies
  // in the old one. The append of the whole string below does the same, from 32 to 64.
  s.append(s, 0, 5);  // from itself, across a reallocation
  EXPECT_EQ(Bytes(s), "helloworldbchello");
  s.append(s.c_str(), s.length());
  EXPECT_EQ(Bytes(s), "helloworldbchellohelloworldbchello");
  s.append(nullptr);
  s += "!";
  s += '?';
  EXPECT_EQ(Bytes(s), "helloworldbchellohelloworldbchello!?");
  EXPECT_EQ(Bytes(strutf8("ab") + "cd" + strutf8("ef")), "abcdef");

  struct Case {
    int pos, count;
    const char* text;
    const char* expected;
  };
  // Position 5, the length, is valid with count 0 and inserts at the end. (4, 2) ends at 6 and
  // changes nothing. Empty text deletes the range, but null text leaves the string alone.
  const Case cases[] = {
      {1, 3, "XY", "aXYe"},  {0, 0, "<<", "<<abcde"}, {5, 0, ">>", "abcde>>"},
      {1, 3, "", "ae"},      {0, 5, "", ""},          {2, 1, "123456789012", "ab123456789012de"},
      {4, 2, "X", "abcde"},  {6, 0, "X", "abcde"},    {1, 1, nullptr, "abcde"},
      {-1, 1, "X", "abcde"},
  };
  for (const Case& c : cases) {
    strutf8 r("abcde");
    r.replace(c.pos, c.count, c.text);
    EXPECT_EQ(Bytes(r), c.expected) << c.pos << "," << c.count;
    EXPECT_TRUE(Terminated(r));
  }
  strutf8 self("abcdef");
  // The source is "def" at offset 3. Putting three bytes in place of one shifts the tail and
  // outgrows capacity 8, so the text must be preserved before the buffer is changed.
  self.replace(0, 1, self.c_str() + 3);  // text inside the string itself
  EXPECT_EQ(Bytes(self), "defbcdef");
}

// Reference for find: std::string::find on ASCII-upper-cased copies when folding.
int ReferenceFind(std::string text, std::string pattern, int from, bool ignoreCase) {
  // std::string::find accepts a start equal to the size and finds an empty pattern there; this
  // guard gives -1 instead, as strutf8 does for a start at the end.
  if (from >= static_cast<int>(text.size())) return -1;
  if (ignoreCase) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : pattern) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  size_t r = text.find(pattern, from);
  return r == std::string::npos ? -1 : static_cast<int>(r);
}

TEST(Strutf8Find, MatchesTheStandardSearchOnRandomTextsShortAndLongPatterns) {
  // The fixed seed repeats the same texts on every run. With four letters that fold to two,
  // partial matches are frequent, which works the failure table hard.
  std::mt19937 rng(20240607);
  const char alphabet[] = "abAB";
  for (int round = 0; round < 3000; ++round) {
    std::string text(rng() % 200, ' ');
    for (char& c : text) c = alphabet[rng() % 4];
    // Patterns up to 120 bytes: both the stack and the heap failure table are used.
    size_t plen = 1 + rng() % (round % 3 == 0 ? 120 : 8);
    std::string pattern;
    // About half the patterns are cut from the text so that long ones are found as well. The
    // empty() test must come first, or the modulo below would divide by zero; substr may return
    // fewer than plen bytes near the end.
    if (!text.empty() && rng() % 2) {
      size_t at = rng() % text.size();
      pattern = text.substr(at, plen);
    } else {
      pattern.resize(plen);
      for (char& c : pattern) c = alphabet[rng() % 4];
    }
    // The + 1 lets the start equal the length, where the answer must be -1.
    int from = text.empty() ? 0 : static_cast<int>(rng() % (text.size() + 1));
    bool ignoreCase = rng() % 2;
    strutf8 s(text.c_str(), text.size());
    ASSERT_EQ(s.find(pattern.c_str(), from, ignoreCase), ReferenceFind(text, pattern, from, ignoreCase))
        << "text=" << text << " pattern=" << pattern << " from=" << from << " ic=" << ignoreCase;
  }
}

TEST(Strutf8Find, EdgeCases) {
  const strutf8 s("the quick brown fox");
  EXPECT_EQ(s.find("QUICK", 0, true), 4);
  EXPECT_EQ(s.find("QUICK", 0, false), -1);
  EXPECT_EQ(s.find("the", 1), -1);
  EXPECT_EQ(s.find("x", 18), 18);
  EXPECT_EQ(s.find("x", 19), -1);  // from at the end
  EXPECT_EQ(s.find("x", 100), -1);
  EXPECT_EQ(s.find("x", -1), -1);
  EXPECT_EQ(s.find(nullptr), -1);
  // An empty pattern matches at the start offset, as long as that lies inside the text.
  EXPECT_EQ(s.find(""), 0);
  EXPECT_EQ(s.find("", 5), 5);
  EXPECT_EQ(s.find("the quick brown fox!"), -1);
  EXPECT_EQ(strutf8().find("a"), -1);
  // A failure table built for a 60-byte pattern with long borders.
  std::string longPattern = std::string(59, 'a') + "b";
  // The b stands at index 100 and the pattern has 59 letters before it, so the match starts at 100
  // - 59 = 41.
  std::string longText = std::string(100, 'a') + "b";
  EXPECT_EQ(strutf8(longText.c_str()).find(longPattern.c_str()), 41);
  // Folding covers ASCII only: bytes above 0x7F compare exactly.
  EXPECT_EQ(strutf8("x\xC3\xA9y").find("\xC3\x89", 0, true), -1);
}

TEST(Strutf8Find, ReverseFindSearchesDownFromTheEndOffset) {
  const strutf8 s("abcabcABC");
  EXPECT_EQ(s.reversefind("abc"), 3);
  EXPECT_EQ(s.reversefind("abc", 0, true), 6);
  EXPECT_EQ(s.reversefind("abc", 4), 0);  // last start allowed: 9 - 4 - 3 = 2
  // The offset counts back from the end and the whole match must lie before it: 9 - 3 - 3 = 3 is
  // the last start allowed, and the match there counts.
  EXPECT_EQ(s.reversefind("abc", 3), 3);
  EXPECT_EQ(s.reversefind("abc", 7), -1);
  // Unlike find, the reverse search never matches an empty pattern.
  EXPECT_EQ(s.reversefind(""), -1);
  EXPECT_EQ(s.reversefind(nullptr), -1);
  EXPECT_EQ(s.reversefind("abcabcABCx"), -1);
  EXPECT_EQ(s.reversefind("a", -1), -1);
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    std::string text(rng() % 40, ' ');
    for (char& c : text) c = "ab"[rng() % 2];
    std::string pattern(1 + rng() % 4, ' ');
    for (char& c : pattern) c = "ab"[rng() % 2];
    int fromEnd = rng() % 10;
    int start = static_cast<int>(text.size()) - fromEnd - static_cast<int>(pattern.size());
    // A negative start would turn into a huge size_t and make rfind search everything, so it is
    // handled apart. npos becomes -1 in the cast.
    int expected = start < 0 ? -1 : static_cast<int>(text.rfind(pattern, start));
    ASSERT_EQ(strutf8(text.c_str(), text.size()).reversefind(pattern.c_str(), fromEnd), expected)
        << text << " / " << pattern << " / " << fromEnd;
  }
}

TEST(Strutf8, CompareTakesTheRangeAsATerminatedText) {
  const strutf8 s("hello world");
  EXPECT_EQ(s.compare(6, 5, "world"), 0);
  EXPECT_LT(s.compare(0, 5, "help"), 0);
  EXPECT_GT(s.compare(0, 5, "hell"), 0);
  EXPECT_EQ(s.compare(6, -1, "world"), 0);
  // 6 + 6 passes the length of 11. The -1 looks the same as "less", so a caller cannot tell a bad
  // range from an ordering.
  EXPECT_EQ(s.compare(6, 6, "world"), -1);  // beyond the length
  EXPECT_EQ(s.compare(0, 0, ""), 0);
}

TEST(Strutf8Format, SecondAttemptFitsTwoThousandCharacters) {
  strutf8 s("old");
  std::string expected(2000, 'k');
  s.format("%s", expected.c_str());
  EXPECT_EQ(s.length(), 2000u);
  EXPECT_EQ(Bytes(s), expected);
  EXPECT_TRUE(Terminated(s));

  // %05.1f rounds to 3.1 and pads with zeros to five characters, giving 003.1.
  s.format("%d-%s-%05.1f", 42, "x", 3.14159);
  EXPECT_STREQ(s.c_str(), "42-x-003.1");
  // Arguments that point into the string itself stay valid while it is rebuilt.
  s.format("[%s|%s]", s.c_str(), s.c_str());
  EXPECT_STREQ(s.c_str(), "[42-x-003.1|42-x-003.1]");
  s.format("%s", "");
  EXPECT_TRUE(s.empty());
}

TEST(Strutf8Format, LongestTextIs524287BytesAndLongerEmpties) {
  // With its terminator this text takes 524,288 bytes, exactly 2^19. One byte more drops the
  // previous text as well and leaves no buffer.
  std::string fits(524287, 'f');
  strutf8 s;
  s.format("%s", fits.c_str());
  EXPECT_EQ(s.length(), 524287u);
  s.format("%s!", fits.c_str());  // 524,288 bytes: the attempt with 524,288 fails and is the last
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.data(), nullptr);
}

TEST(Strutf8Case, AsciiLettersOnlyAndMultiByteSequencesSkippedByTheirLength) {
  struct Case {
    const char* name;
    const char* in;
    const char* upper;
    const char* lower;
  };
  // The literals are split behind the escapes because \x takes every hex digit that follows: an a
  // or B written directly after \xA9 would become part of the escape.
  const Case cases[] = {
      {"ascii", "Hello, World 42", "HELLO, WORLD 42", "hello, world 42"},
      {"2-byte",
       "\xC3\xA9"
       "a\xC3\x89"
       "B",
       "\xC3\xA9"
       "A\xC3\x89"
       "B",
       "\xC3\xA9"
       "a\xC3\x89"
       "b"},
      {"3-byte",
       "\xE4\xB8\xAD"
       "ab",
       "\xE4\xB8\xAD"
       "AB",
       "\xE4\xB8\xAD"
       "ab"},
      // The letter right behind a four-byte sequence is still a letter.
      {"4-byte",
       "\xF0\x9F\x98\x80"
       "ab\xF0\x9F\x98\x80"
       "C",
       "\xF0\x9F\x98\x80"
       "AB\xF0\x9F\x98\x80"
       "C",
       "\xF0\x9F\x98\x80"
       "ab\xF0\x9F\x98\x80"
       "c"},
      {"lead at the end", "aB\xF0\x9F", "AB\xF0\x9F", "ab\xF0\x9F"},
  };
  // In the last case the lead byte announces four bytes but only two are there, so the skip has to
  // stop at the end of the string.
  for (const Case& c : cases) {
    strutf8 up(c.in);
    up.toupper();
    EXPECT_EQ(Bytes(up), c.upper) << c.name;
    strutf8 low(c.in);
    low.tolower();
    EXPECT_EQ(Bytes(low), c.lower) << c.name;
    EXPECT_TRUE(Terminated(low));
  }
}

TEST(Strutf8, TrimRemovesTabsLineEndsAndSpaces) {
  strutf8 s("\t a\n");
  s.trim(true, true);
  EXPECT_STREQ(s.c_str(), "a");
  strutf8 endOnly(" a \r\n");
  // The first flag trims the end and the second the start.
  endOnly.trim(true, false);
  EXPECT_STREQ(endOnly.c_str(), " a");
  strutf8 startOnly(" a \r\n");
  startOnly.trim(false, true);
  EXPECT_STREQ(startOnly.c_str(), "a \r\n");
  strutf8 blank(" \t\r\n ");
  blank.trim(true, true);
  EXPECT_TRUE(blank.empty());
  EXPECT_EQ(blank.data(), nullptr);
  EXPECT_EQ(blank.capacity(), 0u);
  strutf8 none;
  none.trim();
  EXPECT_TRUE(none.empty());
}

TEST(Strutf8, CopyMoveAndOrder) {
  strutf8 a("alpha");
  strutf8 b(a);
  EXPECT_EQ(a, b);
  // A copy owns its own buffer; sharing one would let a change to either string show in the other.
  EXPECT_NE(a.data(), b.data());
  strutf8 c(std::move(b));
  EXPECT_EQ(c, a);
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)
  c = c;
  EXPECT_EQ(c, a);
  EXPECT_TRUE(strutf8() < strutf8("a"));
  EXPECT_TRUE(strutf8("a") < strutf8("b"));
  EXPECT_FALSE(strutf8("b") < strutf8("a"));
  // Order goes by byte value, not alphabetically without case: Z is 0x5A and a is 0x61.
  EXPECT_TRUE(strutf8("Z") < strutf8("a"));
}

}  // namespace
