// The engine graph's feedback: retransmission settings and requests, the nodes' statistics events,
// the module report and the speech-break detector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/fw_topo.h"
#include "enginegraph/support/graph_fakes.h"
#include "engineos/sys_time.h"
#include "foundation/result/av_result_codes.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/engine_log_capture.h"

namespace {

using kyz_test::GraphFakes;
using PX::CSpeechBreakDetector;

// The board's defaults with three channels, set before the graph is made.
struct ThreeChannels {
  ThreeChannels() {
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
    EXPECT_EQ(0, PX::CPYXOEngineStat::GetInstance()->setRecvMixStrmCnt(3));
  }
  ~ThreeChannels() { PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig(); }
};

class FWTopoFeedback : public ::testing::Test {
 protected:
  static PX::SysGenericType_t Ptr(const void* p) {
    return static_cast<PX::SysGenericType_t>(reinterpret_cast<uintptr_t>(p));
  }
  int TableSize() {
    int n = -1;
    g->GetRRStatisticsSize(&n);
    return n;
  }
  PX::CFECDecParser* Fec(int channel) { return g->GetDecChannel(channel)->FECDec(); }
  // A statistics event as the nodes raise it: 3001 by the FEC decoder, 3005 to 3009 by its
  // retransmission statistics, others as the jitter nodes' listener does.
  int Raise(int channel, uint32_t event, PX::SysGenericType_t p1, PX::SysGenericType_t p2) {
    void* a = reinterpret_cast<void*>(static_cast<uintptr_t>(p1));
    if (event == PX::kEventRRStat) return Fec(channel)->NotifyRRStat(event, a);
    if (event >= 3005 && event <= 3009)
      return Fec(channel)->NotifyBwEstimatorState(event, a,
                                                  reinterpret_cast<void*>(static_cast<uintptr_t>(p2)));
    return g->GetRRStatNotify()->NotifyParserEvent(event, p1, p2);
  }
  // A packet of user (high, low) straight into a channel's FEC decoder.
  void Feed(int channel, const std::vector<uint8_t>& packet, unsigned low, unsigned high,
            unsigned udtSeq = 0) {
    PX::CDatBuf* raw = nullptr;
    PX::CDatBuf::Create(&raw);
    PX::CRefPtr<PX::CDatBuf> buf;
    buf.Attach(raw);
    PX::CDatBlk* blk = nullptr;
    PX::CDatBlk::Create(&blk, 2560);
    memcpy(blk->GetData(), packet.data(), packet.size());
    buf->SetBlk(blk, 0, static_cast<int>(packet.size()));
    blk->Release();
    buf->SetFlags(PX::DATBUF_FLAG_UID_VALID);
    buf->SetUID(high, low);
    buf->SetUdtSeq(udtSeq);
    Fec(channel)->ProcessInput(0, buf.get());
  }

  ThreeChannels board;
  GraphFakes fakes;
  std::unique_ptr<PX::CFWTopo> g{new PX::CFWTopo(0)};
};

TEST_F(FWTopoFeedback, RttIsSmoothedPerChannel) {
  g->SetRttValue(100);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(25u, Fec(i)->GetRttValue());
    EXPECT_EQ(25u, Fec(i)->GetArqNotify()->GetRttValue());
  }
  g->SetRttValue(100);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(43u, Fec(i)->GetRttValue());
    EXPECT_EQ(43u, Fec(i)->GetArqNotify()->GetRttValue());
  }
}

TEST_F(FWTopoFeedback, ArqSettingsReachEveryChannel) {
  {
    kyz_test::EngineLogCapture log;
    EXPECT_EQ(0, g->EnablePyxoArq(true));
    EXPECT_TRUE(log.Contains("[Received From Server]blEnableArq On"));
    log.Clear();
    EXPECT_EQ(0, g->EnablePyxoArq(true));
    EXPECT_FALSE(log.Contains("blEnableArq"));
  }
  EXPECT_TRUE(g->GetFECEncParser()->IsPyxoArqEnabled());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Fec(i)->GetArqNotify()->IsArqEnabled());
    EXPECT_TRUE(g->GetDecChannel(i)->Jitter()->IsJbmArqEnabled());
  }
  PX::stArqParam param = PX::kDefaultArqParam;
  param.ulCurJitterVarTh = 50000;
  param.ulMaxArqDelayTh = 3000;
  EXPECT_EQ(-1, g->SetPyxoArqParam(nullptr));
  EXPECT_EQ(0, g->SetPyxoArqParam(&param));
  EXPECT_EQ(50000u, Fec(2)->GetArqNotify()->GetPyxoArqParam().ulCurJitterVarTh);
  EXPECT_EQ(3000u, Fec(2)->GetArqNotify()->GetPyxoArqParam().ulMaxArqDelayTh);
  EXPECT_EQ(50000u, g->GetDecChannel(2)->Jitter()->GetPyxoArqParam().ulCurJitterVarTh);
  EXPECT_EQ(3000u, g->GetDecChannel(2)->Jitter()->GetPyxoArqParam().ulMaxArqDelayTh);
  EXPECT_EQ(0, g->SetPyxoArqMode(static_cast<PX::ArqAlgorithmMode>(2)));
  // The registered function gets channel 1's requests: packets 1, 2 and 10 of user 5 leave 3 to 7
  // missing.
  struct Asked {
    static int On(unsigned* low, unsigned*, unsigned* count, unsigned* seqs, void*, void* ctx) {
      Asked* a = static_cast<Asked*>(ctx);
      a->low = *low;
      a->seqs.assign(seqs, seqs + *count);
      return 0;
    }
    unsigned low = 0;
    std::vector<unsigned> seqs;
  } asked;
  EXPECT_EQ(0, g->RegisterARQFunc(&Asked::On, &asked));
  for (uint16_t seq : {1, 2, 10}) Feed(1, kyz_test::UserPacket(seq), 5, 1, seq);
  EXPECT_EQ(5u, asked.low);
  EXPECT_EQ((std::vector<unsigned>{3, 4, 5, 6, 7}), asked.seqs);
}

TEST_F(FWTopoFeedback, ArqRequestsLeaveThroughTheNetworkSendNode) {
  // Before the graph is built the node has no buffers: the requests are dropped, the answer is 0.
  unsigned char payload[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(0, g->SendArqRequestPacket(sizeof(payload), payload, 0));
  EXPECT_EQ(0, g->SendArqRequestPacketAck(sizeof(payload), payload, 0));
  ASSERT_EQ(0, g->Init());
  kyz_test::RecordingNetworkSink net;
  ASSERT_EQ(0, g->SetNetworkSink(&net));
  ASSERT_EQ(0, g->Start());
  // A request leaves as a type-13 packet, its acknowledgement as a type-14 packet.
  EXPECT_EQ(0, g->SendArqRequestPacket(sizeof(payload), payload, 0));
  EXPECT_EQ(0, g->SendArqRequestPacketAck(sizeof(payload), payload, 0));
  EXPECT_TRUE(kyz_test::WaitUntil([&] { return net.sent.load() >= 2; }));
  EXPECT_EQ(1u, net.PacketsOfType(13).size());
  EXPECT_EQ(1u, net.PacketsOfType(14).size());
  g->Stop();
}

TEST_F(FWTopoFeedback, StatisticsEventsFillTheTables) {
  ASSERT_EQ(0, g->Init());
  RReport_t report;
  memset(&report, 0, sizeof(report));
  report.dwSourceSecond = 7;
  report.dwLossRate = 100;
  PX::RRStatEvent_t remote{1, &report};  // a report of the other side: not ours to keep
  Raise(0, 3001, Ptr(&remote), 0);
  EXPECT_EQ(0, TableSize());
  PX::RRStatEvent_t measured{0, &report};
  Raise(0, 3001, Ptr(&measured), 0);
  EXPECT_EQ(1, TableSize());
  // Events outside 3001 to 3009 and records without a pointer change nothing.
  Raise(0, 3010, Ptr(&measured), 0);
  Raise(0, 3004, 0, 0);
  PX::RRStatEvent_t empty{0, nullptr};
  Raise(0, 3001, Ptr(&empty), 0);
  EXPECT_EQ(1, TableSize());

  PX::tagJitterInfo jitter{8, 60, 80, 100, 1, 2, 3, 4};
  Raise(0, 3004, Ptr(&jitter), 0);
  PX::tagArqInfo arq{};
  arq.w[0] = 9;
  arq.w[5] = 55;
  Raise(0, 3008, Ptr(&arq), 0);
  arq.w[15] = 66;
  Raise(0, 3009, Ptr(&arq), 0);
  EXPECT_EQ(3, TableSize());
  PX::ArqReport_t arqOut[3];
  int n = 3;
  ASSERT_EQ(0, g->GetPyxoArqStat(arqOut, &n));
  ASSERT_EQ(3, n);
  EXPECT_EQ(55u, arqOut[2].w[5]);
  EXPECT_EQ(66u, arqOut[2].w[15]);

  // Echoed retransmission requests change no table (the FEC encoder takes none).
  int packet = 0;
  Raise(0, 3007, Ptr(&packet), 36864);
  Raise(0, 3007, Ptr(&packet), 36865);
  EXPECT_EQ(3, TableSize());

  // Switched off: the table empties, reports are not kept, the getters answer no entries.
  EXPECT_EQ(0, g->EnableRRStatistics(false));
  EXPECT_FALSE(Fec(0)->Decoder().RRStat().IsRRStatEnabled());
  EXPECT_EQ(0, TableSize());
  Raise(0, 3001, Ptr(&measured), 0);
  EXPECT_EQ(0, TableSize());
  PX::SERReport_t rr[2];
  n = 2;
  EXPECT_EQ(0, g->GetRRStatistics(rr, &n));
  EXPECT_EQ(0, n);
  n = 0;
  EXPECT_EQ(-1, g->GetRRStatistics(rr, &n));
  g->EnableRRStatistics(true);
  EXPECT_TRUE(g->IsRRStatisticsEnabled());
}

TEST_F(FWTopoFeedback, ALeavingUserIsPurgedThroughTheDemultiplexer) {
  ASSERT_EQ(0, g->Init());
  g->GetNetSrc()->SetIdleTimeoutMs(20);  // empty calls let the demultiplexer time channels out
  ASSERT_EQ(0, g->Start());
  auto report = [&](unsigned uid) {
    RReport_t r;
    memset(&r, 0, sizeof(r));
    r.dwSourceSecond = uid;
    PX::RRStatEvent_t measured{0, &r};
    Raise(0, 3001, Ptr(&measured), 0);
  };
  auto active = [&](uint64_t uid) {
    for (int i = 0; i < g->GetDmx()->GetStrmCnt(); ++i) {
      const PX::CDmxCh* ch = g->GetDmx()->GetChannel(i);
      if (ch->GetState() == PX::CDmxCh::kActive && ch->GetUID() == uid) return true;
    }
    return false;
  };
  auto arrive = [&](unsigned uid) {
    std::vector<uint8_t> packet = kyz_test::UserPacket(1);
    g->ReceiveNetPacket(packet.data(), static_cast<int>(packet.size()), uid, 0, nullptr, 0);
    return kyz_test::WaitUntil([&] { return active(uid); });
  };
  // User 21's packets take a channel; a report for the user lands in the table.
  ASSERT_TRUE(arrive(21));
  report(21);
  EXPECT_EQ(1, TableSize());
  // Clearing the receive state ends every active user's stream; the demultiplexer lets the channel
  // go and the table queues the user (below the channel count its statistics stay).
  {
    kyz_test::EngineLogCapture log;
    ASSERT_EQ(0, g->GetCtx()->call_method_name("ClearAudioRecvState", nullptr, 0));
    EXPECT_TRUE(log.Contains("Clear recv state of uin 21"));
  }
  ASSERT_TRUE(kyz_test::WaitUntil([&] { return !active(21); }, 10000));
  EXPECT_EQ(1, TableSize());
  // With as many users in the table as channels, the next leave removes the oldest queued user.
  report(31);
  report(32);
  ASSERT_EQ(3, TableSize());
  ASSERT_TRUE(arrive(22));
  ASSERT_EQ(0, g->GetCtx()->call_method_name("ClearAudioRecvState", nullptr, 0));
  ASSERT_TRUE(kyz_test::WaitUntil([&] { return !active(22); }, 10000));
  // The leaving user's end of stream also files its cleared retransmission report (22's entry).
  PX::SERReport_t rr[4];
  int n = 0;
  auto users = [&] {
    std::vector<unsigned> u;
    n = 4;
    if (g->GetRRStatistics(rr, &n) == 0)
      for (int i = 0; i < n; ++i) u.push_back(rr[i].uidLow);
    std::sort(u.begin(), u.end());
    return u;
  };
  EXPECT_TRUE(kyz_test::WaitUntil([&] { return users() == std::vector<unsigned>{22, 31, 32}; }));
  g->Stop();
  EXPECT_EQ(0, TableSize());  // a stop after a started topology clears the tables
}

TEST_F(FWTopoFeedback, JitterFeedbackReachesTheUsersChannel) {
  // Channel 1 carries user (1, 5) with retransmission on: packets 1, 2 and 10 leave 3 to 7 requested.
  auto none = [](unsigned*, unsigned*, unsigned*, unsigned*, void*, void*) { return 0; };
  int context = 0;
  g->RegisterARQFunc(none, &context);
  g->EnablePyxoArq(true);
  for (uint16_t seq : {1, 2, 10}) Feed(1, kyz_test::UserPacket(seq), 5, 1, seq);
  struct Empty {
    static void On(void* ctx, unsigned low, unsigned high) {
      Empty* e = static_cast<Empty*>(ctx);
      ++e->calls;
      e->low = low;
      e->high = high;
    }
    int calls = 0;
    unsigned low = 0;
    unsigned high = 0;
  } empty[2];
  for (int i = 0; i < 2; ++i) Fec(i)->GetArqNotify()->SetBufferEmptyListener(&Empty::On, &empty[i]);
  EXPECT_EQ(0, g->JitterBufferEmptyCallBack(5, 1));
  EXPECT_EQ(1, empty[1].calls);
  EXPECT_EQ(5u, empty[1].low);
  EXPECT_EQ(1u, empty[1].high);
  EXPECT_EQ(0, empty[0].calls);
  for (uint16_t seq : {11, 12, 20}) Feed(1, kyz_test::UserPacket(seq), 5, 1, seq);
  // 13 is requested and not there when the jitter node plays it: a jitter discard of channel 1.
  EXPECT_EQ(0, g->UpdateLastDecodedPacketCallBack(13, 13 * 960, 5, 1));
  EXPECT_EQ(1u, Fec(1)->GetArqNotify()->GetJitterDiscards());
  // A user without a channel is ignored.
  EXPECT_EQ(0, g->JitterBufferEmptyCallBack(6, 1));
  EXPECT_EQ(1, empty[1].calls);
  EXPECT_EQ(0, g->UpdateLastDecodedPacketCallBack(14, 14 * 960, 5, 0));
  EXPECT_EQ(1u, Fec(1)->GetArqNotify()->GetJitterDiscards());
}

TEST_F(FWTopoFeedback, ModuleReportGathersTheNodesErrors) {
  PX::_error_info = 0x10;
  // Before any packet the demultiplexer's current channel is 0: channel 1's errors do not count.
  ASSERT_EQ(0, g->GetDmx()->GetCurChannel());
  // An unreadable FEC packet sets a FEC decoder's error bit 2.
  const std::vector<uint8_t> shortFec = {0x20, 0x03, 0x0E, 0x00, 0x01, 0x00, 0x00, 0x00,
                                         0x01, 0x00, 0x02, 0x52, 0x53, 0x00, 0x00};
  Feed(0, shortFec, 1, 0);
  Feed(1, shortFec, 1, 0);
  ASSERT_EQ(2u, Fec(0)->GetError());
  g->GetNetSink()->ProcessInput(0, nullptr);  // the send node's "no buffer" error, 2
  PX::ParBufReq_t req;
  g->GetDecChannel(0)->AutoDec()->GetInputBufReq(1, &req);  // the decoder's bad-pin error
  const uint32_t autoDec = static_cast<uint32_t>(g->GetDecChannel(0)->AutoDec()->GetError());
  ASSERT_NE(0u, autoDec << 27);
  // The echo canceller's and the mixer's error words, whatever they hold.
  auto aec = [&] {
    int e = 0;
    g->GetAecmAec()->GetNewAecError(e);
    return static_cast<uint32_t>(e);
  };
  auto mix = [&] { return g->GetMix()->GetError(); };
  unsigned* words = nullptr;
  ASSERT_EQ(0, g->GetModuleReportInfo(&words));
  ASSERT_NE(nullptr, words);
  EXPECT_EQ(0x10u, words[0]);
  EXPECT_EQ((2u << 17) | (autoDec << 27), words[1]);
  uint32_t mixBits = mix() << 27;
  EXPECT_EQ(((aec() & 0xFFFFu) << 16) | (2u << 25) | mixBits, words[2]);
  // The bits accumulate (the echo canceller's are replaced); the current channel is the one of the
  // last packet.
  ASSERT_EQ(0, g->Init());
  ASSERT_EQ(0, g->Start());
  for (unsigned uid : {41u, 42u}) {
    std::vector<uint8_t> packet = kyz_test::UserPacket(1);
    g->ReceiveNetPacket(packet.data(), static_cast<int>(packet.size()), uid, 0, nullptr, 0);
  }
  ASSERT_TRUE(kyz_test::WaitUntil([&] { return g->GetDmx()->GetCurChannel() == 1; }));
  ASSERT_EQ(0, g->GetModuleReportInfo(&words));
  const uint32_t autoDec1 = static_cast<uint32_t>(g->GetDecChannel(1)->AutoDec()->GetError());
  const uint32_t codecDec1 = static_cast<uint32_t>(g->GetDecChannel(1)->AutoDec()->GetCodecDecodeError());
  EXPECT_EQ((2u << 17) | (autoDec << 27) | (Fec(1)->GetError() << 17) | (autoDec1 << 27), words[1]);
  mixBits |= mix() << 27;
  EXPECT_EQ(((codecDec1 << 9) & 0x7FFFu) | ((aec() & 0xFFFFu) << 16) | (2u << 25) | mixBits, words[2]);
  g->Stop();
  EXPECT_EQ(PX::kFWErrNullPointer, g->GetModuleReportInfo(nullptr));
  PX::_error_info = 0;
}

// One evaluation's inputs: the jitter record's loss, g, f1, f2, b and the concealment record's
// concealed count and a.
struct Rating {
  uint32_t lost;
  uint32_t concealed;
  uint32_t g;
  float f1;
  float f2;
  int32_t b;
  int32_t a;
};

CSpeechBreakDetector::Outcome RateOnce(const Rating& r, uint32_t* streak) {
  PX::SpeechBreakSample s{};
  s.uid = 1;
  s.nLost = r.lost;
  s.nCount = r.g;
  s.fRate1 = r.f1;
  s.fRate2 = r.f2;
  s.nSecond = r.b;
  s.nConcealed = r.concealed;
  s.nFirst = r.a;
  int16_t loss = 0;
  return CSpeechBreakDetector::Rate(s, &loss, streak);
}

TEST(SpeechBreakRating, TheJitterNodesRecordsGiveTheSample) {
  PX::STSB_JitterStat j{};
  j.nLongBreakCount = 2;
  j.nUid = (uint64_t{3} << 32) | 7;
  j.nPeakLevel = 9000;
  j.fAccelerateTotal = 12.5f;
  j.fPreemptiveTotal = 4.0f;
  j.fContiAccelerate = 1.0f;
  j.fContiPreemptive = 2.0f;
  j.nPlcRunCount = 5;
  j.nPlcBlockCount = 6;
  j.nBitRate = 24000;
  PX::St_SB_PlcNum p{3, 8, 48000};
  const PX::SpeechBreakSample s = CSpeechBreakDetector::SampleOf(j, p, 120);
  EXPECT_EQ(j.nUid, s.uid);
  EXPECT_EQ(2u, s.nLost);
  EXPECT_EQ(5u, s.nCount);
  EXPECT_EQ(12.5f, s.fRate1);
  EXPECT_EQ(4.0f, s.fRate2);
  EXPECT_EQ(6, s.nSecond);
  EXPECT_EQ(120u, s.nDelay);
  EXPECT_EQ(24000u, s.nJitterLast);
  EXPECT_EQ(3, s.nFirst);
  EXPECT_EQ(8u, s.nConcealed);
  EXPECT_EQ(48000u, s.nPlcLast);
  EXPECT_EQ(0u, CSpeechBreakDetector::SampleOf(j, p, -5).nDelay);
}

TEST(SpeechBreakRating, ThresholdTable) {
  using O = CSpeechBreakDetector;
  const struct {
    Rating in;
    uint32_t streakBefore;
    CSpeechBreakDetector::Outcome outcome;
    uint32_t streakAfter;
  } rows[] = {
      {{5, 0, 0, 0, 0, 0, 0}, 3, O::kSevere, 0},   // loss above 4
      {{2, 3, 0, 0, 0, 0, 0}, 0, O::kSevere, 0},   // lost + concealed
      {{0, 0, 10, 0, 0, 0, 0}, 1, O::kSevere, 0},  // g above 9
      {{0, 0, 0, 20.0f, 0, 0, 0}, 0, O::kSevere, 0},
      {{0, 0, 0, 0, 15.0f, 0, 0}, 0, O::kSevere, 0},
      {{1, 0, 0, 0, 0, 0, 1}, 2, O::kSevere, 0},  // borderline with a concealment burst
      {{1, 0, 0, 0, 0, 1, 0}, 2, O::kSevere, 0},  // borderline with a second count
      {{1, 0, 0, 0, 0, -1, -1}, 2, O::kNone, 2},  // both negative: nothing changes
      {{4, 0, 0, 0, 0, 0, 0}, 0, O::kMinor, 1},   // loss 4: the first in a row is minor
      {{4, 0, 0, 0, 0, 0, 0}, 1, O::kSevere, 2},  // ... the second severe
      {{0, 0, 8, 0, 0, 0, 0}, 0, O::kMinor, 1},   // g of 8 counts like loss 4
      {{2, 0, 0, 0, 0, 0, 0}, 3, O::kMinor, 0},
      {{0, 0, 4, 0, 0, 0, 0}, 3, O::kMinor, 0},
      {{0, 0, 0, 12.0f, 0, 0, 0}, 0, O::kMinor, 0},
      {{0, 0, 0, 0, 10.0f, 0, 0}, 0, O::kMinor, 0},
      {{0, 0, 3, 11.9f, 9.9f, 0, 0}, 4, O::kNone, 0},
      {{65536 + 3, 0, 0, 0, 0, 0, 0}, 0, O::kMinor, 0},  // the loss keeps its low 16 bits
  };
  int i = 0;
  for (const auto& row : rows) {
    uint32_t streak = row.streakBefore;
    EXPECT_EQ(row.outcome, RateOnce(row.in, &streak)) << "row " << i;
    EXPECT_EQ(row.streakAfter, streak) << "row " << i;
    ++i;
  }
}

TEST_F(FWTopoFeedback, SpeechBreakRecordsPerTalkerEveryTwentyEvaluations) {
  CSpeechBreakDetector* d = g->GetSpeechBreakDetector();
  ASSERT_NE(nullptr, d);
  kyz_test::ScriptedSpeechBreak source(3);
  d->SetSource(&source);
  PX::SpeechBreakSample s{};
  s.uid = 7;
  s.nLost = 4;
  s.nDelay = 30;
  s.nJitterLast = 48000;
  s.nPlcLast = 16000;
  source.Script(0, s);
  PX::SpeechBreakSample silent{};  // user 0: not rated
  silent.nLost = 9;
  source.Script(1, silent);
  source.Script(2, silent);
  PX::STSpeechBreakStat out[40];
  int count = -1;
  for (int k = 0; k < 19; ++k) d->Evaluate();
  ASSERT_EQ(0, g->GetSpeechBreakInfo_Multi(out, 40, &count));
  EXPECT_EQ(0, count);
  d->Evaluate();
  ASSERT_EQ(0, g->GetSpeechBreakInfo_Multi(out, 40, &count));
  ASSERT_EQ(1, count);
  EXPECT_EQ(7u, out[0].uidLow);
  EXPECT_EQ(19, out[0].nSevereRate);  // minor once, then severe in a row
  EXPECT_EQ(1, out[0].nMinorRate);
  EXPECT_EQ(30u, out[0].nAvgDelay);
  EXPECT_EQ(48000u, out[0].nJitterLast);
  EXPECT_EQ(16000u, out[0].nPlcLast);
  EXPECT_EQ(0u, out[0].nReserved0);
  EXPECT_EQ(0, out[0].nReserved1);
  EXPECT_EQ(20, source.Reads(1));
  EXPECT_EQ(20u, d->GetEvaluationCount());
  // The caller's room bounds the copy.
  EXPECT_EQ(0, g->GetSpeechBreakInfo_Multi(out, 0, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(PX::kFWErrNullPointer, g->GetSpeechBreakInfo_Multi(nullptr, 40, &count));
  d->SetSource(nullptr);
}

TEST_F(FWTopoFeedback, SpeechBreakHandsOutAtMostFortyTalkers) {
  CSpeechBreakDetector* d = g->GetSpeechBreakDetector();
  kyz_test::ScriptedSpeechBreak source(3);
  d->SetSource(&source);
  for (int i = 0; i < 3; ++i) {
    PX::SpeechBreakSample s{};
    s.uid = 1000u * (i + 1);
    source.Script(i, s);
  }
  source.rotate = true;
  for (int k = 0; k < 20; ++k) d->Evaluate();
  PX::STSpeechBreakStat out[40];
  int count = -1;
  ASSERT_EQ(0, g->GetSpeechBreakInfo_Multi(out, 40, &count));
  EXPECT_EQ(40, count);
  // The next window starts empty: one more round of three new talkers.
  for (int k = 0; k < 20; ++k) d->Evaluate();
  ASSERT_EQ(0, g->GetSpeechBreakInfo_Multi(out, 40, &count));
  EXPECT_EQ(40, count);
  // Stopped, the records are gone.
  d->Clear();
  ASSERT_EQ(0, g->GetSpeechBreakInfo_Multi(out, 40, &count));
  EXPECT_EQ(0, count);
  d->SetSource(nullptr);
}

TEST_F(FWTopoFeedback, TheJitterNodesOfSilentChannelsGiveNoRecords) {
  // Without remote users every channel's jitter node reports user 0: nothing is rated.
  CSpeechBreakDetector* d = g->GetSpeechBreakDetector();
  for (int k = 0; k < 20; ++k) d->Evaluate();
  PX::STSpeechBreakStat out[40];
  int count = -1;
  ASSERT_EQ(0, g->GetSpeechBreakInfo_Multi(out, 40, &count));
  EXPECT_EQ(0, count);
}

TEST_F(FWTopoFeedback, DetectorRunsWhileTheGraphRuns) {
  ASSERT_EQ(0, g->Init());
  ASSERT_EQ(0, g->Start());
  EXPECT_TRUE(g->GetSpeechBreakDetector()->IsRunning());
  EXPECT_EQ(g->GetSpeechBreakDetector()->Semaphore(), fakes.rnd->semaphore.load());
  // Render requests wake it: ten pulls give ten evaluations well before ten 200 ms waits would.
  const uint64_t before = g->GetSpeechBreakDetector()->GetEvaluationCount();
  EXPECT_EQ(10, fakes.rnd->PullFrames(10));
  EXPECT_TRUE(kyz_test::WaitUntil(
      [&] { return g->GetSpeechBreakDetector()->GetEvaluationCount() >= before + 10; }, 1500));
  g->Stop();
  EXPECT_FALSE(g->GetSpeechBreakDetector()->IsRunning());
  EXPECT_EQ(nullptr, fakes.rnd->semaphore.load());
}

TEST(FWTopoFeedbackPlatform, ThePlatformRenderNodeWakesTheDetectorOnEveryDeviceRequest) {
  ThreeChannels board;
  GraphFakes::Options options;
  options.render = false;
  GraphFakes fakes(options);
  PX::CFWTopo g(0);
  ASSERT_EQ(0, g.Init());
  ASSERT_EQ(0, g.Start());
  // The render node's thread starts the unit's playout.
  ASSERT_TRUE(kyz_test::WaitUntil([] { return kyz_test::SharedUnit().IsPlaying(); }));
  // Ten device periods give ten evaluations well before ten 200 ms waits would.
  const uint64_t before = g.GetSpeechBreakDetector()->GetEvaluationCount();
  ASSERT_TRUE(vad::Step(10));
  EXPECT_TRUE(kyz_test::WaitUntil(
      [&] { return g.GetSpeechBreakDetector()->GetEvaluationCount() >= before + 10; }, 1500));
  g.Stop();
  EXPECT_FALSE(g.GetSpeechBreakDetector()->IsRunning());
}

}  // namespace
