/*
 * Checks the base64 encoder, decoder and URL-safe encoder against text from an independent source:
 * coreutils' base64 for random bytes, fixed strings for padding, foreign characters and capacity
 * limits. Encode and Decode wrap calls that take a buffer's capacity through an int and hand the
 * resulting length back through the same int, so the tests can compare plain strings. The URL form
 * is compared with the same tool's output after UrlFormOf has rewritten it.
 */
#include "foundation/hash/base64.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/hash/base64_url.h"
#include "support/command_output.h"

namespace {

std::string Encode(const std::string& bytes) {
  // Base64 needs 4 characters per started group of 3 bytes plus a terminator. Twice the input plus
  // 8 covers that: one byte needs 5 and gets 10, an empty input needs 1 and gets 8.
  std::vector<char> out(bytes.size() * 2 + 8);
  int cap = static_cast<int>(out.size());
  if (YB_base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                       out.data(), &cap) != 0)
    return "<fail>";
  // On success cap has changed from the capacity to the text length, so this index is the
  // terminator just behind the text.
  EXPECT_EQ(out[cap], '\0');
  return std::string(out.data(), cap);
}

// Decoded bytes, or "<fail>" on -1.
std::string Decode(const std::string& text) {
  // One more than the input length is the smallest capacity the decoder accepts. The 0xEE fill
  // makes a missing zero behind the result visible.
  std::vector<unsigned char> out(text.size() + 1, 0xEE);
  int cap = static_cast<int>(out.size());
  if (YB_base64_decode(text.data(), static_cast<int>(text.size()), out.data(), &cap) != 0) return "<fail>";
  EXPECT_EQ(out[cap], 0);
  return std::string(reinterpret_cast<char*>(out.data()), cap);
}

std::string CoreutilsBase64(const std::string& bytes) {
  const std::string path = kyz_test::TempPath("b64.bin");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
  // With -w0 the tool neither wraps its output nor ends it with a newline, so the whole output is
  // the expected text.
  auto r = kyz_test::RunCommand("base64 -w0 " + path);
  std::remove(path.c_str());
  EXPECT_EQ(r.exitCode, 0);
  return r.out;
}

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(Base64, EncodingMatchesCoreutilsAndDecodesBack) {
  for (size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 31, 32, 33, 100, 255, 1000}) {
    const std::string bytes = RandomBytes(n, static_cast<uint32_t>(n) + 1);
    const std::string expected = CoreutilsBase64(bytes);
    EXPECT_EQ(Encode(bytes), expected) << n;
    EXPECT_EQ(Decode(expected), bytes) << n;
  }
}

TEST(Base64, EncodeNeedsRoomForTheTerminator) {
  const unsigned char three[3] = {'a', 'b', 'c'};
  char out[8];
  // The text and its terminator must both fit: 3 bytes give 4 characters, so capacity 4 fails and
  // 5 passes. An empty input still needs 1. A refusal leaves the capacity and the buffer as they
  // were.
  const struct {
    int inLength, capacity, result, textLength;
  } cases[] = {
      {3, 4, -1, 4}, {3, 5, 0, 4}, {1, 4, -1, 4}, {1, 5, 0, 4}, {0, 1, 0, 0}, {0, 0, -1, 0},
  };
  for (const auto& c : cases) {
    int cap = c.capacity;
    memset(out, 'x', sizeof out);
    EXPECT_EQ(YB_base64_encode(three, c.inLength, out, &cap), c.result) << c.inLength << "/" << c.capacity;
    if (c.result == 0) {
      EXPECT_EQ(cap, c.textLength);
    } else {
      EXPECT_EQ(cap, c.capacity);
      EXPECT_EQ(out[0], 'x');  // nothing written
    }
  }
  EXPECT_EQ(YB_base64_encode(three, 3, out, nullptr), -1);
  int cap = 8;
  EXPECT_EQ(YB_base64_encode(three, -1, out, &cap), -1);
}

TEST(Base64, ShortLastGroupsArePadded) {
  EXPECT_EQ(Encode("a"), "YQ==");
  EXPECT_EQ(Encode("ab"), "YWI=");
  EXPECT_EQ(Encode("abc"), "YWJj");
}

TEST(Base64, DecodeReadsSpaceAsPlusAndSkipsForeignCharacters) {
  EXPECT_EQ(Decode("+/+/"), Decode(" / /"));
  EXPECT_EQ(Decode("YWJj\r\nZGVm"), "abcdef");
  // A skipped character does not end its group: Y, W, J and j still join into three bytes.
  EXPECT_EQ(Decode("YW*Jj"), "abc");
  EXPECT_EQ(Decode("YQ==trailing"), "a");  // "=" ends the input
  // The explicit length 9 keeps the zero byte and the text behind it in the string. The decoder
  // stops at that zero.
  EXPECT_EQ(Decode(std::string("YWJj\0ZGVm", 9)), "abc");
}

// One character carries 6 bits, too few for a byte, so "=" after it is refused, as it is at the
// start of a group. Two characters suffice: Y and W are 011000 and 010110, whose first 8 bits are
// "a", and a single "=" may end them.
TEST(Base64, DecodeRefusesPaddingAfterOneCharacterOfAGroup) {
  EXPECT_EQ(Decode("Y="), "<fail>");
  EXPECT_EQ(Decode("YWJjZ==="), "<fail>");
  EXPECT_EQ(Decode("YWJj="), "<fail>");
  EXPECT_EQ(Decode("YW="), "a");
}

TEST(Base64, DecodeNeedsCapacityAboveTheInputLength) {
  unsigned char out[16];
  // Capacity is measured against the 4 input characters, not the 3 bytes that come out, so 4 is
  // refused.
  int cap = 4;
  EXPECT_EQ(YB_base64_decode("YWJj", 4, out, &cap), -1);
  cap = 5;
  EXPECT_EQ(YB_base64_decode("YWJj", 4, out, &cap), 0);
  EXPECT_EQ(cap, 3);
  EXPECT_EQ(YB_base64_decode("YWJj", 4, out, nullptr), -1);
}

// Oracle for the URL-safe form: coreutils' base64 text without "=", with "i", "+" and "/"
// written as "ia", "ib" and "ic".
std::string UrlFormOf(const std::string& bytes) {
  std::string out;
  for (char ch : CoreutilsBase64(bytes)) {
    if (ch == '=') continue;
    if (ch == 'i')
      out += "ia";
    else if (ch == '+')
      out += "ib";
    else if (ch == '/')
      out += "ic";
    else
      out += ch;
  }
  return out;
}

std::string UrlEncode(const std::string& bytes) {
  // A group of 3 bytes gives 4 characters, each of which may be escaped into two, hence 8 per
  // group and one group more for a remainder.
  std::vector<char> out(8 * (bytes.size() / 3 + 1), '#');
  int n = -1;
  nskyz::av::encode64_url(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()), out.data(), &n);
  return std::string(out.data(), n);
}

// The first 6 bits are 63, "/", written "ic". The remaining bits 11 are filled up to 110000, which
// is 48, "w". No padding follows.
TEST(Base64Url, OneByteFFGivesTheEscapeThenW) { EXPECT_EQ(UrlEncode("\xFF"), "icw"); }

TEST(Base64Url, MatchesTheEscapedCoreutilsForm) {
  for (size_t n : {0, 1, 2, 3, 4, 5, 16, 17, 100}) {
    const std::string bytes = RandomBytes(n, static_cast<uint32_t>(n) + 99);
    EXPECT_EQ(UrlEncode(bytes), UrlFormOf(bytes)) << n;
  }
  // All 64 values, including the three escaped ones.
  std::string all;
  // Each round packs four consecutive 6-bit values into 3 bytes: 0, 1, 2, 3 become 00 10 83.
  // Sixteen rounds cover 0 to 63 once each.
  for (int v = 0; v < 64; v += 4) {
    const unsigned bits = unsigned(v) << 18 | unsigned(v + 1) << 12 | unsigned(v + 2) << 6 | unsigned(v + 3);
    all += static_cast<char>(bits >> 16);
    all += static_cast<char>(bits >> 8);
    all += static_cast<char>(bits);
  }
  const std::string text = UrlEncode(all);
  EXPECT_EQ(text, UrlFormOf(all));
  // 61 values take one character and the three escaped ones take two.
  EXPECT_EQ(text.size(), 64u + 3u);
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
}

TEST(Base64Url, CharacterWriterAdvancesCursorAndCountAndRefusesWideValues) {
  char buf[4] = {0, 0, 0, 0};
  char* cursor = buf;
  int count = 0;
  // 34 is the index of "i", which is written as the two characters "ia". 0 adds the single "A", so
  // the count reaches 3.
  nskyz::av::getUrlEncodeChars(&cursor, 34, count);
  nskyz::av::getUrlEncodeChars(&cursor, 0, count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(cursor, buf + 3);
  EXPECT_EQ(std::string(buf, 3), "iaA");
  // Values outside 0 to 63 write nothing and move neither cursor nor count.
  nskyz::av::getUrlEncodeChars(&cursor, 64, count);
  nskyz::av::getUrlEncodeChars(&cursor, -1, count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(cursor, buf + 3);
}

}  // namespace
