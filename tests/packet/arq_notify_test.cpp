// The receive-side retransmission requests: request rounds, give-ups, late and retransmitted
// arrivals, the adaptive NACK threshold and the statistics reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "packet/arq/arq_notify.h"
#include "packet/net/arq_tick_count.h"
#include "packet/support/arq_packets.h"
#include "packet/support/fec_packets.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using packet_test::Bytes;
using packet_test::RecordingDecSink;
using PX::ARQNotify;

// Time stamp step per sequence number. With packets 20 ms apart, 960 means 48 units per
// millisecond.
constexpr uint32_t kSamples = 960;

// Collects what the request callback delivers. Each entry of calls is one invocation, so tests can
// tell a new round from a longer list. The numbers are copied out of the caller's array, and low
// and high keep the latest values.
struct Requests {
  std::vector<std::vector<unsigned>> calls;
  unsigned low = 0;
  unsigned high = 0;
  static int Record(unsigned* low, unsigned* high, unsigned* count, unsigned* seqs, void* reserved,
                    void* ctx) {
    Requests* r = static_cast<Requests*>(ctx);
    EXPECT_EQ(nullptr, reserved);
    r->low = *low;
    r->high = *high;
    r->calls.emplace_back(seqs, seqs + *count);
    return 0;
  }
  // Sums over all rounds, so a number repeated in later calls counts once per request.
  int Asked(unsigned seq) const {
    int n = 0;
    for (const auto& c : calls) n += static_cast<int>(std::count(c.begin(), c.end(), seq));
    return n;
  }
};

class ArqNotifyTest : public ::testing::Test {
 protected:
  // The sink, user and callback are in place before requests are enabled, because switching the
  // state can itself raise a report. Note the argument order: 0x22 is the high half and 0x11 the
  // low one.
  void SetUp() override {
    arq.SetSink(&sink);
    arq.SetUserUinValue(0x22, 0x11);
    arq.RegisterARQFunc(&Requests::Record, &req);
    arq.EnableArq(true);
  }
  // An audio packet with sequence and transport number seq, 20 ms after the previous one.
  int Audio(uint32_t seq, uint8_t duration = 1, int advanceMs = 20) {
    // The clock moves before the packet is delivered, so advanceMs is the gap to the previous
    // arrival. The stamps depend on seq alone: an old number sent late keeps its original media
    // time and differs just in when it arrives.
    clock.AdvanceMs(advanceMs);
    const Bytes p =
        packet_test::PacketOf(0, static_cast<uint16_t>(seq), seq * kSamples, Bytes(40, 1), duration);
    PX::CRefPtr<PX::CDatBuf> buf = packet_test::BufferOf(p);
    buf->SetUdtSeq(seq);
    buf->SetTS2(seq * 20);
    return arq.OnRecvData(buf.get(), 0);
  }

  kyz_test::FakeEngineClock clock;
  RecordingDecSink sink;
  Requests req;
  // Declared last, so it is destroyed first, while the sink and the request recorder it points to
  // still exist.
  ARQNotify arq;
};

TEST_F(ArqNotifyTest, DisabledChangesNothing) {
  arq.EnableArq(false);
  for (uint32_t s : {1u, 2u, 9u}) Audio(s);
  EXPECT_TRUE(req.calls.empty());
  EXPECT_TRUE(arq.GetArqCacheList().empty());
  EXPECT_TRUE(arq.GetNackList(0).empty());
  EXPECT_EQ(0u, arq.GetReqCnt());
}

TEST_F(ArqNotifyTest, FirstRoundRequestsTheListAndARoundWithinTheWindowNothingNew) {
  // The default gap is 2, so a number is requested once it lies below the newest minus 2. With 10
  // as newest that is 3 to 7; when 11 arrives the bound moves to 9 and 8 joins.
  for (uint32_t s : {1u, 2u, 10u}) Audio(s);
  ASSERT_EQ(1u, req.calls.size());
  EXPECT_EQ((std::vector<unsigned>{3, 4, 5, 6, 7}), req.calls[0]) << "8 and 9 are only late";
  EXPECT_EQ(0x11u, req.low);
  EXPECT_EQ(0x22u, req.high);
  // A repeat of 2 triggers a round without raising the newest number or filling a gap, so the list
  // stays as it was.
  Audio(2);
  EXPECT_EQ(1u, req.calls.size()) << "within 100 ms, the same last entry: nothing";
  Audio(11);
  ASSERT_EQ(2u, req.calls.size());
  EXPECT_EQ((std::vector<unsigned>{8}), req.calls[1]) << "only what follows the last requested";
  Audio(2, 1, 101);
  ASSERT_EQ(3u, req.calls.size());
  EXPECT_EQ((std::vector<unsigned>{3, 4, 5, 6, 7, 8}), req.calls[2])
      << "after the window: the whole list again";
  const std::vector<PyxoARQ::MultiArqItem> items = arq.GetArqMultiList();
  ASSERT_FALSE(items.empty());
  // The front entry is 3. It was in the first and third calls but not in the second, hence 2.
  EXPECT_EQ(2u, items.front().ulReqCnt);
}

TEST_F(ArqNotifyTest, TwoHundredMissingNumbersGoInOneCall) {
  PX::stArqParam p = PX::kDefaultArqParam;
  // With a gap of 0, every missing number below the newest qualifies at once.
  p.ulNackPacketMissGapTh = 0;
  arq.SetPyxoArqParam(&p);
  Audio(1);
  Audio(2);
  // This leaves 3 to 204 missing, which is 202 numbers. One call carries 200, and the oldest two,
  // 3 and 4, are the ones left out.
  Audio(205);
  ASSERT_EQ(1u, req.calls.size());
  ASSERT_EQ(200u, req.calls[0].size());
  EXPECT_EQ(5u, req.calls[0].front());
  EXPECT_EQ(204u, req.calls[0].back());
}

TEST_F(ArqNotifyTest, NumberRequestedTwentyTimesIsGivenUp) {
  // With 6 as newest the bound is 4, so 3 is requested and 4 is not. That is why the list can be
  // empty at the end although 4 never arrived.
  for (uint32_t s : {1u, 2u, 5u, 6u}) Audio(s);
  // Each step is 101 ms, just past the 100 ms window, so each one may repeat the whole list. The
  // request made when 6 arrived is the first, 19 of these rounds complete the twenty, and the rest
  // must ask nothing.
  for (int round = 0; round < 30; ++round) Audio(1, 1, 101);
  EXPECT_EQ(20, req.Asked(3));
  EXPECT_EQ(1u, arq.GetGiveUps());
  EXPECT_TRUE(arq.GetNackList(0).empty()) << "given up: out of the list";
}

TEST_F(ArqNotifyTest, LateArrivalCountsAndTakesItsDelayCappedAtTwoSeconds) {
  struct Case {
    int lateMs;
    unsigned delay;
  };
  // Each case needs its own object, because the counters and the entry for 3 would carry over. The
  // request goes out when 6 arrives, so lateMs is exactly the time from request to arrival.
  for (const Case c : {Case{500, 500}, Case{3000, 2000}}) {
    ARQNotify fresh;
    fresh.SetSink(&sink);
    fresh.RegisterARQFunc(&Requests::Record, &req);
    fresh.EnableArq(true);
    const auto feed = [&](uint32_t seq, int advance) {
      clock.AdvanceMs(advance);
      PX::CRefPtr<PX::CDatBuf> buf = packet_test::BufferOf(
          packet_test::PacketOf(0, static_cast<uint16_t>(seq), seq * kSamples, Bytes(40, 1)));
      buf->SetUdtSeq(seq);
      buf->SetTS2(seq * 20);
      fresh.OnRecvData(buf.get(), 0);
    };
    for (uint32_t s : {1u, 2u, 5u, 6u}) feed(s, 20);
    ASSERT_EQ(1u, fresh.GetArqMultiList().size());
    feed(3, c.lateMs);
    EXPECT_EQ(1u, fresh.GetRecvCnt());
    EXPECT_EQ(c.delay, fresh.GetArqDelayValue()) << c.lateMs << " ms after the request";
    EXPECT_EQ(1u, fresh.GetArqCountsValue());
    // The entry stays in this list after the arrival and is marked as received, which keeps it
    // available to the statistics.
    EXPECT_EQ(1u, fresh.GetArqMultiList().front().bRecv);
  }
}

TEST_F(ArqNotifyTest, RetransmittedPacketBecomesItsAudioPacket) {
  kyz_test::EngineLogCapture log;
  for (uint32_t s : {1u, 2u, 5u, 6u}) Audio(s);
  const Bytes inner = packet_test::PacketOf(0, 3, 3 * kSamples, Bytes(40, 3));
  // The block says that 3 was asked 4 times, starting 3000 ms ago, whereas this object asked once,
  // just now. The values checked below, 2000 after the cap and 4, therefore can come just from the
  // block.
  PX::ArqBlock_t block{3, arq_gettickcount() - 3000, PX::kArqBlockAnswer, 0, 4, 1};
  struct Case {
    Bytes packet;
    int result;
    bool converted;
    const char* what;
  };
  // The order matters: the refused packets come first, so 3 is still missing when the good one
  // arrives. The first case returns 0 like the good one, and the comparison of the buffer with the
  // inner packet tells them apart.
  const Case cases[] = {
      {packet_test::ArqAnswer(block, {}), 0, false, "a 36-byte payload is ignored"},
      {packet_test::ArqAnswer(block, packet_test::PacketOf(3, 3, 0, Bytes(10, 0))), -1, false,
       "inner report"},
      {packet_test::ArqAnswer(block, Bytes(inner.begin(), inner.begin() + 3)), -1, false, "inner cut short"},
      {packet_test::ArqAnswer(block, inner), 0, true, "an audio packet"},
  };
  for (const Case& c : cases) {
    PX::CRefPtr<PX::CDatBuf> buf = packet_test::BufferOf(c.packet);
    EXPECT_EQ(c.result, arq.OnRecvData(buf.get(), 0)) << c.what;
    // The conversion happens in place: the same buffer then holds the inner packet's bytes and
    // nothing of the wrapper.
    EXPECT_EQ(c.converted, packet_test::BytesOf(buf.get()) == inner) << c.what;
    if (c.converted) {
      EXPECT_EQ(3u, buf->GetUdtSeq());
      EXPECT_EQ(2000u, arq.GetArqDelayValue());
      EXPECT_EQ(4u, arq.GetArqCountsValue());
      EXPECT_EQ(1u, arq.GetRecvCnt());
    }
  }
  EXPECT_EQ(2u, log.Matching("Receive error arq retransmit carried data").size())
      << "the report and the cut packet are both refused";
  EXPECT_TRUE(arq.GetNackList(0).empty()) << "3 arrived";
}

TEST_F(ArqNotifyTest, NackThresholdFollowsLongRoundTripAndJitter) {
  struct Case {
    uint8_t frames;
    int threshold;
  };
  // The threshold is counted in packets. A packet with four frames covers more time than one with
  // a single frame, so the same delay gives a lower threshold.
  for (const Case c : {Case{1, 9}, Case{4, 4}}) {
    ARQNotify fresh;
    fresh.SetSink(&sink);
    fresh.EnableArq(true);
    fresh.SetRttValue(300);
    clock.AdvanceMs(20);
    PX::CRefPtr<PX::CDatBuf> buf =
        packet_test::BufferOf(packet_test::PacketOf(0, 1, kSamples, Bytes(40, 1), c.frames));
    buf->SetUdtSeq(1);
    buf->SetTS2(20);
    fresh.OnRecvData(buf.get(), 0);
    EXPECT_EQ(c.frames, fresh.GetFramesPerPacket());
    EXPECT_EQ(2, fresh.GetNackThreshold()) << "short averages: the configured gap";
    // One long value does not move the threshold; the averages need a run of them. The round trip
    // is set beforehand, as both conditions take part.
    for (int i = 0; i < 98; ++i) fresh.SetArqThresholdValue(300);
    EXPECT_EQ(c.threshold, fresh.GetNackThreshold()) << int{c.frames} << " frames per packet";
  }
}

TEST_F(ArqNotifyTest, ReportsEveryHundredPacketsAndEveryThirtyRecoveries) {
  std::vector<uint32_t> lost;
  uint32_t seq = 1;
  int fed = 0;
  while (fed < 99) {
    // Every fourth number is withheld. After 99 packets, 4 to 128 are withheld, which makes 32,
    // enough for the thirty recoveries below.
    if (seq % 4 == 0 && lost.size() < 40) {
      lost.push_back(seq++);
      continue;
    }
    Audio(seq++);
    ++fed;
  }
  EXPECT_TRUE(sink.ArqEvents().empty());
  // This feeds 132, itself a multiple of 4, directly: the hundredth packet must arrive, not be
  // withheld.
  Audio(seq++);
  std::vector<RecordingDecSink::ArqEvent> ev = sink.ArqEvents();
  ASSERT_EQ(1u, ev.size()) << "the 100th packet";
  EXPECT_EQ(PX::kEventArqStatCommon, ev[0].event);
  EXPECT_EQ(0x11u, ev[0].info.w[0]);
  EXPECT_EQ(0x22u, ev[0].info.w[1]);
  EXPECT_GT(ev[0].info.w[20], 0u) << "requests were made";
  EXPECT_EQ(0u, ev[0].info.w[21]);
  EXPECT_EQ(0u, arq.GetReqCnt()) << "cleared after the report";
  // These arrivals bring the total to 129 packets, far from the 200 at which the next common
  // report would fall due. The second event can thus be put down to the recoveries.
  for (int i = 0; i < 29; ++i) Audio(lost[static_cast<size_t>(i)], 1, 1);
  ev = sink.ArqEvents();
  EXPECT_EQ(1u, ev.size());
  Audio(lost[29], 1, 1);
  ev = sink.ArqEvents();
  ASSERT_EQ(2u, ev.size()) << "the 30th recovery";
  EXPECT_EQ(PX::kEventArqStatSpecial, ev[1].event);
  EXPECT_EQ(0x11u, ev[1].info.w[0]);
  unsigned shares = 0;
  for (int w = 12; w <= 16; ++w) shares += ev[1].info.w[w];
  // The five shares are in 1/10000 and each is truncated on its own. Together they can lose at
  // most 4, which gives the lower bound.
  EXPECT_GE(shares, 9996u);
  EXPECT_LE(shares, 10000u);
  EXPECT_EQ(10000u, ev[1].info.w[17]) << "every watched packet recovered";
  EXPECT_EQ(0u, ev[1].info.w[18]);
  EXPECT_EQ(0u, ev[1].info.w[19]);
  EXPECT_EQ(10000u, arq.GetArqStatOkRate());
}

TEST_F(ArqNotifyTest, ResetWhileDisabledReportsAClearedRecord) {
  // The fixture has requests enabled, so this call is a real switch, and it produces the report by
  // itself without any packet.
  arq.EnableArq(false);
  const std::vector<RecordingDecSink::ArqEvent> ev = sink.ArqEvents();
  ASSERT_EQ(1u, ev.size());
  EXPECT_EQ(PX::kEventArqStatCommon, ev[0].event);
  EXPECT_EQ(0x11u, ev[0].info.w[0]);
  EXPECT_EQ(0u, ev[0].info.w[2]);
  arq.EnableArq(true);
  arq.ResetArqStatInfo();
  EXPECT_EQ(1u, sink.ArqEvents().size()) << "only while disabled";
}

TEST_F(ArqNotifyTest, ParametersAreClampedAndPlayoutDrivesRequestsWhileAudioIsMissing) {
  // Values beyond a limit are lowered to it and the call still returns 0; a null pointer gives -1.
  PX::stArqParam p = {900000, 5000, 99, 20000, 500, 99, 50, 500000, 500000, {0, 0}};
  EXPECT_EQ(0, arq.SetPyxoArqParam(&p));
  const PX::stArqParam got = arq.GetPyxoArqParam();
  EXPECT_EQ(175000u, got.ulCurJitterVarTh);
  EXPECT_EQ(1000u, got.ulCurAvgJitterTh);
  EXPECT_EQ(25u, got.ulJitterVarFactor);
  EXPECT_EQ(10000u, got.ulMaxArqDelayTh);
  EXPECT_EQ(100u, got.ulMaxArqRequestCnTh);
  EXPECT_EQ(75u, got.ulBigJitterHoldFactor);
  EXPECT_EQ(10u, got.ulNackPacketMissGapTh);
  EXPECT_EQ(-1, arq.SetPyxoArqParam(nullptr));
  // The defaults must come back before the packets. The call above left the gap at 10, and with 10
  // as newest the bound would be 0, so nothing would be requested.
  p = PX::kDefaultArqParam;
  arq.SetPyxoArqParam(&p);
  for (uint32_t s : {1u, 2u, 10u}) Audio(s);
  ASSERT_EQ(1u, req.calls.size());
  arq.UpdateLastDecodedPacket(0, 0);
  EXPECT_EQ(1u, req.calls.size()) << "audio arrived within the last 100 ms";
  // 150 ms outlasts both waits of 100 ms, the one since the last audio and the one between full
  // rounds.
  clock.AdvanceMs(150);
  arq.UpdateLastDecodedPacket(0, 0);
  EXPECT_EQ(2u, req.calls.size()) << "no audio for a while: the playout side asks";
  arq.UpdateLastDecodedPacket(3, 3 * kSamples);
  EXPECT_EQ(1u, arq.GetJitterDiscards()) << "3 was played as lost while requested";
}

}  // namespace
