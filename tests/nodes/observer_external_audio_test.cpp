// The data observer's external capture and render through the shared unit's tick: the host's audio
// is buffered in its own format, converted to the unit's and handed to the capture node (or taken
// from the render side) 20 ms at a time.
#include <gtest/gtest.h>

#include <vector>

#include "engine/observer/pyxo_data_observer.h"
#include "nodes/device/audio_unit_capture.h"
#include "nodes/support/device_layer_support.h"
#include "support/fake_engine_clock.h"

namespace {

using nodes_test::BlockDelegate;
using nodes_test::Unit;

class ObserverExternalAudioTest : public nodes_test::DeviceLayerTest {
 protected:
  void SetUp() override {
    DeviceLayerTest::SetUp();
    observer = PX::CPYXODataObserver::CreateInstance();
    ASSERT_EQ(observer->Start(), 0);
    observer->OnSystemPlayStarted();
    // The media-playback scene, in which the host may capture.
    ASSERT_EQ(Unit().SwitchToDevState(VoiceChat, ePyxoMediaPlayback, false, false), 0);
    ASSERT_EQ(node.BeforeStartParser(), 0);
    ASSERT_EQ(node.InitCapture(), 0);
    // The capture node's first frame is behind it.
    std::vector<int16_t> first(960, 0);
    AudioBufferList list;
    list.bufferCount = 1;
    list.buffers[0] = {1, 1920, first.data()};
    node.AUCallbackHandler(nullptr, nullptr, 1, 960, &list, false);
    ASSERT_EQ(Pull().size(), 960u);
  }
  void TearDown() override {
    node.UninitCapture();
    observer->Stop();
    PX::CPYXODataObserver::DestroyInstance();
    DeviceLayerTest::TearDown();
  }
  std::vector<int16_t> Pull() {
    std::vector<int16_t> out(960);
    uint32_t flags;
    int delay;
    uint64_t t;
    if (node.FillBuffer(reinterpret_cast<uint8_t*>(out.data()), 1920, &flags, &delay, t) != 1920) out.clear();
    return out;
  }
  static char* Bytes(std::vector<int16_t>& v) { return reinterpret_cast<char*>(v.data()); }

  kyz_test::FakeEngineClock clock;  // the observer's own tick never comes due
  PX::CPYXODataObserver* observer = nullptr;
  PX::CAudioUnitCapture node;
};

TEST_F(ObserverExternalAudioTest, TheHostsBytesReachTheCaptureNodeInWholeFramesOfTheUnitsFormat) {
  std::vector<int16_t> host = std::vector<int16_t>(500, 777);  // 1000 bytes of 48 kHz stereo
  for (int call = 1; call <= 3; ++call) {
    ASSERT_EQ(observer->ExternalFillCapBuffer(Bytes(host), 1000, 48000, 2, 16), 0) << call;
    EXPECT_EQ(node.GetDeviceBufSize(), 0) << call << ": not a whole 20 ms yet";
  }
  EXPECT_TRUE(logs.Contains(" ExternalFillCapBuffer first audio frame: (48000,2)"));
  EXPECT_EQ(observer->GetRingbufSize(PX::sSrcExternalCap), 76800) << "400 ms of the host's format";
  ASSERT_EQ(observer->ExternalFillCapBuffer(Bytes(host), 1000, 48000, 2, 16), 0);
  EXPECT_EQ(observer->GetRingbufBuffedSize(PX::sSrcExternalCap), 160);
  EXPECT_EQ(node.GetDeviceBufSize(), 1920) << "one frame of 48 kHz mono, the unit's format";
  EXPECT_EQ(Pull(), std::vector<int16_t>(960, 777));
  // Another scene: refused.
  ASSERT_EQ(Unit().SwitchToDevState(VoiceChat, ePyxoVoiceChat, false, false), 0);
  EXPECT_EQ(observer->ExternalFillCapBuffer(Bytes(host), 1000, 48000, 2, 16), -1);
  EXPECT_TRUE(logs.Contains("[CPYXODataObserver]Scene 0 !=  EPYXOScencePlayback"));
}

TEST_F(ObserverExternalAudioTest, HostAudioOfAnotherRateIsConvertedAndAFrameThatCannotBeReadWaits) {
  std::vector<int16_t> host(320, 5000);  // 20 ms of 16 kHz mono
  for (int i = 0; i < 3; ++i) ASSERT_EQ(observer->ExternalFillCapBuffer(Bytes(host), 640, 16000, 1, 16), 0);
  EXPECT_EQ(observer->GetRingbufSize(PX::sSrcExternalCap), 12800) << "400 ms of 16 kHz mono";
  EXPECT_EQ(node.GetDeviceBufSize(), 3 * 1920);
  std::vector<int16_t> frame = Pull();
  ASSERT_EQ(frame.size(), 960u);
  EXPECT_NEAR(frame[900], 5000, 50) << "resampled to 48 kHz";
  // Later calls keep the first frame's format, whatever they say.
  ASSERT_EQ(observer->ExternalFillCapBuffer(Bytes(host), 640, 44100, 2, 16), 0);
  EXPECT_EQ(node.GetDeviceBufSize(), 3 * 1920);
  // Paused, a frame cannot be read: the call ends at once and the frame waits.
  ASSERT_EQ(observer->Pause(), 0);
  EXPECT_EQ(observer->ExternalFillCapBuffer(Bytes(host), 640, 16000, 1, 16), -1);
  EXPECT_EQ(observer->GetRingbufBuffedSize(PX::sSrcExternalCap), 640);
  ASSERT_EQ(observer->Resume(), 0);
  // More than the ring holds: what does not fit is dropped.
  std::vector<int16_t> lots(8000, 1);
  const int before = node.GetDeviceBufSize();
  ASSERT_EQ(observer->ExternalFillCapBuffer(Bytes(lots), 16000, 16000, 1, 16), 0);
  EXPECT_EQ(node.GetDeviceBufSize(), before + 20 * 1920);
  EXPECT_EQ(observer->GetRingbufBuffedSize(PX::sSrcExternalCap), 0);
}

TEST_F(ObserverExternalAudioTest, ExternalRenderAsksTheRenderSideForFramesOfTheUnitsFormat) {
  BlockDelegate rnd;
  Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowRender, &rnd);
  std::vector<int16_t> host(960, 3);  // 20 ms of 48 kHz mono
  EXPECT_EQ(observer->ExternalPullRndBuffer(Bytes(host), 1920, 48000, 1, 16), -1) << "not switched on";
  ASSERT_EQ(observer->EnableExternalRnd(true), 0);
  ASSERT_EQ(observer->ExternalPullRndBuffer(Bytes(host), 1920, 48000, 1, 16), 0);
  EXPECT_EQ(rnd.Calls(), 1);
  EXPECT_EQ(rnd.Sizes(), std::vector<uint32_t>{1920});
  Unit().UnregisterCallbackContext(PyxoAudioUnitDataFlowRender, &rnd);
}

}  // namespace
