// RTT estimation, speed sampling and the parameters board.
#include <gtest/gtest.h>

#include "support/udt_fakes.h"
#include "transport/rudp/runtime/dwk_rtt.h"
#include "transport/rudp/runtime/dwk_speed.h"
#include "transport/rudp/runtime/udt_inside_param.h"

namespace {

using udt_test::FakeTick;
using udt_test::ScopedTick;

// The weights are tenths given to the newest sample. After 100 and 200 the smoothed RTT is (100 *
// 6 + 200 * 4) / 10 = 140, and the deviation is the distance 200 - 140 = 60 times 4 / 10 = 24. The
// minimum creeps up to 105 on a higher sample but takes a lower one, 50, at once.
TEST(DwkRtt, SmoothsDeviationAndRaisesTheMinimumSlowly) {
  CDWKRTT rtt(4, 4);
  rtt.AddRTT(100);
  EXPECT_EQ(rtt.GetRTT(), 100u);
  EXPECT_EQ(rtt.GetRTTD(), 0u);
  EXPECT_EQ(rtt.GetMinRTT(), 100u);
  rtt.AddRTT(200);
  EXPECT_EQ(rtt.GetRTT(), 140u);
  EXPECT_EQ(rtt.GetRTTD(), 24u);
  EXPECT_EQ(rtt.GetMinRTT(), 105u);
  rtt.AddRTT(50);
  EXPECT_EQ(rtt.GetMinRTT(), 50u);
}

// A hello RTT of 300 is reported while it leads the smoothed 240 by 60. Once the smoothed value is
// 260, a lead of 40 is no longer enough and the samples win again.
TEST(DwkRtt, HelloRttWinsOnlyWellAboveTheSmoothedValue) {
  CDWKRTT rtt(10, 4);  // weight 10: the smoothed value is the last sample
  rtt.AddRTT(240);
  rtt.SetHelloRTT(300);
  EXPECT_EQ(rtt.GetRTT(), 300u);
  rtt.AddRTT(260);
  EXPECT_EQ(rtt.GetRTT(), 260u);
}

// With a factor of 2 the timeout is 100 + 2 * 20 = 140.
TEST(DwkRtt, RtoAddsTheDeviationTimesTheFactor) {
  CDWKRTT r2(0, 10);  // w = 0 keeps the first sample as the smoothed RTT
  r2.AddRTT(100);
  r2.AddRTT(120);  // d = 20 and v = 10: deviation 20
  r2.SetRTOFactor(2);
  EXPECT_EQ(r2.GetRTT(), 100u);
  EXPECT_EQ(r2.GetRTTD(), 20u);
  EXPECT_EQ(r2.GetRTO(), 140u);
}

// The first read gives (100 + 200) / 2 and clears what was collected. A read without new samples
// gives 0, so a caller must not take 0 for a measured RTT.
TEST(DwkRtt, AverageRestartsAfterEachRead) {
  CDWKRTT rtt(4, 4);
  rtt.AddRTT(100);
  rtt.AddRTT(200);
  EXPECT_EQ(rtt.GetAvgRTT(), 150u);
  EXPECT_EQ(rtt.GetAvgRTT(), 0u);
}

// The two samples add up to 12800, and over 1000 ms that comes out as 100, one unit for 128
// sampled. The second call on the same tick has no elapsed time to divide by and repeats the last
// speed, while the packet count has already restarted.
TEST(DwkSpeed, RateOverOneSecondAndNoChangeWithoutTime) {
  FakeTick tick;
  ScopedTick install(&tick);
  CDWKSpeed s(10);
  s.AddSample(6400);
  s.AddSample(6400);
  tick.Advance(1000);
  EXPECT_EQ(s.GetPacketCount(), 2u);
  EXPECT_EQ(s.CalculateSpeed(), 100u);
  EXPECT_EQ(s.CalculateSpeed(), 100u);
  EXPECT_EQ(s.GetPacketCount(), 0u);
}

// Records what the board relays; the receiver's other slots do nothing here.
class FakeRecv : public IUDTRecv {
 public:
  void Stop() override {}
  bool Start() override { return true; }
  void UDTSetRecvRTT(uint32_t) override {}
  void UDTSetRecvParams(const tagUDTRecvParams&) override {}
  void UDTCalcRecvLoss(uint32_t&, uint32_t&, uint32_t&, uint32_t&) override {}
  void GetDownPacketRecvInfo(uint32_t&, uint32_t&, uint32_t&, uint32_t&) override {}
  void UDTEnableReGetPkg(uint8_t) override {}
  void SetRoomState(uint32_t) override {}
  uint32_t UDTReceiveNetData(uint32_t, uint64_t, uint32_t, uint16_t, uint8_t, IUDTRawData*,
                             uint32_t) override {
    return 0;
  }
  void ClearRecvChn(uint64_t, uint32_t) override {}
  void GetRecvInfo(tagRecvInfo&) override {}
  uint32_t GetRecvChnInfo(tagRecvChnStatInfo*, uint32_t) override { return 0; }
  // The call count lets a test tell a dropped request from one that was relayed with equal values.
  void SetSyncDiff(uint64_t id, int32_t a, int32_t, int32_t) override {
    tinyId = id;
    mainDiff = a;
    ++calls;
  }
  void DisableSyncTemp(uint64_t id) override { disabled = id; }
  uint64_t tinyId = 0, disabled = 0;
  int32_t mainDiff = 0;
  int calls = 0;
};

// A table set under flag 1 is also found under 7, but not under 0. A new table of the same length
// is written into the existing storage, so a pointer obtained earlier sees the new entries.
TEST(UdtBoard, SkipTablesByMicFlagReuseStorageOfTheSameSize) {
  CUDTInsideParam* board = CUDTInsideParam::GetInstance();
  tagUDTSkipInfo t[3] = {{100, 1, 2}, {200, 1, 3}, {300, 1, 4}};
  board->SetSkipInfoTable(t, 3, 1);
  EXPECT_EQ(board->GetSkipInfoTableLen(7), 3u);
  EXPECT_EQ(board->GetSkipInfoTableLen(0), 0u);
  tagUDTSkipInfo* first = board->GetSkipInfoTable(1);
  t[0].DataLen = 150;
  board->SetSkipInfoTable(t, 3, 1);
  EXPECT_EQ(board->GetSkipInfoTable(1), first);
  EXPECT_EQ(board->GetSkipInfoTable(1)[0].DataLen, 150u);
  board->SetSkipInfoTable(t, 2, 1);
  EXPECT_EQ(board->GetSkipInfoTableLen(1), 2u);
  // A null table and a table of length 0 are both ignored: the two entries set before stay in
  // force, so neither call can be used to clear a table.
  board->SetSkipInfoTable(nullptr, 2, 1);
  EXPECT_EQ(board->GetSkipInfoTableLen(1), 2u);
  tagUDTSkipInfo none[1] = {{0, 0, 0}};
  board->SetSkipInfoTable(none, 0, 1);
  EXPECT_EQ(board->GetSkipInfoTableLen(1), 2u);
}

// Modes 1, 4 and 5 start with the flag on and mode 0 with it off. The first non-zero loss rate
// turns it off in mode 1 alone.
TEST(UdtBoard, SendFastFlagFollowsModeAndFirstLoss) {
  CUDTInsideParam* board = CUDTInsideParam::GetInstance();
  struct Case {
    uint32_t mode;
    bool before;
    bool after;
  } cases[] = {{1, true, false}, {5, true, true}, {4, true, true}, {0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The board is one object for the whole process, so without this reset a flag cleared by one
    // case would carry over into the next.
    board->ResetParam();
    board->SetUDTMode(c.mode);
    EXPECT_EQ(board->GetSendFastFlag(), c.before);
    // A report with a loss rate of 0 is no loss yet and must leave the flag as it was, whatever
    // the mode.
    board->SetLostRateBeforeArq(0, 10, 10, 0);
    EXPECT_EQ(board->GetSendFastFlag(), c.before);
    board->SetLostRateBeforeArq(12, 10, 9, 1);
    EXPECT_EQ(board->GetSendFastFlag(), c.after);
  }
  board->ResetParam();
}

TEST(UdtBoard, GettersWithoutSamplerReportZero) {
  CUDTInsideParam* board = CUDTInsideParam::GetInstance();
  // Both start at 7 so that the zeros below prove that the getter writes its outputs even when it
  // has nothing to report.
  uint32_t speed = 7, packets = 7;
  EXPECT_EQ(board->GetTotalSendSpeed(speed, packets), 0u);
  EXPECT_EQ(speed, 0u);
  EXPECT_EQ(packets, 0u);
  EXPECT_EQ(board->GetSendRTT(), 0u);
}

TEST(UdtBoard, SyncRequestsReachTheRegisteredReceiver) {
  CUDTInsideParam* board = CUDTInsideParam::GetInstance();
  FakeRecv recv;
  board->SetSyncDiff(5, 1, 0, 0);  // nobody registered: dropped
  board->SetUDTRecv(&recv);
  board->SetSyncDiff(5, 0, 0, 0);
  EXPECT_EQ(recv.calls, 1);
  EXPECT_EQ(recv.tinyId, 5u);
  board->DisableSyncTemp(9);
  EXPECT_EQ(recv.disabled, 9u);
  // The board outlives this test and holds a plain pointer to the local receiver, so it has to be
  // taken back before recv goes out of scope.
  board->SetUDTRecv(nullptr);
}

}  // namespace
