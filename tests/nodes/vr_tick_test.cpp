/*
 * Feeds hand-made blocks of 16-bit samples to the audio unit and its tick, and judges the outcome
 * by return codes, changed samples and log lines. Blocks from outside pass through the tick to the
 * delegates registered on the unit, while mixing, metering and loopback are called on the unit
 * directly. Sizes are given in bytes on most of these calls but in samples for MixClipping, so 960
 * mono samples appear as 1920. The tests that need the data observer create and destroy its shared
 * instance themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/device/vr_tick.h"
#include "nodes/support/device_layer_support.h"
#include "nodes/support/device_test_nodes.h"

namespace {

using nodes_test::BlockDelegate;
using nodes_test::Unit;

class VrTickTest : public nodes_test::DeviceLayerTest {
 protected:
  // Views the samples as bytes without copying, so what a render call writes lands in the vector
  // itself.
  static unsigned char* Bytes(std::vector<int16_t>& v) { return reinterpret_cast<unsigned char*>(v.data()); }
};

// The format check counts only once a delegate is registered: 16000 Hz returns 0 before that and
// -1 after it. Rate and channels must both match the unit's 48000 Hz mono.
TEST_F(VrTickTest, ExternalBlocksReachTheDelegatesInTheUnitsFormatOnly) {
  PX::CVRTickInterface* tick = Unit().GetTickPointer();
  std::vector<int16_t> block = nodes_test::Ramp(960);
  EXPECT_EQ(tick->ExternalFillCapBuffer(Bytes(block), 1920, 16000, 1, 0), 0) << "no delegate: nothing, 0";
  EXPECT_EQ(tick->ExternalPullRndBuffer(Bytes(block), 1920, 48000, 1, 0), 0);
  BlockDelegate cap;
  BlockDelegate rnd;
  Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowCapture, &cap);
  Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowRender, &rnd);
  EXPECT_EQ(tick->ExternalFillCapBuffer(Bytes(block), 1920, 16000, 1, 0), -1);
  EXPECT_EQ(tick->ExternalFillCapBuffer(Bytes(block), 1920, 48000, 2, 0), -1);
  EXPECT_TRUE(logs.Contains(
      "[Error]Fill Sample or channel is Not match,ExternalsampleRate = 48000, CapSr = 48000,Externalch = 2, "
      "CapCh = 1,filllen = 1920"));
  EXPECT_EQ(cap.Calls(), 0) << "nothing reached the node";
  EXPECT_EQ(tick->ExternalFillCapBuffer(Bytes(block), 1920, 48000, 1, 0), 0);
  EXPECT_EQ(cap.Samples(), block);
  EXPECT_EQ(tick->ExternalPullRndBuffer(Bytes(block), 1920, 44100, 1, 0), -1);
  EXPECT_TRUE(
      logs.Contains("[Error]Pull Sample or channel is Not match,ExternalsampleRate = 44100, RndSr = 48000"));
  // The queued value -5 differs from the ramp in the block, so the comparison shows that the whole
  // buffer was overwritten.
  rnd.QueueRender(std::vector<int16_t>(960, -5));
  EXPECT_EQ(tick->ExternalPullRndBuffer(Bytes(block), 1920, 48000, 1, 0), 0);
  EXPECT_EQ(block, std::vector<int16_t>(960, -5)) << "the render delegate filled the host's buffer";
  EXPECT_EQ(rnd.Calls(), 1);
}

// Uses its own tick on the shared unit. Stopping one that never ran succeeds and leaves it exited.
TEST_F(VrTickTest, StartingRunsTheThreadThatLetsNetworkAudioInAndAStoppedTickStopsAgain) {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  CVRTick tick(&Unit());
  EXPECT_FALSE(tick.IsRunning());
  EXPECT_EQ(tick.Stop(), 0) << "only signals";
  EXPECT_EQ(tick.StopPlayout(), 0);
  EXPECT_TRUE(tick.IsExited());
  // Cleared before the start, so the wait below can only succeed if the flag is set again after
  // it. The wait is needed because the thread does that in its own time.
  stat->SetRouteChangeRecvNetStream(false);
  EXPECT_EQ(tick.StartRecording(), 0);
  EXPECT_TRUE(tick.IsRunning());
  EXPECT_TRUE(nodes_test::WaitFor([&] { return stat->IsRouteChangeNeedRecvNetStream(); }));
  EXPECT_EQ(tick.StartPlayout(), 0) << "a start stops first";
  EXPECT_TRUE(tick.IsRunning());
  EXPECT_EQ(tick.StopRecording(), 0) << "either direction's stop ends it";
  EXPECT_FALSE(tick.IsRunning());
  EXPECT_TRUE(tick.IsExited());
  EXPECT_EQ(tick.Init(), 0);
  EXPECT_EQ(tick.Uninit(), 0);
}

// The sum -32768 + -20000 = -52768 must be held at -32767, one above the lowest 16-bit value. Each
// length runs without and with a data observer.
TEST_F(VrTickTest, MixingNeverGivesTheMostNegativeSample) {
  for (bool withObserver : {false, true}) {
    SCOPED_TRACE(withObserver);
    if (withObserver) PX::CPYXODataObserver::CreateInstance();
    for (int samples : {960, 1920, 1921, 4000}) {
      SCOPED_TRACE(samples);
      const std::vector<short> a(static_cast<size_t>(samples), -32768);
      const std::vector<short> b(static_cast<size_t>(samples), -20000);
      std::vector<short> out(static_cast<size_t>(samples), 0);
      EXPECT_EQ(Unit().MixClipping(a.data(), b.data(), out.data(), samples), 0);
      for (short s : out) ASSERT_GE(s, -32767);
      const std::vector<short> c(static_cast<size_t>(samples), 30000);
      EXPECT_EQ(Unit().MixClipping(c.data(), c.data(), out.data(), samples), 0);
      for (short s : out) ASSERT_LE(s, 32767);
    }
    if (withObserver) PX::CPYXODataObserver::DestroyInstance();
  }
  // A null input or a count of 0 is refused with -1.
  short x = 1;
  EXPECT_EQ(AudioUnitGenericImpl::MixClippingoldversion(nullptr, &x, &x, 1), -1);
  EXPECT_EQ(AudioUnitGenericImpl::MixClippingoldversion(&x, &x, &x, 0), -1);
  // One sum in range and one beyond each end: 100 - 50 = 50, -64000 becomes -32767 and 64000
  // becomes 32767.
  const short small[3] = {100, -32000, 32000};
  const short other[3] = {-50, -32000, 32000};
  short out[3];
  EXPECT_EQ(AudioUnitGenericImpl::MixClippingoldversion(small, other, out, 3), 0);
  EXPECT_EQ(out[0], 50);
  EXPECT_EQ(out[1], -32767);
  EXPECT_EQ(out[2], 32767);
}

// The five windows peak at 1000 to 5000, and the log line must list them in that order.
TEST_F(VrTickTest, TheOutputMeterReportsEachTwoSecondWindowAndLogsEveryFive) {
  std::vector<int16_t> block(960, 0);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block.data());
  EXPECT_EQ(Unit().updataMeter(nullptr, 1920), 0);
  // 48 kHz mono: a window is 192,000 bytes, a hundred blocks of 1920.
  for (int window = 0; window < 5; ++window) {
    // A single negative sample in an otherwise silent block sets the peak, so the meter has to
    // take magnitudes: -3000 in the third window is reported as 3000.
    block[5] = static_cast<int16_t>(-1000 * (window + 1));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Unit().updataMeter(bytes, 1920), 0);
  }
  EXPECT_TRUE(logs.Contains(" FirstRndMeter 1000") || logs.Contains("FirstRndMeter"));
  EXPECT_TRUE(
      logs.Contains("[Info] HardWare OutDevMeter : 1000, 2000, 3000, 4000, 5000,loopbackbufsize = 0"));
}

// A block is 480 mono samples, 960 bytes or 10 ms. The steps build on each other, as the same
// block is mixed into again and again.
TEST_F(VrTickTest, TheLoopbackSourceIsDrainedAtTheFirstReadAndThenMixedIn) {
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::CreateInstance();
  ASSERT_EQ(observer->Start(), 0);
  CPYXODataInterface::audio_param mono48 = {48000, 1, 16};
  ASSERT_EQ(observer->SetOutputFormat(PX::eLoopback, &mono48), 0);
  std::vector<int16_t> block(480, 100);
  unsigned char* bytes = reinterpret_cast<unsigned char*>(block.data());
  EXPECT_EQ(Unit().MixWithLoopbackbuf(bytes, 960), 0) << "the source is off: nothing";
  EXPECT_EQ(block[0], 100);
  ASSERT_EQ(observer->enable(PX::eLoopback, true), 0);
  std::vector<int16_t> loop(480, 30000);
  const unsigned char* loopBytes = reinterpret_cast<const unsigned char*>(loop.data());
  ASSERT_EQ(observer->WriteDataBySamplesWithoutresample(PX::eLoopback, loopBytes, 480, &mono48), 0);
  // Two blocks are waiting before the first read, more than one call asks for, so stale audio
  // would be left over if the first read did not drain the source.
  ASSERT_EQ(observer->WriteDataBySamplesWithoutresample(PX::eLoopback, loopBytes, 480, &mono48), 0);
  Unit().SetLoopbackFirstRead();
  EXPECT_EQ(Unit().MixWithLoopbackbuf(bytes, 960), 0);
  EXPECT_EQ(block[0], 100) << "what was buffered before the first read is dropped";
  EXPECT_TRUE(logs.Contains("AudioUnitGenericImpl::PlayoutHandlerImpl Loopback ReadSize = 960"));
  // Written after the drain, so this one is mixed: 100 + 30000 = 30100.
  ASSERT_EQ(observer->WriteDataBySamplesWithoutresample(PX::eLoopback, loopBytes, 480, &mono48), 0);
  EXPECT_EQ(Unit().MixWithLoopbackbuf(bytes, 960), 0);
  EXPECT_EQ(block, std::vector<int16_t>(480, 30100 > 32767 ? 32767 : 30100));
  // Mixing once more gives 30100 + 30000 = 60100, which is held at 32767.
  ASSERT_EQ(observer->WriteDataBySamplesWithoutresample(PX::eLoopback, loopBytes, 480, &mono48), 0);
  EXPECT_EQ(Unit().MixWithLoopbackbuf(bytes, 960), 0);
  EXPECT_EQ(block, std::vector<int16_t>(480, 32767)) << "saturated";
  observer->Stop();
  PX::CPYXODataObserver::DestroyInstance();
}

}  // namespace
