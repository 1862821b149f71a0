// The protocol-message packet and its GroupVideoHead, against vectors spelled out field by field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/version/version_help.h"
#include "signalling/framing/group_video_head_codec.h"
#include "signalling/framing/pb_cmd_packet_codec.h"
#include "signalling/support/hex.h"
#include "signalling/support/records.h"

namespace {

using nskyz::av::CBIBuffer;
using nskyz::av::CScopePtr;
using nskyz::av::tag_pt_obj;
using sigtest::Bytes;
using sigtest::Field;
using sigtest::Hex;
using sigtest::HexOf;
using sigtest::HexText;
using sigtest::ToHex;

// Sets nothing, so a test sees the initial value of each field it leaves alone.
CScopePtr<tagPBCmdPacket> MakePacket() { return sigtest::Make<tagPBCmdPacket>(); }

// Hides the codec type and hands the bytes on by move. As with the shared helper, the record in
// `out` is there even when the result is false.
bool Decode(std::vector<uint8_t> bytes, CScopePtr<tagPBCmdPacket>& out) {
  return sigtest::Decode<CPBCmdPacketCodec>(std::move(bytes), out);
}

// Builds the expected packet independently of the codec: 0x28, head length, body length, head,
// body, 0x29. The framing adds 1 + 4 + 4 + 1 = 10 bytes.
std::string Frame(const std::string& head, const std::string& body) {
  // The string is built from a list of four characters, so zero bytes are kept; a C string would
  // end at the first one.
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  return "\x28" + be32(static_cast<uint32_t>(head.size())) + be32(static_cast<uint32_t>(body.size())) + head +
         body + "\x29";
}

// The access head fields 1 to 8 as every packet the client writes carries them.
std::string AccessHead18(uint32_t seq, uint32_t sub, uint64_t tiny, uint32_t room, uint32_t loc,
                         const std::string& sig) {
  // Field 8 is read from VersionHelp at run time, so a new client version does not break the
  // vectors.
  return Field(1, seq) + Field(2, sub) + Field(3, tiny) + Field(4, room) + Field(5, loc) + Bytes(6, sig) +
         Field(7, 12) + Field(8, nskyz::av::VersionHelp::GetVersion());
}

TEST(PBPacketTest, RequestCarriesHeadFieldsOneToEightAlsoWhenZero) {
  // The second case has room 0, location 0 and an empty signature. The expected head still holds
  // all eight fields, so leaving out zero values would fail here.
  struct Case {
    uint32_t room;
    std::string sig, body;
  } cases[] = {{1001, "\xAB\xCD", "\xC2\x02\x02\x08\x00"}, {0, "", ""}};
  for (const Case& c : cases) {
    CScopePtr<tagPBCmdPacket> p = MakePacket();
    p->dwSeq = 0x1234;
    p->dwSubCmd = 0x403;
    p->ddwTinyId = 0x1122334455667788ull;
    p->dwRoomId = c.room;
    p->dwLocation = c.room ? 7 : 0;
    p->bufSignature.assign(reinterpret_cast<const unsigned char*>(c.sig.data()),
                           static_cast<int>(c.sig.size()));
    p->bufBody.assign(reinterpret_cast<const unsigned char*>(c.body.data()), static_cast<int>(c.body.size()));
    CPBCmdPacketCodec codec;
    CBIBuffer out;
    ASSERT_TRUE(codec.CodeST(p.Get(), out));
    // The outer head has two fields: the constant 1, and the access head nested as bytes.
    const std::string head = Field(1, 1) + Bytes(2, AccessHead18(0x1234, 0x403, 0x1122334455667788ull, c.room,
                                                                 c.room ? 7 : 0, c.sig));
    EXPECT_EQ(HexOf(Frame(head, c.body)), ToHex(out));
    EXPECT_EQ(head.size() + c.body.size() + 10, out.GetSize());
    // Coding also writes both lengths back into the packet record.
    EXPECT_EQ(head.size(), p->dwHeadLength);
    EXPECT_EQ(c.body.size(), p->dwBodyLength);
  }
}

TEST(PBPacketTest, ResultAndExtensionOnlyWhenSet) {
  CScopePtr<tagPBCmdPacket> p = MakePacket();
  p->dwSeq = 9;
  p->dwSubCmd = 0x11C;
  // The flag decides whether field 11 is written, not the value: a result of 0 must still appear.
  p->bHasResult = true;
  p->dwResult = 0;
  p->pSimpleBodyExt.Attach(new tagSimpleBodyExt());
  // Bits 0 and 2 are set. dwValue2 is filled in all the same, to show that a value without its bit
  // stays out.
  p->pSimpleBodyExt->dwMask = 0x5;  // values 1 and 3 only
  p->pSimpleBodyExt->dwValue1 = 30;
  p->pSimpleBodyExt->dwValue2 = 31;
  p->pSimpleBodyExt->dwValue3 = 32;
  CBIBuffer head;
  // This codes the head alone, so the expected bytes have no start byte, lengths or end byte.
  ASSERT_TRUE(DWKRoomLogic::PBCmdCodec::CodeGroupVideoHead(p.Get(), head));
  // Room, location, tiny id and signature were never set and still appear as zero or empty fields.
  // The result and the extension follow as fields 11 and 31.
  const std::string access =
      AccessHead18(9, 0x11C, 0, 0, 0, "") + Field(11, 0) + Bytes(31, Field(1, 30) + Field(3, 32));
  EXPECT_EQ(HexOf(Field(1, 1) + Bytes(2, access)), ToHex(head));
}

TEST(PBPacketTest, ReadsTheMinimalEnterReply) {
  CScopePtr<tagPBCmdPacket> p;
  // The head is 12 bytes: 08 01 is the outer field 1, and 12 08 opens an access head of 8 bytes.
  // In it B4 24 is the varint for 0x34 + (0x24 << 7) = 0x1234, 8A 02 is 0x10A, and 58 00 is field
  // 11 with the value 0.
  ASSERT_TRUE(Decode(Hex("28 00 00 00 0C 00 00 00 0B 08 01 12 08 08 B4 24 10 8A 02 58 00 "
                         "0A 09 10 E9 07 20 07 28 00 70 01 29"),
                     p));
  EXPECT_EQ(12u, p->dwHeadLength);
  EXPECT_EQ(11u, p->dwBodyLength);
  EXPECT_EQ(0x1234u, p->dwSeq);
  EXPECT_EQ(0x10Au, p->dwSubCmd);
  // A result of 0 on the wire differs from no result, so the flag is checked apart from the value.
  EXPECT_TRUE(p->bHasResult);
  EXPECT_EQ(0u, p->dwResult);
  // The body is kept as raw bytes; this codec does not parse it.
  EXPECT_EQ("0A 09 10 E9 07 20 07 28 00 70 01", ToHex(p->bufBody));
  EXPECT_EQ(0x29, p->cEnd);
}

TEST(PBPacketTest, ReadsHeadFieldsAndTheGbkErrorText) {
  // Field 12 "\xB4\xED" is GBK for one CJK character (U+9519); fields 7, 8 and 31 are ignored.
  const std::string access = Field(1, 5) + Field(2, 0x12C) + Field(3, 77) + Field(4, 1001) + Field(5, 7) +
                             Bytes(6, "\x01\x02") + Field(7, 12) + Field(8, 3) + Field(11, 0xFFFFFFFFull) +
                             Bytes(12, "\xB4\xED") + Bytes(31, Field(1, 4));
  const std::string bytes = Frame(Field(1, 1) + Bytes(2, access), "\x08\x01");
  CScopePtr<tagPBCmdPacket> p;
  ASSERT_TRUE(Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), p));
  EXPECT_EQ(5u, p->dwSeq);
  EXPECT_EQ(0x12Cu, p->dwSubCmd);
  EXPECT_EQ(77u, p->ddwTinyId);
  EXPECT_EQ(1001u, p->dwRoomId);
  EXPECT_EQ(7u, p->dwLocation);
  EXPECT_EQ("01 02", ToHex(p->bufSignature));
  EXPECT_TRUE(p->bHasResult);
  // All 32 bits survive, so a negative server code can be recovered with a cast.
  EXPECT_EQ(0xFFFFFFFFu, p->dwResult);
  // The length counts 16-bit characters after conversion: the two GBK bytes become one.
  ASSERT_EQ(1u, p->strErrMsg.len);
  EXPECT_EQ(u'\u9519', p->strErrMsg.data[0]);
  // Field 31 was in the input, yet no extension record is created when reading.
  EXPECT_FALSE(p->pSimpleBodyExt);
}

// The byte strings with zeros are given an explicit length, since they would otherwise end at the
// first zero. In "no end byte" the full frame has 18 bytes (10 of framing, 8 of head), and
// substr(0, 17) drops just the last one. "Head longer than the input" claims 64 bytes with one
// byte left.
TEST(PBPacketTest, RefusesAndAcceptsAtTheEdges) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"head length 0", "\x28" + std::string("\0\0\0\0\0\0\0\x02", 8) + "\xAB\xCD\x29", true},
      {"head field 1 = 2", Frame(Field(1, 2) + Bytes(2, Field(1, 1) + Field(2, 2)), ""), false},
      {"no access head", Frame(Field(1, 1), ""), false},
      {"access head without field 2", Frame(Field(1, 1) + Bytes(2, Field(1, 1)), ""), false},
      {"unparsable head", Frame("\xFF\xFF", ""), false},
      {"body length with the top bit set", "\x28" + std::string("\0\0\0\0\x80\0\0\0", 8) + "\xAB\xCD\x29",
       false},
      {"body longer than the input", "\x28" + std::string("\0\0\0\0\0\0\0\x05", 8) + "\xAB\xCD\x29", false},
      {"head longer than the input", "\x28" + std::string("\0\0\0\x40\0\0\0\0", 8) + "\x29", false},
      {"no end byte", Frame(Field(1, 1) + Bytes(2, Field(1, 1) + Field(2, 2)), "").substr(0, 17), false},
      {"start and end bytes are not compared", "\x7E" + std::string("\0\0\0\0\0\0\0\0", 8) + "\x7F", true},
  };
  for (const Case& c : cases) {
    CScopePtr<tagPBCmdPacket> p;
    EXPECT_EQ(c.ok, Decode(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), p)) << c.what;
    // The record is handed out for refused input too, so a caller has to go by the return value
    // and not by the pointer.
    ASSERT_TRUE(p) << c.what;
  }
  CScopePtr<tagPBCmdPacket> p;
  // A head length of 0 means there is no head to parse: the head fields keep their zero values, no
  // result is marked, and the body is still read.
  const std::string zero = "\x28" + std::string("\0\0\0\0\0\0\0\x02", 8) + "\xAB\xCD\x29";
  ASSERT_TRUE(Decode(std::vector<uint8_t>(zero.begin(), zero.end()), p));
  EXPECT_EQ(0u, p->dwSeq);
  EXPECT_EQ(0u, p->dwSubCmd);
  EXPECT_FALSE(p->bHasResult);
  EXPECT_EQ("AB CD", ToHex(p->bufBody));
}

TEST(PBPacketTest, PacketLengthIsExactInSixtyFourBits) {
  EXPECT_EQ(10u, DWKRoomLogic::PBCmdCodec::CalcPacketLength(0, 0));
  EXPECT_EQ(130u, DWKRoomLogic::PBCmdCodec::CalcPacketLength(20, 100));
  // In 32 bits this sum would wrap to 8 and make a huge packet look tiny.
  EXPECT_EQ(0x1FFFFFFFEull + 10, DWKRoomLogic::PBCmdCodec::CalcPacketLength(0xFFFFFFFF, 0xFFFFFFFF));
}

TEST(SimpleBodyExtTest, WritesOnlyTheValuesMarkedPresent) {
  // The eight masks cover each combination of the three bits. Mask 5, for example, must set rtt
  // and audio_recv_expect but not audio_recved.
  for (uint32_t mask = 0; mask < 8; ++mask) {
    tagSimpleBodyExt* ext = new tagSimpleBodyExt();
    ext->dwMask = mask;
    ext->dwValue1 = 1;
    ext->dwValue2 = 2;
    ext->dwValue3 = 3;
    // A new message for each mask, so presence flags from the last round cannot carry over.
    nskyz::im::groupvideo::access::SimpleBodyExt out;
    ASSERT_TRUE(DWKRoomLogic::PBCmdCodec::CodeSimpleBodyExt(ext, &out));
    EXPECT_EQ((mask & 1) != 0, out.has_rtt());
    EXPECT_EQ((mask & 2) != 0, out.has_audio_recved());
    EXPECT_EQ((mask & 4) != 0, out.has_audio_recv_expect());
    EXPECT_FALSE(DWKRoomLogic::PBCmdCodec::CodeSimpleBodyExt(nullptr, &out));
    EXPECT_FALSE(DWKRoomLogic::PBCmdCodec::CodeSimpleBodyExt(ext, nullptr));
    // The record is held by a plain pointer here, so its reference has to be given back by hand.
    ext->Release();
  }
}

}  // namespace
