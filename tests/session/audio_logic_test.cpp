// The audio logic on the worker task over a bridge whose engine calls are journalled: device
// selection and reports, volumes, room type 3, the check timer on the moved task clock, the stream
// switch's audio parameters before and after a QoS push, error-code mapping and the accompaniment
// progress of other members.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "session/audiologic/dwk_audio_logic.h"
#include "session/base/audio_sink.h"
#include "session/bridge/multi_media_engine.h"
#include "session/qos/qos_clock.h"
#include "session/support/holder_fixture.h"
#include "session/support/stat_engine.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::xp::strutf16;

std::string Ids(const std::vector<uint64_t>& v) {
  std::string s;
  for (uint64_t id : v) s += (s.empty() ? "" : ",") + std::to_string(id);
  return s;
}

// What a test double was asked, in order, taken by the test (threads: any).
struct Journal {
  void Note(const std::string& s) {
    std::lock_guard<std::mutex> hold(lock);
    journal.push_back(s);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> out;
    out.swap(journal);
    return out;
  }
  std::mutex lock;
  std::vector<std::string> journal;
};

// A bridge that journals the engine calls the audio logic makes and answers device volumes.
class SpyBridge : public nskyz::av::CMultiMediaEngine, public Journal {
 public:
  explicit SpyBridge(nskyz::av::PyxoSingletonHelper* holder) : CMultiMediaEngine(strutf16(), holder) {}
  int SelectDevice(uint8_t d, uint32_t index) override {
    Note("select " + std::to_string(d) + " " + std::to_string(static_cast<int32_t>(index)));
    return 1;
  }
  int SelectDevice(uint8_t d, const strutf16& id) override {
    Note("select " + std::to_string(d) + " id " + std::string(nskyz::av::xp::strutf8(id).c_str()));
    return 1;
  }
  bool SetVolumn(uint8_t d, uint32_t v) override {
    Note("volume " + std::to_string(d) + " " + std::to_string(v));
    return true;
  }
  bool GetDeviceVolumn(uint8_t, uint32_t* v) override {
    *v = deviceVolume;
    return true;
  }
  int EnableSend(bool on) override {
    Note(std::string("send ") + (on ? "1" : "0"));
    return 0;
  }
  int EnableRecv(bool on) override {
    Note(std::string("recv ") + (on ? "1" : "0"));
    return 0;
  }
  int ResetJitterBuffer() override {
    Note("reset jitter");
    return 0;
  }
  int SetAudParam(tagMEAudParam& p) override {
    std::lock_guard<std::mutex> hold(lock);
    params.push_back(p);
    journal.push_back("param");
    return 1;
  }
  int StartAccompany(const char*, bool, int, int fourth, uint32_t) override {
    Note("accompany fourth " + std::to_string(fourth));
    return engineResult;
  }
  int PauseEffect(int) override { return engineResult; }
  int StopRecord() override { return engineResult; }
  std::vector<tagMEAudParam> params;
  uint32_t deviceVolume = 0;
  int engineResult = 0;
};

class TestSession : public ICoreSession, public nskyz::av::IAudioLogicSession {
 public:
  TestSession() : m_proxy(new CSessionProxy(this)) { m_proxy->Release(); }
  CSessionProxy* Proxy() { return m_proxy.get(); }
  bool QueryAudioLogic(IDWKAudioLogic**) override { return false; }
  int GetRoomType() override { return roomType; }
  int GetTarnScene() override { return 0; }
  uint32_t GetTarnRoleTypeFromRoomType(int, uint8_t) override { return 0; }
  bool FillAbilityOption(tagDWKAbilityOption*) override { return true; }
  bool SetallUserNum(uint32_t) override { return false; }
  bool SetaccUserNum(uint32_t) override { return false; }
  bool SetproxyUserNum(uint32_t) override { return false; }
  uint64_t GetSelfTinyId() override { return 0; }
  int GetAudioCategory() override { return 5; }
  std::atomic<int> roomType{1};

 protected:
  ~TestSession() override = default;

 private:
  AVScopePtr<CSessionProxy> m_proxy;
};

class TestSink : public nskyz::av::IAudioSink, public Journal {
 public:
  void OnDeviceStart(std::string name, int) override { Note("start " + name); }
  void OnDeviceStop(std::string name, int) override { Note("stop " + name); }
  void OnUserSwitch(std::vector<uint64_t> started, std::vector<uint64_t> stopped, std::vector<uint64_t>,
                    std::vector<uint64_t>) override {
    Note("switch +" + Ids(started) + " -" + Ids(stopped));
  }
  void OnDetectAudioDataIssue(uint32_t kind) override { Note("issue " + std::to_string(kind)); }

 protected:
  ~TestSink() override = default;
};

class AudioLogic : public ::testing::Test {
 protected:
  AudioLogic() {
    kyz_test::InitSchedTestProcess();
    nskyz::av::SetQosTickSource(clock.Source());
    kyz_test::StatEngine::Install(&engine);
    bridge = new SpyBridge(holder.get());
    session = new TestSession();
    sink = new TestSink();
    logic = new CDWKAudioLogic();
    logic->Create(bridge, session->Proxy(), sink);
  }
  ~AudioLogic() override {
    logic->Destroy();
    Settle();
    logic->Release();
    Settle();
    sink->Release();
    session->Proxy()->SetObject(nullptr);
    session->Release();
    bridge->Release();
    holder.reset();
    kyz_test::StatEngine::Install(nullptr);
    nskyz::av::SetQosTickSource(nskyz::av::TickSource());
  }
  static void Settle() { kyz_test::SettleMainAndWorker(); }
  // One check-timer tick on the worker task. The test's timer is set far out, so that only these
  // ticks count whichever clock the shared task was made with.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(kyz_test::RunOn(logic->GetTimerTask(), [this] { logic->OnTimer(0); }));
    Settle();
  }
  static constexpr uint32_t kFarMs = 3600 * 1000;

  kyz_test::ContextRecorder context;
  kyz_test::FakeClock clock{200000};
  kyz_test::StatEngine engine;
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(kyz_test::StatEngine::Entries());
  SpyBridge* bridge = nullptr;
  TestSession* session = nullptr;
  TestSink* sink = nullptr;
  CDWKAudioLogic* logic = nullptr;
};

std::vector<std::string> Only(const std::vector<std::string>& v, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& s : v)
    if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
  return out;
}

TEST_F(AudioLogic, DefaultIdSelectsOnceAndForceReselectsEveryUpdate) {
  logic->EnableAudioCapture(true);
  Settle();
  EXPECT_EQ((std::vector<std::string>{"select 0 -2"}), Only(bridge->Take(), "select"));
  EXPECT_EQ((std::vector<std::string>{"start \\audio\\mic"}), sink->Take());
  logic->SetRecDeviceID(strutf16(u"0"), false);
  Settle();
  EXPECT_TRUE(Only(bridge->Take(), "select").empty());
  logic->SetRecDeviceID(strutf16(u"mic-2"), true);
  logic->EnableAudioCapture(true);
  Settle();
  EXPECT_EQ((std::vector<std::string>{"select 0 id mic-2", "select 0 id mic-2"}),
            Only(bridge->Take(), "select"));
}

TEST_F(AudioLogic, EmptyIdReportsStopAndSelectsNothing) {
  logic->EnableAudioPlay(true);
  Settle();
  bridge->Take();
  sink->Take();
  logic->SetPlayDeviceID(strutf16(), false);
  Settle();
  EXPECT_TRUE(Only(bridge->Take(), "select").empty());
  EXPECT_EQ((std::vector<std::string>{"stop \\audio\\player"}), sink->Take());
}

TEST_F(AudioLogic, RoomType3ResetsTheJitterBufferOnCaptureUpdates) {
  session->roomType = 3;
  logic->EnableAudioCapture(true);
  logic->EnableAudioPlay(true);
  Settle();
  EXPECT_EQ(1u, Only(bridge->Take(), "reset jitter").size());
}

TEST_F(AudioLogic, VolumesScaleAndWaitForTheStream) {
  logic->SetRecVolumn(50);
  Settle();
  EXPECT_TRUE(Only(bridge->Take(), "volume").empty());
  uint32_t v = 0;
  EXPECT_EQ(1, logic->GetRecVolumn(&v));
  EXPECT_EQ(50u, v);
  logic->EnableAudioSend(true);
  Settle();
  EXPECT_EQ((std::vector<std::string>{"volume 0 32767"}), Only(bridge->Take(), "volume"));
  struct {
    uint32_t engineValue;
    uint32_t percent;
  } rows[] = {{65535, 100}, {32767, 50}, {0, 0}, {655, 1}};
  logic->EnableAudioCapture(true);
  for (const auto& row : rows) {
    bridge->deviceVolume = row.engineValue;
    EXPECT_EQ(1, logic->GetRecDeviceVolumn(&v));
    EXPECT_EQ(row.percent, v) << row.engineValue;
  }
  // A disabled device reads 0.
  logic->EnableAudioPlay(false);
  bridge->deviceVolume = 65535;
  v = 9;
  EXPECT_EQ(0, logic->GetPlayDeviceVolumn(&v));
  EXPECT_EQ(0u, v);
  EXPECT_EQ(0, logic->GetPlayDeviceVolumn(nullptr));
}

TEST_F(AudioLogic, MemberLeavesOnTheFourthSilentTick) {
  logic->SetCheckTimer(kFarMs, 3);
  Settle();
  logic->CheckUserAudio(42);
  logic->CheckUserAudio(42);  // no second start
  EXPECT_EQ((std::vector<std::string>{"switch +42 -"}), sink->Take());
  EXPECT_TRUE(logic->IsUinSpeaking(42));
  Tick(3);
  EXPECT_TRUE(sink->Take().empty());
  EXPECT_TRUE(logic->IsUinSpeaking(42));
  Tick();
  EXPECT_EQ((std::vector<std::string>{"switch + -42"}), sink->Take());
  EXPECT_FALSE(logic->IsUinSpeaking(42));
  // Black-listed members change nothing.
  logic->Blacklist_Add(7);
  logic->CheckUserAudio(7);
  EXPECT_FALSE(logic->IsUinSpeaking(7));
  // Stopping the timer reports every speaker stopped; reports still count, nobody ages out.
  logic->CheckUserAudio(5);
  logic->CheckUserAudio(9);
  sink->Take();
  logic->SetCheckTimer(0, 3);
  Settle();
  EXPECT_EQ((std::vector<std::string>{"switch + -5,9"}), sink->Take());
  logic->CheckUserAudio(5);  // accepted; with no timer nobody ages out
  Settle();
  EXPECT_TRUE(logic->IsUinSpeaking(5));
  // With threshold 0 reports are ignored.
  logic->SetCheckTimer(kFarMs, 0);
  Settle();
  logic->CheckUserAudio(11);
  EXPECT_FALSE(logic->IsUinSpeaking(11));
}

TEST_F(AudioLogic, StreamStartAppliesCodecParametersUntilAPushArrives) {
  tagAudParam codec;
  codec.dwCodec = 4129;
  codec.dwFs = 48000;
  codec.dwCh = 1;
  codec.dwBitrate = 32000;
  codec.dwDuration = 20;
  codec.dwAecFlag = 1;
  codec.dwAudJitterMinDelayMs = 40;
  codec.dwAudJitterMinMaxDelayMs = 300;
  ASSERT_TRUE(logic->SetAudioCodecParam(&codec));
  EXPECT_FALSE(logic->SetAudioCodecParam(nullptr));
  logic->EnableAudioSend(true);
  Settle();
  ASSERT_EQ(1u, bridge->params.size());
  const tagMEAudParam a = bridge->params[0];
  EXPECT_EQ(48000u, a.uCodecValue2);
  EXPECT_EQ(4129u, uint32_t(a.uCodecType));
  EXPECT_EQ(32000u, a.uCodecValue4);
  EXPECT_EQ(20u, uint32_t(a.uPacketSpan));
  EXPECT_EQ(6u, a.uRsFecValue1);
  EXPECT_EQ(1u, uint32_t(a.bRRStatistics));
  EXPECT_EQ(1u, uint32_t(a.bRsFec));
  EXPECT_EQ(1u, uint32_t(a.bAEC));
  EXPECT_EQ(300u, uint32_t(a.uJitterMaxDelayThreshold[0]));
  EXPECT_EQ(100u, uint32_t(a.uJitterMaxDelayThreshold[2]));
  EXPECT_EQ(40u, uint32_t(a.uJitterMinDelay));
  EXPECT_EQ(0u, uint32_t(a.bArq));
  EXPECT_EQ(0u, uint32_t(a.uArqVar));
  tagMEAudParam none;
  EXPECT_EQ(0, logic->GetPushAudioParam(&none));
  logic->OnRecvQosPush(nullptr);  // changes nothing
  EXPECT_EQ(0, logic->GetPushAudioParam(&none));

  tagAudioControl ctl;
  for (int i = 0; i < 10; ++i) ctl.dwField1To10[i] = 101 + i;
  ctl.bField14 = true;  // AudioControl field 35: AiNS
  ctl.bField15 = true;  // field 14: DTX
  ctl.dwField18To21[3] = 77;
  ctl.bField22 = true;
  ctl.bArq = true;
  ctl.dwArqMode = 2;
  ctl.dwArqMode2 = 2;
  ctl.dwJitFac = 16;
  ctl.dwKth = 30;
  logic->OnRecvQosPush(&ctl);
  ASSERT_EQ(2u, bridge->params.size());  // applied at once
  const tagMEAudParam p = bridge->params[1];
  const uint32_t expectWords[10] = {101, 102, 103, 104, 105, 106, 108, 107, 109, 110};
  const uint32_t gotWords[10] = {
      p.uCodecValue2,   p.uCodecType,   p.uCodecValue3, p.uCodecValue4,     p.uPacketSpan,
      p.uFecRedundance, p.uRsFecValue1, p.uRsFecValue2, p.uRateControlType, p.uMtu};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(expectWords[i], gotWords[i]) << i;
  EXPECT_EQ(1u, uint32_t(p.bAiNS));
  EXPECT_EQ(1u, uint32_t(p.bDTX));
  EXPECT_EQ(0u, uint32_t(p.bVAD));
  EXPECT_EQ(77u, uint32_t(p.uJitterMinDelay));
  EXPECT_EQ(1u, uint32_t(p.bRsFec));
  EXPECT_EQ(30u, uint32_t(p.uKalmanThreshold));
  EXPECT_EQ(1u, uint32_t(p.bArq));
  EXPECT_EQ(2u, uint32_t(p.uArqMode));
  EXPECT_EQ(16u, uint32_t(p.uArqHoldFactor));
  EXPECT_EQ(2500u, uint32_t(p.uArqVar));
  tagMEAudParam got;
  EXPECT_EQ(1, logic->GetPushAudioParam(&got));
  EXPECT_TRUE(got == p);
  logic->EnableAudioRecv(true);
  Settle();
  ASSERT_EQ(3u, bridge->params.size());
  EXPECT_TRUE(bridge->params[2] == p);
}

TEST_F(AudioLogic, EngineErrorsMapToRoomCodes) {
  struct {
    int engine;
    int accompany;
    int effect;
    int record;
  } rows[] = {{-10, 7014, 4060, 7014}, {-3, 4003, 4053, 5003}, {0, 0, 0, 0}, {2, 0, 0, 0}};
  Settle();
  for (const auto& row : rows) {
    bridge->engineResult = row.engine;
    EXPECT_EQ(row.accompany, logic->StartAccompany("a.mp3", true, 1, 9, 0)) << row.engine;
    EXPECT_EQ(row.effect, logic->PauseEffect(1)) << row.engine;
    EXPECT_EQ(row.record, logic->StopRecord()) << row.engine;
  }
  // The fourth argument never reaches the engine.
  EXPECT_EQ(4u, Only(bridge->Take(), "accompany fourth 0").size());
}

TEST_F(AudioLogic, OtherMembersAccompanimentAdvancesWhileItsReportStands) {
  logic->SetOtherAccompanyTimeByMs("peer", 60000, 5000, 0);
  EXPECT_EQ(5000u, logic->GetAccompanyFileCurrentPlayedTimeByMs("peer"));
  clock.Advance(1800);
  logic->SetOtherAccompanyTimeByMs("peer", 60000, 5000, 0);
  EXPECT_EQ(5000u, logic->GetAccompanyFileCurrentPlayedTimeByMs("peer"));  // never past the report
  logic->SetOtherAccompanyTimeByMs("peer", 60000, 7000, 200);
  EXPECT_EQ(6800u, logic->GetAccompanyFileCurrentPlayedTimeByMs("peer"));
  EXPECT_EQ(60000u, logic->GetAccompanyFileTotalTimeByMs("peer"));
  EXPECT_EQ(0u, logic->GetAccompanyFileTotalTimeByMs("nobody"));
}

TEST_F(AudioLogic, WithoutAnEngineCallsAnswerTheirFixedValues) {
  bridge->Release();
  bridge = nullptr;                      // the logic holds only the weak holder: the bridge is gone now
  bridge = new SpyBridge(holder.get());  // a second bridge the logic does not know
  EXPECT_EQ(0x10000, logic->StopRecord());
  EXPECT_EQ(100, logic->GetAccompanyVolume());
  EXPECT_TRUE(logic->IsAccompanyPlayEnd());
  EXPECT_EQ(-1, logic->GetRecvMixStreamCount());
  EXPECT_EQ(-1, logic->PauseEngine());
  EXPECT_EQ(1, logic->OpenSpeaker(true));
  uint32_t v = 0;
  logic->EnableAudioCapture(true);
  Settle();
  EXPECT_EQ(0, logic->GetRecDeviceVolumn(&v));
}

}  // namespace
