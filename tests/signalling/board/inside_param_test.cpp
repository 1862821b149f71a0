// The transport statistics board on a clock the test moves: averages of what the transport reports,
// the forwarded queries and skip tables, and a board without the transport's statistics object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signalling/board/dwk_inside_param.h"
#include "signalling/support/room_clock.h"
#include "signalling/support/signal_test_env.h"
#include "transport/rudp/runtime/udt_inside_param.h"

namespace {

// The transport's statistics object: fixed answers, and a journal of what reached it.
class FakeUDTParam : public IUDTParam {
 public:
  // Reads `table[0]` unconditionally, so a call must bring at least one entry; the board has to
  // stop null and empty tables before they get here.
  void SetSkipInfoTable(tagUDTSkipInfo* table, int32_t n, uint8_t bMic) override {
    calls.push_back("skip " + std::to_string(n) + " kind " + std::to_string(bMic) + " first " +
                    std::to_string(table[0].DataLen));
  }
  uint32_t GetTotalSendSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 10); }
  uint32_t GetSendSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 20); }
  uint32_t GetTotalAudioSendSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 30); }
  // The getters with base 0 carry no expectation in these tests. The others have distinct non-zero
  // bases, so a query forwarded to the wrong getter comes back with a wrong number.
  uint32_t GetAudioSendSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 0); }
  uint32_t GetTotalVideoSendSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 40); }
  uint32_t GetVideoSendSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 0); }
  uint32_t GetTotalRecvSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 50); }
  uint32_t GetRecvSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 0); }
  uint32_t GetTotalAudioRecvSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 60); }
  uint32_t GetAudioRecvSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 0); }
  uint32_t GetTotalVideoRecvSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 70); }
  uint32_t GetVideoRecvSpeed(uint32_t& s, uint32_t& p) override { return Fill(s, p, 0); }
  uint32_t GetSendRTT() override { return 88; }
  bool GetSendFastFlag() override { return true; }
  void ResetParam() override { calls.push_back("reset"); }
  // The three values are journaled as their sum: id 7 with 1, 2, 3 becomes "sync 7 6".
  void SetSyncDiff(uint64_t id, int32_t a, int32_t b, int32_t c) override {
    calls.push_back("sync " + std::to_string(id) + " " + std::to_string(a + b + c));
  }
  void DisableSyncTemp(uint64_t id) override { calls.push_back("disable " + std::to_string(id)); }

  // In order of arrival. Tests compare the whole vector, so an extra or repeated call fails them
  // too; the speed, RTT and fast-flag queries leave no entry.
  std::vector<std::string> calls;

 private:
  // Gives both outputs and the result from one number: base 10 yields speed 10, packets 11 and
  // returns 10, so a test can tell the two outputs apart.
  static uint32_t Fill(uint32_t& speed, uint32_t& packets, uint32_t base) {
    speed = base;
    packets = base + 1;
    return base;
  }
};

class InsideParamTest : public ::testing::Test {
 protected:
  sigtest::SignalTestEnv env_;
  sigtest::ManualClock clock_;
  FakeUDTParam transport_;
  // Both boards are built from `clock_` and `transport_`, which therefore have to be declared
  // before them: members are constructed in declaration order and destroyed in reverse.
  CDWKInsideParam board_{&transport_, sigtest::Ticks(clock_)};
  CDWKInsideParam bare_{nullptr, sigtest::Ticks(clock_)};
};

TEST_F(InsideParamTest, UnsentDataAveragesTheReportsSinceTheLastRead) {
  // With no report yet the average is 0.
  EXPECT_EQ(0u, board_.GetUnsendDataInTick());
  board_.OnSetUnsendDataInTick(100);
  board_.OnSetUnsendDataInTick(301);
  // (100 + 301) / 2 is 200.5, and the fraction is dropped.
  EXPECT_EQ(200u, board_.GetUnsendDataInTick());
  // The read above used up both reports, so the next one starts from nothing.
  EXPECT_EQ(0u, board_.GetUnsendDataInTick());
  board_.OnSetUDTSendCwnd(64);
  board_.OnSetUDTSendCwnd(32);
  // The window is the last value reported, not an average, which would be 48.
  EXPECT_EQ(32u, board_.GetUDTSendCwnd());
  // Nothing feeds the skip rate.
  board_.OnSetSkipInfo(1, 2, 3);
  EXPECT_EQ(0u, board_.GetAvgSkipRate());
}

TEST_F(InsideParamTest, LossAveragesAreTakenAtMostOncePerSecond) {
  // Starting at 9, a value no average here produces, shows that the call really writes each
  // output.
  uint32_t total = 9;
  uint32_t real = 9;
  uint32_t resend = 9;
  board_.OnSetLostRateBeforeArq(20, 100, 80, 10);
  board_.OnSetLostRateBeforeArq(40, 200, 160, 30);
  // The first read is served at once, without a second having to pass. Each figure is averaged on
  // its own: (20 + 40) / 2 = 30 returned, then 150, 120 and 20 in the outputs.
  EXPECT_EQ(30u, board_.GetLostRateBeforeArq(total, real, resend));
  EXPECT_EQ((std::vector<uint32_t>{150, 120, 20}), (std::vector<uint32_t>{total, real, resend}));

  // Within the second the old values come back, whatever arrived meanwhile.
  board_.OnSetLostRateBeforeArq(90, 900, 900, 90);
  clock_.Advance(999);
  EXPECT_EQ(30u, board_.GetLostRateBeforeArq(total, real, resend));
  EXPECT_EQ((std::vector<uint32_t>{150, 120, 20}), (std::vector<uint32_t>{total, real, resend}));
  // Completes exactly 1000 ms since the averages were taken, which is already enough for new ones.
  clock_.Advance(1);
  // Only the report made since the last averaging counts; had the first two stayed in the sum, the
  // result would be (20 + 40 + 90) / 3 = 50.
  EXPECT_EQ(90u, board_.GetLostRateBeforeArq(total, real, resend));
  EXPECT_EQ((std::vector<uint32_t>{900, 900, 90}), (std::vector<uint32_t>{total, real, resend}));
  // No report since: the last averages stay.
  clock_.Advance(5000);
  // Unlike the unsent data, which falls back to 0 when read again without a report.
  EXPECT_EQ(90u, board_.GetLostRateBeforeArq(total, real, resend));
}

TEST_F(InsideParamTest, TheFirstAnswerOfABoardIsZero) {
  uint32_t total = 9;
  uint32_t real = 9;
  uint32_t resend = 9;
  // No reports means zeros are written over the 9s, rather than the outputs being left alone.
  EXPECT_EQ(0u, board_.GetLostRateBeforeArq(total, real, resend));
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), (std::vector<uint32_t>{total, real, resend}));
}

TEST_F(InsideParamTest, QueriesAndSkipTablesGoToTheTransport) {
  uint32_t kbps = 0;
  uint32_t pps = 0;
  EXPECT_EQ(10u, board_.GetTotalSendSpeed(kbps, pps));
  // The packet count is base + 1, so 11 shows that the second output is passed through as well.
  EXPECT_EQ(11u, pps);
  EXPECT_EQ(20u, board_.GetSendSpeed(kbps, pps));
  EXPECT_EQ(50u, board_.GetTotalRecvSpeed(kbps, pps));
  EXPECT_EQ(30u, board_.GetTotalAudioSendSpeed(kbps, pps));
  EXPECT_EQ(60u, board_.GetTotalAudioRecvSpeed(kbps, pps));
  EXPECT_EQ(40u, board_.GetTotalVideoSendSpeed(kbps, pps));
  EXPECT_EQ(70u, board_.GetTotalVideoRecvSpeed(kbps, pps));
  EXPECT_EQ(71u, pps);
  EXPECT_EQ(88u, board_.GetUDTSendRTT());
  EXPECT_TRUE(board_.GetSendFastFlag());
  board_.SetSyncDiff(7, 1, 2, 3);
  board_.DisableSyncTemp(7);

  tagUDTSkipInfo table[2] = {{500, 1, 2}, {900, 1, 4}};
  board_.SetSkipInfoTable(table, 2, 1);
  // Neither a null table nor a length of 0 may reach the transport; the journal below holds just
  // the first table.
  board_.SetSkipInfoTable(nullptr, 2, 0);
  board_.SetSkipInfoTable(table, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"sync 7 6", "disable 7", "skip 2 kind 1 first 500"}), transport_.calls);
}

TEST_F(InsideParamTest, WithoutTheTransportOutputsStayAndAnswersAreZero) {
  // Non-zero and different, so that an output cleared or swapped by the bare board would show at
  // the end.
  uint32_t kbps = 5;
  uint32_t pps = 6;
  EXPECT_EQ(0u, bare_.GetTotalSendSpeed(kbps, pps));
  EXPECT_EQ(0u, bare_.GetSendSpeed(kbps, pps));
  EXPECT_EQ(0u, bare_.GetTotalRecvSpeed(kbps, pps));
  EXPECT_EQ(0u, bare_.GetTotalAudioSendSpeed(kbps, pps));
  EXPECT_EQ(0u, bare_.GetTotalAudioRecvSpeed(kbps, pps));
  EXPECT_EQ(0u, bare_.GetTotalVideoSendSpeed(kbps, pps));
  EXPECT_EQ(0u, bare_.GetTotalVideoRecvSpeed(kbps, pps));
  EXPECT_EQ(5u, kbps);
  EXPECT_EQ(6u, pps);
  EXPECT_EQ(0u, bare_.GetUDTSendRTT());
  EXPECT_FALSE(bare_.GetSendFastFlag());
  tagUDTSkipInfo table[1] = {{500, 1, 2}};
  bare_.SetSkipInfoTable(table, 1, 0);  // nowhere to go: nothing happens
  // Has to cope with the null transport, as there is nothing to pass the reset on to.
  bare_.ResetParam();
  // The board's own sums still work.
  bare_.OnSetUnsendDataInTick(40);
  EXPECT_EQ(40u, bare_.GetUnsendDataInTick());
}

TEST_F(InsideParamTest, ResetClearsTheSumsButNotTheLoggingFlag) {
  board_.SetUdtLogDetail(true);
  board_.OnSetUnsendDataInTick(100);
  board_.OnSetLostRateBeforeArq(20, 100, 80, 10);
  board_.OnSetUDTSendCwnd(64);
  board_.ResetParam();
  EXPECT_TRUE(board_.GetUdtLogDetail());
  EXPECT_EQ(0u, board_.GetUnsendDataInTick());
  EXPECT_EQ(0u, board_.GetUDTSendCwnd());
  uint32_t total = 9;
  uint32_t real = 9;
  uint32_t resend = 9;
  // This is the board's first loss read, so it is not held back by the one-second limit: the 0
  // means that the report of 20 made before the reset is gone.
  EXPECT_EQ(0u, board_.GetLostRateBeforeArq(total, real, resend));
  EXPECT_EQ(0u, total);
  // The reset is passed on to the transport, once.
  EXPECT_EQ((std::vector<std::string>{"reset"}), transport_.calls);
  EXPECT_EQ(1, env_.CountLog("InsideParam::ResetParam"));
}

TEST_F(InsideParamTest, TheProcessBoardReachesTheReliableUdpParameters) {
  // The process-wide instance is not built on `transport_`: what it is given lands in the real
  // reliable-UDP parameters and outlives this test.
  CDWKInsideParam* board = CDWKInsideParam::GetInstance();
  ASSERT_EQ(board, CDWKInsideParam::GetInstance());
  tagUDTSkipInfo table[3] = {{100, 1, 2}, {200, 1, 3}, {300, 1, 4}};
  board->SetSkipInfoTable(table, 3, 1);
  CUDTInsideParam* udt = CUDTInsideParam::GetInstance();
  // Asserted rather than expected, since the lines below index entry 2 and need all three to be
  // there.
  ASSERT_EQ(3u, udt->GetSkipInfoTableLen(1));
  // Checking the last entry shows that the whole table arrived, not just its head.
  EXPECT_EQ(300u, udt->GetSkipInfoTable(1)[2].DataLen);
  EXPECT_EQ(4u, udt->GetSkipInfoTable(1)[2].TotalFrm);
}

}  // namespace
