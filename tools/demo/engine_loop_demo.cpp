/*
 * Sends a spoken sentence through a speech engine and back, and measures what comes out.
 * SpeakSentence makes the samples, and RunOnce plays them from a WAV file as the virtual
 * microphone, lets the loop sink carry the engine's packets back to it, and records the virtual
 * speaker to a second file. Aligning the energies of the two gives the delay. RunEngineLoopDemo
 * does this without and then with impairment, with the same input, so the two printed lines can be
 * compared.
 */
#include "engine_loop_demo.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/engine.h"
#include "enginegraph/fw_topo.h"
#include "engineos/pyxo_log.h"
#include "engineos/wave_file.h"
#include "platform/audio/virtual_audio_device.h"
#include "tools/testservice/loop/loop_measure.h"
#include "tools/testservice/loop/loop_sink.h"

namespace {

constexpr int kRate = 48000;
// 20 ms of samples: 48000 / 50 = 960.
constexpr int kFrame = kRate / 50;

// Returns the samples interleaved as stored, empty when the file cannot be opened. In that case
// *channels is left alone, so callers set it to 1 beforehand.
std::vector<int16_t> ReadWav(const std::string& path, int* channels) {
  PX::CWaveFile wav;
  if (wav.OpenRead(path.c_str()) != 0) return {};
  PX::WaveFileFormat_t format{};
  wav.GetFormat(&format);
  *channels = format.nChannels > 0 ? format.nChannels : 1;
  std::vector<int16_t> all(static_cast<size_t>(wav.GetDataLength()) / 2);
  const int got = wav.Read(all.data(), static_cast<int>(all.size() * 2));
  // Keeps just what was read; a failed read gives an empty vector.
  all.resize(got > 0 ? static_cast<size_t>(got) / 2 : 0);
  return all;
}

// One second of silence and about 5 s of espeak-ng speech, resampled by sox to 48 kHz mono.
std::vector<int16_t> SpeakSentence(const std::string& dir) {
  const std::string spoken = dir + "/kyz_demo_spoken.wav";
  const std::string resampled = dir + "/kyz_demo_spoken48.wav";
  // The && keeps sox from running when the speech failed. sox pads before it trims, so the 6 s
  // include the leading second of silence and at most 288000 samples come back.
  const std::string cmd = "espeak-ng -s 150 -w '" + spoken +
                          "' 'The quick brown fox jumps over the lazy dog, and the voice goes round the loop "
                          "of the engine and back again.' >/dev/null 2>&1 && sox '" +
                          spoken + "' -r 48000 -c 1 -b 16 '" + resampled +
                          "' pad 1 0 trim 0 6 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  int channels = 1;
  std::vector<int16_t> s = ReadWav(resampled, &channels);
  std::remove(spoken.c_str());
  std::remove(resampled.c_str());
  return s;
}

// Tests the condition before the clock, so one that already holds returns at once without
// sleeping.
bool WaitFor(const std::function<bool()>& pred, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool RunOnce(const char* name, const std::vector<int16_t>& in, const std::string& dir,
             const kyz_loop::Impairment& impairment, bool protect) {
  const std::string inPath = dir + "/kyz_demo_in.wav";
  const std::string outPath = dir + "/kyz_demo_out.wav";
  {
    PX::CWaveFile wav;
    PX::WaveFileFormat_t format{1, kRate};
    if (wav.OpenWrite(inPath.c_str(), format) != 0) return false;
    wav.Write(in.data(), static_cast<int>(in.size() * 2));
    wav.WriteFinish();
  }
  vad::Reset();
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  // Two devices are needed: the first serves as microphone, the second as speaker.
  if (ids.size() < 2) return false;
  vad::SetInputWavFile(ids[0], inPath.c_str(), false);
  vad::SetOutputWavFile(ids[1], outPath.c_str());
  kyz_loop::LoopCounts counts;
  // These outlive the block below, because the engine and the loop sink are gone by the time the
  // results are printed.
  uint64_t rebuilt = 0;
  uint32_t concealed10ms = 0;
  bool ran = false;
  {
    PX::CEngine holder("", 0);
    void* face = nullptr;
    if (holder.GetInterface("pyxo_fw", &face) != 0 || !face) return false;
    PX::CSpeechEngine* engine = static_cast<PX::CSpeechEngine*>(face);
    // Declared after holder and so destroyed before it: the sink never outlives the engine it
    // points to.
    kyz_loop::CLoopSink loop(engine, 4242, 0, impairment);
    engine->SetNetworkSink(&loop);
    engine->SetUserID(77, 0);
    engine->EnableAEC(false);
    PX::CFWTopo* topo = holder.GetTopo();
    if (protect) {
      engine->SetRSPacketRedundance(4, 2, false);
      topo->RegisterARQFunc(&kyz_loop::CLoopSink::OnArqRequest, &loop);
      topo->EnablePyxoArq(true);
      // The delay applies to one direction, so the round trip is twice that: 40 ms gives 80.
      topo->SetRttValue(static_cast<unsigned>(2 * impairment.delayMs));
    }
    loop.Start();
    // Real time lets the devices advance by themselves while WaitFor sleeps; the manual mode is
    // restored once the engine has stopped.
    vad::SetClockMode(vad::ClockMode::kRealTime);
    engine->StartEngine();
    engine->EnableMic(true);
    engine->EnableSpeaker(true);
    WaitFor([&] { return holder.IsEngineReady(); }, 5000);
    loop.Arm(true);
    ran = WaitFor(
        [&] {
          vad::DeviceInfo info;
          vad::GetDeviceInfo(ids[1], &info);
          // One second more than the input, so that the delayed end of the speech is recorded too:
          // 288000 samples in need 336000 frames out, or 7 s.
          return info.framesRendered >= in.size() + kRate;
        },
        20000);
    loop.Arm(false);
    rebuilt = topo->GetDecChannel(0)->FECDec()->Decoder().GetRebuiltCount();
    PX::St_SB_PlcNum plc{};
    topo->GetDecChannel(0)->Jitter()->GetSpeechBreakStat(nullptr, &plc);
    concealed10ms = plc.nConcealed10ms;
    engine->StopEngine();
    loop.Stop();
    vad::SetClockMode(vad::ClockMode::kManual);
    counts = loop.Counts();
  }
  // The recording has to be closed before ReadWav opens it.
  vad::CloseOutputFile(ids[1]);
  int channels = 1;
  const std::vector<int16_t> all = ReadWav(outPath, &channels);
  std::vector<int16_t> first(all.size() / static_cast<size_t>(channels));
  // Takes the first channel of each interleaved frame: with two channels, samples 0, 2, 4 and so
  // on.
  for (size_t i = 0; i < first.size(); ++i) first[i] = all[i * static_cast<size_t>(channels)];
  const kyz_loop::LoopAlignment a = kyz_loop::AlignEnergies(kyz_loop::FrameEnergies(in, kFrame),
                                                            kyz_loop::FrameEnergies(first, kFrame), 50);
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  // The lag counts 20 ms frames, so 5 frames make 100 ms. The limit below therefore passes 19
  // frames (380 ms) and fails 20.
  const int delayMs = static_cast<int>(a.lagFrames) * 20;
  std::printf(
      "engine loop, %s: delay %d ms, energy correlation %.3f; packets sent %d, lost %d, rebuilt by FEC %llu, "
      "retransmitted %d; frames concealed %u (since the last speech-break read)\n",
      name, delayMs, a.correlation, counts.sent, counts.lost, static_cast<unsigned long long>(rebuilt),
      counts.retransmitted, concealed10ms / 2);
  return ran && delayMs < 400;
}

}  // namespace

int RunEngineLoopDemo() {
  PyxoLogSetLevel(-1);
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp && *tmp ? tmp : "/tmp";
  const std::vector<int16_t> in = SpeakSentence(dir);
  if (in.empty()) {
    std::printf("engine loop: espeak-ng or sox could not speak the sentence\n");
    return 1;
  }
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  const bool clean = RunOnce("clean", in, dir, {0.0, 0, 0, 1}, false);
  // Runs even when the clean run failed, so that its line is printed as well.
  const bool lossy =
      RunOnce("5 % loss, 40 +- 20 ms, FEC (4, 2), ARQ", in, dir, {0.05, 40, 20, 20240611}, true);
  vad::Reset();
  return clean && lossy ? 0 : 1;
}
