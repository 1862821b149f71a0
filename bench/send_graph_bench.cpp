// The whole send graph per 20 ms frame: the engine on the virtual device (48 kHz mono speech on the
// microphone, manual clock, a period of wall time per 10 ms period), from the capture node through
// the capture processing (echo cancellation, noise suppression, gain control, voice activity as the
// engine has them by default), the Opus encoder and the packet framing to the network sink, which
// only counts the packets. Its cost is the process's CPU time with the microphone on minus the same
// run with it off (the device clock, the stepping and the engine's idle threads), per frame.
// Anchor: the WebRTC audio processing module (echo cancellation, noise suppression, adaptive gain
// control, voice detection, high-pass filter; two 10 ms calls) and libopus (VoIP, 24 kbit/s, 20 ms)
// on the same speech, per frame, on this thread.
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/parser/network_sink.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/engine.h"
#include "enginegraph/fw_topo.h"
#include "engineos/pyxo_log.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/codec_speech.h"
#include "webrtc/modules/audio_processing/include/audio_processing.h"
#include "webrtc/modules/interface/module_common_types.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFrame = kRate / 50;
constexpr int kFrames = 300;  // 6 s
constexpr int kBitRate = 24000;

const kyz_test::Pcm& Speech() {
  static const kyz_test::Pcm speech = kyz_test::Speech(kRate, 1);
  return speech;
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

class CountingSink : public PX::CNetworkSink {
 public:
  int SendNetPacket(const unsigned char*, int, int, unsigned) override {
    packets.fetch_add(1);
    return 0;
  }
  std::atomic<int> packets{0};
};

// Steps the device `frames` 20 ms frames, a period of wall time per period; the CPU it took.
double StepFrames(int frames) {
  const double before = ProcessCpuSeconds();
  for (int i = 0; i < 2 * frames; ++i) {
    vad::Step(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ProcessCpuSeconds() - before;
}

void Ours_SendGraph(benchmark::State& state) {
  const kyz_test::Pcm& speech = Speech();
  if (speech.empty()) return state.SkipWithError("espeak-ng or sox failed");
  PyxoLogSetLevel(-1);
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  vad::Reset();
  vad::SetClockMode(vad::ClockMode::kManual);
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  vad::SetInputMemory(ids[0], speech.data(), speech.size(), 1, true);
  vad::SetOutputDiscard(ids[1]);
  for (auto _ : state) {
    PX::CEngine holder("", 0);
    void* face = nullptr;
    if (holder.GetInterface("pyxo_fw", &face) != 0 || face == nullptr)
      return state.SkipWithError("no engine");
    auto* engine = static_cast<PX::CSpeechEngine*>(face);
    CountingSink sink;
    engine->SetNetworkSink(&sink);
    engine->SetUserID(77, 0);
    engine->StartEngine();
    engine->EnableMic(true);
    for (int i = 0; i < 500 && !holder.IsEngineReady(); ++i) StepFrames(1);
    StepFrames(50);  // a second to settle
    const int sentBefore = sink.packets.load();
    const double on = StepFrames(kFrames);
    const int sent = sink.packets.load() - sentBefore;
    engine->EnableMic(false);
    StepFrames(10);
    const double off = StepFrames(kFrames);
    engine->StopEngine();
    const double perFrame = (on - off) / kFrames;
    state.SetIterationTime(perFrame > 0 ? perFrame : 0);
    state.counters["us_per_frame"] = perFrame * 1e6;
    state.counters["packets_per_frame"] = static_cast<double>(sent) / kFrames;
  }
  vad::Reset();
}
BENCHMARK(Ours_SendGraph)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void Anchor_SendGraph(benchmark::State& state) {
  const kyz_test::Pcm& speech = Speech();
  if (speech.empty()) return state.SkipWithError("espeak-ng or sox failed");
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
  const auto mono = webrtc::AudioProcessing::kMono;
  apm->Initialize(kRate, kRate, kRate, mono, mono, mono);
  apm->echo_cancellation()->Enable(true);
  apm->noise_suppression()->Enable(true);
  apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
  apm->gain_control()->Enable(true);
  apm->voice_detection()->Enable(true);
  apm->high_pass_filter()->Enable(true);
  int err = 0;
  OpusEncoder* enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
  if (enc == nullptr) return state.SkipWithError("no Opus encoder");
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(kBitRate));
  std::vector<int16_t> silence(kFrame / 2, 0);
  webrtc::AudioFrame farFrame, nearFrame;
  std::vector<int16_t> pcm(kFrame);
  unsigned char packet[1500];
  for (auto _ : state) {
    const double before = ThreadCpuSeconds();
    size_t pos = 0;
    for (int f = 0; f < kFrames; ++f) {
      for (int k = 0; k < 2; ++k) {
        farFrame.UpdateFrame(0, 0, silence.data(), kFrame / 2, kRate, webrtc::AudioFrame::kNormalSpeech,
                             webrtc::AudioFrame::kVadUnknown, 1);
        nearFrame.UpdateFrame(0, 0, speech.data() + pos + k * kFrame / 2, kFrame / 2, kRate,
                              webrtc::AudioFrame::kNormalSpeech, webrtc::AudioFrame::kVadUnknown, 1);
        apm->AnalyzeReverseStream(&farFrame);
        apm->set_stream_delay_ms(0);
        apm->gain_control()->set_stream_analog_level(0);
        apm->ProcessStream(&nearFrame);
        std::memcpy(pcm.data() + k * kFrame / 2, nearFrame.data_, sizeof(int16_t) * kFrame / 2);
      }
      benchmark::DoNotOptimize(opus_encode(enc, pcm.data(), kFrame, packet, sizeof packet));
      pos = pos + 2 * kFrame <= speech.size() ? pos + kFrame : 0;
    }
    const double perFrame = (ThreadCpuSeconds() - before) / kFrames;
    state.SetIterationTime(perFrame);
    state.counters["us_per_frame"] = perFrame * 1e6;
    state.counters["packets_per_frame"] = 1;
  }
  opus_encoder_destroy(enc);
}
BENCHMARK(Anchor_SendGraph)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
