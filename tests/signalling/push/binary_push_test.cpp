// The binary pushes against the loopback room server: each push goes out with the client's tiny id,
// room id and a fresh sequence, its handler decodes it, hands it to the room's sink and only then
// acknowledges it, byte for byte; a body that does not decode is neither handed on nor answered,
// and outside the room nothing is. The multi-part push is joined and its packet comes back through
// the receive path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "signalling/support/hex.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/push_room.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "tools/testservice/room/room_push_codec.h"

namespace {

using nskyz::testservice::EncodeMultiPartBody;
using nskyz::testservice::EncodeRoomPush;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomPeerEvent;
using nskyz::testservice::RoomPeerEventKind;
using nskyz::testservice::RoomServer;
using sigtest::Hex;
using sigtest::ToHex;

class BinaryPushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    sigtest::ReportRecorder::Install();
    server_.SetDefaultScript(RoomServer::AnswerGeneric(0, {1, 2, 3, 4}));
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(rig_.Create(server_.TcpPort(), true));
    room_ = sigtest::NewPushRoom();
    room_->SetProcessor(rig_.processor.get());
    room_->SetMergeTimerTask(timerTask_.task);  // never turned: no part times out meanwhile
    rig_.sink->ForwardPushesTo(room_.get());
    ASSERT_TRUE(rig_.Connect());
    ASSERT_TRUE(server_.WaitForPeerEvent(RoomPeerEventKind::kConnected));
    peer_ = server_.PeerEvents().front().peer;
  }
  void TearDown() override {
    rig_.Destroy();
    rig_.sink->ForwardPushesTo(nullptr);
  }

  // What the client answered to the pushes sent so far has reached the server: it went out before
  // the second marker command, which the server has answered.
  void Settle() {
    ASSERT_TRUE(rig_.RoundTrip());
    ASSERT_TRUE(rig_.RoundTrip());
  }
  uint32_t Push(uint16_t sub, const std::vector<uint8_t>& body) {
    return server_.Push(peer_, sub, sigtest::kSelfTinyId, sigtest::kRoomId, body);
  }
  std::vector<RoomPacket> AcksOf(uint32_t seq) {
    std::vector<RoomPacket> found;
    for (const RoomPacket& p : server_.Received()) {
      if (p.kind == RoomPacketKind::kPushAck && p.seq == seq) found.push_back(p);
    }
    return found;
  }
  // The one acknowledgement of push `seq`: sub-command, result 1, addressed from this client in
  // this room; "" when there is none or more than one.
  std::string AckOf(uint32_t seq, bool wait = true) {
    if (wait) {
      server_.WaitFor([&](const std::vector<RoomPacket>& got, const std::vector<RoomPeerEvent>&) {
        for (const RoomPacket& p : got) {
          if (p.kind == RoomPacketKind::kPushAck && p.seq == seq) return true;
        }
        return false;
      });
    }
    const std::vector<RoomPacket> acks = AcksOf(seq);
    if (acks.size() != 1) return "";
    const RoomPacket& a = acks[0];
    EXPECT_EQ(sigtest::kSelfTinyId, a.tinyId);
    EXPECT_EQ(sigtest::kRoomId, a.roomId);
    EXPECT_EQ(sigtest::kLocation, a.location);
    char head[32];
    snprintf(head, sizeof head, "0x%X result %d body ", a.subCmd, a.result);
    return head + ToHex(a.body);
  }

  // The merge handler's timer task, left unturned; it outlives the room.
  struct IdleTask {
    IdleTask() : task(nskyz::av::XPTaskCreate("idle timers", 0, ethread_priority_middle)) {}
    ~IdleTask() { task->Release(); }
    nskyz::av::CXPTaskBase* task;
  };

  sigtest::SignalTestEnv env_;
  IdleTask timerTask_;
  RoomServer server_;
  sigtest::ProcessorRig rig_;
  AVScopePtr<sigtest::PushRoom> room_;
  int peer_ = 0;
};

TEST_F(BinaryPushTest, KickOutOfElevenBytesReachesTheSinkAndIsAcknowledged) {
  const uint32_t seq = Push(0x62, Hex("01 02 03 04 05 06 06 07 08 09 0A"));
  ASSERT_NE(0u, seq);
  EXPECT_EQ("0x63 result 1 body 00 00 00 00", AckOf(seq));
  EXPECT_EQ(1u, room_->journal.Count("kickout 6"));

  const uint32_t shortSeq = Push(0x62, Hex("01 02 03 04 05 06 06 07 08 09"));
  ASSERT_NE(0u, shortSeq);
  EXPECT_GT(shortSeq, seq);
  Settle();
  EXPECT_EQ("", AckOf(shortSeq, false));
  EXPECT_EQ(1u, room_->journal.Lines().size());
}

TEST_F(BinaryPushTest, NetworkStateEntriesReachTheSinkInWireOrder) {
  // Count 0 and the trailing value: acknowledged, nobody notified.
  const uint32_t empty = Push(0x2D, Hex("00 00 00 00 00 09"));
  EXPECT_EQ("0x2E result 1 body 00 00 00 00", AckOf(empty));
  EXPECT_TRUE(room_->journal.Lines().empty());

  const uint32_t two = Push(0x2D, Hex("00 02"
                                      " 00 00 00 00 00 00 00 0A 00 03 00 00 00 04"
                                      " 00 00 00 00 00 00 00 0B 00 05 00 00 01 00"
                                      " 00 00 00 00"));
  EXPECT_EQ("0x2E result 1 body 00 00 00 00", AckOf(two));
  EXPECT_EQ((std::vector<std::string>{"netstate 0xA 3 4; 0xB 5 256"}), room_->journal.Lines());

  // A count beyond what the body holds: neither.
  const uint32_t cut = Push(0x2D, Hex("00 03 00 00 00 00 00 00 00 0A 00 03 00 00 00 04 00 00 00 00"));
  Settle();
  EXPECT_EQ("", AckOf(cut, false));
  EXPECT_EQ(1u, room_->journal.Lines().size());
}

TEST_F(BinaryPushTest, MemberPushEntriesAreReadChangeKindFirst) {
  const uint32_t seq = Push(0x19, Hex("00 02 00 00 00 09"
                                      " 00 04 00 00 00 00 00 00 00 10 12 03"
                                      " 00 05 00 00 00 00 00 00 00 20 01 00"
                                      " 00 00 00 07"));
  EXPECT_EQ("0x1A result 1 body 00 00 00 00", AckOf(seq));
  EXPECT_EQ((std::vector<std::string>{"members seq 9 count 2: 4 0x10 0x12 3; 5 0x20 0x1 0;"}),
            room_->journal.Lines());
  const uint32_t cut = Push(0x19, Hex("00 02 00 00 00 09 00 04 00 00 00 00 00 00 00 10 12 03 00 00 00 07"));
  Settle();
  EXPECT_EQ("", AckOf(cut, false));
  EXPECT_EQ(1u, room_->journal.Lines().size());
}

TEST_F(BinaryPushTest, OutsideTheRoomNoPushIsHandledOrAcknowledged) {
  room_->SetRoomState(EDWKROOM_REQUESTING);
  const uint32_t kick = Push(0x62, Hex("01 02 03 04 05 06 06 07 08 09 0A"));
  const uint32_t part = Push(0x23, EncodeMultiPartBody(1, 1, 1, {0x02}));
  Settle();
  EXPECT_EQ("", AckOf(kick, false));
  EXPECT_EQ("", AckOf(part, false));
  EXPECT_TRUE(room_->journal.Lines().empty());
}

TEST_F(BinaryPushTest, MultiPartPacketIsJoinedAndEntersTheReceivePath) {
  // The joined packet is a kick-out push of its own, with a sequence the server took for it.
  const uint32_t innerSeq = server_.ReservePushSeq(peer_, false);
  ASSERT_NE(0u, innerSeq);
  const std::vector<uint8_t> inner = EncodeRoomPush(innerSeq, 0x62, sigtest::kSelfTinyId, sigtest::kRoomId,
                                                    Hex("00 00 00 00 00 00 09 00 00 00 00"));
  ASSERT_EQ(33u, inner.size());
  const std::vector<std::vector<uint8_t>> parts = {
      std::vector<uint8_t>(inner.begin(), inner.begin() + 10),
      std::vector<uint8_t>(inner.begin() + 10, inner.begin() + 20),
      std::vector<uint8_t>(inner.begin() + 20, inner.end())};
  const uint32_t seq2 = Push(0x23, EncodeMultiPartBody(0x7001, 3, 2, parts[1]));
  const uint32_t seq3 = Push(0x23, EncodeMultiPartBody(0x7001, 3, 3, parts[2]));
  EXPECT_EQ("0x24 result 1 body 00 00 70 01 00 02 00 00 00 00", AckOf(seq2));
  EXPECT_EQ("0x24 result 1 body 00 00 70 01 00 03 00 00 00 00", AckOf(seq3));
  EXPECT_TRUE(room_->journal.Lines().empty());
  const uint32_t seq1 = Push(0x23, EncodeMultiPartBody(0x7001, 3, 1, parts[0]));
  EXPECT_EQ("0x24 result 1 body 00 00 70 01 00 01 00 00 00 00", AckOf(seq1));
  // The joined packet went through the receive path before the last part was acknowledged.
  EXPECT_EQ((std::vector<std::string>{"merged " + ToHex(inner), "kickout 9"}), room_->journal.Lines());
  EXPECT_EQ("0x63 result 1 body 00 00 00 00", AckOf(innerSeq));
  ASSERT_TRUE(room_->MergeHandler());
  EXPECT_EQ(0u, room_->MergeHandler()->PendingCount());
}

TEST_F(BinaryPushTest, AJoinedMultiPartPushIsDroppedNotJoinedAgain) {
  const uint32_t innerSeq = server_.ReservePushSeq(peer_, false);
  const std::vector<uint8_t> inner = EncodeRoomPush(innerSeq, 0x23, sigtest::kSelfTinyId, sigtest::kRoomId,
                                                    EncodeMultiPartBody(0x7002, 1, 1, {0x02, 0x03}));
  const uint32_t seq = Push(0x23, EncodeMultiPartBody(0x7003, 1, 1, inner));
  EXPECT_EQ("0x24 result 1 body 00 00 70 03 00 01 00 00 00 00", AckOf(seq));
  Settle();
  EXPECT_TRUE(room_->journal.Lines().empty());
  EXPECT_EQ("", AckOf(innerSeq, false));
  EXPECT_EQ(1, env_.CountLog("MergePacket dropped: the joined packet is a multi-part push itself"));
}

}  // namespace
