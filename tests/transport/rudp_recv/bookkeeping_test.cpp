// Loss-request bookkeeping and the sequence-flow statistic.
#include <gtest/gtest.h>

#include "support/udt_fakes.h"
#include "transport/rudp/receiver/dwk_udt_down_rst.h"
#include "transport/rudp/receiver/pkt_flow_stat.h"

namespace {

// Feeds hand-picked sequence numbers to three pieces of receive accounting and compares their
// counters. The request record runs on a fake tick, because its entries age; a request, an arrival
// and a time-out check act on the same entries, so their order decides the counts. The two flow
// statistics take no tick: a period closes on UpdateStat or on a far jump, and the last-period
// figures are read after that.
TEST(DownRstTest, CountsRequestsAndRecognisesCopiesThatArriveAfterThem) {
  udt_test::FakeTick tick(5000);
  udt_test::ScopedTick scoped(&tick);
  CDWKUDTDownRst rst;
  rst.RequestPkg(50, 7);
  rst.RequestPkg(50, 7);
  EXPECT_EQ(rst.GetReqCnt(50), 2u);
  // All ones means that no request is on record for this sequence, which keeps it apart from a
  // count of zero.
  EXPECT_EQ(rst.GetReqCnt(51), 0xFFFFFFFFu);
  uint8_t after = 9;
  EXPECT_TRUE(rst.RecvPkg(50, 9, after));
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(rst.RecvPkg(51, 9, after));
  EXPECT_EQ(after, 0);
  // A copy whose down-link sequence is not past the mark is not a resent one.
  rst.RequestPkg(60, 20);
  EXPECT_TRUE(rst.RecvPkg(60, 20, after));
  EXPECT_EQ(after, 0);
}

TEST(DownRstTest, TimeoutDropsOldEntriesAndCountsTheUnanswered) {
  udt_test::FakeTick tick(5000);
  udt_test::ScopedTick scoped(&tick);
  CDWKUDTDownRst rst;
  rst.RequestPkg(1, 0);
  rst.RequestPkg(2, 0);
  uint8_t after;
  rst.RecvPkg(2, 1, after);
  tick.Advance(1000);
  EXPECT_EQ(rst.CheckTimeout(1000), 0u);  // exactly the time-out is not older than it
  EXPECT_EQ(rst.GetMapSize(), 2u);
  tick.Advance(500);
  // Both entries are now 1500 ms old and go, but sequence 2 was answered by RecvPkg, so only
  // sequence 1 counts.
  EXPECT_EQ(rst.CheckTimeout(1000), 1u);
  EXPECT_EQ(rst.GetMapSize(), 0u);
}

TEST(FlowStatTest, LateNumberSplitsItsGapAndThePeriodCloses) {
  tagCPktFlowStat f;
  for (uint32_t s : {100u, 101u, 104u, 102u}) f.RecvData(s);
  // The base is one below the first number, 99, so 104 is offset 5. It opened a gap over offsets 3
  // and 4; 102 then filled 3, leaving 4 with the exclusive end 5.
  EXPECT_EQ(f.dwMaxOffset, 5u);
  EXPECT_EQ(f.mapGaps, (std::map<uint32_t, uint32_t>{{4, 5}}));
  EXPECT_EQ(f.dwRecvCnt, 4u);
  f.RecvData(102);  // a duplicate inside no gap is ignored
  EXPECT_EQ(f.dwRecvCnt, 4u);
  f.UpdateStat();
  EXPECT_EQ(f.dwLastGaps, 1u);
  EXPECT_EQ(f.dwLastExpected, 5u);
  EXPECT_EQ(f.dwLastRecv, 4u);
  EXPECT_EQ(f.dwBase, 104u);
  EXPECT_TRUE(f.mapGaps.empty());
}

TEST(FlowStatTest, FarJumpRestartsWithTheNumberAsOffsetOne) {
  tagCPktFlowStat f;
  f.RecvData(10);
  f.RecvData(12);
  f.RecvData(3000);
  // With base 9, number 12 is offset 3, so the closed period expected three, got two and had one
  // gap.
  EXPECT_EQ(f.dwLastExpected, 3u);
  EXPECT_EQ(f.dwLastRecv, 2u);
  EXPECT_EQ(f.dwLastGaps, 1u);
  EXPECT_EQ(f.dwBase, 2999u);
  EXPECT_EQ(f.dwMaxOffset, 1u);
  EXPECT_EQ(f.dwRecvCnt, 1u);
}

TEST(FlowStatTest, NumbersBehindTheBaseCountOnlyAcrossTheWrap) {
  tagCPktFlowStat f;
  f.RecvData(500);
  f.RecvData(450);  // behind the base: ignored
  EXPECT_EQ(f.dwRecvCnt, 1u);
  tagCPktFlowStat w;
  w.RecvData(0);  // base 0xFFFFFFFF
  w.RecvData(0xFFFFFFF0u);
  EXPECT_EQ(w.dwRecvCnt, 1u);
  // Init makes 5 a first number again, which puts the base at 4.
  w.Init();
  w.RecvData(5);
  w.RecvData(1);  // behind, base 4 is not below 1
  EXPECT_EQ(w.dwRecvCnt, 1u);
}

}  // namespace

namespace {

TEST(LockedFlowStatTest, CountsLikeTheReceiversAndNeverCountsNumbersBehindTheBase) {
  nskyz::av::CPktFlowStat f;
  for (uint32_t s : {100u, 101u, 104u, 102u}) f.RecvData(s);
  EXPECT_EQ(f.MaxOffset(), 5u);
  EXPECT_EQ(f.GapCount(), 1u);
  EXPECT_EQ(f.RecvCount(), 4u);
  f.RecvData(103);
  // 103 was the last number missing, so its gap disappears instead of shrinking.
  EXPECT_EQ(f.GapCount(), 0u);
  EXPECT_EQ(f.RecvCount(), 5u);
  f.UpdateStat();
  EXPECT_EQ(f.LastExpected(), 5u);
  EXPECT_EQ(f.LastRecv(), 5u);
  EXPECT_EQ(f.LastGaps(), 0u);
  f.Init();
  f.RecvData(0);
  f.RecvData(0xFFFFFFF0u);  // across the wrap: still ignored here
  EXPECT_EQ(f.RecvCount(), 1u);
  f.RecvData(5000);  // far beyond: the period closes
  // Number 0 was offset 1 of its period, hence one expected and one received; 5000 then becomes
  // offset 1 of the next.
  EXPECT_EQ(f.LastRecv(), 1u);
  EXPECT_EQ(f.LastExpected(), 1u);
  EXPECT_EQ(f.MaxOffset(), 1u);
}

}  // namespace
