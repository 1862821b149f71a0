// One engine on the virtual device, its periods run by the test no faster than real time: a spoken
// sentence (espeak-ng, resampled by sox to 48 kHz) is the microphone; it goes through the send
// graph, the loop sink (as a remote user) and the receive graph into the speaker's WAV. Once clean,
// once with 5 % seeded loss, 40 +- 20 ms of jitter, FEC (4, 2) and retransmission requests. The
// delay is where the 20 ms frame energies of what was played correlate best with those spoken; it
// must stay under 400 ms, and the correlation there must reach 0.9 clean and 0.8 with loss. Echo
// cancellation is off: there is no acoustic path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/engine.h"
#include "enginegraph/fw_topo.h"
#include "enginegraph/support/graph_fakes.h"
#include "engineos/wave_file.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/command_output.h"
#include "support/paced_steps.h"
#include "support/speech.h"
#include "tools/testservice/loop/loop_measure.h"
#include "tools/testservice/loop/loop_sink.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFrame = kRate / 50;
constexpr unsigned kRemoteUid = 4242;
// How far the device may run ahead of the audio that came back: the engine's start and its jitter
// buffer's delay, with room to spare.
constexpr uint64_t kAheadPeriods = 40;

// One second of silence, then 5 s of speech.
std::vector<int16_t> Capture() {
  std::vector<int16_t> speech;
  for (int k = 0; speech.size() < static_cast<size_t>(5 * kRate); k = (k + 1) % kyz_test::kSentenceCount) {
    const std::vector<int16_t>& s = kyz_test::SpokenSentence(k, kRate);
    if (s.empty()) return {};
    speech.insert(speech.end(), s.begin(), s.end());
  }
  speech.resize(static_cast<size_t>(5 * kRate));
  std::vector<int16_t> in(static_cast<size_t>(kRate), 0);
  in.insert(in.end(), speech.begin(), speech.end());
  return in;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& mono) {
  PX::CWaveFile wav;
  PX::WaveFileFormat_t format{1, kRate};
  if (wav.OpenWrite(path.c_str(), format) != 0) return false;
  wav.Write(mono.data(), static_cast<int>(mono.size() * 2));
  return wav.WriteFinish() == 0;
}

// The first channel of a WAV file.
std::vector<int16_t> ReadFirstChannel(const std::string& path) {
  PX::CWaveFile wav;
  if (wav.OpenRead(path.c_str()) != 0) return {};
  PX::WaveFileFormat_t format{};
  wav.GetFormat(&format);
  std::vector<int16_t> all(static_cast<size_t>(wav.GetDataLength()) / 2);
  const int got = wav.Read(all.data(), static_cast<int>(all.size() * 2));
  all.resize(got > 0 ? static_cast<size_t>(got) / 2 : 0);
  const size_t channels = format.nChannels > 0 ? static_cast<size_t>(format.nChannels) : 1;
  std::vector<int16_t> first(all.size() / channels);
  for (size_t i = 0; i < first.size(); ++i) first[i] = all[i * channels];
  return first;
}

struct Outcome {
  kyz_loop::LoopCounts counts;
  kyz_loop::LoopAlignment alignment;
  bool ran = false;
};

Outcome RunLoop(const std::vector<int16_t>& in, const kyz_loop::Impairment& impairment, bool protect) {
  Outcome o;
  const std::string inPath = kyz_test::TempPath("engine_fec_loop_in.wav");
  const std::string outPath = kyz_test::TempPath("engine_fec_loop_out.wav");
  if (!WriteWav(inPath, in)) return o;
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  kyz_test::GraphFakes::Options platform;
  platform.capture = false;
  platform.render = false;
  kyz_test::GraphFakes fakes(platform);
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  if (ids.size() < 2) return o;
  const AudioObjectID mic = ids[0];
  const AudioObjectID speaker = ids[1];
  EXPECT_TRUE(vad::SetInputWavFile(mic, inPath.c_str(), false));
  EXPECT_TRUE(vad::SetOutputWavFile(speaker, outPath.c_str()));
  {
    PX::CEngine holder("", 0);
    void* face = nullptr;
    EXPECT_EQ(0, holder.GetInterface("pyxo_fw", &face));
    PX::CSpeechEngine* engine = static_cast<PX::CSpeechEngine*>(face);
    kyz_loop::CLoopSink loop(engine, kRemoteUid, 0, impairment);
    EXPECT_EQ(0, engine->SetNetworkSink(&loop));
    EXPECT_EQ(0, engine->SetUserID(77, 0));
    EXPECT_EQ(0, engine->EnableAEC(false));
    PX::CFWTopo* topo = holder.GetTopo();
    if (protect) {
      EXPECT_EQ(0, engine->SetRSPacketRedundance(4, 2, false));
      EXPECT_EQ(0, topo->RegisterARQFunc(&kyz_loop::CLoopSink::OnArqRequest, &loop));
      EXPECT_EQ(0, topo->EnablePyxoArq(true));
      topo->SetRttValue(static_cast<unsigned>(2 * impairment.delayMs));
    }
    loop.Start();
    // The test runs the device's periods: no faster than real time, and once the loop is armed at
    // most kAheadPeriods ahead of the packets it delivered or lost (two 10 ms periods a packet), so
    // a loaded machine slows the loop down instead of starving the speaker.
    vad::SetClockMode(vad::ClockMode::kManual);
    const auto step = [] { return vad::Step(1); };
    const std::chrono::microseconds period(1000000LL * vad::GetPeriodFrames() / vad::GetClockRate());
    EXPECT_EQ(0, engine->StartEngine());
    EXPECT_EQ(0, engine->EnableMic(true));
    EXPECT_EQ(0, engine->EnableSpeaker(true));
    EXPECT_TRUE(kyz_test::StepPaced(
        step, period, [] { return UINT64_MAX; }, [&] { return holder.IsEngineReady(); }));
    const kyz_loop::LoopCounts armed = loop.Counts();
    loop.Arm(true);
    auto played = [&] {
      vad::DeviceInfo info;
      vad::GetDeviceInfo(speaker, &info);
      return info.framesRendered;
    };
    auto allowed = [&] {
      const kyz_loop::LoopCounts now = loop.Counts();
      const int back = now.delivered + now.lost - armed.delivered - armed.lost;
      return 2u * static_cast<uint64_t>(back) + kAheadPeriods;
    };
    o.ran = kyz_test::StepPaced(step, period, allowed, [&] { return played() >= in.size() + kRate; });
    loop.Arm(false);
    EXPECT_EQ(0, engine->StopEngine());
    loop.Stop();
    o.counts = loop.Counts();
  }
  EXPECT_TRUE(vad::CloseOutputFile(speaker));
  const std::vector<int16_t> left = ReadFirstChannel(outPath);
  o.alignment =
      kyz_loop::AlignEnergies(kyz_loop::FrameEnergies(in, kFrame), kyz_loop::FrameEnergies(left, kFrame), 50);
  remove(inPath.c_str());
  remove(outPath.c_str());
  return o;
}

TEST(EngineFecLoop, SpeechCrossesTheEngineCleanAndOverALossyLoopWithFecAndRetransmission) {
  const std::vector<int16_t> in = Capture();
  ASSERT_FALSE(in.empty());
  struct Case {
    const char* name;
    kyz_loop::Impairment impairment;
    bool protect;
    double minCorrelation;
  };
  const Case cases[] = {
      {"clean", {0.0, 0, 0, 1}, false, 0.9},
      {"5 % loss, 40 +- 20 ms, FEC (4, 2), ARQ", {0.05, 40, 20, 20240611}, true, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = RunLoop(in, c.impairment, c.protect);
    ASSERT_TRUE(o.ran) << "the speaker played the whole file";
    const int delayMs = static_cast<int>(o.alignment.lagFrames) * 20;
    printf("[ engine loop ] %s: delay %d ms, correlation %.3f, sent %d, lost %d, retransmitted %d\n", c.name,
           delayMs, o.alignment.correlation, o.counts.sent, o.counts.lost, o.counts.retransmitted);
    EXPECT_LT(delayMs, 400);
    EXPECT_GE(o.alignment.correlation, c.minCorrelation);
    if (!c.protect) {
      EXPECT_EQ(0, o.counts.lost) << "the clean run loses no packet";
      EXPECT_GT(o.counts.delivered, 250);
    } else {
      EXPECT_GT(o.counts.lost, 0);
    }
  }
}

}  // namespace
