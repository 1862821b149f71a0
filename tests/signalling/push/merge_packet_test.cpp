// The multi-part push handler on its own: parts handed to it as the codec reads them, its timer on
// a task the test turns by hand with a clock it moves, and the joined packets its sink receives.
// What goes on the wire and back into the receive path is in binary_push_test.cpp.
#include "signalling/push/sc0x23_0x24.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signalling/support/hex.h"
#include "signalling/support/records.h"
#include "signalling/support/signal_test_env.h"
#include "support/thread_test_support.h"

namespace {

using nskyz::av::CScopePtr;
using Sc0x23_0x24::CScPushHandler;
using Sc0x23_0x24::tagDataRecv;
using Sc0x23_0x24::tagDataReply;
using sigtest::ToHex;

class JoinedSink : public Sc0x23_0x24::IMergePacketSink {
 public:
  void OnNotify(const uint8_t* data, uint32_t length) override { joined.push_back(ToHex(data, length)); }
  std::vector<std::string> joined;  // the test thread only: the handler runs there
};

class MergePacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    task_ = nskyz::av::XPTaskCreate("merge timer", 0, ethread_priority_middle);
    task_->SetTickSource(clock_.Source());
    handler_.Attach(new CScPushHandler());
    handler_->SetTimerTask(task_);
    sink_.Attach(new JoinedSink());
    handler_->SetSink(sink_.get());
  }
  void TearDown() override {
    handler_.reset();
    while (task_->Eachloop()) {
    }
    task_->Release();
  }

  // Hands one part to the handler; whether it asked for an acknowledgement, and with what.
  bool Part(uint32_t seq, uint16_t total, uint16_t index, const std::vector<uint8_t>& bytes,
            std::string* ack = nullptr) {
    auto part = sigtest::Make<tagDataRecv>();
    part->dwSeq = seq;
    part->wTotal = total;
    part->wIndex = index;
    if (!bytes.empty()) part->bufPart.assign(bytes.data(), static_cast<int>(bytes.size()));
    auto reply = sigtest::Make<tagDataReply>();
    const bool accepted = handler_->HandleRecvData(part.Get(), reply.Get());
    if (ack != nullptr) {
      *ack = std::to_string(reply->wSubCmd) + " " + std::to_string(reply->dwResult) + " " +
             std::to_string(reply->dwSeq) + " " + std::to_string(reply->wIndex) + " " +
             std::to_string(reply->dwValue);
    }
    return accepted;
  }
  // One second on the clock and every turn that is then due; whether a timer call ran.
  bool Tick() {
    clock_.Advance(Sc0x23_0x24::kTimerPeriodMs);
    bool ran = false;
    while (task_->Eachloop()) ran = true;
    return ran;
  }

  sigtest::SignalTestEnv env_;
  kyz_test::FakeClock clock_;
  nskyz::av::CXPTaskBase* task_ = nullptr;
  AVScopePtr<CScPushHandler> handler_;
  AVScopePtr<JoinedSink> sink_;
};

TEST_F(MergePacketTest, PartsOutOfOrderAreJoinedOnceInIndexOrderAndEachIsAcknowledged) {
  std::string ack;
  ASSERT_TRUE(Part(9, 3, 2, {0x22}, &ack));
  EXPECT_EQ("36 1 9 2 0", ack);  // 0x24, result 1, the part's number and index
  ASSERT_TRUE(Part(9, 3, 3, {0x33, 0x34}, &ack));
  EXPECT_EQ("36 1 9 3 0", ack);
  EXPECT_TRUE(sink_->joined.empty());
  EXPECT_EQ(1u, handler_->PendingCount());
  ASSERT_TRUE(Part(9, 3, 1, {0x11}, &ack));
  EXPECT_EQ("36 1 9 1 0", ack);
  EXPECT_EQ((std::vector<std::string>{"11 22 33 34"}), sink_->joined);
  EXPECT_EQ(0u, handler_->PendingCount());
  EXPECT_EQ(1, env_.CountLog("MergePacket[dwSeq = 9] Recv Part[1] - Complete:3/3"));
  // Nothing waits: the timer was stopped.
  EXPECT_FALSE(Tick());
}

TEST_F(MergePacketTest, APacketOfOnePartNeverWaitsAndStartsNoTimer) {
  ASSERT_TRUE(Part(4, 1, 1, {0xAB}));
  EXPECT_EQ((std::vector<std::string>{"AB"}), sink_->joined);
  EXPECT_EQ(0u, handler_->PendingCount());
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Tick());
}

TEST_F(MergePacketTest, IndicesCountedFromZeroCompleteByCountAndAreDropped) {
  ASSERT_TRUE(Part(5, 2, 0, {0x01}));
  ASSERT_TRUE(Part(5, 2, 1, {0x02}));
  EXPECT_TRUE(sink_->joined.empty());
  EXPECT_EQ(0u, handler_->PendingCount());
  EXPECT_EQ(1, env_.CountLog("AV_ASSERT_NO_MESSAGE"));
}

TEST_F(MergePacketTest, APartWithAnotherTotalIsAcknowledgedAndIgnored) {
  ASSERT_TRUE(Part(6, 2, 1, {0x01}));
  EXPECT_TRUE(Part(6, 3, 2, {0xEE}));
  EXPECT_EQ(1u, handler_->PendingCount());
  EXPECT_TRUE(sink_->joined.empty());
  // A repeated index replaces the part held; a part of length 0 counts and adds nothing.
  ASSERT_TRUE(Part(6, 2, 1, {0x0A}));
  ASSERT_TRUE(Part(6, 2, 2, {}));
  EXPECT_EQ((std::vector<std::string>{"0A"}), sink_->joined);
}

TEST_F(MergePacketTest, PendingPacketsAgeApartAndTheFourthTickDropsOne) {
  ASSERT_TRUE(Part(1, 2, 1, {0x01}));
  EXPECT_TRUE(Tick());  // life 3
  EXPECT_TRUE(Tick());  // life 2
  clock_.Advance(500);
  ASSERT_TRUE(Part(2, 2, 1, {0x02}));  // two wait now: the timer runs on as it was
  EXPECT_EQ(2u, handler_->PendingCount());
  clock_.Advance(500);
  EXPECT_TRUE(task_->Eachloop());  // third tick: 1 and 3
  EXPECT_EQ(2u, handler_->PendingCount());
  EXPECT_TRUE(Tick());  // fourth tick of the first packet
  EXPECT_EQ(1u, handler_->PendingCount());
  ASSERT_TRUE(Part(1, 2, 2, {0x11}));  // the first packet is gone: this part begins a new one
  EXPECT_EQ(2u, handler_->PendingCount());
  ASSERT_TRUE(Part(2, 2, 2, {0x22}));
  EXPECT_EQ((std::vector<std::string>{"02 22"}), sink_->joined);
  EXPECT_EQ(1u, handler_->PendingCount());
}

TEST_F(MergePacketTest, EveryPartPostponesTheTickWhileOnePacketWaits) {
  ASSERT_TRUE(Part(3, 3, 1, {0x01}));
  clock_.Advance(900);
  EXPECT_FALSE(task_->Eachloop());
  ASSERT_TRUE(Part(3, 3, 2, {0x02}));  // restarts the timer: next tick 1000 ms from now
  clock_.Advance(900);
  EXPECT_FALSE(task_->Eachloop());
  clock_.Advance(100);
  EXPECT_TRUE(task_->Eachloop());
}

TEST_F(MergePacketTest, AJoinedPacketThatIsAMultiPartPushItselfIsDropped) {
  // A binary packet whose sub-command (bytes 7 and 8) is 0x23.
  const std::vector<uint8_t> nested =
      sigtest::Hex("02 00 16 00 01 00 09 00 23 00 00 00 00 00 00 00 01 00 00 03 E9 03");
  ASSERT_TRUE(Part(8, 1, 1, nested));
  EXPECT_TRUE(sink_->joined.empty());
  EXPECT_EQ(1, env_.CountLog("MergePacket dropped: the joined packet is a multi-part push itself"));
}

TEST_F(MergePacketTest, WaitingPacketsAndTheirBytesAreBounded) {
  const std::vector<uint8_t> big(0xFFFF, 0x5A);
  // A packet that, joined, would not fit a room packet is dropped with the part that shows it.
  const uint16_t total = 20;
  for (uint16_t index = 1; index <= 16; ++index) ASSERT_TRUE(Part(100, total, index, big));
  EXPECT_EQ(1u, handler_->PendingCount());
  EXPECT_TRUE(Part(100, total, 17, big));
  EXPECT_EQ(0u, handler_->PendingCount());
  EXPECT_EQ(1, env_.CountLog("MergePacket[dwSeq = 100] dropped: the joined packet would exceed"));
  // A replaced part counts once.
  ASSERT_TRUE(Part(101, 17, 1, big));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Part(101, 17, 2, big));
  EXPECT_EQ(1u, handler_->PendingCount());

  // At most kMaxPendingPackets packets wait.
  for (uint32_t seq = 200; handler_->PendingCount() < Sc0x23_0x24::kMaxPendingPackets; ++seq) {
    ASSERT_TRUE(Part(seq, 2, 1, {0x01}));
  }
  EXPECT_TRUE(Part(999, 2, 1, {0x01}));
  EXPECT_EQ(Sc0x23_0x24::kMaxPendingPackets, handler_->PendingCount());
  EXPECT_EQ(1, env_.CountLog("MergePacket[dwSeq = 999] dropped"));
  // A packet already waiting still completes.
  ASSERT_TRUE(Part(200, 2, 2, {0x02}));
  EXPECT_EQ((std::vector<std::string>{"01 02"}), sink_->joined);
}

TEST_F(MergePacketTest, WhatThePartsHoldInAllIsBounded) {
  const std::vector<uint8_t> big(0xFFFF, 0x5A);
  // Packets of 15 parts fit one by one; together they reach the budget.
  uint32_t seq = 1;
  bool refused = false;
  for (; seq <= Sc0x23_0x24::kMaxPendingPackets && !refused; ++seq) {
    for (uint16_t index = 1; index <= 15; ++index) {
      ASSERT_TRUE(Part(seq, 16, index, big));
      if (env_.CountLog("parts waiting hold") > 0) {
        refused = true;
        break;
      }
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_LE(seq, 6u);  // 4 MiB is about 64 parts of this size
  // The packets already waiting can still complete.
  ASSERT_TRUE(Part(1, 16, 16, {}));
  ASSERT_EQ(1u, sink_->joined.size());
  EXPECT_EQ(15u * 0xFFFF * 3 - 1, sink_->joined[0].size());  // hex with spaces
}

}  // namespace
