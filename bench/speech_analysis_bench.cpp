// Per 20 ms frame at 16 kHz: the level and time-domain voice-activity detectors beside SpeexDSP's
// preprocessor with only its voice detection on, and the howling detector's load (fingerprints of two
// signals plus the delay search with the howling settings).
#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dsp/fingerprint/fp_authenticate.h"
#include "dsp/vad/level_vad.h"
#include "dsp/vad/td_vad.h"

namespace {

// Each benchmark steps through one synthetic signal 320 samples at a time, with a counter taken
// modulo kFrames so a long run starts over at the first frame. The detectors keep their state from
// frame to frame, so consecutive frames are fed in order. The Speex path stands as the anchor for
// both voice detectors, while the howling matcher runs alone and reports its lag count.
constexpr int kRate = 16000;
constexpr int kFrame = 320;
constexpr int kFrames = 250;  // 5 s, cycled

// Noise bursts with pauses: speech-like level changes.
std::vector<int16_t> Signal() {
  // The fixed seed gives repeated runs of one build the same samples.
  std::mt19937 rng(7);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<int16_t> x(static_cast<size_t>(kFrame) * kFrames);
  for (size_t i = 0; i < x.size(); ++i) {
    // Quarter-second steps of 4000 samples, every third one quiet: i = 8000 gives 2 and a level of
    // 30, i = 12000 gives 3 % 3 = 0 and is loud again. The loud level swings between 0 and 6000.
    const double envelope = (i / (kRate / 4)) % 3 == 2 ? 30.0 : 3000.0 * (1.0 + std::sin(i * 0.002));
    // At level 6000 a draw of 5.5 gives 33000, so the clamp must come before the narrowing to
    // int16_t.
    x[i] = static_cast<int16_t>(std::lrint(std::clamp(envelope * g(rng), -32768.0, 32767.0)));
  }
  return x;
}

const std::vector<int16_t>& Input() {
  static const std::vector<int16_t> x = Signal();
  return x;
}

template <class T>
std::unique_ptr<T> Zeroed() {
  // The memset runs after construction, so it also wipes any non-zero default member values T may
  // have.
  auto p = std::make_unique<T>();
  std::memset(static_cast<void*>(p.get()), 0, sizeof(T));
  return p;
}

void RunSpeexVad(benchmark::State& state) {
  SpeexPreprocessState* st = speex_preprocess_state_init(kFrame, kRate);
  int off = 0, on = 1;
  // Speex takes each option through a pointer to int. Its denoiser is on unless switched off.
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &off);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, &off);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_VAD, &on);
  std::vector<spx_int16_t> frame(kFrame);
  size_t f = 0;
  for (auto _ : state) {
    // Speex writes its result back into the frame, so it works on a copy and the shared signal
    // stays unchanged. The copy is part of the measured time.
    std::memcpy(frame.data(), Input().data() + kFrame * (f++ % kFrames), sizeof(int16_t) * kFrame);
    benchmark::DoNotOptimize(speex_preprocess_run(st, frame.data()));
  }
  speex_preprocess_state_destroy(st);
}

void Ours_LevelVad20ms(benchmark::State& state) {
  auto vad = Zeroed<KYZ_VAD_memory>();
  // Here the format goes into zeroed memory before the two setup calls; the howling matcher below
  // resets first and fills its fields afterwards.
  vad->channels = 1;
  vad->sampleRate = kRate;
  KYZ_VADCalcu_API(vad.get());
  KYZ_VADReset_API(vad.get());
  size_t f = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(KYZ_VADRun_API(vad.get(), Input().data() + kFrame * (f++ % kFrames), kFrame));
  }
}

void Ours_TimeDomainVad20ms(benchmark::State& state) {
  TdVAD_State s;
  TdVAD_Initial(&s, kRate, 32768.0f);
  size_t f = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TdVAD_ProcessShort(&s, Input().data() + kFrame * (f++ % kFrames), kFrame));
  }
}

// The howling detector's matcher: own output against the capture, 0.18 s apart, normal set.
void HowlingMatcher20ms(benchmark::State& state) {
  auto m = Zeroed<FPAUTHENTICATE_memory>();
  FPAUTHENTICATEReset_API(m.get());
  FPAUTHENTICATEecdelayhowlingSettings_API(m.get());
  // These values follow the settings call, so they replace whatever it stored in the same fields,
  // and they are in place before the Calcu call.
  m->shortBlock = m->quietBlock = m->longBlock = 45;
  m->matchSim = m->confirmSim = 0.616f;
  m->minActive = 0.4f;
  m->maxDelayMs = 1400;
  m->activeDb = m->confirmDb = -50.0f;
  m->jumpMs = 165;
  m->rate1 = m->rate2 = kRate;
  FPAUTHENTICATECalcu_API(m.get());
  // Evaluated left to right: 288000 / 100 = 2880 samples. Grouping 18 / 100 first would give zero.
  const size_t lag = kRate * 18 / 100;
  const auto& x = Input();
  size_t f = 0;
  for (auto _ : state) {
    const size_t now = kFrame * (f % kFrames);
    const size_t past = (now + x.size() - lag) % (x.size() - kFrame);
    benchmark::DoNotOptimize(FPAUTHENTICATERun_API(m.get(), x.data() + past, kFrame, x.data() + now, kFrame));
    ++f;
  }
  state.counters["lags"] = m->maxLag + 1;
}

}  // namespace

BENCHMARK(Ours_LevelVad20ms);
BENCHMARK(RunSpeexVad)->Name("Anchor_LevelVad20ms");
BENCHMARK(Ours_TimeDomainVad20ms);
BENCHMARK(RunSpeexVad)->Name("Anchor_TimeDomainVad20ms");
BENCHMARK(HowlingMatcher20ms);

BENCHMARK_MAIN();
