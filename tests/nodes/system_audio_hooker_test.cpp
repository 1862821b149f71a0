#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/device/i_system_audio_hooker.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "nodes/device/audio_object_property_listener_manager.h"
#include "nodes/device/system_audio_hooker.h"
#include "nodes/pyxo_audio_object.h"
#include "nodes/support/device_layer_support.h"
#include "platform/audio/application_services.h"

namespace {

using nodes_test::Unit;

constexpr OSStatus kBusy = -66637;
constexpr int kFrame = SystemAudioHooker::kFrameBytes;

AudioObjectID DefaultOutput() {
  AudioObjectID id = 0;
  PyxoAudioObjectDefaultOutputDevice(&id);
  return id;
}

class SystemAudioHookerTest : public nodes_test::DeviceLayerTest {
 protected:
  void SetUp() override {
    DeviceLayerTest::SetUp();
    Hooker()->StopVirtualDeviceLoopBack();
    vad::DeviceConfig vimb;
    vimb.name = SystemAudioHooker::kVirtualDeviceName;
    vimb.inputChannels = 2;
    vimb.outputChannels = 2;
    vimb.loopback = true;
    vimb.switchedOn = false;
    vimb.mute = 1;
    virt = vad::AddDevice(vimb);
    ASSERT_NE(virt, 0u);
    ASSERT_TRUE(vad::SetDefaultOutput(Speaker()));
    vad::FlushNotifications();
  }
  void TearDown() override {
    Hooker()->StopVirtualDeviceLoopBack();
    DeviceLayerTest::TearDown();
  }
  static SystemAudioHooker* Hooker() { return SystemAudioHooker::GetInstance(); }
  vad::DeviceInfo Virtual() {
    vad::DeviceInfo info;
    vad::GetDeviceInfo(virt, &info);
    return info;
  }
  int Pop(bool send, std::vector<char>* frame) {
    frame->assign(kFrame, 1);
    int size = -1;
    CPYXODataInterface::audio_param fmt{0, 0, 0};
    const int r = send ? Hooker()->GetOneFrameToSend(frame->data(), &size, &fmt)
                       : Hooker()->GetOneFrameToPlay(frame->data(), &size, &fmt);
    EXPECT_EQ(fmt.nSampleRate, 48000);
    EXPECT_EQ(fmt.nChannels, 2);
    EXPECT_EQ(size, r == 0 ? kFrame : 0);
    return r;
  }
  AudioObjectID virt = 0;
};

TEST_F(SystemAudioHookerTest, TheVirtualDeviceIsFoundByItsExactName) {
  EXPECT_TRUE(Hooker()->SelectVirtualDevice());
  EXPECT_EQ(Hooker()->VirtualDevice(), virt);
  EXPECT_TRUE(PX::CPYXOEngineStat::GetInstance()->CheckAudioHookIsEnable())
      << "the engine status asks the same";
  EXPECT_TRUE(logs.Contains("getVirturalDevice -- 1:VIMB Audio Device"));
  ASSERT_TRUE(vad::RemoveDevice(virt));
  vad::DeviceConfig near;
  near.name = "VIMB Audio Device 2";
  near.outputChannels = 2;
  vad::AddDevice(near);
  EXPECT_FALSE(Hooker()->SelectVirtualDevice());
  EXPECT_EQ(Hooker()->StartVirturalDeviceLoopBack(), -5) << "no virtual device, nothing changes";
  EXPECT_EQ(DefaultOutput(), Speaker());
}

TEST_F(SystemAudioHookerTest, StartMakesTheVirtualDeviceTheDefaultAndStopRestoresTheUsersDevice) {
  ASSERT_EQ(Hooker()->StartVirturalDeviceLoopBack(), 0);
  EXPECT_TRUE(Hooker()->IsRunning());
  EXPECT_EQ(DefaultOutput(), virt);
  EXPECT_EQ(Hooker()->SavedOutputDevice(), Speaker());
  EXPECT_TRUE(Virtual().config.switchedOn) << "the on/off write of two 1.0 values";
  EXPECT_EQ(Virtual().config.mute, 0u) << "unmuted";
  EXPECT_EQ(vad::LiveUnitCount(kAudioUnitSubTypeHALOutput), 1);
  EXPECT_EQ(Hooker()->PlayRingBytes(), kFrame) << "primed with one silent frame";
  EXPECT_EQ(Hooker()->SendRingBytes(), kFrame);
  EXPECT_EQ(Hooker()->StartVirturalDeviceLoopBack(), 0) << "running already";
  EXPECT_EQ(vad::LiveUnitCount(kAudioUnitSubTypeHALOutput), 1);
  EXPECT_EQ(Hooker()->StopVirtualDeviceLoopBack(), 0);
  EXPECT_FALSE(Hooker()->IsRunning());
  EXPECT_EQ(DefaultOutput(), Speaker());
  EXPECT_FALSE(Virtual().config.switchedOn);
  EXPECT_EQ(vad::LiveUnitCount(0), 0);
  EXPECT_EQ(Hooker()->PlayRingBytes(), -1) << "the rings go at the stop";
}

TEST_F(SystemAudioHookerTest, AFrameNeedsMoreThanOneFrameBuffered) {
  ASSERT_TRUE(vad::SetPeriod(1, 48000));  // four bytes a period
  ASSERT_EQ(Hooker()->StartVirturalDeviceLoopBack(), 0);
  std::vector<char> frame;
  EXPECT_EQ(Pop(false, &frame), -1) << "exactly 3840 bytes give no frame";
  ASSERT_TRUE(vad::Step(1));
  EXPECT_EQ(Hooker()->PlayRingBytes(), kFrame + 4);
  EXPECT_EQ(Pop(false, &frame), 0);
  EXPECT_EQ(frame, std::vector<char>(kFrame, 0)) << "the silent frame of the start";
  EXPECT_EQ(Pop(false, &frame), -1);
}

TEST_F(SystemAudioHookerTest, WhatThePcPlaysComesBackOnBothSourcesAndTheMicrophoneGatesTheSend) {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  ASSERT_EQ(Hooker()->StartVirturalDeviceLoopBack(), 0);
  // The shared unit plays into the default output, which is the virtual device now.
  nodes_test::BlockDelegate player;
  const std::vector<int16_t> tone = nodes_test::Ramp(4800);
  player.QueueRender(tone);
  Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowRender, &player);
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  EXPECT_EQ(Unit().GetPlaybackAudioDeviceID(), virt);
  ASSERT_EQ(Unit().StartPlayout(), 0);
  ASSERT_TRUE(vad::Step(10));
  std::vector<char> frame;
  stat->onReportMicStat(true);
  ASSERT_EQ(Pop(false, &frame), 0);
  EXPECT_EQ(frame, std::vector<char>(kFrame, 0));
  ASSERT_EQ(Pop(true, &frame), 0);
  // The loop gives the device's output back one period later, as 48 kHz stereo.
  std::vector<int16_t> heard;
  while (Pop(false, &frame) == 0) {
    const int16_t* s = reinterpret_cast<const int16_t*>(frame.data());
    for (int i = 0; i < kFrame / 2; i += 2) {
      ASSERT_EQ(s[i], s[i + 1]);
      heard.push_back(s[i]);
    }
  }
  ASSERT_GE(heard.size(), 480u * 7);
  EXPECT_EQ(std::vector<int16_t>(heard.begin() + 480, heard.end()),
            std::vector<int16_t>(tone.begin(), tone.begin() + static_cast<long>(heard.size() - 480)));
  // Microphone off: the send ring drains one frame a pull and delivers nothing.
  stat->onReportMicStat(false);
  const int before = Hooker()->SendRingBytes();
  EXPECT_EQ(Pop(true, &frame), -1);
  EXPECT_EQ(Hooker()->SendRingBytes(), before - kFrame);
}

TEST_F(SystemAudioHookerTest, TheUsersDefaultChangeIsUndoneWhileRunningAndRestoredAtTheStop) {
  vad::DeviceConfig desk;
  desk.name = "Desk Speaker";
  desk.outputChannels = 2;
  const AudioObjectID deskId = vad::AddDevice(desk);
  ASSERT_EQ(Hooker()->StartVirturalDeviceLoopBack(), 0);
  ASSERT_TRUE(vad::SetDefaultOutput(deskId));  // the user picks another device
  EXPECT_EQ(PX::CPYXOEngineStat::GetInstance()->ResetDefautlForSystemAudioHook(true), 0);
  EXPECT_EQ(DefaultOutput(), virt) << "undone";
  EXPECT_EQ(Hooker()->SavedOutputDevice(), deskId);
  // Asked again while the virtual device is the default: the user's choice stays the one to restore.
  EXPECT_EQ(Hooker()->HandleDefaultDeviceChange(), 0);
  EXPECT_EQ(Hooker()->SavedOutputDevice(), deskId);
  ASSERT_EQ(Hooker()->StopVirtualDeviceLoopBack(), 0);
  EXPECT_EQ(DefaultOutput(), deskId);
  EXPECT_EQ(Hooker()->HandleDefaultDeviceChange(), 0) << "no unit: nothing to do";
}

TEST_F(SystemAudioHookerTest, TheReplacementForAVanishedOutputSkipsTheVirtualDevice) {
  vad::DeviceConfig phones;
  phones.name = "Headphones";
  phones.outputChannels = 2;
  const AudioObjectID phonesId = vad::AddDevice(phones);
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  ASSERT_EQ(Unit().GetPlaybackAudioDeviceID(), Speaker());
  ASSERT_EQ(Hooker()->StartVirturalDeviceLoopBack(), 0);
  nodes_test::RecordingDeviceSink sink;
  AudioObjectPropertyListenerManager::SharedInstance()->RegisterAudioDeviceNotification(&sink);
  ASSERT_TRUE(vad::RemoveDevice(Speaker()));
  vad::FlushNotifications();
  const auto calls = sink.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().what, "reselect");
  EXPECT_EQ(calls.back().outputId, phonesId) << "the virtual device comes first in the list";
  EXPECT_EQ(Hooker()->SavedOutputDevice(), phonesId) << "restored at the stop instead of the vanished one";
  // Without the loopback running the system's default takes over, whatever comes first in the list.
  uint32_t ids[2] = {0, 0};
  bool gone[2] = {true, false};
  ASSERT_EQ(Hooker()->StopVirtualDeviceLoopBack(), 0);
  EXPECT_EQ(DefaultOutput(), phonesId);
  Hooker()->HandleDeviceChange(ids, gone);
  EXPECT_EQ(ids[0], phonesId);
  EXPECT_EQ(ids[1], Mic());
  // The default being the virtual device itself (while it is no loopback), it is taken too.
  ASSERT_TRUE(vad::SetDefaultOutput(virt));
  ids[0] = ids[1] = 0;
  Hooker()->HandleDeviceChange(ids, gone);
  EXPECT_EQ(ids[0], virt);
  AudioObjectPropertyListenerManager::SharedInstance()->UnregisterAudioDeviceNotification();
}

struct StartFailure {
  const char* name;
  std::function<void()> script;
  int result;
};

TEST_F(SystemAudioHookerTest, AFailedStartReleasesEverythingAndKeepsTheDefault) {
  const StartFailure cases[] = {
      {"instance", [] { vad::FailOperation("AudioComponentInstanceNew", kBusy, 1); }, -5},
      {"switching the device on",
       [this] {
         vad::FailOperation("AudioObjectSetPropertyData", kBusy, 1, kAudioSelectorNominalRate, virt);
       },
       -5},
      {"enabling input",
       [] { vad::FailOperation("AudioUnitSetProperty", kBusy, 1, kAudioUnitPropertyEnableIO); }, 5},
      {"the current device",
       [] { vad::FailOperation("AudioUnitSetProperty", kBusy, 1, kAudioUnitPropertyCurrentDevice); }, -5},
      {"the default output",
       [] { vad::FailOperation("AudioObjectSetPropertyData", kBusy, 1, kAudioSelectorDefaultOutput); }, -5},
      {"a format",
       [] { vad::FailOperation("AudioUnitSetProperty", kBusy, 1, kAudioUnitPropertyStreamFormat); }, -5},
      {"initialising", [] { vad::FailOperation("AudioUnitInitialize", kBusy, 1); }, -5},
      {"starting", [] { vad::FailOperation("AudioOutputUnitStart", kBusy, 1); }, -5},
  };
  for (const StartFailure& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    EXPECT_EQ(Hooker()->StartVirturalDeviceLoopBack(), c.result);
    EXPECT_FALSE(Hooker()->IsRunning());
    EXPECT_EQ(vad::LiveUnitCount(0), 0);
    EXPECT_EQ(DefaultOutput(), Speaker());
    EXPECT_FALSE(Virtual().config.switchedOn);
    EXPECT_EQ(Hooker()->PlayRingBytes(), -1);
  }
  EXPECT_EQ(Hooker()->StartVirturalDeviceLoopBack(), 0);
}

TEST_F(SystemAudioHookerTest, TheEngineStatusAndTheTerminationStopIt) {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  ASSERT_EQ(PX::ISystemAudioHooker::Instance(), Hooker());
  ASSERT_EQ(stat->EnableSystemAudioHook(true), 0);
  EXPECT_TRUE(Hooker()->IsRunning());
  vad::PostApplicationWillTerminate();
  EXPECT_FALSE(Hooker()->IsRunning()) << "the application's end stops it";
  EXPECT_EQ(DefaultOutput(), Speaker());
  ASSERT_EQ(stat->EnableSystemAudioHook(true), 0);
  ASSERT_EQ(stat->EnableSystemAudioHook(false), 0);
  EXPECT_FALSE(Hooker()->IsRunning());
}

TEST_F(SystemAudioHookerTest, AnOversizedInputCallbackIsCutToTheRenderBuffer) {
  ASSERT_EQ(Hooker()->StartVirturalDeviceLoopBack(), 0);
  AudioUnitRenderActionFlags flags = 0;
  EXPECT_EQ(SystemAudioHooker::RecordingHandler(nullptr, &flags, nullptr, 1, 30000, nullptr), 0);
  EXPECT_TRUE(nodes_test::ErrorBit(26));
  EXPECT_EQ(Hooker()->PlayRingBytes(), kFrame)
      << "the render (off the device's thread) failed: nothing pushed";
}

TEST_F(SystemAudioHookerTest, TheObserverPullsTheLoopbackOnItsTwoSources) {
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::CreateInstance();
  ASSERT_EQ(Hooker()->StartVirturalDeviceLoopBack(), 0);
  EXPECT_TRUE(observer->isenable(PX::eSyncMixtosend));
  EXPECT_TRUE(observer->isenable(PX::eSrcSyncMixtoPlay));
  ASSERT_EQ(Hooker()->StopVirtualDeviceLoopBack(), 0);
  EXPECT_FALSE(observer->isenable(PX::eSyncMixtosend)) << "unregistered at the stop";
  PX::CPYXODataObserver::DestroyInstance();
}

}  // namespace
