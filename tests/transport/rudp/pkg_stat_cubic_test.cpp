// Send packet statistics before resend and the CUBIC window calculator.
#include <gtest/gtest.h>

#include "support/udt_fakes.h"
#include "transport/rudp/sender/cubic.h"
#include "transport/rudp/sender/dwk_pkg_stat.h"

namespace {

using udt_test::FakeTick;
using udt_test::ScopedTick;

class PkgStatTest : public ::testing::Test {
 protected:
  FakeTick tick;
  // install takes the address of tick, so tick has to be declared before it. Members are destroyed
  // in reverse order, which also takes install down before the clock it points to.
  ScopedTick install{&tick};
  CDWKPkgStat stat;
};

// Rates are in ten-thousandths. The acknowledged sequences 1, 2 and 4 span four packets, so the
// missing 3 gives 1 * 10000 / 4 = 2500.
TEST_F(PkgStatTest, UnacknowledgedGapCountsAsLost) {
  stat.RecvPkg(1, 1000);
  stat.RecvPkg(2, 1020);
  stat.RecvPkg(4, 1060);
  tick.Advance(2500);
  stat.UpdateStat(2000);
  uint32_t sent, received, resend;
  EXPECT_EQ(stat.GetTotalPkg(), 4u);
  EXPECT_EQ(stat.GetBeforeARQLossRate(sent, received, resend), 2500u);
  EXPECT_EQ(sent, 4u);
  EXPECT_EQ(received, 3u);
  EXPECT_EQ(resend, 0u);
}

// Each resend request counts as one more packet sent: 10 sequences and 3 requests make 13, of
// which 8 were acknowledged. The request for 2 counts although 2 was acknowledged, so 8 - 3 = 5
// packets are taken to have arrived without a resend.
TEST_F(PkgStatTest, ResendsAndLossesGiveTheBeforeResendRate) {
  for (uint32_t seq = 1; seq <= 10; ++seq) {
    if (seq != 4 && seq != 7) stat.RecvPkg(seq, 1000 + seq * 20);
  }
  stat.RequestResend(4);
  stat.RequestResend(7);
  stat.RequestResend(2);
  stat.UpdateStat(2000);
  uint32_t sent, received, resend;
  EXPECT_EQ(stat.GetBeforeARQLossRate(sent, received, resend), 3846u);  // (3 + 2) * 10000 / 13
  EXPECT_EQ(sent, 13u);
  EXPECT_EQ(received, 8u);
  EXPECT_EQ(resend, 3u);
  EXPECT_EQ(stat.GetLostPkgBArq(), 5u);
  EXPECT_EQ(stat.GetRecvPkgBArq(), 5u);
}

// A jump of 600 restarts the statistics at the new sequence, with 701 as base and index 0. A
// sequence below the base must change neither, or a late acknowledgement would undo the restart.
TEST_F(PkgStatTest, FarJumpResetsAndFarBehindIsIgnored) {
  stat.RecvPkg(100, 1000);
  stat.RecvPkg(101, 1020);
  stat.RecvPkg(701, 1040);  // 600 beyond the newest
  EXPECT_EQ(stat.GetBaseSeq(), 701u);
  EXPECT_EQ(stat.GetLastIndex(), 0u);
  stat.RecvPkg(690, 1060);  // behind the base
  EXPECT_EQ(stat.GetBaseSeq(), 701u);
  EXPECT_EQ(stat.GetLastIndex(), 0u);
}

// The repeat of 2 leaves the total at three distinct packets and goes into the repeat rate alone:
// 1 * 10000 / 3 = 3333, truncated.
TEST_F(PkgStatTest, SecondAcknowledgementOfAnOldSequenceIsDuplicate) {
  stat.RecvPkg(1, 1000);
  stat.RecvPkg(3, 1040);
  stat.RecvPkg(2, 1020);
  stat.RecvPkg(2, 1020);
  stat.UpdateStat(2000);
  EXPECT_EQ(stat.GetTotalPkg(), 3u);
  EXPECT_EQ(stat.GetRepeatRate(), 3333u);
}

// Giving up everything to 22 stretches the range past the newest acknowledgement, 2. The total
// becomes 22 with 2 received, and the base moves to the first sequence not yet counted, 23.
TEST_F(PkgStatTest, GivenUpPacketsBeyondTheNewestAckCountAsLost) {
  stat.RecvPkg(1, 1000);
  stat.RecvPkg(2, 1020);
  stat.RemoveTimeoutData(22);
  stat.UpdateStat(2000);
  EXPECT_EQ(stat.GetTotalPkg(), 22u);
  EXPECT_EQ(stat.GetRecvPkg(), 2u);
  EXPECT_EQ(stat.GetBaseSeq(), 23u);
}

TEST_F(PkgStatTest, LateAcknowledgementWidensTheDisorderAllowance) {
  tick.Set(2000);
  stat.RecvPkg(1, 1900);
  tick.Set(2100);
  stat.RecvPkg(3, 2000);  // newest: 100 ms in flight
  tick.Set(2300);
  stat.RecvPkg(2, 1950);  // 350 ms in flight: 250 ms out of order
  EXPECT_EQ(stat.GetDisorderTick(), 250u);
}

class CubicTest : public ::testing::Test {
 protected:
  FakeTick tick{1000};
  ScopedTick install{&tick};
  net::Cubic cubic;
};

// Alpha follows from beta as 3 * (1 - 0.7) / (1 + 0.7), about 0.53. The cube factor is 2^41 / 410
// truncated, the inverse of the 410 * offset^3 >> 41 used for the target.
TEST_F(CubicTest, BetaAndAlphaForOneConnection) {
  EXPECT_FLOAT_EQ(cubic.Beta(), 0.7f);
  EXPECT_NEAR(cubic.Alpha(), 3 * 0.3 / 1.7, 1e-6);
  EXPECT_EQ(net::Cubic::kCubeFactor, 5363471355u);
}

TEST_F(CubicTest, FirstAckStartsAnEpochAndHoldsWithinThirtyMs) {
  // One RTT ahead the offset is -51/1024 s; the arithmetic shift of 410 * offset^3 gives -1, so the
  // target is one packet above the window.
  EXPECT_EQ(cubic.CongestionWindowAfterAck(10, 50), 11u);
  EXPECT_EQ(cubic.GetEpochStart(), 1000u);
  tick.Advance(20);
  EXPECT_EQ(cubic.CongestionWindowAfterAck(10, 50), 11u);  // no recomputation within 30 ms
  EXPECT_EQ(cubic.CongestionWindowAfterAck(10, 0), 11u);
}

TEST_F(CubicTest, AfterALossTheWindowReturnsToItsOldMaximumAtTheOriginPoint) {
  // The window drops to 20 * 0.7 = 14, while 20 is kept as the maximum to grow back to. The 6
  // packets between them set the time to the origin point.
  EXPECT_EQ(cubic.CongestionWindowAfterPacketLoss(20), 14);
  // The truncated cube root leaves the target at 20 - (410 * 3180^3 >> 41) = 15.
  EXPECT_EQ(cubic.CongestionWindowAfterAck(14, 0), 15u);
  EXPECT_EQ(cubic.GetTimeToOriginPoint(), 3180u);  // cube root of 5363471355 * 6
  tick.Advance(1000);
  // 1000 ms are 1024 units of 1/1024 s, which leaves 3180 - 1024 = 2156 to the origin. 410 *
  // 2156^3 >> 41 is 1, so the target is 20 - 1 = 19.
  EXPECT_EQ(cubic.CongestionWindowAfterAck(14, 0), 19u);
  tick.Advance(2000);  // 3000 ms = 3072/1024 s, just before the origin
  EXPECT_EQ(cubic.CongestionWindowAfterAck(14, 0), 20u);
  tick.Advance(200);  // past the origin at 3180/1024 s
  EXPECT_GT(cubic.CongestionWindowAfterAck(15, 0), 20u);
}

// The epoch starts at 1000, the sender goes idle at 1100 and the next acknowledgement comes at
// 1500. Those 400 idle ms move the start to 1400, so that idle time does not count as time to
// grow.
TEST_F(CubicTest, QuiescenceShiftsTheEpoch) {
  cubic.CongestionWindowAfterAck(10, 0);
  tick.Advance(100);
  cubic.OnApplicationLimited();
  tick.Advance(400);
  cubic.CongestionWindowAfterAck(11, 0);
  EXPECT_EQ(cubic.GetEpochStart(), 1400u);
}

// The long spans test the range of the arithmetic. After 5 minutes the offset is already about
// 300000 units, and 410 times its cube is about 1.1e19, more than a signed 64-bit value holds.
TEST_F(CubicTest, LongLossFreeRunStaysFiniteAndGrowing) {
  cubic.CongestionWindowAfterPacketLoss(100);
  cubic.CongestionWindowAfterAck(70, 100);
  uint64_t previous = 0;
  for (uint64_t minutes : {1, 5, 10, 60, 600}) {
    tick.Set(1000 + minutes * 60000);
    uint64_t w = cubic.CongestionWindowAfterAck(70 + minutes, 100);
    EXPECT_GE(w, previous) << minutes;
    EXPECT_LE(w, static_cast<uint64_t>(INT64_MAX));
    previous = w;
  }
  EXPECT_GT(previous, 1000000u);
}

}  // namespace
