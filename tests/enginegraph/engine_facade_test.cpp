// The engine facade: its named interfaces, the graph it builds once, start and stop, the ready
// event, node events, packet gating, loopback and the device controls.
#include "enginegraph/engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/support/graph_fakes.h"
#include "foundation/result/av_result_codes.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/engine_log_capture.h"

namespace {

using kyz_test::GraphFakes;
using kyz_test::SharedUnit;

// What the engine tells its client.
class NotifyRecorder : public PX::CSpeechNotify {
 public:
  struct Event {
    int event;
    unsigned p1;
    unsigned p2;
  };
  // Takes the lock because the engine may report from a thread other than the one that reads the
  // events.
  int SpeechNotify(int event, unsigned p1, unsigned p2) override {
    std::lock_guard<std::mutex> hold(m_oLock);
    m_vEvents.push_back({event, p1, p2});
    return 0;
  }
  // Hands out a copy made under the lock, so a caller can walk it while further events arrive.
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> hold(m_oLock);
    return m_vEvents;
  }
  // Reads through Events() and takes no lock itself: the mutex is not recursive, so holding it
  // here as well would block. Each comparison adds 0 or 1.
  int Count(int event) {
    int n = 0;
    for (const Event& e : Events()) n += e.event == event;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(m_oLock);
    m_vEvents.clear();
  }

 private:
  std::mutex m_oLock;
  std::vector<Event> m_vEvents;
};

// Gives each test its own engine, fakes and recorder. The statistics object is a singleton shared
// by all tests, so it is put back to its defaults both before and after each one.
class EngineFacade : public ::testing::Test {
 protected:
  EngineFacade() { PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig(); }
  ~EngineFacade() override {
    // The engine goes first, so that whatever its shutdown writes into the shared statistics is
    // reset by the next line.
    engine.reset();
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  }
  // The engine with its graph (built through the main interface).
  PX::CSpeechEngine* Fw() {
    // The void pointer may be cast only to the exact interface type that the name stands for,
    // since a base of CEngine need not share its address. EXPECT is used because ASSERT cannot
    // leave a function that returns a value.
    void* face = nullptr;
    EXPECT_EQ(0, engine->GetInterface("pyxo_fw", &face));
    return static_cast<PX::CSpeechEngine*>(face);
  }
  // Start, then the first captured and the first rendered frame: the engine is ready.
  void StartReady() {
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(0, engine->StartEngine());
    // The vector counts 16-bit samples, so it holds twice kFakeFrameBytes in bytes, enough for the
    // one push that follows.
    fakes.cap->SetSamples(std::vector<int16_t>(kyz_test::kFakeFrameBytes, 0));
    fakes.cap->PushFrames(1);
    fakes.rnd->PullFrames(1);
    ASSERT_TRUE(engine->IsEngineReady());
  }

  // Declaration order matters: the fakes and the recorder are built before the engine and
  // destroyed after it, so the engine never outlives what it uses.
  GraphFakes fakes;
  NotifyRecorder notify;
  std::unique_ptr<PX::CEngine> engine{new PX::CEngine("", 0)};
};

TEST_F(EngineFacade, InterfacesByName) {
  // A non-null marker, never dereferenced, shows that a failed lookup overwrites the result with
  // null and does not merely leave it alone.
  void* face = reinterpret_cast<void*>(1);
  EXPECT_EQ(PX::kFWErrNullPointer, engine->GetInterface(nullptr, &face));
  EXPECT_EQ(nullptr, face);
  EXPECT_EQ(PX::kFWErrNullPointer, engine->GetInterface("pyxo_fw", nullptr));
  {
    kyz_test::EngineLogCapture log;
    // These two names must not build the graph, because building it fixes the configuration that
    // the client may still want to change. GetTopo stays null after both.
    EXPECT_EQ(0, engine->GetInterface("pyxo_config", &face));
    EXPECT_EQ(static_cast<PX::CPYXOConfiguration*>(engine.get()), face);
    EXPECT_EQ(0, engine->GetInterface("pyxo_engine_stat_interface_id", &face));
    // The expected side is cast to the interface first, since the void pointer holds the address
    // of that base and not necessarily that of the whole object.
    EXPECT_EQ(static_cast<PX::CPYXOEngieStatInterface*>(PX::CPYXOEngineStat::GetInstance()), face);
    EXPECT_EQ(nullptr, engine->GetTopo());
    EXPECT_FALSE(log.Contains("MakeSureConfigurationDeterminedAndTopoCreated"));
  }
  const char* const names[] = {"pyxo_fw",
                               "pyxo_apv",
                               "pyxo_SpeechBreakDetect",
                               "pyxo_ModuleReport",
                               "pyxo_rsfec",
                               "pyxo_ios_audio_route",
                               "pyxo_codec_config",
                               "pyxo_JitterInfo",
                               "pyxo_InfoRecv",
                               "pyxo_AecInfo",
                               "pyxo_DSPctrl",
                               "pyxo_fecconfig",
                               "pyxo_do",
                               "pyxo_fileAccompany",
                               "pyxo_EFFECT",
                               "pyxo_fileRecord",
                               "pyxo_enable_speaker_by_id",
                               "pyxo_loopback",
                               "pyxo_RecvNetStream",
                               "pyxo_methods",
                               "pyxo_spatializer",
                               "pyxo_arq",
                               "pyxo_energyreport"};
  kyz_test::EngineLogCapture log;
  // The first name builds the graph and the other 22 find it there, which is why the log line
  // below is expected exactly once.
  for (const char* name : names) {
    face = nullptr;
    EXPECT_EQ(0, engine->GetInterface(name, &face)) << name;
    EXPECT_NE(nullptr, face) << name;
  }
  // The graph was built once, by the first of them.
  EXPECT_EQ(1u, log.Matching("[WARNING] CEngine::MakeSureConfigurationDeterminedAndTopoCreated !!!").size());
  ASSERT_NE(nullptr, engine->GetTopo());
  EXPECT_TRUE(PX::CPYXOEngineStat::GetInstance()->IsFWTopoCreated());
  EXPECT_EQ(static_cast<PX::CSpeechEngine*>(engine.get()), Fw());
  void* arq = nullptr;
  engine->GetInterface("pyxo_arq", &arq);
  EXPECT_EQ(static_cast<PX::CPYXOArq*>(engine.get()), arq);
  face = reinterpret_cast<void*>(1);
  // An unknown name has its own code, different from the one for a null argument, and also clears
  // the result.
  EXPECT_EQ(PX::kFWErrItemNotFound, engine->GetInterface("pyxo_nothing", &face));
  EXPECT_EQ(nullptr, face);
  // Without the data observer its four faces are null, with 0.
  PX::CPYXODataObserver::DestroyInstance();
  for (const char* name : {"pyxo_do", "pyxo_fileAccompany", "pyxo_EFFECT", "pyxo_fileRecord"}) {
    face = reinterpret_cast<void*>(1);
    EXPECT_EQ(0, engine->GetInterface(name, &face)) << name;
    EXPECT_EQ(nullptr, face) << name;
  }
}

// Nothing here asks for an interface that builds the graph, so each call meets a null graph. The
// answers are not uniform: some calls report kFWErrNullPointer, some -1, and some 0 as if done, so
// a 0 does not prove that a setting took effect.
TEST_F(EngineFacade, AnswersWithoutAGraph) {
  int value = 0;
  EXPECT_EQ(PX::kFWErrNullPointer, engine->GetCodec(&value));
  EXPECT_EQ(PX::kFWErrNullPointer, engine->SetPacketSpan(20));
  EXPECT_EQ(PX::kFWErrNullPointer, engine->EnableMic(true));
  EXPECT_FALSE(engine->IsMicEnabled());
  EXPECT_FALSE(engine->IsRunning());
  EXPECT_TRUE(engine->IsVADreported());
  EXPECT_EQ(0, engine->EnableAiNS(true));
  EXPECT_EQ(0, engine->SetAiNSModelFilePath("x"));
  EXPECT_EQ(0, engine->FecSetMergePacketMode(true));
  EXPECT_EQ(0, engine->GetFrameEnergy());
  EXPECT_EQ(0, engine->GetPyxoArqInfoSize(&value));
  EXPECT_EQ(-1, engine->EnableSpatializer(true));
  EXPECT_EQ(-1, engine->UpdateSpatializer_xyz(1, 0, 0, 0, 0));
  EXPECT_EQ(-1, engine->call_method_name("GetScene", nullptr, 0));
  EXPECT_EQ(-1, engine->call_method_id_noarg(2));
  // 3 is the state without a graph; a running engine answers 1 with the microphone off and 0 with
  // it on.
  EXPECT_EQ(3, engine->GetInDevState());
  EXPECT_EQ(PX::kFWErrNullPointer, engine->SetPyxoArqMode(PX::ARQ_ALGORITHM_DEFAULT));
  unsigned char packet[4] = {};
  // The two overloads differ: the long form drops the packet and answers 0, the short one reports
  // the null pointer.
  EXPECT_EQ(0, engine->ReceiveNetPacket(packet, 4, 1, 0, nullptr, 0));
  EXPECT_EQ(PX::kFWErrNullPointer, engine->ReceiveNetPacket(packet, 4));
  EXPECT_EQ(0, engine->StopEngine());
  PX::CSpeakerControl* spk = nullptr;
  // The control object exists without a graph; only using it to select a device fails.
  EXPECT_EQ(0, engine->GetSpeakerControl(&spk));
  ASSERT_NE(nullptr, spk);
  EXPECT_EQ(PX::kFWErrNullPointer, spk->SelectDevice(0));
  EXPECT_EQ(PX::kFWErrNullPointer, engine->GetSpeakerControl(nullptr));
  unsigned* report = reinterpret_cast<unsigned*>(1);
  EXPECT_EQ(0, engine->GetModuleReportInfo(&report));
  EXPECT_EQ(nullptr, report);
}

TEST_F(EngineFacade, ConfigurationIsRealisedOnce) {
  void* face = nullptr;
  ASSERT_EQ(0, engine->GetInterface("pyxo_config", &face));
  auto* config = static_cast<PX::CPYXOConfiguration*>(face);
  // Included but never realised: the graph is built without it.
  EXPECT_EQ(0, config->ConfigIncludeFeature("pyxo_feature_rsfec"));
  ASSERT_EQ(0, engine->GetInterface("pyxo_DSPctrl", &face));
  ASSERT_NE(nullptr, engine->GetTopo());
  // No 0x20 here: the graph takes the realised features, and the inclusion above was never
  // realised.
  EXPECT_EQ(0u, engine->GetTopo()->GetFeatures());
  kyz_test::EngineLogCapture log;
  // Building the graph already settled the configuration, so a later ConfigRealise is refused even
  // though the client had not called it before.
  EXPECT_EQ(-1, config->ConfigRealise());
  EXPECT_TRUE(log.Contains("[ERROR]  CEngine::Realise -- Configuration Already Realised !!! "));

  std::unique_ptr<PX::CEngine> other(new PX::CEngine("", 0));
  other->GetInterface("pyxo_config", &face);
  config = static_cast<PX::CPYXOConfiguration*>(face);
  config->ConfigIncludeFeature("pyxo_feature_SpeechBreakDetect");
  // Realising builds the graph at once: GetTopo is non-null below although no graph interface was
  // requested from this engine.
  EXPECT_EQ(0, config->ConfigRealise());
  ASSERT_NE(nullptr, other->GetTopo());
  // Only this engine's own feature shows, 0x200 and not 0x220, so inclusions are kept per engine.
  EXPECT_EQ(0x200u, other->GetTopo()->GetFeatures());
}

TEST_F(EngineFacade, ReadyAfterTheThreeReadyEventsAndStartedOnEveryStart) {
  engine->SetNotify(&notify);  // before the graph exists: kept
  PX::CSpeechEngine* fw = Fw();
  ASSERT_EQ(0, fw->StartEngine());
  // Event 7 tells the client of the start and event 6 that the engine is ready; the second must
  // wait for audio on both sides.
  EXPECT_EQ(1, notify.Count(7));
  EXPECT_EQ(0, notify.Count(6));
  // Packets before the ready event are dropped.
  unsigned char packet[16] = {};
  // A dropped packet still answers 0, so the caller cannot tell from the result.
  EXPECT_EQ(0, fw->ReceiveNetPacket(packet, sizeof(packet), 5, 0, nullptr, 0, 0));
  PX::CNetSrc* netSrc = engine->GetTopo()->GetNetSrc();
  // The sum covers both places a packet could be: still queued, or already taken from the queue.
  EXPECT_EQ(0u, netSrc->GetQueueCount() + netSrc->GetReceivedCount());
  fakes.cap->SetSamples(std::vector<int16_t>(4 * kyz_test::kFakeFrameBytes, 0));
  fakes.cap->PushFrames(1);  // 1004
  // One captured frame is not enough; the rendered frame below completes the condition.
  EXPECT_EQ(0, notify.Count(6));
  fakes.rnd->PullFrames(1);  // 1005
  ASSERT_EQ(1, notify.Count(6));
  EXPECT_TRUE(engine->IsEngineReady());
  fakes.cap->PushFrames(1);
  fakes.rnd->PullFrames(1);
  // Further frames do not repeat the ready event; it comes once per start.
  EXPECT_EQ(1, notify.Count(6));
  {
    kyz_test::EngineLogCapture log;
    // Starting a running engine answers 0 and logs it, but sends no second event 7, as the count
    // below shows.
    EXPECT_EQ(0, fw->StartEngine());
    EXPECT_TRUE(log.Contains("Has Started"));
  }
  EXPECT_EQ(1, notify.Count(7));
  EXPECT_EQ(1, fw->GetInDevState());   // running, microphone off
  EXPECT_EQ(1, fw->GetOutDevState());  // running, speaker off
  fw->EnableMic(true);
  EXPECT_EQ(0, fw->GetInDevState());
  fw->EnableSpeaker(true);
  EXPECT_EQ(0, fw->GetOutDevState());
  fw->ReceiveNetPacket(packet, sizeof(packet), 5, 0, nullptr, 0, 0);
  // The same call that was dropped before now gets through. The count is waited for, as it need
  // not have risen by the time the call returns.
  EXPECT_TRUE(kyz_test::WaitUntil([&] { return netSrc->GetReceivedCount() == 1; }));

  // Stopped and started again: initialised anew, a new ready event. The stop clears the unit's state.
  SharedUnit().SetMixWithOthers(false);
  EXPECT_EQ(0, fw->StopEngine());
  EXPECT_FALSE(engine->IsEngineReady());
  EXPECT_TRUE(SharedUnit().NeedMixWithOthers());
  ASSERT_EQ(0, fw->StartEngine());
  EXPECT_EQ(2, notify.Count(7));
  fakes.cap->PushFrames(1);
  fakes.rnd->PullFrames(1);
  // The recorder was not cleared, so 2 means one ready event for each of the two starts.
  EXPECT_EQ(2, notify.Count(6));
  fw->StopEngine();
}

TEST_F(EngineFacade, StartedEventAlsoWhenTheGraphFailsToStart) {
  engine->SetNotify(&notify);
  PX::CSpeechEngine* fw = Fw();
  fakes.cap->initAnswer = -7;  // the capture device does not open
  kyz_test::EngineLogCapture log;
  // The device's own -7 does not reach the caller; it becomes the engine's code for a capture that
  // cannot be initialised. The cast is needed because 0x80010001 does not fit a positive int.
  EXPECT_EQ(static_cast<int>(0x80010001u), fw->StartEngine());
  EXPECT_TRUE(
      log.Contains("[ERROR] Engine -- m_pTopo->Start() return error [Error Initializing Audio Capture]"));
  // Event 7 comes even after a failed start, so a client must judge by the result of StartEngine
  // and not by the event.
  EXPECT_EQ(1, notify.Count(7));
  EXPECT_FALSE(engine->IsRunning());
  fw->StopEngine();
}

TEST_F(EngineFacade, NodeEventsBecomeNotifyEvents) {
  Fw();
  EXPECT_EQ(PX::kFWErrNullPointer, engine->HandleEngineEvent(1000, 1, 2));  // no sink yet
  engine->SetNotify(&notify);
  const struct {
    uint32_t node;
    int notified;
  } rows[] = {{1000, 3}, {1006, 4}, {1007, 5}, {3000, 1}, {3001, 2}};
  for (const auto& row : rows) {
    // Cleared for each row, so that exactly one event can be demanded per node event.
    notify.Clear();
    EXPECT_EQ(0, engine->HandleEngineEvent(row.node, 11, 22));
    const auto events = notify.Events();
    // ASSERT, because the next lines read the first element and an empty list would be read out of
    // bounds.
    ASSERT_EQ(1u, events.size()) << row.node;
    EXPECT_EQ(row.notified, events[0].event);
    EXPECT_EQ(11u, events[0].p1);
    EXPECT_EQ(22u, events[0].p2);
  }
  notify.Clear();
  EXPECT_EQ(0, engine->HandleEngineEvent(1008, 11, 22));
  ASSERT_EQ(1u, notify.Events().size());
  EXPECT_EQ(7, notify.Events()[0].event);
  // Unlike the events in the table, 1008 does not pass its first parameter on: 11 goes in and 0
  // comes out.
  EXPECT_EQ(0u, notify.Events()[0].p1);
  notify.Clear();
  // Answers 0 but tells the client nothing, so a 0 from HandleEngineEvent does not mean that an
  // event was sent.
  EXPECT_EQ(0, engine->HandleEngineEvent(2000, 1, 1));
  EXPECT_EQ(0, engine->HandleEngineEvent(1004, 1, 1));  // not started: no ready event
  EXPECT_TRUE(notify.Events().empty());
}

TEST_F(EngineFacade, LoopbackInASceneWithoutItsDeviceState) {
  Fw();
  // The unit runs every scene the engine sets as VoiceChat, which has no loopback state.
  ASSERT_EQ(0, SharedUnit().GetScene());
  {
    kyz_test::EngineLogCapture log;
    // EnableLoopback answers 1 for success and 0 for refusal, the reverse of the calls that return
    // 0 when all is well.
    EXPECT_EQ(1, engine->EnableLoopback(true));
    EXPECT_FALSE(log.Contains("CaluDevState"));
  }
  EXPECT_TRUE(engine->IsEnableLoopback());
  EXPECT_TRUE(PX::CPYXOEngineStat::GetInstance()->isLoopbackOpen());
  {
    kyz_test::EngineLogCapture log;
    // Asking for the state already in force counts as success and is only logged.
    EXPECT_EQ(1, engine->EnableLoopback(true));
    EXPECT_TRUE(log.Contains(" Loopback is in this state On"));
  }
  // In a loopback scene the device state is switched first; a refused switch leaves it off. A
  // switch stores its scene, so the unit stands in MediaPlayAndRecordHighQuality, initialised, and
  // its next build fails once.
  EXPECT_EQ(1, engine->EnableLoopback(false));
  ASSERT_EQ(0, SharedUnit().SwitchToDevState(VoiceChat, ePyxoMediaPlayAndRecordHighQuality, false, false));
  ASSERT_EQ(0, SharedUnit().InitAudioUnit());
  vad::FailOperation("AudioComponentInstanceNew", -1, 1);
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(0, engine->EnableLoopback(true));
  EXPECT_TRUE(log.Contains(
      "CaluDevState_Scene = ePyxoMediaPlayAndRecordHighQuality  State = VoiceChat bloopback = On"));
  EXPECT_TRUE(log.Contains("Switch State Failed"));
  EXPECT_FALSE(engine->IsEnableLoopback());
  // The injected failure was good for one call, so the same request now succeeds. It also shows
  // that the refused attempt left nothing behind that blocks a retry.
  EXPECT_EQ(1, engine->EnableLoopback(true));
  EXPECT_TRUE(log.Contains(
      "SwitchToDevStat state = HighQualityLowDelay,newscene = ePyxoMediaPlayAndRecordHighQuality "));
  EXPECT_TRUE(engine->IsEnableLoopback());
  EXPECT_TRUE(SharedUnit().IsInited());
}

TEST_F(EngineFacade, CopiesStopAtTheCallersRoom) {
  PX::CSpeechEngine* fw = Fw();
  PX::SEJitterStat_t jitter;
  // Filled with ones, so that a count of 0 afterwards must have been written by the call.
  memset(&jitter, 0xFF, sizeof(jitter));
  EXPECT_EQ(0, fw->GetJitterStat(&jitter));
  EXPECT_EQ(0u, jitter.nCount);
  EXPECT_EQ(PX::kFWErrNullPointer, fw->GetJitterStat(nullptr));
  unsigned char blob[100];
  EXPECT_EQ(-1, fw->GetSEAbilityProperty(blob, sizeof(blob)));
  // Speech-break records: *count holds the room.
  PX::CSpeechBreakDetector* detector = engine->GetTopo()->GetSpeechBreakDetector();
  kyz_test::ScriptedSpeechBreak source(engine->GetTopo()->GetDecChannelCount());
  PX::SpeechBreakSample sample{};
  // Only the uid is set; the rest stays zero, which is where the expected nRates of 0 comes from.
  sample.uid = 9;
  source.Script(0, sample);
  detector->SetSource(&source);
  for (int k = 0; k < 20; ++k) detector->Evaluate();
  // The source lives on this test's stack while the detector belongs to the engine's graph, so it
  // is detached before it goes out of scope. The records gathered so far remain readable.
  detector->SetSource(nullptr);
  PX::FWSTSpeechBreakStat out[2];
  memset(out, 0xEE, sizeof(out));
  // With no room given, the call succeeds but copies nothing, though a record is waiting; the fill
  // pattern in out[0] stays.
  int count = 0;
  EXPECT_EQ(0, engine->GetSpeechBreakInfo_Multi(out, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(0xEEEEEEEEu, out[0].uidLow);
  count = 2;
  EXPECT_EQ(0, engine->GetSpeechBreakInfo_Multi(out, &count));
  // The count goes in as the room, 2, and comes back as the number of records written, 1. The
  // second element keeps its fill bytes.
  ASSERT_EQ(1, count);
  EXPECT_EQ(9u, out[0].uidLow);
  EXPECT_EQ(0u, out[0].nRates);
  EXPECT_EQ(0xEEEEEEEEu, out[1].uidLow);
}

TEST_F(EngineFacade, DumpSwitchesGoToTheirNodesByName) {
  Fw();
  // The graph is initialised directly, so its nodes can take the dump settings without the engine
  // being started.
  ASSERT_EQ(0, engine->GetTopo()->Init());
  EXPECT_EQ(0, engine->EnableDumpInputWave(true));
  EXPECT_EQ(0, engine->SetupOutputDump("a", "b", "c"));
  EXPECT_EQ(0, engine->SetDebugOutputPath("/tmp/dumps"));
  EXPECT_EQ("/tmp/dumps", engine->GetTopo()->GetCtx()->GetDebugOutputPath());
  EXPECT_EQ(PX::kFWErrNullPointer, engine->SetProperty(nullptr));
  PX::CPropertyParam small{};
  // A request is judged by the size it states: 531 is refused, with another code than the one for
  // a null request.
  small.nSize = 531;
  EXPECT_EQ(PX::kFWErrInvalidArgument, engine->SetProperty(&small));
}

TEST_F(EngineFacade, MicrophoneDeviceSwitchKeepsTheMicrophoneAndThePause) {
  PX::CSpeechEngine* fw = Fw();
  StartReady();
  ASSERT_EQ(0, fw->EnableMic(true));
  PX::CPYXOEngineStat::GetInstance()->OnReportEngineRunState(PX::E_START);
  {
    // The pause releases the devices: the unit switches to the idle state of its family.
    kyz_test::EngineLogCapture log;
    ASSERT_EQ(0, engine->call_method_name_noarg("PauseEngine"));
    EXPECT_TRUE(log.Contains("SwitchToDevStat state = VoiceChatIdle,"));
  }
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::GetDataObServerInstance();
  ASSERT_TRUE(observer->IsEnginePause());
  PX::CMicControl* mic = nullptr;
  ASSERT_EQ(0, fw->GetMicControl(&mic));
  EXPECT_EQ(0, mic->SelectDevice(1));
  EXPECT_EQ(1, fakes.cap->selected);
  // The first Open comes from the start. The device is then closed before the new one is selected
  // and opened again after it, so the selection never happens on an open device.
  EXPECT_EQ((std::vector<std::string>{"Open", "Close", "SelDev:1", "Open"}), fakes.cap->journal);
  EXPECT_TRUE(fw->IsMicEnabled());
  // Reopening the device must not resume the engine; only the StartEngine below ends the pause.
  EXPECT_TRUE(observer->IsEnginePause());
  // Starting a paused engine takes the devices back and resumes; the pause released them into the
  // idle state, which runs as VoiceChat here, so there is nothing to take back.
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(0, fw->StartEngine());
  EXPECT_TRUE(log.Contains("AcquireAudioDevice You have get device"));
  EXPECT_FALSE(observer->IsEnginePause());
  // The controls' fixed answers.
  int index = 0;
  unsigned volume = 0;
  // These answers are the same -1 although the engine is running and a device was just selected,
  // so they say nothing about the current state.
  EXPECT_EQ(-1, mic->GetSelectedDevice(&index));
  EXPECT_EQ(-1, mic->GetHardwareVolume(&volume));
  EXPECT_EQ(-1, mic->SetHardwareVolume(1));
  PX::CSpeakerControl* spk = nullptr;
  ASSERT_EQ(0, fw->GetSpeakerControl(&spk));
  EXPECT_EQ(-1, spk->GetSelectedDevice(&index));
  EXPECT_EQ(-1, spk->GetHardwareVolume(&volume));
  EXPECT_EQ(-1, spk->SetHardwareVolume(1));
  EXPECT_FALSE(fw->IsSpeakerEnabled());  // off until the client switches it on
  ASSERT_EQ(0, fw->EnableSpeaker(true));
  EXPECT_EQ(0, spk->SelectDevice(2));
  EXPECT_EQ(2, fakes.rnd->selected);
  // As with the microphone, changing the device keeps the speaker switched on.
  EXPECT_TRUE(fw->IsSpeakerEnabled());
  PX::DEV_INFO_t info;
  EXPECT_EQ(0, spk->DescribeDevice(0, &info));
  EXPECT_STREQ("fake speaker 0", info.szName);
  EXPECT_STREQ("200", info.szId);
  // The value is converted on its way to the device: 328 goes in and the device holds 1.
  EXPECT_EQ(0, spk->SetVolume(328));
  uint32_t level = 0;
  fakes.rnd->GetDevVol(&level);
  EXPECT_EQ(1u, level);
  EXPECT_EQ(0, spk->SetSpeakerVolumeByOpenID(0, 50));
  EXPECT_EQ(50, spk->GetSpeakerVolumeByOpenID(0));
  // An id whose volume was never set answers 100, while id 0 keeps the 50 just given to it.
  EXPECT_EQ(100, spk->GetSpeakerVolumeByOpenID(7));
  fw->StopEngine();
}

}  // namespace
