// The reliable-UDP sender on simulated time: the tick is injected and a fake owner captures every
// datagram and fires timers 1001, 1003 and 1004.
#include <gtest/gtest.h>

#include "support/udt_fakes.h"
#include "transport/rudp/runtime/udt_inside_param.h"
#include "transport/rudp/sender/dwk_udt_send.h"

namespace {

using namespace udt_test;

constexpr uint8_t kVideo = 2;

// SetUp hooks the recording callback to the board, creates the sender through its entry point and
// starts it. After that, time passes in two ways: RunFor lets the owner fire the timers that fall
// due, while tick.Advance moves the clock alone and fires nothing.
class SenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetUDTParam(&board_face_, &board_cb);
    IUDTSend* s = nullptr;
    ASSERT_EQ(CreateUDTSend(&s, &owner), 1);
    sender = static_cast<CDWKUdtSend*>(s);
    sender->Start();
  }
  void TearDown() override {
    // The sender goes first, while the owner it calls back is still alive. The board outlives the
    // fixture, so the pointer to board_cb is then cleared as well.
    DestroyUDTSend(sender);
    GetUDTParam(&board_face_, nullptr);
  }
  // The result tells who sends the packet: 1 leaves it to the caller, 0 means that the sender has
  // queued it. The test gives up its own reference before returning, so the sender can rely only
  // on references it took itself.
  uint32_t Save(uint32_t seq, uint8_t subType) {
    TestRawData* d = MakePacket(seq);
    uint32_t r = sender->UDTSaveRawData(d, d->GetSize(), seq, subType);
    d->Release();
    return r;
  }
  void Ack(uint32_t seq) { sender->UDTRecvACK(&seq, 1); }
  void RunFor(uint64_t ms) { owner.RunUntil(sender, tick.now_ + ms); }
  // Makes the resend time 200 ms: one packet acknowledged after 20 ms gives RTO 20 + 150 < 200.
  void SettleResendTimeAt200(uint32_t seq) {
    Save(seq, kVideo);
    // Save only queues the packet. The 20 ms timer has to fire once before it is on its way, and
    // the acknowledgement can then give an RTT sample.
    RunFor(20);
    Ack(seq);
    ASSERT_EQ(sender->GetResendTime(), 200u);
  }
  std::vector<uint64_t> SendTicks(uint32_t seq) const {
    std::vector<uint64_t> t;
    for (const Sent& s : owner.sent)
      if (s.seq == seq) t.push_back(s.tick);
    return t;
  }

  FakeTick tick;
  ScopedTick install{&tick};
  FakeOwner owner{tick};
  RecordingParamCallback board_cb;
  IUDTParam* board_face_ = nullptr;
  CDWKUdtSend* sender = nullptr;
};

TEST_F(SenderTest, StartAsksForTheThreeTimers) {
  ASSERT_EQ(owner.timers.size(), 3u);
  EXPECT_EQ(owner.timers[1001].interval, 100u);
  EXPECT_EQ(owner.timers[1003].interval, 20u);
  EXPECT_EQ(owner.timers[1004].interval, 100u);
  sender->Stop();
  EXPECT_TRUE(owner.timers.empty());
}

// With congestion control off, Save returns 1 and the owner sees no datagram. The packet is still
// recorded, so the acknowledgement 80 ms after saving yields an RTT of 80 and then removes the
// record.
TEST_F(SenderTest, WithoutCongestionControlTheCallerSendsAndAnAckGivesTheRtt) {
  sender->UDTEnableCongestion(0);
  EXPECT_EQ(Save(1, kVideo), 1u);
  tick.Advance(80);
  Ack(1);
  EXPECT_EQ(sender->GetRTTEstimator().GetRTT(), 80u);
  EXPECT_TRUE(owner.sent.empty());
  EXPECT_EQ(sender->GetSendBufferSize(), 0u);
}

// Saving takes no slot; sending on the 20 ms tick does, which brings the window from 12 free slots
// to 11. The acknowledgement gives the slot back.
TEST_F(SenderTest, WithCongestionControlThePacketGoesOutOnTheNextTickAndItsAckFreesTheSlot) {
  EXPECT_EQ(Save(1, kVideo), 0u);
  EXPECT_TRUE(owner.sent.empty());
  RunFor(20);
  ASSERT_EQ(owner.sent.size(), 1u);
  EXPECT_EQ(owner.sent[0].seq, 1u);
  EXPECT_EQ(owner.sent[0].bytes.size(), 40u);
  EXPECT_EQ(sender->GetCongestion().GetAvailableSender(), 11);
  Ack(1);
  EXPECT_EQ(sender->GetCongestion().GetAvailableSender(), 12);
}

TEST_F(SenderTest, UnacknowledgedPacketIsResentEveryResendTimeThenGivenUp) {
  SettleResendTimeAt200(1);
  Save(2, kVideo);
  RunFor(20);
  std::vector<uint64_t> t = SendTicks(2);
  ASSERT_EQ(t.size(), 1u);
  // The five resends end 1000 ms after the first send. The rest of the 2000 ms shows that no sixth
  // follows and that the packet leaves the buffer without an acknowledgement.
  RunFor(2000);
  t = SendTicks(2);
  ASSERT_EQ(t.size(), 6u);  // first send and wMaxResendCnt (5) resends
  for (size_t i = 1; i < t.size(); ++i) EXPECT_EQ(t[i] - t[i - 1], 200u) << i;
  EXPECT_EQ(sender->GetSendBufferSize(), 0u);
}

// The expected ticks count from the first resend, not from the first send. Mode 1 adds two copies
// to the resend, mode 5 none.
TEST_F(SenderTest, ResentAudioIsDoubleSentAfterTwentyAndFortyMsInModeOneOnly) {
  struct Case {
    uint16_t mode;
    std::vector<uint64_t> afterResend;
  } cases[] = {{1, {0, 20, 40}}, {5, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    tagUDTSendParams p;
    p.bCongestion = 1;
    p.Mode = c.mode;
    sender->UDTSetSendParams(p);
    // Captured datagrams pile up over both cases, so each mode gets its own sequences, 100 and 101
    // or 500 and 501, to keep SendTicks from mixing them.
    uint32_t base = c.mode * 100;
    SettleResendTimeAt200(base);
    Save(base + 1, kUDTSubTypeAudio);
    RunFor(20);
    // The window of 300 ms takes in the resend at 200 ms and its copies at 220 and 240, but not
    // the second resend at 400, which would add further entries to the list.
    RunFor(300);
    std::vector<uint64_t> t = SendTicks(base + 1);
    ASSERT_GE(t.size(), 2u);
    std::vector<uint64_t> rel;
    for (size_t i = 1; i < t.size(); ++i) rel.push_back(t[i] - t[1]);
    EXPECT_EQ(rel, c.afterResend);
  }
}

// Mode 0 raises a queue period of 500 to 2000, turns 0 resends into 5 and sets the RTO factor to
// 2. Mode 4 keeps 500, 0 and 7 as given, yet a queue period of 0 still becomes 2000. The minimum
// resend time of 0 becomes 50 in either mode.
TEST_F(SenderTest, SendParametersAreNormalisedUnlessModeFourKeepsThem) {
  struct Case {
    uint16_t mode, queue, maxResend;
    uint16_t wantQueue, wantMaxResend, wantRTOFactor;
  } cases[] = {{0, 500, 0, 2000, 5, 2}, {4, 500, 0, 500, 0, 7}, {4, 0, 3, 2000, 3, 7}};
  for (const Case& c : cases) {
    tagUDTSendParams p;
    p.Mode = c.mode;
    p.wQueuePeriod = c.queue;
    p.wMaxResendCnt = c.maxResend;
    p.wResendMin = 0;
    p.RTOFactor = 7;
    sender->UDTSetSendParams(p);
    const tagUDTSendParams& got = sender->GetSendParams();
    EXPECT_EQ(got.wQueuePeriod, c.wantQueue) << c.mode;
    EXPECT_EQ(got.wMaxResendCnt, c.wantMaxResend) << c.mode;
    EXPECT_EQ(got.wResendMin, 50u) << c.mode;
    EXPECT_EQ(got.RTOFactor, c.wantRTOFactor) << c.mode;
  }
  EXPECT_EQ(CUDTInsideParam::GetInstance()->GetSendFastFlag(), true);  // mode 4 reached the board
  CUDTInsideParam::GetInstance()->ResetParam();
}

TEST_F(SenderTest, UnsentBacklogGivesSkipAdvice) {
  Save(1, kVideo);
  // Only the clock moves here. No send timer fires, so packet 1 is still unsent when packet 2 is
  // saved 1600 ms later, and calling timer 1001 by hand then works out the advice for that
  // backlog.
  tick.Advance(1600);
  Save(2, kVideo);
  sender->UDTOnTimer(1001);
  EXPECT_EQ(board_cb.unsentMs, 1600u);
  EXPECT_EQ(board_cb.skip, 1u);
  EXPECT_EQ(board_cb.left, 1u);
  EXPECT_EQ(board_cb.total, 7u);
  EXPECT_FALSE(sender->CheckOverBuffer());
  // The backlog now spans 1600 + 2500 = 4100 ms, which is enough for the sender to report its
  // buffer as over the limit; 1600 was not.
  tick.Advance(2500);
  Save(3, kVideo);
  sender->UDTOnTimer(1001);
  EXPECT_EQ(board_cb.total, 12u);
  EXPECT_TRUE(sender->CheckOverBuffer());
}

// The backlog of 1600 ms is above all three thresholds, and the highest of them, 1500, decides.
// Its entry supplies left 2 and total 5 in place of the 1 and 7 that the same backlog gives
// without a table.
TEST_F(SenderTest, SkipTableEntryBelowTheBacklogApplies) {
  tagUDTSkipInfo table[3] = {{500, 1, 2}, {1000, 1, 3}, {1500, 2, 5}};
  CUDTInsideParam::GetInstance()->SetSkipInfoTable(table, 3, 1);
  tagUDTSendParams p;
  p.bCongestion = 1;
  p.Mode = 1;  // skip table 1
  sender->UDTSetSendParams(p);
  Save(1, kVideo);
  tick.Advance(1600);
  Save(2, kVideo);
  sender->UDTOnTimer(1001);
  EXPECT_EQ(board_cb.skip, 1u);
  EXPECT_EQ(board_cb.left, 2u);
  EXPECT_EQ(board_cb.total, 5u);
  // The table lives on the shared board and not in the sender, so it would otherwise change the
  // advice in later tests.
  CUDTInsideParam::GetInstance()->ResetParam();
}

TEST_F(SenderTest, AckWithoutUsableSampleAfterTwoSecondsAddsRttPlus200) {
  SettleResendTimeAt200(1);  // acknowledged on the tick it was sent: smoothed RTT 0
  tick.Advance(2100);
  uint32_t unknown = 99;  // an acknowledgement of nothing the sender holds gives no sample
  sender->UDTRecvACK(&unknown, 1);
  EXPECT_EQ(sender->GetRTTEstimator().GetRTT(), 80u);  // 0 * 6 / 10 + 4 * 200 / 10
}

TEST_F(SenderTest, ResendOfAPacketSavedWithoutDataIsSkippedAndGivenUp) {
  sender->UDTEnableCongestion(0);
  EXPECT_EQ(Save(1, kVideo), 1u);  // kept without data: the caller sent it
  // Turning control back on makes the sender responsible for resends, including this record that
  // has no data to send. It must pass over the record and still drop it in the end, or the buffer
  // would never empty.
  sender->UDTEnableCongestion(1);
  RunFor(1500);  // past the resend time of 1100 ms
  EXPECT_TRUE(owner.sent.empty());
  EXPECT_EQ(sender->GetSendBufferSize(), 0u);
}

TEST_F(SenderTest, BoardReportsSpeedsAndTheWindow) {
  // Odd sequences are audio and even ones video, so both the total and the audio counters get
  // samples during the 2.5 seconds.
  for (uint32_t seq = 1; seq <= 50; ++seq) {
    Save(seq, seq % 2 ? kUDTSubTypeAudio : kVideo);
    RunFor(50);
    Ack(seq);
  }
  RunFor(300);
  CUDTInsideParam* board = CUDTInsideParam::GetInstance();
  uint32_t speed = 0, packets = 0;
  board->GetTotalSendSpeed(speed, packets);
  EXPECT_GT(speed, 0u);
  EXPECT_GT(packets, 0u);
  board->GetTotalAudioSendSpeed(speed, packets);
  EXPECT_GT(packets, 0u);
  EXPECT_GT(board->GetSendRTT(), 0u);
  EXPECT_GT(board_cb.cwndCalls, 0u);
  EXPECT_GE(board_cb.cwnd, 12u);
  // Stopping detaches the sender from the board, whose getters then report zeros instead of the
  // last values.
  sender->Stop();
  board->GetTotalSendSpeed(speed, packets);
  EXPECT_EQ(packets, 0u);
  EXPECT_EQ(board->GetSendRTT(), 0u);
}

TEST_F(SenderTest, SendLossCountsPacketsNeverAcknowledgedWithinTheQueuePeriod) {
  SettleResendTimeAt200(1);
  for (uint32_t seq = 2; seq <= 11; ++seq) Save(seq, kVideo);
  // Starting from 12 free slots, three ticks send 6, then 3, then the last packet. 60 ms is also
  // shorter than the resend time of 200 ms, so the count of 11 below holds first sends only,
  // packet 1 included.
  RunFor(60);  // each 20 ms tick sends half of the free window
  ASSERT_EQ(owner.sent.size(), 11u);
  for (uint32_t seq = 2; seq <= 9; ++seq) Ack(seq);
  // Packets 10 and 11 stay unacknowledged. The run has to outlast the queue period, after which
  // they are given up and enter the statistics as lost.
  RunFor(4500);
  uint32_t rate, total, acked, flag;
  sender->UDTCalcSendLoss(rate, total, acked, flag);
  EXPECT_EQ(total, 11u);
  EXPECT_EQ(acked, 9u);
  EXPECT_EQ(rate, 1818u);  // 2 * 10000 / 11
  EXPECT_EQ(flag, 100u);
}

}  // namespace
