// The packet coder over a room record made here: the headers it fills, and which received packets
// it accepts and when it refreshes the decode tick.
#include "signalling/coder/i_packet_coder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/version/version_help.h"
#include "signalling/framing/generic_cmd_codec.h"
#include "signalling/support/hex.h"
#include "signalling/support/room_clock.h"
#include "signalling/support/test_room.h"

namespace {

using nskyz::av::CBIBuffer;
using nskyz::av::CScopePtr;
using sigtest::Hex;
using sigtest::HexText;
using sigtest::ToHex;

constexpr uint64_t kSelf = sigtest::kSelfTinyId;
// The non-zero high half makes the width of each time field visible: stream packets carry 32 bits,
// version 1 carries a 16-bit and a 32-bit field, and version 2 carries a 16-bit field and all 64
// bits.
constexpr uint64_t kStart = 0x0000000100011234ull;  // low 16 bits 0x1234, low 32 bits 0x00011234
const char kSelfHex[] = "11 22 33 44 55 66 77 88";
// Only the last byte differs from the own id, so a comparison of just the low 32 bits must notice
// it too.
const char kOtherHex[] = "11 22 33 44 55 66 77 89";

// Joins packet text from literals and constants, which cannot be added to each other directly as
// character pointers.
std::string S(const std::string& a, const std::string& b = "", const std::string& c = "") {
  return a + b + c;
}

// Gives each test a new room, a coder bound to it and one pending request: sub-command 0x0B,
// expected reply 0x0C, body 00 00 00 07. The decoders receive that request to match a reply
// against it.
class PacketCoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sigtest::TestRoom t = sigtest::MakeTestRoom();
    room_ = t.room;
    coder_ = t.coder;
    ASSERT_TRUE(coder_);
    // Packet times and decode ticks now come from the manual clock, so whole packets can be
    // compared byte for byte.
    room_->SetTickSource(sigtest::Ticks(clock_));
    send_.Attach(new tagCsCmdDataSend());
    send_->wSubCmd = 0x0B;
    send_->wReplySubCmd = 0x0C;
    const uint8_t body[] = {0, 0, 0, 7};
    send_->bufRawBody.assign(body, 4);
  }
  void TearDown() override { coder_.reset(); }

  // Runs a reply decoder with a fresh generic codec; the reply record (if any) lands in reply_.
  template <class Fn>
  bool DecodeReply(Fn&& fn) {
    Cs0xXX_0xXX::CCmdCodec codec;
    tagCsCmdDataReply* out = nullptr;
    const bool ok = fn(&codec, &out);
    // Attaching before the result is looked at releases the previous reply and takes over the new
    // record even after a refusal. A null record empties reply_, so no test can read a stale
    // reply.
    reply_.Attach(out);
    return ok;
  }
  bool DecodeResponse(const std::string& hex) {
    std::vector<uint8_t> b = Hex(hex);
    return DecodeReply([&](Cs0xXX_0xXX::CCmdCodec* c, tagCsCmdDataReply** out) {
      return coder_->DecodeCsCmdPacket(b.data(), static_cast<uint32_t>(b.size()), c, send_.Get(), out);
    });
  }
  // The clock moves before the old tick is saved. Otherwise a refresh could write the value
  // already stored and TickMoved would miss it.
  void MarkTick() {
    clock_.Advance(5);
    before_ = room_->GetLastDecodeTick();
  }
  bool TickMoved() const { return room_->GetLastDecodeTick() != before_; }

  // Declared first and so destroyed last: the tick source set on the room works from this clock.
  kyztest::ManualClock clock_{kStart};
  CScopePtr<tagRoomInfo> room_;
  AVScopePtr<IPacketCoder> coder_;
  CScopePtr<tagCsCmdDataSend> send_;
  CScopePtr<tagCsCmdDataReply> reply_;
  uint64_t before_ = 0;
};

// The length field says 0x16, which is 22 bytes and matches the packet exactly. Claiming one byte
// less must be refused, as must a null pointer.
TEST_F(PacketCoderTest, SubCommandAndSequenceOfAnyBinaryFraming) {
  const std::vector<uint8_t> push = Hex(S("02 00 16 00 00 01 02 00 19 ", kSelfHex, " 00 00 03 E9 03"));
  uint16_t sub = 0;
  uint32_t seq = 0;
  ASSERT_TRUE(coder_->DecodeCmdPacketSubCmd(push.data(), 22, sub, seq));
  EXPECT_EQ(0x19, sub);
  EXPECT_EQ(0x102u, seq);
  EXPECT_FALSE(coder_->DecodeCmdPacketSubCmd(push.data(), 21, sub, seq));
  EXPECT_FALSE(coder_->DecodeCmdPacketSubCmd(nullptr, 22, sub, seq));
}

// Each expected text spells out the whole packet, so field order, widths and the length are all
// checked. The common start is 02, a 2-byte length, a 4-byte sequence and a 2-byte sub-command;
// the end is 03. The room supplies the ids, location, signature and time.
TEST_F(PacketCoderTest, EncodersFillHeadersFromTheRoomRecord) {
  CBIBuffer out;
  Cs0xXX_0xXX::CCmdCodec codec;
  ASSERT_TRUE(coder_->EncodeCsCmdPacket(0x22, send_.Get(), &codec, out));
  EXPECT_EQ(
      HexText(S("02 00 21 00 00 00 22 00 0B ", kSelfHex, " 00 00 03 E9 00 00 00 07 02 AB CD 00 00 00 07 03")),
      ToHex(out));

  const uint8_t media[] = {0x5A};
  // Stream packets take no sub-command argument and go out as 0x17. The length 0x1F is 30 fixed
  // bytes plus one of media.
  ASSERT_TRUE(coder_->EncodeStreamPacket(3, media, 1, out));
  EXPECT_EQ(HexText(S("02 00 1F 00 00 00 03 00 17 ", kSelfHex, " 00 00 03 E9 00 00 00 07 00 01 12 34 5A 03")),
            ToHex(out));

  // Version 1 repeats the sequence after the sub-command and has room for only the low half of the
  // tiny id, 55 66 77 88.
  ASSERT_TRUE(coder_->EncodeUDTPacket(0xA1, 4, media, 1, out));
  EXPECT_EQ(HexText("02 00 21 00 00 00 04 00 A1 00 00 00 04 55 66 77 88 00 00 03 E9 00 00 00 07 12 34 00 01 "
                    "12 34 5A 03"),
            ToHex(out));
  ASSERT_TRUE(coder_->EncodeUDTCsCmdPacket(5, send_.Get(), &codec, out));
  EXPECT_EQ(
      HexText("02 00 24 00 00 00 05 00 0B 00 00 00 05 55 66 77 88 00 00 03 E9 00 00 00 07 12 34 00 01 12 34 "
              "00 00 00 07 03"),
      ToHex(out));

  const uint8_t ext[] = {0x00, 0x01, 0x00, 0x00};
  // Version 2 carries the full tiny id, then the stream type 2, the counter 11 as 00 00 00 0B, and
  // the extension behind its 2-byte length. The argument 0xDEAD appears nowhere in the packet. In
  // total 43 fixed bytes, 4 of extension and 1 of media make 0x30.
  ASSERT_TRUE(coder_->EncodeUDTPacket_V2(0x1A1, 6, media, 1, ext, 4, out, 0xDEAD, 2, 11));
  EXPECT_EQ(
      HexText(
          S("02 00 30 00 00 00 06 01 A1 ", kSelfHex,
            " 00 00 03 E9 00 00 00 07 12 34 00 00 00 01 00 01 12 34 02 00 00 00 0B 00 04 00 01 00 00 5A 03")),
      ToHex(out));
  // An extension pointer with length 0 carries no extension.
  ASSERT_TRUE(coder_->EncodeUDTPacket_V2(0x1A1, 6, media, 1, ext, 0, out, 0, 2, 11));
  // Dropping the 4 extension bytes takes the packet from 48 to 44 bytes. The 2-byte extension
  // length at offset 40 stays and must be zero, since a reader needs it to find the body.
  EXPECT_EQ(44u, out.GetSize());
  EXPECT_EQ("00 00", ToHex(out.GetNativeBuf() + 40, 2));
  // Commands go in version 2 with stream type 0, counter 0 and no extension.
  ASSERT_TRUE(coder_->EncodeUDTCsCmdPacket_V2(7, send_.Get(), &codec, out));
  EXPECT_EQ(
      HexText(
          S("02 00 2F 00 00 00 07 00 0B ", kSelfHex,
            " 00 00 03 E9 00 00 00 07 12 34 00 00 00 01 00 01 12 34 00 00 00 00 00 00 00 00 00 00 07 03")),
      ToHex(out));
}

// The coder is built before these changes, so the test proves that it reads the room on each call
// and keeps no copy. Room 2002 shows as 07 D2, and the third signature byte makes the length 0x22
// instead of 0x21.
TEST_F(PacketCoderTest, LaterPacketsCarryTheRoomsNewValues) {
  CBIBuffer out;
  Cs0xXX_0xXX::CCmdCodec codec;
  room_->SetRoomID(2002);
  room_->SetLocation(8);
  const uint8_t sig[] = {0x01, 0x02, 0x03};
  room_->SetSignature(sig, 3);
  ASSERT_TRUE(coder_->EncodeCsCmdPacket(1, send_.Get(), &codec, out));
  EXPECT_EQ(HexText(S("02 00 22 00 00 00 01 00 0B ", kSelfHex,
                      " 00 00 07 D2 00 00 00 08 03 01 02 03 00 00 00 07 03")),
            ToHex(out));
  // A signature over 255 bytes cannot be framed in a binary request: refused, nothing sent.
  std::vector<uint8_t> longSig(256, 0x11);
  room_->SetSignature(longSig.data(), 256);
  EXPECT_FALSE(coder_->EncodeCsCmdPacket(1, send_.Get(), &codec, out));
}

// One reply object is encoded in both framings. Each time the sequence comes from the received
// push, so the server can pair the two, while the sub-command and body come from the reply.
TEST_F(PacketCoderTest, PushAcknowledgementsInBothFramings) {
  CScopePtr<tagScPushPacketRecv> push;
  push.Attach(new tagScPushPacketRecv());
  push->dwSeq = 0x77;
  push->wSubCmd = 0x62;
  CScopePtr<tagScPushDataReply> reply;
  reply.Attach(new tagScPushDataReply(0x63));
  const uint8_t raw[] = {0, 0, 0, 0};
  reply->bufRawBody.assign(raw, 4);
  CBIBuffer out;
  // Without a codec the raw body goes out unchanged; the sequence is the push's.
  ASSERT_TRUE(coder_->EncodeScPushPacket(push.Get(), reply.Get(), nullptr, out));
  EXPECT_EQ(HexText(S("02 00 22 00 00 00 77 00 63 ", kSelfHex,
                      " 00 00 03 E9 00 00 00 07 00 00 00 01 00 00 00 00 03")),
            ToHex(out));

  CScopePtr<tagPBCmdPacket> pbPush;
  pbPush.Attach(new tagPBCmdPacket());
  pbPush->dwSeq = 0x31;
  reply->wSubCmd = 0x11C;
  // The result travels as field 11 of the head, so it is set explicitly here to match the last
  // field expected below.
  reply->dwResult = 0;
  const uint8_t body[] = {0x22, 0x00};
  reply->bufRawBody.assign(body, 2);
  ASSERT_TRUE(coder_->EncodePBScPushPacket(pbPush.Get(), reply.Get(), nullptr, out));
  using sigtest::Bytes;
  using sigtest::Field;
  // The expected head is built field by field: sequence, sub-command, tiny id, room, location and
  // signature, with the result last. The version is asked from VersionHelp so that the test does
  // not depend on a particular number.
  const std::string access = Field(1, 0x31) + Field(2, 0x11C) + Field(3, kSelf) + Field(4, 1001) +
                             Field(5, 7) + Bytes(6, "\xAB\xCD") + Field(7, 12) +
                             Field(8, nskyz::av::VersionHelp::GetVersion()) + Field(11, 0);
  const std::string head = Field(1, 1) + Bytes(2, access);
  // The frame is 0x28, a 4-byte head length, a 4-byte body length, the head, the body and 0x29.
  // Zero bytes are added as counted strings because a literal would end at the first one. The head
  // length is written as a single byte, which holds only while the head stays under 256 bytes.
  std::string expected = "\x28" + std::string(3, '\0') + static_cast<char>(head.size()) +
                         std::string(3, '\0') + "\x02" + head + "\x22" + std::string(1, '\0') + "\x29";
  EXPECT_EQ(sigtest::HexOf(expected), ToHex(out));
}

TEST_F(PacketCoderTest, BinaryRepliesAddressedElsewhereAreRefused) {
  // Sequence and sub-command as the pending request, but another tiny id.
  MarkTick();
  EXPECT_FALSE(
      DecodeResponse(S("02 00 1C 00 00 00 22 00 0C ", kOtherHex, " 00 00 00 00 00 00 00 00 00 09 03")));
  // Unlike the stream and push decoders, this one hands out no record when it refuses a packet.
  EXPECT_FALSE(reply_);
  EXPECT_FALSE(TickMoved());

  MarkTick();
  // Identical to the refused packet except for the last byte of the tiny id, so that byte alone
  // decides.
  ASSERT_TRUE(
      DecodeResponse(S("02 00 1C 00 00 00 22 00 0C ", kSelfHex, " 00 00 00 00 00 00 00 00 00 09 03")));
  EXPECT_TRUE(TickMoved());
  EXPECT_EQ(0u, reply_->dwResult);
  EXPECT_EQ(0x0C, reply_->wSubCmd);
  EXPECT_EQ("00 00 00 09", ToHex(reply_->bufRawBody));

  // A non-zero result is accepted and passed on, but is not counted as decoded data.
  MarkTick();
  ASSERT_TRUE(
      DecodeResponse(S("02 00 1D 00 00 00 22 00 0C ", kSelfHex, " FF FF FF F1 00 03 62 61 64 07 03")));
  EXPECT_FALSE(TickMoved());
  EXPECT_EQ(0xFFFFFFF1u, reply_->dwResult);
  // The error text follows the result behind a 2-byte length, here 00 03. What remains before the
  // end byte is the body.
  EXPECT_STREQ("bad", reply_->strErrMsg.c_str());
  EXPECT_EQ("07", ToHex(reply_->bufRawBody));

  // The packet breaks off inside the 2-byte text length, so there is no complete header to read.
  EXPECT_FALSE(DecodeResponse(S("02 00 17 00 00 00 22 00 0C ", kSelfHex, " 00 00 00 00 00")));
}

// The room id decides alone. The first row is accepted with a foreign tiny id, and the third is
// refused although the tiny id is the client's own. A refused packet must not refresh the decode
// tick.
TEST_F(PacketCoderTest, StreamPacketsOfAnotherRoomAreRefusedWhateverTheirTinyId) {
  struct Case {
    const char* tiny;
    const char* room;
    bool ok;
  } cases[] = {{kOtherHex, "00 00 03 E9", true},
               {kSelfHex, "00 00 03 E9", true},
               {kSelfHex, "00 00 03 EA", false},
               {kOtherHex, "00 00 00 00", false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> b =
        Hex(S("02 00 1F 00 00 00 01 00 18 ", c.tiny, S(" ", c.room, " 00 00 00 07 00 00 00 09 5A 03")));
    MarkTick();
    tagStreamPacket* out = nullptr;
    EXPECT_EQ(c.ok, coder_->DecodeStreamPacket(b.data(), static_cast<uint32_t>(b.size()), &out))
        << c.tiny << c.room;
    EXPECT_EQ(c.ok, TickMoved());
    ASSERT_NE(nullptr, out) << "the record is handed out also when refused";
    EXPECT_EQ("5A", ToHex(out->bufBody));
    // The caller owns a reference on every path, refusals included; leaving early on false would
    // leak the record.
    out->Release();
  }
}

// The media path writes and reads stream packets in place: the same bytes and fields as the
// codec's, the same refusals.
TEST_F(PacketCoderTest, StreamPacketsWrittenAndReadInPlaceMatchTheCodec) {
  // One byte is the smallest body used; 300 bytes need both bytes of the length field, as 330 is
  // over 255.
  for (const std::vector<uint8_t>& media : {std::vector<uint8_t>{0x5A}, std::vector<uint8_t>(300, 0xC3)}) {
    CBIBuffer coded;
    ASSERT_TRUE(coder_->EncodeStreamPacket(3, media.data(), static_cast<uint32_t>(media.size()), coded));
    // This overload gets a bare pointer and no capacity, so the caller must provide the fixed
    // bytes plus the media. The extra 0xEE byte at the end reveals a write past that size.
    std::vector<uint8_t> block(tagStreamPacket::kFixedBytes + media.size() + 1, 0xEE);
    ASSERT_TRUE(
        coder_->EncodeStreamPacket(3, media.data(), static_cast<uint32_t>(media.size()), block.data()));
    EXPECT_EQ(0xEE, block.back()) << "no byte past the packet";
    // The guard byte goes away first, so that the comparison covers exactly the packet.
    block.pop_back();
    EXPECT_EQ(ToHex(coded), ToHex(block));
  }
  struct Case {
    const char* tiny;
    const char* room;
    bool ok;
  } cases[] = {{kOtherHex, "00 00 03 E9", true}, {kSelfHex, "00 00 03 EA", false}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> b =
        Hex(S("02 00 20 00 00 00 01 00 18 ", c.tiny, S(" ", c.room, " 00 00 00 07 00 00 00 09 5A 5B 03")));
    MarkTick();
    // Here the header is a local object filled by the call, so there is nothing to release, unlike
    // the record from DecodeStreamPacket.
    tagStreamPacket head;
    const uint8_t* body = nullptr;
    uint32_t bodyLength = 0;
    EXPECT_EQ(c.ok,
              coder_->ReadStreamPacket(b.data(), static_cast<uint32_t>(b.size()), head, &body, &bodyLength));
    EXPECT_EQ(c.ok, TickMoved());
    // A refused packet promises nothing about the header or body, so the comparison is skipped.
    if (!c.ok) continue;
    tagStreamPacket* decoded = nullptr;
    ASSERT_TRUE(coder_->DecodeStreamPacket(b.data(), static_cast<uint32_t>(b.size()), &decoded));
    EXPECT_EQ(decoded->wLength, head.wLength);
    EXPECT_EQ(decoded->dwSeq, head.dwSeq);
    EXPECT_EQ(decoded->wSubCmd, head.wSubCmd);
    EXPECT_EQ(decoded->ddwTinyId, head.ddwTinyId);
    EXPECT_EQ(decoded->dwLocation, head.dwLocation);
    EXPECT_EQ(decoded->dwTimeStamp, head.dwTimeStamp);
    EXPECT_EQ(decoded->cEnd, head.cEnd);
    ASSERT_EQ(2u, bodyLength);
    // The body starts after 9 common bytes, 8 of tiny id and 4 each of room, location and time,
    // which makes 29. The pointer refers into the received buffer and is good only as long as that
    // buffer lives.
    EXPECT_EQ(b.data() + 29, body) << "the body is read where it lies";
    EXPECT_EQ(ToHex(decoded->bufBody), ToHex(std::vector<uint8_t>(body, body + bodyLength)));
    decoded->Release();
  }
  // The packet stops after the location at 25 bytes, before the time stamp. Its room id is the
  // right one, so only the missing bytes can cause the refusal.
  const std::vector<uint8_t> shortPacket =
      Hex(S("02 00 1D 00 00 00 01 00 18 ", kOtherHex, " 00 00 03 E9 00 00 00 07"));
  tagStreamPacket head;
  const uint8_t* body = nullptr;
  uint32_t bodyLength = 0;
  EXPECT_FALSE(coder_->ReadStreamPacket(shortPacket.data(), static_cast<uint32_t>(shortPacket.size()), head,
                                        &body, &bodyLength));
}

// Pushes are stricter than stream packets: either id being wrong is enough to refuse. Each bad row
// changes just one of them, so both checks are proven separately. The record comes out in all
// three cases and must be released.
TEST_F(PacketCoderTest, PushesMustNameThisClientAndThisRoom) {
  struct Case {
    const char* tiny;
    const char* room;
    bool ok;
  } cases[] = {
      {kSelfHex, "00 00 03 E9", true}, {kOtherHex, "00 00 03 E9", false}, {kSelfHex, "00 00 03 EA", false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Hex(S("02 00 17 00 00 00 05 00 62 ", c.tiny, S(" ", c.room, " 06 03")));
    MarkTick();
    tagScPushPacketRecv* out = nullptr;
    EXPECT_EQ(c.ok, coder_->DecodeScPushPacket(b.data(), static_cast<uint32_t>(b.size()), &out));
    EXPECT_EQ(c.ok, TickMoved());
    ASSERT_NE(nullptr, out);
    EXPECT_EQ("06", ToHex(out->bufBody));
    out->Release();
  }
}

TEST_F(PacketCoderTest, ProtocolMessageRepliesNeedAResultButRefreshTheTickFirst) {
  tagPBCmdPacket* packet = nullptr;
  // A reply without field 11 in its head, and the same with field 11 = -3 and an error text.
  const std::vector<uint8_t> noResult =
      Hex("28 00 00 00 0A 00 00 00 02 08 01 12 06 08 22 10 0C 18 01 08 01 29");
  MarkTick();
  CScopePtr<tagPBCmdPacket> held;
  // The head names tiny id 1 in field 3, which is not this client, and the packet is still
  // accepted. Its sequence 0x22 is in field 1 and the sub-command 0x0C in field 2.
  const bool first =
      coder_->DecodePBCmdPacket(noResult.data(), static_cast<uint32_t>(noResult.size()), &packet);
  // Ownership is taken before the assertion, because a failed ASSERT leaves the test at once and
  // would leak the packet.
  held.Attach(packet);
  ASSERT_TRUE(first);
  EXPECT_TRUE(TickMoved()) << "no tiny id or room check on protocol-message packets";
  MarkTick();
  EXPECT_FALSE(DecodeReply([&](Cs0xXX_0xXX::CCmdCodec* c, tagCsCmdDataReply** out) {
    return coder_->DecodePBCsCmdPacket(held.Get(), c, send_.Get(), out);
  }));
  EXPECT_TRUE(TickMoved()) << "refreshed before the result was tested";

  // The tag 58 is field 11 as a varint. A negative number is sign-extended to 64 bits and so takes
  // ten bytes, FD to 01. The tag 62 is field 12, the text "bad" with length 3.
  const std::vector<uint8_t> withResult =
      Hex("28 00 00 00 18 00 00 00 02 08 01 12 14 08 22 10 0C 58 FD FF FF FF FF FF FF FF FF 01 62 03 62 61 "
          "64 08 01 29");
  const bool read =
      coder_->DecodePBCmdPacket(withResult.data(), static_cast<uint32_t>(withResult.size()), &packet);
  held.Attach(packet);
  ASSERT_TRUE(read);
  ASSERT_TRUE(DecodeReply([&](Cs0xXX_0xXX::CCmdCodec* c, tagCsCmdDataReply** out) {
    return coder_->DecodePBCsCmdPacket(held.Get(), c, send_.Get(), out);
  }));
  // The 64-bit value is cut to its low 32 bits, 0xFFFFFFFD.
  EXPECT_EQ(static_cast<uint32_t>(-3), reply_->dwResult);
  EXPECT_STREQ("bad", reply_->strErrMsg.c_str());
  EXPECT_EQ("08 01", ToHex(reply_->bufRawBody));

  // Fewer than 12 bytes are refused before reading.
  const std::vector<uint8_t> ten = Hex("28 00 00 00 00 00 00 00 00 29");
  // These ten bytes have both frame marks and two zero lengths, so only the minimum size rules
  // them out.
  EXPECT_FALSE(coder_->DecodePBCmdPacket(ten.data(), 10, &packet));
}

TEST_F(PacketCoderTest, ReliableUdpRepliesCheckTheirTinyId) {
  // Version 1 compares the low 32 bits only; version 2 the whole id.
  const std::string v1 =
      "02 00 24 00 00 00 05 00 0C 00 00 00 05 55 66 77 88 00 00 03 E9 00 00 00 07 00 00 00 00 00 00 "
      "00 00 00 09 03";
  std::vector<uint8_t> b = Hex(v1);
  MarkTick();
  ASSERT_TRUE(DecodeReply([&](Cs0xXX_0xXX::CCmdCodec* c, tagCsCmdDataReply** out) {
    return coder_->DecodeUDTCsCmdPacket(b.data(), static_cast<uint32_t>(b.size()), c, send_.Get(), out);
  }));
  EXPECT_TRUE(TickMoved());
  // Version 1 replies have no result field, so there is nothing in the packet to overwrite the
  // value.
  EXPECT_EQ(1u, reply_->dwResult) << "the result stays what the codec set";
  EXPECT_EQ("00 00 00 09", ToHex(reply_->bufRawBody));
  // Offset 16 is the last byte of the short tiny id: 9 common bytes, 4 of repeated sequence, then
  // the id at 13 to 16. Changing 88 to 89 is enough for a refusal.
  b[16] = 0x89;
  EXPECT_FALSE(DecodeReply([&](Cs0xXX_0xXX::CCmdCodec* c, tagCsCmdDataReply** out) {
    return coder_->DecodeUDTCsCmdPacket(b.data(), static_cast<uint32_t>(b.size()), c, send_.Get(), out);
  }));

  for (const char* tiny : {kSelfHex, kOtherHex}) {
    std::vector<uint8_t> v2 =
        Hex(S("02 00 2F 00 00 00 05 00 0C ", tiny,
              " 00 00 03 E9 00 00 00 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 09 03"));
    // Comparing the pointers is enough here, because the loop walks over the two constants
    // themselves and not over copies.
    EXPECT_EQ(tiny == kSelfHex, DecodeReply([&](Cs0xXX_0xXX::CCmdCodec* c, tagCsCmdDataReply** out) {
                return coder_->DecodeUDTCsCmdPacket_V2(v2.data(), static_cast<uint32_t>(v2.size()), c,
                                                       send_.Get(), out);
              }))
        << tiny;
  }
}

// A coder can be created without a room, and only its uses of the room fail. Creation itself fails
// when there is nowhere to store the coder.
TEST(PacketCoderWithoutRoomTest, OperationsThatNeedTheRoomFail) {
  IPacketCoder* coder = nullptr;
  ASSERT_TRUE(IPacketCoder::CreateInstance(nullptr, &coder));
  EXPECT_FALSE(IPacketCoder::CreateInstance(nullptr, nullptr));
  CBIBuffer out;
  const uint8_t media[] = {1};
  EXPECT_FALSE(coder->EncodeStreamPacket(1, media, 1, out));
  EXPECT_FALSE(coder->EncodeUDTPacket_V2(0x1A1, 1, media, 1, nullptr, 0, out, 0, 0, 0));
  CScopePtr<tagCsCmdDataSend> send;
  send.Attach(new tagCsCmdDataSend());
  Cs0xXX_0xXX::CCmdCodec codec;
  EXPECT_FALSE(coder->EncodePBCsCmdPacket(1, send.Get(), &codec, out));
  EXPECT_FALSE(coder->EncodeCsCmdPacket(1, send.Get(), nullptr, out)) << "no codec";
  // Protocol-message packets need no room to be read.
  const std::vector<uint8_t> pb = Hex("28 00 00 00 00 00 00 00 02 AB CD 29");
  // The packet is exactly the 12-byte minimum, with an empty head and the 2-byte body AB CD. Plain
  // pointers are used in this test, so both packet and coder are released by hand.
  tagPBCmdPacket* packet = nullptr;
  EXPECT_TRUE(coder->DecodePBCmdPacket(pb.data(), 12, &packet));
  packet->Release();
  coder->Release();
}

}  // namespace
