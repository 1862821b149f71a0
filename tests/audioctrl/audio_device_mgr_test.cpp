/*
 * Checks how the audio device manager lists and selects devices, tells of changes and names the
 * current one, all against the virtual audio device. A test changes devices through vad, pushes
 * the change out with FlushNotifications and then polls the main thread, because the detect
 * callback fills g_detected only from there. DeviceChoice builds on the plain fixture with context
 * hooks and the shared audio unit, so that a selection can be followed into running streams by
 * their frame counts. The virtual devices, the unit and g_detected are shared by the whole
 * process, so the fixtures clear them around each test. The last test stands apart and covers the
 * creation and counting of audio controls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "audioctrl/av_audio_ctrl_impl.h"
#include "audioctrl/av_audio_device_mgr.h"
#include "engine/device/device_notification.h"
#include "engine/device/i_system_audio_hooker.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "foundation/context/av_util.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/audio_object_property_listener_manager.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/device/system_audio_hooker.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AV_ERR_DEVICE_NOT_EXIST;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::AV_ERR_UNKNOWN;
using nskyz::av::AVAudioDeviceMgr;
using nskyz::av::AVDeviceInfo;
using nskyz::av::DetectedDeviceInfo;

// The journal of the detect callback. Its address also serves as the user pointer, which lets
// OnDetected check that the pointer comes through unchanged.
std::vector<DetectedDeviceInfo> g_detected;
bool g_detectedOnMain = true;

void OnDetected(const DetectedDeviceInfo& info, void* user) {
  EXPECT_EQ(user, &g_detected);
  // Latched: one call from another thread keeps the flag false until the next fixture resets it.
  g_detectedOnMain = g_detectedOnMain && nskyz::av::MainThreadHelp::GetInstance()->IsMainThread();
  g_detected.push_back(info);
}

class AudioDeviceMgr : public ::testing::Test {
 protected:
  AudioDeviceMgr() {
    kyz_test::InitSchedTestProcess();
    // The manager is not made here, so that a test can first arrange the devices it is to find.
    vad::Reset();
    g_detected.clear();
    g_detectedOnMain = true;
  }
  ~AudioDeviceMgr() override {
    // The manager goes before the flush and the polling, so notifications still pending are
    // drained with no manager left to tell them to a test that is over. Only then are the devices
    // put back.
    mgr_.reset();
    vad::FlushNotifications();
    kyz_test::PollAll();
    vad::Reset();
  }
  void Make() { mgr_.Attach(new AVAudioDeviceMgr()); }

  AVScopePtr<AVAudioDeviceMgr> mgr_;
};

std::vector<std::string> Names(AVAudioDeviceMgr* mgr, int ioType) {
  // Room for eight records; slots beyond the device count stay null and are not read. A test that
  // lists more than eight devices of one direction has to enlarge this. The records are only read
  // here, not freed.
  std::vector<AVDeviceInfo*> list(8, nullptr);
  EXPECT_EQ(mgr->GetDevicesList(ioType, list.data(), 8), 0);
  std::vector<std::string> names;
  for (int i = 0; i < mgr->GetDeviceCount(ioType); ++i) names.push_back(list[static_cast<size_t>(i)]->name);
  return names;
}

TEST_F(AudioDeviceMgr, ListsTheEngineDevicesAndSelectsByIdOrTheFirst) {
  vad::DeviceConfig mic;
  mic.name = "Second Mic";
  mic.inputChannels = 1;
  // Added after the built-in microphone, and listed after it, which makes the built-in one the
  // first device.
  const AudioObjectID second = vad::AddDevice(mic);
  Make();
  EXPECT_EQ(Names(mgr_.get(), AVAudioDeviceMgr::kMic),
            (std::vector<std::string>{"Virtual Microphone", "Second Mic"}));
  EXPECT_EQ(Names(mgr_.get(), AVAudioDeviceMgr::kSpeaker), (std::vector<std::string>{"Virtual Speaker"}));

  // Two microphones exist, but a capacity of one yields the first and still answers 0, so a full
  // list is no sign that nothing was left out.
  AVDeviceInfo* one = nullptr;
  EXPECT_EQ(mgr_->GetDevicesList(AVAudioDeviceMgr::kMic, &one, 1), 0) << "at most n records";
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->name, "Virtual Microphone");
  EXPECT_EQ(mgr_->GetDevicesList(AVAudioDeviceMgr::kMic, nullptr, 1), AV_ERR_UNKNOWN);

  // Selection ids are the decimal text of the AudioObjectID.
  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, std::to_string(second)), 0);
  EXPECT_EQ(mgr_->SelectedId(AVAudioDeviceMgr::kMic), std::to_string(second));
  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, "0"), 0);
  EXPECT_EQ(mgr_->SelectedId(AVAudioDeviceMgr::kMic), "") << "\"0\" is the first device";
  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, "99999"), AV_ERR_INVALID_ARGUMENT);
  AVDeviceInfo current;
  // This fixture installs no context hooks, unlike DeviceChoice, so listing and selecting work
  // without a room while the current device does not.
  EXPECT_EQ(mgr_->GetCurrentDevice(AVAudioDeviceMgr::kMic, current), AV_ERR_ROOM_NOT_EXIST)
      << "no room entered";

  int offMain = 0;
  std::thread([&] {
    offMain = mgr_->SelectDevice(AVAudioDeviceMgr::kMic, "0");
    // Two microphones are present, so the 0 here is a refusal on the wrong thread and not an empty
    // list.
    EXPECT_EQ(mgr_->GetDeviceCount(AVAudioDeviceMgr::kMic), 0);
  }).join();
  EXPECT_EQ(offMain, AV_ERR_NOT_ON_MAIN_THREAD);
}

TEST_F(AudioDeviceMgr, WithoutDevicesTheFirstCannotBeSelected) {
  vad::RemoveAllDevices();
  Make();
  EXPECT_EQ(mgr_->GetDeviceCount(AVAudioDeviceMgr::kMic), 0);
  // With an empty list "0" has no first device to stand for, and it gets its own code, not the
  // AV_ERR_INVALID_ARGUMENT of an unknown id.
  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, "0"), AV_ERR_DEVICE_NOT_EXIST);
}

// A headset with both directions is told twice each time, the speaker side as type 0 and then the
// microphone side as type 1. Change 0 is an arrival and 1 a removal, so entries 0 and 1 are the
// arrival and 2 and 3 the removal.
TEST_F(AudioDeviceMgr, DevicesThatComeAndGoAreToldOnTheMainThread) {
  Make();
  mgr_->SetDeviceDetectNotify(OnDetected, &g_detected);
  vad::DeviceConfig headset;
  headset.name = "Headset";
  headset.inputChannels = 1;
  headset.outputChannels = 2;
  const AudioObjectID id = vad::AddDevice(headset);
  vad::FlushNotifications();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return g_detected.size() == 2; }));
  EXPECT_EQ(g_detected[0].type, 0u);
  EXPECT_EQ(g_detected[0].name, "Headset");
  EXPECT_EQ(g_detected[0].change, 0u);
  EXPECT_EQ(g_detected[1].type, 1u);
  // Only the microphone side is chosen, so that the type 1 removal is the one in use.
  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, std::to_string(id)), 0);

  vad::RemoveDevice(id);
  vad::FlushNotifications();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return g_detected.size() == 4; }));
  EXPECT_EQ(g_detected[2].change, 1u);
  EXPECT_EQ(g_detected[3].change, 1u);
  EXPECT_TRUE(g_detected[3].inUse) << "the selected microphone went";
  EXPECT_EQ(mgr_->SelectedId(AVAudioDeviceMgr::kMic), "");
  EXPECT_TRUE(g_detectedOnMain);
  // PollUntil stops as soon as four entries are there; polling once more shows that no fifth
  // follows.
  kyz_test::PollAll();
  EXPECT_EQ(g_detected.size(), 4u);
}

// A new system default is told as change 2 of its direction, in use while nothing else is selected;
// a default that does not change tells nothing.
TEST_F(AudioDeviceMgr, ANewSystemDefaultIsToldOnTheMainThread) {
  vad::DeviceConfig both;
  both.name = "Dock";
  both.inputChannels = 1;
  both.outputChannels = 2;
  const AudioObjectID dock = vad::AddDevice(both);
  // Flushed before the manager exists, so the arrival of the dock is not told and the first entry
  // is the change of default.
  vad::FlushNotifications();
  Make();
  mgr_->SetDeviceDetectNotify(OnDetected, &g_detected);
  const std::string dockId = std::to_string(dock);

  ASSERT_TRUE(vad::SetDefaultOutput(dock));
  vad::FlushNotifications();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return g_detected.size() == 1; }));
  EXPECT_EQ(g_detected[0].type, 0u);
  EXPECT_EQ(g_detected[0].change, 2u);
  EXPECT_EQ(g_detected[0].id, dockId);
  EXPECT_EQ(g_detected[0].name, "Dock");
  EXPECT_TRUE(g_detected[0].inUse) << "no speaker selected: the default is the one used";

  std::vector<AVDeviceInfo*> list(2, nullptr);
  ASSERT_EQ(mgr_->GetDevicesList(AVAudioDeviceMgr::kMic, list.data(), 2), 0);
  ASSERT_NE(list[0], nullptr);
  // An explicit choice of the first microphone, even though it is also the default at this point.
  // Without it the new default input would be told as in use.
  ASSERT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, list[0]->id), 0);
  // Guards the check below: if the chosen microphone were the dock itself, the entry would rightly
  // be in use.
  ASSERT_NE(list[0]->id, dockId);
  ASSERT_TRUE(vad::SetDefaultInput(dock));
  vad::FlushNotifications();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return g_detected.size() == 2; }));
  EXPECT_EQ(g_detected[1].type, 1u);
  EXPECT_EQ(g_detected[1].change, 2u);
  EXPECT_EQ(g_detected[1].id, dockId);
  EXPECT_FALSE(g_detected[1].inUse) << "another microphone is selected";

  ASSERT_TRUE(vad::SetDefaultOutput(dock));  // unchanged
  vad::FlushNotifications();
  // There is no event to wait for when nothing should be told, so the queue is drained and the
  // count compared.
  kyz_test::PollAll();
  EXPECT_EQ(g_detected.size(), 2u);
  EXPECT_TRUE(g_detectedOnMain);
}

// The unit's callbacks count themselves.
class CountingDelegate : public AudioUnitCallbackDelegate {
 public:
  OSStatus AUCallbackHandler(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t,
                             AudioBufferList*, bool) override {
    // The buffers are left untouched and 0 is returned, which keeps the streams running; the tests
    // measure by the virtual device's frame counts.
    ++calls;
    return 0;
  }
  int calls = 0;
};

// A context started with a room entered, and the engine's device layer running on the virtual
// device's manual clock.
class DeviceChoice : public AudioDeviceMgr {
 protected:
  DeviceChoice() {
    // Both hooks answer 2, a started context and an entered room, without which GetCurrentDevice
    // would answer AV_ERR_ROOM_NOT_EXIST.
    hooks_.getState = [] { return int32_t{2}; };
    hooks_.getRoomState = [] { return int32_t{2}; };
    nskyz::av::util::SetAVCoreContextHooks(&hooks_);
    // The engine reaches the unit and the hooker through the PX interfaces, so the concrete
    // singletons are registered there before a test makes the manager.
    PX::AudioUnitGeneric::RegisterSharedInstance([]() -> PX::AudioUnitGeneric* { return Unit(); });
    PX::ISystemAudioHooker::RegisterInstance(
        []() -> PX::ISystemAudioHooker* { return SystemAudioHooker::GetInstance(); });
    Unit()->ClearAllState();
    // On the manual clock frames move only with vad::Step, which is what lets the tests compare
    // exact counts.
    vad::SetClockMode(vad::ClockMode::kManual);
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  }
  ~DeviceChoice() override {
    // This runs before the base destructor: the unit is cleared and the delegate taken off while
    // delegate_ still exists, and the manager goes afterwards.
    Unit()->ClearAllState();
    Unit()->UnregisterCallbackContext(PyxoAudioUnitDataFlowCapture, &delegate_);
    Unit()->UnregisterCallbackContext(PyxoAudioUnitDataFlowRender, &delegate_);
    nskyz::av::util::SetAVCoreContextHooks(nullptr);
  }
  static AudioUnitGenericImpl* Unit() { return GetSharedAudioUnitGenericInstance(); }
  // The delegates are registered before the unit is initialised and started. An ASSERT that fails
  // here leaves only Run, and the calling test goes on.
  void Run() {
    Unit()->RegisterCallbackContext(PyxoAudioUnitDataFlowCapture, &delegate_);
    Unit()->RegisterCallbackContext(PyxoAudioUnitDataFlowRender, &delegate_);
    ASSERT_EQ(Unit()->InitAudioUnit(), 0);
    ASSERT_EQ(Unit()->StartRecording(), 0);
    ASSERT_EQ(Unit()->StartPlayout(), 0);
  }
  static uint64_t Rendered(AudioObjectID id) {
    vad::DeviceInfo info;
    // A device that is gone or was never there counts as 0 frames.
    return vad::GetDeviceInfo(id, &info) ? info.framesRendered : 0;
  }
  static uint64_t Captured(AudioObjectID id) {
    vad::DeviceInfo info;
    return vad::GetDeviceInfo(id, &info) ? info.framesCaptured : 0;
  }
  std::string Current(int ioType) {
    AVDeviceInfo current;
    EXPECT_EQ(mgr_->GetCurrentDevice(ioType, current), 0);
    return current.name;
  }
  // The first device of that name, or 0, which Core Audio reserves for an unknown object.
  static AudioObjectID Named(const std::string& name) {
    for (AudioObjectID id : vad::DeviceIds()) {
      vad::DeviceInfo info;
      if (vad::GetDeviceInfo(id, &info) && info.config.name == name) return id;
    }
    return 0;
  }

  nskyz::av::AVCoreContextHooks hooks_;
  CountingDelegate delegate_;
};

// A chosen device is the one the running streams move to, at once; "0" takes them back to the
// system default; the current device is the one they use, which before any choice is the default
// and not the first listed.
TEST_F(DeviceChoice, TheRunningStreamsMoveToTheChosenDeviceAndTheCurrentOneIsWhatTheyUse) {
  vad::DeviceConfig c;
  c.name = "Headset";
  c.inputChannels = 1;
  c.outputChannels = 2;
  const AudioObjectID headset = vad::AddDevice(c);
  c.name = "Desk Mic";
  // The config is reused: the one input channel stays and the outputs go to 0, so this device is a
  // microphone only.
  c.outputChannels = 0;
  const AudioObjectID desk = vad::AddDevice(c);
  ASSERT_TRUE(vad::SetDefaultInput(desk));  // the default is not the first microphone listed
  const AudioObjectID speaker = Named(vad::kDefaultOutputName);
  vad::FlushNotifications();
  Make();
  Run();
  EXPECT_EQ(Current(AVAudioDeviceMgr::kMic), "Desk Mic");
  EXPECT_EQ(Current(AVAudioDeviceMgr::kSpeaker), vad::kDefaultOutputName);
  ASSERT_TRUE(vad::Step(3));
  EXPECT_GT(Captured(desk), 0u);

  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kSpeaker, std::to_string(headset)), 0);
  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, std::to_string(headset)), 0);
  EXPECT_EQ(Unit()->GetPlaybackAudioDeviceID(), headset);
  EXPECT_EQ(Unit()->GetRecordingAudioDeviceID(), headset);
  // The baselines are taken after both selections, so frames moved before or during the switch do
  // not count. Five steps must then add exactly five periods to the headset, say 2400 frames at a
  // period of 480, and none to the old devices.
  const uint64_t onSpeaker = Rendered(speaker), onHeadset = Rendered(headset), fromDesk = Captured(desk);
  ASSERT_TRUE(vad::Step(5));
  EXPECT_EQ(Rendered(headset), onHeadset + 5 * vad::GetPeriodFrames()) << "the chosen speaker plays";
  EXPECT_EQ(Rendered(speaker), onSpeaker) << "the default plays no more";
  EXPECT_EQ(Captured(desk), fromDesk);
  EXPECT_GT(Captured(headset), 0u);
  EXPECT_EQ(Current(AVAudioDeviceMgr::kSpeaker), "Headset");
  EXPECT_EQ(Current(AVAudioDeviceMgr::kMic), "Headset");

  // Back to the default for the speaker; the microphone keeps its choice.
  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kSpeaker, "0"), 0);
  // New baselines for the way back: now the speaker has to gain the five periods and the headset
  // none.
  const uint64_t later = Rendered(speaker), headsetLater = Rendered(headset);
  ASSERT_TRUE(vad::Step(5));
  EXPECT_EQ(Rendered(speaker), later + 5 * vad::GetPeriodFrames());
  EXPECT_EQ(Rendered(headset), headsetLater);
  EXPECT_EQ(Unit()->GetRecordingAudioDeviceID(), headset);
  EXPECT_EQ(Current(AVAudioDeviceMgr::kSpeaker), vad::kDefaultOutputName);
}

// A chosen device that goes away mid-call: the streams fall back to the system default, the
// removal is told as in use, and the choice is forgotten.
TEST_F(DeviceChoice, AChosenDeviceThatGoesFallsBackToTheDefault) {
  vad::DeviceConfig c;
  c.name = "Headset";
  c.inputChannels = 1;
  c.outputChannels = 2;
  const AudioObjectID headset = vad::AddDevice(c);
  const AudioObjectID speaker = Named(vad::kDefaultOutputName);
  vad::FlushNotifications();
  Make();
  mgr_->SetDeviceDetectNotify(OnDetected, &g_detected);
  Run();
  // The engine's reselection as the session wires it: the listener's new ids, then a rebuild.
  struct Reselect : PX::IDeviceNotification {
    int OnNewDeviceAdded(int, const char*, const char*) override { return 0; }
    int OnCurrentDeviceUnuseable(int, const char*, const char*) override { return 0; }
    int OnDefaultDeviceChanged(int, const char*, const char*) override { return 0; }
    // Both ids are set before AcquireAudioDevice, since the rebuild is to open the devices they
    // name. Only this callback acts; the others just answer 0.
    int OnReselectDevice(uint32_t* output, uint32_t* input) override {
      Unit()->SetPlaybackAudioDeviceID(*output);
      Unit()->SetRecordingAudioDeviceID(*input);
      Unit()->AcquireAudioDevice(true);
      return 0;
    }
    int OnPropertyValueChanged(int, const char*, const char*, int) override { return 0; }
  } reselect;
  AudioObjectPropertyListenerManager::SharedInstance()->RegisterAudioDeviceNotification(&reselect);
  ASSERT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kSpeaker, std::to_string(headset)), 0);
  ASSERT_TRUE(vad::RemoveDevice(headset));
  vad::FlushNotifications();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return g_detected.size() >= 2; }));
  EXPECT_EQ(Unit()->GetPlaybackAudioDeviceID(), speaker);
  // Read after the fallback, so the three periods below are frames rendered by the rebuilt stream.
  const uint64_t before = Rendered(speaker);
  ASSERT_TRUE(vad::Step(3));
  EXPECT_EQ(Rendered(speaker), before + 3 * vad::GetPeriodFrames());
  // Searched by type and change, not by position, because the removal covers both directions of
  // the headset and other entries may come with it.
  const auto removed = std::find_if(g_detected.begin(), g_detected.end(),
                                    [](const DetectedDeviceInfo& d) { return d.type == 0 && d.change == 1; });
  ASSERT_NE(removed, g_detected.end());
  EXPECT_TRUE(removed->inUse);
  EXPECT_EQ(mgr_->SelectedId(AVAudioDeviceMgr::kSpeaker), "");
  EXPECT_EQ(Current(AVAudioDeviceMgr::kSpeaker), vad::kDefaultOutputName);
  AudioObjectPropertyListenerManager::SharedInstance()->UnregisterAudioDeviceNotification();
}

TEST(AudioCtrl, ControlsAreCountedAndAnswerWithoutARoom) {
  kyz_test::InitSchedTestProcess();
  // The count covers the whole process, so it is compared with its value at the start and not with
  // 0.
  const int before = nskyz::av::AVAudioCtrlImpl::LiveCount();
  nskyz::av::AVCoreAudioCtrl* out = nullptr;
  nskyz::av::AVAudioCtrlImpl* impl = nullptr;
  EXPECT_FALSE(nskyz::av::AVAudioCtrlImpl::CreateInstance(nullptr, &impl));
  ASSERT_TRUE(nskyz::av::AVAudioCtrlImpl::CreateInstance(&out, &impl));
  // Both outputs are one object seen through two types, so the implementation pointer is converted
  // before the comparison.
  EXPECT_EQ(static_cast<nskyz::av::AVCoreAudioCtrl*>(impl), out);
  EXPECT_EQ(nskyz::av::AVAudioCtrlImpl::LiveCount(), before + 1);
  EXPECT_FALSE(out->IsAudioSendEnabled());
  EXPECT_EQ(out->StartChorusVocalAccompaniment("1"), AV_ERR_ROOM_NOT_EXIST);
  impl->SetHardWareDelay(40);
  EXPECT_EQ(impl->GetHardWareDelay(), 40);
  // One Release ends the object, as the count below shows. The impl pointer carries no reference
  // of its own and must not be used after this.
  out->Release();
  EXPECT_EQ(nskyz::av::AVAudioCtrlImpl::LiveCount(), before);
}

}  // namespace
