#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "audioctrl/av_audio_ctrl_impl.h"
#include "audioctrl/av_audio_device_mgr.h"
#include "foundation/result/av_result_codes.h"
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

std::vector<DetectedDeviceInfo> g_detected;
bool g_detectedOnMain = true;

void OnDetected(const DetectedDeviceInfo& info, void* user) {
  EXPECT_EQ(user, &g_detected);
  g_detectedOnMain = g_detectedOnMain && nskyz::av::MainThreadHelp::GetInstance()->IsMainThread();
  g_detected.push_back(info);
}

class AudioDeviceMgr : public ::testing::Test {
 protected:
  AudioDeviceMgr() {
    kyz_test::InitSchedTestProcess();
    vad::Reset();
    g_detected.clear();
    g_detectedOnMain = true;
  }
  ~AudioDeviceMgr() override {
    mgr_.reset();
    vad::FlushNotifications();
    kyz_test::PollAll();
    vad::Reset();
  }
  void Make() { mgr_.Attach(new AVAudioDeviceMgr()); }

  AVScopePtr<AVAudioDeviceMgr> mgr_;
};

std::vector<std::string> Names(AVAudioDeviceMgr* mgr, int ioType) {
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
  const AudioObjectID second = vad::AddDevice(mic);
  Make();
  EXPECT_EQ(Names(mgr_.get(), AVAudioDeviceMgr::kMic),
            (std::vector<std::string>{"Virtual Microphone", "Second Mic"}));
  EXPECT_EQ(Names(mgr_.get(), AVAudioDeviceMgr::kSpeaker), (std::vector<std::string>{"Virtual Speaker"}));

  AVDeviceInfo* one = nullptr;
  EXPECT_EQ(mgr_->GetDevicesList(AVAudioDeviceMgr::kMic, &one, 1), 0) << "at most n records";
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->name, "Virtual Microphone");
  EXPECT_EQ(mgr_->GetDevicesList(AVAudioDeviceMgr::kMic, nullptr, 1), AV_ERR_UNKNOWN);

  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, std::to_string(second)), 0);
  EXPECT_EQ(mgr_->SelectedId(AVAudioDeviceMgr::kMic), std::to_string(second));
  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, "0"), 0);
  EXPECT_EQ(mgr_->SelectedId(AVAudioDeviceMgr::kMic), "") << "\"0\" is the first device";
  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, "99999"), AV_ERR_INVALID_ARGUMENT);
  AVDeviceInfo current;
  EXPECT_EQ(mgr_->GetCurrentDevice(AVAudioDeviceMgr::kMic, current), AV_ERR_ROOM_NOT_EXIST)
      << "no room entered";

  int offMain = 0;
  std::thread([&] {
    offMain = mgr_->SelectDevice(AVAudioDeviceMgr::kMic, "0");
    EXPECT_EQ(mgr_->GetDeviceCount(AVAudioDeviceMgr::kMic), 0);
  }).join();
  EXPECT_EQ(offMain, AV_ERR_NOT_ON_MAIN_THREAD);
}

TEST_F(AudioDeviceMgr, WithoutDevicesTheFirstCannotBeSelected) {
  vad::RemoveAllDevices();
  Make();
  EXPECT_EQ(mgr_->GetDeviceCount(AVAudioDeviceMgr::kMic), 0);
  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, "0"), AV_ERR_DEVICE_NOT_EXIST);
}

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
  EXPECT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, std::to_string(id)), 0);

  vad::RemoveDevice(id);
  vad::FlushNotifications();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return g_detected.size() == 4; }));
  EXPECT_EQ(g_detected[2].change, 1u);
  EXPECT_EQ(g_detected[3].change, 1u);
  EXPECT_TRUE(g_detected[3].inUse) << "the selected microphone went";
  EXPECT_EQ(mgr_->SelectedId(AVAudioDeviceMgr::kMic), "");
  EXPECT_TRUE(g_detectedOnMain);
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
  ASSERT_EQ(mgr_->SelectDevice(AVAudioDeviceMgr::kMic, list[0]->id), 0);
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
  kyz_test::PollAll();
  EXPECT_EQ(g_detected.size(), 2u);
  EXPECT_TRUE(g_detectedOnMain);
}

TEST(AudioCtrl, ControlsAreCountedAndAnswerWithoutARoom) {
  kyz_test::InitSchedTestProcess();
  const int before = nskyz::av::AVAudioCtrlImpl::LiveCount();
  nskyz::av::AVCoreAudioCtrl* out = nullptr;
  nskyz::av::AVAudioCtrlImpl* impl = nullptr;
  EXPECT_FALSE(nskyz::av::AVAudioCtrlImpl::CreateInstance(nullptr, &impl));
  ASSERT_TRUE(nskyz::av::AVAudioCtrlImpl::CreateInstance(&out, &impl));
  EXPECT_EQ(static_cast<nskyz::av::AVCoreAudioCtrl*>(impl), out);
  EXPECT_EQ(nskyz::av::AVAudioCtrlImpl::LiveCount(), before + 1);
  EXPECT_FALSE(out->IsAudioSendEnabled());
  EXPECT_EQ(out->StartChorusVocalAccompaniment("1"), AV_ERR_ROOM_NOT_EXIST);
  impl->SetHardWareDelay(40);
  EXPECT_EQ(impl->GetHardWareDelay(), 40);
  out->Release();
  EXPECT_EQ(nskyz::av::AVAudioCtrlImpl::LiveCount(), before);
}

}  // namespace
