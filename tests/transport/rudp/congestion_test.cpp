// The congestion window controller on simulated time, driven directly.
#include <gtest/gtest.h>

#include "support/udt_fakes.h"
#include "transport/rudp/runtime/udt_inside_param.h"
#include "transport/rudp/sender/dwk_congestion.h"

namespace {

using namespace udt_test;

class FakeSender : public IDWKCongestionCallBack {
 public:
  bool OnSenderAvailable(uint32_t n) override {
    available.push_back(n);
    return true;
  }
  bool OnCheckResend() override {
    ++checkResend;
    return true;
  }
  bool SetDoubleSendFlag(bool f) override {
    doubleFlags.push_back(f);
    return true;
  }
  std::vector<uint32_t> available;
  std::vector<bool> doubleFlags;
  int checkResend = 0;
};

UDTSendPacketList Candidates(uint32_t firstSeq, uint32_t n, std::vector<uint32_t> audioAt = {}) {
  UDTSendPacketList list;
  for (uint32_t i = 0; i < n; ++i) {
    UDTSendPacketPtr p(new tagUDTSendPacket);
    p->seq = firstSeq + i;
    p->subType = 2;
    for (uint32_t a : audioAt)
      if (a == i) p->subType = kUDTSubTypeAudio;
    list.push_back(p);
  }
  return list;
}

class CongestionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetUDTParam(&board_face_, &board_cb);
    cc.SetRTT(&rtt);
    cc.Start();
    cc.SetEncoding(1);
  }
  void TearDown() override { GetUDTParam(&board_face_, nullptr); }
  // Runs one loss check a little over the minimum interval after the previous one.
  void Check() {
    tick.Advance(250);
    cc.CheckLostRate_AfterACK();
  }

  FakeTick tick;
  ScopedTick install{&tick};
  RecordingParamCallback board_cb;
  IUDTParam* board_face_ = nullptr;
  FakeSender sender;
  CDWKRTT rtt{4, 4};
  CDWKCongestion cc{&sender};
};

TEST_F(CongestionTest, FreshWindowSendsTwelveAndAudioTakesNoSlot) {
  EXPECT_EQ(cc.GetAvailableSender(), 12);
  UDTSendPacketList list = Candidates(1, 17, {2, 6});
  int32_t count = 0;
  EXPECT_EQ(cc.SendData_GetNext(list, count), CDWKCongestion::kNoSlot);
  EXPECT_EQ(count, 14);  // 12 video with the 2 audio packets between them
  EXPECT_EQ(cc.GetAvailableSender(), 0);
  EXPECT_EQ(cc.GetSlotCount(), 12u);
  EXPECT_EQ(list[0]->firstSendTick, tick.now_);
  EXPECT_EQ(list[14]->firstSendTick, 0u);
  int32_t again = 5;
  EXPECT_EQ(cc.SendData_GetNext(Candidates(20, 3), again), CDWKCongestion::kNoSlot);
  EXPECT_EQ(again, 0);
}

TEST_F(CongestionTest, AcknowledgementsFreeSlotsAndTheNextTickOffersHalf) {
  int32_t count = 0;
  cc.SendData_GetNext(Candidates(1, 15), count);
  for (uint32_t seq : {3u, 4u, 5u}) cc.RecvAck_Congestion(seq, 2, tick.now_);
  EXPECT_EQ(cc.GetAvailableSender(), 3);
  cc.OnTimer(CDWKCongestion::kTimerSendId);
  ASSERT_EQ(sender.available.size(), 1u);
  EXPECT_EQ(sender.available[0], 2u);
  // The freed slots are reused in table order before any new one is appended.
  count = 0;
  EXPECT_EQ(cc.SendData_GetNext(Candidates(40, 2), count), 4u);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(cc.GetSlotCount(), 12u);
}

TEST_F(CongestionTest, ExhaustedWindowWithoutAckOpensOneProbeAndRestoresTheWindow) {
  int32_t count = 0;
  cc.SendData_GetNext(Candidates(1, 15), count);
  cc.OnTimer(CDWKCongestion::kTimerSendId);
  EXPECT_EQ(sender.checkResend, 1);
  tick.Advance(100);
  cc.OnTimer(CDWKCongestion::kTimerCheckId);
  ASSERT_FALSE(sender.available.empty());
  EXPECT_EQ(sender.available.back(), 1u);
  EXPECT_EQ(cc.GetCwnd(), 12u);
  EXPECT_EQ(board_cb.cwnd, 12u);
  EXPECT_EQ(cc.GetMaxCwnd(), 100u);
}

TEST_F(CongestionTest, WindowLimitsFollowPacketRateAndRtt) {
  cc.CheckRunning();
  Check();  // within the first second the base loss takes the measured 0
  EXPECT_EQ(cc.GetBaseLossRate(), 0u);
  rtt.AddRTT(200);
  cc.ChangeCwndLimit(100);
  EXPECT_EQ(cc.GetMaxCwnd(), 42u);  // 21 * 20000 / 10000
  EXPECT_EQ(cc.GetMinCwnd(), 10u);  // 21 * 5000 / 10000
}

TEST_F(CongestionTest, WindowLimitsUseTheFloorsForLowRates) {
  rtt.AddRTT(100);
  cc.ChangeCwndLimit(10);  // base loss 10000 at start: good share 5000
  EXPECT_EQ(cc.GetMaxCwnd(), 20u);
  EXPECT_EQ(cc.GetMinCwnd(), 5u);
}

TEST_F(CongestionTest, TableStepFromTheLowestBand) {
  cc.TEST_SetWindow(10, 5, 100);
  EXPECT_EQ(cc.AddCwnd(), 12u);
  EXPECT_EQ(cc.GetCwnd10(), 120u);
}

TEST_F(CongestionTest, DefaultTableGrowsTwoPacketsPerCheck) {
  cc.CheckRunning();
  Check();
  EXPECT_EQ(cc.GetCwnd(), 14u);
  Check();
  EXPECT_EQ(cc.GetCwnd(), 16u);
  EXPECT_EQ(cc.GetAvailableSender(), 16);
}

TEST_F(CongestionTest, GrowthStepIsEvaluatedAfreshAtEachComparison) {
  // With a step below one packet, each check advances Cwnd10 four times and snaps it back whenever it
  // passes cwnd x 10 + 10; the window taken is the fourth evaluation. One evaluation per check would
  // give Cwnd10 124, 128, 132, 136.
  tagUDTSendParams p;
  p.SetCwndUpTable(0x0000000101040404ull);
  cc.SetSendParams(p);
  cc.CheckRunning();
  const uint32_t expected[][2] = {{12, 124}, {12, 128}, {13, 132}, {13, 134}};
  for (int i = 0; i < 4; ++i) {
    Check();
    EXPECT_EQ(cc.GetCwnd(), expected[i][0]) << i;
    EXPECT_EQ(cc.GetCwnd10(), expected[i][1]) << i;
  }
}

TEST_F(CongestionTest, SeventhResendTriggersARealLossReduction) {
  LogCapture log;
  cc.CheckRunning();
  cc.ReSendData(5, 2, 6);
  EXPECT_FALSE(cc.IsLostReal());
  cc.ReSendData(5, 2, 7);
  EXPECT_TRUE(cc.IsLostReal());
  Check();
  EXPECT_EQ(cc.GetCwnd(), 9u);  // 12 * 80 / 100
  EXPECT_FALSE(cc.IsLostReal());
  EXPECT_TRUE(log.Contains("Trigger Lost Real!"));
  EXPECT_EQ(board_cb.cwnd, 9u);
}

TEST_F(CongestionTest, SustainedLossTurnsDoubleSendingOffAndRecoveryTurnsItBackOn) {
  cc.CheckRunning();
  uint32_t seq = 1;
  // Every other sequence is acknowledged: about half of the packets are lost before resend.
  for (int i = 0; i < 15; ++i) {
    for (int k = 0; k < 5; ++k, seq += 2) cc.RecvAck_Congestion(seq, 2, static_cast<uint32_t>(tick.now_));
    Check();
  }
  ASSERT_EQ(sender.doubleFlags.size(), 1u);
  EXPECT_FALSE(sender.doubleFlags[0]);
  EXPECT_GT(board_cb.lossBeforeArq, 3000u);
  EXPECT_FALSE(cc.GetDoubleSendFlag());
  for (int i = 0; i < 60 && sender.doubleFlags.size() < 2; ++i) {
    for (int k = 0; k < 5; ++k, ++seq) cc.RecvAck_Congestion(seq, 2, static_cast<uint32_t>(tick.now_));
    Check();
  }
  ASSERT_EQ(sender.doubleFlags.size(), 2u);
  EXPECT_TRUE(sender.doubleFlags[1]);
}

TEST_F(CongestionTest, LossAfterTenSecondsSwitchesToCubicGrowth) {
  cc.CheckRunning();
  tick.Advance(10500);
  cc.ReSendData(1, 2, 7);
  Check();
  EXPECT_TRUE(cc.IsUsingCubic());
}

TEST_F(CongestionTest, StopsRunningAfterTenSecondsWithoutAcknowledgementAndNothingInFlight) {
  // Without an RTT estimator the window stays at the twelve slots it filled, all of them free.
  CDWKCongestion cc{&sender};
  cc.Start();
  cc.SetEncoding(1);
  int32_t count = 0;
  cc.SendData_GetNext(Candidates(1, 12), count);
  for (uint32_t seq = 1; seq <= 12; ++seq) cc.RecvAck_Congestion(seq, 2, static_cast<uint32_t>(tick.now_));
  for (int i = 0; i < 100; ++i) {
    tick.Advance(100);
    cc.OnTimer(CDWKCongestion::kTimerCheckId);
  }
  EXPECT_TRUE(cc.IsRunning());
  for (int i = 0; i < 2; ++i) {
    tick.Advance(100);
    cc.OnTimer(CDWKCongestion::kTimerCheckId);
  }
  EXPECT_FALSE(cc.IsRunning());
}

}  // namespace
