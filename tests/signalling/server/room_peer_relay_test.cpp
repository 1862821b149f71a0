// The loopback room server's peer-data relay between two members on real sockets: the sender gets
// its 0x200, the message goes on as push 0x199 stamped in field 5 with the server's time, to the
// listed receivers or, for delivery flag 2, to everybody else in the room.
#include "tools/testservice/room/room_peer_relay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/support/loopback_client.h"
#include "tools/testservice/room/room_packet.h"
#include "tools/testservice/room/room_pb_packet.h"
#include "tools/testservice/room/room_server.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPBHead;
using nskyz::testservice::RoomServer;
using sigtest::LoopbackSocket;

constexpr uint32_t kRoom = 9;
constexpr uint32_t kPeerData = 0x199;

std::vector<uint8_t> Request(uint32_t seq, uint32_t subCmd, uint64_t tinyId, const std::vector<uint8_t>& body) {
  RoomPBHead head;
  head.seq = seq;
  head.subCmd = subCmd;
  head.tinyId = tinyId;
  head.roomId = kRoom;
  return nskyz::testservice::EncodeRoomPBPacket(head, body);
}

std::vector<uint8_t> PeerData(uint32_t flag, std::vector<uint64_t> to, const std::string& text) {
  access::GroupVideoBodyReq req;
  access::C2CSignalTransferReq* signal = req.mutable_c2c_signal_transfer_req();
  signal->set_event_id(flag);
  for (uint64_t id : to) signal->add_dst_tiny_ids(id);
  signal->set_random(5);
  signal->set_payload(text);
  const std::string bytes = req.SerializeAsString();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// One protocol-message packet off the stream: '(' head length, body length, head, body ')'.
bool ReadPacket(LoopbackSocket& s, RoomPacket& out, int timeoutMs = 5000) {
  std::vector<uint8_t> start;
  if (!s.Recv(start, 9, timeoutMs) || start[0] != '(') return false;
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(start[at]) << 24 | static_cast<uint32_t>(start[at + 1]) << 16 |
           static_cast<uint32_t>(start[at + 2]) << 8 | start[at + 3];
  };
  std::vector<uint8_t> rest;
  if (!s.Recv(rest, word(1) + word(5) + 1, timeoutMs)) return false;
  start.insert(start.end(), rest.begin(), rest.end());
  return nskyz::testservice::DecodeRoomPBPacket(start, out);
}

class RoomPeerRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.SetScript(kPeerData, nskyz::testservice::RelayPeerData([] { return uint64_t{777000}; }));
    ASSERT_TRUE(server_.Start());
    // Each member names itself and its room with a packet nobody answers.
    for (auto* member : {&a_, &b_, &c_}) ASSERT_TRUE(member->ConnectTcp(server_.TcpPort()));
    ASSERT_TRUE(a_.Send(Request(1, 0x403, 161, {})));
    ASSERT_TRUE(b_.Send(Request(1, 0x403, 178, {})));
    ASSERT_TRUE(c_.Send(Request(1, 0x403, 190, {})));
    ASSERT_TRUE(server_.WaitForPackets(3));
  }

  RoomServer server_;
  LoopbackSocket a_, b_, c_;
};

TEST_F(RoomPeerRelayTest, RelaysToTheReceiversOrToEverybodyStamped) {
  ASSERT_TRUE(a_.Send(Request(2, kPeerData, 161, PeerData(1, {178}, "to b"))));
  RoomPacket packet;
  ASSERT_TRUE(ReadPacket(a_, packet));
  EXPECT_EQ(0x200u, packet.subCmd) << "the sender's answer";
  ASSERT_TRUE(ReadPacket(b_, packet));
  EXPECT_EQ(kPeerData, packet.subCmd);
  access::GroupVideoBodyReq got;
  ASSERT_TRUE(got.ParseFromArray(packet.body.data(), static_cast<int>(packet.body.size())));
  EXPECT_EQ("to b", got.c2c_signal_transfer_req().payload());
  EXPECT_EQ(777000u, got.c2c_signal_transfer_req().field_5());

  // To everybody: the receiver list says nothing; the sender does not get its own message.
  ASSERT_TRUE(a_.Send(Request(3, kPeerData, 161, PeerData(2, {0}, "to all"))));
  ASSERT_TRUE(ReadPacket(a_, packet));
  EXPECT_EQ(0x200u, packet.subCmd);
  // c's first packet is this one: it never got the message for b (one ordered stream).
  for (auto* member : {&b_, &c_}) {
    ASSERT_TRUE(ReadPacket(*member, packet));
    ASSERT_TRUE(got.ParseFromArray(packet.body.data(), static_cast<int>(packet.body.size())));
    EXPECT_EQ("to all", got.c2c_signal_transfer_req().payload());
    EXPECT_EQ(777000u, got.c2c_signal_transfer_req().field_5());
  }
  EXPECT_EQ(5u, server_.Received().size()) << "the three namings and the two messages";
}

}  // namespace
