/*
 * Runs a capture node on a simulated device and checks the frames, events, device calls and log
 * lines that come out. Most tests build a two-node graph: the test loads a tone, starts the graph
 * and delivers frames, the node wakes and passes them on, and the recording sink keeps each buffer
 * with its flags and time stamps. The device layer's shared unit and the engine statistics are
 * process-wide, so the graph resets them when it is built and clears the unit again at the end.
 * Delivery and output are not synchronous, so tests wait for a count or an event before they
 * check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "engine/parser/topo.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/aud_cap_base.h"
#include "nodes/support/device_layer_support.h"
#include "nodes/support/device_test_nodes.h"
#include "nodes/support/pcm_toy_nodes.h"
#include "support/command_output.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using nodes_test::Frame;

// The shared unit's capture format here.
constexpr int kRate = 48000;
// 960 samples of two bytes each.
constexpr int kFrameBytes = 1920;       // 20 ms of 48 kHz mono
constexpr int64_t kFrameTime = 200000;  // 20 ms in 100 ns
// Flag bits of a recorded buffer: the first marks the end of a stream, the second a buffer that
// carries a new output type.
constexpr int kEos = 0x2;
constexpr int kTypeChanged = 0x80;

// A test capture node feeding a recording sink, on a wall clock the test moves.
struct CaptureGraph {
  // The device layer is registered and the unit cleared before the nodes are linked, so state left
  // by an earlier test cannot leak in. The link result is kept in linked, as a constructor cannot
  // return it.
  CaptureGraph() {
    nodes_test::RegisterDeviceLayer();
    nodes_test::Unit().ClearAllState();
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
    topo.Init();
    topo.SetNotify(&events);
    PX::CTopoNode* a = topo.AddParser(&cap);
    PX::CTopoNode* b = topo.AddParser(&sink);
    linked = topo.Link(a, b, nullptr, 0);
  }
  ~CaptureGraph() {
    // Stopped before the members go, and because topo is declared last it is also destroyed first,
    // while the nodes and the event recorder it points to still exist.
    topo.Stop();
    topo.Uninit();
    nodes_test::Unit().ClearAllState();
  }
  // Loads the WAV into the device side.
  bool Load(const std::string& path) {
    std::vector<int16_t> samples = kyz_test::ReadWavWithSox(path);
    // The samples are in memory by now, so the file can go. A test that needs the WAV itself must
    // read it before calling Load.
    remove(path.c_str());
    cap.SetSamples(std::move(samples));
    return true;
  }
  // Delivers frames in wakes of at most ten, each wake awaited.
  bool Feed(int frames) {
    // 25 frames go as 10, 10 and 5. Ten stays below the eleven frames one wake can give, so no
    // batch is cut short. The target count is taken before Deliver; taken afterwards, it could
    // already include the new frames and the wait would never end well.
    while (frames > 0) {
      const int n = std::min(frames, 10);
      const size_t want = sink.DataCount() + static_cast<size_t>(n);
      if (!cap.Deliver(n)) return false;
      if (!nodes_test::WaitFor([&] { return sink.DataCount() >= want; })) return false;
      frames -= n;
    }
    return true;
  }
  // The count covers the graph's whole life, so after a second start the caller must ask for 2,
  // not 1.
  bool WaitReady(int starts) {
    return nodes_test::WaitFor([&] { return events.Count(PX::CAudCapBase::kEventCaptureReady) >= starts; });
  }

  kyz_test::FakeEngineClock clock{1000000000000000LL};
  kyz_test::EngineLogCapture logs;
  nodes_test::EventRecorder events;
  nodes_test::WavCapture cap;
  nodes_test::RecordingSink sink{kRate, 1};
  PX::CTopo topo;
  int linked = -1;
};

// The volume is a factor of full scale: 0.5 gives a peak of about 16,384.
std::string Tone(const std::string& name, double seconds, double vol) {
  return nodes_test::SoxWav(name, kRate, 1, std::to_string(seconds) + " sine 440 vol " + std::to_string(vol));
}

// Walks the node's type list by index: 0 is 8 kHz, 9 is 48 kHz stereo and 10 is past the end. It
// then checks that a refused type leaves the current one in place, while a null type clears it and
// makes a start fail.
TEST(AudCapBaseTest, OutputTypesComeFromTheCaptureList) {
  nodes_test::WavCapture cap;
  PX::CParStrmType* t = nullptr;
  ASSERT_EQ(cap.GetOutputType(0, 0, &t), 0);
  EXPECT_EQ(t->GetDetails()->nSampleRate, 8000);
  // Each type handed out carries a reference that the caller must release.
  t->Release();
  ASSERT_EQ(cap.GetOutputType(5, 9, &t), 0) << "the pin is not checked";
  EXPECT_EQ(t->GetDetails()->nSampleRate, 48000);
  EXPECT_EQ(t->GetDetails()->nChannels, 2);
  t->Release();
  EXPECT_EQ(cap.GetOutputType(0, 10, &t), PX::kParNoMoreEntries);
  PX::ParBufReq_t req{};
  EXPECT_EQ(cap.GetOutputBufReq(0, &req), 0);
  EXPECT_EQ(req.nCount, 1);
  // Equal to 20 ms of 48 kHz stereo: 960 samples x 2 channels x 2 bytes.
  EXPECT_EQ(req.nSize, 3840);
  EXPECT_EQ(cap.GetOutputBufReq(1, &req), PX::kFWErrInvalidArgument);
  EXPECT_EQ(cap.GetParserFlags(), 25);
  EXPECT_EQ(cap.GetCaptureSrcType(), 1);
  EXPECT_EQ(cap.SetOutputType(1, nullptr), PX::kFWErrInvalidArgument);
  EXPECT_EQ(cap.SetOutputType(0, nodes_test::PcmType(11025, 1).get()), -1);
  EXPECT_EQ(cap.CurrentType()->GetSampleRate(), 8000) << "a refused type changes nothing";
  EXPECT_EQ(cap.SetOutputType(0, nullptr), 0);
  EXPECT_EQ(cap.CurrentType(), nullptr);
  EXPECT_EQ(cap.AfterStartParser(), -1) << "no output type";
  EXPECT_EQ(cap.GetCurfDBVol(nullptr), -1);
}

// Follows the init, start, stop and uninit counters through a disabled start, a normal run with a
// repeated start, and a failed open.
TEST(AudCapBaseTest, StartWhileDisabledOrStartedDoesNothing) {
  CaptureGraph g;
  ASSERT_EQ(g.linked, 0);
  g.cap.Enable(false);
  EXPECT_FALSE(g.cap.IsEnabled());
  EXPECT_EQ(g.topo.Start(), 0);
  EXPECT_EQ(g.cap.inits, 0);
  EXPECT_FALSE(g.cap.IsDevStarted());
  EXPECT_TRUE(g.cap.IsExited()) << "no capture thread";
  g.topo.Stop();
  EXPECT_TRUE(g.logs.Contains("Not Started"));

  g.cap.Enable(true);
  ASSERT_EQ(g.topo.Start(), 0);
  ASSERT_TRUE(g.WaitReady(1));
  EXPECT_TRUE(g.cap.IsDevStarted());
  // The repeated start reports success, so only the counters below show that the device was left
  // alone.
  EXPECT_EQ(g.cap.AfterStartParser(), 0) << "already started";
  EXPECT_EQ(g.cap.inits, 1);
  EXPECT_EQ(g.cap.starts, 1);
  g.topo.Stop();
  EXPECT_FALSE(g.cap.IsDevStarted());
  EXPECT_EQ(g.cap.stops, 1);
  EXPECT_EQ(g.cap.uninits, 1);

  g.cap.initResult = -7;
  EXPECT_EQ(g.topo.Start(), PX::CAudCapBase::kInitCaptureFailed);
  // One uninit came from the normal stop above; the second belongs to the failed open.
  EXPECT_EQ(g.cap.uninits, 2) << "a failed open is closed again";
  EXPECT_TRUE(g.logs.Contains("InDev -- Input Device not available"));
  EXPECT_FALSE(g.cap.IsDevStarted());
}

// Detection judges the first 250 frames, five seconds of sound, and reports at most one event. The
// graph is then restarted and fed past 250 frames again, to show that the verdict is not repeated.
TEST(AudCapBaseTest, NoAndWeakSignalAreToldOnceInTheNodesLife) {
  struct Case {
    const char* name;
    double vol;
    int event;  // 0: none
  };
  const Case cases[] = {
      {"digital silence", 0.0, PX::CAudCapBase::kEventNoSignal},
      {"a weak signal", 0.015, PX::CAudCapBase::kEventWeakSignal},  // peak about 490, never 1001
      {"a speaking microphone", 0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureGraph g;
    // 11 seconds are 550 frames, enough for the 249 + 21 + 260 = 530 fed below.
    ASSERT_TRUE(g.Load(Tone("detect.wav", 11.0, c.vol)));
    ASSERT_EQ(g.topo.Start(), 0);
    ASSERT_TRUE(g.Feed(249));
    EXPECT_EQ(
        g.events.Count(PX::CAudCapBase::kEventNoSignal) + g.events.Count(PX::CAudCapBase::kEventWeakSignal),
        0)
        << "before the 250th frame";
    ASSERT_TRUE(g.Feed(21));
    g.topo.Stop();
    ASSERT_EQ(g.topo.Start(), 0);
    ASSERT_TRUE(g.Feed(260));
    g.topo.Stop();
    for (int event : {PX::CAudCapBase::kEventNoSignal, PX::CAudCapBase::kEventWeakSignal}) {
      // The expected event must come exactly once and the other not at all; for the speaking
      // microphone both counts are 0.
      EXPECT_EQ(g.events.Count(static_cast<uint32_t>(event)), event == c.event ? 1 : 0) << event;
    }
    // The line appears in all three cases, as detection also completes when there is nothing to
    // report.
    EXPECT_EQ(g.logs.Contains("DetectSignal :250 ,m_dwDetectTotal: 0 ,detect OK!!"), true);
  }
}

// A refused value also returns 0, so refusal shows only in the log and in the unchanged gain. The
// gain is the value over 65535: 400 gives about 0.006 and 2097120 exactly 32.
TEST(AudCapBaseTest, VirtualMicrophoneGainTakesOnly400To2097120) {
  kyz_test::EngineLogCapture logs;
  nodes_test::WavCapture cap;
  EXPECT_FLOAT_EQ(cap.VirtualMicGain(), 1.0f);
  EXPECT_EQ(cap.SetVirtual_Mic_Gain(399), 0);
  EXPECT_EQ(cap.SetVirtual_Mic_Gain(2097121), 0);
  EXPECT_FLOAT_EQ(cap.VirtualMicGain(), 1.0f);
  EXPECT_TRUE(logs.Contains("wrong param: vol: 399"));
  EXPECT_TRUE(logs.Contains("wrong param: vol: 2097121"));
  EXPECT_EQ(cap.SetVirtual_Mic_Gain(400), 0);
  EXPECT_FLOAT_EQ(cap.VirtualMicGain(), 400.0f / 65535.0f);
  cap.SetVirtual_Mic_Gain(2097120);
  EXPECT_FLOAT_EQ(cap.VirtualMicGain(), 2097120.0f / 65535.0f);
}

// Asking for the format already in use must neither mark a buffer nor reopen the device.
TEST(AudCapBaseTest, TheCurrentFormatIsNoNewFormat) {
  CaptureGraph g;
  ASSERT_TRUE(g.Load(Tone("same.wav", 1.0, 0.3)));
  ASSERT_EQ(g.topo.Start(), 0);
  ASSERT_TRUE(g.Feed(1));
  EXPECT_EQ(g.cap.SetOutputFormat(kRate, 1), 0);
  EXPECT_TRUE(g.logs.Contains("[Info][CAudCapBase][SetOutputFormat]: Not new Format"));
  ASSERT_TRUE(g.Feed(3));
  // An extra wake, because a pending format change is acted on at the wake after it is noticed.
  g.cap.ActiveEvent();
  const std::vector<Frame> frames = g.sink.Frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_TRUE(frames[0].flags & kTypeChanged) << "the first buffer of a run carries the type";
  EXPECT_EQ(frames[0].typeRate, kRate);
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].flags, PX::CAudCapBase::kFrameFlags) << i;
    // A rate of 0 means the buffer carried no type.
    EXPECT_EQ(frames[i].typeRate, 0) << i;
  }
  EXPECT_EQ(g.cap.inits, 1) << "the device was not reopened";
  EXPECT_EQ(g.cap.SetOutputFormat(11025, 1), -1);
  EXPECT_TRUE(g.logs.Contains("Set Output Type Failed"));
}

// Stopping normally sends one end-of-stream buffer; in scene 2 it sends none. The device is
// stopped in every scene.
TEST(AudCapBaseTest, NoEndOfStreamInTheMediaPlaybackScene) {
  for (int scene : {2, 0, 5}) {
    SCOPED_TRACE(scene);
    CaptureGraph g;
    ASSERT_EQ(nodes_test::Unit().SwitchToDevState(VoiceChat, scene, false, false), 0);
    // Confirms that the unit really took the scene, as the expectation below depends on it.
    ASSERT_EQ(nodes_test::Unit().GetScene(), scene);
    ASSERT_TRUE(g.Load(Tone("scene.wav", 0.2, 0.3)));
    ASSERT_EQ(g.topo.Start(), 0);
    ASSERT_TRUE(g.Feed(2));
    g.topo.Stop();
    EXPECT_EQ(g.sink.EosCount(), scene == 2 ? 0u : 1u);
    EXPECT_EQ(g.cap.stops, 1);
  }
}

// Each frame has a running time stamp, ts0, and a capture time, ts1. At a restart ts0 jumps to the
// capture time if that lies ahead, and otherwise goes on from the end of the last frame, so it
// never moves back.
TEST(AudCapBaseTest, RunningTimeStampNeverMovesBackAtARestart) {
  CaptureGraph g;
  g.clock.SetWallUs(5000);  // 5 ms after 1970: the first capture time is negative
  ASSERT_TRUE(g.Load(Tone("ts.wav", 2.0, 0.3)));
  ASSERT_EQ(g.topo.Start(), 0);
  // All three arrive together, so the first has two more buffered behind it. Its capture time is
  // 50,000 - 600,000 = -550,000, which is below zero and so anchors the running time at 0.
  ASSERT_TRUE(g.cap.Deliver(3));
  ASSERT_TRUE(g.sink.WaitCount(3));
  std::vector<Frame> f = g.sink.Frames();
  EXPECT_EQ(f[0].ts0, 0) << "a negative anchor becomes 0";
  EXPECT_EQ(f[1].ts0, kFrameTime);
  EXPECT_EQ(f[2].ts0, 2 * kFrameTime);
  // Capture time: the wall clock less the frame and what is buffered behind it.
  EXPECT_EQ(f[0].ts1, 50000 - 3 * kFrameTime);
  EXPECT_EQ(f[2].ts1, 50000 - kFrameTime);
  EXPECT_EQ(f[0].flags, PX::CAudCapBase::kFrameFlags | kTypeChanged);
  EXPECT_EQ(f[1].flags, PX::CAudCapBase::kFrameFlags);
  EXPECT_EQ(f[0].ts2, 5000) << "the monotonic ms";
  g.topo.Stop();

  struct Restart {
    const char* name;
    int64_t wallUs;
    int extraDelay;  // bytes the device reports behind the frame
    bool continues;  // the running time stamp goes on rather than re-anchoring
  };
  // The rows build on each other. In the first, 90 s is 900,000,000 units; less the frame and the
  // one behind it, ts1 is 899,600,000, far past the running 600,000, so ts0 jumps there and ends
  // at 900,000,000. In the second, 60 s gives only 599,600,000, so ts0 goes on from 900,000,000.
  const Restart restarts[] = {
      {"a later capture time re-anchors", 90000000, 0, false},
      {"an earlier capture time keeps the running time", 60000000, 0, true},
      {"a large device delay keeps it too", 90010000, 100 * kFrameBytes, true},
      {"later still re-anchors", 100000000, 0, false},
  };
  for (const Restart& r : restarts) {
    SCOPED_TRACE(r.name);
    int64_t running = 0;
    // Takes the end of the last data frame; end-of-stream buffers are passed over because they
    // carry no sound to continue from.
    for (const Frame& fr : g.sink.Frames())
      if (!(fr.flags & kEos)) running = fr.ts0 + kFrameTime;
    g.clock.SetWallUs(r.wallUs);
    g.cap.extraDelay = r.extraDelay;
    ASSERT_EQ(g.topo.Start(), 0);
    // Counts end-of-stream buffers too, so it is the index of this run's first frame in the full
    // list.
    const size_t before = g.sink.Count();
    ASSERT_TRUE(g.Feed(2));
    g.topo.Stop();
    f = g.sink.Frames();
    const Frame& first = f[before];
    // The clock counts in whole milliseconds, turned into 100 ns units. This is the capture time
    // for a frame with two behind it; the first of the two fed has only one, hence the added frame
    // below.
    const int64_t capture =
        r.wallUs / 1000 * 10000 - kFrameTime - 2 * kFrameTime - r.extraDelay / kFrameBytes * kFrameTime;
    EXPECT_EQ(first.ts1, capture + kFrameTime);
    EXPECT_EQ(first.ts0, r.continues ? running : first.ts1);
    EXPECT_GE(first.ts0, running);
  }
  // Checks the order once more across all five runs together: no two data frames may share a
  // running time stamp.
  int64_t last = -1;
  for (const Frame& fr : g.sink.Frames()) {
    if (fr.flags & kEos) continue;
    EXPECT_GT(fr.ts0, last);
    last = fr.ts0;
  }
}

TEST(AudCapBaseTest, AStalledDeviceGivesAtMostElevenFramesPerWake) {
  CaptureGraph g;
  ASSERT_TRUE(g.Load(Tone("stall.wav", 1.0, 0.3)));
  ASSERT_EQ(g.topo.Start(), 0);
  ASSERT_TRUE(g.Feed(1));
  // The wake that took the first frame must be over, or it would go on with the new ones.
  ASSERT_TRUE(nodes_test::WaitFor([&] { return g.cap.shortReads.load() >= 1; }));
  ASSERT_TRUE(g.cap.Deliver(15));  // 300 ms arrive at once, one signal
  ASSERT_TRUE(nodes_test::WaitFor([&] { return g.logs.Contains("InDev -- NotifyBuffer runs too slow"); }));
  // The first frame plus eleven from the crowded wake; 4 of the 15 stay in the device.
  EXPECT_EQ(g.sink.DataCount(), 12u);
  EXPECT_EQ(g.cap.FifoBytes(), 4 * kFrameBytes) << "the rest waits for the next wake";
  g.cap.ActiveEvent();
  EXPECT_TRUE(nodes_test::WaitFor([&] { return g.sink.DataCount() == 16u; }));
  EXPECT_EQ(g.cap.FifoBytes(), 0);
}

// A unit whose capture format the test changes: the shared unit's formats never change on this
// platform (both states it enters capture 48 kHz mono), so only such a unit shows the base's answer.
class FormatChangingUnit : public PX::AudioUnitGeneric {
 public:
  // Allocated once and never deleted, so a pointer handed out through the registration stays valid
  // for the rest of the process.
  static FormatChangingUnit& Get() {
    static FormatChangingUnit* unit = new FormatChangingUnit();
    return *unit;
  }
  int GetScene() override { return 0; }
  const char* GetMode() override { return ""; }
  uint32_t GetIOsubtype() override { return 0; }
  const char* GetTips() override { return ""; }
  int getDevState(PX::DevStat_t*) override { return 0; }
  int SetPlaybackAudioDeviceID(uint32_t) override { return 0; }
  int SetRecordingAudioDeviceID(uint32_t) override { return 0; }
  int AcquireAudioDevice(bool) override { return 0; }
  int GetCapSr() override { return capRate; }
  int GetCapCh() override { return capChannels; }
  std::atomic<int> capRate{0};  // 0: no format, the node asks nothing
  std::atomic<int> capChannels{0};
};

// Registers the unit while it lives, then the shared unit again.
struct FormatChangingUnitInstalled {
  FormatChangingUnitInstalled() {
    // The unit outlives each test, so a format left by an earlier one is cleared before it is
    // registered.
    FormatChangingUnit::Get().capRate = 0;
    FormatChangingUnit::Get().capChannels = 0;
    PX::AudioUnitGeneric::RegisterSharedInstance(
        []() -> PX::AudioUnitGeneric* { return &FormatChangingUnit::Get(); });
  }
  ~FormatChangingUnitInstalled() { nodes_test::RegisterDeviceLayer(); }
};

// The change takes two wakes. The first notices it, asks for the new format and marks that buffer
// with the new type; the second ends the old stream and closes and reopens the device.
TEST(AudCapBaseTest, AUnitFormatChangeMarksTheNextBufferAndReopensTheDevice) {
  CaptureGraph g;
  // Declared after the graph and so undone first: the shared unit is registered again when the
  // graph's destructor runs.
  FormatChangingUnitInstalled installed;
  ASSERT_TRUE(g.Load(Tone("fmt.wav", 2.0, 0.3)));
  ASSERT_EQ(g.topo.Start(), 0);
  ASSERT_TRUE(g.Feed(2));
  EXPECT_EQ(g.cap.formatAsks, 0) << "a unit without a format asks nothing";

  // Channels go first because a rate of 0 means no format: the capture thread can then never see
  // 48000 together with 0 channels.
  FormatChangingUnit::Get().capChannels = 2;
  FormatChangingUnit::Get().capRate = 48000;
  ASSERT_TRUE(g.cap.Deliver(1, true, 3840));
  ASSERT_TRUE(g.sink.WaitCount(3));
  EXPECT_EQ(g.cap.formatAsks, 1);
  g.cap.ActiveEvent();  // the next wake reopens the device
  ASSERT_TRUE(g.sink.WaitCount(4));
  // The end-of-stream buffer arrives before the device is open again, so the next frame waits for
  // the second start.
  ASSERT_TRUE(nodes_test::WaitFor([&] { return g.cap.starts == 2; }));
  ASSERT_TRUE(g.cap.Deliver(1, true, 3840));
  ASSERT_TRUE(g.sink.WaitCount(5));

  const std::vector<Frame> f = g.sink.Frames();
  EXPECT_EQ(f[1].flags, PX::CAudCapBase::kFrameFlags);
  EXPECT_EQ(f[2].flags, PX::CAudCapBase::kFrameFlags | kTypeChanged);
  EXPECT_EQ(f[2].typeRate, 48000);
  EXPECT_EQ(f[2].typeChannels, 2);
  EXPECT_EQ(f[2].samples.size(), 1920u);
  EXPECT_EQ(f[3].flags, static_cast<uint32_t>(kEos)) << "the old stream ends";
  // No type mark here, since the third buffer already announced the format.
  EXPECT_EQ(f[4].flags, PX::CAudCapBase::kFrameFlags);
  EXPECT_EQ(f[4].samples.size(), 1920u);
  EXPECT_EQ(g.cap.stops, 1);
  EXPECT_EQ(g.cap.uninits, 1);
  EXPECT_EQ(g.cap.inits, 2);
  EXPECT_TRUE(g.logs.Contains("Out Format Change, Reinitialize Device"));
}

// The level of the status text's "CAP  mtr" line.
std::vector<int> CapMeters() {
  std::vector<char> text(PX::CPYXOEngineStat::kStatTextBytes);
  PX::CPYXOEngineStat::GetInstance()->getAudioEngineStat(text.data(), static_cast<int>(text.size()));
  std::smatch m;
  const std::string s(text.data());
  if (!std::regex_search(s, m, std::regex("CAP  mtr (-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)")))
    return {};
  std::vector<int> v;
  for (int i = 1; i <= 5; ++i) v.push_back(std::stoi(m[i]));
  return v;
}

// A window is 100 frames, or two seconds. The error mask must survive 499 frames and clear at the
// 500th, when the fifth window is full.
TEST(AudCapBaseTest, TwoSecondWindowsReachTheStatusAndTenSecondsOfSignalClearTheErrorMask) {
  CaptureGraph g;
  PX::CPYXOEngineStat::GetInstance()->EnableEngineStatReport(true);
  const std::string path = Tone("meter.wav", 10.2, 0.25);
  // Read before Load, which deletes the file.
  const std::vector<int16_t> samples = kyz_test::ReadWavWithSox(path);
  ASSERT_TRUE(g.Load(path));
  int peak = 0;
  // 100 x 1920 / 2 = 96,000 samples, exactly the first window.
  for (size_t i = 0; i < 100 * kFrameBytes / 2; ++i)
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  // Error code 3 sets bit 3 of the mask.
  RecordiOSAudioDeviceError(3);
  ASSERT_EQ(g.topo.Start(), 0);
  ASSERT_TRUE(g.Feed(100));
  EXPECT_EQ(CapMeters().at(0), peak) << "the first window's peak";
  EXPECT_EQ(g.cap.GetDevMeter(), static_cast<int>(g.cap.GetMeterValue()));
  uint32_t mask = 0;
  ASSERT_TRUE(g.Feed(399));
  GetiOSAudioDeviceError(&mask);
  EXPECT_EQ(mask, 1u << 3) << "not yet five windows";
  ASSERT_TRUE(g.Feed(1));
  GetiOSAudioDeviceError(&mask);
  EXPECT_EQ(mask, 0u);
  EXPECT_TRUE(g.logs.Contains("Cap bufferd Size = 0"));
  EXPECT_EQ(CapMeters().size(), 5u);
  EXPECT_GE(PX::InDevMaxPeak.load(), 200000 + peak);
}

// The volume 131070 over the nominal maximum 65535 gives a gain of 2. The tone peaks at 0.7 of
// full scale, so its doubled peaks pass the 16-bit range and must be clipped, not wrapped.
TEST(AudCapBaseTest, DigitalGainPastTheMaximumAmplifiesWithClipping) {
  CaptureGraph g;
  const std::string path = Tone("gain.wav", 0.4, 0.7);
  // Made before Load deletes the file. The -D option turns off sox's dither, which would add noise
  // and spoil the byte-for-byte comparison.
  const std::string doubled = kyz_test::RunCommand("sox -D " + path + " -t raw - vol 2 2>/dev/null").out;
  ASSERT_TRUE(g.Load(path));
  g.cap.SetVolRange(0, 65535, 131070);
  EXPECT_EQ(g.cap.SetDevVol(131070), 0);
  EXPECT_FLOAT_EQ(g.cap.GetDigitalGain(), 2.0f);
  ASSERT_EQ(g.topo.Start(), 0);
  // 20 frames are the tone's whole 0.4 seconds, so the sizes can match exactly.
  ASSERT_TRUE(g.Feed(20));
  const std::vector<int16_t> got = g.sink.Samples();
  ASSERT_EQ(got.size() * 2, doubled.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data()), got.size() * 2), doubled)
      << "sox's doubling with the same clipping";
}

}  // namespace
