// Charset conversion checked against the iconv command (libc-bin), run at test time on the same
// texts, plus a few fixed vectors from the Unicode and GB 2312 code charts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "foundation/str/xp_charset.h"

namespace {

using nskyz::av::xp::strutf16;
using nskyz::av::xp::strutf8;

// Output of `iconv -f from -t to` on the bytes, or nullopt when iconv refuses them.
std::optional<std::string> RunIconv(const char* from, const char* to, const std::string& bytes) {
  // mkstemp overwrites the X characters in place, so the path has to be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/kyz_charset_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return std::nullopt;
  // A short write counts as a failure: the command is skipped and the result stays nullopt.
  bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  std::optional<std::string> result;
  if (written) {
    // The error output is dropped because refusals are expected in some tests. Callers see them as
    // nullopt instead.
    std::string cmd = std::string("iconv -f ") + from + " -t " + to + " < " + path + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
      std::string out;
      // The output is collected by length and not as a C string, since UTF-16LE text holds zero
      // bytes: "H" arrives as 48 00.
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
      // pclose returns a wait status, not the exit code itself. Whatever iconv wrote before it hit
      // a bad byte is discarded unless it exited normally with 0.
      int status = pclose(p);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) result = out;
    }
  }
  unlink(path);
  return result;
}

// Joins byte pairs low byte first, so 2D 4E becomes 0x4E2D on a host of either byte order. The
// casts to unsigned char keep bytes from 0x80 up from being sign-extended into the high half. A
// single byte left at the end is ignored.
std::u16string FromLEBytes(const std::string& b) {
  std::u16string s;
  for (size_t i = 0; i + 1 < b.size(); i += 2)
    s.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8));
  return s;
}

// Both helpers copy by length, so a zero unit or byte inside the text would show up in a
// comparison instead of cutting it short.
std::u16string Units(const strutf16& s) { return std::u16string(s.c_str(), s.length()); }
std::string Bytes(const strutf8& s) { return std::string(s.c_str(), s.length()); }

// ASCII, CJK with full-width punctuation, Latin-1 letters, kana, a Hangul syllable (not in GBK),
// an emoji (a surrogate pair, not in GBK) and the euro sign.
const char* const kSamples[] = {
    "Hello, room 42",
    "\xE4\xB8\xAD\xE6\x96\x87\xE8\xAF\xAD\xE9\x9F\xB3\xEF\xBC\x8C\xE6\x88\xBF\xE9\x97\xB4",  // 中文语音，房间
    "\xC3\x9C"
    "ber Stra\xC3\x9F"
    "e",                         // Über Straße
    "\xE3\x81\x8B\xE3\x81\xAA",  // かな
    "\xED\x95\x9C",              // 한
    "smile \xF0\x9F\x98\x80!",   // 😀
    "\xE2\x82\xAC"
    "5",  // €5
};

TEST(Charset, Utf8AndUtf16AgreeWithIconvBothWays) {
  for (const char* sample : kSamples) {
    SCOPED_TRACE(sample);
    std::string utf8(sample);
    // The byte order is named in the encoding, so iconv writes no byte order mark that would have
    // to be skipped.
    auto expected16 = RunIconv("UTF-8", "UTF-16LE", utf8);
    ASSERT_TRUE(expected16.has_value());
    strutf16 s16;
    // The overloads that fill a string object return 1 for success. Those that hand out a buffer
    // return a length instead, as the fixed vectors below show.
    ASSERT_EQ(nskyz::av::xputf82utf16(utf8.data(), utf8.size(), s16), 1);
    EXPECT_EQ(Units(s16), FromLEBytes(*expected16));

    auto back = RunIconv("UTF-16LE", "UTF-8", *expected16);
    ASSERT_TRUE(back.has_value());
    strutf8 s8;
    ASSERT_EQ(nskyz::av::xputf162utf8(s16.c_str(), s16.length(), s8), 1);
    EXPECT_EQ(Bytes(s8), *back);
    // Matching iconv is one check; this one also demands that the round trip restores the original
    // bytes.
    EXPECT_EQ(Bytes(s8), utf8);
  }
}

TEST(Charset, GbkAgreesWithIconvIncludingRefusals) {
  for (const char* sample : kSamples) {
    SCOPED_TRACE(sample);
    std::string utf8(sample);
    std::u16string u16 = FromLEBytes(*RunIconv("UTF-8", "UTF-16LE", utf8));
    auto expectedGbk = RunIconv("UTF-8", "GBK", utf8);

    // The target starts with known text, so a refusal that cleared it or wrote part of a result
    // would be noticed.
    strutf8 gbk("untouched");
    int ok = nskyz::av::xputf162gbk(u16.data(), u16.size(), gbk);
    // When iconv has no GBK form for the text, our conversion must return 0, and there is nothing
    // to decode back.
    if (!expectedGbk) {
      EXPECT_EQ(ok, 0) << "iconv refuses this text, so must we";
      EXPECT_STREQ(gbk.c_str(), "untouched");
      continue;
    }
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(Bytes(gbk), *expectedGbk);

    strutf16 decoded;
    // Decoding starts from iconv's bytes rather than ours, so an error in the encoder cannot be
    // cancelled out by a matching one in the decoder.
    ASSERT_EQ(nskyz::av::xpgbk2utf16(expectedGbk->data(), expectedGbk->size(), decoded), 1);
    EXPECT_EQ(Units(decoded), FromLEBytes(*RunIconv("GBK", "UTF-16LE", *expectedGbk)));
    EXPECT_EQ(Units(decoded), u16);
  }
}

TEST(Charset, FixedVectorsFromTheCodeCharts) {
  // U+4E2D U+6587 ("zhong wen"): GB 2312 D6D0 CEC4, UTF-8 E4B8AD E69687.
  const char gbk[] = "\xD6\xD0\xCE\xC4";
  const char utf8[] = "\xE4\xB8\xAD\xE6\x96\x87";
  // The closing 0 lets the array be turned into a std::u16string for comparison; the calls below
  // pass a count of 2 and leave it out.
  const char16_t units[] = {0x4E2D, 0x6587, 0};

  char16_t* u = nullptr;
  // This overload allocates the buffer, stores its address in u and returns the number of units:
  // four GBK bytes make 2. The caller releases it with free.
  ASSERT_EQ(nskyz::av::xpgbk2utf16(gbk, 4, &u), 2);
  EXPECT_EQ(std::u16string(u, 2), std::u16string(units));
  std::free(u);

  char* g = nullptr;
  // Here the count is in bytes, two for each of the two characters. The result is compared by that
  // length, without relying on a terminator.
  ASSERT_EQ(nskyz::av::xputf162gbk(units, 2, &g), 4);
  EXPECT_EQ(std::string(g, 4), std::string(gbk));
  std::free(g);

  char* t = nullptr;
  // Both characters take three bytes in UTF-8. The returned 6 leaves out the terminator.
  ASSERT_EQ(nskyz::av::xputf162utf8(units, 2, &t), 6);
  EXPECT_STREQ(t, utf8);  // the UTF-8 buffer carries its terminator
  std::free(t);

  // u still holds the address freed above; the call replaces it, so the buffer freed below is a
  // new one.
  ASSERT_EQ(nskyz::av::xputf82utf16(utf8, 6, &u), 2);
  EXPECT_EQ(std::u16string(u, 2), std::u16string(units));
  std::free(u);

  // A surrogate pair becomes one four-byte sequence.
  const char16_t emoji[] = {0xD83D, 0xDE00};
  // 0xD83D and 0xDE00 combine to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, whose UTF-8 form is F0
  // 9F 98 80.
  ASSERT_EQ(nskyz::av::xputf162utf8(emoji, 2, &t), 4);
  EXPECT_STREQ(t, "\xF0\x9F\x98\x80");
  std::free(t);
}

TEST(Charset, InvalidInputIsRefusedWholeAndLeavesTheTargetAsItWas) {
  struct Case {
    const char* name;
    const char* from;
    std::string input;
  };
  // The UTF-16LE input needs an explicit length because of the zero byte after "a". Its last two
  // bytes form the unit 0xD83D, a high surrogate with no low one after it.
  const Case cases[] = {
      {"truncated UTF-8 at the end", "UTF-8", std::string("ab\xE4\xB8")},
      {"UTF-8 continuation without lead", "UTF-8", std::string("a\x80z")},
      {"encoded surrogate in UTF-8", "UTF-8", std::string("\xED\xA0\x80")},
      {"truncated GBK pair", "GBK", std::string("ok\xD6")},
      {"lone high surrogate", "UTF-16LE", std::string("a\0\x3D\xD8", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool fromUtf16 = std::string(c.from) == "UTF-16LE";
    const bool fromGbk = std::string(c.from) == "GBK";
    // Shows first that the reference refuses the input as well, so that the cases stay tied to
    // iconv's rules and not just to ours.
    EXPECT_FALSE(RunIconv(c.from, fromUtf16 ? "UTF-8" : "UTF-16LE", c.input).has_value())
        << "the iconv command refuses this input too";
    if (fromUtf16) {
      std::u16string u = FromLEBytes(c.input);
      // One target serves both conversions, since the first must leave it as it was.
      strutf8 target("keep me");
      EXPECT_EQ(nskyz::av::xputf162utf8(u.data(), u.size(), target), 0);
      EXPECT_STREQ(target.c_str(), "keep me");
      EXPECT_EQ(nskyz::av::xputf162gbk(u.data(), u.size(), target), 0);
      EXPECT_STREQ(target.c_str(), "keep me");
      continue;
    }
    strutf16 target(u"keep me");
    int r = fromGbk ? nskyz::av::xpgbk2utf16(c.input.data(), c.input.size(), target)
                    : nskyz::av::xputf82utf16(c.input.data(), c.input.size(), target);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Units(target), u"keep me");

    // An address that is compared but not dereferenced. Unlike a null start value, it also reveals
    // a call that stores null on failure.
    char16_t* const sentinel = reinterpret_cast<char16_t*>(0x1);
    char16_t* out = sentinel;
    r = fromGbk ? nskyz::av::xpgbk2utf16(c.input.data(), c.input.size(), &out)
                : nskyz::av::xputf82utf16(c.input.data(), c.input.size(), &out);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, sentinel);
  }
}

TEST(Charset, EmptyOrNullInputGivesZeroWithoutOutput) {
  char* sentinel = reinterpret_cast<char*>(0x1);
  char* out = sentinel;
  // The first call has text but a zero count, the next a count but no text. Both return 0 and
  // leave the output pointer alone.
  EXPECT_EQ(nskyz::av::xputf162utf8(u"abc", 0, &out), 0);
  EXPECT_EQ(out, sentinel);
  EXPECT_EQ(nskyz::av::xputf162utf8(nullptr, 3, &out), 0);
  EXPECT_EQ(out, sentinel);
  EXPECT_EQ(nskyz::av::xputf162utf8(u"abc", 3, static_cast<char**>(nullptr)), 0);
  EXPECT_EQ(nskyz::av::xputf162gbk(u"abc", 0, &out), 0);
  char16_t* u = nullptr;
  EXPECT_EQ(nskyz::av::xputf82utf16("abc", 0, &u), 0);
  EXPECT_EQ(nskyz::av::xpgbk2utf16(nullptr, 3, &u), 0);
  EXPECT_EQ(u, nullptr);

  // Empty input does not clear a string target either. A return of 0 therefore does not mean that
  // the target is now empty.
  strutf8 s("kept");
  EXPECT_EQ(nskyz::av::xputf162utf8(u"", 0, s), 0);
  EXPECT_STREQ(s.c_str(), "kept");
}

TEST(Charset, StringClassesConvertIntoEachOtherAndEmptyOnFailure) {
  // The literal is split because a hex escape takes as many hex digits as follow, so the "a" would
  // otherwise become part of \xAD.
  strutf8 s8(
      "\xE4\xB8\xAD"
      "a");
  strutf16 s16(s8);
  EXPECT_EQ(Units(s16), u"\u4E2Da");
  strutf8 back(s16);
  EXPECT_EQ(back, s8);
  strutf8 fromUnits(u"\u4E2Da");  // count 0: up to the terminator
  EXPECT_EQ(fromUnits, s8);

  // Unlike the conversion functions, the classes' own conversions leave the target empty.
  strutf16 t(u"old");
  t = "bad\xE4\xB8";
  EXPECT_TRUE(t.empty());
  // The failed assignment drops the old text altogether: data() is null, not a pointer to an empty
  // string.
  EXPECT_EQ(t.data(), nullptr);

  strutf8 u("old");
  // 0xD800 is followed by the terminator and not by a low surrogate, so the text has no UTF-8
  // form. Assignment and constructor must both end up empty.
  const char16_t lone[] = {u'x', 0xD800, 0};
  u = strutf16(lone);
  EXPECT_TRUE(u.empty());
  strutf8 fromLone(lone);
  EXPECT_TRUE(fromLone.empty());

  strutf16 v(u"old");
  // Assigning an empty string replaces "old", whereas the conversion functions keep their target
  // on empty input.
  v = strutf8();
  EXPECT_TRUE(v.empty());
}

}  // namespace
