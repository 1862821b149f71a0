/*
 * Drives the audio render node against a simulated output device that advances one period for each
 * vad::Step. RenderGraph wires a push source through a FIFO into the node. In the parameterised
 * test the unit's callback pulls the audio and the result is read back from the speaker's memory;
 * other tests ask the node for blocks directly or use a node outside any graph. The audio unit
 * reached through Unit() is shared state, so several tests check which delegate it holds after a
 * node stops or goes away.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/parser/topo.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/audio_unit_render.h"
#include "nodes/support/device_layer_support.h"
#include "nodes/support/device_test_nodes.h"
#include "nodes/support/pcm_toy_nodes.h"

namespace {

using nodes_test::Unit;

// At two bytes a sample this is 1920 bytes, the request size that takes exactly one frame.
constexpr int kFrameSamples = 960;  // 20 ms of 48 kHz mono

// source -> FIFO -> render node: the test pushes frames into the FIFO, the unit's output callback
// (or the test, as the device side) asks the render node for blocks.
class RenderGraph {
 public:
  // A fatal gtest assertion cannot be used in a constructor, so the outcome of both links is kept
  // in linked for a test to assert.
  RenderGraph() {
    topo.Init();
    topo.SetNotify(&events);
    PX::CTopoNode* s = topo.AddParser(&source);
    PX::CTopoNode* f = topo.AddParser(&fifo);
    PX::CTopoNode* r = topo.AddParser(&rnd);
    linked = topo.Link(s, f, nullptr, 0) == 0 && topo.Link(f, r, nullptr, 0) == 0;
  }
  ~RenderGraph() {
    topo.Stop();
    topo.Uninit();
  }
  bool Start() {
    // A zero from topo.Start() is not enough: the wait ends once the node reports started and the
    // unit is playing, so no test asks for blocks too early.
    return topo.Start() == 0 && nodes_test::WaitFor([&] {
             return rnd.GetState() == PX::AUDRND_STATE_STARTED && Unit().IsPlaying();
           });
  }
  // Queues the samples in frames of n samples (the last one shorter).
  void Queue(const std::vector<int16_t>& samples, size_t n = kFrameSamples) {
    // n must not be zero, or the loop never advances. 1000 samples with n = 960 give frames of 960
    // and 40; an empty vector pushes nothing.
    for (size_t i = 0; i < samples.size(); i += n)
      source.Push(
          std::vector<int16_t>(samples.begin() + i, samples.begin() + std::min(samples.size(), i + n)));
  }
  // One block asked for by the device side, zero-filled as the unit hands it.
  std::vector<int16_t> Ask(int bytes, int* answer = nullptr) {
    // bytes must be even: 840 bytes make 420 samples. Because the block starts as zeros, a part
    // the node does not write reads as silence.
    std::vector<int16_t> block(static_cast<size_t>(bytes / 2), 0);
    const int r = rnd.GetDataToPlay(reinterpret_cast<uint8_t*>(block.data()), bytes);
    if (answer) *answer = r;
    return block;
  }

  // The topology is declared after the recorder and the nodes it points to, so it is destroyed
  // before them.
  nodes_test::EventRecorder events;
  nodes_test::PcmPushSource source{48000, 1};
  nodes_test::ToyFifo fifo{48000, 1};
  PX::CAudioUnitRender rnd;
  PX::CTopo topo;
  bool linked = false;
};

class AudioUnitRenderTest : public nodes_test::DeviceLayerTest,
                            public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    DeviceLayerTest::SetUp();
    // The parameter is the device period in frames. The base SetUp runs first, then the period and
    // the speaker memory are set, before a test starts the unit.
    ASSERT_TRUE(vad::SetPeriod(GetParam(), 48000));
    ASSERT_TRUE(vad::SetOutputMemory(Speaker(), 48000));
  }
};

TEST_P(AudioUnitRenderTest, TheFirstRequestIsSilentAndTheSecondReportsReadyOnce) {
  RenderGraph g;
  ASSERT_TRUE(g.linked);
  // 48 x 960 / 2 = 23040 samples, which Queue cuts into 24 frames. The 21 audible periods need at
  // most 21 x 512 = 10752 samples, so the queue cannot run dry.
  const std::vector<int16_t> in = nodes_test::Ramp(48 * kFrameSamples / 2);
  g.Queue(in);
  ASSERT_TRUE(g.Start());
  ASSERT_TRUE(vad::Step(1));
  EXPECT_EQ(g.events.Count(PX::CAudioUnitRender::kEventRenderReady), 0);
  EXPECT_EQ(g.fifo.Count(), 24u) << "nothing pulled for the silent first request";
  ASSERT_TRUE(vad::Step(1));
  EXPECT_EQ(g.events.Count(PX::CAudioUnitRender::kEventRenderReady), 1);
  ASSERT_TRUE(vad::Step(20));
  EXPECT_EQ(g.events.Count(PX::CAudioUnitRender::kEventRenderReady), 1);
  // Played out on the stereo speaker: one silent period, then the frames back to back.
  std::vector<int16_t> out(2 * 22 * GetParam());
  // 22 periods are the steps taken so far: 1 + 1 + 20.
  ASSERT_EQ(vad::ReadOutputMemory(Speaker(), out.data(), 22 * GetParam()), 22 * GetParam());
  for (uint32_t i = 0; i < GetParam(); ++i) ASSERT_EQ(out[2 * i], 0) << i;
  // Output lags the input by the silent period, so frame GetParam() + i of the speaker carries
  // in[i]. The mono sample must appear in both interleaved channels.
  for (uint32_t i = 0; i < 21 * GetParam(); ++i) {
    ASSERT_EQ(out[2 * (GetParam() + i)], in[i]) << i;
    ASSERT_EQ(out[2 * (GetParam() + i) + 1], in[i]) << i;
  }
  EXPECT_TRUE(logs.Contains(" AUCallbackHandler 2,Report COMP_EVT_RND_READY"));
  EXPECT_TRUE(logs.Contains(" System Play is Ready"));
}

// 480 is half a 960-sample frame, so requests end on frame borders; 512 does not divide 960, so
// some requests must join the leftover of one frame with the start of the next.
INSTANTIATE_TEST_SUITE_P(Periods, AudioUnitRenderTest, ::testing::Values(480u, 512u));

class AudioUnitRenderNodeTest : public nodes_test::DeviceLayerTest {};

TEST_F(AudioUnitRenderNodeTest, ARequestTakesWhatItNeedsFromTheLeftoverAndTheRestStaysSilent) {
  RenderGraph g;
  ASSERT_TRUE(g.Start());
  const std::vector<int16_t> big = nodes_test::Ramp(1920);  // one 3840-byte frame
  g.Queue(big, 1920);
  // A value the node is not expected to return, so a zero afterwards proves that Ask stored the
  // answer.
  int answer = -9;
  std::vector<int16_t> a = g.Ask(840, &answer);
  ASSERT_EQ(answer, 0);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), big.begin()));
  EXPECT_EQ(g.rnd.LeftoverBytes(), 3000);
  EXPECT_EQ(g.rnd.GetBufSizetoPlayout(), 62) << "3000 / (48000 x 1) x 1000, truncated";
  std::vector<int16_t> b = g.Ask(1920, &answer);
  ASSERT_EQ(answer, 0);
  // The first request took 840 bytes, which is 420 samples, so the second starts there.
  EXPECT_TRUE(std::equal(b.begin(), b.end(), big.begin() + 420));
  EXPECT_EQ(g.rnd.LeftoverBytes(), 1080) << "1920 taken from 3000";
  // The rest of the leftover, then the queue is empty: silence after it.
  std::vector<int16_t> c = g.Ask(1920, &answer);
  // An answer of -1 does not mean an untouched block: the remaining 1080 bytes, samples 1380 to
  // 1919 of the ramp, are copied first and only the last 420 samples stay zero.
  EXPECT_EQ(answer, -1);
  EXPECT_TRUE(std::equal(c.begin(), c.begin() + 540, big.begin() + 1380));
  for (size_t i = 540; i < c.size(); ++i) ASSERT_EQ(c[i], 0) << i;
  EXPECT_EQ(g.rnd.LeftoverBytes(), 0);
}

TEST_F(AudioUnitRenderNodeTest, AFrameAnnouncingANewRateIsNotPlayedOneAnnouncingTheSameFormatIs) {
  RenderGraph g;
  ASSERT_TRUE(g.Start());
  const std::vector<int16_t> frame(kFrameSamples, 1234);
  const std::vector<int16_t> next(kFrameSamples, 777);
  // Flag 0x80 makes the node compare the attached type with the format it plays.
  g.source.Push(frame, 0x80, nodes_test::PcmType(16000, 1).get());
  g.source.Push(next);
  int answer = 0;
  // The request that meets the announcing frame fails as a whole. It does not go on to the next
  // frame, which stays queued for the following request.
  std::vector<int16_t> a = g.Ask(1920, &answer);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(a, std::vector<int16_t>(kFrameSamples, 0)) << "the announcing frame is dropped";
  EXPECT_EQ(g.Ask(1920, &answer), next);
  EXPECT_EQ(answer, 0);
  // Announcing the format being played: played (not 20 ms lost).
  g.source.Push(frame, 0x80, nodes_test::PcmType(48000, 1).get());
  EXPECT_EQ(g.Ask(1920, &answer), frame);
  EXPECT_EQ(answer, 0);
  // The flags word is looked at bit by bit: 0x100 alone announces nothing.
  g.source.Push(next, 0x100, nodes_test::PcmType(16000, 1).get());
  EXPECT_EQ(g.Ask(1920, &answer), next);
  EXPECT_EQ(answer, 0);
}

TEST_F(AudioUnitRenderNodeTest, ARegisteredSemaphoreIsReleasedOnEveryRequest) {
  RenderGraph g;
  ASSERT_TRUE(g.Start());
  // Declared after the graph, so it is destroyed first; the node must have let go of it by then,
  // which the nullptr registration below ensures.
  PX::CPYXOSysSemaphore requests;
  EXPECT_EQ(g.rnd.RegisterRenderSemaphore(&requests), 0);
  ASSERT_TRUE(vad::Step(3));
  // Acquire(0) answers 0 when it gets a permit and 1 when none is left. Three steps leave exactly
  // three permits, although no audio was queued.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(requests.Acquire(0), 0) << i;
  EXPECT_EQ(requests.Acquire(0), 1);
  EXPECT_EQ(g.rnd.RegisterRenderSemaphore(nullptr), 0);
  ASSERT_TRUE(vad::Step(2));
  EXPECT_EQ(requests.Acquire(0), 1) << "no longer released";
}

TEST_F(AudioUnitRenderNodeTest, NothingIsPlayedBeforeTheNodeStarted) {
  PX::CAudioUnitRender rnd;
  // The 0xAA fill makes a write of silence visible, which a zeroed block would hide.
  std::vector<uint8_t> block(1920, 0xAA);
  EXPECT_EQ(rnd.GetDataToPlay(block.data(), 1920), -1);
  // Without a leftover (not initialised) a device request leaves the block as it is.
  AudioBufferList list;
  list.bufferCount = 1;
  list.buffers[0] = {1, 1920, block.data()};
  EXPECT_EQ(rnd.AUCallbackHandler(nullptr, nullptr, 0, 960, &list, false), 0);
  EXPECT_EQ(block[0], 0xAA);
}

TEST_F(AudioUnitRenderNodeTest, DeviceFaceVolumeAndTypes) {
  PX::CAudioUnitRender rnd;
  // Values above 16 bits are accepted and clamped: 70000 reads back as 65535.
  EXPECT_EQ(rnd.OnVolLinear(70000), 0);
  uint32_t v = 0;
  EXPECT_EQ(rnd.GetVolLinear(&v), 0);
  EXPECT_EQ(v, 65535u);
  EXPECT_EQ(rnd.GetVolLinear(nullptr), PX::kFWErrInvalidArgument);
  int count = 0;
  EXPECT_EQ(rnd.GetDevCnt(&count), 0);
  EXPECT_EQ(count, 1);
  char name[64], id[16];
  EXPECT_EQ(rnd.GetDevName(0, name, 64, id, 16), 0);
  EXPECT_STREQ(name, vad::kDefaultOutputName);
  // Valid indexes run from 0 to count - 1, so with one device both -1 and 1 are refused.
  EXPECT_EQ(rnd.SelDev(-1), -1);
  EXPECT_EQ(rnd.SelDev(count), -1);
  EXPECT_TRUE(logs.Contains("CAudioUnitRender::SelDev -- index(-1) is out of range(1)"));
  EXPECT_EQ(rnd.SelDev(0), 0);
  EXPECT_EQ(Unit().GetPlaybackAudioDeviceID(), Speaker());
  int written = 0;
  EXPECT_EQ(rnd.WriteToDevice(nullptr, 1234, &written), 0);
  EXPECT_EQ(written, 1234) << "every length counts as written";
  EXPECT_EQ(rnd.CanWriteDevice(), 0);
  EXPECT_EQ(rnd.GetBufferedSize(), 0);
  // Accepted, yet the type offered below is still 48 kHz mono.
  EXPECT_EQ(rnd.SetInputFormat(16000, 2), 0);
  PX::CParStrmType* type = nullptr;
  EXPECT_EQ(rnd.GetInputType(1, 0, &type), PX::kFWErrInvalidArgument);
  ASSERT_EQ(rnd.GetInputType(0, 3, &type), 0);
  EXPECT_EQ(type->GetDetails()->nSampleRate, 48000);
  EXPECT_EQ(type->GetDetails()->nChannels, 1);
  // The caller owns the reference that GetInputType hands out and must release it.
  type->Release();
  EXPECT_EQ(rnd.CheckType(nullptr), 0);
  EXPECT_EQ(rnd.CheckType(nodes_test::PcmType(48000, 2).get()), -1);
  EXPECT_EQ(rnd.CheckType(nodes_test::PcmType(48000, 1).get()), 0);
  EXPECT_EQ(rnd.GetDeviceQueueSize(), 0) << "no leftover before the first initialisation";
  ASSERT_EQ(rnd.InitDevice(), 0);
  EXPECT_EQ(rnd.GetDeviceQueueSize(), 48000) << "one second of 48 kHz mono, in samples";
  EXPECT_STREQ(rnd.GetParserName(), "AudioUnitRender");
  // The node's device failures set their bits.
  vad::FailOperation("AudioOutputUnitStart", -2, 1);
  EXPECT_NE(rnd.StartDevice(), 0);
  EXPECT_TRUE(nodes_test::ErrorBit(30));
  ASSERT_EQ(rnd.StartDevice(), 0);
  vad::FailOperation("AudioOutputUnitStop", -3, 1);
  EXPECT_NE(rnd.StopDevice(), 0);
  EXPECT_TRUE(nodes_test::ErrorBit(31));
  // The device is taken down first so that the next InitDevice has to create a new component
  // instance and meets the injected failure.
  rnd.UninitDevice();
  vad::FailOperation("AudioComponentInstanceNew", -1, 1);
  EXPECT_EQ(rnd.InitDevice(), -1);
  EXPECT_TRUE(nodes_test::ErrorBit(28));
}

TEST_F(AudioUnitRenderNodeTest, AStoppedOrDestroyedNodeIsNeverCalled) {
  // A capture delegate lets the unit keep running, and be seen running, after the render node is
  // gone.
  nodes_test::BlockDelegate cap;
  Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowCapture, &cap);
  {
    RenderGraph g;
    ASSERT_TRUE(g.Start());
    EXPECT_TRUE(Unit().IsDelegate(PyxoAudioUnitDataFlowRender, &g.rnd));
    g.topo.Stop();
    EXPECT_TRUE(Unit().IsDelegate(PyxoAudioUnitDataFlowRender, nullptr)) << "withdrawn at the stop";
  }
  auto rnd = std::make_unique<PX::CAudioUnitRender>();
  ASSERT_EQ(rnd->BeforeStartParser(), 0);
  ASSERT_EQ(rnd->InitDevice(), 0);
  ASSERT_EQ(rnd->StartDevice(), 0);
  ASSERT_EQ(Unit().StartRecording(), 0);
  ASSERT_TRUE(vad::Step(2));
  // The node is destroyed while started, without StopDevice, so its destructor has to withdraw the
  // delegate by itself.
  rnd.reset();
  EXPECT_TRUE(Unit().IsDelegate(PyxoAudioUnitDataFlowRender, nullptr));
  const int captured = cap.Calls();
  ASSERT_TRUE(vad::Step(4));
  EXPECT_EQ(cap.Calls(), captured + 4) << "the unit records on; the sanitizer sees any call into the node";
}

}  // namespace
