/*
 * Checks text conversion between UTF-8, UTF-16 and GBK records, decimal number texts, UTF-16 reads
 * through CBIPack, and file names mapped between GUID and hash form. The character U+8BED turns up
 * in several encodings, so different paths must all arrive at the same unit.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/str/strutf16.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/bi_name_codec.h"
#include "transport/binary/bi_pack.h"

namespace nskyz {
namespace av {
namespace {

TEST(BiCharsetRecordsTest, Utf8AndUtf16RecordsConvertBothWays) {
  tag_bi_stru16 abc("abc", kBiCountToTerminator);
  ASSERT_EQ(3u, abc.len);
  // The terminator is stored behind the text but not counted in len.
  EXPECT_EQ(0, abc.data[3]);
  tag_bi_stru16 voice("\xE8\xAF\xAD\xE9\x9F\xB3", kBiCountToTerminator);  // two CJK characters
  ASSERT_EQ(2u, voice.len);
  EXPECT_EQ(0x8BED, voice.data[0]);
  tag_bi_str back(voice);
  EXPECT_STREQ("\xE8\xAF\xAD\xE9\x9F\xB3", back.c_str());
  // The byte 0xFF never occurs in valid UTF-8, so the whole text is rejected and the record has no
  // block.
  tag_bi_stru16 bad("\xFF\xFE", kBiCountToTerminator);
  EXPECT_EQ(0u, bad.len);
  EXPECT_EQ(nullptr, bad.data);

  bi_str_utf16 u;
  EXPECT_EQ(2u, u.assign("hi"));
  EXPECT_EQ(0u, u.assign(static_cast<const char*>(nullptr)));
  EXPECT_EQ(2u, u.len);  // a null text keeps the record
  bi_str_utf8 n(u);
  EXPECT_STREQ("hi", n.c_str());
}

TEST(BiCharsetRecordsTest, GbkAndNumberTexts) {
  tag_bi_stru16 units;
  ASSERT_EQ(1, bi_gbk2utf16("\xD3\xEF", 2, units));  // GBK for U+8BED
  ASSERT_EQ(1u, units.len);
  EXPECT_EQ(0x8BED, units.data[0]);
  tag_bi_str gbk;
  ASSERT_EQ(1, bi_utf162gbk(units.data, units.len, gbk));
  EXPECT_STREQ("\xD3\xEF", gbk.c_str());
  tag_bi_str text;
  // The smallest int64 is written as a subtraction because 9223372036854775808 does not fit a
  // signed 64-bit literal.
  ASSERT_EQ(1, bi_int642str(-9223372036854775807LL - 1, text));
  EXPECT_STREQ("-9223372036854775808", text.c_str());
  ASSERT_EQ(1, bi_uint642str(18446744073709551615ULL, text));
  EXPECT_STREQ("18446744073709551615", text.c_str());
  uint64_t v = 1;
  EXPECT_EQ(1, bi_str2uint64("4294967296", v));
  EXPECT_EQ(4294967296ULL, v);
  // One trailing non-digit makes the whole text fail, even though it starts with a number.
  EXPECT_EQ(0, bi_str2uint64("12x", v));
}

TEST(BiCharsetRecordsTest, PackReadsUtf16Strings) {
  const unsigned char in[] = {0x00, 0x03, 'a', 'b', 'c', 0xD3, 0xEF};
  CBIPack p;
  p.SetBufferIn(in, sizeof in, 1);
  tag_bi_stru16 s;
  // The length 00 03 counts the narrow bytes in the input, which are widened to three UTF-16
  // units.
  ASSERT_EQ(1, p.GetStrWordLenHead(s, 1));
  EXPECT_EQ(tag_bi_stru16(u"abc", kBiCountToTerminator), s);
  xp::strutf16 gbk;
  ASSERT_EQ(1, p.GetString(gbk, 2, 0, 1));
  ASSERT_EQ(1u, gbk.length());
  EXPECT_EQ(0x8BED, gbk.c_str()[0]);
  CBIPack copied;
  copied.SetBufferIn(in, sizeof in, 0);
  EXPECT_EQ(0, copied.GetStrWordLenHead(s, 1));
}

TEST(BiCharsetRecordsTest, GuidAndHashNamesRoundTrip) {
  tag_bi_str guid, hash, back;
  guid = "0123456789abcdef0123456789ABCDEF.wav";
  ASSERT_EQ(1, bi_guidname2hashname(guid, hash));
  ASSERT_EQ(27u, hash.len);
  tag_bi_stru16 wide(hash.c_str(), kBiCountToTerminator);
  ASSERT_EQ(1, bi_hashname2guidname(wide, back));
  // The round trip keeps the digits but not their case: lower-case hex comes back in upper case.
  EXPECT_STREQ("0123456789ABCDEF0123456789ABCDEF.wav", back.c_str());
  EXPECT_EQ(0, bi_hashname2guidname(tag_bi_stru16(u".wav", kBiCountToTerminator), back));
}

}  // namespace
}  // namespace av
}  // namespace nskyz
