/*
 * Tests the render base against a device kept in memory, whose playback the tests advance by hand.
 * Frames pushed into the node go through its queue to the device, and the tests wait for device
 * conditions or node states before they check results. They cover volume, accepted types, the
 * padding and draining at the end of a stream, silence on underrun, the clock, queue overflow,
 * pull mode, format changes and volume dumps. Most sizes are in bytes of 16 kHz mono 16-bit audio,
 * where 20 ms is 640 bytes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/observer/volume_manager.h"
#include "engine/parser/par_ctx.h"
#include "engineos/full_path.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/aud_rnd_base.h"
#include "nodes/support/device_test_nodes.h"
#include "nodes/support/pcm_toy_nodes.h"
#include "nodes/support/render_test_nodes.h"
#include "support/command_output.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using nodes_test::MakeBuffer;
using nodes_test::MemoryRender;

constexpr int kRate = 16000;
constexpr int kFrame = 640;             // bytes of 20 ms at 16 kHz mono
// The fill level the node defends: it pads a short stream above this before the start, and feeds
// silence when a running device falls below it.
constexpr int kFamine = 3 * kFrame;     // 60 ms
constexpr int64_t kFrameTime = 200000;  // 20 ms in 100 ns

std::vector<int16_t> FrameOf(int16_t value) { return std::vector<int16_t>(kFrame / 2, value); }

// A render node on its own graph context, with a 16 kHz mono input and the node-event recorder.
struct Render {
  // The context and the listener are in place before the input type and mode are set, so the node
  // has both from its first start.
  explicit Render(int capacity, int mode = PX::STREAM_MODE_PUSH) : rnd(capacity), famine(&rnd) {
    rnd.SetCtx(&ctx);
    ctx.InstallParserEventListener(PX::CAudRndBase::kNodeEventFamine, &famine);
    rnd.SetInputType(0, nodes_test::PcmType(kRate, 1).get());
    rnd.SetInputStreamMode(0, mode);
  }
  ~Render() {
    // The node is stopped and detached here, before any member is destroyed. A test may have
    // stopped it already, so these calls have to bear repeating.
    rnd.StopParser();
    rnd.BeforeStopParser();
    rnd.SetCtx(nullptr);
  }
  // The index sets the timestamp: index 3 starts at 600000, which is 60 ms.
  void Push(int16_t value, int index) {
    rnd.ProcessInput(0, MakeBuffer(FrameOf(value), index * kFrameTime).get());
  }
  void PushEos() { rnd.ProcessInput(0, MakeBuffer({}, 0, 0x2).get()); }
  bool WaitState(int state) {
    return nodes_test::WaitFor([&] { return rnd.GetState() == state; });
  }

  kyz_test::FakeEngineClock clock;
  kyz_test::EngineLogCapture logs;
  // Declared before rnd so that it is destroyed after it. The recorder follows rnd because it is
  // built from its address.
  PX::CParCtx ctx;
  MemoryRender rnd;
  nodes_test::FamineRecorder famine;
};

TEST(AudRndBaseTest, VolumeTableAndItsRoundTrip) {
  EXPECT_FLOAT_EQ(PX::Myvolumes[1], 0.032734f);
  EXPECT_FLOAT_EQ(PX::Myvolumes[101], 1.013911f);
  EXPECT_FLOAT_EQ(PX::Myvolumes[200], 3.981072f);
  EXPECT_EQ(PX::Myvolumes[0], 0.0f);
  for (int i = 1; i <= 200; ++i) {
    // Steps are 0.3 dB up to 100 and 0.12 dB above, with gain 1 at 100. Entry 1 is 99 steps down,
    // -29.7 dB or 0.032734; entry 200 is 100 steps up, +12 dB or 3.981072.
    const double step = i <= 100 ? 0.3 : 0.12;
    const double want = std::round(std::pow(10.0, step * (i - 100) / 20.0) * 1e6) / 1e6;
    EXPECT_NEAR(PX::Myvolumes[i], want, 1e-6) << i;
    // Strict growth means no two volumes share a gain, so a gain stands for one volume only.
    EXPECT_GT(PX::Myvolumes[i], PX::Myvolumes[i - 1]) << i;
  }
  MemoryRender rnd(6400);
  for (uint32_t v = 0; v <= 200; ++v) {
    EXPECT_EQ(rnd.SetDevVol(v), 0);
    uint32_t back = 999;
    EXPECT_EQ(rnd.GetDevVol(&back), 0);
    EXPECT_EQ(back, v);
  }
  uint32_t back = 0;
  rnd.SetDevVol(300);
  rnd.GetDevVol(&back);
  EXPECT_EQ(back, 200u);
  // As unsigned this is 4294967291, which a plain upper clamp would turn into 200.
  rnd.SetDevVol(static_cast<uint32_t>(-5));
  rnd.GetDevVol(&back);
  EXPECT_EQ(back, 0u) << "a negative volume counts as 0";
  EXPECT_EQ(rnd.GetDevVol(nullptr), -1);
}

// Products are cut toward zero and then clipped to 16 bits. At gain 3.981072, 1 becomes 3, 8230
// becomes 32764, and 8231 would be 32768 and is clipped to 32767, while -8231 still fits as
// -32768.
TEST(AudRndBaseTest, VolumeGainsAndClipsTheSamples) {
  const std::vector<int16_t> in = {0, 1, -1, 1000, -1000, 8230, 8231, -8231, 20000, -20000, 32767, -32768};
  struct Case {
    uint32_t volume;
    std::vector<int16_t> out;
  };
  const std::vector<Case> cases = {
      {100, in},
      {0, std::vector<int16_t>(in.size(), 0)},
      {200, {0, 3, -3, 3981, -3981, 32764, 32767, -32768, 32767, -32768, 32767, -32768}},
  };
  MemoryRender rnd(6400);
  rnd.SetInputType(0, nodes_test::PcmType(kRate, 1).get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    rnd.SetDevVol(c.volume);
    // A new buffer for each case, because the gain is applied in place.
    PX::CRefPtr<PX::CDatBuf> buf = MakeBuffer(in);
    EXPECT_EQ(rnd.ApplyDigitalGain(buf.get()), 0);
    EXPECT_EQ(nodes_test::SamplesOf(buf.get()), c.out);
  }
  EXPECT_EQ(rnd.ApplyDigitalGain(nullptr), -1);
  rnd.SetInputType(0, nullptr);
  EXPECT_EQ(rnd.ApplyDigitalGain(MakeBuffer(in).get()), -1) << "no input type";
}

TEST(AudRndBaseTest, TypesModesAndBufferNeeds) {
  MemoryRender rnd(6400);
  PX::CParStrmType* t = nullptr;
  EXPECT_EQ(rnd.GetInputType(0, 10, &t), PX::kParNoMoreEntries);
  EXPECT_EQ(rnd.GetInputType(0, -1, &t), PX::kParNoMoreEntries);
  EXPECT_EQ(rnd.GetInputType(1, 0, &t), PX::kFWErrInvalidArgument);
  ASSERT_EQ(rnd.GetInputType(0, 9, &t), 0);
  EXPECT_EQ(t->GetDetails()->nSampleRate, 48000);
  EXPECT_EQ(t->GetDetails()->nChannels, 2);
  EXPECT_EQ(t->GetDuration(), 200000);
  // GetInputType hands out a reference that the caller has to give back.
  t->Release();

  struct ModeCase {
    int pin, index, answer, mode;
  };
  for (const ModeCase& c : {ModeCase{0, 0, 0, 2}, ModeCase{0, 1, 0, 1}, ModeCase{0, 2, 3, 0},
                            ModeCase{1, 0, PX::kFWErrInvalidArgument, -7}}) {
    // The -7 shows which calls write the mode: a wrong pin leaves it alone, while index 2 answers
    // 3 and still sets it to 0.
    int mode = -7;
    EXPECT_EQ(rnd.GetInputStreamMode(c.pin, c.index, &mode), c.answer) << c.index;
    EXPECT_EQ(mode, c.mode) << c.index;
  }
  EXPECT_EQ(rnd.GetInputStreamMode(0, 0, nullptr), PX::kFWErrInvalidArgument);
  EXPECT_EQ(rnd.SetInputStreamMode(1, 1), PX::kFWErrInvalidArgument);
  EXPECT_EQ(rnd.GetParserFlags(), 38);

  EXPECT_EQ(rnd.SetInputType(0, nodes_test::PcmType(11025, 1).get()), -1);
  EXPECT_EQ(rnd.SetInputType(0, nodes_test::PcmType(44100, 2).get()), 0);
  PX::CParStrmType* opus = nullptr;
  PX::CParStrmType::CreateAudio(&opus, PX::TYPE_OPUS, 48000, 1, 16, 200000, 32000);
  EXPECT_EQ(rnd.SetInputType(0, opus), -1) << "PCM only";
  opus->Release();
  EXPECT_EQ(rnd.SetInputType(1, nullptr), PX::kFWErrInvalidArgument);

  rnd.SetInputType(0, nodes_test::PcmType(kRate, 1).get());
  PX::ParBufReq_t req{};
  EXPECT_EQ(rnd.GetInputBufReq(0, &req), 0);
  // One second is 32000 bytes and the device holds 6400 of them. The remaining 25600 bytes,
  // rounded up to whole 640-byte buffers, make 40.
  EXPECT_EQ(req.nCount, (640 + 32000 - 6400 - 1) / 640);
  EXPECT_EQ(req.nSize, 640);
  EXPECT_EQ(req.nReserved, 2);
  rnd.SetCapacity(64000);
  rnd.GetInputBufReq(0, &req);
  EXPECT_EQ(req.nCount, 1) << "a device that holds a second needs one buffer";
  EXPECT_EQ(rnd.GetInputBufReq(1, &req), PX::kFWErrInvalidArgument);
  EXPECT_EQ(rnd.GetInputStrmId(0, nullptr), -1);
  EXPECT_EQ(rnd.SetInputStrmId(0, nullptr), -1);
}

// Two frames are 1280 bytes, below the 1920 the device needs, so without padding at the end of the
// stream it would not start. The stream must come out unchanged, followed by zeros only.
TEST(AudRndBaseTest, AShortPushedStreamIsPaddedPlayedAndStops) {
  Render r(6400);
  ASSERT_EQ(r.rnd.StartParser(), 0);
  r.Push(1111, 0);
  r.Push(2222, 1);
  r.PushEos();
  ASSERT_TRUE(r.rnd.WaitDevice([](const MemoryRender::Device& d) { return d.started; }));
  EXPECT_GT(r.rnd.Snapshot().buffered, kFamine) << "padded above 60 ms before the start";
  // Plays one frame at a time and waits until the node has topped the device up or stopped it. The
  // bound of 20 ends the loop if the node never stops.
  for (int i = 0; i < 20 && r.rnd.GetState() != PX::AUDRND_STATE_STOPPED; ++i) {
    r.rnd.Play(kFrame);
    ASSERT_TRUE(
        r.rnd.WaitDevice([&](const MemoryRender::Device& d) { return d.buffered > kFamine || !d.started; }));
  }
  ASSERT_TRUE(r.WaitState(PX::AUDRND_STATE_STOPPED));
  ASSERT_TRUE(nodes_test::WaitFor([&] { return r.rnd.IsExited(); }));
  const MemoryRender::Device d = r.rnd.Snapshot();
  EXPECT_FALSE(d.started);
  EXPECT_EQ(r.rnd.stops, 1);
  // More than the device holds, so everything still buffered moves into played and the whole
  // output can be compared.
  r.rnd.Play(1 << 20);
  std::vector<int16_t> want = FrameOf(1111);
  const std::vector<int16_t> second = FrameOf(2222);
  want.insert(want.end(), second.begin(), second.end());
  const std::vector<int16_t> played = r.rnd.Snapshot().played;
  // At least 960 samples of silence, 60 ms, must follow the two frames.
  ASSERT_GE(played.size(), want.size() + kFamine / 2);
  EXPECT_EQ(std::vector<int16_t>(played.begin(), played.begin() + static_cast<long>(want.size())), want);
  for (size_t i = want.size(); i < played.size(); ++i) ASSERT_EQ(played[i], 0) << i;
  EXPECT_TRUE(r.logs.Contains("EOS Silence Padding"));
  EXPECT_TRUE(r.logs.Contains("State Change [STARTED  -> STOPPING]"));
  EXPECT_EQ(r.rnd.StopParser(), 0);
  EXPECT_EQ(r.rnd.uninits, 1);
  EXPECT_FALSE(r.rnd.IsDevStarted());
}

TEST(AudRndBaseTest, FamineSilenceGoesOneFrameAtATimeAfterTheDeficit) {
  Render r(6400);
  ASSERT_EQ(r.rnd.StartParser(), 0);
  // Four frames are 2560 bytes, enough to pass the 1920 threshold and start the device without
  // silence.
  for (int i = 0; i < 4; ++i) r.Push(static_cast<int16_t>(100 + i), i);
  ASSERT_TRUE(
      r.rnd.WaitDevice([](const MemoryRender::Device& d) { return d.started && d.written == 4 * kFrame; }));
  EXPECT_TRUE(r.famine.Entries().empty());
  const size_t writesBefore = r.rnd.Snapshot().writes.size();
  // Leaves 640 bytes, so the first event reports a deficit of 1280. One silence frame later the
  // device holds 1280 and the deficit is 640. The second frame reaches 1920, which is no longer a
  // famine, so there is no third event.
  r.rnd.Play(3 * kFrame);  // 20 ms left in the device
  ASSERT_TRUE(r.rnd.WaitDevice([](const MemoryRender::Device& d) { return d.buffered >= kFamine; }));
  const std::vector<nodes_test::FamineRecorder::Entry> e = r.famine.Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].event, 1u);
  EXPECT_EQ(e[0].deficit, kFamine - kFrame);
  EXPECT_EQ(e[0].buffered, kFrame) << "reported before the silence";
  EXPECT_EQ(e[1].deficit, kFamine - 2 * kFrame);
  EXPECT_EQ(e[1].buffered, 2 * kFrame);
  const MemoryRender::Device d = r.rnd.Snapshot();
  EXPECT_EQ(d.writes.size(), writesBefore + 2);
  EXPECT_EQ(d.writes.back(), kFrame) << "one frame at a time";
  // The break time grows after each silence frame has gone to the device.
  PX::AudRndStat_t stat{};
  EXPECT_TRUE(nodes_test::WaitFor([&] {
    r.rnd.GetStat(&stat);
    return stat.nBreakTime >= static_cast<uint32_t>(2 * kFrameTime);
  }));
  // Two silence frames of 20 ms add up to 400000 units of 100 ns.
  EXPECT_EQ(stat.nBreakTime, static_cast<uint32_t>(2 * kFrameTime));
  EXPECT_EQ(stat.nSampleRate, kRate);
  EXPECT_EQ(stat.nChannels, 1);
  EXPECT_EQ(stat.nBitsPerSample, 16);
  EXPECT_TRUE(r.logs.Contains("[INFO] CAudRndBase: Push Mode Break"));
}

// The clock is the stream time written minus what the device still holds, and it keeps its last
// value when that would be lower. The node is not started here, so the test alone writes and
// plays, and each reading is exact.
TEST(AudRndBaseTest, ClockNeverRunsBack) {
  Render r(6400);
  r.rnd.CreateSilence();
  std::vector<int64_t> clocks;
  auto read = [&] {
    int64_t t = -1;
    EXPECT_EQ(r.rnd.GetClockTime(&t, nullptr), 0);
    clocks.push_back(t);
  };
  for (int i = 0; i < 3; ++i) r.rnd.WriteBuffer(MakeBuffer(FrameOf(5), i * kFrameTime).get());
  read();  // 60 ms written, all still in the device
  r.rnd.Play(kFrame);
  read();  // 20 ms played
  // 60 ms are written, 40 are in the device and 40 are added, so the plain result would be -20 ms.
  // The clock stays at 20.
  r.rnd.SetExtraBuffered(2 * kFrame);
  read();  // the device re-buffers: would go back 40 ms
  r.rnd.WriteSilenceFrame(false);
  read();
  // With the silence 80 ms are written and only the extra 40 count as buffered, so the clock moves
  // to 40 ms. Taking the extra away brings it to 80.
  r.rnd.Play(3 * kFrame);
  read();
  r.rnd.SetExtraBuffered(0);
  read();
  // This frame ends at 80 ms and is still entirely in the device, which alone would give 60 ms.
  // Silence has already carried the clock to 80, so it holds there.
  r.rnd.WriteBuffer(MakeBuffer(FrameOf(5), 3 * kFrameTime).get());  // stream data after silence
  read();
  EXPECT_EQ(clocks, (std::vector<int64_t>{0, kFrameTime, kFrameTime, kFrameTime, 2 * kFrameTime,
                                          4 * kFrameTime, 4 * kFrameTime}));
  EXPECT_EQ(r.rnd.GetClockTime(nullptr, nullptr), PX::kFWErrNullPointer);
}

TEST(AudRndBaseTest, NothingIsTakenAfterAnEndOfStreamUntilTheNextStart) {
  Render r(6400);
  ASSERT_EQ(r.rnd.StartParser(), 0);
  r.Push(7, 0);
  r.PushEos();
  for (int i = 1; i <= 5; ++i) r.Push(99, i);  // dropped
  // The end of the stream starts the device at once, the frame padded with silence to the prefill.
  ASSERT_TRUE(r.rnd.WaitDevice([](const MemoryRender::Device& d) { return d.started; }));
  // Once the frame has played only padding is left: the node drains, stops the device and ends.
  r.rnd.Play(1 << 20);
  ASSERT_TRUE(r.WaitState(PX::AUDRND_STATE_STOPPED));
  EXPECT_FALSE(r.rnd.Snapshot().started);
  // Plays out any padding still in the device, so drained is the complete output of the first run
  // and a fixed base for the second.
  r.rnd.Play(1 << 20);
  const std::vector<int16_t> drained = r.rnd.Snapshot().played;
  ASSERT_GT(drained.size(), static_cast<size_t>(kFrame / 2));
  for (size_t i = 0; i < drained.size(); ++i) ASSERT_EQ(drained[i], i < kFrame / 2 ? 7 : 0) << i;
  ASSERT_EQ(r.rnd.StopParser(), 0);

  // The device's byte count runs on across starts, so the second run is measured from here.
  const int64_t written = r.rnd.Snapshot().written;
  ASSERT_EQ(r.rnd.StartParser(), 0);
  for (int i = 0; i < 4; ++i) r.Push(55, i);
  ASSERT_TRUE(
      r.rnd.WaitDevice([&](const MemoryRender::Device& d) { return d.written == written + 4 * kFrame; }));
  r.rnd.Play(1 << 20);
  const std::vector<int16_t> played = r.rnd.Snapshot().played;
  // Exactly four frames more: neither the five dropped frames nor leftover silence may appear in
  // the second run.
  ASSERT_EQ(played.size(), drained.size() + 4 * kFrame / 2);
  for (size_t i = drained.size(); i < played.size(); ++i)
    ASSERT_EQ(played[i], 55) << "the next start takes input again: " << i;
}

TEST(AudRndBaseTest, APushQueueOfTwoSecondsDropsItsOldestFrames) {
  Render r(5 * kFrame);
  ASSERT_EQ(r.rnd.StartParser(), 0);
  for (int i = 0; i < 5; ++i) r.Push(static_cast<int16_t>(i), i);
  // The device has to be full before the next pushes. A frame it could still take would leave the
  // queue and change the drop count.
  ASSERT_TRUE(r.rnd.WaitDevice([](const MemoryRender::Device& d) { return d.written == 5 * kFrame; }));
  // 200 frames are pushed and two seconds hold 100, so frames 5 to 104 are dropped and 105 to 204
  // remain.
  for (int i = 5; i < 205; ++i) r.Push(static_cast<int16_t>(i), i);  // the device is full
  EXPECT_EQ(r.rnd.GetQueueDropCount(), 100u);
  EXPECT_TRUE(r.logs.Contains("push queue holds 2 s, oldest frame dropped (1)"));
  // Makes room in the device, so the queue can drain into it.
  r.rnd.SetCapacity(1 << 20);
  ASSERT_TRUE(r.rnd.WaitDevice([](const MemoryRender::Device& d) { return d.written >= 105 * kFrame; }));
  r.rnd.Play(105 * kFrame);
  const std::vector<int16_t> played = r.rnd.Snapshot().played;
  ASSERT_EQ(played.size(), 105u * kFrame / 2);
  for (int f = 0; f < 105; ++f) {
    // The first five frames reached the device before the overflow. After them the numbering jumps
    // by 100: position 5 holds frame 105.
    const int16_t want = static_cast<int16_t>(f < 5 ? f : f + 100);
    ASSERT_EQ(played[static_cast<size_t>(f) * kFrame / 2], want) << f;
  }
}

// Counts the play-started signal.
struct PlayStartedProbe : sigslot::has_slots<> {
  void OnPlayStarted() { ++count; }
  // Atomic, so the test can poll the count while the signal is raised on another thread.
  std::atomic<int> count{0};
};

TEST(AudRndBaseTest, PullModeOpensTheDeviceAfterTheStartAndSignalsPlayOnce) {
  Render r(6400, PX::STREAM_MODE_PULL);
  PlayStartedProbe probe;
  r.rnd.m_sigPlayStarted.connect(&probe, &PlayStartedProbe::OnPlayStarted);
  EXPECT_EQ(r.rnd.StartParser(), 0);
  EXPECT_EQ(r.rnd.inits, 0) << "pull mode opens the device after the start";
  EXPECT_EQ(r.rnd.AfterStartParser(), 0);
  EXPECT_EQ(r.rnd.inits, 1);
  ASSERT_TRUE(r.WaitState(PX::AUDRND_STATE_STARTED));
  ASSERT_TRUE(r.rnd.WaitDevice([](const MemoryRender::Device& d) { return d.started; }));
  // Three render events, yet the play-started signal must come once.
  for (int i = 0; i < 3; ++i) r.rnd.GetRndEvent()->Release();
  ASSERT_TRUE(nodes_test::WaitFor([&] { return probe.count == 1; }));
  // A non-null marker that is not dereferenced. It shows that the failing call sets the pointer to
  // null.
  PX::CDatBuf* buf = reinterpret_cast<PX::CDatBuf*>(1);
  EXPECT_EQ(r.rnd.PullNextFrame(&buf), -1) << "no vertex";
  EXPECT_EQ(buf, nullptr);
  // In pull mode this call already stops and closes the device, so StopParser afterwards must not
  // close it a second time.
  EXPECT_EQ(r.rnd.BeforeStopParser(), 0);
  EXPECT_EQ(r.rnd.GetState(), PX::AUDRND_STATE_STOPPED);
  EXPECT_EQ(r.rnd.stops, 1);
  EXPECT_EQ(r.rnd.uninits, 1);
  EXPECT_EQ(probe.count, 1);
  EXPECT_EQ(r.rnd.StopParser(), 0);
  EXPECT_EQ(r.rnd.uninits, 1);
}

TEST(AudRndBaseTest, AFormatChangeReopensTheDeviceInTheNewFormat) {
  Render r(1 << 16);
  EXPECT_EQ(r.rnd.HandleFormatChange(), -1) << "nothing pending";
  EXPECT_EQ(r.rnd.SetInputFormat(kRate, 1), 0);
  EXPECT_EQ(r.rnd.HandleFormatChange(), -1) << "the current format is no change";
  PX::CRefPtr<PX::CDatBuf> announce = MakeBuffer(FrameOf(1), 0, 0x80);
  // The announcing buffer carries the new type itself. The node keeps it pending, and CurrentType
  // changes only in HandleFormatChange.
  announce->SetStrmType(nodes_test::PcmType(48000, 2).get());
  r.rnd.ProcessInput(0, announce.get());
  EXPECT_EQ(r.rnd.CurrentType()->GetSampleRate(), kRate) << "pending until the platform node applies it";
  EXPECT_EQ(r.rnd.HandleFormatChange(), 0);
  EXPECT_EQ(r.rnd.CurrentType()->GetSampleRate(), 48000);
  EXPECT_EQ(r.rnd.CurrentType()->GetChannels(), 2);
  EXPECT_EQ(r.rnd.stops, 1);
  EXPECT_EQ(r.rnd.uninits, 1);
  EXPECT_EQ(r.rnd.inits, 1);
  EXPECT_EQ(r.rnd.starts, 1);
  const MemoryRender::Device d = r.rnd.Snapshot();
  // 20 ms of 48 kHz stereo is 3840 bytes. Three frames would be exactly 60 ms, so it takes a
  // fourth to get past it.
  EXPECT_EQ(d.written, 4 * 3840) << "silence prerolled past 60 ms of the new format";
  EXPECT_EQ(r.rnd.HandleFormatChange(), -1) << "applied once";
  PX::AudRndStat_t stat{};
  r.rnd.GetStat(&stat);
  EXPECT_EQ(stat.nSampleRate, 48000);
  EXPECT_EQ(stat.nChannels, 2);
}

// Points the documents folder at a temporary directory holding the switch file, so dumps land
// there. TearDown resets the developer setting and the environment variable, which would otherwise
// reach later tests.
class VolumeDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = kyz_test::TempPath("voldump");
    docs_ = home_ + "/Documents";
    kyz_test::RunCommand("rm -rf " + home_ + " && mkdir -p " + docs_);
    setenv("XDG_DOCUMENTS_DIR", docs_.c_str(), 1);
    std::ofstream(docs_ + "/dumpvol.config") << "";
  }
  void TearDown() override {
    PX::SetDeveloperDumpEnabled(false);
    unsetenv("XDG_DOCUMENTS_DIR");
    kyz_test::RunCommand("rm -rf " + home_);
  }
  int64_t Size(const std::string& name) {
    struct stat st;
    // -1 means the file does not exist, which keeps it apart from an empty dump of size 0.
    return stat((docs_ + "/PYXO_DBG_DUMP/" + name).c_str(), &st) == 0 ? st.st_size : -1;
  }
  std::string home_, docs_;
};

TEST_F(VolumeDumpTest, DumpsOnlyWithTheDeveloperSettingAndUpToItsLimit) {
  const std::string before = "beforeVolAdjust_48000_2.pcm";
  const std::string after = "afterVolAdjust_48000_2.pcm";
  {
    // In pull mode StartParser does not open the device, so the only samples to dump are those the
    // test passes to ApplyDigitalGain.
    Render r(6400, PX::STREAM_MODE_PULL);
    r.rnd.SetInputType(0, nodes_test::PcmType(48000, 2).get());
    ASSERT_EQ(r.rnd.StartParser(), 0);
    r.rnd.ApplyDigitalGain(MakeBuffer(std::vector<int16_t>(1920, 9)).get());
    r.rnd.StopParser();
    EXPECT_EQ(Size(before), -1) << "the switch file alone records nothing";
  }
  PX::SetDeveloperDumpEnabled(true);
  Render r(6400, PX::STREAM_MODE_PULL);
  r.rnd.SetInputType(0, nodes_test::PcmType(48000, 2).get());
  // Volume 0 makes the two dumps differ: the samples of 9 go in before the gain, and zeros come
  // out after it.
  r.rnd.SetDevVol(0);
  ASSERT_EQ(r.rnd.StartParser(), 0);
  PX::CRefPtr<PX::CDatBuf> frame = MakeBuffer(std::vector<int16_t>(1920, 9));
  r.rnd.ApplyDigitalGain(frame.get());
  // The sizes are read only after the stop, when the node has finished with the dump.
  r.rnd.StopParser();
  EXPECT_EQ(Size(before), 3840);
  EXPECT_EQ(Size(after), 3840);
  std::ifstream a(docs_ + "/PYXO_DBG_DUMP/" + after, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string(3840, '\0')) << "after the volume";

  ASSERT_EQ(r.rnd.StartParser(), 0);
  // Ten buffers more than the limit holds. The expected size is rounded down to whole buffers,
  // since one that would cross the limit is not written in part: a limit of 10000 would end at
  // 7680.
  const int64_t frames = PX::CAudRndBase::kVolumeDumpMaxBytes / 3840 + 10;
  for (int64_t i = 0; i < frames; ++i)
    r.rnd.ApplyDigitalGain(MakeBuffer(std::vector<int16_t>(1920, 9)).get());
  r.rnd.StopParser();
  EXPECT_EQ(Size(before), PX::CAudRndBase::kVolumeDumpMaxBytes / 3840 * 3840) << "a dump stops at its limit";
}

}  // namespace
