// The loopback room server on real loopback sockets: it cuts TCP by the room rule, takes one UDP
// datagram as one packet, records what it got, answers by script, pushes and closes.
#include "tools/testservice/room/room_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signalling/support/cut_cases.h"
#include "signalling/support/hex.h"
#include "signalling/support/loopback_client.h"

namespace {

using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomPBHead;
using nskyz::testservice::RoomPeerEvent;
using nskyz::testservice::RoomPeerEventKind;
using nskyz::testservice::RoomReply;
using nskyz::testservice::RoomServer;
using nskyz::testservice::RoomTransport;
using sigtest::CutCase;
using sigtest::Hex;
using sigtest::HexText;
using sigtest::LoopbackSocket;
using sigtest::ToHex;

// The id 0x1122334455667788 as it stands in a binary packet, high byte first.
const std::string kTiny = "11 22 33 44 55 66 77 88";
// The length 0x001F counts all 31 bytes, the opening 02 and closing 03 included. Sequence 01020304
// and sub-command 0x11 follow it, and 0x03E9 is room 1001.
const std::string kRequest =
    "02 00 1F 01 02 03 04 00 11 " + kTiny + " 00 00 03 E9 00 00 00 07 02 AB CD DE AD 03";
// A protocol-message request 0x403 (sequence 0x1234) with head fields 1 and 2 only.
const std::string kPBRequest = "28 00 00 00 0A 00 00 00 05 08 01 12 06 08 B4 24 10 83 08 C2 02 02 08 00 29";

class RoomServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  // The id of the n-th peer (1-based) that connected.
  int PeerId(size_t n = 1) {
    EXPECT_TRUE(server_.WaitForPeerEvent(RoomPeerEventKind::kConnected, n));
    size_t seen = 0;
    for (const RoomPeerEvent& e : server_.PeerEvents()) {
      // Only connects raise the count, so close events recorded in between do not shift n. The
      // result is 0 when the wait failed.
      if (e.kind == RoomPeerEventKind::kConnected && ++seen == n) return e.peer;
    }
    return 0;
  }

  RoomServer server_;
};

TEST_F(RoomServerTest, AnswersBinaryAndProtocolMessageRequestsByScript) {
  server_.SetScript(0x11, [](RoomReply& r) { r.Respond(0, Hex("00 00 00 00")); });
  server_.SetScript(0x403, [](RoomReply& r) { r.RespondPB(0, Hex("C2 02 02 08 01")); });
  LoopbackSocket client;
  ASSERT_TRUE(client.ConnectTcp(server_.TcpPort()));
  std::vector<uint8_t> both = Hex(kRequest);
  const std::vector<uint8_t> pb = Hex(kPBRequest);
  // 31 and 25 bytes leave in one write, so the server has to find the boundary itself, between two
  // different framings.
  both.insert(both.end(), pb.begin(), pb.end());
  ASSERT_TRUE(client.Send(both));  // two packets in one write

  std::vector<uint8_t> reply;
  ASSERT_TRUE(client.Recv(reply, 28));
  // The reply repeats the sequence and raises the sub-command by one, 0x11 to 0x12. Its length
  // 0x1C is 28: 24 bytes of framing and fields plus the 4-byte body.
  EXPECT_EQ(HexText("02 00 1C 01 02 03 04 00 12 " + kTiny + " 00 00 00 00 00 00 00 00 00 00 03"),
            ToHex(reply));
  ASSERT_TRUE(client.Recv(reply, 27));
  // Here 84 08 is the varint for 0x404, the request's 0x403 plus one, and 58 00 is head field 11,
  // the result, with value 0. The size is 9 + 12 + 5 + 1 = 27.
  EXPECT_EQ(HexText("28 00 00 00 0C 00 00 00 05 08 01 12 08 08 B4 24 10 84 08 58 00 C2 02 02 08 01 29"),
            ToHex(reply));

  ASSERT_TRUE(server_.WaitForPackets(2));
  const std::vector<RoomPacket> got = server_.Received();
  EXPECT_EQ(RoomPacketKind::kRequest, got[0].kind);
  EXPECT_EQ(0x11u, got[0].subCmd);
  EXPECT_EQ(HexText(kRequest), ToHex(got[0].raw));
  EXPECT_EQ(RoomPacketKind::kPB, got[1].kind);
  EXPECT_EQ(0x403u, got[1].subCmd);
  EXPECT_EQ(0x1234u, got[1].seq);
  EXPECT_EQ(RoomTransport::kTcp, got[1].transport);
}

TEST_F(RoomServerTest, CutsTheStreamByTheRoomRule) {
  // Packets and framing closes are counted separately because one server records them for all
  // cases. The final check then shows that the closed connections left no packet behind.
  size_t recorded = 0;
  size_t framingCloses = 0;
  for (const CutCase& c : sigtest::CutCases()) {
    SCOPED_TRACE(c.what);
    LoopbackSocket client;
    ASSERT_TRUE(client.ConnectTcp(server_.TcpPort()));
    ASSERT_TRUE(client.Send(c.bytes));
    if (c.outcome == CutCase::kNothingYet) {
      // The rest of the 64-byte packet completes it: the first 8 bytes were not taken alone.
      ASSERT_TRUE(client.Send(std::vector<uint8_t>(56, 0x5A)));
      ASSERT_TRUE(server_.WaitForPackets(++recorded));
      EXPECT_EQ(64u, server_.Received().back().raw.size());
    } else if (c.outcome == CutCase::kPacket) {
      ASSERT_TRUE(server_.WaitForPackets(++recorded));
      EXPECT_EQ(c.length, server_.Received().back().raw.size());
    } else {
      EXPECT_TRUE(client.WaitClosed());
      EXPECT_TRUE(server_.WaitForPeerEvent(RoomPeerEventKind::kClosedForFraming, ++framingCloses));
    }
  }
  EXPECT_EQ(recorded, server_.Received().size());
}

TEST_F(RoomServerTest, UdpDatagramIsOnePacket) {
  server_.SetScript(0x1A1, [](RoomReply& r) {
    std::vector<uint8_t> echo = r.packet().raw;
    // Bytes 7 and 8 hold the sub-command, after the opening byte, two length bytes and four
    // sequence bytes.
    echo[8] = 0xA2;  // 0x1A2
    r.Send(echo);
  });
  const std::vector<uint8_t> v2 =
      Hex("02 00 32 0A 0B 0C 0D 01 A1 11 22 33 44 55 66 77 88 00 00 03 E9 00 00 00 07 12 34 "
          "00 00 00 01 00 01 12 34 01 00 00 00 09 00 06 00 01 00 02 AB CD EE 03");
  LoopbackSocket client;
  ASSERT_TRUE(client.OpenUdp(server_.UdpPort()));
  ASSERT_TRUE(client.Send(v2));
  // No script is set for this request's sub-command 0x11, so the echo is the one reply to expect.
  ASSERT_TRUE(client.Send(Hex(kRequest)));
  std::vector<uint8_t> echo;
  // Size 0 takes the next datagram whatever its length; the length is checked afterwards.
  ASSERT_TRUE(client.Recv(echo, 0));
  EXPECT_EQ(v2.size(), echo.size());
  EXPECT_EQ(0xA2, echo[8]);
  ASSERT_TRUE(server_.WaitForPackets(2));
  const std::vector<RoomPacket> got = server_.Received();
  EXPECT_EQ(RoomPacketKind::kUdtV2, got[0].kind);
  EXPECT_EQ(RoomTransport::kUdp, got[0].transport);
  EXPECT_EQ(RoomPacketKind::kRequest, got[1].kind);
  EXPECT_EQ(got[0].peer, got[1].peer) << "one sender address is one peer";
}

TEST_F(RoomServerTest, PushesAndKnowsTheirAcknowledgements) {
  LoopbackSocket client;
  ASSERT_TRUE(client.ConnectTcp(server_.TcpPort()));
  const int peer = PeerId();
  const uint32_t seq = server_.Push(peer, 0x62, 0x1122334455667788ull, 1001, Hex("06"));
  // Push sequences start at a fixed floor, and it is by the sequence that the server recognises an
  // acknowledgement.
  ASSERT_GE(seq, RoomServer::kFirstPushSeq);
  std::vector<uint8_t> push;
  ASSERT_TRUE(client.Recv(push, 23));
  char seqHex[16];
  // Eight digits with leading zeros give the four sequence bytes; HexText brings them into the
  // spacing that ToHex prints.
  snprintf(seqHex, sizeof seqHex, "%08X", seq);
  EXPECT_EQ(HexText("02 00 17 " + std::string(seqHex) + " 00 62 " + kTiny + " 00 00 03 E9 06 03"),
            ToHex(push));

  // The client acknowledges with the push's sequence.
  std::vector<uint8_t> ack =
      Hex("02 00 22 00 00 00 00 00 63 " + kTiny + " 00 00 03 E9 00 00 00 07 00 00 00 01 00 00 00 00 03");
  // The sequence sits at bytes 3 to 6 in both packets, so the four zeros in the template are
  // replaced by the push's own number.
  for (int i = 0; i < 4; ++i) ack[3 + i] = push[3 + i];
  ASSERT_TRUE(client.Send(ack));

  RoomPBHead head;
  head.subCmd = 0x11B;
  head.tinyId = 0x1122334455667788ull;
  head.roomId = 1001;
  const uint32_t pbSeq = server_.PushPB(peer, head, Hex("22 00"));
  // Binary and protocol-message pushes draw on one rising sequence, so an acknowledgement cannot
  // fit both.
  ASSERT_GT(pbSeq, seq);
  std::vector<uint8_t> pbPush;
  ASSERT_TRUE(client.Recv(pbPush, 9));
  // Adds head length, body length and the closing byte. Both lengths are four bytes, high byte
  // first, and the low two suffice for packets this small. A 12-byte head and a 5-byte body would
  // leave 18 bytes after the first 9.
  const size_t rest =
      (size_t{pbPush[4]} | size_t{pbPush[3]} << 8) + (size_t{pbPush[8]} | size_t{pbPush[7]} << 8) + 1;
  std::vector<uint8_t> tail;
  ASSERT_TRUE(client.Recv(tail, rest));

  // A protocol-message acknowledgement with that sequence (head fields 1, 2 and 11).
  const std::string access = sigtest::Field(1, pbSeq) + sigtest::Field(2, 0x11C) + sigtest::Field(11, 0);
  const std::string h = sigtest::Field(1, 1) + sigtest::Bytes(2, access);
  // The pieces are built with explicit lengths because they contain zero bytes, at which a plain
  // literal would end. The head is short enough for its size to fit in one byte.
  const std::string frame = std::string("\x28\0\0\0", 4) + static_cast<char>(h.size()) +
                            std::string("\0\0\0\x02", 4) + h + std::string("\x22\0\x29", 3);
  ASSERT_TRUE(client.Send(std::vector<uint8_t>(frame.begin(), frame.end())));

  ASSERT_TRUE(server_.WaitForPackets(2));
  const std::vector<RoomPacket> got = server_.Received();
  EXPECT_EQ(RoomPacketKind::kPushAck, got[0].kind);
  EXPECT_EQ(seq, got[0].seq);
  EXPECT_EQ(0x63u, got[0].subCmd);
  EXPECT_EQ(1, got[0].result);
  EXPECT_EQ(RoomPacketKind::kPBPushAck, got[1].kind);
  EXPECT_EQ(pbSeq, got[1].seq);
  EXPECT_TRUE(got[1].hasResult);
  // 0 is the answer for a push that was not sent.
  EXPECT_EQ(0u, server_.Push(peer + 100, 0x62, 1, 1, {})) << "unknown peer";
}

// The script closes straight after responding, so a server that dropped its queue on close would
// lose the reply. That reply is 24 bytes long, as its body is empty.
TEST_F(RoomServerTest, ClosesAfterWhatWasQueuedWentOut) {
  server_.SetScript(0x11, [](RoomReply& r) {
    r.Respond(0);
    r.Close();
  });
  LoopbackSocket client;
  ASSERT_TRUE(client.ConnectTcp(server_.TcpPort()));
  ASSERT_TRUE(client.Send(Hex(kRequest)));
  std::vector<uint8_t> reply;
  ASSERT_TRUE(client.Recv(reply, 24));
  EXPECT_TRUE(client.WaitClosed());
  EXPECT_TRUE(server_.WaitForPeerEvent(RoomPeerEventKind::kClosedByServer));

  LoopbackSocket second;
  ASSERT_TRUE(second.ConnectTcp(server_.TcpPort()));
  // The first client's connect is still on record, so the second client is peer number 2.
  const int peer = PeerId(2);
  EXPECT_TRUE(server_.Close(peer));
  EXPECT_TRUE(second.WaitClosed());
  EXPECT_FALSE(server_.Close(peer)) << "already gone";
}

// The first byte 7E starts neither kind of packet (02 or 28). The datagram is still recorded with
// its bytes, but no script sees it, not even the default one.
TEST_F(RoomServerTest, RecordsWhatItCannotReadWithoutAnswering) {
  bool called = false;
  server_.SetDefaultScript([&called](RoomReply&) { called = true; });
  LoopbackSocket client;
  ASSERT_TRUE(client.OpenUdp(server_.UdpPort()));
  ASSERT_TRUE(client.Send(Hex("7E 01 02")));
  ASSERT_TRUE(server_.WaitForPackets(1));
  EXPECT_EQ(RoomPacketKind::kUndecodable, server_.Received()[0].kind);
  EXPECT_EQ("7E 01 02", ToHex(server_.Received()[0].raw));
  // Stopping first settles the matter: a late script call would have set the flag before it is
  // read.
  server_.Stop();
  EXPECT_FALSE(called);
  EXPECT_FALSE(server_.SendRaw(1, Hex("00"))) << "stopped";
}

}  // namespace
