// The echo canceller per 20 ms frame (far end buffered, near end cancelled and suppressed, as the
// engine node drives it): at 16 kHz beside SpeexDSP's echo canceller plus its preprocessor (echo
// suppression, denoiser, gain control), and at 48 kHz beside the WebRTC audio processing module with
// echo cancellation, noise suppression, gain control and high-pass filter (two 10 ms calls per frame).
// The send chain at 48 kHz mono: canceller and suppressor, the gain control, the voice activity
// detector and Opus at 32 kbit/s, complexity 10 (through the library's wrapper), beside the module's
// four stages plus libopus with the wrapper's settings.
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "aec/aecmaec/aecmaec.h"
#include "aec/spl/spl_init.h"
#include "codecs/opus_enc.h"
#include "dsp/agc/agc.h"
#include "dsp/vad/level_vad.h"
#include "support/codec_speech.h"
#include "webrtc/modules/audio_processing/include/audio_processing.h"
#include "webrtc/modules/interface/module_common_types.h"

namespace {

constexpr int kSendRate = 48000;
constexpr int kBitRate = 32000;
constexpr int kComplexity = 10;

struct Scene {
  std::vector<int16_t> far, near;
};

// A conversation of three parts, each one sentence long: the far end talks alone, the near end
// talks alone (the sentence backwards, a voice of its own for the canceller), then both at once. The
// microphone takes the far end's echo (80 ms late through a short decaying response), the near
// talker and a little noise. What the canceller lets through, and so what the encoder gets, follows
// the parts, as in a call.
const Scene& SceneAt(int rate) {
  static std::vector<std::pair<int, Scene>> cache;
  for (auto& c : cache) {
    if (c.first == rate) return c.second;
  }
  const auto sentence = kyz_test::Speech(rate, 1);
  const size_t L = sentence.size();
  Scene s;
  s.far.assign(3 * L, 0);
  std::vector<int16_t> talker(3 * L, 0);
  for (size_t i = 0; i < L; ++i) {
    s.far[i] = s.far[2 * L + i] = sentence[i];
    talker[L + i] = talker[2 * L + i] = static_cast<int16_t>(sentence[L - 1 - i] / 2);
  }
  const size_t delay = static_cast<size_t>(rate) * 80 / 1000;
  const int taps = rate / 200;
  std::mt19937 rng(3);
  std::normal_distribution<double> d(0.0, 1.0);
  std::vector<double> h(taps);
  for (int k = 0; k < taps; ++k) h[k] = 0.3 * d(rng) * std::exp(-5.0 * k / taps);
  s.near.assign(s.far.size(), 0);
  for (size_t i = 0; i < s.far.size(); ++i) {
    double acc = talker[i] + 20.0 * d(rng);
    for (int k = 0; k < taps; ++k) {
      if (i >= delay + k) acc += h[k] * s.far[i - delay - k];
    }
    s.near[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, acc)));
  }
  cache.emplace_back(rate, std::move(s));
  return cache.back().second;
}

struct Canceller {
  AecmaecInst* h = nullptr;
  explicit Canceller(int rate) {
    PyxoWebRtcSpl_Init();
    int status = 0;
    h = Aecmaec_Creat(&status, 0);
    Aecmaec_Init(h, rate, rate, rate, 1, 1);
  }
  ~Canceller() { Aecmaec_Free(h); }
  // False when the library refused the frame (the figure would then mean nothing).
  bool Frame(const int16_t* far, const int16_t* near, int n, int16_t* out) {
    int outLen = 0, echoState = 0;
    return Aecmaec_BufferFarend(h, far, n) == 0 &&
           Aecmaec_Process(h, near, n, out, &outLen, 0, &echoState, 1, 1) == 0 && outLen == n;
  }
};

struct Agc {
  std::unique_ptr<KYZ_AGC_memory> m = std::make_unique<KYZ_AGC_memory>();
  explicit Agc(int rate) {
    std::memset(static_cast<void*>(m.get()), 0, sizeof(KYZ_AGC_memory));
    KYZ_AGCReset_API(m.get());
    m->channels = 1;
    m->sampleRate = rate;
    m->micKind = -5;
    m->flags = 0x001;
    std::fill(m->micProps, m->micProps + 4, -1.0f);
    m->maxGainDb = 30.0f;
    m->initGainDb = 0.0f;
    KYZ_AGCCalcu_API(m.get());
  }
  void Frame(const int16_t* in, int n, int16_t* out) {
    KYZ_AGCStep step{};
    step.refLevelDb = -90.0f;
    step.noiseLevelDb = 12345.0f;
    KYZ_AGCReport report{};
    KYZ_AGCRun_API(m.get(), in, n, out, &step, &report);
  }
};

struct Vad {
  KYZ_VAD_memory m{};
  explicit Vad(int rate) {
    m.channels = 1;
    m.sampleRate = rate;
    KYZ_Options_for_PYXO_VAD(&m);
    KYZ_VADCalcu_API(&m);
    KYZ_VADReset_API(&m);
  }
};

// Ours goes through the library's Opus wrapper; the anchor calls libopus with the wrapper's settings
// for a 48 kHz mono stream.
std::unique_ptr<PX::COPUSEnc> OurEncoder() {
  auto e = std::make_unique<PX::COPUSEnc>(kSendRate, 1);
  e->SetBitRate(kBitRate);
  e->SetComplexity(kComplexity);
  e->SetPacketSizeInband(1);
  return e;
}

OpusEncoder* PlainEncoder() {
  int err = 0;
  OpusEncoder* e = opus_encoder_create(kSendRate, 1, OPUS_APPLICATION_AUDIO, &err);
  opus_encoder_ctl(e, OPUS_SET_COMPLEXITY(kComplexity));
  opus_encoder_ctl(e, OPUS_SET_INBAND_FEC(0));
  opus_encoder_ctl(e, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS));
  opus_encoder_ctl(e, OPUS_SET_DTX(0));
  opus_encoder_ctl(e, OPUS_SET_BITRATE(kBitRate));
  return e;
}

// Echo cancellation, noise suppression, adaptive digital gain control and the high-pass filter, set
// up for mono at rate on both streams (the far end is refused until the formats agree).
std::unique_ptr<webrtc::AudioProcessing> Module(int rate) {
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
  const auto mono = webrtc::AudioProcessing::kMono;
  apm->Initialize(rate, rate, rate, mono, mono, mono);
  apm->echo_cancellation()->Enable(true);
  apm->noise_suppression()->Enable(true);
  apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
  apm->gain_control()->Enable(true);
  apm->high_pass_filter()->Enable(true);
  return apm;
}

// Two 10 ms calls of the module per 20 ms frame, in place on near; false when it refused one.
bool ModuleFrame(webrtc::AudioProcessing* apm, const int16_t* far, int16_t* near, int rate) {
  const size_t half = static_cast<size_t>(rate / 100);
  webrtc::AudioFrame farFrame, nearFrame;
  for (int k = 0; k < 2; ++k) {
    farFrame.UpdateFrame(0, 0, far + k * half, half, rate, webrtc::AudioFrame::kNormalSpeech,
                         webrtc::AudioFrame::kVadUnknown, 1);
    nearFrame.UpdateFrame(0, 0, near + k * half, half, rate, webrtc::AudioFrame::kNormalSpeech,
                          webrtc::AudioFrame::kVadUnknown, 1);
    if (apm->AnalyzeReverseStream(&farFrame) != webrtc::AudioProcessing::kNoError) return false;
    apm->set_stream_delay_ms(80);
    if (apm->ProcessStream(&nearFrame) != webrtc::AudioProcessing::kNoError) return false;
    std::memcpy(near + k * half, nearFrame.data_, sizeof(int16_t) * half);
  }
  return true;
}

// Walks the scene a frame at a time, looping at its end.
struct Cursor {
  const Scene& s;
  size_t frame, pos = 0;
  Cursor(const Scene& scene, int rate) : s(scene), frame(static_cast<size_t>(rate / 50)) {}
  void Next() { pos = pos + 2 * frame <= s.near.size() ? pos + frame : 0; }
  const int16_t* Far() const { return s.far.data() + pos; }
  const int16_t* Near() const { return s.near.data() + pos; }
};

void OursCanceller(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  Canceller c(rate);
  Cursor at(SceneAt(rate), rate);
  std::vector<int16_t> out(at.frame);
  for (auto _ : state) {
    if (!c.Frame(at.Far(), at.Near(), static_cast<int>(at.frame), out.data())) {
      state.SkipWithError("the canceller refused a frame");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    at.Next();
  }
}

// A tail of 128 ms covers the scene's 80 ms delay and its room.
void SpeexCanceller(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  Cursor at(SceneAt(rate), rate);
  const int frame = static_cast<int>(at.frame);
  SpeexEchoState* echo = speex_echo_state_init(frame, rate * 128 / 1000);
  SpeexPreprocessState* pp = speex_preprocess_state_init(frame, rate);
  int on = 1, r = rate;
  speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &r);
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_DENOISE, &on);
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_AGC, &on);
  std::vector<int16_t> out(at.frame);
  for (auto _ : state) {
    speex_echo_cancellation(echo, at.Near(), at.Far(), out.data());
    speex_preprocess_run(pp, out.data());
    benchmark::DoNotOptimize(out.data());
    at.Next();
  }
  speex_preprocess_state_destroy(pp);
  speex_echo_state_destroy(echo);
}

void ModuleCanceller(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  auto apm = Module(rate);
  Cursor at(SceneAt(rate), rate);
  std::vector<int16_t> buf(at.frame);
  for (auto _ : state) {
    std::copy(at.Near(), at.Near() + at.frame, buf.begin());
    if (!ModuleFrame(apm.get(), at.Far(), buf.data(), rate)) {
      state.SkipWithError("the module refused a frame");
      break;
    }
    benchmark::DoNotOptimize(buf.data());
    at.Next();
  }
}

void OursSendChain(benchmark::State& state) {
  Canceller c(kSendRate);
  Agc agc(kSendRate);
  Vad vad(kSendRate);
  auto enc = OurEncoder();
  Cursor at(SceneAt(kSendRate), kSendRate);
  const int n = static_cast<int>(at.frame);
  std::vector<int16_t> clean(at.frame), gained(at.frame);
  uint8_t packet[PX::COPUSEnc::kOutBufBytes];
  for (auto _ : state) {
    if (!c.Frame(at.Far(), at.Near(), n, clean.data())) {
      state.SkipWithError("the canceller refused a frame");
      break;
    }
    agc.Frame(clean.data(), n, gained.data());
    benchmark::DoNotOptimize(KYZ_VADRun_API(&vad.m, gained.data(), n));
    enc->EncodeFrame(reinterpret_cast<uint8_t*>(gained.data()), n * 2);
    benchmark::DoNotOptimize(enc->GetEncoded(packet, sizeof packet));
    at.Next();
  }
}

void ModuleSendChain(benchmark::State& state) {
  auto apm = Module(kSendRate);
  OpusEncoder* enc = PlainEncoder();
  Cursor at(SceneAt(kSendRate), kSendRate);
  const int n = static_cast<int>(at.frame);
  std::vector<int16_t> buf(at.frame);
  uint8_t packet[PX::COPUSEnc::kOutBufBytes];
  for (auto _ : state) {
    std::copy(at.Near(), at.Near() + at.frame, buf.begin());
    if (!ModuleFrame(apm.get(), at.Far(), buf.data(), kSendRate)) {
      state.SkipWithError("the module refused a frame");
      break;
    }
    benchmark::DoNotOptimize(opus_encode(enc, buf.data(), n, packet, sizeof packet));
    at.Next();
  }
  opus_encoder_destroy(enc);
}

}  // namespace

BENCHMARK(OursCanceller)->Name("Ours_AecFrame20ms_vs_speexdsp")->Arg(16000);
BENCHMARK(SpeexCanceller)->Name("Anchor_AecFrame20ms_vs_speexdsp")->Arg(16000);
BENCHMARK(OursCanceller)->Name("Ours_AecFrame20ms_vs_webrtc")->Arg(48000);
BENCHMARK(ModuleCanceller)->Name("Anchor_AecFrame20ms_vs_webrtc")->Arg(48000);
BENCHMARK(OursSendChain)->Name("Ours_SendChain48kMono20ms");
BENCHMARK(ModuleSendChain)->Name("Anchor_SendChain48kMono20ms");
BENCHMARK_MAIN();
