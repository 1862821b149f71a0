/*
 * Exercises CBIPack in both of its roles: Add calls append fields to a growing output block, and
 * Get calls read fields from the input given to SetBufferIn. The first operation fixes the role
 * until Reset, which is why the tests pack with one object and read with another. The last
 * argument of SetBufferIn selects attaching to the caller's bytes (1) or copying them (0). The
 * last argument of a Get call moves the read position when it is 1 and only peeks when it is 0.
 * Refused calls return 0 and leave output and position as they were.
 */
#include "transport/binary/bi_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/hex.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {
namespace {

using kyztest::Hex;
using kyztest::ToHex;

std::string Out(CBIPack& p) {
  CBIBuffer b;
  p.CopyBufferOut(b);
  return ToHex(b.GetNativeBuf(), b.GetSize());
}

std::vector<uint8_t> Bytes(const CBIBuffer& b) {
  return std::vector<uint8_t>(b.GetNativeBuf(), b.GetNativeBuf() + b.GetSize());
}

// An empty vector may give a null data() with size 0, which CopyFrom turns into an empty buffer.
CBIBuffer Buf(const std::vector<uint8_t>& v) {
  CBIBuffer b;
  b.CopyFrom(v.data(), static_cast<uint32_t>(v.size()));
  return b;
}

TEST(CBIPackTest, IntegersFollowTheNetworkOrderFlag) {
  // With net set to 1 the most significant byte goes first. With 0 the value keeps host order,
  // which these rows expect to be little-endian: 0x1234 becomes 34 12.
  struct Case {
    int width;
    uint64_t value;
    uint8_t net;
    const char* bytes;
  } cases[] = {
      {2, 0x1234, 1, "12 34"},
      {2, 0x1234, 0, "34 12"},
      {4, 1, 1, "00 00 00 01"},
      {4, 0x01020304, 0, "04 03 02 01"},
      {8, 0x0102030405060708ull, 1, "01 02 03 04 05 06 07 08"},
      {8, 0x0102030405060708ull, 0, "08 07 06 05 04 03 02 01"},
  };
  for (const Case& c : cases) {
    CBIPack p;
    if (c.width == 2) {
      ASSERT_EQ(1, p.Adduint16(static_cast<uint16_t>(c.value), c.net));
    }
    if (c.width == 4) {
      ASSERT_EQ(1, p.Adduint32(static_cast<uint32_t>(c.value), c.net));
    }
    if (c.width == 8) {
      ASSERT_EQ(1, p.Adduint64(c.value, c.net));
    }
    EXPECT_EQ(c.bytes, Out(p));
    // and back
    std::vector<uint8_t> bytes = Hex(c.bytes);
    CBIPack r;
    // The reader is attached, not given a copy, so bytes has to outlive r.
    r.SetBufferIn(bytes.data(), static_cast<uint32_t>(bytes.size()), 1);
    uint64_t v = 0;
    if (c.width == 2) {
      uint16_t x;
      ASSERT_EQ(1, r.Getuint16(&x, c.net, 1));
      v = x;
    } else if (c.width == 4) {
      uint32_t x;
      ASSERT_EQ(1, r.Getuint32(&x, c.net, 1));
      v = x;
    } else {
      ASSERT_EQ(1, r.Getuint64(&v, c.net, 1));
    }
    EXPECT_EQ(c.value, v);
    EXPECT_EQ(0u, r.GetBufferByteLeft());
  }
}

TEST(CBIPackTest, LengthPrefixedStringsAndTlvs) {
  CBIPack p;
  ASSERT_EQ(1, p.AddStrLenWord("abc", 1));
  EXPECT_EQ("00 03 61 62 63", Out(p));

  CBIPack t;
  ASSERT_EQ(1, t.AddTLV(static_cast<uint16_t>(0x0102), Buf({0xAA, 0xBB}), 2));
  EXPECT_EQ("01 02 00 02 AA BB", Out(t));
  CBIPack t0;
  // A width of 0 writes the tag alone: neither a length nor the value AA BB follows.
  ASSERT_EQ(1, t0.AddTLV(static_cast<uint16_t>(0x0102), Buf({0xAA, 0xBB}), 0));
  EXPECT_EQ("01 02", Out(t0));
  CBIPack t8;
  ASSERT_EQ(1, t8.AddTLV(static_cast<uint8_t>(7), Buf({0x01}), 1));
  // The tag's width follows the type of the argument, one byte for uint8_t and four for uint32_t.
  // The last argument is a code, not a byte count: 3 produces a 4-byte length, 00 00 00 01.
  ASSERT_EQ(1, t8.AddTLV(static_cast<uint32_t>(0x0A0B0C0D), Buf({0x02}), 3));
  EXPECT_EQ("07 01 01 0A 0B 0C 0D 00 00 00 01 02", Out(t8));

  tag_bi_stru16 u16(u"hi", kBiCountToTerminator);
  CBIPack w;
  // The prefix counts bytes, so two UTF-16 units give 00 04. The flag only orders the prefix; the
  // units themselves still go low byte first.
  ASSERT_EQ(1, w.AddStrLenWord(u16, 1));
  EXPECT_EQ("00 04 68 00 69 00", Out(w));

  CBIPack e;
  ASSERT_EQ(1, e.AddStrEndChar("ab", 0));
  ASSERT_EQ(1, e.AddStrLenByte("c"));
  ASSERT_EQ(1, e.AddStrLenDWord("d", 1));
  // Read as three fields: "ab" closed by 00, then 01 and "c", then 00 00 00 01 and "d".
  EXPECT_EQ("61 62 00 01 63 00 00 00 01 64", Out(e));
}

TEST(CBIPackTest, LengthsThatDoNotFitTheirPrefixAreRefusedNotTruncated) {
  std::string s300(300, 'x');
  CBIPack p;
  // A marker byte goes in first, so anything a refused call wrote would show up behind it.
  ASSERT_EQ(1, p.Adduint8(0xEE));
  EXPECT_EQ(0, p.AddStrLenByte(s300.c_str()));
  EXPECT_EQ(0, p.AddBufLenByte(Buf(std::vector<uint8_t>(256, 1))));
  EXPECT_EQ(0, p.AddTLV(static_cast<uint16_t>(1), Buf(std::vector<uint8_t>(256, 1)), 1));
  std::string s65536(65536, 'y');
  EXPECT_EQ(0, p.AddStrLenWord(s65536.c_str(), 1));
  EXPECT_EQ(0, p.AddBufLenWord(Buf(std::vector<uint8_t>(65536, 1)), 1));
  // 32768 units take 65536 bytes, one more than a 16-bit length can hold, although the unit count
  // itself would fit.
  std::u16string u(32768, u'z');
  tag_bi_stru16 big(u.c_str(), static_cast<uint32_t>(u.size()));
  EXPECT_EQ(0, p.AddStrLenWord(big, 1));
  EXPECT_EQ("EE", Out(p));  // nothing of the refused fields was written

  // The largest lengths that fit are written whole.
  CBIPack q;
  ASSERT_EQ(1, q.AddStrLenByte(std::string(255, 'x').c_str()));
  ASSERT_EQ(1, q.AddStrLenWord(std::string(65535, 'y').c_str(), 1));
  EXPECT_EQ(1u + 255 + 2 + 65535, q.GetBufferOutLen());
}

TEST(CBIPackTest, TheFirstOperationFixesTheRunMode) {
  CBIPack p;
  ASSERT_EQ(1, p.Adduint8(1));
  const uint8_t in[] = {1, 2, 3, 4};
  // SetBufferIn returns nothing, so its refusal in pack mode shows only in what follows: the read
  // fails, no input bytes are left, and the packed byte is still there.
  p.SetBufferIn(in, 4, 1);
  uint8_t v;
  EXPECT_EQ(0, p.Getuint8(&v, 1));
  EXPECT_EQ(0u, p.GetBufferByteLeft());
  EXPECT_EQ(1u, p.GetBufferOutLen());

  CBIPack r;
  r.SetBufferIn(in, 4, 1);
  EXPECT_EQ(0, r.Adduint8(1));
  CBIBuffer out;
  EXPECT_EQ(0, r.GetBufferOut(out));
  // Reset clears the role, and the next Add makes the same object a packer.
  r.Reset();
  EXPECT_EQ(1, r.Adduint8(9));
  EXPECT_EQ(CBIPack::RUNMODE_PACK, r.GetRunMode());
}

TEST(CBIPackTest, ShortReadsFailWithoutMovingAndPeeksRepeat) {
  const uint8_t in[] = {0x12, 0x34, 0x56};
  CBIPack r;
  r.SetBufferIn(in, 3, 0);
  uint32_t v32;
  // Four bytes are wanted and three are there. The position must not move, or the 16-bit reads
  // below would start in the wrong place.
  EXPECT_EQ(0, r.Getuint32(&v32, 1, 1));
  EXPECT_EQ(3u, r.GetBufferByteLeft());
  uint16_t a = 0, b = 0;
  ASSERT_EQ(1, r.Getuint16(&a, 1, 0));
  ASSERT_EQ(1, r.Getuint16(&b, 1, 0));
  EXPECT_EQ(0x1234, a);
  EXPECT_EQ(a, b);
  uint8_t tmp[4];
  // The length is a signed int, so a negative one has to be refused explicitly.
  EXPECT_EQ(0, r.GetBuf(tmp, -1, 1));
  EXPECT_EQ(0, r.GetBuf(tmp, 4, 1));
  EXPECT_EQ(1, r.JumpWord());
  // The first jump leaves one byte, which is too short for another word, so the position stays.
  EXPECT_EQ(0, r.JumpWord());
  EXPECT_EQ(1u, r.GetBufferByteLeft());
}

TEST(CBIPackTest, PointerReadsNeedAnAttachedInput) {
  uint8_t in[] = {'a', 'b', 'c'};
  CBIPack copy;
  copy.SetBufferIn(in, 3, 0);
  unsigned char* p = nullptr;
  EXPECT_EQ(0, copy.GetBuf(&p, 2, 1));
  char s[3];
  EXPECT_EQ(0, copy.GetString(s, 2, 1, 1));

  CBIPack att;
  att.SetBufferIn(in, 3, 1);
  ASSERT_EQ(1, att.GetBuf(&p, 2, 1));
  // The pointer leads into the caller's own array, not a copy, so it is good only as long as that
  // array lives.
  EXPECT_EQ(in, p);
  ASSERT_EQ(1, att.GetString(s, 1, 1, 1));
  EXPECT_EQ('c', s[0]);
}

TEST(CBIPackTest, BytesLeftAndEndCharSearch) {
  CBIPack packing;
  packing.Adduint8(1);
  EXPECT_EQ(0u, packing.GetBufferByteLeft());

  const uint8_t in[] = {0x41, 0x42, 0x00, 0x43};
  CBIPack r;
  r.SetBufferIn(in, 4, 1);
  // The result is the distance from the read position to the first match. Without a match it is
  // the number of bytes left, as with r2, and with nothing left it is 0xFFFFFFFF.
  EXPECT_EQ(2u, r.CheckBufEndChar(0));
  CBIPack r2;
  r2.SetBufferIn(in, 2, 1);
  EXPECT_EQ(2u, r2.CheckBufEndChar(0));
  r2.JumpBuf(2);
  EXPECT_EQ(0xFFFFFFFFu, r2.CheckBufEndChar(0));
}

TEST(CBIPackTest, Setuint16OverwritesOnlyInsideTheOutput) {
  CBIPack p;
  p.Adduint8(0);
  // Overwriting two bytes at offset 0 needs an output of at least two bytes, and so far there is
  // one. Offset 1 fails later for the same reason, since Setuint16 does not extend the output.
  EXPECT_EQ(0, p.Setuint16(0xABCD, 0, 1));
  p.Adduint8(0);
  EXPECT_EQ(1, p.Setuint16(0xABCD, 0, 1));
  EXPECT_EQ(0, p.Setuint16(0xABCD, 1, 1));
  EXPECT_EQ("AB CD", Out(p));
}

TEST(CBIPackTest, GetBufferOutHandsOverTheBlockOnce) {
  CBIPack p;
  p.Adduint32(0xDEADBEEF, 1);
  CBIBuffer out;
  ASSERT_EQ(1, p.GetBufferOut(out));
  EXPECT_EQ("DE AD BE EF", ToHex(out.GetNativeBuf(), out.GetSize()));
  EXPECT_EQ(0u, p.GetBufferOutLen());
  // The block has already moved to out, so there is nothing left to hand over. The object stays in
  // pack mode and takes new fields, as the next lines show.
  EXPECT_EQ(0, p.GetBufferOut(out));
  tag_bi_buf rec;
  p.Adduint8(7);
  ASSERT_EQ(1, p.GetBufferOut(rec));
  EXPECT_EQ(1u, rec.len);
}

TEST(CBIPackTest, OutputGrowsByTheStatedRule) {
  std::vector<uint8_t> bytes(1100, 0x5A);
  CBIPack first;
  first.Adduint16(1, 1);
  EXPECT_EQ(512u, first.GetOutCapacity());

  CBIPack p600;
  p600.AddBuf(bytes.data(), 600);
  EXPECT_EQ(1024u, p600.GetOutCapacity());

  CBIPack big;
  big.AddBuf(bytes.data(), 1000);
  ASSERT_EQ(1024u, big.GetOutCapacity());
  big.AddBuf(bytes.data(), 1100);
  // 1000 + 1100 = 2100 bytes do not fit in twice 1024, and the expected 2560 is the next multiple
  // of 512 above that. In the case below 1100 bytes do fit in 2048, so doubling is enough.
  EXPECT_EQ(2560u, big.GetOutCapacity());

  CBIPack dbl;
  dbl.AddBuf(bytes.data(), 1000);
  dbl.AddBuf(bytes.data(), 100);
  EXPECT_EQ(2048u, dbl.GetOutCapacity());
}

TEST(CBIPackTest, VBufAndTlvReadsRoundTrip) {
  CBIPack p;
  p.AddTLV(static_cast<uint16_t>(0x0102), Buf({0xAA, 0xBB}), 2);
  // An empty value is still a complete TLV, made of the tag and a length of 0.
  p.AddTLV(static_cast<uint8_t>(9), Buf({}), 1);
  CBIBuffer packed;
  p.GetBufferOut(packed);

  CBIPack r;
  r.SetBufferIn(packed, 1);
  uint16_t tag16 = 0;
  CBIBuffer value;
  ASSERT_EQ(1, r.GetTLV(tag16, value, 2, 1));
  EXPECT_EQ(0x0102, tag16);
  EXPECT_EQ("AA BB", ToHex(value.GetNativeBuf(), value.GetSize()));
  uint8_t tag8 = 0;
  unsigned char* ptr = nullptr;
  // Starts at a value that cannot be right, so the 0 checked below must have been written by
  // GetTLV.
  uint32_t n = 99;
  ASSERT_EQ(1, r.GetTLV(tag8, &ptr, n, 1, 1));
  EXPECT_EQ(9, tag8);
  EXPECT_EQ(0u, n);
  EXPECT_EQ(0u, r.GetBufferByteLeft());

  // A length that runs past the input fails and leaves the position at the TLV.
  const uint8_t bad[] = {0x01, 0x02, 0x00, 0x05, 0xAA};
  CBIPack rb;
  rb.SetBufferIn(bad, sizeof bad, 1);
  EXPECT_EQ(0, rb.GetTLV(tag16, value, 2, 1));
  EXPECT_EQ(5u, rb.GetBufferByteLeft());
}

TEST(CBIPackTest, WordLengthHeadsReadRecords) {
  const uint8_t in[] = {0x00, 0x02, 'h', 'i', 0x00, 0x01, 0x7F, 0x00, 0x09};
  CBIPack r;
  r.SetBufferIn(in, sizeof in, 1);
  tag_bi_str s;
  ASSERT_EQ(1, r.GetStrWordLenHead(s, 1));
  EXPECT_STREQ("hi", s.c_str());
  tag_bi_buf b;
  ASSERT_EQ(1, r.GetBufWordLenHead(b, 1));
  EXPECT_EQ(1u, b.len);
  EXPECT_EQ(0x7F, b.data[0]);
  EXPECT_EQ(0, r.GetBufWordLenHead(b, 1));  // 9 bytes announced, none there
  // The failed read goes back to before the length head, so its two bytes still count as unread.
  EXPECT_EQ(2u, r.GetBufferByteLeft());
}

// Packs a random sequence of fields, then unpacks it with the matching reads.
TEST(CBIPackTest, PackThenUnpackIsTheIdentityOverRandomFields) {
  // The seed is fixed, so each run packs the same fields and a failure can be repeated from the
  // round number in the trace.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("seed 20240611 round " + std::to_string(round));
    struct Field {
      int kind;
      uint64_t v;
      uint8_t net;
      std::vector<uint8_t> bytes;
    };
    std::vector<Field> fields(rng() % 40);
    CBIPack p;
    for (Field& f : fields) {
      f.kind = static_cast<int>(rng() % 8);
      f.net = static_cast<uint8_t>(rng() % 2);
      f.v = (static_cast<uint64_t>(rng()) << 32) | rng();
      // Kind 5 has a one-byte length and must stay within 255. The other kinds go up to 599 bytes,
      // which makes the output grow several times in longer rounds.
      f.bytes.resize(rng() % (f.kind == 5 ? 256 : 600));
      for (uint8_t& b : f.bytes) b = static_cast<uint8_t>(rng());
      CBIBuffer buf = Buf(f.bytes);
      int ok = 0;
      switch (f.kind) {
        case 0:
          ok = p.Adduint8(static_cast<uint8_t>(f.v));
          break;
        case 1:
          ok = p.Adduint16(static_cast<uint16_t>(f.v), f.net);
          break;
        case 2:
          ok = p.Adduint32(static_cast<uint32_t>(f.v), f.net);
          break;
        case 3:
          ok = p.Adduint64(f.v, f.net);
          break;
        case 4:
          // An empty plain buffer is skipped and counted as packed. It would add no bytes, and the
          // reader matches it with a read of length 0.
          ok = f.bytes.empty() ? 1 : p.AddBuf(buf);
          break;
        case 5:
          ok = p.AddBufLenByte(buf);
          break;
        case 6:
          ok = p.AddBufLenWord(buf, f.net);
          break;
        case 7:
          ok = p.AddTLV(static_cast<uint16_t>(f.v), buf, 3);
          break;
      }
      ASSERT_EQ(1, ok) << "kind " << f.kind;
    }
    CBIBuffer packed;
    p.CopyBufferOut(packed);
    CBIPack r;
    // Odd rounds read from attached input and even rounds from a copy, so both ways of holding the
    // input see the same kinds of fields.
    r.SetBufferIn(packed, static_cast<uint8_t>(round % 2));
    // The packed bytes carry no field markers, so the reads must follow the same order, widths and
    // byte-order flags as the writes.
    for (const Field& f : fields) {
      uint64_t v = 0;
      CBIBuffer got;
      switch (f.kind) {
        case 0: {
          uint8_t x;
          ASSERT_EQ(1, r.Getuint8(&x, 1));
          EXPECT_EQ(static_cast<uint8_t>(f.v), x);
          break;
        }
        case 1: {
          uint16_t x;
          ASSERT_EQ(1, r.Getuint16(&x, f.net, 1));
          EXPECT_EQ(static_cast<uint16_t>(f.v), x);
          break;
        }
        case 2: {
          uint32_t x;
          ASSERT_EQ(1, r.Getuint32(&x, f.net, 1));
          EXPECT_EQ(static_cast<uint32_t>(f.v), x);
          break;
        }
        case 3:
          ASSERT_EQ(1, r.Getuint64(&v, f.net, 1));
          EXPECT_EQ(f.v, v);
          break;
        case 4: {
          std::vector<uint8_t> x(f.bytes.size());
          ASSERT_EQ(1, r.GetBuf(x.data(), static_cast<int>(x.size()), 1));
          EXPECT_EQ(f.bytes, x);
          break;
        }
        case 5:
          ASSERT_EQ(1, r.GetVBuf(got, 1, 1));
          EXPECT_EQ(f.bytes, Bytes(got));
          break;
        case 6: {
          // A clear flag reads the length in host order and only peeks.
          ASSERT_EQ(1, r.GetVBuf(got, 2, f.net));
          if (!f.net) {
            // The peek left the position at the length prefix, so its 2 bytes and the value are
            // skipped by hand. Without this jump the next field would be read from the start of
            // this one.
            ASSERT_EQ(1, r.JumpBuf(2 + got.GetSize()));
          }
          EXPECT_EQ(f.bytes, Bytes(got));
          break;
        }
        case 7: {
          uint16_t tag;
          ASSERT_EQ(1, r.GetTLV(tag, got, 3, 1));
          EXPECT_EQ(static_cast<uint16_t>(f.v), tag);
          EXPECT_EQ(f.bytes, Bytes(got));
          break;
        }
      }
    }
    // Each read has to consume exactly what its write produced, so a single byte left over means
    // that some pair disagrees about a field's size.
    EXPECT_EQ(0u, r.GetBufferByteLeft());
  }
}

}  // namespace
}  // namespace av
}  // namespace nskyz
