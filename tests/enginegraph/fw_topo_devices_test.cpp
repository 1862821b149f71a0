// The engine graph's device, volume, microphone and speaker operations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/observer/volume_manager.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/fw_topo.h"
#include "enginegraph/support/graph_fakes.h"
#include "foundation/result/av_result_codes.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using kyz_test::GraphFakes;

// Counts the device-change notifications of each kind.
class CountingDeviceSink : public PX::IDeviceNotification {
 public:
  // The comma operator counts first and then returns 0. The counters are atomic, so notifications
  // may arrive on a thread other than the test's.
  int OnNewDeviceAdded(int, const char*, const char*) override { return ++added, 0; }
  int OnCurrentDeviceUnuseable(int, const char*, const char*) override { return 0; }
  int OnDefaultDeviceChanged(int, const char*, const char*) override { return 0; }
  int OnReselectDevice(uint32_t*, uint32_t*) override { return ++reselected, 0; }
  int OnPropertyValueChanged(int, const char*, const char*, int) override { return 0; }
  std::atomic<int> added{0};
  std::atomic<int> reselected{0};
};

// Flushes before returning, so the listeners have already been called and the tests can compare
// counters without waiting. A result of 0 means that no device was added.
AudioObjectID AddDevice(const char* name, uint32_t inputs, uint32_t outputs) {
  vad::DeviceConfig c;
  c.name = name;
  c.inputChannels = inputs;
  c.outputChannels = outputs;
  const AudioObjectID id = vad::AddDevice(c);
  vad::FlushNotifications();
  return id;
}

class FWTopoDevices : public ::testing::Test {
 protected:
  FWTopoDevices() { PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig(); }
  // This body runs while the graph still exists, and puts the defaults back for the next fixture,
  // whose graph is a member and is therefore built before that fixture's constructor body runs.
  ~FWTopoDevices() override { PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig(); }

  GraphFakes fakes;
  PX::CFWTopo g{0};
};

// Setting rounds to the nearest percent: 327 is 0.499 percent and gives 0, 328 is 0.5005 and gives
// 1. Reading back truncates, so 50 percent returns 32767 and a round trip from 32768 loses one.
// Values above 65535 are not capped here: 131070 gives 200 percent.
TEST_F(FWTopoDevices, DigitalVolumesConvertBetweenTheClientScaleAndPercent) {
  const struct {
    unsigned volume;
    uint32_t percent;
  } rows[] = {{65535, 100}, {327, 0}, {328, 1}, {0, 0}, {32768, 50}, {131070, 200}};
  for (const auto& row : rows) {
    kyz_test::EngineLogCapture log;
    EXPECT_EQ(0, g.SetDigtalOutDevVol(row.volume));
    uint32_t level = 999;
    fakes.rnd->GetDevVol(&level);
    EXPECT_EQ(row.percent, level) << row.volume;
    EXPECT_TRUE(log.Contains("SetDevVol nVol = " + std::to_string(row.volume) +
                             " ---> nVolDbLevel = " + std::to_string(row.percent)));
  }
  // Set on the node directly, so the value read back comes from the device node and not from a
  // copy the graph kept.
  fakes.rnd->SetDevVol(50);
  unsigned volume = 0;
  EXPECT_EQ(0, g.GetDigtalOutDevVol(&volume));
  EXPECT_EQ(32767u, volume);
  EXPECT_EQ(PX::kFWErrNullPointer, g.GetDigtalOutDevVol(nullptr));

  // The microphone's volume reads back from the pre-processing gain through the volume levels.
  const struct {
    float gain;
    unsigned volume;
  } gains[] = {{0.0f, 0}, {1.0f, 65535}, {PX::Myvolumes[50], 50 * 65535 / 100}, {20.0f, 131070}};
  // The gain is turned back into its level in the Myvolumes table and then scaled like a
  // percentage. Entry 50 gives 50 * 65535 / 100 = 32767, and a gain of 20 gives 131070, which is
  // 200 percent.
  for (const auto& row : gains) EXPECT_EQ(row.volume, PX::CFWTopo::CapVolumeOfGain(row.gain)) << row.gain;
  // The pre-processing node starts with a gain of 1.
  EXPECT_EQ(0, g.GetDigtalCapDevVol(&volume));
  EXPECT_EQ(65535u, volume);
}

// Id 0 stands for the mixer's overall volume, any other id for one talker. A talker's volume may
// be set before that user has a channel: the graph keeps the 70 for user 42 and hands it over when
// the jitter node asks through JitterUpdateVolume.
TEST_F(FWTopoDevices, TalkerVolumesDefaultTo100) {
  EXPECT_EQ(100, g.GetSpeakerVolumeByOpenID(0));
  EXPECT_EQ(100, g.JitterUpdateVolume(42));
  EXPECT_EQ(0, g.SetSpeakerVolumeByOpenID(0, 50));
  EXPECT_EQ(50, g.GetMix()->GetVolume());
  EXPECT_EQ(50, g.GetSpeakerVolumeByOpenID(0));
  EXPECT_EQ(0, g.SetSpeakerVolumeByOpenID(42, 70));
  EXPECT_EQ(70, g.JitterUpdateVolume(42));
  EXPECT_EQ(50, g.GetMix()->GetVolume());
  // The jitter node of the user's channel asks for the user's volume at the first frame and takes
  // later changes; the other channels keep theirs.
  ASSERT_EQ(0, g.Init());
  ASSERT_EQ(0, g.Start());
  std::vector<uint8_t> packet = kyz_test::UserPacket(1);
  ASSERT_EQ(0, g.ReceiveNetPacket(packet.data(), static_cast<int>(packet.size()), 42, 0, nullptr, 0));
  PX::CJitter* jitter = nullptr;
  // The user gets a channel on another thread, and either channel may be chosen, so the test polls
  // all of them for user 42.
  ASSERT_TRUE(kyz_test::WaitUntil([&] {
    for (int i = 0; i < g.GetDecChannelCount() && !jitter; ++i) {
      if (g.GetDecChannel(i)->Jitter()->GetRemoteUid() == 42) jitter = g.GetDecChannel(i)->Jitter();
    }
    return jitter != nullptr;
  }));
  // The channel has its user before its jitter node handled the first frame.
  EXPECT_TRUE(kyz_test::WaitUntil([&] { return jitter->GetVolume() == 70; })) << jitter->GetVolume();
  EXPECT_EQ(0, g.SetSpeakerVolumeByOpenID(42, 30));
  // Checked without a wait: once the user has a channel, a change is passed on to its jitter node
  // within the call itself.
  EXPECT_EQ(30, jitter->GetVolume());
  for (int i = 0; i < g.GetDecChannelCount(); ++i) {
    if (g.GetDecChannel(i)->Jitter() != jitter) {
      // Still 0 and not the default of 100, because a channel without a user has not asked for a
      // volume.
      EXPECT_EQ(0, g.GetDecChannel(i)->Jitter()->GetVolume());
    }
  }
  g.Stop();
}

TEST_F(FWTopoDevices, DeviceFacesForwardToTheNodes) {
  int count = 0;
  EXPECT_EQ(0, g.GetCapDevCnt(&count));
  EXPECT_EQ(2, count);
  EXPECT_EQ(0, g.GetOutDevCnt(&count));
  EXPECT_EQ(3, count);
  char name[512];
  char id[512];
  // The device id comes back as text, here a number written out.
  EXPECT_EQ(0, g.GetOutDevName(1, name, sizeof(name), id, sizeof(id)));
  EXPECT_STREQ("fake speaker 1", name);
  EXPECT_STREQ("201", id);
  EXPECT_EQ(0, g.SelOutDev(2));
  EXPECT_EQ(0, g.SelCapDev(1));
  int index = -1;
  g.GetSelOutDev(&index);
  EXPECT_EQ(2, index);
  unsigned level = 7;
  EXPECT_EQ(0, g.GetCapDevLvl(&level));
  EXPECT_EQ(0u, level);                   // no frame metered yet
  EXPECT_EQ(3, g.GetCapDeviceManager());  // "InDevWrap"
  EXPECT_EQ(3, g.GetRndDeviceManager());  // "OutDevWrap"
  // The manager's name is mapped to a number at each call, so a changed name shows at once; a name
  // that is not in the mapping gives -1.
  fakes.cap->managerName = "DSIn";
  EXPECT_EQ(1, g.GetCapDeviceManager());
  fakes.rnd->managerName = "nothing";
  EXPECT_EQ(-1, g.GetRndDeviceManager());
  // The capture hardware volume cannot be set, yet reading it answers 0.
  EXPECT_EQ(-1, g.SetHardwareCapDevVol(5));
  EXPECT_EQ(0, g.GetHardwareCapDevVol(&level));
  EXPECT_EQ(0, g.GetHardwareOutDevVol(&level));
  EXPECT_EQ(-1, g.GetHardwareOutDevVol(nullptr));
  EXPECT_EQ(0, g.SetVirtual_Mic_Gain(400));
  bool boost = false;
  EXPECT_EQ(0, g.SetCapMicBoost(true));
  EXPECT_EQ(0, g.GetCapMicBoost(&boost));
  EXPECT_TRUE(boost);
  EXPECT_EQ(0, g.GetCurrentCapDeviceInfo(name, sizeof(name), id, sizeof(id)));
  EXPECT_STREQ("fake mic 1", name);     // selected above
  EXPECT_EQ(0, g._GetBufSizeToPlay());  // not started
}

TEST_F(FWTopoDevices, DeviceChangesReachTheSinkLastRegistered) {
  // The device layer's listener listens once the unit has prepared its devices.
  ASSERT_EQ(0, kyz_test::SharedUnit().InitAudioUnit());
  CountingDeviceSink first;
  CountingDeviceSink second;
  EXPECT_EQ(0, g.RegisterAudioDeviceNotification(&first));
  // Replaces the first sink instead of joining it, so the first one hears nothing of the headset.
  EXPECT_EQ(0, g.RegisterAudioDeviceNotification(&second));
  ASSERT_NE(0u, AddDevice("USB Headset", 1, 2));
  EXPECT_EQ(0, first.added.load());
  // One device with both directions is announced twice, but the sink is asked to reselect only
  // once.
  EXPECT_EQ(2, second.added.load());  // an input and an output
  EXPECT_EQ(1, second.reselected.load());
  EXPECT_EQ(0, g.UnregisterAudioDeviceNotification());
  ASSERT_NE(0u, AddDevice("Desk Speaker", 0, 2));
  // The count staying at 2 shows that the sink is no longer called, so after unregistering its
  // owner may destroy it.
  EXPECT_EQ(2, second.added.load());
  // The unit is shared between tests, so the InitAudioUnit above has to be undone here.
  kyz_test::SharedUnit().UninitAudioUnit();
}

TEST(FWTopoDevicesPlatform, ThePlatformNodesAnswerForTheVirtualDevice) {
  // Without records of their own the factories make the platform nodes over the shared unit.
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  // There is no GraphFakes in this test, so the device layer is registered and reset by hand, and
  // reset again at the end to leave no selection behind.
  kyz_test::RegisterDeviceLayer();
  kyz_test::ResetDeviceLayer();
  {
    PX::CFWTopo bare(0);
    int count = 0;
    EXPECT_EQ(0, bare.GetCapDevCnt(&count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(0, bare.GetOutDevCnt(&count));
    EXPECT_EQ(1, count);
    char name[512] = {};
    char id[512] = {};
    EXPECT_EQ(0, bare.GetOutDevName(0, name, sizeof(name), id, sizeof(id)));
    EXPECT_STREQ(vad::kDefaultOutputName, name);
    EXPECT_EQ(0, bare.SelOutDev(0));
    // Index 0 counts the outputs alone, while the device list holds both kinds, where the default
    // output is the second entry.
    EXPECT_EQ(vad::DeviceIds().at(1), kyz_test::SharedUnit().GetPlaybackAudioDeviceID());
    EXPECT_NE(0, bare.SelCapDev(1));  // no second microphone
    unsigned level = 0;
    EXPECT_EQ(-1, bare.SetHardwareCapDevVol(1));
    EXPECT_EQ(0, bare.GetHardwareCapDevVol(&level));
    EXPECT_EQ(0, bare.IsRndDeviceUseable());
    EXPECT_EQ(0, bare.StartMicCapture());
    EXPECT_EQ(3, bare.GetCapDeviceManager());  // "InDevWrap"
    EXPECT_EQ(3, bare.GetRndDeviceManager());  // "OutDevWrap"
    bool boost = true;
    EXPECT_EQ(0, bare.GetCapMicBoost(&boost));
    EXPECT_FALSE(boost);
    EXPECT_EQ(0, bare.GetRndMuteState(nullptr));
    EXPECT_FALSE(bare.IsInDevStarted());
    EXPECT_EQ(0, bare._GetBufSizeToPlay());
  }
  kyz_test::ResetDeviceLayer();
}

// Most switches are checked on the graph and some on the node behind it too, because a call that
// changed only the graph's own flag would leave the sound as it was.
TEST_F(FWTopoDevices, SwitchesForwardToTheirNodes) {
  EXPECT_EQ(0, g.EnableSpeaker(false));
  EXPECT_TRUE(g.GetMix()->IsMixMute());
  EXPECT_FALSE(g.IsSpeakerEnabled());
  EXPECT_EQ(0, g.EnableSpeaker(true));
  EXPECT_FALSE(g.GetMix()->IsMixMute());
  // The echo canceller's switch is unset (-1) until the engine sets it: echo cancellation reads off.
  EXPECT_FALSE(g.IsAECEnabled());
  EXPECT_EQ(0, g.EnableAEC(true));
  EXPECT_TRUE(g.IsAECEnabled());
  EXPECT_EQ(1, g.GetAecmAec()->GetExSetParam());
  EXPECT_EQ(0, g.EnableAEC(false));
  EXPECT_FALSE(g.IsAECEnabled());
  EXPECT_EQ(0, g.EnableNS(true));
  EXPECT_TRUE(g.IsNSEnabled());
  EXPECT_EQ(0, g.EnableAiNS(true));
  EXPECT_TRUE(g.IsAiNSEnabled());
  EXPECT_EQ(0, g.SetAiNSModelFilePath("/models/a"));
  EXPECT_EQ(0, g.EnableVAD(true));
  EXPECT_TRUE(g.IsVADEnabled());
  EXPECT_EQ(0, g.EnableAGC(true));
  EXPECT_TRUE(g.IsAGCEnabled());
  EXPECT_EQ(0, g.ResetAGC());  // at the next frame, on the capture thread
  EXPECT_EQ(-1, g.EnableAGCW(true));
  // DSP parameters go to pre-processing, then the mixer.
  EXPECT_EQ(0, g.SetDSPParameter("DSP1.0", "preAGCdy", 3.0f, 0));
  EXPECT_EQ(0, g.SetDSPParameter("DSP1.0", "dtxcng", 1.0f, 0));
  // Neither pre-processing nor the mixer knows this name, so the call fails only after both have
  // been tried.
  EXPECT_EQ(-1, g.SetDSPParameter("DSP1.0", "nobody", 1.0f, 0));
  char out[32];
  EXPECT_EQ(0, g.GetDSPParameter("AGCinfo", out, 32));
  EXPECT_EQ(0, g.GetDSPParameter("antiDTX_CNGinfo", out, 8));
  // An unknown name gives 1 when reading but -1 when setting.
  EXPECT_EQ(1, g.GetDSPParameter("nobody", out, sizeof(out)));
  // A track weight for a user no channel has heard of is refused, as an unknown option is.
  PX::TrackWeightOption_t weight{9, 0, 0.5f, 0.0f, 0.0f};
  EXPECT_EQ(-1, g.SetDSPOption("TrackWeightOption", &weight, sizeof(weight)));
  EXPECT_EQ(-1, g.SetDSPOption("x", out, 4));
  EXPECT_EQ(0, g.EnableSpatializer(true));
  EXPECT_TRUE(g.IsEnableSpatializer());
  EXPECT_TRUE(g.GetMix()->IsEnableSpatializer());
  EXPECT_EQ(0, g.UpdateSpatializer_xyz(1, 0, 1.0f, 2.0f, 3.0f));
  // User 9 has no channel, yet this call succeeds, unlike the track weight for the same user
  // above.
  EXPECT_EQ(0, g.EnableSpeakerByUid(false, 9, 0));
  // Fixed answers.
  EXPECT_EQ(-1, g.InfoRecv(PX::E_INFO_TYPE_NONE, nullptr, 0));
  EXPECT_EQ(-1, g.IsSoftwareMixEnable());
  EXPECT_EQ(-1, g.EnableCapTimer(true));
  EXPECT_EQ(0, g.EnableHLS(true));
  PX::tagEngineStat_t stat;
  EXPECT_EQ(0, g.GetEngineStat(&stat));
  // The default configuration's channel count.
  EXPECT_EQ(6u, stat.nDecChannels);
  PX::FWTJitterStat_t jitter;
  // Filled with ones, so a count of 0 proves that the call wrote the field.
  memset(&jitter, 0xFF, sizeof(jitter));
  EXPECT_EQ(0, g.GetJitterStat(&jitter));
  EXPECT_EQ(0u, jitter.nCount);
}

// The fake clock makes the limit exact. Switching off 2000 ms after the microphone came on asks
// for no delay; switching on again and off 1 ms later does.
TEST_F(FWTopoDevices, MicrophoneOffWithinTwoSecondsOfTheStartKeepsTheBitStream) {
  kyz_test::FakeEngineClock clock;
  // Created before Init so that the observer is there while the graph runs, and destroyed only
  // after Stop.
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::CreateInstance();
  ASSERT_NE(nullptr, observer);
  ASSERT_EQ(0, g.Init());
  ASSERT_EQ(0, g.Start());
  EXPECT_EQ(0, g.EnableMic(true));
  EXPECT_TRUE(g.IsMicEnabled());
  EXPECT_TRUE(g.GetPrep()->IsOutputEnabled());
  EXPECT_TRUE(g.GetAuxInMix()->IsMicOpen());
  clock.AdvanceMs(2000);
  EXPECT_EQ(0, g.EnableMic(false));
  EXPECT_FALSE(g.GetPrep()->IsOutputEnabled());
  EXPECT_FALSE(observer->NeedDelayDisableBitStream());
  EXPECT_EQ(0, g.EnableMic(true));
  clock.AdvanceMs(1);
  {
    // Captures only the second switch-off, so the message cannot come from the first.
    kyz_test::EngineLogCapture log;
    EXPECT_EQ(0, g.EnableMic(false));
    EXPECT_TRUE(log.Contains("SetDelayDisableBitStream true"));
  }
  EXPECT_TRUE(observer->NeedDelayDisableBitStream());
  // A cleared network sink takes the delayed stop back and resets the send side.
  EXPECT_EQ(0, g.SetNetworkSink(nullptr));
  EXPECT_FALSE(observer->NeedDelayDisableBitStream());
  EXPECT_TRUE(g.GetPrep()->IsQueueResetPending());
  g.Stop();
  PX::CPYXODataObserver::DestroyInstance();
}

// The second argument becomes the upper 32 bits: 0x22 and 0x11 give 0x2200000011. The id must
// match on both ends of the last link, the FEC encoder's output and the network sink's input.
TEST_F(FWTopoDevices, UserIdBecomesTheSendStreamId) {
  EXPECT_EQ(0, g.SetUserID(0x11, 0x22));
  PX::CParStrmId sink;
  ASSERT_EQ(0, g.GetNetSink()->GetInputStrmId(0, &sink));
  EXPECT_EQ(0x2200000011ull, sink.m_nId);
  EXPECT_EQ(0u, sink.m_nSubId);
  PX::CParStrmId fec;
  ASSERT_EQ(0, g.GetFECEncParser()->GetOutputStrmId(0, &fec));
  EXPECT_EQ(0x2200000011ull, fec.m_nId);
}

}  // namespace
