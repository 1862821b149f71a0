// preprocess_anchors.h: the anchors the speech-processing benchmarks share, each run over a test
// signal one 20 ms frame per iteration (wrapping round near its end): SpeexDSP's preprocessor with
// the stages asked for (denoise, gain control, voice activity), and an audio processing module of
// WebRTC set up by the caller, fed as two 10 ms calls per frame.
#pragma once

#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "webrtc/modules/audio_processing/include/audio_processing.h"
#include "webrtc/modules/interface/module_common_types.h"

namespace preprocess_bench {

inline void SpeexFrames(benchmark::State& state, const std::vector<int16_t>& x, int rate, bool denoise,
                        bool agc, bool vad = false) {
  const int F = rate / 50;
  SpeexPreprocessState* sp = speex_preprocess_state_init(F, rate);
  int denoiseOn = denoise ? 1 : 0, agcOn = agc ? 1 : 0, vadOn = vad ? 1 : 0, off = 0;
  speex_preprocess_ctl(sp, SPEEX_PREPROCESS_SET_DENOISE, &denoiseOn);
  speex_preprocess_ctl(sp, SPEEX_PREPROCESS_SET_AGC, &agcOn);
  speex_preprocess_ctl(sp, SPEEX_PREPROCESS_SET_VAD, &vadOn);
  speex_preprocess_ctl(sp, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  std::vector<int16_t> buf(F);
  size_t pos = 0;
  for (auto _ : state) {
    std::copy(x.data() + pos, x.data() + pos + F, buf.data());
    speex_preprocess_run(sp, buf.data());
    benchmark::DoNotOptimize(buf.data());
    pos = pos + 2 * F <= x.size() ? pos + F : 0;
  }
  speex_preprocess_state_destroy(sp);
}

inline void WebRtcFrames(benchmark::State& state, const std::vector<int16_t>& x, int rate,
                         webrtc::AudioProcessing* apm) {
  const int F = rate / 100;
  webrtc::AudioFrame frame;
  size_t pos = 0;
  for (auto _ : state) {
    for (int half = 0; half < 2; ++half) {
      frame.UpdateFrame(0, 0, x.data() + pos, static_cast<size_t>(F), rate, webrtc::AudioFrame::kNormalSpeech,
                        webrtc::AudioFrame::kVadUnknown, 1);
      apm->ProcessStream(&frame);
      benchmark::DoNotOptimize(frame.data_);
      pos = pos + 2 * F <= x.size() ? pos + F : 0;
    }
  }
}

}  // namespace preprocess_bench
