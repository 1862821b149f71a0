// The receiver-report measurement of a received stream: windows, loss, bursts, jitter, the frame
// duration, the wrap and the record raised with event 3001.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "packet/fec/fec_dec_rr_stat.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/support/arq_packets.h"
#include "packet/support/fec_packets.h"
#include "support/engine_log_capture.h"

namespace {

using packet_test::Bytes;
using packet_test::RecordingDecSink;
using PX::CFECDecRRStat;

// Each test gets a new measurement, a sink that records its reports and syncs, and FEC figures at
// zero. Feed hands fec over with each packet, so a test sets its fields before the packets that
// should carry them.
class RRStatTest : public ::testing::Test {
 protected:
  void SetUp() override { st.SetSink(&sink); }
  // One packet: ts in samples at 48 kHz, arrival in 100 ns.
  void Feed(uint16_t seq, uint32_t ts, int64_t arrival, bool uid = false) {
    const Bytes p = packet_test::PacketOf(0, seq, ts, Bytes(30, 1), 1, 0xA1B2C3D4);
    PX::CRefPtr<PX::CDatBuf> buf = packet_test::BufferOf(p);
    buf->SetTS1(arrival);
    // Without a user id on the buffer the record falls back to the packet's own source id, with
    // zero in dwSourceFirst.
    if (uid) {
      buf->SetFlags(PX::DATBUF_FLAG_UID_VALID);
      buf->SetUID(0x77, 0x66);
    }
    pyxo_fmt_info_t info;
    ASSERT_EQ(0, pyxo_fmt_decode(p.data(), static_cast<int>(p.size()), &info));
    st.DoAudioStatisProcess(buf.get(), info, fec);
  }
  // count packets from first, 20 ms apart, skipping those in lost.
  void Run(uint16_t first, int count, const std::set<uint16_t>& lost = {}, uint32_t samples = 960) {
    // A lost number still uses up its time stamp and its 20 ms of arrival, so the gap looks like
    // loss and not like a pause. Arrival starts at 0 again in every call and steps by 20 ms
    // whatever samples is.
    for (int i = 0; i < count; ++i) {
      const uint16_t seq = static_cast<uint16_t>(first + i);
      if (lost.count(seq)) continue;
      Feed(seq, static_cast<uint32_t>(seq) * samples, static_cast<int64_t>(i) * 200000);
    }
  }

  RecordingDecSink sink;
  PX::RSFecStatistics fec{};
  CFECDecRRStat st;
};

// With windows of 75 the first report needs a full window and just over half of the next: 75 + 38
// = 113 packets. The following ones come at 188 and 263, and 263 is the last packet fed here.
TEST_F(RRStatTest, ReportsEverySeventyFivePacketsAtTwentyMilliseconds) {
  Run(1, 112);
  EXPECT_TRUE(sink.Reports().empty());
  Run(113, 1);
  ASSERT_EQ(1u, sink.Reports().size()) << "past the middle of window B";
  Run(114, 150);
  const std::vector<RReport_t> r = sink.Reports();
  ASSERT_EQ(3u, r.size()) << "then every 75";
  EXPECT_EQ(0u, r[0].dwLossRate);
  EXPECT_EQ(100u, r[0].dwLossBurst);
  EXPECT_EQ(1500u, r[0].dwWindowMs);
  EXPECT_EQ(0xA1B2C3D4u, r[0].dwSourceSecond) << "the full 32-bit source id";
  EXPECT_EQ(0u, r[0].dwSourceFirst);
}

TEST_F(RRStatTest, ThreeLostInOneRun) {
  fec.lRecoverRatio = 11;
  fec.lRedunUseRatio = 12;
  fec.lRSLossRate = 13;
  fec.lBrokenGroupSum = 14;
  fec.lGroupSum = 15;
  Run(1, 113, {10, 11, 12});
  const std::vector<RReport_t> r = sink.Reports();
  ASSERT_EQ(1u, r.size());
  // Rates are in hundredths of a percent: 3 of 75 is 4 %, so 400. The burst is the mean run length
  // times 100. fec.lRSLossRate is only copied into the record and does not replace the counted
  // rate.
  EXPECT_EQ(400u, r[0].dwLossRate);
  EXPECT_EQ(300u, r[0].dwLossBurst);
  EXPECT_EQ(100u, r[0].dwCumLoss) << "400 / 4";
  EXPECT_EQ(400u, st.GetLossRate());
  EXPECT_EQ(11u, r[0].lRecoverRatio);
  EXPECT_EQ(13u, r[0].lRSLossRate);
  EXPECT_EQ(15u, r[0].lGroupSum);
}

TEST(RRStatBurstTest, MeanBurstLengthOfTheWindow) {
  struct Case {
    std::set<uint16_t> lost;
    uint32_t loss;
    uint32_t burst;
  };
  // The loss is rounded down: 2 of 75 gives 266. The burst is lost packets per run, so 20 and 40
  // are two runs of one (100), while 5 to 9 and 30 are six packets in two runs (300). Without loss
  // it reads 100, not 0.
  const Case cases[] = {
      {{20, 40}, 266, 100},
      {{5, 6, 7, 8, 9, 30}, 800, 300},
      {{}, 0, 100},
  };
  for (const Case& c : cases) {
    RecordingDecSink sink;
    CFECDecRRStat st;
    st.SetSink(&sink);
    const PX::RSFecStatistics fec{};
    for (uint16_t s = 1; s <= 113; ++s) {
      if (c.lost.count(s)) continue;
      const Bytes p = packet_test::PacketOf(0, s, s * 960u, Bytes(30, 1));
      PX::CRefPtr<PX::CDatBuf> buf = packet_test::BufferOf(p);
      pyxo_fmt_info_t info;
      pyxo_fmt_decode(p.data(), static_cast<int>(p.size()), &info);
      st.DoAudioStatisProcess(buf.get(), info, fec);
    }
    ASSERT_EQ(1u, sink.Reports().size());
    EXPECT_EQ(c.loss, sink.Reports()[0].dwLossRate) << c.lost.size() << " lost";
    EXPECT_EQ(c.burst, sink.Reports()[0].dwLossBurst) << c.lost.size() << " lost";
  }
}

TEST_F(RRStatTest, SixtyMillisecondFramesMakeWindowsOfTwentyFive) {
  fec.lRSLossRate = 7;
  kyz_test::EngineLogCapture log;
  Run(1, 140, {}, 2880);
  // 2880 samples at 48 kHz are 60 ms, or 600000 units of 100 ns. Run lets the packets arrive 20 ms
  // apart, so the duration comes from the time stamps and not from the arrivals.
  EXPECT_EQ(600000, st.GetDuration());
  const std::vector<RReport_t> r = sink.Reports();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(1500u, r[0].dwWindowMs) << "25 x 60 ms";
  EXPECT_EQ(700u, r[0].dwLossRate) << "the change takes the FEC loss estimate x 100";
  EXPECT_TRUE(log.Contains("[INFO][CFECDec] Use RS calculated loss Rate 700."));
  // The cast keeps the difference right when the window crosses 65535.
  EXPECT_EQ(25, static_cast<uint16_t>(st.GetS1() - st.GetS0()));
}

TEST_F(RRStatTest, DurationChangeKeepsThePreviousLossRate) {
  Run(1, 113, {10, 11, 12});
  ASSERT_EQ(400u, st.GetLossRate());
  // The time stamps go on from packet 113 in steps of 60 ms, so only the frame duration changes.
  // Nothing is lost after 113 and fec stays zero, so the 400 can only come from before the change.
  for (uint16_t s = 114; s < 260; ++s) Feed(s, 113u * 960 + (s - 113u) * 2880, 0);
  const std::vector<RReport_t> r = sink.Reports();
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(400u, r[1].dwLossRate) << "first report after the change";
}

TEST_F(RRStatTest, FramesShorterThanTwentyMillisecondsCountAsTwenty) {
  Run(1, 113, {}, 480);
  EXPECT_EQ(200000, st.GetDuration());
  ASSERT_EQ(1u, sink.Reports().size());
  EXPECT_EQ(1500u, sink.Reports()[0].dwWindowMs);
}

TEST_F(RRStatTest, WindowAcrossTheWrapIsCountedLikeAnyOther) {
  // The lost numbers 65535, 0 and 1 are one run of three. Split at the wrap they would count as
  // two runs and give a burst of 150.
  Run(65500, 113, {65535, 0, 1});
  const std::vector<RReport_t> r = sink.Reports();
  ASSERT_EQ(1u, r.size());
  EXPECT_EQ(400u, r[0].dwLossRate);
  EXPECT_EQ(300u, r[0].dwLossBurst);
  Run(static_cast<uint16_t>(65500 + 113), 150);
  EXPECT_EQ(3u, sink.Reports().size());
}

TEST_F(RRStatTest, DownstreamSyncKeepsAdvancingAfterTheWrap) {
  Run(65000, 2000);
  std::vector<uint32_t> firsts;
  for (const PX::StatSyncData_t& s : sink.Syncs()) firsts.push_back(s.ulFirstSeq);
  const uint32_t start = st.GetNextSync();
  // 66800 does not fit in 16 bits, so the next sync is kept as an extended count.
  EXPECT_GT(start, 65000u + 1800u) << "the running count passed the wrap";
  const size_t before = sink.Syncs().size();
  Run(static_cast<uint16_t>(65000 + 2000), 150);
  EXPECT_GT(sink.Syncs().size(), before + 2) << "still advancing";
  EXPECT_EQ(200000u, sink.Syncs().back().ulDuration);
}

TEST_F(RRStatTest, JitterOfOnTimeLateAndLongGaps) {
  struct Step {
    int64_t arrivalMs;
    uint32_t jitter;
  };
  // Jitter is the arrival gap beyond the 20 ms frame: 40 to 90 is 50 - 20 = 30. A packet that
  // arrives before its predecessor leaves the value alone, and the last gap, 2021 ms too long,
  // counts as 0 and stays out of the maximum.
  const Step steps[] = {{0, 0}, {20, 0}, {40, 0}, {90, 30}, {80, 30}, {100, 0}, {2141, 0}};
  uint16_t seq = 1;
  for (const Step& s : steps) {
    Feed(seq, seq * 960u, s.arrivalMs * 10000);
    EXPECT_EQ(s.jitter, st.GetCurrentJitter()) << "packet " << seq;
    ++seq;
  }
  EXPECT_EQ(30u, st.GetMaxJitter());
}

TEST_F(RRStatTest, RecordTakesTheUserIdWordsOfTheBuffer) {
  for (uint16_t s = 1; s <= 113; ++s) Feed(s, s * 960u, s * 200000, true);
  ASSERT_EQ(1u, sink.Reports().size());
  EXPECT_EQ(0x66u, sink.Reports()[0].dwSourceSecond);
  EXPECT_EQ(0x77u, sink.Reports()[0].dwSourceFirst);
}

TEST_F(RRStatTest, SwitchingOffStopsAndAResetRestarts) {
  Run(1, 50);
  st.EnableRRStat(false);
  // One hundred more packets would have passed the 113 needed for a report.
  Run(51, 100);
  EXPECT_TRUE(sink.Reports().empty());
  st.EnableRRStat(true);
  Run(151, 50);
  EXPECT_EQ(151, st.GetS0()) << "switched on again: restarted at the packet";
  // The reset waits for the next packet, whose number becomes the new window start.
  st.SetResetPending();
  Run(500, 1);
  EXPECT_EQ(500, st.GetS0());
}

}  // namespace
