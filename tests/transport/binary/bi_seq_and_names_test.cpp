#include <gtest/gtest.h>

#include <string>

#include "support/hex.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/bi_name_codec.h"
#include "transport/command/bi_cs_seq_mgr.h"

namespace nskyz {
namespace av {
namespace {

using kyztest::ToHex;

std::string Narrow(const tag_bi_stru16& s) { return std::string(s.data, s.data + s.len); }
tag_bi_stru16 Wide(const std::string& s) {
  std::u16string u(s.begin(), s.end());
  return tag_bi_stru16(u.c_str(), static_cast<uint32_t>(u.size()));
}
tag_bi_buf Id(unsigned char first) {
  unsigned char b[16] = {first};
  return tag_bi_buf(b, 16);
}

TEST(CBICSSeqMgrTest, SequencesAreConsecutiveAndWrap) {
  CBICSSeqMgr m;
  uint16_t a = m.GetNextSendSeq(0x11);
  EXPECT_EQ(static_cast<uint16_t>(a + 1), m.GetNextSendSeq(0x11));
  while (m.GetNextSendSeq(0) != 65535) {
  }
  EXPECT_EQ(0, m.GetNextSendSeq(0));
}

TEST(CBICSSeqMgrTest, TheRingRemembersTheLastHundredPairs) {
  CBICSSeqMgr m;
  EXPECT_FALSE(m.IsCmdSeqRecved(7, 0x0101));
  EXPECT_TRUE(m.IsCmdSeqRecved(7, 0x0101));
  EXPECT_TRUE(m.IsCmdSeqRecved(0, 0));  // the zeroed ring counts (0, 0) as seen
  for (uint16_t s = 100; s < 199; ++s) EXPECT_FALSE(m.IsCmdSeqRecved(s, 0x0202));
  EXPECT_TRUE(m.IsCmdSeqRecved(7, 0x0101));  // 99 later pairs: still held
  EXPECT_FALSE(m.IsCmdSeqRecved(199, 0x0202));
  EXPECT_FALSE(m.IsCmdSeqRecved(7, 0x0101));  // the 100th overwrote it
  m.Reset();
  EXPECT_FALSE(m.IsCmdSeqRecved(100, 0x0202));
}

TEST(BiNameCodecTest, HexadecimalBothWays) {
  const unsigned char bytes[] = {0x0A, 0xFF};
  tag_bi_stru16 hex;
  ASSERT_EQ(1, bi_encode16(bytes, 2, hex));
  EXPECT_EQ("0AFF", Narrow(hex));
  EXPECT_EQ(0u, hex.data[4]);
  for (const char* text : {"0aff", "0AFF"}) {
    tag_bi_buf out;
    ASSERT_EQ(1, bi_decode16(text, 4, out));
    EXPECT_EQ("0A FF", ToHex(out.data, out.len));
  }
  tag_bi_buf out(bytes, 1);
  EXPECT_EQ(0, bi_decode16("0AF", 3, out));
  EXPECT_EQ(0, bi_decode16("0G00", 4, out));
  EXPECT_EQ(1u, out.len);  // unchanged
}

TEST(BiNameCodecTest, HashNamesOfKnownValues) {
  struct Case {
    unsigned char first;
    std::string name;
  } cases[] = {
      {0x00, std::string(23, '0')}, {0x01, "1" + std::string(22, '0')}, {0x30, "01" + std::string(21, '0')}};
  for (const Case& c : cases) {
    tag_bi_str name;
    ASSERT_EQ(1, bi_encodehash(Id(c.first), name));
    EXPECT_EQ(c.name, name.c_str());
    tag_bi_buf back;
    ASSERT_EQ(1, bi_decodehash(Wide(c.name), back));
    EXPECT_TRUE(back == Id(c.first));
  }
  unsigned char ff[16];
  for (unsigned char& b : ff) b = 0xFF;
  tag_bi_str name;
  ASSERT_EQ(1, bi_encodehash(tag_bi_buf(ff, 16), name));
  std::string upper = name.c_str();
  std::string lower = upper;
  for (char& c : lower) c = static_cast<char>(tolower(c));
  tag_bi_buf a, b;
  ASSERT_EQ(1, bi_decodehash(Wide(upper), a));
  ASSERT_EQ(1, bi_decodehash(Wide(lower), b));
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == tag_bi_buf(ff, 16));
  EXPECT_EQ(0, bi_decodehash(Wide(std::string(22, '0')), a));
  EXPECT_EQ(0, bi_encodehash(tag_bi_buf(ff, 15), name));
}

TEST(BiNameCodecTest, GuidNamesBecomeHashNames) {
  tag_bi_str guid, out;
  guid = "0123456789abcdef0123456789ABCDEF.wav";
  ASSERT_EQ(1, bi_guidname2hashname(guid, out));
  EXPECT_EQ(27u, out.len);
  EXPECT_EQ(".wav", std::string(out.c_str() + 23));
  tag_bi_str other;
  other = std::string(40, 'x').c_str();
  ASSERT_EQ(1, bi_guidname2hashname(other, out));
  EXPECT_EQ(std::string(40, 'x'), out.c_str());
}

}  // namespace
}  // namespace av
}  // namespace nskyz
