// The analysers on speech made at test time (espeak-ng, sox): voice activity in pauses and noise,
// pitch against a numpy autocorrelation estimate, echo delay and echo time on a far/near pair through
// a synthetic room, and loop detection of speech repeating itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dsp/echo/ec_delay.h"
#include "dsp/echo/echo_detect.h"
#include "dsp/echo/loop_detect.h"
#include "dsp/pitch/pitch_ncc.h"
#include "dsp/support/oracle.h"
#include "dsp/support/records.h"
#include "dsp/support/signals.h"
#include "dsp/support/speech.h"
#include "dsp/vad/level_vad.h"
#include "dsp/vad/td_vad.h"

using namespace dsp_test;

namespace {

// Sentences 0 .. count-1 with `pauseMs` of silence before each and after the last; `inSpeech` marks
// the samples of a sentence.
std::vector<int16_t> SpeechWithPauses(int rate, int count, int pauseMs, std::vector<bool>* inSpeech) {
  std::vector<int16_t> x;
  const size_t pause = static_cast<size_t>(rate) * pauseMs / 1000;
  // Runs count + 1 times, so the last pass adds only the closing pause before the break. With 4
  // sentences and 2000 ms at 16000 Hz that makes five pauses of 32000 samples each. Signal and
  // marks grow by the same amounts, which keeps (*inSpeech)[i] describing x[i].
  for (int k = 0; k <= count; ++k) {
    x.insert(x.end(), pause, 0);
    if (inSpeech) inSpeech->insert(inSpeech->end(), pause, false);
    if (k == count) break;
    const auto& s = SpokenSentence(k, rate);
    x.insert(x.end(), s.begin(), s.end());
    if (inSpeech) inSpeech->insert(inSpeech->end(), s.size(), true);
  }
  return x;
}

// RMS over the samples of the sentences: the level the noise is set against.
double SpeechRms(const std::vector<int16_t>& x, const std::vector<bool>& inSpeech) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    // Pause samples are zero, so counting them would pull the level down, and the noise derived
    // from it would come out too quiet. With no marked sample the result is 0.0 instead of a
    // division by zero.
    if (!inSpeech[i]) continue;
    sum += static_cast<double>(x[i]) * x[i];
    ++n;
  }
  return n ? std::sqrt(sum / n) : 0.0;
}

struct VadScore {
  double activeHit;  // fraction of speech frames (clean level above the noise) marked active
  double pauseHit;   // fraction of pause frames marked active
};

class SpeechVad : public ::testing::TestWithParam<int> {};

TEST_P(SpeechVad, MarksSpeechFramesAndLeavesPausesInPinkNoise) {
  const int rate = GetParam();
  std::vector<bool> inSpeech;
  const auto clean = SpeechWithPauses(rate, 4, 2000, &inSpeech);
  ASSERT_FALSE(clean.empty());
  const double speechRms = SpeechRms(clean, inSpeech);
  const auto noisy = MixAtSnr(clean, speechRms, PinkNoise(clean.size(), rate), 20.0);
  // 20 dB is a factor of 10 in amplitude, so speech at an RMS of 3000 gets noise at 300.
  const double noiseRms = speechRms / 10.0;

  // 20 ms: 320 samples at 16000 Hz, 960 at 48000 Hz.
  const int frame = rate / 50;
  auto vad = Zeroed<KYZ_VAD_memory>();
  // The two calls below are given nothing but the record, so channels and rate have to be in it
  // first.
  vad->channels = 1;
  vad->sampleRate = rate;
  KYZ_VADCalcu_API(vad.get());
  KYZ_VADReset_API(vad.get());
  TdVAD_State td;
  TdVAD_Initial(&td, rate, 32768.0f);

  int speechFrames = 0, pauseFrames = 0, levelSpeech = 0, levelPause = 0, tdSpeech = 0, tdPause = 0;
  // Both detectors get each frame once and in order, since their state carries over from call to
  // call. An incomplete frame at the end is dropped.
  for (size_t at = 0; at + frame <= noisy.size(); at += frame) {
    const int level = KYZ_VADRun_API(vad.get(), noisy.data() + at, frame);
    const int timeDomain = TdVAD_ProcessShort(&td, noisy.data() + at, frame);
    const bool allSpeech =
        std::all_of(inSpeech.begin() + at, inSpeech.begin() + at + frame, [](bool b) { return b; });
    const bool allPause =
        std::none_of(inSpeech.begin() + at, inSpeech.begin() + at + frame, [](bool b) { return b; });
    // Measured on the clean signal, because the noisy one would pass even where the speech is
    // buried. Frames that straddle a sentence edge, and sentence frames quieter than the noise,
    // count for neither side.
    if (allSpeech && Rms(clean, at, at + frame) >= noiseRms) {
      ++speechFrames;
      levelSpeech += level;
      tdSpeech += timeDomain;
    } else if (allPause) {
      ++pauseFrames;
      levelPause += level;
      tdPause += timeDomain;
    }
  }
  // These also guard the divisions below. Five pauses of 2 s hold about 500 frames of 20 ms, less
  // the few cut by a sentence edge, so 400 leaves some room.
  ASSERT_GT(speechFrames, 100);
  ASSERT_GT(pauseFrames, 400);
  const VadScore levelScore{double(levelSpeech) / speechFrames, double(levelPause) / pauseFrames};
  const VadScore tdScore{double(tdSpeech) / speechFrames, double(tdPause) / pauseFrames};
  RecordProperty("level_active", std::to_string(levelScore.activeHit));
  RecordProperty("level_pause", std::to_string(levelScore.pauseHit));
  RecordProperty("td_active", std::to_string(tdScore.activeHit));
  RecordProperty("td_pause", std::to_string(tdScore.pauseHit));
  std::printf("rate %d: level VAD %.3f / %.3f, time-domain VAD %.3f / %.3f (%d speech, %d pause frames)\n",
              rate, levelScore.activeHit, levelScore.pauseHit, tdScore.activeHit, tdScore.pauseHit,
              speechFrames, pauseFrames);
  EXPECT_GE(levelScore.activeHit, 0.90);
  EXPECT_LE(levelScore.pauseHit, 0.20);
  EXPECT_GE(tdScore.activeHit, 0.90);
  EXPECT_LE(tdScore.pauseHit, 0.20);
}

INSTANTIATE_TEST_SUITE_P(Rates, SpeechVad, ::testing::Values(16000, 48000));

TEST(SpeechPitch, AgreesWithNumpyAutocorrelationOnVoicedFrames) {
  std::vector<int16_t> x;
  for (int k = 0; k < kSentenceCount; ++k) {
    const auto& s = SpokenSentence(k, 8000);
    x.insert(x.end(), s.begin(), s.end());
  }
  ASSERT_GT(x.size(), 8000u * 10);
  // numpy: voiced where the frame is above 40 dB (RMS 100) and its largest correlation reaches 0.8.
  const auto want = RunOracle({{"pitch_acf", {40.0, 0.8}, ToDoubles(x)}});
  // One estimate per whole pitch frame. It also keeps the loop below inside x, as f * kPitchFrame
  // plus a frame never passes the end.
  ASSERT_EQ(want[0].size(), x.size() / kPitchFrame);

  auto p = Zeroed<KYZ_pitch_NCC_memory>();
  KYZ_pitch_NCCReset_API(p.get());
  KYZ_pitch_NCCCalcu_API(p.get());
  // Set after both calls, so neither of them can overwrite the two values.
  p->energyMinDb = 35.0f;
  p->scoreMin = 1.0f;
  int voiced = 0, agree = 0;
  for (size_t f = 0; f < want[0].size(); ++f) {
    // Run on unvoiced frames too, before they are skipped: the record is carried from call to call
    // and would otherwise see a signal with pieces cut out.
    const int lag = KYZ_pitch_NCCRun_API(p.get(), x.data() + f * kPitchFrame);
    if (want[0][f] == 0) continue;
    ++voiced;
    // Lags are in samples at 8000 Hz, so 2 samples are 0.25 ms. For a voice near 150 Hz, with a
    // lag of 53, results from 51 to 55 agree.
    if (std::abs(lag - static_cast<int>(want[0][f])) <= 2) ++agree;
  }
  std::printf("pitch: %d of %d voiced frames within 2 samples\n", agree, voiced);
  ASSERT_GT(voiced, 100);
  EXPECT_GE(agree, 0.8 * voiced);
}

// A room: exponentially decaying Gaussian noise of 50 ms (time constant 10 ms), fixed seed, unit
// energy.
std::vector<double> RoomResponse(int rate) {
  std::mt19937 rng(2024);
  std::normal_distribution<double> g(0.0, 1.0);
  // At 16000 Hz this is 800 taps with a decay constant of 160, so the envelope has fallen to about
  // e^-5, under 1 %, where the response is cut off.
  std::vector<double> h(static_cast<size_t>(rate) / 20);
  double energy = 0;
  for (size_t i = 0; i < h.size(); ++i) {
    h[i] = g(rng) * std::exp(-static_cast<double>(i) / (0.01 * rate));
    energy += h[i] * h[i];
  }
  // With unit energy the room by itself does not change the level of white input, which leaves the
  // factor 0.5 in NearEnd to set the echo's strength.
  for (double& v : h) v /= std::sqrt(energy);
  return h;
}

// near = 0.5 * (far through the room), delayed by delayMs, with pink noise 20 dB below the echo.
std::vector<int16_t> NearEnd(const std::vector<int16_t>& far, int rate, int delayMs) {
  const auto h = RoomResponse(rate);
  const size_t delay = static_cast<size_t>(rate) * delayMs / 1000;
  std::vector<int16_t> echo(far.size(), 0);
  // Starting at delay leaves silence before the echo and keeps the unsigned i - delay from
  // wrapping. 120 ms at 16000 Hz are 1920 samples.
  for (size_t i = delay; i < far.size(); ++i) {
    double y = 0;
    const size_t t = i - delay;
    // The bound k <= t stops at the first far sample; everything before it counts as silence.
    for (size_t k = 0; k < h.size() && k <= t; ++k) y += h[k] * far[t - k];
    echo[i] = static_cast<int16_t>(std::clamp(std::lrint(0.5 * y), -32768L, 32767L));
  }
  return MixAtSnr(echo, Rms(echo), PinkNoise(echo.size(), rate), 20.0);
}

TEST(SpeechEcho, DelayEstimateAndEchoTimeOnAFarNearPair) {
  const int rate = 16000;
  std::vector<bool> inSpeech;
  const auto far = SpeechWithPauses(rate, 3, 300, &inSpeech);
  ASSERT_FALSE(far.empty());
  const auto near = NearEnd(far, rate, 120);

  // A new record per mode, so nothing adapted in one mode helps the next.
  for (int mode : {0, 2}) {
    auto e = Zeroed<KYZ_ECDelay_memory>();
    e->rate1 = e->rate2 = rate;
    e->ecMode = mode;
    ASSERT_EQ(KYZ_ECDelayCalcu_API(e.get()), 0);
    KYZ_ECDelayReset_API(e.get());
    size_t speechSamples = 0, settledAt = 0;
    bool settled = false;
    // Lies outside the accepted 108 to 132 ms, so the checks fail if no block is ever run.
    float delay = -123.0f;
    for (size_t at = 0; at + 64 <= far.size(); at += 64) {
      delay = KYZ_ECDelayRun_API(e.get(), far.data() + at, 64, near.data() + at, 64);
      // Settling is timed in sentence samples only, so the 300 ms pauses do not use up the
      // allowance.
      speechSamples += std::count(inSpeech.begin() + at, inSpeech.begin() + at + 64, true);
      const bool close = std::fabs(delay - 120.0f) <= 12.0f;
      // Rewritten whenever the estimate comes back into the window, so it ends as the start of the
      // last unbroken stay. Entering at 0.5 s, leaving at 1.0 s and returning at 1.4 s gives 1.4
      // s.
      if (close && !settled) settledAt = speechSamples;
      settled = close;
    }
    std::printf("mode %d: delay %.1f ms, settled after %.2f s of far-end speech\n", mode, delay,
                static_cast<double>(settledAt) / rate);
    EXPECT_NEAR(delay, 120.0f, 12.0f) << mode;
    // Needed beside the limit below: settledAt stays 0 if the estimate never gets close, and 0
    // would meet that limit.
    EXPECT_TRUE(settled) << mode;
    EXPECT_LE(settledAt, 3u * rate) << mode;
  }

  auto d = Zeroed<KYZ_EchoDetect_memory>();
  d->rate1 = d->rate2 = rate;
  ASSERT_EQ(KYZ_EchoDetectCalcu_API(d.get()), 0);
  KYZ_EchoDetectReset_API(d.get());
  float half = 0;
  for (size_t at = 0; at + 320 <= far.size(); at += 320) {
    KYZ_EchoDetectRun_API(d.get(), far.data() + at, 320, near.data() + at, 320);
    // Ends up holding the echo time after the last frame that starts in the first half, so the
    // checks below require echo to be found in both halves.
    if (at < far.size() / 2) half = d->echoMs;
  }
  std::printf("echo detector: echo %.0f ms (%.0f in the first half), speech %.0f ms\n", d->echoMs, half,
              d->speechMs);
  EXPECT_GT(half, 0.0f);
  EXPECT_GT(d->echoMs, half);
  EXPECT_GT(d->speechMs, 2000.0f);
}

TEST(SpeechLoop, SpeechRepeatedAfter300MsIsALoopAndSpeechAloneIsNot) {
  const int rate = 16000;
  const auto speech = SpeechWithPauses(rate, 4, 300, nullptr);
  ASSERT_FALSE(speech.empty());
  const size_t lag = rate * 300 / 1000;
  std::vector<int16_t> looped(speech.size());
  // Each part is halved before adding, so the sum fits 16 bits: at most 16383 + 16383 = 32766, at
  // least -32768. The first 4800 samples have no earlier speech to repeat.
  for (size_t i = 0; i < speech.size(); ++i)
    looped[i] = static_cast<int16_t>(speech[i] / 2 + (i >= lag ? speech[i - lag] / 2 : 0));

  for (const bool withLoop : {true, false}) {
    const auto& x = withLoop ? looped : speech;
    auto l = Zeroed<LOOP_DETECT_memory>();
    l->sampleRate = rate;
    l->extraDelayMs = 200;
    l->maxDelayMs = 1000;
    LOOP_DETECTReset_API(l.get());
    ASSERT_EQ(LOOP_DETECTCalcu_API(l.get()), 0);
    int detections = 0;
    // Declared outside the block loop, so delay ends as the last value written to it by a call,
    // while best keeps the highest similarity of the whole signal.
    float similarity = 0, delay = 0, best = 0;
    for (size_t at = 0; at + 320 <= x.size(); at += 320) {
      detections += LOOP_DETECTRun_API(l.get(), x.data() + at, 320, &similarity, &delay);
      best = std::max(best, similarity);
    }
    std::printf("loop %d: %d detections, delay %.1f ms, best similarity %.3f\n", withLoop, detections, delay,
                best);
    if (withLoop) {
      EXPECT_GT(detections, 10);
      EXPECT_NEAR(delay, 300.0f, 12.0f);
    } else {
      // Speech can resemble itself by chance for a frame (its best similarity sits near the
      // threshold and moves with the build's floating-point code), but never holds a loop.
      EXPECT_LE(detections, 2);
      // Also holds if delay is still at its initial 0, which is 300 ms away.
      EXPECT_GT(std::fabs(delay - 300.0f), 12.0f);
    }
  }
}

}  // namespace
