// Objective quality of the noise suppressor on speech made at test time (espeak-ng, resampled by
// sox) mixed with sox's white and pink noise at 5 dB SNR. Measures, over the frames where the clean
// speech is within 30 dB of its loudest frame (20 ms frames):
//   segmental SNR (per frame, clamped to -10 ... 35 dB) of the output against the clean speech
//   aligned by the output's lag, minus that of the noisy input: at least 6 dB on white and 4 dB on
//   pink noise, at the default policy;
//   the speech level loss, 10 log10(output energy / clean energy) over those frames: at most 3 dB.
// SpeexDSP's denoiser and the WebRTC audio processing module's noise suppressor (highest level)
// print their figures on the same files beside ours.
#include <gtest/gtest.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aec/ns/noise_suppression.h"
#include "aec/support/aec_test_support.h"
#include "aec/support/ns_holder.h"
#include "webrtc/modules/audio_processing/include/audio_processing.h"
#include "webrtc/modules/interface/module_common_types.h"

using namespace aec_test;

namespace {

constexpr double kInputSnrDb = 5.0;
constexpr int kOurFrameMs = 20;
constexpr double kActiveRangeDb = 40.0;
constexpr size_t kWarmUpFrames = 100;  // 2 s: the noise estimators converge first

const char kText[] =
    "The quick brown fox jumps over the lazy dog. A game of voices needs clean speech, "
    "even when the fan of the computer is loud. Seven silver birds sang over the quiet harbour. "
    "Players call out where the enemy hides, and the team answers at once. Please bring the map, "
    "the torch and the rope before the sun goes down behind the hills.";

struct Clip {
  std::vector<int16_t> clean, noisy;
};

// Speech at `rate`, and noise of the given sox type scaled to 5 dB below the speech's power.
bool MakeClip(const TempDir& dir, int rate, const std::string& noise, Clip* clip) {
  const std::string wav = dir.File("speech.wav");
  if (!Shell("espeak-ng -v en -s 160 -w '" + wav + "' \"" + kText + "\" >/dev/null 2>&1")) return false;
  const std::string speech = dir.File("speech_" + std::to_string(rate) + ".raw");
  const std::string fmt = " -r " + std::to_string(rate) + " -c 1 -b 16 -e signed -t raw ";
  if (!Shell("sox '" + wav + "'" + fmt + "'" + speech + "' norm -3 >/dev/null 2>&1")) return false;
  clip->clean = ReadRaw(speech);
  if (clip->clean.empty()) return false;
  const std::string noiseFile = dir.File(noise + "_" + std::to_string(rate) + ".raw");
  const double seconds = static_cast<double>(clip->clean.size()) / rate + 0.1;
  if (!Shell("sox -R -n" + fmt + "'" + noiseFile + "' synth " + std::to_string(seconds) + " " + noise +
             " vol 0.5 >/dev/null 2>&1")) {
    return false;
  }
  const auto n = ReadRaw(noiseFile);
  if (n.size() < clip->clean.size()) return false;
  double ps = 0, pn = 0;
  for (size_t i = 0; i < clip->clean.size(); ++i) {
    ps += static_cast<double>(clip->clean[i]) * clip->clean[i];
    pn += static_cast<double>(n[i]) * n[i];
  }
  const double scale = std::sqrt(ps / pn / std::pow(10.0, kInputSnrDb / 10.0));
  clip->noisy.resize(clip->clean.size());
  for (size_t i = 0; i < clip->clean.size(); ++i) {
    const double v = clip->clean[i] + scale * n[i];
    clip->noisy[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::round(v))));
  }
  return true;
}

using Denoiser = std::function<void(const int16_t* in, int16_t* out, int n)>;

// Runs a denoiser over whole frames of the clip; the tail that does not fill a frame stays zero.
std::vector<int16_t> RunDenoiser(const std::vector<int16_t>& in, int frame, const Denoiser& d) {
  std::vector<int16_t> out(in.size(), 0);
  for (size_t i = 0; i + frame <= in.size(); i += frame) d(in.data() + i, out.data() + i, frame);
  return out;
}

// The lag of largest correlation with the clean speech, over its loudest second (every other
// sample), for lags 0 ... maxLag.
int FindLag(const std::vector<int16_t>& clean, const std::vector<int16_t>& out, int rate, int maxLag) {
  const size_t span = static_cast<size_t>(rate);
  size_t from = 0;
  double loudest = -1;
  for (size_t i = 0; i + span + maxLag <= clean.size(); i += span / 4) {
    double e = 0;
    for (size_t j = i; j < i + span; j += 8) e += static_cast<double>(clean[j]) * clean[j];
    if (e > loudest) {
      loudest = e;
      from = i;
    }
  }
  int best = 0;
  double bestC = -1e300;
  for (int lag = 0; lag <= maxLag; ++lag) {
    double c = 0;
    for (size_t i = from; i < from + span; i += 2) c += static_cast<double>(clean[i]) * out[i + lag];
    if (c > bestC) {
      bestC = c;
      best = lag;
    }
  }
  return best;
}

struct Figures {
  double segSnrGainDb;
  double speechLossDb;
  int lag;
};

Figures Measure(const Clip& clip, const std::vector<int16_t>& out, int rate, int lag) {
  const size_t frame = static_cast<size_t>(rate / 50);
  const size_t usable = clip.clean.size() - static_cast<size_t>(lag);
  std::vector<double> energy;
  for (size_t i = 0; i + frame <= usable; i += frame) {
    double e = 0;
    for (size_t j = i; j < i + frame; ++j) e += static_cast<double>(clip.clean[j]) * clip.clean[j];
    energy.push_back(e);
  }
  const double loudest = *std::max_element(energy.begin(), energy.end());
  double segOut = 0, segIn = 0, clean = 0, kept = 0;
  int active = 0;
  auto seg = [](double s, double e) {
    return std::min(35.0, std::max(-10.0, 10.0 * std::log10(s / (e + 1e-9))));
  };
  for (size_t f = kWarmUpFrames; f < energy.size(); ++f) {
    if (energy[f] < loudest * std::pow(10.0, -kActiveRangeDb / 10.0)) continue;
    double eo = 0, ei = 0, po = 0;
    for (size_t j = f * frame; j < (f + 1) * frame; ++j) {
      const double s = clip.clean[j];
      const double y = out[j + lag];
      eo += (s - y) * (s - y);
      ei += (s - clip.noisy[j]) * (s - clip.noisy[j]);
      po += y * y;
    }
    segOut += seg(energy[f], eo);
    segIn += seg(energy[f], ei);
    clean += energy[f];
    kept += po;
    ++active;
  }
  return {(segOut - segIn) / active, 10.0 * std::log10(kept / clean), lag};
}

struct QualityCase {
  int rate;
  const char* noise;
  double minGainDb;
};

class NsQuality : public testing::TestWithParam<QualityCase> {};

}  // namespace

TEST_P(NsQuality, SegmentalSnrImprovesAndSpeechKeepsItsLevel) {
  const QualityCase c = GetParam();
  TempDir dir;
  Clip clip;
  ASSERT_TRUE(MakeClip(dir, c.rate, c.noise, &clip)) << "espeak-ng or sox failed";
  const int frame20 = c.rate / 50, frame10 = c.rate / 100;

  NsHolder ns(c.rate, kOurFrameMs);
  ASSERT_EQ(ns.init, 0);
  const auto ours =
      RunDenoiser(clip.noisy, c.rate * kOurFrameMs / 1000, [&](const int16_t* in, int16_t* out, int n) {
        ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, in, out, n), 0);
      });
  const int ourLag = ns->windowLen - ns->frameLen;
  EXPECT_EQ(FindLag(clip.clean, ours, c.rate, 1024), ourLag);
  const Figures f = Measure(clip, ours, c.rate, ourLag);

  SpeexPreprocessState* sp = speex_preprocess_state_init(frame20, c.rate);
  int on = 1, off = 0;
  speex_preprocess_ctl(sp, SPEEX_PREPROCESS_SET_DENOISE, &on);
  speex_preprocess_ctl(sp, SPEEX_PREPROCESS_SET_AGC, &off);
  speex_preprocess_ctl(sp, SPEEX_PREPROCESS_SET_VAD, &off);
  speex_preprocess_ctl(sp, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  const auto speex = RunDenoiser(clip.noisy, frame20, [&](const int16_t* in, int16_t* out, int n) {
    std::copy(in, in + n, out);
    speex_preprocess_run(sp, out);
  });
  speex_preprocess_state_destroy(sp);
  const Figures fs = Measure(clip, speex, c.rate, FindLag(clip.clean, speex, c.rate, 1024));

  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
  apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kVeryHigh);
  apm->noise_suppression()->Enable(true);
  webrtc::AudioFrame af;
  const auto rtc = RunDenoiser(clip.noisy, frame10, [&](const int16_t* in, int16_t* out, int n) {
    af.UpdateFrame(0, 0, in, static_cast<size_t>(n), c.rate, webrtc::AudioFrame::kNormalSpeech,
                   webrtc::AudioFrame::kVadUnknown, 1);
    apm->ProcessStream(&af);
    std::copy(af.data_, af.data_ + n, out);
  });
  const Figures fw = Measure(clip, rtc, c.rate, FindLag(clip.clean, rtc, c.rate, 1024));

  std::printf("%d Hz %s noise at 5 dB SNR: segmental SNR gain / speech level loss (lag)\n", c.rate, c.noise);
  std::printf("  ours          %+6.2f dB / %+6.2f dB (%d)\n", f.segSnrGainDb, f.speechLossDb, f.lag);
  std::printf("  speexdsp      %+6.2f dB / %+6.2f dB (%d)\n", fs.segSnrGainDb, fs.speechLossDb, fs.lag);
  std::printf("  webrtc ns     %+6.2f dB / %+6.2f dB (%d)\n", fw.segSnrGainDb, fw.speechLossDb, fw.lag);
  EXPECT_GE(f.segSnrGainDb, c.minGainDb);
  EXPECT_GE(f.speechLossDb, -3.0);
}

INSTANTIATE_TEST_SUITE_P(SpeechInNoise, NsQuality,
                         testing::Values(QualityCase{16000, "whitenoise", 6.0},
                                         QualityCase{16000, "pinknoise", 4.0},
                                         QualityCase{48000, "whitenoise", 6.0},
                                         QualityCase{48000, "pinknoise", 4.0}),
                         [](const testing::TestParamInfo<QualityCase>& info) {
                           return std::to_string(info.param.rate) + "Hz_" + info.param.noise;
                         });
