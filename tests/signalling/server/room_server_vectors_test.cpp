// The loopback room server's own framings held to the same fixed vectors as the client's, so that a
// fault shared by both sides cannot hide behind a round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signalling/framing/cs_room_packet_codec.h"
#include "signalling/support/hex.h"
#include "tools/testservice/room/room_packet_reader.h"
#include "tools/testservice/room/room_pb_packet.h"
#include "tools/testservice/room/room_push_codec.h"
#include "tools/testservice/room/room_request_codec.h"

namespace {

using nskyz::testservice::EncodeRoomPBPacket;
using nskyz::testservice::EncodeRoomPush;
using nskyz::testservice::EncodeRoomResponse;
using nskyz::testservice::ReadRoomPacket;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketClasses;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomPBHead;
using sigtest::Hex;
using sigtest::HexText;
using sigtest::ToHex;

// These eight bytes are the big-endian form of 0x1122334455667788, so a reader or writer that
// swaps or drops a byte shows up in the tinyId checks.
const std::string kTiny = "11 22 33 44 55 66 77 88";

// The result of ReadRoomPacket is dropped, so callers judge a failed read by p.kind. pushSeq is
// the answer given for whatever sequence number the reader asks about, which lets one byte string
// be read both as an acknowledgement and as something else.
RoomPacket Read(const std::string& hex, bool pushSeq = false) {
  RoomPacket p;
  ReadRoomPacket(
      Hex(hex), RoomPacketClasses(), [pushSeq](uint32_t, bool) { return pushSeq; }, p);
  return p;
}

TEST(RoomServerVectorsTest, ReadsBinaryRequests) {
  // The length 0x1F counts the whole packet, with the opening 02 and the closing 03: 9 bytes
  // through the sub-command, 8 of tinyId, 4 of room, 4 of location, 1 signature length, 2 of
  // signature, 2 of body and the closing byte make 31.
  const RoomPacket p =
      Read("02 00 1F 01 02 03 04 00 11 " + kTiny + " 00 00 03 E9 00 00 00 07 02 AB CD DE AD 03");
  EXPECT_EQ(RoomPacketKind::kRequest, p.kind);
  EXPECT_EQ(0x01020304u, p.seq);
  EXPECT_EQ(0x11u, p.subCmd);
  EXPECT_EQ(0x1122334455667788ull, p.tinyId);
  EXPECT_EQ(1001u, p.roomId);
  EXPECT_EQ(7u, p.location);
  EXPECT_EQ("AB CD", ToHex(p.signature));
  EXPECT_EQ("DE AD", ToHex(p.body));
  // A signature length past the end cannot be read.
  EXPECT_EQ(RoomPacketKind::kUndecodable,
            Read("02 00 1F 01 02 03 04 00 11 " + kTiny + " 00 00 03 E9 00 00 00 07 09 AB CD 03").kind);
}

TEST(RoomServerVectorsTest, WritesResponsesTheClientReads) {
  // Unlike a request, a response carries no room or location: the result follows tinyId, then a
  // text with a two-byte length, here 00 02 6F 6B for "ok", then the body.
  const std::vector<uint8_t> r =
      EncodeRoomResponse(0x01020304, 0x12, 0x1122334455667788ull, 5, "ok", Hex("BE EF"));
  EXPECT_EQ(HexText("02 00 1C 01 02 03 04 00 12 " + kTiny + " 00 00 00 05 00 02 6F 6B BE EF 03"), ToHex(r));
  // An empty text still writes its length 00 00, so the smallest response is 9 + 8 + 4 + 2 + 1 =
  // 24 bytes, 0x18.
  EXPECT_EQ(HexText("02 00 18 00 00 00 09 00 12 " + kTiny + " 00 00 00 00 00 00 03"),
            ToHex(EncodeRoomResponse(9, 0x12, 0x1122334455667788ull, 0, "", {})));
}

TEST(RoomServerVectorsTest, PushesAndTheirAcknowledgements) {
  EXPECT_EQ(HexText("02 00 18 00 00 00 05 00 19 " + kTiny + " 00 00 03 E9 01 02 03"),
            ToHex(EncodeRoomPush(5, 0x19, 0x1122334455667788ull, 1001, Hex("01 02"))));
  // With no body, 9 header bytes, 8 of tinyId, 4 of room and the closing byte remain, which is 22.
  EXPECT_EQ(22u, EncodeRoomPush(5, 0x19, 1, 1, {}).size());

  // After location 7 come four bytes of result, 00 00 00 01, and then the body AA. Where a request
  // has its signature length, an acknowledgement has the first byte of the result.
  const std::string ack =
      "02 00 1F 00 00 00 05 00 1A " + kTiny + " 00 00 03 E9 00 00 00 07 00 00 00 01 AA 03";
  const RoomPacket p = Read(ack, /*pushSeq=*/true);
  EXPECT_EQ(RoomPacketKind::kPushAck, p.kind);
  EXPECT_EQ(5u, p.seq);
  EXPECT_EQ(0x1Au, p.subCmd);
  EXPECT_EQ(7u, p.location);
  EXPECT_TRUE(p.hasResult);
  EXPECT_EQ(1, p.result);
  EXPECT_EQ("AA", ToHex(p.body));
  // The same bytes with a sequence the server never pushed are a request (and do not fit one).
  EXPECT_NE(RoomPacketKind::kPushAck, Read(ack, false).kind);
}

TEST(RoomServerVectorsTest, ReliableUdpAndStreamPacketsBySubCommand) {
  // The eight bytes that hold tinyId elsewhere are split here: the first four repeat the sequence
  // 0A0B0C0D and only the low four, 55667788, are left for tinyId.
  const RoomPacket v1 = Read(
      "02 00 23 0A 0B 0C 0D 00 A1 0A 0B 0C 0D 55 66 77 88 00 00 03 E9 00 00 00 07 12 34 00 01 12 34 01 02 03 "
      "03");
  EXPECT_EQ(RoomPacketKind::kUdtV1, v1.kind);
  EXPECT_EQ(0x0A0B0C0Du, v1.seqRepeat);
  EXPECT_EQ(0x55667788u, v1.tinyId);
  EXPECT_EQ(0x00011234u, v1.sendTime);
  EXPECT_EQ("01 02 03", ToHex(v1.body));

  // The extension has a two-byte length in front of it: 00 06 takes 00 01 00 02 AB CD and leaves
  // EE as the body.
  const RoomPacket v2 = Read(
      "02 00 32 0A 0B 0C 0D 01 A1 11 22 33 44 55 66 77 88 00 00 03 E9 00 00 00 07 12 34 "
      "00 00 00 01 00 01 12 34 01 00 00 00 09 00 06 00 01 00 02 AB CD EE 03");
  EXPECT_EQ(RoomPacketKind::kUdtV2, v2.kind);
  EXPECT_EQ(9u, v2.counter);
  EXPECT_EQ(1, v2.streamType);
  EXPECT_EQ("00 01 00 02 AB CD", ToHex(v2.extension));
  EXPECT_EQ("EE", ToHex(v2.body));

  const RoomPacket s =
      Read("02 00 1F 00 00 00 01 00 17 " + kTiny + " 00 00 03 E9 00 00 00 07 00 01 12 34 5A 03");
  EXPECT_EQ(RoomPacketKind::kStream, s.kind);
  EXPECT_EQ("5A", ToHex(s.body));
  EXPECT_EQ(0x00011234u, s.sendTime);

  // 7E is neither of the opening bytes used above and below, 02 and 28, and the empty input has no
  // first byte to look at; both must end as a kind, not as a read past the end.
  EXPECT_EQ(RoomPacketKind::kUndecodable, Read("7E 00 00").kind);
  EXPECT_EQ(RoomPacketKind::kUndecodable, Read("").kind);
}

TEST(RoomServerVectorsTest, WritesTheMinimalEnterReplyByteForByte) {
  // The two lengths after 28 cover head and body only: 0x0C is 12 and 0x0B is 11, so the packet is
  // 9 + 12 + 11 + 1 = 33 bytes. In the head, B4 24 is the varint of 0x1234 and 8A 02 that of
  // 0x10A. The final 58 00 is field 11 with the result, written even though it is zero.
  RoomPBHead head;
  head.seq = 0x1234;
  head.subCmd = 0x10A;
  head.result = 0;
  EXPECT_EQ(HexText("28 00 00 00 0C 00 00 00 0B 08 01 12 08 08 B4 24 10 8A 02 58 00 "
                    "0A 09 10 E9 07 20 07 28 00 70 01 29"),
            ToHex(EncodeRoomPBPacket(head, Hex("0A 09 10 E9 07 20 07 28 00 70 01"))));
}

TEST(RoomServerVectorsTest, ReadsProtocolMessageHeadsWithTheirPresence) {
  using sigtest::Bytes;
  using sigtest::Field;
  // Fields 4 and 5 are zero and field 6 is empty on purpose: presence has to come from the tag
  // being there, not from a value other than the default.
  const std::string access = Field(1, 0x1234) + Field(2, 0x403) + Field(3, 9) + Field(4, 0) + Field(5, 0) +
                             Bytes(6, "") + Field(7, 12) + Field(8, 0x0290000A) +
                             Bytes(31, Field(1, 30) + Field(3, 32));
  const std::string head = Field(1, 1) + Bytes(2, access);
  // The zero bytes are added as counted strings because a literal would end at its first zero. The
  // head length is written as one byte, so the head must stay below 256 bytes; here it is 32.
  std::string bytes = "\x28" + std::string(3, '\0') + static_cast<char>(head.size()) + std::string(3, '\0') +
                      "\x01" + head + "\x08\x29";
  RoomPacket p;
  ASSERT_TRUE(ReadRoomPacket(
      std::vector<uint8_t>(bytes.begin(), bytes.end()), RoomPacketClasses(),
      [](uint32_t, bool) { return false; }, p));
  EXPECT_EQ(RoomPacketKind::kPB, p.kind);
  for (int n = 1; n <= 8; ++n) EXPECT_TRUE(p.HasAccessField(n)) << n;
  // Field 11 is where the reply above carries its result; it was not put into this head, so it
  // must read as absent.
  EXPECT_FALSE(p.HasAccessField(11));
  EXPECT_TRUE(p.HasAccessField(31));
  EXPECT_EQ(0x1234u, p.seq);
  EXPECT_EQ(0x403u, p.subCmd);
  EXPECT_EQ(12u, p.terminalType);
  EXPECT_EQ(0x0290000Au, p.sdkVersion);
  // Field n of the nested message sets bit n - 1 of the mask and fills extValues[n - 1]: fields 1
  // and 3 give 1 + 4 = 5 and the indexes 0 and 2.
  EXPECT_EQ(5u, p.extMask);
  EXPECT_EQ(30u, p.extValues[0]);
  EXPECT_EQ(32u, p.extValues[2]);
  EXPECT_EQ("08", ToHex(p.body));
  // A sequence the server pushed makes the packet an acknowledgement.
  ASSERT_TRUE(ReadRoomPacket(
      std::vector<uint8_t>(bytes.begin(), bytes.end()), RoomPacketClasses(),
      [](uint32_t seq, bool pb) { return pb && seq == 0x1234; }, p));
  EXPECT_EQ(RoomPacketKind::kPBPushAck, p.kind);
  // The server is stricter than the client: a body length with its top bit set is not read.
  bytes[5] = static_cast<char>(0x80);
  // Offset 5 is the high byte of the body length, so the length now reads 0x80000001, which would
  // be negative as a signed 32-bit number.
  EXPECT_FALSE(ReadRoomPacket(
      std::vector<uint8_t>(bytes.begin(), bytes.end()), RoomPacketClasses(),
      [](uint32_t, bool) { return false; }, p));
}

}  // namespace
