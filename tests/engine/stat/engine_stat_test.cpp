/*
 * Drives the engine's status board, a singleton, through its reporting calls and checks its
 * getters, log lines, signals and the status text it prints. Because the board outlives a test,
 * the fixture loads the default configuration and clears the registered unit and hooker both
 * before and after the test body. The fakes take the place of the device layer: they are
 * registered as factory functions, return values the test controls and note calls in order. The
 * largest case fills the board and compares the whole text with a stored file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/device/audio_unit_generic.h"
#include "engine/device/i_system_audio_hooker.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/sys_time.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using PX::CPYXOEngineStat;

// The shared audio unit as the board sees it, with values a test sets.
class FakeUnit : public PX::AudioUnitGeneric {
 public:
  // One instance lives for the whole run, so the test and the board, which reaches it through
  // Factory, work on the same object.
  static FakeUnit& Get() {
    static FakeUnit unit;
    return unit;
  }
  static PX::AudioUnitGeneric* Factory() { return &Get(); }

  int GetScene() override { return m_scene; }
  const char* GetMode() override { return "VPIO"; }
  uint32_t GetIOsubtype() override { return 7; }
  const char* GetTips() override { return m_tips.c_str(); }
  // Fills nine fields with distinct numbers and leaves the reserved part alone, so a test can tell
  // whether the caller cleared the record beforehand.
  int getDevState(PX::DevStat_t* state) override {
    state->nAudioUnitId = 11;
    state->nMode = 2;
    state->nCategory = 3;
    state->nCategoryOption = 4;
    state->nIoBuffer = 5;
    state->nAudioSessionErrorCode = 6;
    state->nAudioUnitErrorCode = 7;
    state->nMediaServerErrorCode = 8;
    state->nMaxCapMeter = 9;
    return 0;
  }
  int SetPlaybackAudioDeviceID(uint32_t id) override {
    m_calls.push_back("play:" + std::to_string(id));
    return 0;
  }
  int SetRecordingAudioDeviceID(uint32_t id) override {
    m_calls.push_back("record:" + std::to_string(id));
    return 0;
  }
  int AcquireAudioDevice(bool reselect) override {
    m_calls.push_back(std::string("acquire:") + (reselect ? "1" : "0"));
    return 0;
  }

  int m_scene = 2;
  std::string m_tips = "AU: running\n";
  // Device calls in arrival order together with their argument, such as play:31, so one comparison
  // checks both order and values.
  std::vector<std::string> m_calls;
};

class FakeHooker : public PX::ISystemAudioHooker {
 public:
  static FakeHooker& Get() {
    static FakeHooker hooker;
    return hooker;
  }
  static PX::ISystemAudioHooker* Factory() { return &Get(); }
  int StartVirturalDeviceLoopBack() override { return Note("start", m_startResult); }
  int StopVirtualDeviceLoopBack() override { return Note("stop", 0); }
  int HandleDefaultDeviceChange() override { return Note("default", 0); }
  bool SelectVirtualDevice() override { return Note("select", 0) == 0; }

  // Records the call and passes the given result through, which lets an override be a single
  // expression. SelectVirtualDevice compares that result with 0 to turn it into true for success.
  int Note(const char* what, int result) {
    m_calls.push_back(what);
    return result;
  }
  int m_startResult = 0;
  std::vector<std::string> m_calls;
};

// A text source whose content a test can replace while the board holds on to it. GetTips points
// into m_text, so the returned pointer is good only until that string changes.
class Tips : public PX::IPYXOStatTips {
 public:
  explicit Tips(std::string text) : m_text(std::move(text)) {}
  const char* GetTips() override { return m_text.c_str(); }
  std::string m_text;
};

class Prep : public PX::IPYXOStatPrep {
 public:
  bool IsAGCRunning() override { return true; }
  bool IsVADRunning() override { return false; }
};

class AiNS : public PX::IPYXOStatAiNS {
 public:
  int GetAiNSState() override { return 1; }
};

class Slots : public sigslot::has_slots<> {
 public:
  // The signals belong to a board that outlives this object, so the connections have to go before
  // the members do; otherwise a later report would call into a destroyed receiver.
  ~Slots() override { disconnect_all(); }
  void OnDelay(int ms) { m_delays.push_back(ms); }
  void OnStart() { ++m_starts; }
  void OnReady() { ++m_readies; }
  std::vector<int> m_delays;
  int m_starts = 0;
  int m_readies = 0;
};

class EngineStatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Where the device layer is linked in, its unit and loopback registered themselves at start-up.
    PX::AudioUnitGeneric::RegisterSharedInstance(nullptr);
    PX::ISystemAudioHooker::RegisterInstance(nullptr);
    m_stat = CPYXOEngineStat::GetInstance();
    m_stat->LoadDefaultConfig();
    // The fakes are function-local statics, so recorded calls and changed values would leak into
    // the next test. Assigning a fresh object resets them in place and keeps the address that
    // Factory returns.
    FakeUnit::Get() = FakeUnit();
    FakeHooker::Get() = FakeHooker();
  }
  void TearDown() override {
    PX::AudioUnitGeneric::RegisterSharedInstance(nullptr);
    PX::ISystemAudioHooker::RegisterInstance(nullptr);
    m_stat->LoadDefaultConfig();
  }

  // Takes the length from the returned count, not from a terminator. The buffer is prefilled with
  // x so that a count larger than the written text would show in a comparison. The default of 8192
  // leaves room beyond the 4095 characters at which the text is cut.
  std::string Text(int len = 8192) {
    std::vector<char> buf(static_cast<size_t>(len), 'x');
    const int n = m_stat->getAudioEngineStat(buf.data(), len);
    return std::string(buf.data(), static_cast<size_t>(n));
  }

  CPYXOEngineStat* m_stat = nullptr;
};

TEST_F(EngineStatTest, WithReportingOffOrAShortBufferNothingIsWritten) {
  kyz_test::EngineLogCapture log;
  // 64 bytes are far fewer than the full text, which is longer than 1000 characters, so one buffer
  // serves both the disabled case and the case where the text does not fit.
  char buf[64];
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(m_stat->getAudioEngineStat(buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\0')) << "reporting is off: all zero";

  m_stat->EnableEngineStatReport(true);
  EXPECT_TRUE(log.Contains("[EnableEngineStatReport] state: true"));
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(m_stat->getAudioEngineStat(buf, sizeof buf), 0) << "the text does not fit";
  EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\0'));
  // A null buffer and a zero length also yield 0. The log line checked below comes from the null
  // call, as its length of 100 shows.
  EXPECT_EQ(m_stat->getAudioEngineStat(nullptr, 100), 0);
  EXPECT_EQ(m_stat->getAudioEngineStat(buf, 0), 0);
  EXPECT_TRUE(log.Contains("engineStatStr: (nil),maxBufLen: 100"));
  EXPECT_GT(Text().size(), 1000u);
}

TEST_F(EngineStatTest, TheReceiveMixCountIsSetOnlyBeforeTheGraphExists) {
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(m_stat->getRecvMixStrmCnt(), 6);
  // Both ends are tried just outside the range: 0 and 21 return -1, while 8 lies inside it and
  // replaces the default of 6.
  EXPECT_EQ(m_stat->setRecvMixStrmCnt(0), -1);
  EXPECT_EQ(m_stat->setRecvMixStrmCnt(21), -1) << "no more channels than the board has";
  EXPECT_EQ(m_stat->setRecvMixStrmCnt(8), 0);
  EXPECT_TRUE(log.Contains("[Info]setRecvMixStrmCnt 8"));
  m_stat->OnReportFWTopoCreate(true);
  EXPECT_TRUE(log.Contains("FWTopo Create true"));
  // 3 would be a valid count, so this refusal comes from the reported graph alone, and the earlier
  // 8 has to survive it.
  EXPECT_EQ(m_stat->setRecvMixStrmCnt(3), -1);
  EXPECT_TRUE(log.Contains("[Error]setRecvMixStrmCnt Failed,Because FWTopo is Created"));
  EXPECT_EQ(m_stat->getRecvMixStrmCnt(), 8);
}

TEST_F(EngineStatTest, WrongCodeTypesAndChannelsAreLoggedAndChangeNothing) {
  kyz_test::EngineLogCapture log;
  m_stat->onReportCodetype(8, 0x1021);
  m_stat->onReportCodetype(3, 0x1006);
  EXPECT_TRUE(log.Contains("onReportCodetype Wrong codetype"));
  EXPECT_EQ(m_stat->GetEncoderCodec(), 0x1021);

  // 20 and -1 lie just outside the channel indices 0 to 19. Both are logged and no channel is
  // counted, while 19, the last index, is accepted.
  m_stat->addDeleteDecChannel(20, true, 42);
  m_stat->addDeleteDecChannel(-1, true, 42);
  EXPECT_EQ(log.Matching("[addDeleteDecChannel], WRONG nChIdex!!,nChIdex:").size(), 2u);
  EXPECT_EQ(m_stat->CalUsingChNum(), 0);
  m_stat->addDeleteDecChannel(19, true, 42);
  EXPECT_EQ(m_stat->CalUsingChNum(), 1);
  // Volume is looked up by user, not by channel index: user 42 sits on channel 19 and reads 77,
  // while 43 has no channel and reads -1.
  m_stat->OnReportMeterWithUin(42, 77);
  EXPECT_EQ(m_stat->GetDynamicVolume(42, 0), 77);
  EXPECT_EQ(m_stat->GetDynamicVolume(43, 0), -1);
  m_stat->addDeleteDecChannel(19, false, 42);
  EXPECT_EQ(m_stat->CalUsingChNum(), 0);

  m_stat->onReportRunStat(5, true);
  EXPECT_TRUE(log.Contains("onReportRunStat Wrong switch type"));
  EXPECT_EQ(m_stat->setSpeakerStreamType(3), -1);
  EXPECT_TRUE(log.Contains("[Info]setSpeakerStreamType wrong param: 3"));
  EXPECT_EQ(m_stat->setSpeakerStreamType(2), 0);
  EXPECT_EQ(m_stat->GetStreamType(), 2);
}

TEST_F(EngineStatTest, ARouteChangeIsIgnoredOnceTheEngineIsUninitialised) {
  Slots slots;
  m_stat->sigSwitchDeviceReady.connect(&slots, &Slots::OnReady);
  // After E_UNINIT the report of route 3 must leave no trace: the stored route stays 2, no ready
  // signal fires and no jitter reset is requested. The same report after E_START does all three.
  m_stat->OnReportEngineRunState(PX::E_UNINIT);
  m_stat->onReportAudioRouteIndex(3);
  EXPECT_EQ(m_stat->getAudioRouteIndex(), 2) << "not stored";
  EXPECT_EQ(slots.m_readies, 0) << "not signalled";
  EXPECT_FALSE(m_stat->IsNeedResetJitter());
  EXPECT_FALSE(m_stat->isHeadSetOn());

  m_stat->OnReportEngineRunState(PX::E_START);
  m_stat->onReportAudioRouteIndex(3);
  EXPECT_EQ(m_stat->getAudioRouteIndex(), 3);
  EXPECT_EQ(slots.m_readies, 1);
  EXPECT_TRUE(m_stat->isHeadSetOn());
  EXPECT_TRUE(m_stat->IsNeedResetJitter()) << "the receive nodes are asked to reset once";
  // Acknowledging the reset withdraws the request, so the receive nodes are not asked again for
  // the same route change.
  m_stat->HasResetJitter(true);
  EXPECT_FALSE(m_stat->IsNeedResetJitter());
  // Route 5 counts as Bluetooth and as A2DP at once. It replaces route 3, so the headset query
  // turns false.
  m_stat->onReportAudioRouteIndex(5);
  EXPECT_TRUE(m_stat->isBluetoothOn());
  EXPECT_TRUE(m_stat->isBluetoothA2DPOn());
  EXPECT_FALSE(m_stat->isHeadSetOn());
}

TEST_F(EngineStatTest, TheThreeSignalsReachTheirSlots) {
  Slots slots;
  m_stat->sigPlayDelayRTS.connect(&slots, &Slots::OnDelay);
  m_stat->sigSwitchDeviceStart.connect(&slots, &Slots::OnStart);
  m_stat->sigSwitchDeviceReady.connect(&slots, &Slots::OnReady);
  // The decode delay has to be stored first because the play delay report adds it: 60 + 40 gives
  // the 100 that is both signalled and returned by GetPlayDelay.
  m_stat->onReportDecodeDelay(60);
  m_stat->onReportPlayDelayRTS(40);
  EXPECT_EQ(slots.m_delays, std::vector<int>{100}) << "decode delay plus the argument";
  EXPECT_EQ(m_stat->GetPlayDelay(), 100);
  // The start signal follows the change from off to on, not the report itself: true, true fires
  // once, and false followed by true fires a second time.
  m_stat->onReportInSwitchDeviceStat(true);
  m_stat->onReportInSwitchDeviceStat(true);
  EXPECT_EQ(slots.m_starts, 1) << "only when the state turns on";
  m_stat->onReportInSwitchDeviceStat(false);
  m_stat->onReportInSwitchDeviceStat(true);
  EXPECT_EQ(slots.m_starts, 2);
  // The ready signal comes from the route report. A count of 1 here also shows that the switch
  // state reports above, including the one that turned it off, did not fire it.
  m_stat->onReportAudioRouteIndex(1);
  EXPECT_EQ(slots.m_readies, 1);
  EXPECT_TRUE(m_stat->isReceiverOn());
}

TEST_F(EngineStatTest, MetersOlderThan200MsReadAsZero) {
  // The fake clock makes ages exact, so the limit can be tested to the millisecond: at 200 ms a
  // meter still holds its value, at 201 ms it reads 0.
  kyz_test::FakeEngineClock clock;
  m_stat->onReportSendMeter(500);
  m_stat->onReportPrepMeter(300);
  clock.AdvanceMs(200);
  EXPECT_EQ(m_stat->GetSendDynamicVolume(), 500);
  EXPECT_EQ(m_stat->GetPrepDynamicVolume(), 300);
  clock.AdvanceMs(1);
  EXPECT_EQ(m_stat->GetSendDynamicVolume(), 0);
  EXPECT_EQ(m_stat->GetPrepDynamicVolume(), 0);
  m_stat->onReportSendMeter(20);
  EXPECT_EQ(m_stat->GetSendDynamicVolume(), 20) << "a new meter counts again";
}

TEST_F(EngineStatTest, TheEngineIsNotReadyInTheUnknownStopUninitAndDestroyStates) {
  // Indexed by the state number. State 0 and the last three, 6 to 8, are not ready; 1 to 5 are.
  const bool notReady[] = {true, false, false, false, false, false, true, true, true};
  for (int state = 0; state <= 8; ++state) {
    m_stat->OnReportEngineRunState(state);
    EXPECT_EQ(m_stat->IsEngineNotReady(), notReady[state]) << m_stat->GetEngineRunStateName();
  }
  kyz_test::EngineLogCapture log;
  // The loop left the board in state 8, which the log names E_DESTROY. Going from there to E_PAUSE
  // is accepted, while 9, one past the last state, leaves E_PAUSE in place.
  m_stat->OnReportEngineRunState(PX::E_PAUSE);
  EXPECT_TRUE(log.Contains("[EngineStateSwitch] E_DESTROY to E_PAUSE"));
  m_stat->OnReportEngineRunState(9);
  EXPECT_EQ(m_stat->GetEngineRunState(), PX::E_PAUSE) << "an unknown state is refused";
}

TEST_F(EngineStatTest, TheMicrophoneTimeCountsEveryOnPeriod) {
  kyz_test::FakeEngineClock clock;
  kyz_test::EngineLogCapture log;
  m_stat->onReportMicStat(true);
  clock.AdvanceMs(2500);
  m_stat->onReportMicStat(false);
  EXPECT_TRUE(log.Contains("[Warning]Mic State From On To Off Spent 2500 ms"));
  // The log gives milliseconds but the total is in whole seconds, cut and not rounded: 2500 ms
  // read as 2.
  EXPECT_EQ(m_stat->getMicOpenTotalTime(), 2u);
  clock.AdvanceMs(5000);
  m_stat->onReportMicStat(true);
  // The 5000 ms with the microphone off do not count. The closed period of 2500 ms and the running
  // one of 1000 ms make 3500 ms, which reads as 3.
  clock.AdvanceMs(1000);
  EXPECT_EQ(m_stat->getMicOpenTotalTime(), 3u) << "includes the current period";
  EXPECT_TRUE(m_stat->GetMicState());
}

TEST_F(EngineStatTest, TargetJittersAreKeptPerUserInABoundedTable) {
  kyz_test::EngineLogCapture log;
  m_stat->onReportTargetJitterMs(1001, 120);
  // A second report for the same user replaces 120 by 140, so only the first one logs a new pair.
  m_stat->onReportTargetJitterMs(1001, 140);
  EXPECT_EQ(log.Matching("onReportTargetJitterMs ,add new pair, uin: 1001, tgtJitterMs: 120").size(), 1u);
  EXPECT_EQ(log.Matching("add new pair").size(), 1u) << "an update is not a new pair";
  EXPECT_EQ(m_stat->getTargetJitterMs(1001), 140);
  // An unknown user reads 0, the same answer an evicted one gets below, so a caller cannot tell
  // the two apart.
  EXPECT_EQ(m_stat->getTargetJitterMs(7), 0);
  // Adds exactly kTargetJitterSlots new users. With 1001 already stored that is one more than the
  // table holds, so 1001 is pushed out while the newest user keeps its 80.
  for (uint64_t uid = 2000; uid < 2000 + CPYXOEngineStat::kTargetJitterSlots; ++uid) {
    m_stat->onReportTargetJitterMs(uid, 80);
  }
  EXPECT_EQ(m_stat->getTargetJitterMs(1001), 0) << "the oldest user made room";
  EXPECT_EQ(m_stat->getTargetJitterMs(2000 + CPYXOEngineStat::kTargetJitterSlots - 1), 80);
}

TEST_F(EngineStatTest, DeviceQueriesGoToTheRegisteredUnitAndLoopback) {
  kyz_test::EngineLogCapture log;
  PX::DevStat_t state;
  EXPECT_EQ(m_stat->getDevState(nullptr), -1);
  // SetUp has cleared both registrations, so these queries must report failure through their
  // result instead of calling into a unit or hooker that is not there.
  EXPECT_EQ(m_stat->getDevState(&state), -1) << "no unit registered";
  EXPECT_EQ(m_stat->NeedReselectDevice(1, 2), -1);
  EXPECT_EQ(m_stat->EnableSystemAudioHook(true), -1);
  EXPECT_FALSE(m_stat->CheckAudioHookIsEnable());
  PX::tagAudioEngineStat_t info;
  EXPECT_EQ(m_stat->getAudioEngineInfo(nullptr), -1);
  EXPECT_TRUE(log.Contains("getAudioEngineInfo,m_AudioEngineStat == NULL"));

  // The board already exists at this point. It looks the unit and the hooker up when it is
  // queried, so registering them late is enough.
  PX::AudioUnitGeneric::RegisterSharedInstance(&FakeUnit::Factory);
  PX::ISystemAudioHooker::RegisterInstance(&FakeHooker::Factory);
  // The fake does not write reserved[51], so after this fill with 0xFF a zero there can only come
  // from the board clearing the record before it asks the unit.
  memset(&state, 0xFF, sizeof state);
  EXPECT_EQ(m_stat->getDevState(&state), 0);
  EXPECT_EQ(state.nAudioUnitId, 11u);
  EXPECT_EQ(state.reserved[51], 0) << "the record was zeroed first";
  // The playback id goes out first, then the recording id, and a single acquire with reselect set
  // follows. The recorded calls pin this order.
  EXPECT_EQ(m_stat->NeedReselectDevice(31, 32), 0);
  EXPECT_EQ(FakeUnit::Get().m_calls, (std::vector<std::string>{"play:31", "record:32", "acquire:1"}));
  // The scene in the record must come from the unit, so it is moved away from the fake's initial 2
  // to make a stale or default value visible.
  FakeUnit::Get().m_scene = 5;
  ASSERT_EQ(m_stat->getAudioEngineInfo(&info), 0);
  EXPECT_EQ(info.nScene, 5);
  EXPECT_EQ(m_stat->EnableSystemAudioHook(true), 0);
  EXPECT_EQ(m_stat->EnableSystemAudioHook(false), 0);
  // This query is more than a read of a flag: it calls SelectVirtualDevice on the hooker and
  // returns its answer, which is why select appears among the recorded calls.
  EXPECT_TRUE(m_stat->CheckAudioHookIsEnable());
  EXPECT_EQ(m_stat->ResetDefautlForSystemAudioHook(true), 0);
  EXPECT_EQ(FakeHooker::Get().m_calls, (std::vector<std::string>{"start", "stop", "select", "default"}));
}

TEST_F(EngineStatTest, PlayTimeStampsAreReportedPerUserWhileEnabled) {
  kyz_test::EngineLogCapture log;
  uint32_t cap = 0, sys = 0;
  EXPECT_EQ(m_stat->getAudioSynChroInfoReport(1, 2, nullptr, &sys), -1);
  EXPECT_TRUE(log.Contains("[ERROR] lastPlayMeCapTimeStamp == NULL || lastPlaySysTimeStamp == NULL"));
  // The query takes the user as two 32-bit numbers, the low half first. Its arguments 1 and 2
  // therefore stand for 2 * 4294967296 + 1 = 8589934593.
  const uint64_t uid = (2ull << 32) | 1;
  EXPECT_EQ(m_stat->getAudioSynChroInfoReport(1, 2, &cap, &sys), -1) << "no channel of that user";
  // The query finds the user through a decoder channel, so one has to be bound to this id before
  // the reported stamps can be read back.
  m_stat->addDeleteDecChannel(4, true, uid);
  m_stat->onReportAudioSynChroInfo(uid, 1234, 5678);
  ASSERT_EQ(m_stat->getAudioSynChroInfoReport(1, 2, &cap, &sys), 0);
  EXPECT_EQ(cap, 1234u);
  EXPECT_EQ(sys, 5678u);
  // Once reporting is off for this user the query fails, even though both stamps were stored
  // before.
  m_stat->onControlAudioSynChroInfoReport(uid, false);
  EXPECT_EQ(m_stat->getAudioSynChroInfoReport(1, 2, &cap, &sys), -1);
  m_stat->onReportDecodeDelay(30);
  m_stat->onReportJitterJBBufferMs(uid, 90);
  // The answer adds the decode delay to this user's buffered time: 30 + 90 = 120. It does not
  // depend on the time stamp report, which is still off here.
  EXPECT_EQ(m_stat->getAudioJitterBufferMs(1, 2), 120);
}

TEST_F(EngineStatTest, PhoneNamesAreCutAndCheckedAgainstTheKnownDevices) {
  m_stat->onReportPhoneName("Xiaomi", "Mi 9");
  EXPECT_TRUE(m_stat->IsXiaoMi());
  EXPECT_FALSE(m_stat->IsForbiddenMediaCodec());
  m_stat->onReportPhoneName("HMD Global Oy", "TA-1000");
  EXPECT_TRUE(m_stat->IsForbiddenMediaCodec());
  // This goes through a free function instead of m_stat and still has to reach the same board.
  PYXOEngineStat_OnEnterBackground(true);
  EXPECT_TRUE(m_stat->IsEnterBackground());
  // The null first name is printed as unknown, and of the 100 characters of the second only 63 are
  // kept.
  m_stat->onReportPhoneName(nullptr, std::string(100, 'm').c_str());
  m_stat->EnableEngineStatReport(true);
  const std::string text = Text();
  EXPECT_NE(text.find("\nunknown_" + std::string(63, 'm') + "\n"), std::string::npos);
}

// Every value below is reported through the board's setters, so the text exercises each line.
void ReportFixtureValues(CPYXOEngineStat* s, Tips* sink, Tips* src, Tips* observer, Prep* prep, AiNS* ains) {
  s->OnReportEngineRunState(PX::E_CREATE);
  s->OnReportEngineRunState(PX::E_START);
  // A fixed made-up address, because that of a real object would differ from run to run and spoil
  // the comparison with the fixture.
  s->onReportPyxoRef(2, reinterpret_cast<const void*>(0x1234));
  s->onReportPhoneName("Acme", "Model-7");
  s->SetLowEndMachine(true);
  s->OnReportCurDevInManager(3);
  s->OnReportCurDevOutManager(4);
  s->OnReportCurMultiCh(true, false);
  s->onReportAudioDeviceStat(6);
  s->setInterruptOwner(PX::eAudioInterruptOwnerClient);
  s->onReportAdaptorParam(true, 1, 2, false, true, 3);
  s->OnReportMediaServerReset(true);
  s->onReportAudioRouteIndex(3);
  s->onReportInAudioRouteIndex(2);
  s->OnReportExternRouteSet(2);
  s->SetRouteChangeRecvNetStream(false);
  // The order matters: the play delay report adds the stored decode delay, so 45 becomes 65.
  s->onReportDecodeDelay(20);
  s->onReportPlayDelayRTS(45);
  s->onReportCapRTS(12);
  s->onReportDeviceErrorCode(0x40);
  s->onReportIobuffer(0.01f);
  s->onReportInputGain(0.5f);
  // Given relative to the current tick, so the distance stays 250 on each run. The caller creates
  // its fake clock before it calls this function.
  s->OnReportFirstRenerTime(static_cast<uint32_t>(xc_tick_count()) + 250);
  s->onReportMicStat(true);
  s->OnReportMicOrientationAndPolarPattern(0, 1);
  s->OnReportRecordPermission(true);
  s->onReportPLCkind(2);
  s->onReportHareWareAEC(false);
  s->OnReportExSetSoftAECParam(1);
  s->onReportRunStat(PX::PYXO_RUN_SOFT_AEC, true);
  // The form with an index addresses one of several stream types inside a slot; the form without
  // it sets the type of the slot itself. The CAP and RND slots below get both.
  s->onReportPCMStrmType(PX::PYXO_STAT_SLOT_AEC, 0, 48000, 1);
  s->onReportPCMStrmType(PX::PYXO_STAT_SLOT_AEC, 1, 48000, 2);
  s->onReportPCMStrmType(PX::PYXO_STAT_SLOT_AEC, 2, 16000, 1);
  s->onReportAGCDetailParam(6.0f, -40.5f, 12.0f, 0.25f);
  s->onReportRunStat(PX::PYXO_RUN_NS, true);
  s->EnableRnn(true);
  s->onReportRnnStat(11);
  s->onReportPCMStrmType(PX::PYXO_STAT_SLOT_MIX, 48000, 2);
  s->onReportServerMix(true);
  s->onReportPCMStrmType(PX::PYXO_STAT_SLOT_CAP, 1, 48000, 2);
  s->onReportPCMStrmType(PX::PYXO_STAT_SLOT_CAP, 48000, 1);
  s->onReportDevApplyGain(PX::PYXO_STAT_SLOT_CAP, 1.5f);
  s->onReportPlayRecordSysBufferMs(30);
  const short capPeaks[] = {100, 200, 300, 400, 500};
  // The count is passed apart from the array and has to match it: 5 peaks here, 3 for RND below.
  s->onReportDevMeter(PX::PYXO_STAT_SLOT_CAP, capPeaks, 5);
  s->onReportSpeakerStat(true);
  s->onReportPCMStrmType(PX::PYXO_STAT_SLOT_RND, 1, 44100, 2);
  s->onReportPCMStrmType(PX::PYXO_STAT_SLOT_RND, 48000, 2);
  s->onReportDevApplyGain(PX::PYXO_STAT_SLOT_RND, 0.75f);
  const short rndPeaks[] = {9, 8, 7};
  s->onReportDevMeter(PX::PYXO_STAT_SLOT_RND, rndPeaks, 3);
  s->ReportCurrentRndDevIs3Point5MM_Spk(true);
  s->onReportCodetype(PX::PYXO_STAT_SLOT_ENC, 0x1021);
  s->onReportPCMStrmType(PX::PYXO_STAT_SLOT_ENC, 48000, 1);
  s->onReportBitRate(PX::PYXO_STAT_SLOT_ENC, 32000);
  s->onReportHowlingStat(true);
  s->onReportHasbeenhowling(3);
  s->onReportAndroidAudioDeviceType(5);
  s->OnReportHardWareMicVolume(70);
  s->OnReportDigtalMicVolume(90);
  s->OnReportVoiceType(1);
  s->OnReportKaraType(2);
  s->OnReportHardWareSpkVolume(60);
  s->OnReportDigtalSpkVolume(80);
  s->OnReportWWise(true);
  s->OnReportEnableEffcetPlay(true);
  s->OnReportSpatializer(true);
  // These initial decoder values are reported before a channel exists. Of the two channels added
  // next, only user 501 on channel 3 then gets a codec and format of its own, which the DEC3 check
  // in the test below reads.
  s->onReportInitDecChannelCodetype(0x1021);
  s->onReportInitDecChannelPCMStrmType(48000, 2);
  s->addDeleteDecChannel(0, true, 500);
  s->addDeleteDecChannel(3, true, 501);
  s->onReportDecChannelCodetype(501, 0x1006);
  s->onReportDecChannelPCMStrmType(501, 16000, 1);
  // Node i reports i + 1, so the times all differ and a swapped or skipped node would change the
  // text.
  for (int i = 0; i < CPYXOEngineStat::kNodeTimes; ++i)
    s->OnReportNodeProssinTime(i, static_cast<uint32_t>(i + 1));
  PX::JitterInfoFortips jitter{};
  jitter.nPeakFound = 1;
  jitter.nLeastRequiredMs = 40;
  jitter.nTargetMs = 80;
  jitter.nFilteredMs = 60;
  jitter.nBufferedMs = 100;
  jitter.nAccelerateMs = 5;
  jitter.nPreemptiveMs = 6;
  jitter.nConcealmentMs = 7;
  jitter.nLossMs = 8;
  jitter.nFecGroupLength = 4;
  s->onReportJitterInfo(jitter);
  // The board keeps the pointers, not copies of the texts: the test later changes sink.m_text and
  // the next status text shows it. The objects therefore have to live for as long as a text is
  // requested.
  s->setNetsink(sink);
  s->setNetSrc(src);
  s->setDataObserver(observer);
  s->setPrep(prep);
  s->setAiNS(ains);
}

TEST_F(EngineStatTest, TheStatusTextEqualsItsFixtureAndNeverPassesTheBuffer) {
  kyz_test::FakeEngineClock clock;
  PX::AudioUnitGeneric::RegisterSharedInstance(&FakeUnit::Factory);
  Tips sink("NetSink: sent 10 packets\n");
  Tips src("NetSrc: received 9 packets\n");
  Tips observer("eMic:On  F:48000_2V:1.000 0 0 0 0 0 FI:0 Lt:0 FO:0 Lt:0 ms\n");
  Prep prep;
  AiNS ains;
  ReportFixtureValues(m_stat, &sink, &src, &observer, &prep, &ains);
  m_stat->EnableEngineStatReport(true);
  // The elapsed time is the same on each run because the clock is fake; with a real one, times in
  // the text would drift away from the stored file.
  clock.AdvanceMs(3000);

  Text();  // the first text refreshes the scene from the unit; the header shows it from then on
  const std::string text = Text();
  const std::string fixturePath = std::string(KYZ_TEST_DATA_DIR) + "/engine_stat_text.txt";
  // KYZ_WRITE_FIXTURE=1 rewrites the fixture after an intended change of the text.
  if (getenv("KYZ_WRITE_FIXTURE")) std::ofstream(fixturePath, std::ios::binary) << text;
  // Reading in binary mode, as the file is written above, keeps line ends byte for byte, so the
  // comparison does not depend on the platform.
  std::ifstream in(fixturePath, std::ios::binary);
  ASSERT_TRUE(in.good()) << fixturePath;
  std::ostringstream fixture;
  fixture << in.rdbuf();
  EXPECT_EQ(text, fixture.str());
  EXPECT_EQ(m_stat->GetCurrentScene(), 2) << "the unit's scene";

  // Summary texts that together pass 4095 characters are cut at the end of the buffer.
  FakeUnit::Get().m_tips = std::string(5000, 't');
  const std::string full = Text();
  EXPECT_EQ(full.size(), 4095u);
  // Everything before the unit's summary must equal the uncut text, which shows that only the tail
  // is lost.
  EXPECT_EQ(full.compare(0, text.find("AU: running"), text, 0, text.find("AU: running")), 0);
  // One byte decides: 4095 characters and the terminator fill 4096 bytes exactly. A smaller buffer
  // gets nothing at all instead of a shorter text.
  EXPECT_EQ(Text(4095), "") << "a 4095-byte buffer cannot hold 4095 characters and their end";
  EXPECT_EQ(Text(4096).size(), 4095u);

  // A node's long summary is cut at the end of the buffer too; the decoder lines before it stay.
  FakeUnit::Get().m_tips = "AU: running\n";
  // The sink's 4000 characters are printed after the decoder lines and before the NetSrc summary,
  // so they use up the remaining room and NetSrc drops out.
  sink.m_text = std::string(4000, 's');
  const std::string cut = Text();
  EXPECT_EQ(cut.size(), 4095u);
  EXPECT_NE(cut.find("DEC3:    SILK 16000,1\n"), std::string::npos);
  EXPECT_EQ(cut.find("NetSrc"), std::string::npos);
  m_stat->EnableEngineStatReport(false);
  EXPECT_EQ(Text(), "");
}

}  // namespace
