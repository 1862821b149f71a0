// The binary request and response, the push and its acknowledgement, and the generic pass-through
// codec, against fixed wire vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signalling/framing/cs_room_packet_codec.h"
#include "signalling/framing/dwk_sc_push_packet_codec.h"
#include "signalling/framing/generic_cmd_codec.h"
#include "signalling/support/hex.h"
#include "signalling/support/records.h"

namespace {

using nskyz::av::CBIBuffer;
using nskyz::av::CScopePtr;
using nskyz::av::tag_pt_obj;
using nskyz::av::multi::room::CsCmdPacketCodec;
using nskyz::av::multi::room::CsRequestPacket;
using nskyz::av::multi::room::CsResponsePacket;
using sigtest::Decode;
using sigtest::Hex;
using sigtest::HexText;
using sigtest::Make;
using sigtest::ToHex;

// The big-endian bytes of 0x1122334455667788, the id the tests put into their records. The vectors
// wrap the first literal in std::string because two character arrays cannot be added.
const char kTinyId[] = "11 22 33 44 55 66 77 88";

// The layout is start byte, length (2), sequence (4), sub-command (2), tiny id (8), room (4),
// location (4), signature length (1), signature, body and end byte. The fixed parts make 27 bytes,
// so two signature and two body bytes give 31, which is 0x1F in the length field. The body has no
// length of its own.
TEST(BinaryRequestTest, WritesTheHeaderSignatureBodyAndTotalLength) {
  struct Case {
    std::string signature, body, expected;
  } cases[] = {
      {"AB CD", "DE AD",
       std::string("02 00 1F 01 02 03 04 00 11 ") + kTinyId + " 00 00 03 E9 00 00 00 07 02 AB CD DE AD 03"},
      // The smallest request: 27 bytes, 27 in its length field, 0 in the signature length byte.
      {"", "", std::string("02 00 1B 01 02 03 04 00 11 ") + kTinyId + " 00 00 03 E9 00 00 00 07 00 03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    CScopePtr<CsRequestPacket> p = Make<CsRequestPacket>();
    p->dwSeq = 0x01020304;
    p->wSubCmd = 0x11;
    p->ddwTinyId = 0x1122334455667788ull;
    // 1001 is 0x3E9, the 00 00 03 E9 of the vectors.
    p->dwRoomId = 1001;
    p->dwLocation = 7;
    std::vector<uint8_t> sig = Hex(c.signature), body = Hex(c.body);
    p->bufSignature.assign(sig.data(), static_cast<int>(sig.size()));
    p->bufBody.assign(body.data(), static_cast<int>(body.size()));
    CsCmdPacketCodec codec;
    CBIBuffer out;
    ASSERT_TRUE(codec.CodeST(p.Get(), out));
    // HexText brings the expected text into the same form as ToHex, so the two compare as strings.
    EXPECT_EQ(HexText(c.expected), ToHex(out));
  }
}

TEST(BinaryRequestTest, RefusesWhatItsLengthFieldsCannotCount) {
  // 255 signature bytes still fit the length byte; 256 would be framed with a wrong one.
  for (uint32_t n : {255u, 256u}) {
    CScopePtr<CsRequestPacket> p = Make<CsRequestPacket>();
    std::vector<uint8_t> sig(n, 0x5A);
    p->bufSignature.assign(sig.data(), static_cast<int>(n));
    CsCmdPacketCodec codec;
    CBIBuffer out;
    // The same line covers both sides of the limit: coding must succeed for 255 and fail for 256.
    EXPECT_EQ(n <= 255, codec.CodeST(p.Get(), out)) << n;
    if (n <= 255) {
      EXPECT_EQ(27 + n, out.GetSize());
      // Offset 25 is the signature length byte: 1 + 2 + 4 + 2 + 8 + 4 + 4 bytes come before it.
      EXPECT_EQ(0xFF, out.GetNativeBuf()[25]);
    }
  }
  // 27 + 65508 = 65535 bytes is the longest; one more byte of body cannot be described.
  for (uint32_t body : {65508u, 65509u}) {
    // The signature stays empty here, so only the total length decides.
    CScopePtr<CsRequestPacket> p = Make<CsRequestPacket>();
    std::vector<uint8_t> b(body, 1);
    p->bufBody.assign(b.data(), static_cast<int>(body));
    CsCmdPacketCodec codec;
    CBIBuffer out;
    EXPECT_EQ(body == 65508u, codec.CodeST(p.Get(), out)) << body;
  }
}

// A response has a result (4) and an error text length (2) where the request has room, location
// and signature length. Its fixed parts make 24 bytes. The first vector adds two bytes of text and
// two of body, which gives 28, or 0x1C.
TEST(BinaryResponseTest, ReadsTheFixedVectorsAndFailsShortOnes) {
  CScopePtr<CsResponsePacket> r;
  ASSERT_TRUE((Decode<CsCmdPacketCodec>(
      Hex(std::string("02 00 1C 01 02 03 04 00 12 ") + kTinyId + " 00 00 00 05 00 02 6F 6B BE EF 03"), r)));
  EXPECT_EQ(0x01020304u, r->dwSeq);
  EXPECT_EQ(0x12, r->wSubCmd);
  EXPECT_EQ(0x1122334455667788ull, r->ddwTinyId);
  EXPECT_EQ(5u, r->dwResult);
  EXPECT_STREQ("ok", r->strErrMsg.c_str());
  EXPECT_EQ("BE EF", ToHex(r->bufBody));
  EXPECT_EQ(0x03, r->cEnd);

  // 24 bytes: no error text and no body.
  const std::string minimal = std::string("02 00 18 00 00 00 09 00 12 ") + kTinyId + " 00 00 00 00 00 00 03";
  ASSERT_TRUE((Decode<CsCmdPacketCodec>(Hex(minimal), r)));
  // The same r held "ok" and a body before, so the zero lengths also show that nothing is left
  // over from the last decode.
  EXPECT_EQ(0u, r->strErrMsg.len);
  EXPECT_EQ(0u, r->bufBody.len);
  // 23 bytes: the end byte is missing.
  std::vector<uint8_t> short23 = Hex(minimal);
  short23.pop_back();
  EXPECT_FALSE((Decode<CsCmdPacketCodec>(short23, r)));
  EXPECT_TRUE(r) << "the partly read record is still handed out";

  // Neither the start byte, the end byte nor the length field is compared.
  ASSERT_TRUE((Decode<CsCmdPacketCodec>(
      Hex(std::string("7E 12 34 00 00 00 09 00 12 ") + kTinyId + " 00 00 00 00 00 00 AA BB 99"), r)));
  // The length field says 0x1234, but 26 bytes were given. The body is what lies between the error
  // text and the last byte: 26 - 24 = 2 bytes.
  EXPECT_EQ("AA BB", ToHex(r->bufBody));
  EXPECT_EQ(0x7E, r->cStart);
  EXPECT_EQ(0x99, r->cEnd);
}

TEST(BinaryResponseTest, CopiesTheErrorTextByteForByteAndTerminatesIt) {
  // Not valid UTF-8 and containing a zero byte: copied as it is, with a terminator after it.
  CScopePtr<CsResponsePacket> r;
  ASSERT_TRUE((Decode<CsCmdPacketCodec>(
      Hex(std::string("02 00 1B 00 00 00 01 00 12 ") + kTinyId + " 00 00 00 01 00 03 C4 00 E9 03"), r)));
  // Fatal, because the lines below index the text and need all three bytes. The length comes from
  // the field, so the zero byte in the middle does not end the text.
  ASSERT_EQ(3u, r->strErrMsg.len);
  EXPECT_EQ(0xC4, static_cast<uint8_t>(r->strErrMsg.data[0]));
  EXPECT_EQ(0x00, r->strErrMsg.data[1]);
  EXPECT_EQ(0xE9, static_cast<uint8_t>(r->strErrMsg.data[2]));
  // The terminator sits at index len and is not counted in len.
  EXPECT_EQ(0, r->strErrMsg.data[3]);
  // An error text longer than what is left fails.
  EXPECT_FALSE((Decode<CsCmdPacketCodec>(
      Hex(std::string("02 00 1B 00 00 00 01 00 12 ") + kTinyId + " 00 00 00 01 00 09 C4 00 03"), r)));
}

// A push has no location or result. Its fixed parts are 1 + 2 + 4 + 2 + 8 + 4 + 1 = 22 bytes, and
// the body is whatever lies between the room id and the last byte.
TEST(ServerPushTest, ReadsPushesOfTwentyTwoBytesAndMore) {
  CScopePtr<tagScPushPacketRecv> p;
  ASSERT_TRUE((Decode<CDWKScPushPacketCodec>(
      Hex(std::string("02 00 18 00 00 00 05 00 19 ") + kTinyId + " 00 00 03 E9 01 02 03"), p)));
  EXPECT_EQ(5u, p->dwSeq);
  EXPECT_EQ(0x19, p->wSubCmd);
  EXPECT_EQ(0x1122334455667788ull, p->ddwTinyId);
  EXPECT_EQ(1001u, p->dwRoomId);
  // The final 03 is taken as the end byte and not as body, though nothing but its position tells
  // them apart.
  EXPECT_EQ("01 02", ToHex(p->bufBody));

  const std::vector<uint8_t> empty =
      Hex(std::string("02 00 16 00 00 00 05 00 19 ") + kTinyId + " 00 00 03 E9 03");
  // This guards the vector itself: only if it has exactly 22 bytes does the cut copy below test
  // 21, one byte under the minimum.
  ASSERT_EQ(22u, empty.size());
  ASSERT_TRUE((Decode<CDWKScPushPacketCodec>(empty, p)));
  EXPECT_EQ(0u, p->bufBody.len);
  EXPECT_FALSE((Decode<CDWKScPushPacketCodec>(std::vector<uint8_t>(empty.begin(), empty.end() - 1), p)));
}

// The acknowledgement adds location (4) and result (4) to the 22 fixed bytes of a push, hence 30.
// With one body byte the length field holds 31, or 0x1F.
TEST(ServerPushTest, AcknowledgementCountsThirtyBytesPlusItsBody) {
  struct Case {
    std::string body, expected;
  } cases[] = {
      {"AA",
       std::string("02 00 1F 00 00 00 05 00 1A ") + kTinyId + " 00 00 03 E9 00 00 00 07 00 00 00 01 AA 03"},
      {"", std::string("02 00 1E 00 00 00 05 00 1A ") + kTinyId + " 00 00 03 E9 00 00 00 07 00 00 00 01 03"},
  };
  for (const Case& c : cases) {
    CScopePtr<tagScPushPacketReply> p = Make<tagScPushPacketReply>();
    p->dwSeq = 5;
    p->wSubCmd = 0x1A;
    p->ddwTinyId = 0x1122334455667788ull;
    p->dwRoomId = 1001;
    p->dwLocation = 7;
    p->dwResult = 1;
    std::vector<uint8_t> body = Hex(c.body);
    p->bufBody.assign(body.data(), static_cast<int>(body.size()));
    CDWKScPushPacketCodec codec;
    CBIBuffer out;
    ASSERT_TRUE(codec.CodeST(p.Get(), out));
    EXPECT_EQ(HexText(c.expected), ToHex(out));
  }
  // 30 + 65505 = 65535 fits; one more body byte does not.
  for (uint32_t n : {65505u, 65506u}) {
    CScopePtr<tagScPushPacketReply> p = Make<tagScPushPacketReply>();
    std::vector<uint8_t> body(n, 7);
    p->bufBody.assign(body.data(), static_cast<int>(n));
    CDWKScPushPacketCodec codec;
    CBIBuffer out;
    // Both sizes go through the same check, and only the one that fits the two-byte length field
    // may be coded.
    EXPECT_EQ(n == 65505u, codec.CodeST(p.Get(), out)) << n;
  }
}

TEST(GenericCmdCodecTest, PassesBodiesThroughBothWays) {
  CScopePtr<tagCsCmdDataSend> send = Make<tagCsCmdDataSend>();
  send->wSubCmd = 0x0B;
  // The send record names the sub-command its reply will carry; decoding below reads it from
  // there.
  send->wReplySubCmd = 0x0C;
  Cs0xXX_0xXX::CCmdCodec codec;
  CBIBuffer body;
  ASSERT_TRUE(codec.CodeST(send.Get(), body));
  EXPECT_EQ(0u, body.GetSize()) << "an empty raw body writes nothing";
  const std::vector<uint8_t> raw = Hex("00 00 00 07");
  send->bufRawBody.assign(raw.data(), 4);
  ASSERT_TRUE(codec.CodeST(send.Get(), body));
  EXPECT_EQ("00 00 00 07", ToHex(body));

  for (const std::string in : {"", "01 02 03"}) {
    std::vector<uint8_t> bytes = Hex(in);
    tag_pt_obj* out = nullptr;
    // The empty case passes a null pointer on purpose, since data() of an empty vector need not be
    // null. A null buffer of size 0 must decode to an empty reply.
    ASSERT_TRUE(codec.DecodeBuffer(bytes.empty() ? nullptr : bytes.data(),
                                   static_cast<uint32_t>(bytes.size()), &out, send.Get()));
    CScopePtr<tagCsCmdDataReply> reply;
    // The codec hands the record out through the base type. The scope pointer takes it over, so
    // each round releases its own reply.
    reply.Attach(static_cast<tagCsCmdDataReply*>(out));
    EXPECT_EQ(0x0C, reply->wSubCmd) << "the reply takes the send record's reply sub-command";
    EXPECT_EQ(HexText(in), ToHex(reply->bufRawBody));
  }
}

}  // namespace
