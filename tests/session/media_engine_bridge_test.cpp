// The media-engine bridge over the recording engine: the pause policy, the remembered state
// (audio parameters, early speaker volumes, device selection by id, spatializer codes), the receive
// and send paths with their rates, and the statistics record with its quality histograms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "session/bridge/multi_media_engine.h"
#include "session/bridge/net_work_sink_imp.h"
#include "session/bridge/ptt_interruption.h"
#include "session/holder/pyxo_engine_entries.h"
#include "session/qos/qos_clock.h"
#include "session/support/holder_fixture.h"
#include "session/support/recording_sink.h"
#include "session/support/stat_engine.h"
#include "support/log_file_capture.h"
#include "support/thread_test_support.h"
#include "voicemsgmanager/ptt_interruption_handler.h"

namespace kyz_test {
// Waits until a line of the log contains needle; false after the generous bound.
inline bool WaitUntilLogged(const LogFileCapture& log, const std::string& needle) {
  // The steady clock keeps the bound independent of changes to the wall time. The log is searched
  // before the deadline is looked at, so a line that is already there succeeds without any sleep.
  const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
  while (CountLines(log, needle) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
}  // namespace kyz_test

namespace {

using kyz_test::CountLines;
using kyz_test::RecordingSink;
using kyz_test::StatEngine;
using nskyz::av::CMultiMediaEngine;
using nskyz::av::CNetWorkSinkImp;
using nskyz::av::IMultiMediaEngine;
using nskyz::av::MEReportDef;
using nskyz::av::tagMEAudioStatDef;
using nskyz::av::xp::strutf16;

// Runs the bridge on a recorded engine and a hand-driven clock. The engine and the tick source are
// installed globally, so the destructor has to put both back before these members die. Tests that
// need a running engine call Start() themselves; without it the bridge exists but has no engine,
// which some tests rely on.
class Bridge : public ::testing::Test {
 protected:
  Bridge() {
    // The fake engine and the tick source go in before the bridge is created, so whatever the
    // bridge calls or times from its creation on already meets them.
    StatEngine::Install(&engine);
    nskyz::av::SetQosTickSource(clock.Source());
    IMultiMediaEngine* made = nullptr;
    nskyz::av::CreateMultiMediaEngine(strutf16(), &made, 0, 0, 0, 0, holder.get());
    bridge = static_cast<CMultiMediaEngine*>(made);
    sink = new RecordingSink();
    bridge->SetMediaEngineSink(sink);
  }
  ~Bridge() override {
    // The order matters: the sink is detached while the bridge still exists, the bridge goes
    // before the holder whose raw pointer it was given, and the holder goes while the fake engine
    // is still installed. The fixture's own sink reference is dropped only after the bridge can no
    // longer call it.
    bridge->SetMediaEngineSink(nullptr);
    bridge->Release();
    sink->Release();
    holder.reset();
    nskyz::av::SetQosTickSource(nskyz::av::TickSource());
    StatEngine::Install(nullptr);
  }
  // Holder and bridge both up.
  void Start() {
    // The initialisation is asynchronous, so the holder is drained before its status is read, and
    // the bridge is started only once the holder has its engine. The ASSERT macros return without
    // a value, so this method has to stay void.
    holder->AsynInitPyxo();
    kyz_test::DrainHolder(holder.get());
    ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
    ASSERT_EQ(1, bridge->InitAudEngine());
  }
  // Matches by prefix, so a method name alone counts its calls whatever the arguments were.
  int Count(const std::string& prefix) { return static_cast<int>(engine.Matching(prefix).size()); }
  // A media packet of `length` bytes with the given type byte.
  static std::vector<uint8_t> Packet(uint32_t length, uint8_t type = 1, uint32_t stamp = 320) {
    std::vector<uint8_t> p(length, 0x5a);
    // The header is six bytes: the stamp in host byte order, the type, then a 1. Shorter packets
    // keep the plain filling, so a length of 5 stays a packet without a complete header.
    if (length >= 6) {
      std::memcpy(p.data(), &stamp, 4);
      p[4] = type;
      p[5] = 1;
    }
    return p;
  }
  // Takes the packet by value because the bridge wants a writable pointer. The default user has
  // low word 1 and high word 2, which is how it shows up in the recorded engine calls.
  int Receive(std::vector<uint8_t> p, uint32_t seq = 1, uint64_t user = 0x200000001ull) {
    int out = 0;
    return bridge->ReceiveNetData(user, seq, 0, p.data(), static_cast<uint32_t>(p.size()), &out);
  }

  kyz_test::LogFileCapture log{"session_bridge"};
  kyz_test::ContextRecorder context;
  kyz_test::FakeClock clock{100000};
  StatEngine engine;
  // Declared after the clock and the engine, so both are still alive whenever the holder is
  // destroyed.
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(StatEngine::Entries());
  CMultiMediaEngine* bridge = nullptr;
  RecordingSink* sink = nullptr;
};

TEST_F(Bridge, EngineRunsAgainOnlyWhenEveryPauseKindIsResumed) {
  Start();
  // Starts at -1 so that a resume callback that did not run can be told from a start that was
  // refused with 0.
  int started = -1;
  // The bridge does not restart the engine by itself here: it tells the sink, and the sink's
  // callback asks for the start. The answer is 0 while another pause kind holds and 1 once none is
  // left.
  sink->OnResume([&] { started = bridge->StartEngineInternal(); });
  bridge->PauseEngine();
  bridge->InterruptPauseForPtt();
  kyz_test::DrainHolder(holder.get());
  engine.Clear();
  bridge->StartEngine();
  EXPECT_EQ(1, sink->Resumes());
  EXPECT_EQ(0, started);  // the voice-message pause still holds
  // Draining first makes the zero mean something: a start still queued in the holder would
  // otherwise be missed.
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(0, Count("CSpeechEngine.StartEngine"));
  bridge->InterruptResumeForPtt();
  EXPECT_EQ(2, sink->Resumes());
  EXPECT_EQ(1, started);
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(1, Count("CSpeechEngine.StartEngine"));
  // Pauses of one kind are not counted.
  bridge->PauseEngine();
  // Two client pauses are undone by a single StartEngine(). If they were counted, the callback
  // would be refused and would overwrite started with 0.
  bridge->PauseEngine();
  bridge->StartEngine();
  EXPECT_EQ(1, started);
}

TEST_F(Bridge, TheVoiceMessagePauseAnswersWhatTheEngineAnswered) {
  EXPECT_EQ(-1, bridge->InterruptPauseForPtt()) << "no engine yet";
  bridge->InterruptResumeForPtt();
  Start();
  // The value 7 stands for no particular result; it only has to differ from the bridge's own -1
  // and from 0 to show that the engine's answer is handed through.
  engine.Answer("CPYXOMethods.call_method_name_noarg", 7);
  EXPECT_EQ(7, bridge->InterruptPauseForPtt());
  // Read without draining the holder, so the call must have been made before
  // InterruptPauseForPtt() returned.
  EXPECT_EQ(1, static_cast<int>(engine.Matching("CPYXOMethods.call_method_name_noarg(PauseEngine)").size()))
      << "paused at once";
  bridge->InterruptResumeForPtt();
  engine.Answer("CPYXOMethods.call_method_name_noarg", 0);
  EXPECT_EQ(0, bridge->InterruptPauseForPtt());
  bridge->InterruptResumeForPtt();
}

TEST_F(Bridge, ResumeWithoutSinkOnlyClearsTheFlag) {
  // The bridge loses its sink but the fixture keeps its own reference, so the resume count can
  // still be read at the end. The destructor detaches a second time, which therefore has to be
  // harmless.
  bridge->SetMediaEngineSink(nullptr);
  bridge->PauseEngine();
  EXPECT_TRUE(bridge->GetClientPauseState());
  bridge->StartEngine();
  EXPECT_FALSE(bridge->GetClientPauseState());
  EXPECT_EQ(0, sink->Resumes());
}

TEST_F(Bridge, AudioParametersAreRememberedAcrossRestarts) {
  Start();
  tagMEAudParam p;
  p.uCodecType = 4129;
  p.uCodecValue2 = 48000;
  EXPECT_EQ(1, bridge->SetAudParam(p));
  log.Mark();
  // The answer is 1 for a record that was applied and 0 for one equal to the remembered record.
  // ResetAudParam() below applies the same record regardless of that comparison.
  EXPECT_EQ(0, bridge->SetAudParam(p));
  EXPECT_EQ(1, CountLines(log, "[INFO] audio Param is same"));
  EXPECT_EQ(1, bridge->ResetAudParam(p));
  // After a stop the remembered record is all zero, so even the default record is applied.
  bridge->UnInitAudEngine();
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  tagMEAudParam defaults;
  EXPECT_EQ(1, bridge->SetAudParam(defaults));
}

TEST_F(Bridge, SpeakerVolumeSetEarlyReachesTheEngineAtStart) {
  // Without an engine the volume is only kept in the bridge, which the 0 reports. Reading it back
  // gives 40, and a user with nothing stored reads as 100.
  EXPECT_EQ(0, bridge->SetSpeakerVolumeByOpenID(77, 40));
  EXPECT_EQ(40, bridge->GetSpeakerVolumeByOpenID(77));
  EXPECT_EQ(100, bridge->GetSpeakerVolumeByOpenID(78));
  Start();
  EXPECT_EQ(1u, engine.Matching("CSpeakerControl.SetSpeakerVolumeByOpenID(77,40)").size());
  // The map is empty now: the engine's answer counts.
  engine.Answer("CSpeakerControl.GetSpeakerVolumeByOpenID", 55);
  EXPECT_EQ(55, bridge->GetSpeakerVolumeByOpenID(77));
}

TEST_F(Bridge, DeviceByIdAndSpatializerCodes) {
  Start();
  // An empty id is a valid choice and answers 1, unlike an id that no device has.
  EXPECT_EQ(1, bridge->SelectDevice(0, strutf16()));
  EXPECT_EQ(0, bridge->SelectDevice(0, strutf16(u"no-such-device")));
  struct {
    double engineAnswer;
    int expected;
  } rows[] = {{-5, 7003}, {-4, 7002}, {-3, 1004}, {-2, 65536}, {-1, 1004}, {0, 0}, {1, 1003}, {5, 5}};
  for (const auto& row : rows) {
    engine.Answer("CPYXOSpatializer.EnableSpatializer", row.engineAnswer);
    EXPECT_EQ(row.expected, bridge->EnableSpatializer(true)) << row.engineAnswer;
  }
}

TEST_F(Bridge, ReceiveChecksLengthsAndTypes) {
  Start();
  engine.Clear();
  // One byte below the six-byte header and one byte above the 1500 limit: both are refused with 0
  // and neither reaches the engine.
  EXPECT_EQ(0, Receive(Packet(5)));
  EXPECT_EQ(0, Receive(Packet(1501)));
  EXPECT_EQ(1, CountLines(log, "nDataLen:not right 1501"));
  EXPECT_EQ(0, Count("CSpeechEngine.ReceiveNetPacket"));
  EXPECT_EQ(1, Receive(Packet(1500)));
  // The engine gets the payload without the header, 1500 - 6 = 1494 bytes, then the low and high
  // words of the user id and the stamp 320 taken from the header.
  EXPECT_EQ(1u, engine.Matching("CSpeechEngine.ReceiveNetPacket(p,1494,1,2,p,320)").size());
  // A packet of type 2 is accepted with 1 but not handed to the engine as audio, so the count
  // stays at one.
  EXPECT_EQ(1, Receive(Packet(100, 2)));
  EXPECT_EQ(1, Count("CSpeechEngine.ReceiveNetPacket"));
  // The reliable-UDP form passes the sequence too, the alternative one when given.
  bridge->SetUdtSwitch(1);
  std::vector<uint8_t> p = Packet(60);
  int out = 0;
  // 60 - 6 = 54 payload bytes. Both sequences are given, 9 and 12, and the engine must see 12.
  EXPECT_EQ(1, bridge->ReceiveNetData(0x200000001ull, 9, 12, p.data(), 60, &out));
  EXPECT_EQ(1u, engine.Matching("CSpeechEngine.ReceiveNetPacket(p,54,1,2,p,320,12)").size());
}

TEST_F(Bridge, ReceiveWhileTheEngineLockIsTakenCountsButDropsTheAudio) {
  Start();
  engine.Clear();
  tagMEAudioStatDef before;
  ASSERT_EQ(1, bridge->GetAudioStat(&before, true));
  // The lock is held by the very thread that receives, so receiving must not wait for it. The
  // packets still answer 1 and enter the rate, but their audio is not passed on.
  holder->lockEnginelock();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(1, Receive(Packet(400), 1 + i));
  holder->unlockEnginelock();
  EXPECT_EQ(0, Count("CSpeechEngine.ReceiveNetPacket"));
  tagMEAudioStatDef after;
  // Each 400-byte packet counts with 48 bytes of overhead. 8960 / 409.6 is 21.875, which rounds to
  // 22 and gives 176 after the factor of 8.
  ASSERT_EQ(1, bridge->GetAudioStat(&after, true));
  // 20 x 448 bytes in a 400 ms window: 8960 / 409.6 KiB/s, times 8.
  EXPECT_EQ(static_cast<uint32_t>(8960 / 409.6 + 0.5) * 8, after.uRecvBitRate);
}

TEST_F(Bridge, ReceiveBitRateReadsZeroAfter6001MsWithoutPackets) {
  Start();
  for (int i = 0; i < 10; ++i) Receive(Packet(400), 1 + i);
  tagMEAudioStatDef s;
  bridge->GetAudioStat(&s, true);
  const uint32_t rate = s.uRecvBitRate;
  EXPECT_GT(rate, 0u);
  // The fake clock moves only here, so the limit is tested to the millisecond: after exactly 6000
  // ms the last rate is still reported, and one more millisecond turns it into zero.
  clock.Advance(6000);
  bridge->GetAudioStat(&s, true);
  EXPECT_EQ(rate, s.uRecvBitRate);
  clock.Advance(1);
  bridge->GetAudioStat(&s, true);
  EXPECT_EQ(0u, s.uRecvBitRate);
}

TEST_F(Bridge, StatisticsBeforeAnyRefreshAreZero) {
  tagMEAudioStatDef s;
  EXPECT_EQ(0, bridge->GetAudioStat(&s, false));  // no engine yet
  Start();
  // A leftover value in the caller's record must be overwritten. The comparison below covers the
  // nine 32-bit words that begin at uExpected.
  s.uExpected = 99;
  EXPECT_EQ(1, bridge->GetAudioStat(&s, false));
  tagMEAudioStatDef zero;
  EXPECT_EQ(0, std::memcmp(&zero.uExpected, &s.uExpected, 9 * 4));
  EXPECT_TRUE(s.reports.empty());
  EXPECT_EQ(0u, s.uRtt);
  EXPECT_EQ(0, bridge->GetAudioStat(nullptr, true));
}

// One member with a receiver report, a jitter record, a retransmission report and a break entry.
class BridgeStats : public Bridge {
 protected:
  // Adds one member to all four lists under the same id, which is what the bridge joins them by.
  // Most values differ from each other so that a check can tell which list a word came from.
  void Member(uint32_t low, uint32_t high, uint32_t weight, uint32_t bitRate, uint32_t large,
              uint32_t small) {
    PX::SERReport_t r{};
    r.uidLow = low;
    r.uidHigh = high;
    r.dwJitterMs = 33;
    r.dwLossRate = 4;
    reports.push_back(r);
    PX::JITTERInfo_t j{};
    j.uidLow = low;
    j.uidHigh = high;
    j.nLeastMs = 40;
    j.nTargetMs = 60;
    j.nLossRate = 7;
    jitters.push_back(j);
    PX::ArqReport_t a{};
    a.w[0] = low;
    a.w[1] = high;
    // Each word carries its own index plus 100, so a copied word reveals its source position: 102
    // can only be word 2.
    for (int i = 2; i < 25; ++i) a.w[i] = 100 + i;
    arqs.push_back(a);
    PX::FWSTSpeechBreakStat b{};
    // The two break rates share one word, large from bit 16 up and small in bits 8 to 15, so each
    // has to fit in eight bits. The weight travels in nAvgDelay and the bit rate in nJitterLast.
    b.nRates = (large << 16) | (small << 8);
    b.nAvgDelay = weight;
    b.uidLow = low;
    b.uidHigh = high;
    b.nJitterLast = bitRate;
    b.nPlcLast = 48000;
    breaks.push_back(b);
  }
  // A negative count means the true size of the break list. Any other value is reported as it is,
  // which lets a test have the engine claim more entries than it wrote.
  void Apply(int breakCount = -1) {
    engine.SetReports(reports);
    engine.SetJitters(jitters);
    engine.SetArqs(arqs);
    engine.SetBreaks(breaks, breakCount < 0 ? static_cast<int>(breaks.size()) : breakCount);
  }
  // Runs a refresh off the test thread, which may be the host's main thread.
  tagMEAudioStatDef RefreshOffMain() {
    tagMEAudioStatDef s;
    // The thread writes into the local record by reference, so it has to be joined before the
    // record is returned.
    std::thread t([&] { bridge->GetAudioStat(&s, true); });
    t.join();
    return s;
  }
  std::vector<PX::SERReport_t> reports;
  std::vector<PX::JITTERInfo_t> jitters;
  std::vector<PX::ArqReport_t> arqs;
  std::vector<PX::FWSTSpeechBreakStat> breaks;
};

TEST_F(BridgeStats, MemberReportJoinsItsRecordsById) {
  Start();
  tagMEAudParam p;
  p.uCodecType = 4129;
  bridge->SetAudParam(p);
  Member(5, 0, 1, 32000, 0, 0);
  Apply();
  tagMEAudioStatDef s = RefreshOffMain();
  ASSERT_EQ(1u, s.reports.size());
  const MEReportDef& r = s.reports[0];
  EXPECT_EQ(5u, r.w[0]);
  EXPECT_EQ(33u, r.w[2]);
  EXPECT_EQ(40u, r.w[11]);
  EXPECT_EQ(60u, r.w[12]);
  // This 7 is the loss rate of the jitter record, not the 4 of the receiver report, so the two
  // must not be mixed up in the join.
  EXPECT_EQ(7u, r.w[17]);
  // Retransmission words sit 21 places further on in the member report: word 2 is found at 23 and
  // word 22 at 43.
  EXPECT_EQ(102u, r.w[23]);
  EXPECT_EQ(122u, r.w[43]);
  EXPECT_GE(r.w[8], 1u);
  EXPECT_LE(r.w[8], 45u);
  EXPECT_EQ(1u, s.bQualityValid);
  EXPECT_GE(s.audio_quality, 1u);
  EXPECT_LE(s.audio_quality, 45u);
  // The ARQ block comes from the first report with a member id.
  EXPECT_EQ(102u, s.aArq[0]);
  EXPECT_EQ(120u, s.aArq[8]);  // words 2-9, then 20 and 21
}

TEST_F(BridgeStats, BreakListLongerThanTheTableIsCutAtForty) {
  Start();
  for (uint32_t i = 0; i < 40; ++i) Member(1000 + i, 0, 1, 32000, 1, 1);
  // Only the break list is long here; a single receiver report remains, so one member report is
  // expected.
  reports.resize(1);
  Apply(400);  // the engine claims more than it has written
  tagMEAudioStatDef s = RefreshOffMain();
  EXPECT_EQ(1u, s.reports.size());
  EXPECT_EQ(1u, s.bQualityValid);
}

TEST_F(BridgeStats, EvaluationHistogramOfZeroScoresIs200InTheFirstBin) {
  Start();
  uint64_t e = 0;
  uint64_t q = 0;
  uint64_t l = 0;
  bridge->GetAudioQuality(e, q, l);
  EXPECT_EQ(0u, e);  // no rounds yet: unchanged
  // Breaks in every evaluation: the score is 0, and valid in the mean.
  Member(5, 0, 1, 32000, 255, 255);
  Apply();
  for (int i = 0; i < 3; ++i) RefreshOffMain();
  tagMEAudioStatDef s;
  // Reads the stored record without another refresh. The valid flag matters here: it tells a
  // computed score of zero from a score that was not computed at all.
  bridge->GetAudioStat(&s, false);
  ASSERT_EQ(1u, s.bQualityValid);
  ASSERT_EQ(0u, s.audio_qualityeva);
  bridge->GetAudioQuality(e, q, l);
  // The first bin starts at bit 48. Three rounds fill it with 200, so the bins hold a scaled share
  // of the rounds and not their plain number.
  EXPECT_EQ(200ull << 48, e);
}

TEST_F(BridgeStats, RefreshOnTheMainThreadComputesNoScores) {
  Start();
  Member(5, 0, 1, 32000, 0, 0);
  Apply();
  nskyz::av::MainThreadHelp* main = nskyz::av::MainThreadHelp::GetInstance();
  ASSERT_NE(nullptr, main);
  // The mark is kept in a singleton and nothing here takes it back, so later tests in the same
  // process may find their thread still marked. That is why tests that need scores refresh on a
  // thread of their own.
  main->InitTreadId();  // the test's thread is the host's main thread
  ASSERT_TRUE(main->IsMainThread());
  tagMEAudioStatDef s;
  // The refresh itself still succeeds with 1; only the scores and their valid flag stay zero.
  ASSERT_EQ(1, bridge->GetAudioStat(&s, true));
  EXPECT_EQ(0u, s.audio_quality);
  EXPECT_EQ(0u, s.audio_qualityeva);
  EXPECT_EQ(0u, s.bQualityValid);
  EXPECT_EQ(0u, s.uQualityLow);
  uint64_t e = 0;
  uint64_t q = 0;
  uint64_t l = 0;
  bridge->GetAudioQuality(e, q, l);
  EXPECT_EQ(0u, e);
}

// Holds the holder's task inside its completion until opened, so that requests queue behind it.
class BlockingCallback : public nskyz::av::AVCallback {
 public:
  void OnComplete(int, const std::string&) override {
    // Signals before it blocks, so a test that has waited on running knows the holder's task is
    // occupied. The gate has to be opened afterwards, or the holder cannot be drained.
    running.CountDown();
    gate.Wait();
  }
  kyz_test::Latch running;
  kyz_test::Latch gate;
};

TEST_F(Bridge, ShutdownWaitEndsWhenTheEngineIsWantedAgain) {
  Start();
  auto* block = new BlockingCallback();
  holder->OnCheckPyxoInitStatus(0, block);
  ASSERT_TRUE(block->running.Wait());
  std::thread stopper([&] { bridge->UnInitAudEngine(); });
  // The shutdown is queued behind the blocked task; an initialisation asked for now cancels it.
  ASSERT_TRUE(kyz_test::WaitUntilLogged(log, "wait for pyxo finishi"));
  holder->AsynInitPyxo();
  // The gate is still closed at this point, so the shutdown task cannot have run. That the thread
  // can be joined shows the wait was ended by the new request alone.
  stopper.join();
  EXPECT_EQ(1, CountLines(log, "the engine is wanted again"));
  EXPECT_EQ(1, CountLines(log, "pyxo unint finish"));
  block->gate.CountDown();
  block->Release();
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  // The bridge can start again on the engine that stayed.
  EXPECT_EQ(1, bridge->InitAudEngine());
}

TEST(BridgeRealEngine, ReceivesAndReportsOnTheRealEngine) {
  kyz_test::LogFileCapture log("session_bridge_real");
  kyz_test::ContextRecorder context;
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(nskyz::av::RealPyxoEngineEntries());
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  IMultiMediaEngine* made = nullptr;
  nskyz::av::CreateMultiMediaEngine(strutf16(), &made, 0, 0, 0, 0, holder.get());
  auto* sink = new RecordingSink();
  made->SetMediaEngineSink(sink);
  made->SetUserID(0x100000002ull);
  ASSERT_EQ(1, made->InitAudEngine());
  std::vector<uint8_t> p(1500, 0);
  // Byte 4 is the packet type; with 1 there the otherwise zero packet is taken as audio.
  p[4] = 1;
  int out = 0;
  EXPECT_EQ(1, made->ReceiveNetData(0x300000004ull, 1, 0, p.data(), 1500, &out));
  EXPECT_EQ(0, made->ReceiveNetData(0x300000004ull, 2, 0, p.data(), 5, &out));
  tagMEAudioStatDef s;
  int r = 0;
  std::thread off([&] { r = made->GetAudioStat(&s, true); });
  off.join();
  EXPECT_EQ(1, r);
  EXPECT_EQ(0u, s.uRoomType);  // no hello yet
  // The shutdown waits for the holder's task and then removes the adapters.
  EXPECT_EQ(1, made->UnInitAudEngine());
  EXPECT_EQ(nskyz::av::kPyxoNotInited, holder->GetPyxoInitStatus());
  EXPECT_GE(CountLines(log, "pyxo unint finish"), 1);
  // Without the fixture the same order is kept by hand: detach the sink, release the bridge, then
  // the sink. The holder goes last, at the end of the scope.
  made->SetMediaEngineSink(nullptr);
  made->Release();
  sink->Release();
}

TEST(NetWorkSink, SendsUpTo2048BytesAndCountsOnlySentPackets) {
  kyz_test::FakeClock clock{50000};
  nskyz::av::SetQosTickSource(clock.Source());
  auto* sink = new RecordingSink();
  {
    // The inner block ends the adapter's life before the sink it points to is released.
    CNetWorkSinkImp adapter(nullptr);
    std::vector<uint8_t> big(2049, 1);
    EXPECT_EQ(-1, adapter.SendNetPacket(big.data(), 2048, 0, 7));  // no sink yet
    adapter.Init(sink);
    EXPECT_EQ(-1, adapter.SendNetPacket(big.data(), 2049, 0, 7));
    EXPECT_TRUE(sink->Packets().empty());
    // The answer is -1 for a packet that was sent as well, so only the sink's list tells sent from
    // refused. The fourth argument is written into the header lowest byte first.
    EXPECT_EQ(-1, adapter.SendNetPacket(big.data(), 2048, 0, 0x01020304));
    ASSERT_EQ(1u, sink->Packets().size());
    EXPECT_EQ((std::vector<uint8_t>{4, 3, 2, 1, 1, 1}), sink->Packets()[0].header);
    EXPECT_EQ(2048u, sink->Packets()[0].payload.size());
    clock.Advance(1000);  // the 2048-byte packet leaves both windows
    // 100 packets of 10 bytes: nothing of the payload counts, 58 bytes each of the packets.
    std::vector<uint8_t> small(10, 2);
    for (int i = 0; i < 100; ++i) adapter.SendNetPacket(small.data(), 10, 0, 1);
    EXPECT_EQ(0u, adapter.ulGetAudioBr());
    // 5800 / 409.6 is about 14.2, which rounds to 14 and gives 112.
    EXPECT_EQ(static_cast<uint32_t>(5800 / 409.6 + 0.5) * 8, adapter.ulGetAudioPktBr());
    // Packets the sink did not send count nowhere.
    sink->SetSent(false);
    for (int i = 0; i < 100; ++i) adapter.SendNetPacket(big.data(), 2000, 0, 1);
    sink->SetSent(true);
    adapter.SendNetPacket(small.data(), 10, 0, 1);
    // Only the one further small packet is added, 5800 + 58 = 5858, which still rounds to 112. The
    // hundred large packets would have raised the rate far beyond that.
    EXPECT_EQ(static_cast<uint32_t>(5858 / 409.6 + 0.5) * 8, adapter.ulGetAudioPktBr());
  }
  sink->Release();
  nskyz::av::SetQosTickSource(nskyz::av::TickSource());
}

TEST_F(Bridge, AVoiceMessagePausesTheRegisteredBridgeUntilItGoes) {
  Start();  // the engine's initialisation registers the bridge
  nskyz::av::PTTInterruptionHandler* handler = nskyz::av::PTTInterruptionHandler::getInstance();
  // The handler is shared by the whole process, so the count has to start at zero and is brought
  // back to zero at the end.
  ASSERT_EQ(0, handler->PauseCount());
  // Other engine methods go through the same named call, so the recorded text is searched for the
  // pause itself.
  auto pauses = [this] {
    int n = 0;
    for (const std::string& call : engine.Matching("CPYXOMethods.call_method_name_noarg"))
      n += call.find("PauseEngine") != std::string::npos;
    return n;
  };
  engine.Clear();
  handler->PausePYXO();
  handler->PauseAudio();  // a second use: no second pause
  EXPECT_EQ(1, pauses());
  // The count goes from 2 to 1 and nothing happens; the next call brings it to 0 and resumes the
  // bridge.
  handler->ResumeAudio();
  EXPECT_EQ(0, sink->Resumes());
  handler->ResumeAudio();
  EXPECT_EQ(1, sink->Resumes());

  nskyz::av::removePTTInterruptionObserverIf(bridge);  // as the bridge does when it goes
  // The handler still counts the pause and the resume, but with the bridge removed neither reaches
  // the engine or the sink.
  handler->PausePYXO();
  handler->ResumeAudio();
  EXPECT_EQ(1, pauses());
  EXPECT_EQ(1, sink->Resumes());
  EXPECT_EQ(0, handler->PauseCount());
}

}  // namespace
