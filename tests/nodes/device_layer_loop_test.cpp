// A speech WAV made by sox goes from the virtual microphone through the shared unit and the capture
// node, across the capture thread into a FIFO, and from there through the render node and the unit
// to the virtual speaker. Once aligned, what the speaker got equals the file sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/parser/topo.h"
#include "nodes/device/audio_object_property_listener_manager.h"
#include "nodes/device/audio_unit_capture.h"
#include "nodes/device/audio_unit_render.h"
#include "nodes/support/device_layer_support.h"
#include "nodes/support/device_test_nodes.h"
#include "support/command_output.h"
#include "support/sox_wav.h"
#include "support/speech.h"

namespace {

using nodes_test::Unit;

constexpr int kRate = 48000;
constexpr int kFrameSamples = 960;

// capture node -> FIFO -> render node, in one graph.
struct LoopGraph {
  explicit LoopGraph(size_t prefill) : fifo(kRate, 1, prefill) {
    topo.Init();
    topo.SetNotify(&events);
    PX::CTopoNode* c = topo.AddParser(&cap);
    PX::CTopoNode* f = topo.AddParser(&fifo);
    PX::CTopoNode* r = topo.AddParser(&rnd);
    linked = topo.Link(c, f, nullptr, 0) == 0 && topo.Link(f, r, nullptr, 0) == 0;
  }
  ~LoopGraph() {
    topo.Stop();
    topo.Uninit();
  }
  bool Start() {
    return topo.Start() == 0 && nodes_test::WaitFor([&] {
             return Unit().IsRecording() && Unit().IsPlaying() && rnd.GetState() == PX::AUDRND_STATE_STARTED;
           });
  }

  nodes_test::EventRecorder events;
  PX::CAudioUnitCapture cap;
  nodes_test::ToyFifo fifo;
  PX::CAudioUnitRender rnd;
  PX::CTopo topo;
  bool linked = false;
};

// The speech as sox writes and reads it back.
std::vector<int16_t> SpeechWav(const std::string& path, double seconds) {
  std::vector<int16_t> speech = kyz_test::SpokenSentence(0, kRate);
  while (speech.size() < static_cast<size_t>(seconds * kRate)) {
    const std::vector<int16_t>& more = kyz_test::SpokenSentence(1, kRate);
    speech.insert(speech.end(), more.begin(), more.end());
  }
  speech.resize(static_cast<size_t>(seconds * kRate));
  if (!kyz_test::MakeWav(path, speech, kRate, 1)) return {};
  return kyz_test::ReadWavWithSox(path);
}

// Where the input sits in the output: the output index of input sample 0 (found by a loud stretch
// of the input), and the first input sample from which the output matches to the end of the input.
struct Alignment {
  long offset = -1;
  size_t first = 0;
  size_t matched = 0;
};

Alignment Align(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
  Alignment a;
  size_t probe = in.size() / 2;
  while (probe + 480 < in.size() && std::abs(in[probe]) < 2000) ++probe;
  for (size_t o = 0; o + 480 <= out.size(); ++o) {
    if (std::equal(in.begin() + static_cast<long>(probe), in.begin() + static_cast<long>(probe + 480),
                   out.begin() + static_cast<long>(o))) {
      a.offset = static_cast<long>(o) - static_cast<long>(probe);
      break;
    }
  }
  if (a.offset == -1 && probe > 0) return a;
  size_t i = probe;
  while (i > 0 && static_cast<long>(i) - 1 + a.offset >= 0 &&
         out[static_cast<size_t>(static_cast<long>(i) - 1 + a.offset)] == in[i - 1])
    --i;
  a.first = i;
  size_t end = probe;
  while (end < in.size() && static_cast<long>(end) + a.offset < static_cast<long>(out.size()) &&
         out[static_cast<size_t>(static_cast<long>(end) + a.offset)] == in[end])
    ++end;
  a.matched = end - a.first;
  return a;
}

std::vector<int16_t> LeftChannel(const std::vector<int16_t>& stereo) {
  std::vector<int16_t> left(stereo.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = stereo[2 * i];
    EXPECT_EQ(stereo[2 * i + 1], left[i]) << "both speaker channels carry the mono stream, " << i;
    if (stereo[2 * i + 1] != left[i]) break;
  }
  return left;
}

class DeviceLayerLoopTest : public nodes_test::DeviceLayerTest {};

TEST_F(DeviceLayerLoopTest, SpeechCrossesTheDeviceLayerUnchangedOnAManualClock) {
  for (uint32_t period : {480u, 512u}) {
    SCOPED_TRACE(period);
    const std::string inPath = kyz_test::TempPath("device_loop_in.wav");
    const std::vector<int16_t> in = SpeechWav(inPath, 1.5);
    ASSERT_EQ(in.size(), 72000u);
    ASSERT_TRUE(vad::SetPeriod(period, kRate));
    ASSERT_TRUE(vad::SetInputWavFile(Mic(), inPath.c_str(), false));
    ASSERT_TRUE(vad::SetOutputMemory(Speaker(), kRate * 4));
    {
      // Two frames of playout buffer: the speaker never waits for a frame the same period completes.
      LoopGraph g(2);
      ASSERT_TRUE(g.linked);
      ASSERT_TRUE(g.Start());
      size_t captured = 0;
      const uint32_t periods = static_cast<uint32_t>(in.size() / period) + 20;
      for (uint32_t p = 0; p < periods; ++p) {
        ASSERT_TRUE(vad::Step(1));
        captured += period * 2;
        // The capture thread moves every whole frame on before the next period.
        const size_t frames = captured / (kFrameSamples * 2);
        ASSERT_TRUE(nodes_test::WaitFor([&] { return g.fifo.Received() >= frames; })) << p;
      }
      EXPECT_EQ(g.events.Count(PX::CAudCapBase::kEventCaptureReady), 1);
      EXPECT_EQ(g.events.Count(PX::CAudioUnitRender::kEventRenderReady), 1);
    }
    std::vector<int16_t> stereo(vad::OutputMemoryFrames(Speaker()) * 2);
    stereo.resize(vad::ReadOutputMemory(Speaker(), stereo.data(), stereo.size() / 2) * 2);
    const std::vector<int16_t> out = LeftChannel(stereo);
    const Alignment a = Align(in, out);
    ASSERT_GE(a.offset, 0);
    EXPECT_EQ(a.first, 0u) << "nothing of the speech was dropped";
    EXPECT_EQ(a.matched, in.size()) << "sample for sample to the end";
    for (long i = 0; i < a.offset; ++i)
      ASSERT_EQ(out[static_cast<size_t>(i)], 0) << "start-up silence, " << i;
    // One silent request, then two frames must have been captured before the first can play.
    EXPECT_LE(a.offset, static_cast<long>(period + 3 * kFrameSamples));
    remove(inPath.c_str());
    Unit().ClearAllState();
  }
}

TEST_F(DeviceLayerLoopTest, TwoSecondsInRealTimeSurviveAStallAndADefaultDeviceChange) {
  const std::string inPath = kyz_test::TempPath("device_loop_rt_in.wav");
  const std::string outPath = kyz_test::TempPath("device_loop_rt_out.wav");
  const std::vector<int16_t> in = SpeechWav(inPath, 2.0);
  ASSERT_EQ(in.size(), 96000u);
  vad::DeviceConfig desk;
  desk.name = "Desk Speaker";
  desk.outputChannels = 2;
  const AudioObjectID deskId = vad::AddDevice(desk);
  ASSERT_TRUE(vad::SetInputWavFile(Mic(), inPath.c_str(), false));
  ASSERT_TRUE(vad::SetOutputWavFile(Speaker(), outPath.c_str()));
  nodes_test::RecordingDeviceSink sink;
  AudioObjectPropertyListenerManager::SharedInstance()->RegisterAudioDeviceNotification(&sink);
  {
    // Half a second of playout buffer, so that a late capture thread never starves the speaker.
    LoopGraph g(25);
    ASSERT_TRUE(g.linked);
    vad::SetClockMode(vad::ClockMode::kRealTime);
    ASSERT_TRUE(g.Start());
    auto played = [&] {
      vad::DeviceInfo info;
      vad::GetDeviceInfo(Speaker(), &info);
      return info.framesRendered;
    };
    ASSERT_TRUE(nodes_test::WaitFor([&] { return played() >= 24000u; }));
    ASSERT_TRUE(vad::StallDevice(Mic(), 20));  // 200 ms
    ASSERT_TRUE(nodes_test::WaitFor([&] { return played() >= 48000u; }));
    ASSERT_TRUE(vad::SetDefaultOutput(deskId));
    // The whole file, the half second of buffer, the stall and a margin.
    ASSERT_TRUE(nodes_test::WaitFor([&] { return played() >= 96000u + 24000u + 9600u + 24000u; }));
    vad::SetClockMode(vad::ClockMode::kManual);
    EXPECT_EQ(g.events.Count(PX::CAudCapBase::kEventCaptureReady), 1);
    EXPECT_EQ(g.events.Count(PX::CAudioUnitRender::kEventRenderReady), 1);
  }
  vad::FlushNotifications();
  AudioObjectPropertyListenerManager::SharedInstance()->UnregisterAudioDeviceNotification();
  ASSERT_TRUE(vad::CloseOutputFile(Speaker()));
  const std::vector<int16_t> out = LeftChannel(kyz_test::ReadWavWithSox(outPath));
  const Alignment a = Align(in, out);
  ASSERT_GE(a.offset, 0);
  EXPECT_LE(a.first, 12u * kFrameSamples) << "at most the backlog of the first capture is dropped";
  EXPECT_EQ(a.first + a.matched, in.size()) << "from there sample for sample to the end, across the stall";
  // The stall: the capture thread waited longer than it should.
  EXPECT_TRUE(logs.Contains("[WARNING] Capture -- Wait large spent"));
  // The default output changed; the unit plays on where it was bound.
  bool told = false;
  for (const auto& c : sink.Calls())
    told |= c.what == "default" && c.direction == 0 && c.name == "Desk Speaker";
  EXPECT_TRUE(told);
  EXPECT_EQ(Unit().GetPlaybackAudioDeviceID(), Speaker());
  remove(inPath.c_str());
  remove(outPath.c_str());
}

}  // namespace
