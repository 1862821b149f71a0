// The session's quality statistics against a host and an audio logic of the test's own, with the
// reporting hook recording: the heartbeat fill (as the hello codec sends it), the bandwidth
// estimator's life and the estimate it puts in later heartbeats, the end-of-room histograms and
// content records, and the member counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sysinfo/client_info.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "roomlogic/base/dwk_room_stat.h"
#include "session/quality/dwk_session_quality.h"
#include "session/support/fake_core_audio_logic.h"
#include "session/support/quality_report_hook.h"
#include "signalling/hello/hello_cmd_codec.h"
#include "support/log_file_capture.h"
#include "transport/command/scope_ptr.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using nskyz::av::CScopePtr;
using nskyz::av::tagMEAudioStatDef;
using sessiontest::QualityReportHook;

// The clock the quality object reads through TestTick. It stands still unless a test adds to it,
// which makes estimator runs repeatable.
std::atomic<uint32_t> g_tick{100000};
uint32_t TestTick() { return g_tick.load(); }

// An audio logic whose stream switches, statistics and Kalman threshold the test sets.
class TestAudioLogic : public sessiontest::FakeCoreAudioLogic {
 public:
  bool IsRecStreamEnabled() override { return recStream; }
  bool IsPlayStreamEnabled() override { return playStream; }
  // Copies the record under the lock and notes whether fresh figures were asked for, so that a
  // test can check the heartbeat's request.
  int GetStat(tagMEAudioStatDef* out, bool refresh) override {
    std::lock_guard<std::mutex> hold(lock);
    refreshed = refresh;
    *out = stat;
    return 0;
  }
  // Keeps each reply as "rtt/room type", for example "40/3".
  void OnHelloEnd(uint32_t rtt, uint16_t roomType) override {
    std::lock_guard<std::mutex> hold(lock);
    helloEnds.push_back(std::to_string(rtt) + "/" + std::to_string(roomType));
  }
  // Decides whether a reply makes an estimator: with the starting value 0 none is made.
  uint32_t GetKalmanThreshold() override { return threshold; }

  // The switches and the threshold are atomic and read without the lock; the record, the refresh
  // note and the list of replies are accessed under it by the methods above.
  std::atomic<bool> recStream{true};
  std::atomic<bool> playStream{true};
  std::atomic<uint32_t> threshold{0};
  std::mutex lock;
  tagMEAudioStatDef stat;
  bool refreshed = false;
  std::vector<std::string> helloEnds;
};

// The session as the statistics see it.
class TestHost : public ISessionQualityHost {
 public:
  // Gives back the host's own reference to the audio logic, if it still has one.
  ~TestHost() override {
    if (audio) audio->Release();
  }
  bool QualityHost_OnHelloBegin(uint32_t* clientTimeMs, uint16_t* appCpu, uint16_t* systemCpu) override {
    // Without a sink the three outputs stay untouched, so the zeros a heartbeat then carries come
    // from the caller's side.
    if (!hasSink) return false;
    *clientTimeMs = clientTime;
    *appCpu = app;
    *systemCpu = sys;
    return true;
  }
  bool QualityHost_QueryAudioLogic(ICoreAudioLogic** out) override {
    if (audio == nullptr) return false;
    // The caller receives a reference of its own and must release it; the host's reference stays
    // as it is.
    audio->AddRef();
    *out = audio;
    return true;
  }
  uint32_t QualityHost_GetUserCount(AVObject* sender) override {
    // Answers for the address of its own room logic and gives 0 for anything else, null included.
    // That shows whether the heartbeat's sender was really passed on.
    return sender == &roomLogic ? userCount : 0;
  }
  bool QualityHost_GetRoomStat(tagDWKRoomStat* out) override {
    if (!hasRoom) return false;
    *out = room;
    return true;
  }
  bool QualityHost_SetAudioBandwidth(uint32_t v) override {
    // Without an engine the call fails before recording, so the list holds just the values an
    // engine would have accepted, in the order they came.
    if (!hasEngine) return false;
    std::lock_guard<std::mutex> hold(lock);
    bandwidths.push_back(v);
    return true;
  }
  bool QualityHost_SetAudioNetStatus(uint32_t v) override {
    if (!hasEngine) return false;
    std::lock_guard<std::mutex> hold(lock);
    statuses.push_back(v);
    return true;
  }
  bool QualityHost_GetAudioQuality(uint64_t& a, uint64_t& b, uint64_t& c) override {
    if (!hasEngine) return false;
    a = quality[0];
    b = quality[1];
    c = quality[2];
    return true;
  }
  bool QualityHost_GetAudioBreakNum(uint32_t& big, uint32_t& small) override {
    if (!hasEngine) return false;
    big = bigBreaks;
    small = smallBreaks;
    return true;
  }

  // Replaces the audio logic (null: none).
  void SetAudio(TestAudioLogic* a) {
    // Lets go of the host's reference to the old logic and takes over the caller's reference to
    // the new one without adding another. A test that wants to keep using the old logic must call
    // AddRef before this.
    if (audio) audio->Release();
    audio = a;
  }

  // This switch, hasRoom and hasEngine make the matching host calls return false, so a test can
  // take away one part of the session at a time.
  bool hasSink = true;
  uint32_t clientTime = 0;
  uint16_t app = 0;
  uint16_t sys = 0;
  // The reference from creation belongs to the host and is given back by SetAudio or the
  // destructor.
  TestAudioLogic* audio = new TestAudioLogic();
  // A bare AVObject; nothing but its address matters, as the sender of a heartbeat.
  struct RoomLogic : AVObject {
    ~RoomLogic() override = default;
  };
  RoomLogic roomLogic;
  uint32_t userCount = 0;
  bool hasRoom = false;
  tagDWKRoomStat room;
  bool hasEngine = true;
  std::mutex lock;
  std::vector<uint32_t> bandwidths;
  std::vector<uint32_t> statuses;
  uint64_t quality[3] = {};
  uint32_t bigBreaks = 0;
  uint32_t smallBreaks = 0;
};

// The buckets' packed shares of a histogram (scale 255), two words.
std::vector<uint32_t> Shares(const CVjvDetailStat& h) {
  // Eight buckets are packed one byte each, the first bucket in the highest byte of the first
  // word. When all samples lie in the first bucket the result is 0xFF000000, 0; half of them in
  // one bucket gives 255 / 2 = 127, or 0x7F.
  uint32_t words[2] = {};
  h.CopyResult(words, 2, 255, 0);
  return {words[0], words[1]};
}

// Copies the raw counts, not shares, so tests can compare a whole record at once and see that no
// other bucket moved.
std::vector<uint32_t> Counters(const DWKReportContent::tagJVCPUUsagRate& r) {
  return std::vector<uint32_t>(r.counters, r.counters + DWKReportContent::tagJVCPUUsagRate::kBuckets);
}

size_t CountLines(const kyz_test::LogFileCapture& log, const std::string& text) {
  size_t n = 0;
  // A line counts once, however often the text occurs in it.
  for (const kyz_test::LogLine& l : log.Lines()) n += l.message.find(text) != std::string::npos ? 1 : 0;
  return n;
}

class SessionQualityTest : public ::testing::Test {
 protected:
  // The clock is global and outlives a test, so it is put back before each one.
  void SetUp() override { g_tick = 100000; }
  // The hook is installed outside the fixture's own objects and would otherwise still be recording
  // when a later test starts.
  void TearDown() override { QualityReportHook::Uninstall(); }

  // One heartbeat built as the room logic builds it: a fresh send record, filled.
  CScopePtr<Cs0x115_0x116::tagDataSend> Heartbeat(AVObject* sender = nullptr) {
    CScopePtr<Cs0x115_0x116::tagDataSend> hello;
    hello.Attach(new Cs0x115_0x116::tagDataSend());
    // A null or omitted sender is replaced by the host's room logic. A test of the null sender
    // therefore has to call RoomLogic_OnHelloBegin itself.
    quality.RoomLogic_OnHelloBegin(sender ? sender : &host.roomLogic, hello.Get());
    return hello;
  }

  // The order of these members matters: the hook is in place before the quality object is made,
  // and the quality object, which holds a pointer to the host, is destroyed before it.
  QualityReportHook& hook = QualityReportHook::Install();
  TestHost host;
  CDWKSessionQuality quality{&host, TestTick};
};

// A statistics record whose every copied field has its own value.
tagMEAudioStatDef FullStat() {
  // Distinct values make a swapped pair of fields visible in the decoded heartbeat.
  tagMEAudioStatDef s;
  s.uExpected = 101;
  s.uReceived = 97;
  s.uRoomType = 2;
  s.uReserved4 = 55;
  s.uRecvBitRate = 24;
  s.uJitter = 130;
  s.audio_quality = 38;
  s.audio_qualityeva = 41;
  s.uRtt = 180;
  // The period's samples come from this rate and the receive rate: 17 x 2000 ms = 34000 sent and
  // 24 x 2000 ms = 48000 received. The packet rate of 21 goes into the heartbeat but not into
  // those sums.
  s.uSendBitRate = 17;
  s.uSendPktBitRate = 21;
  // Only the low bits of each status field count: A 5 (of 0xFD), B 1, C 2 (of 0x6), D 6, E 1, F 0,
  // G's third word 3 (of 0xB).
  s.uEngineA = 0xFD;
  s.uEngineB = 1;
  s.uEngineC = 0x6;
  s.uEngineD = 6;
  s.uEngineE = 3;
  s.uEngineF = 2;
  // The first, second and fourth words travel as fields of their own. The third is reduced to 3
  // and packed into the engine state bits.
  const uint32_t g[4] = {1111, 2222, 0xB, 4444};
  std::memcpy(s.aEngineG, g, sizeof g);
  // Counting up from 300 proves the order of the copied words. The first two, 300 and 301, both
  // fall into the second histogram bucket, seen in the expected calls as 00ff at the front.
  for (int i = 0; i < tagMEAudioStatDef::kArqWords; ++i) s.aArq[i] = 300 + i;
  // Report r holds 1000 x (r + 1) + w, so word 0 of the second report is 2000 and its word 1 is
  // 2001.
  s.reports.resize(2);
  for (int r = 0; r < 2; ++r)
    for (int w = 0; w < nskyz::av::MEReportDef::kWords; ++w) s.reports[r].w[w] = 1000 * (r + 1) + w;
  return s;
}

TEST_F(SessionQualityTest, HeartbeatCarriesTheClientFiguresAndTheEngineStatisticsAsTheCodecSendsThem) {
  host.clientTime = 123456789;
  host.app = 150;
  host.sys = 900;
  host.audio->stat = FullStat();
  CScopePtr<Cs0x115_0x116::tagDataSend> hello = Heartbeat();
  EXPECT_TRUE(host.audio->refreshed);

  // Encoding with the real codec and parsing with the message classes checks the fill and the
  // field mapping together.
  Cs0x115_0x116::CCmdCodec codec;
  nskyz::av::CBIBuffer body;
  ASSERT_TRUE(codec.CodeST(hello.Get(), body));
  access::GroupVideoBodyReq req;
  ASSERT_TRUE(req.ParseFromArray(body.GetNativeBuf(), static_cast<int>(body.GetSize())));
  const access::LostDataUploadReq& r = req.lost_data_upload_req();
  EXPECT_EQ(123456789u, r.field_11());
  EXPECT_EQ(0u, r.cpu_freq());
  EXPECT_EQ(150u, r.exe_cpu_rate());
  EXPECT_EQ(900u, r.sys_cpu_rate());
  // No flag bit is set, because the microphone stream is on and an audio logic is there.
  EXPECT_EQ(0u, r.flag());
  // No reply has made an estimator yet, so both the estimate and its status are 0.
  EXPECT_EQ(0u, r.audio_bandwidth());
  EXPECT_EQ(0u, r.audio_bandwidth_status());
  const access::AudioReportState& a = r.audio_report_state();
  EXPECT_EQ(1u, a.mic_status());
  EXPECT_EQ(180u, a.delay());
  EXPECT_EQ(24u, a.bytes());
  EXPECT_EQ(130u, a.jitter());
  EXPECT_EQ(101u, a.recv_expect());
  EXPECT_EQ(97u, a.recved());
  EXPECT_EQ(2u, a.loss_time());
  EXPECT_EQ(55u, a.loss_model());
  EXPECT_EQ(38u, a.quality0());
  EXPECT_EQ(41u, a.quality1());
  // The sum of the packed parts is 3 + 16 + 160 + 1536 + 6144 = 7859, or 0x1EB3. A status field
  // that was not cut to its low bits would spill into its neighbour.
  EXPECT_EQ(0x1u | 0x2u | 0x0u | (2u << 3) | (5u << 5) | (6u << 8) | (3u << 11), a.engine_state_bits());
  EXPECT_EQ(1111u, a.in_dev_meter_val());
  EXPECT_EQ(2222u, a.out_dev_meter_val());
  EXPECT_EQ(4444u, a.field_17());
  EXPECT_EQ(17u, a.enc_br());
  EXPECT_EQ(21u, a.enc_pkt_br());
  const uint32_t arq[] = {a.loss_rate_before_arq(), a.loss_rate_after_arq(), a.bit_rate_before_arq(),
                          a.bit_rate_after_arq(),   a.arq_max_req_counts(),  a.arq_avg_req_counts(),
                          a.arq_max_cost_time(),    a.arq_avg_cost_time(),   a.arq_request_count(),
                          a.arq_receive_count()};
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(300 + i, arq[i]) << i;
  ASSERT_EQ(2, a.channels_size());
  EXPECT_EQ(2000u, a.channels(1).field_1());
  EXPECT_EQ(2001u, a.channels(1).field_2());
  // Each member report is copied word for word into the heartbeat's report.
  ASSERT_EQ(2u, hello->audioReportState.channels.size());
  // The second report is read back as 18 plain words, which covers the ones the two decoded
  // channel fields above do not show.
  uint32_t words[18];
  std::memcpy(words, &hello->audioReportState.channels[1], sizeof words);
  for (uint32_t w = 0; w < 18; ++w) EXPECT_EQ(2000 + w, words[w]) << w;

  // The engine heard the estimate and status (0 without an estimator).
  EXPECT_EQ(std::vector<uint32_t>{0}, host.bandwidths);
  // Even a zero status is handed on, once for the one heartbeat.
  EXPECT_EQ(std::vector<uint32_t>{0}, host.statuses);
  // The period's bit rates (kbit/s x 2000 ms) went to the report store and the statistics, then
  // the eight retransmission histograms, one sample each, as their share words.
  EXPECT_EQ(
      (std::vector<std::string>{"audioSample 34000 48000", "audioTime 2000 2000", "statAudio 34000 48000",
                                "arq 0 00ff000000000000", "arq 1 00ff000000000000", "arq 2 000000000000ff00",
                                "arq 3 000000000000ff00", "arq 4 0000000000000000", "arq 5 0000000000000000",
                                "arq 6 00000000ff000000", "arq 7 00000000ff000000"}),
      hook.Calls());
}

TEST_F(SessionQualityTest, AudioStateAndFlagFollowTheMicrophoneStreamAndTheAudioLogic) {
  // The microphone status has three outcomes: 1 when streaming, 3 when the stream is off, 0 when
  // there is no audio logic. Flag bit 0x4 is set in the last two.
  struct Case {
    const char* name;
    bool audio;
    bool recStream;
    uint32_t micStatus;
    uint8_t flag;
  };
  for (const Case& c : {Case{"microphone on", true, true, 1, 0}, Case{"microphone off", true, false, 3, 0x4},
                        Case{"no audio logic", false, false, 0, 0x4}}) {
    SCOPED_TRACE(c.name);
    // A host and a quality object of the case's own, so nothing from the previous case is left in
    // the audio logic or the histograms.
    TestHost h;
    if (c.audio) {
      h.audio->recStream = c.recStream;
      h.audio->stat = FullStat();
    } else {
      h.SetAudio(nullptr);
    }
    hook.SetStatistics(true);
    CDWKSessionQuality q(&h, TestTick);
    // Taken before the heartbeat so that the checks compare growth and do not depend on what
    // earlier cases put into the record.
    const DWKReportContent::tagDWKSessionReportContent before = hook.Content();
    CScopePtr<Cs0x115_0x116::tagDataSend> hello;
    hello.Attach(new Cs0x115_0x116::tagDataSend());
    hello->cFlag = 0x1;  // bits the room logic set stay
    q.RoomLogic_OnHelloBegin(&h.roomLogic, hello.Get());
    EXPECT_EQ(c.micStatus, hello->audioReportState.dwMicStatus);
    // The new bit is added to those already there: with the microphone off the result is 0x1 | 0x4
    // = 0x5.
    EXPECT_EQ(0x1 | c.flag, hello->cFlag);
    const DWKReportContent::tagDWKSessionReportContent after = hook.Content();
    if (c.audio) {
      EXPECT_EQ(180u, hello->audioReportState.dwDelay);
      EXPECT_EQ(before.dwUpdateCount + 1, after.dwUpdateCount);
      // One heartbeat stands for 2000 ms. The microphone time grows by that only while its stream
      // is on; the speaker time grows in both audio cases, as the play stream stays on.
      EXPECT_EQ(before.dwMicOnTimeMs + (c.recStream ? 2000u : 0u), after.dwMicOnTimeMs);
      EXPECT_EQ(before.dwSpeakerOnTimeMs + 2000u, after.dwSpeakerOnTimeMs);
    } else {
      // No statistics, no estimate handed on, no durations.
      EXPECT_EQ(0u, hello->audioReportState.dwDelay);
      EXPECT_TRUE(hello->audioReportState.channels.empty());
      EXPECT_TRUE(h.bandwidths.empty());
      EXPECT_EQ(before.dwUpdateCount, after.dwUpdateCount);
      EXPECT_EQ(before.dwMicOnTimeMs, after.dwMicOnTimeMs);
      EXPECT_EQ(before.dwSpeakerOnTimeMs, after.dwSpeakerOnTimeMs);
    }
    // The member-count records move either way.
    EXPECT_EQ(before.roomMemberCount.total + 1, after.roomMemberCount.total);
  }
}

TEST_F(SessionQualityTest, WithoutASinkTheClientTimeAndLoadsAreZeroAndCpuSamplesNeedLevelTwoAndBothLoads) {
  host.hasSink = false;
  // Non-zero figures are set on purpose: the zeros below then show that a refused call leaves
  // nothing of them in the heartbeat.
  host.clientTime = 5;
  host.app = 7;
  CScopePtr<Cs0x115_0x116::tagDataSend> hello = Heartbeat();
  EXPECT_EQ(0u, hello->dwSpare11);
  EXPECT_EQ(0u, hello->wExeCpuRate);

  struct Case {
    int level;
    uint16_t app;
    uint16_t sys;
    bool counted;
  };
  host.hasSink = true;
  // The first three cases vary the report level with both loads present, the last two take away
  // one load at level 2. Either a level of 1 or a single zero load stops the sample.
  for (const Case& c : {Case{1, 150, 900, false}, Case{2, 150, 900, true}, Case{3, 150, 900, true},
                        Case{2, 0, 900, false}, Case{2, 150, 0, false}}) {
    hook.Install();
    // Set per case, since the level decides whether the sample is taken.
    hook.SetReportLevel(c.level);
    host.app = c.app;
    host.sys = c.sys;
    Heartbeat();
    const std::vector<std::string> calls = hook.Calls();
    const bool counted =
        std::find(calls.begin(), calls.end(), "cpu " + std::to_string(c.app) + " " + std::to_string(c.sys)) !=
        calls.end();
    EXPECT_EQ(c.counted, counted) << c.level << " " << c.app << " " << c.sys;
  }
}

TEST_F(SessionQualityTest, EstimatorIsMadeOnceByAReplyWithAThresholdAndLaterHeartbeatsCarryItsEstimate) {
  kyz_test::LogFileCapture log("session_quality");
  // Replies without a threshold, or without an audio logic, make no estimator; packets before it
  // are dropped.
  quality.OnRecvAudioKalman(200, 0, g_tick);
  quality.RoomLogic_OnHelloEnd(&host.roomLogic, 40, 3);
  EXPECT_FALSE(quality.HasEstimator());
  // The audio logic is told of the reply even though its threshold of 0 makes no estimator.
  EXPECT_EQ(std::vector<std::string>{"40/3"}, host.audio->helloEnds);
  TestAudioLogic* audio = host.audio;
  // Keeps the logic alive across SetAudio(nullptr), which gives up the host's reference. Without
  // it the next lines could write to a destroyed object.
  audio->AddRef();
  host.SetAudio(nullptr);
  audio->threshold = 30;
  quality.RoomLogic_OnHelloEnd(&host.roomLogic, 40, 3);
  EXPECT_FALSE(quality.HasEstimator());
  // Hands the kept reference back to the host, which releases it at the end.
  host.SetAudio(audio);

  // Two equal replies in a row: the second finds the estimator there and keeps it, so the creation
  // line is logged once.
  quality.RoomLogic_OnHelloEnd(&host.roomLogic, 50, 3);
  quality.RoomLogic_OnHelloEnd(&host.roomLogic, 50, 3);
  EXPECT_TRUE(quality.HasEstimator());
  EXPECT_EQ(1u, CountLines(log, "Create Multi--User Audio Kalman Module."));
  // Passing 0 does not remove an existing estimator.
  quality.EnableAudioKalman(0);
  EXPECT_TRUE(quality.HasEstimator());

  // A reference estimator fed the same packets, round-trip times and process times as the
  // heartbeats feed theirs; each heartbeat carries the estimate as it stood before its own run.
  IBandEstimator* reference = IBandEstimator::CreateBandEstimator(CDWKSessionQuality::kKalmanInitialRate);
  // Must equal the audio logic's threshold of 30; with a different start the two estimators could
  // drift apart.
  reference->SetOverUseInitialThreshold(30.0);
  host.audio->stat = FullStat();
  uint32_t ts = 0;
  uint32_t carried = 0;
  for (int beat = 0; beat < 6; ++beat) {
    // One hundred packets 20 ms apart fill 2000 ms, one heartbeat period. Send stamp and arrival
    // time advance equally, so the packets show no growing delay.
    for (int p = 0; p < 100; ++p) {
      g_tick += 20;
      ts += 20;
      quality.OnRecvAudioKalman(160, ts, g_tick);
      reference->OnRecvPacket(160, ts, g_tick);
    }
    // Read before the heartbeat, because the heartbeat hands out the current estimate first and
    // runs the estimator afterwards.
    const uint32_t expected = reference->LatestEstimateBW();
    CScopePtr<Cs0x115_0x116::tagDataSend> hello = Heartbeat();
    EXPECT_EQ(expected, hello->dwAudioBandwidth) << beat;
    EXPECT_EQ(static_cast<uint32_t>(reference->LatestEstimateStatus()), hello->dwAudioBandwidthStatus)
        << beat;
    // Repeats on the reference what the heartbeat did to its own estimator: the round-trip time of
    // 180 from the statistics, then a run at the same tick. Leaving this out would make the next
    // beat's comparison fail.
    reference->UpdateRtt(180);
    reference->Process(g_tick);
    carried = hello->dwAudioBandwidth;
  }
  IBandEstimator::DestroyBandEstimator(reference);
  // Guards against a run in which both estimators stayed at 0 and agreed for that reason alone.
  EXPECT_GT(carried, 0u);
  // The engine was given the same estimate that the last heartbeat carried.
  EXPECT_EQ(carried, host.bandwidths.back());
}

TEST_F(SessionQualityTest, BandwidthLogsAreThinnedToEveryTwentiethHeartbeat) {
  kyz_test::LogFileCapture log("session_quality_log");
  // Forty calls at one line in twenty give two lines for each of the three messages. No estimator
  // exists here, so the logged values are 0.
  for (int i = 0; i < 40; ++i) {
    quality.GetAudioBandwidth();
    quality.GetAudioBandwidthStatus();
    quality.SetKalmanThreshold(0);
  }
  EXPECT_EQ(2u, CountLines(log, "GetAudioBandwidth: 0"));
  EXPECT_EQ(2u, CountLines(log, "GetAudioBandwidthStatus: 0, Normal:0, Under:1, Over:2."));
  EXPECT_EQ(2u, CountLines(log, "<kalman> Save Muti--User Audio Overuse Threshold 0.000000"));
}

TEST_F(SessionQualityTest, EstimatorFedFromAnotherThreadWhileHeartbeatsRun) {
  host.audio->threshold = 30;
  host.audio->stat = FullStat();
  // The estimator is made before the thread starts, so the packets reach it from the first one on;
  // without it they would be dropped.
  quality.RoomLogic_OnHelloEnd(&host.roomLogic, 50, 3);
  // The times are computed from the packet number and do not touch the test clock: packet 1
  // arrives at 100020, packet 2000 at 140000.
  std::thread network([this] {
    for (uint32_t p = 1; p <= 2000; ++p) quality.OnRecvAudioKalman(160, p * 20, 100000 + p * 20);
  });
  for (int beat = 0; beat < 20; ++beat) {
    Heartbeat();
    // Replies go on arriving while packets are fed, so the path that looks for an existing
    // estimator runs concurrently as well.
    quality.RoomLogic_OnHelloEnd(&host.roomLogic, 50, 3);
  }
  // Joined before the last check and before the fixture's members go away. No estimate is
  // compared, since the interleaving of the two threads is not fixed.
  network.join();
  EXPECT_TRUE(quality.HasEstimator());
}

TEST_F(SessionQualityTest, HistogramsCountASilentMicrophoneInTheLastBucketAndDropRetransmissionLossAbove100) {
  tagMEAudioStatDef s;
  s.uJitter = 60;
  s.audio_quality = 45;
  s.aArq[0] = 10100;  // 101 %: above the last bound
  s.aArq[1] = 10000;  // 100 %: the last bucket
  s.aArq[2] = 3001;   // above 3000
  s.aArq[4] = 0;
  // Both sides silent, microphones off: 0 - 1 lands in the last bit-rate bucket.
  hook.SetUserStateValue(nskyz::av::kUserStateOwnMic, 0);
  // Own microphone off, the other one on: the two directions must treat a rate of 0 differently.
  hook.SetUserStateValue(nskyz::av::kUserStateOtherMic, 1);
  // With the own microphone off, 0 - 1 wraps to 4294967295 as an unsigned number, above every
  // bucket bound.
  quality.DWKQuality_UpdateAudioStat(s);
  // Then 40 kbit/s sent with the microphone on.
  s.uSendPktBitRate = 40;
  // The record is otherwise unchanged, so the remaining histograms get the same sample twice and
  // still show a full share of 0xFF in one bucket.
  quality.DWKQuality_UpdateAudioStat(s);

  const CVjvDetailStat send = quality.Histogram(CDWKSessionQuality::kSendBitRate);
  // Two samples, one each: 40 in the fourth bucket and the wrapped value in the eighth. Each has
  // half of 255, cut to 127, or 0x7F.
  EXPECT_EQ((std::vector<uint32_t>{0x0000007Fu, 0x0000007Fu}), Shares(send));
  EXPECT_EQ(40u, send.SampleAverage());  // 4294967295 counted, not summed
  // The other member's microphone was on: 0 kbit/s received is a real 0.
  EXPECT_EQ((std::vector<uint32_t>{0xFF000000u, 0u}),
            Shares(quality.Histogram(CDWKSessionQuality::kRecvBitRate)));
  // A jitter of 60 lands in the second bucket, whose share is the second-highest byte of the first
  // word.
  EXPECT_EQ((std::vector<uint32_t>{0x00FF0000u, 0u}), Shares(quality.Histogram(CDWKSessionQuality::kJitter)));
  EXPECT_EQ((std::vector<uint32_t>{0u, 0x00FF0000u}), Shares(quality.Histogram(CDWKSessionQuality::kPesq)));
  // All shares are 0, because 101 % is left out altogether and not put into the last bucket. The
  // value of 3001 two checks below is dropped in the same way.
  EXPECT_EQ((std::vector<uint32_t>{0u, 0u}), Shares(quality.Histogram(CDWKSessionQuality::kArqLossBefore)));
  EXPECT_EQ((std::vector<uint32_t>{0u, 0x000000FFu}),
            Shares(quality.Histogram(CDWKSessionQuality::kArqLossAfter)));
  EXPECT_EQ((std::vector<uint32_t>{0u, 0u}),
            Shares(quality.Histogram(CDWKSessionQuality::kArqBitRateBefore)));
  EXPECT_EQ((std::vector<uint32_t>{0xFF000000u, 0u}),
            Shares(quality.Histogram(CDWKSessionQuality::kArqMaxReqCnt)));

  // The eight retransmission histograms go to the report store as their two share words.
  quality.DWKQuality_SetAudioArqInfo();
  const std::map<uint32_t, uint64_t> arq = hook.ArqValues();
  ASSERT_EQ(8u, arq.size());
  EXPECT_EQ(0u, arq.at(nskyz::av::kAudioArqLossBefore));
  // The two share words join into one 64-bit value, the first word in the upper half: 0 and 0xFF
  // give 0x00000000000000FF.
  EXPECT_EQ(0x00000000000000FFull, arq.at(nskyz::av::kAudioArqLossAfter));
  EXPECT_EQ(0xFF00000000000000ull, arq.at(nskyz::av::kAudioArqMaxReqCnt));
  // Bit rate after: two samples of 0 in the first bucket (bound 10).
  EXPECT_EQ(0xFF00000000000000ull, arq.at(nskyz::av::kAudioArqBitrateAfter));
  const std::vector<std::string> calls = hook.Calls();
  ASSERT_GE(calls.size(), 8u);
  // Counted from the end, because the eight retransmission reports are the last calls made;
  // whatever the updates recorded before them does not matter.
  EXPECT_EQ("arq 0 0000000000000000", calls[calls.size() - 8]);
  EXPECT_EQ("arq 7 ff00000000000000", calls.back());
}

TEST_F(SessionQualityTest, ContentRecordsTakeDelayJitterLossesAndRoomFigures) {
  tagMEAudioStatDef s;
  s.uRtt = 250;    // link delay bucket 300 (index 3)
  s.uJitter = 61;  // jitter bucket 120 (index 1)
  host.hasRoom = true;
  host.room.m_rtt = 120;  // server delay bucket 150 (index 2)
  host.room.m_sendPktRate = 30;
  host.room.m_sendLossRate = 100;
  host.room.m_recvPktRate = 10;
  host.room.m_recvLossRate = 500;
  host.room.m_sendLossRate2 = 150;
  host.room.m_recvJitter = 250;
  host.room.m_udtSendLoss = 2500;
  host.room.m_udtSendLoss4 = 2500;
  host.room.m_udtRecvLoss = 2500;
  host.room.m_udtRecvLoss4 = 2500;
  // Called once, and the two AV updates after it do not touch the jitter, link delay or update
  // count, hence the totals of 1 below.
  quality.DWKQuality_UpdateAudioStat(s);
  quality.DWKQuality_UpdateAVStat(s);
  // Only the send switch is turned on, so the receive pair of the second update still uses the
  // plain figures.
  host.room.m_udtSendOn = 1;  // the send pair now from the reliable-UDP figures
  quality.DWKQuality_UpdateAVStat(s);
  quality.DWKQuality_UpdateRoomStat(7, 9, 12);
  // With both packet rates at 0 the weighted mean has no divisor; the update has to give a loss of
  // 0 here instead of dividing.
  host.room.m_sendPktRate = host.room.m_recvPktRate = 0;
  quality.DWKQuality_UpdateRoomStat(0, 0, 3);

  const DWKReportContent::tagDWKSessionReportContent c = hook.Content();
  EXPECT_EQ(1u, c.dwUpdateCount);
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 1, 0, 0, 0, 0}), Counters(c.audioLinkDelay));
  EXPECT_EQ(1u, c.audioJitter.counters[1]);
  EXPECT_EQ(1u, c.audioJitter.total);
  // Plain losses 100 / 500 / 150 / 250, then the send pair's reliable-UDP 2500 / 2500.
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 0, 0, 0, 0, 1, 0}), Counters(c.audioVideoSendLossPackRate));
  // The plain receive loss of 500 is counted twice in the third bucket; the reliable-UDP figure of
  // 2500 never enters.
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 2, 0, 0, 0, 0, 0}), Counters(c.audioVideoRecvLossPackRate));
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 0, 0, 0, 0, 0, 1}), Counters(c.audioVideoSendLossPackMode));
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 2, 0, 0, 0, 0, 0}), Counters(c.audioVideoRecvLossPackMode));
  // Room statistics: 0 into both CPU records, the member counts, the server delay twice, the
  // packet-weighted loss (30 x 100 + 10 x 500) / 40 = 200 and then 0 without packets.
  EXPECT_EQ(2u, c.jvCpuUsagRate.counters[0]);
  EXPECT_EQ(2u, c.sysCpuUsageRate.counters[0]);
  // The two calls passed 12 and 3 members: 3 falls into the first bucket, 12 into the third.
  EXPECT_EQ((std::vector<uint32_t>{1, 0, 1, 0, 0, 0, 0, 0}), Counters(c.roomMemberCount));
  EXPECT_EQ(2u, c.intServerDelay.counters[2]);
  // The sum holds the raw delays, 2 x 120, not the bucket's bound of 150.
  EXPECT_EQ(240u, c.ddwServerDelaySum);
  EXPECT_EQ(200u, c.ddwLossRateSum);
  EXPECT_EQ(2u, c.dwRoomStatCount);
  EXPECT_EQ(2u, quality.RoomStatCount());

  // Without a room logic only the member-count records move.
  host.hasRoom = false;
  quality.DWKQuality_UpdateAVStat(s);
  // A count of 2000 is above the largest bound and goes into the last bucket. It is recorded even
  // though the room's delay and loss records stay still.
  quality.DWKQuality_UpdateRoomStat(0, 0, 2000);
  const DWKReportContent::tagDWKSessionReportContent d = hook.Content();
  EXPECT_EQ(1u, d.roomMemberCount.counters[7]);
  EXPECT_EQ(2u, d.intServerDelay.total);
  EXPECT_EQ(2u, d.dwRoomStatCount);
  EXPECT_EQ(2u, d.audioVideoSendLossPackRate.total);
}

TEST_F(SessionQualityTest, EndOfRoomStoresBreakCountsAndTheUnpackedAudioQuality) {
  kyz_test::LogFileCapture log("session_quality_end");
  host.bigBreaks = 4;
  host.smallBreaks = 9;
  // The top byte of the first two words is skipped; the other seven are paired, the first word's
  // byte above the second's. So 0x11 and 0xA1 give 0x11A1, and the last pair, 0x77 and 0x07, gives
  // 0x7707.
  host.quality[0] = 0x0011223344556677ull;
  host.quality[1] = 0x00A1B2C3D4E5F607ull;
  // All bits are set, so any use of the third word in the seven values would show at once.
  host.quality[2] = 0xFFFFFFFFFFFFFFFFull;
  quality.DWKQuality_SetAudioStat();
  const DWKReportContent::tagDWKSessionReportContent c = hook.Content();
  EXPECT_EQ(4u, c.dwBigBreakCount);
  EXPECT_EQ(9u, c.dwSmallBreakCount);
  const uint32_t expected[7] = {0x11A1, 0x22B2, 0x33C3, 0x44D4, 0x55E5, 0x66F6, 0x7707};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], c.audioQualityRate.values[i]) << i;
  // The logged numbers are the first word's bytes in decimal: 0x11 to 0x66 are 17 to 102, and 0x77
  // is the average of 119.
  EXPECT_EQ(1u, CountLines(log, "CSReport-Multi Audio Stat[17 34 51 68 85 102] AvgQuality:119"));
}

TEST_F(SessionQualityTest, WithoutTheStatisticsNothingIsWrittenAndTheFailureIsLogged) {
  kyz_test::LogFileCapture log("session_quality_none");
  tagMEAudioStatDef s;
  s.uSendPktBitRate = 40;
  host.hasRoom = true;
  // Statistics can be missing in two ways, with a hook that has none to give and with no hook at
  // all. Both must end the same way.
  for (bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "statistics absent" : "no hook");
    log.Mark();
    if (installed) {
      hook.Install();
      hook.SetStatistics(false);
    } else {
      QualityReportHook::Uninstall();
    }
    quality.DWKQuality_UpdateAudioStat(s);
    quality.DWKQuality_UpdateAVStat(s);
    quality.DWKQuality_SetAudioStat();
    quality.DWKQuality_UpdateRoomStat(0, 0, 5);
    // Three lines for the four updates above.
    EXPECT_EQ(3u, CountLines(log, "DWKQualityStatistics::GetInstance fialed"));
    // The histograms inside the quality object stay empty too, although a send rate of 40 was
    // passed.
    EXPECT_EQ((std::vector<uint32_t>{0u, 0u}), Shares(quality.Histogram(CDWKSessionQuality::kSendBitRate)));
    EXPECT_EQ(0u, quality.RoomStatCount());
  }
}

TEST_F(SessionQualityTest, MemberCountsReportTheFirstCallOfEachKindAndThenOnlyChanges) {
  // True although the count was 0 already: the first call reports whatever the value, so that a
  // zero is sent at least once.
  EXPECT_TRUE(quality.SetallUserNum(0));
  EXPECT_FALSE(quality.SetallUserNum(0));
  // The three user counts share the pending flag: the first of them cleared it.
  EXPECT_FALSE(quality.SetaccUserNum(0));
  // The pending flag is used up by now, so this call returns true because the value changed from 0
  // to 4.
  EXPECT_TRUE(quality.SetproxyUserNum(4));
  EXPECT_FALSE(quality.SetproxyUserNum(4));
  EXPECT_TRUE(quality.SetallUserNum(12));
  // The stream count has its own.
  EXPECT_TRUE(quality.SetaudioStreamsNum(0));
  EXPECT_FALSE(quality.SetaudioStreamsNum(0));
  EXPECT_TRUE(quality.SetaudioStreamsNum(2));
  // The getters return the last value set, whether or not that call reported a change.
  EXPECT_EQ(12u, quality.GetallUserNum());
  EXPECT_EQ(0u, quality.GetaccUserNum());
  EXPECT_EQ(4u, quality.GetproxyUserNum());
  EXPECT_EQ(2u, quality.GetaudioStreamsNumber());
}

TEST_F(SessionQualityTest, NullHeartbeatIsRefusedAndTheSendersUserCountReachesTheRoomStatistics) {
  kyz_test::LogFileCapture log("session_quality_null");
  quality.RoomLogic_OnHelloBegin(&host.roomLogic, nullptr);
  EXPECT_EQ(1u, CountLines(log, "AV_ASSERT_NO_MESSAGE Failed"));
  // The refusal comes before any statistics: not even the member count, which otherwise moves with
  // each heartbeat, was recorded.
  EXPECT_EQ(0u, hook.Content().roomMemberCount.total);

  host.userCount = 40;  // bucket 50 (index 3)
  Heartbeat();
  // The 40 came from the host's answer for this sender, so the sender's identity travelled through
  // the heartbeat fill.
  EXPECT_EQ(1u, hook.Content().roomMemberCount.counters[3]);
  CScopePtr<Cs0x115_0x116::tagDataSend> hello;
  hello.Attach(new Cs0x115_0x116::tagDataSend());
  // Called directly, because the Heartbeat helper would put the host's room logic in place of the
  // null.
  quality.RoomLogic_OnHelloBegin(nullptr, hello.Get());  // no sender: 0
  EXPECT_EQ(1u, hook.Content().roomMemberCount.counters[0]);
}

TEST(DWKReportContentTest, BucketRecordsCountIntoTheFirstBoundAtLeastTheValueAndTheLastAboveAll) {
  DWKReportContent::tagJVCPUUsagRate r;  // 10, 20, 30, 40, 50, 70, 90
  // Bounds are inclusive: 0 and 10 go into the first bucket, 11 into the second, 90 into the
  // seventh. The two values above 90 share the eighth, so seven bounds need eight buckets.
  for (uint32_t v : {0u, 10u, 11u, 90u, 91u, 4294967295u}) r.AddValue(v);
  EXPECT_EQ((std::vector<uint32_t>{2, 1, 0, 0, 0, 0, 1, 2}), Counters(r));
  EXPECT_EQ(6u, r.total);
  DWKReportContent::tagAudioJitter j;  // 60, 120, 300
  for (uint32_t v : {60u, 61u, 300u, 301u}) j.AddValue(v);
  // Three bounds make four buckets here, so the counters are copied by hand: the Counters helper
  // takes the eight-bucket record.
  EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 1}), std::vector<uint32_t>(j.counters, j.counters + 4));
  EXPECT_EQ(4u, j.total);
}

}  // namespace

namespace {

TEST(ClientInfoTest, ReportsAWifiNetworkOfTypeOneAndOperatingSystemTypeFour) {
  const ClientInfo::NetworkInfo net = ClientInfo::GetInstance()->getNetworkInfo();
  // The ability test in the media file expects this same 1 as the peer of the general limit.
  EXPECT_EQ(1, net.type);
  EXPECT_EQ("AP_WIFI", net.name);
  EXPECT_EQ(4u, ClientInfo::GetInstance()->getOSType());
}

}  // namespace
