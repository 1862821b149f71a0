// A burst of UDP media packets, more than the room server reads at once: every packet is
// acknowledged to its sender and relayed to the other member, each stream in the order it was sent.
#include <gtest/gtest.h>

#include <vector>

#include "signalling/support/loopback_client.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_server.h"
#include "tools/testservice/room/room_udp_batch.h"

namespace {

using nskyz::testservice::EncodeRoomUdtPacket;
using nskyz::testservice::RoomServer;
using nskyz::testservice::RoomUdpBatch;
using nskyz::testservice::RoomUdtHeader;
using sigtest::LoopbackSocket;

constexpr uint32_t kRoom = 4321;

std::vector<uint8_t> Media(uint64_t tinyId, uint32_t seq) {
  RoomUdtHeader head;
  head.subCmd = nskyz::testservice::kRoomMediaSubCmd;
  head.seq = seq;
  head.tinyId = tinyId;
  head.roomId = kRoom;
  head.sendTime = 1000 + seq;
  head.streamType = 1;
  head.counter = seq;
  return EncodeRoomUdtPacket(head, {}, std::vector<uint8_t>(40, static_cast<uint8_t>(seq)));
}

uint16_t SubCmd(const std::vector<uint8_t>& b) { return static_cast<uint16_t>((b[7] << 8) | b[8]); }
uint32_t Seq(const std::vector<uint8_t>& b) {
  return (uint32_t{b[3]} << 24) | (uint32_t{b[4]} << 16) | (uint32_t{b[5]} << 8) | b[6];
}

TEST(RoomUdpBurstTest, EveryPacketOfABurstIsAcknowledgedAndRelayedInOrder) {
  RoomServer server;
  nskyz::testservice::ServeRoomMedia(server, 1);
  ASSERT_TRUE(server.Start());
  LoopbackSocket sender;
  LoopbackSocket partner;
  ASSERT_TRUE(sender.OpenUdp(server.UdpPort()));
  ASSERT_TRUE(partner.OpenUdp(server.UdpPort()));
  // The partner joins the room with a packet of its own.
  ASSERT_TRUE(partner.Send(Media(2, 1)));
  std::vector<uint8_t> got;
  ASSERT_TRUE(partner.Recv(got, 0));
  ASSERT_GE(got.size(), 9u);
  EXPECT_EQ(nskyz::testservice::kRoomMediaAckSubCmd, SubCmd(got));

  const uint32_t count = 3 * RoomUdpBatch::kSlots + 5;
  for (uint32_t seq = 1; seq <= count; ++seq) ASSERT_TRUE(sender.Send(Media(1, seq)));
  for (uint32_t seq = 1; seq <= count; ++seq) {
    ASSERT_TRUE(sender.Recv(got, 0)) << seq;
    ASSERT_GE(got.size(), 9u);
    EXPECT_EQ(nskyz::testservice::kRoomMediaAckSubCmd, SubCmd(got));
    EXPECT_EQ(seq, Seq(got));
    ASSERT_TRUE(partner.Recv(got, 0)) << seq;
    ASSERT_GE(got.size(), 9u);
    EXPECT_EQ(nskyz::testservice::kRoomMediaRelaySubCmd, SubCmd(got));
    EXPECT_EQ(seq, Seq(got));
  }
  EXPECT_TRUE(server.WaitForPackets(count + 1));
  server.Stop();
}

}  // namespace
