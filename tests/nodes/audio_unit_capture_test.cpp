/*
 * Drives the capture node against a virtual microphone. Blocks reach AUCallbackHandler either from
 * the device, one vad::Step per period, or by a direct call, and the tests take 1920-byte frames
 * out with FillBuffer. Between the two lie a raw ring, used when voice changing is on, and a
 * record ring, watched through RawRingBytes and GetDeviceBufSize. The parameterized fixture opens
 * the node with BeforeStartParser, InitCapture and StartCapture, in that order. The later tests
 * build nodes of their own for locking, overflow, device failures and lifetime; the unit behind
 * them is shared, so a node must withdraw its delegate before it goes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/parser/topo.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/audio_unit_capture.h"
#include "nodes/pyxo_audio_object.h"
#include "nodes/support/device_layer_support.h"
#include "nodes/support/device_test_nodes.h"
#include "nodes/support/pcm_toy_nodes.h"

namespace {

using nodes_test::Unit;

// Counted in bytes: 960 samples of 2 bytes. Sample counts have to be doubled before they are
// compared with it.
constexpr int kFrame = 1920;  // 20 ms of 48 kHz mono

// A capture node fed by the unit from the virtual microphone (a ramp); the test pulls its frames
// itself, as the capture thread would.
class AudioUnitCaptureTest : public nodes_test::DeviceLayerTest,
                             public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    DeviceLayerTest::SetUp();
    ASSERT_TRUE(vad::SetPeriod(GetParam(), 48000));
    // Ramp input lets a test compare the output with ramp.begin() by position, so a gap or a
    // repeat shows. The longest such comparison, 20160 samples at period 512, stays well within
    // the 48000.
    ramp = nodes_test::Ramp(48000);
    ASSERT_TRUE(vad::SetInputMemory(Mic(), ramp.data(), ramp.size(), 1, false));
  }
  void TearDown() override {
    // Open sets started as its last step, so a node that failed to open, or that a test closed
    // itself, is not stopped here again. The node is closed before the device layer goes down.
    if (started) {
      node.StopCapture();
      node.UninitCapture();
    }
    DeviceLayerTest::TearDown();
  }
  // A failing ASSERT returns from Open alone; the calling test goes on, with started still false.
  void Open() {
    ASSERT_EQ(node.BeforeStartParser(), 0);
    ASSERT_EQ(node.InitCapture(), 0);
    ASSERT_EQ(node.StartCapture(), 0);
    started = true;
  }
  // One 20 ms frame, or empty when none is buffered.
  std::vector<int16_t> Pull(int length = kFrame) {
    // One sample more than a frame, 961 samples or 1922 bytes, so that the length 1921 tried in
    // the size test still lies inside the buffer.
    std::vector<int16_t> out(static_cast<size_t>(kFrame / 2 + 1));
    uint32_t flags = 0;
    // Starts at -1 so that the check after the call proves FillBuffer wrote 0. This is expected of
    // refused and empty pulls too.
    int delay = -1;
    uint64_t t = 0;
    const int got = node.FillBuffer(reinterpret_cast<uint8_t*>(out.data()), length, &flags, &delay, t);
    EXPECT_EQ(delay, 0);
    // A pull that does not give the whole length becomes an empty vector, which is what the pull
    // loops stop on.
    out.resize(got == length ? static_cast<size_t>(length / 2) : 0);
    return out;
  }
  // Hands the node a block as the unit does.
  void Block(const std::vector<int16_t>& samples, int bytes = -1) {
    // bytes may differ from the samples given, for instance 1919 for 960 samples; -1 takes two
    // bytes a sample. The frame count handed on is samples.size() either way.
    AudioBufferList list;
    list.bufferCount = 1;
    list.buffers[0] = {1, static_cast<uint32_t>(bytes >= 0 ? bytes : static_cast<int>(samples.size() * 2)),
                       const_cast<int16_t*>(samples.data())};
    node.AUCallbackHandler(nullptr, nullptr, 1, static_cast<uint32_t>(samples.size()), &list, false);
  }
  // 960 bytes for a period of 480 frames, 1024 for 512.
  size_t PeriodBytes() const { return GetParam() * 2; }

  std::vector<int16_t> ramp;
  PX::CAudioUnitCapture node;
  bool started = false;
};

// Pulling after each period keeps less than a whole frame behind the first one, so the backlog
// rule drops nothing here. With 512 the first frame comes out of 2048 bytes, and the 128 left over
// must survive or the output would part from the ramp right there.
TEST_P(AudioUnitCaptureTest, FramesComeOutInOrderWhateverThePeriod) {
  Open();
  std::vector<int16_t> got;
  for (int period = 0; period < 40; ++period) {
    ASSERT_TRUE(vad::Step(1));
    for (std::vector<int16_t> f = Pull(); !f.empty(); f = Pull()) got.insert(got.end(), f.begin(), f.end());
  }
  // Evaluated left to right, so the division cuts to whole frames first: 40 * 1024 = 40960 bytes
  // make 21 frames, or 20160 samples, and 640 bytes stay in the ring. At 960 bytes a period it is
  // 20 frames, 19200 samples and no rest.
  const size_t whole = 40 * PeriodBytes() / kFrame * (kFrame / 2);
  ASSERT_EQ(got.size(), whole);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), ramp.begin()));
  EXPECT_EQ(node.GetDeviceBufSize(), static_cast<int>(40 * PeriodBytes() % kFrame));
}

TEST_P(AudioUnitCaptureTest, AFrameOfTheWrongSizeIsRefusedAndAShortRingGivesNothing) {
  Open();
  // Nothing is buffered yet, so an empty result alone could not tell a refusal from an empty ring;
  // the two log lines do.
  EXPECT_TRUE(Pull(1919).empty());
  EXPECT_TRUE(Pull(1921).empty());
  EXPECT_TRUE(logs.Contains("nLen 1919 is Not match 1920"));
  EXPECT_TRUE(logs.Contains("nLen 1921 is Not match 1920"));
  // The ring counts bytes, not samples. One byte short of a frame yields nothing, and the single
  // sample added afterwards brings it to 1921, enough for one frame.
  Block(std::vector<int16_t>(960, 5), 1919);
  EXPECT_EQ(node.GetDeviceBufSize(), 1919);
  EXPECT_TRUE(Pull().empty()) << "1919 buffered";
  Block(std::vector<int16_t>(1, 6));
  EXPECT_EQ(Pull().size(), 960u);
}

TEST_P(AudioUnitCaptureTest, TheFirstFrameDropsTheBacklogOnceInTheNodesLife) {
  Open();
  // Three frames arrive before the first pull.
  while (node.GetDeviceBufSize() < 3 * kFrame) ASSERT_TRUE(vad::Step(1));
  // 0 for period 480, where six periods make exactly 5760 bytes; 384 for 512, where six make 6144.
  // The size of 0 after the pull shows that such a partial frame is dropped along with the two
  // whole ones.
  const int extra = node.GetDeviceBufSize() - 3 * kFrame;
  const std::vector<int16_t> first = Pull();
  ASSERT_EQ(first.size(), 960u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), ramp.begin()));
  EXPECT_EQ(node.GetDeviceBufSize(), 0) << "the two frames behind it are dropped";
  EXPECT_TRUE(logs.Contains("FillBuffer rec_output_bytes: 0 RemainReadFreams:2 clear all"));
  EXPECT_TRUE(logs.Contains(" CALL rec send first audio frame"));
  (void)extra;
  // Later backlogs stay.
  while (node.GetDeviceBufSize() < 3 * kFrame) ASSERT_TRUE(vad::Step(1));
  const int backlog = node.GetDeviceBufSize();
  // At least three frames wait again, but the node has sent its first one, so this pull removes
  // 1920 bytes and keeps the rest: 5760 becomes 3840, 6144 becomes 4224.
  EXPECT_EQ(Pull().size(), 960u);
  EXPECT_EQ(node.GetDeviceBufSize(), backlog - kFrame);
}

// With eVoiceDispose on, a block enters the raw ring first and moves on to the record ring in
// 960-byte pieces. At period 512 the first block of 1024 bytes moves 960 and leaves 64; after
// eight blocks 7680 of 8192 bytes have moved and 512 wait. At 480 nothing is left waiting.
TEST_P(AudioUnitCaptureTest, VoiceChangingTakesTheRawRingIn960ByteSteps) {
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::CreateInstance();
  ASSERT_NE(observer, nullptr);
  ASSERT_EQ(observer->enable(PX::eVoiceDispose, true), 0);
  Open();
  for (int period = 1; period <= 8; ++period) {
    ASSERT_TRUE(vad::Step(1));
    const int arrived = static_cast<int>(PeriodBytes()) * period;
    EXPECT_EQ(node.RawRingBytes(), arrived % 960) << period << ": the remainder waits";
    EXPECT_EQ(node.GetDeviceBufSize(), arrived / 960 * 960) << period;
  }
  // The node is closed while the observer still exists, and started is cleared so that TearDown
  // does not close it a second time.
  node.StopCapture();
  node.UninitCapture();
  started = false;
  PX::CPYXODataObserver::DestroyInstance();
}

// A period of 480 frames is one 960-byte step and half a frame, so it divides evenly; 512 does
// not, and its remainders have to be carried over.
INSTANTIATE_TEST_SUITE_P(Periods, AudioUnitCaptureTest, ::testing::Values(480u, 512u));

class AudioUnitCaptureNodeTest : public nodes_test::DeviceLayerTest {};

// The hook runs inside InitCapture, on the thread that holds the node lock, and waits there for a
// block delivered by a second thread. A handler that waited for the lock could not finish before
// the hook gave up after ten seconds, and status would read timeout instead of ready.
TEST_F(AudioUnitCaptureNodeTest, ABlockArrivingWhileInitCaptureHoldsTheLockIsDroppedWithoutWaiting) {
  PX::CAudioUnitCapture node;
  std::vector<int16_t> block(480, 9);
  std::future_status status = std::future_status::deferred;
  // Declared outside the hook because the destructor of a future from std::async blocks until its
  // task ends. Inside, a handler stuck on the lock would hold the hook past its ten-second limit.
  std::future<void> done;
  // While InitCapture holds the node lock (inside the unit's initialisation), a device block arrives
  // on another thread.
  vad::RunBeforeOperation("AudioUnitInitialize", 1, [&] {
    done = std::async(std::launch::async, [&] {
      AudioBufferList list;
      list.bufferCount = 1;
      list.buffers[0] = {1, 960, block.data()};
      node.AUCallbackHandler(nullptr, nullptr, 1, 480, &list, false);
    });
    status = done.wait_for(std::chrono::seconds(10));
  });
  ASSERT_EQ(node.InitCapture(), 0);
  done.wait();
  EXPECT_EQ(status, std::future_status::ready) << "the block did not wait for the lock";
  EXPECT_EQ(node.BusyDrops(), 1u);
  EXPECT_EQ(node.GetDeviceBufSize(), 0);
  EXPECT_EQ(node.RawRingBytes(), 0);
  node.UninitCapture();
}

TEST_F(AudioUnitCaptureNodeTest, TheRawRingDropsItsOldestBytesAndRefusesBlocksLargerThanItself) {
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::CreateInstance();
  ASSERT_EQ(observer->enable(PX::eVoiceDispose, true), 0);
  PX::CAudioUnitCapture node;
  ASSERT_EQ(node.InitCapture(), 0);
  auto block = [&](const std::vector<int16_t>& s, int bytes) {
    AudioBufferList list;
    list.bufferCount = 1;
    list.buffers[0] = {1, static_cast<uint32_t>(bytes), const_cast<int16_t*>(s.data())};
    // The frame count stays at 1 while the byte size varies: the node goes by the size in the
    // buffer list.
    node.AUCallbackHandler(nullptr, nullptr, 1, 1, &list, false);
  };
  uint32_t flags;
  int delay;
  uint64_t t;
  std::vector<int16_t> frame(960);
  // The first frame of the node's life is behind it (its backlog rule is not what this is about).
  block(std::vector<int16_t>(960, 1), kFrame);
  ASSERT_EQ(node.FillBuffer(reinterpret_cast<uint8_t*>(frame.data()), kFrame, &flags, &delay, t), kFrame);
  const std::vector<int16_t> older(480, -7);
  block(older, 958);  // 958 bytes wait for the next 10 ms
  EXPECT_EQ(node.RawRingBytes(), 958);
  const std::vector<int16_t> full = nodes_test::Ramp(48000);
  // 96000 bytes are the whole capacity of the raw ring, so the 958 waiting bytes have to go. The
  // new block divides into 100 steps of 960 and moves on completely, which leaves the raw ring at
  // 0 and the record ring full.
  block(full, 96000);  // fills the ring: the 958 older bytes make room
  EXPECT_EQ(node.RawRingBytes(), 0);
  ASSERT_EQ(node.GetDeviceBufSize(), 96000);
  // Fifty frames drain the record ring. Equality with full also shows that none of the older -7
  // samples got through.
  std::vector<int16_t> got;
  while (node.FillBuffer(reinterpret_cast<uint8_t*>(frame.data()), kFrame, &flags, &delay, t) == kFrame)
    got.insert(got.end(), frame.begin(), frame.end());
  EXPECT_EQ(got, full) << "what was unread was never overwritten";
  const std::vector<int16_t> huge(48001, 3);
  // Two bytes above the capacity, so dropping old bytes could not make room. The block is refused
  // whole and counted, and both rings stay empty.
  block(huge, 96002);
  EXPECT_EQ(node.RefusedBlocks(), 1u);
  EXPECT_EQ(node.RawRingBytes(), 0);
  EXPECT_EQ(node.GetDeviceBufSize(), 0);
  node.UninitCapture();
  PX::CPYXODataObserver::DestroyInstance();
}

TEST_F(AudioUnitCaptureNodeTest, AFullRecordRingDropsItsOldestBytes) {
  PX::CAudioUnitCapture node;
  ASSERT_EQ(node.InitCapture(), 0);
  std::vector<int16_t> all;
  // A hundred blocks of 960 bytes fill the record ring's 96000; the 101st pushes out the oldest
  // 960 bytes.
  for (int i = 0; i < 101; ++i) {
    std::vector<int16_t> b(480, static_cast<int16_t>(i + 1));
    AudioBufferList list;
    list.bufferCount = 1;
    list.buffers[0] = {1, 960, b.data()};
    node.AUCallbackHandler(nullptr, nullptr, 1, 480, &list, false);
    all.insert(all.end(), b.begin(), b.end());
  }
  EXPECT_EQ(node.GetDeviceBufSize(), 96000);
  EXPECT_TRUE(logs.Contains("!!! poslook, WriteRecordData rec rw:0 rr:96000"));
  std::vector<int16_t> frame(960);
  uint32_t flags;
  int delay;
  uint64_t t;
  ASSERT_EQ(node.FillBuffer(reinterpret_cast<uint8_t*>(frame.data()), kFrame, &flags, &delay, t), kFrame);
  // Blocks carry their number, starting at 1, as sample value, so a 2 at the front means that
  // exactly one block was evicted.
  EXPECT_EQ(frame[0], 2) << "the first block went";
  node.UninitCapture();
}

TEST_F(AudioUnitCaptureNodeTest, DeviceFaceVolumeAndTypes) {
  PX::CAudioUnitCapture node;
  // A volume above 65535 is clamped, not refused: the call returns 0 and the value reads back as
  // 65535.
  EXPECT_EQ(node.OnVolLinear(70000), 0);
  uint32_t v = 0;
  EXPECT_EQ(node.GetVolLinear(&v), 0);
  EXPECT_EQ(v, 65535u);
  EXPECT_EQ(node.OnVolLinear(32768), 0);
  EXPECT_EQ(node.GetVolLinear(&v), 0);
  EXPECT_EQ(v, 32768u);
  EXPECT_EQ(node.GetVolLinear(nullptr), PX::kFWErrInvalidArgument);
  // Half the gain halves the samples, truncated toward zero.
  PX::CRefPtr<PX::CDatBuf> buf = nodes_test::MakeBuffer({1001, -1001, 32767, -32768});
  node.ApplyDigitalGain(buf.get());
  // -1001 tells truncation from an arithmetic right shift, which would round down to -501.
  EXPECT_EQ(nodes_test::SamplesOf(buf.get()), (std::vector<int16_t>{500, -500, 16383, -16384}));

  int count = 0;
  EXPECT_EQ(node.GetDevCnt(&count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(node.GetDevCnt(nullptr), PX::kFWErrInvalidArgument);
  char name[64], id[16];
  EXPECT_EQ(node.GetDevName(0, name, 64, id, 16), 0);
  EXPECT_STREQ(name, vad::kDefaultInputName);
  EXPECT_EQ(node.SelDev(-1), -1);
  // count is 1 here and so the first index too many. Index 0 is accepted below and puts the
  // microphone's id into the shared unit, not just into the node.
  EXPECT_EQ(node.SelDev(count), -1);
  EXPECT_TRUE(logs.Contains("CAudioUnitCapture::SelDev -- index(1) is out of range(1)"));
  EXPECT_EQ(node.SelDev(0), 0);
  EXPECT_EQ(Unit().GetRecordingAudioDeviceID(), Mic());
  int sel = -1;
  EXPECT_EQ(node.GetSelDev(&sel), 0);
  EXPECT_EQ(sel, 0);
  bool boost = true;
  EXPECT_EQ(node.GetDevMicBoost(&boost), 0);
  EXPECT_FALSE(boost);
  EXPECT_EQ(node.GetDevMicBoost(nullptr), PX::kFWErrInvalidArgument);

  PX::CParStrmType* type = nullptr;
  EXPECT_EQ(node.GetOutputType(1, 0, &type), PX::kFWErrInvalidArgument);
  ASSERT_EQ(node.GetOutputType(0, 7, &type), 0) << "the index is not looked at";
  EXPECT_EQ(type->GetDetails()->nSampleRate, 48000);
  EXPECT_EQ(type->GetDetails()->nChannels, 1);
  // GetOutputType hands out a reference that the caller has to release.
  type->Release();
  // A missing type is accepted; a stereo one is not, as the node delivers mono.
  EXPECT_EQ(node.CheckType(nullptr), 0);
  EXPECT_EQ(node.CheckType(nodes_test::PcmType(48000, 1).get()), 0);
  EXPECT_EQ(node.CheckType(nodes_test::PcmType(48000, 2).get()), -1);
  EXPECT_EQ(node.SetOutputFormat(16000, 2), 0) << "no effect";
  EXPECT_STREQ(node.GetParserName(), "AudioUnitCapture");
  EXPECT_EQ(node.GetCaptureSrcType(), 1);
}

TEST_F(AudioUnitCaptureNodeTest, TheNodesDeviceFailuresSetTheirBits) {
  PX::CAudioUnitCapture node;
  // Failures are armed for a single call, so repeating InitCapture and StartCapture on the same
  // node succeeds and shows that a failed attempt leaves it usable.
  vad::FailOperation("AudioComponentInstanceNew", -1, 1);
  EXPECT_EQ(node.InitCapture(), -1);
  EXPECT_TRUE(nodes_test::ErrorBit(21));
  ASSERT_EQ(node.InitCapture(), 0);
  vad::FailOperation("AudioOutputUnitStart", -2, 1);
  EXPECT_NE(node.StartCapture(), 0);
  EXPECT_TRUE(nodes_test::ErrorBit(23));
  // The -1 in the text is what the unit's StartRecording returns on failure, not the scripted
  // status -2.
  EXPECT_TRUE(logs.Contains("[ERROR][AUCap][StartCapture] AudioOutputUnitStart Failed: -1."));
  ASSERT_EQ(node.StartCapture(), 0);
  vad::FailOperation("AudioOutputUnitStop", -3, 1);
  EXPECT_NE(node.StopCapture(), 0);
  EXPECT_TRUE(nodes_test::ErrorBit(24));
  node.UninitCapture();
}

// A node that stops or goes is never called again, even while the unit keeps running for playout.
TEST_F(AudioUnitCaptureNodeTest, AStoppedOrDestroyedNodeIsNeverCalled) {
  nodes_test::BlockDelegate rnd;
  Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowRender, &rnd);
  {
    PX::CAudioUnitCapture node;
    nodes_test::RecordingSink sink(48000, 1);
    PX::CTopo topo;
    topo.Init();
    ASSERT_EQ(topo.Link(topo.AddParser(&node), topo.AddParser(&sink), nullptr, 0), 0);
    ASSERT_EQ(topo.Start(), 0);
    EXPECT_TRUE(Unit().IsDelegate(PyxoAudioUnitDataFlowCapture, &node));
    // The unit is started some time after topo.Start returns, so the test waits for it instead of
    // looking once.
    ASSERT_TRUE(nodes_test::WaitFor([&] { return Unit().IsRecording(); }))
        << "the capture thread started the unit";
    // Playout keeps the shared unit running after capture has stopped, which is when a delegate
    // left behind would still be called.
    ASSERT_EQ(Unit().StartPlayout(), 0);
    ASSERT_TRUE(vad::Step(4));
    ASSERT_TRUE(sink.WaitCount(1));
    topo.Stop();
    EXPECT_TRUE(Unit().IsDelegate(PyxoAudioUnitDataFlowCapture, nullptr)) << "withdrawn at the stop";
    topo.Uninit();
  }
  // Destroyed while the unit records and plays on: the sanitizer sees any call into it.
  auto node = std::make_unique<PX::CAudioUnitCapture>();
  ASSERT_EQ(node->BeforeStartParser(), 0);
  ASSERT_EQ(node->InitCapture(), 0);
  ASSERT_EQ(node->StartCapture(), 0);
  ASSERT_TRUE(vad::Step(2));
  EXPECT_EQ(node->GetDeviceBufSize(), 1920);
  // Neither StopCapture nor UninitCapture comes first: the destructor alone has to withdraw the
  // delegate from a unit that is recording.
  node.reset();
  EXPECT_TRUE(Unit().IsDelegate(PyxoAudioUnitDataFlowCapture, nullptr));
  const int rendered = rnd.Calls();
  ASSERT_TRUE(vad::Step(4));
  EXPECT_EQ(rnd.Calls(), rendered + 4) << "the unit plays on";
}

}  // namespace
