// The echo-canceller node per 20 ms frame at 48 kHz mono with echo cancellation and noise
// suppression on (the shared unit in a high-quality state): a far-end frame queued, the near-end
// frame held and the output frame made, as the send graph drives it. Beside it the WebRTC audio
// processing module with echo cancellation and noise suppression (two 10 ms calls per frame). Both
// run on the same two WAV files, written by sox and read back: the far end is espeak-ng speech, the
// near end its echo 60 ms late through a short decaying response, a second talker (the sentence
// backwards) alone and over the far end, and a little noise.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "aec/spl/spl_init.h"
#include "aecnode/aecm_aec.h"
#include "engine/device/audio_unit_generic.h"
#include "engineos/pyxo_log.h"
#include "support/codec_speech.h"
#include "support/sox_wav.h"
#include "webrtc/modules/audio_processing/include/audio_processing.h"
#include "webrtc/modules/interface/module_common_types.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFrame = kRate / 50;
constexpr int kDelayMs = 60;

struct Files {
  std::vector<int16_t> far, near;
};

// Far end alone, near end alone, then both, one sentence each; written to WAV files by sox and read
// back, so that both sides take the same files.
const Files& SceneFiles() {
  static const Files files = [] {
    const auto sentence = kyz_test::Speech(kRate, 1);
    const size_t L = sentence.size();
    std::vector<int16_t> far(3 * L, 0), talker(3 * L, 0);
    for (size_t i = 0; i < L; ++i) {
      far[i] = far[2 * L + i] = sentence[i];
      talker[L + i] = talker[2 * L + i] = static_cast<int16_t>(sentence[L - 1 - i] / 2);
    }
    const size_t delay = static_cast<size_t>(kRate) * kDelayMs / 1000;
    const int taps = kRate / 200;
    std::mt19937 rng(7);
    std::normal_distribution<double> d(0.0, 1.0);
    std::vector<double> h(taps);
    for (int k = 0; k < taps; ++k) h[k] = 0.3 * d(rng) * std::exp(-5.0 * k / taps);
    std::vector<int16_t> near(far.size(), 0);
    for (size_t i = 0; i < far.size(); ++i) {
      double acc = talker[i] + 20.0 * d(rng);
      for (int k = 0; k < taps; ++k) {
        if (i >= delay + static_cast<size_t>(k)) acc += h[k] * far[i - delay - k];
      }
      near[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, acc)));
    }
    const std::string base = "/tmp/kyz_aec_node_bench_" + std::to_string(getpid());
    Files f;
    if (kyz_test::MakeWav(base + "_far.wav", far, kRate, 1) &&
        kyz_test::MakeWav(base + "_near.wav", near, kRate, 1)) {
      f.far = kyz_test::ReadWavWithSox(base + "_far.wav");
      f.near = kyz_test::ReadWavWithSox(base + "_near.wav");
    }
    unlink((base + "_far.wav").c_str());
    unlink((base + "_near.wav").c_str());
    const size_t n = std::min(f.far.size(), f.near.size()) / kFrame * kFrame;
    f.far.resize(n);
    f.near.resize(n);
    return f;
  }();
  return files;
}

// A shared unit in a high-quality state, so that the node cancels the echo itself.
class HighQualityUnit : public PX::AudioUnitGeneric {
 public:
  static PX::AudioUnitGeneric* Factory() {
    static HighQualityUnit unit;
    return &unit;
  }
  int GetScene() override { return 0; }
  const char* GetMode() override { return "bench"; }
  uint32_t GetIOsubtype() override { return 0; }
  const char* GetTips() override { return ""; }
  int getDevState(PX::DevStat_t*) override { return 0; }
  int SetPlaybackAudioDeviceID(uint32_t) override { return 0; }
  int SetRecordingAudioDeviceID(uint32_t) override { return 0; }
  int AcquireAudioDevice(bool) override { return 0; }
  bool IsHighQuanlityState() override { return true; }
};

PX::CRefPtr<PX::CDatBuf> Buffer() {
  PX::CDatBuf* b = nullptr;
  PX::CDatBuf::Create(&b);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, 3840);
  b->SetBlk(blk, 0, 0);
  blk->Release();
  PX::CRefPtr<PX::CDatBuf> held;
  held.Attach(b);
  return held;
}

void Fill(PX::CDatBuf* buf, const int16_t* samples, uint32_t captureMs) {
  uint8_t* data = nullptr;
  int len = 0;
  buf->GetBuf(&data, &len);
  std::memcpy(data, samples, kFrame * 2);
  buf->SetLen(kFrame * 2);
  buf->SetTS2(captureMs);
}

void OursNode(benchmark::State& state) {
  const Files& f = SceneFiles();
  if (f.near.empty()) {
    state.SkipWithError("espeak-ng or sox failed");
    return;
  }
  PyxoLogSetLevel(PYXO_LOG_ERROR);
  PyxoWebRtcSpl_Init();
  PX::AudioUnitGeneric::RegisterSharedInstance(&HighQualityUnit::Factory);
  auto node = std::make_unique<PX::CAecmAec>();
  PX::CPCMStrmType* type = nullptr;
  PX::CPCMStrmType::Create(&type, kRate, 1, 16, 200000);
  node->SetInputType(0, type);
  node->SetInputType(1, type);
  node->SetOutputType(0, type);
  node->StartParser();
  node->SetExSetParam(1);
  node->EnableANS(true);
  auto far = Buffer(), near = Buffer(), out = Buffer();
  // The first frame carries the type, as the capture node's does: the library takes the rates.
  near->SetFlags(PX::DATBUF_FLAG_TYPE_CHANGED);
  near->SetStrmType(type);
  size_t pos = 0;
  uint32_t ms = 1000;
  for (auto _ : state) {
    Fill(far.get(), f.far.data() + pos, ms);
    Fill(near.get(), f.near.data() + pos, ms);
    node->ProcessInput(1, far.get());
    node->ProcessInput(0, near.get());
    if (node->ProcessOutput(0, out.get()) != PX::kParOutputLast || out->GetLen() != kFrame * 2) {
      state.SkipWithError("the node made no frame");
      break;
    }
    near->SetFlags(0);
    benchmark::DoNotOptimize(out.get());
    pos = pos + 2 * kFrame <= f.near.size() ? pos + kFrame : 0;
    ms += 20;
  }
  int error = 0;
  node->GetNewAecError(error);
  if (error != 0) state.SkipWithError("the library refused frames");
  node->StopParser();
  node.reset();
  type->Release();
  PX::AudioUnitGeneric::RegisterSharedInstance(nullptr);
  PyxoLogSetLevel(PYXO_LOG_INFO);
}

void ModuleNode(benchmark::State& state) {
  const Files& f = SceneFiles();
  if (f.near.empty()) {
    state.SkipWithError("espeak-ng or sox failed");
    return;
  }
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
  const auto mono = webrtc::AudioProcessing::kMono;
  apm->Initialize(kRate, kRate, kRate, mono, mono, mono);
  apm->echo_cancellation()->Enable(true);
  apm->noise_suppression()->Enable(true);
  std::vector<int16_t> buf(kFrame);
  const size_t half = kFrame / 2;
  webrtc::AudioFrame farFrame, nearFrame;
  size_t pos = 0;
  for (auto _ : state) {
    bool ok = true;
    for (size_t k = 0; k < 2 && ok; ++k) {
      farFrame.UpdateFrame(0, 0, f.far.data() + pos + k * half, half, kRate,
                           webrtc::AudioFrame::kNormalSpeech, webrtc::AudioFrame::kVadUnknown, 1);
      nearFrame.UpdateFrame(0, 0, f.near.data() + pos + k * half, half, kRate,
                            webrtc::AudioFrame::kNormalSpeech, webrtc::AudioFrame::kVadUnknown, 1);
      ok = apm->AnalyzeReverseStream(&farFrame) == webrtc::AudioProcessing::kNoError;
      apm->set_stream_delay_ms(kDelayMs);
      ok = ok && apm->ProcessStream(&nearFrame) == webrtc::AudioProcessing::kNoError;
      std::memcpy(buf.data() + k * half, nearFrame.data_, sizeof(int16_t) * half);
    }
    if (!ok) {
      state.SkipWithError("the module refused a frame");
      break;
    }
    benchmark::DoNotOptimize(buf.data());
    pos = pos + 2 * kFrame <= f.near.size() ? pos + kFrame : 0;
  }
}

}  // namespace

BENCHMARK(OursNode)->Name("Ours_AecNode48kMonoAecNs20ms");
BENCHMARK(ModuleNode)->Name("Anchor_AecNode48kMonoAecNs20ms");
BENCHMARK_MAIN();
