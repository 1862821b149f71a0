// The howling suppressor: pass-through without a loop, the first match (state, quick matcher set,
// hold of 1500 frames), the reference lag, the detection window, the full-method variants (method 4
// scaling, stereo method 2, the split variants against the whole), refused calls, and speech fed back
// into the microphone 300 ms later at unity gain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "aec/howling/howling.h"
#include "aec/spl/spl_init.h"
#include "aec/support/aec_test_support.h"
#include "support/speech.h"

using namespace aec_test;

namespace {

struct Freer {
  void operator()(KYZ_Howling_memory* m) const {
    KYZ_HowlingFree_API(m);
    std::free(m);
  }
};
using Howling = std::unique_ptr<KYZ_Howling_memory, Freer>;

// As the engine's pre-processing node sets it up: malloc, rate, Reset, Calcu.
Howling Make(int rate, int channels = 1, int method = 0) {
  PyxoWebRtcSpl_Init();
  Howling h(static_cast<KYZ_Howling_memory*>(std::malloc(sizeof(KYZ_Howling_memory))));
  std::memset(h.get(), 0, sizeof(KYZ_Howling_memory));
  h->sampleRate = rate;
  KYZ_HowlingReset_API(h.get());
  h->channels = channels;
  h->frameChannels = channels;
  h->method = method;
  h->fingerprintOn = 1;
  EXPECT_EQ(KYZ_HowlingCalcu_API(h.get()), 0);
  return h;
}

constexpr char kText[] =
    "The birch canoe slid on the smooth planks. Glue the sheet to the dark blue background. "
    "It is easy to tell the depth of a well. These days a chicken leg is a rare dish. "
    "Rice is often served in round bowls. The juice of lemons makes fine punch.";

// A stretch of speech that repeats itself every period samples (a loop the matcher finds soon).
std::vector<int16_t> Repeating(int rate, size_t n, size_t period) {
  const auto& speech = kyz_test::SpokenSentence(1, rate);
  const size_t from = static_cast<size_t>(rate) * 3 / 10;
  std::vector<int16_t> x(n, 0);
  if (speech.size() < from + period) {
    ADD_FAILURE() << "no speech";
    return x;
  }
  for (size_t i = 0; i < n; ++i) x[i] = speech[from + i % period];
  return x;
}

struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// A peaking section (the audio-EQ cookbook form): gainDb at f0 Hz, unity far from it.
Biquad Peaking(double f0, double gainDb, double q, double rate) {
  const double A = std::pow(10.0, gainDb / 40), w = 2 * M_PI * f0 / rate, alpha = std::sin(w) / (2 * q);
  const double a0 = 1 + alpha / A;
  return {(1 + alpha * A) / a0, -2 * std::cos(w) / a0, (1 - alpha * A) / a0, -2 * std::cos(w) / a0,
          (1 - alpha / A) / a0};
}

// The microphone takes the speech plus the module's own output `loopFrames` frames later, through
// `path` (nothing for a flat unity gain). h null: the loop without the suppressor. The first frame in
// state 2 goes to *detectedAt.
std::vector<int16_t> RunLoop(KYZ_Howling_memory* h, const std::vector<int16_t>& speech, size_t frame,
                             size_t frames, size_t loopFrames, Biquad* path, size_t* detectedAt) {
  std::vector<int16_t> out(frames * frame, 0), capture(frame);
  for (size_t f = 0; f < frames; ++f) {
    for (size_t i = 0; i < frame; ++i) {
      double back = f >= loopFrames ? out[(f - loopFrames) * frame + i] : 0.0;
      if (path && f >= loopFrames) back = path->Run(back);
      capture[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, speech[f * frame + i] + back)));
    }
    int16_t* o = out.data() + f * frame;
    if (h) {
      const float state = KYZ_HowlingRun2_API(h, capture.data(), static_cast<int>(frame), o);
      if (state == 2.0f && *detectedAt == 0) *detectedAt = f;
    } else {
      std::copy(capture.begin(), capture.end(), o);
    }
  }
  return out;
}

// Speech at `rate`, 12 dB down (room for the loop to grow), frames x frame samples.
std::vector<int16_t> QuietSpeech(int rate, size_t n) {
  const auto& speech = kyz_test::SpokenText(kText, "en", rate);
  std::vector<int16_t> x(n, 0);
  if (speech.size() < n) {
    ADD_FAILURE() << "no speech";
    return x;
  }
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<int16_t>(speech[i] / 4);
  return x;
}

double Energy(const std::vector<int16_t>& x, size_t begin, size_t end) {
  double e = 0;
  for (size_t i = begin; i < end && i < x.size(); ++i) e += static_cast<double>(x[i]) * x[i];
  return e;
}

}  // namespace

TEST(Howling, WithoutALoopTheOutputIsTheInput) {
  Howling h = Make(16000);
  const auto& speech = kyz_test::SpokenSentence(0, 16000);
  ASSERT_FALSE(speech.empty());
  std::vector<int16_t> out(320);
  for (size_t f = 0; (f + 1) * 320 <= speech.size(); ++f) {
    const int16_t* in = speech.data() + f * 320;
    ASSERT_EQ(KYZ_HowlingRun2_API(h.get(), in, 320, out.data()), 0.0f) << f;
    ASSERT_TRUE(std::equal(out.begin(), out.end(), in)) << f;
    if (f == 0) {
      EXPECT_LT(h->holdFrames, 0) << "negative after the first call";
    }
  }
  EXPECT_EQ(h->howlingState, 0);
}

TEST(Howling, ReferenceLagsByEighteenHundredthsOfASecond) {
  Howling h = Make(16000);
  EXPECT_EQ(h->ringWrite - h->ringRead, 2880);
  EXPECT_EQ(h->matcher.longBlock, 45) << "the normal set";
  EXPECT_FLOAT_EQ(h->matcher.matchSim, 0.616f);
  EXPECT_EQ(h->matcher.maxDelayMs, 1400);
  EXPECT_EQ(h->matcher.jumpMs, 165);
  EXPECT_NE(h->canceller, nullptr);
  EXPECT_EQ(h->canceller->nearRate, 16000);
  EXPECT_EQ(h->canceller->hqMode, 0);
  Howling g = Make(48000);
  EXPECT_EQ(g->ringWrite - g->ringRead, 8640);
}

// The first match: state 2, the quick set with a 110 ms jump, timer A 15980 ms and a hold of 1500
// frames. Frames without a match then still go through the canceller (at 48 kHz it works at 16 kHz,
// so its output differs from the input) until the 1500th, which passes unchanged.
TEST(Howling, FirstMatchArmsTheQuickSetAndAHoldOf1500Frames) {
  Howling h = Make(48000);
  const size_t frame = 960;
  const auto loop = Repeating(48000, frame * 300, frame * 15);
  std::vector<int16_t> out(frame);
  size_t detected = 0;
  for (size_t f = 0; f < 300 && !detected; ++f) {
    if (KYZ_HowlingRun2_API(h.get(), loop.data() + f * frame, static_cast<int>(frame), out.data()) == 2.0f) {
      detected = f;
    }
  }
  ASSERT_GT(detected, 0u) << "the repeating speech was not found";
  EXPECT_EQ(h->howlingState, 2);
  EXPECT_EQ(h->holdFrames, 1500);
  EXPECT_EQ(h->timerA, 15980);
  EXPECT_EQ(h->matcher.longBlock, 25);
  EXPECT_FLOAT_EQ(h->matcher.matchSim, 0.6f);
  EXPECT_FLOAT_EQ(h->matcher.minActive, 0.25f);
  EXPECT_EQ(h->matcher.maxDelayMs, 1700);
  EXPECT_EQ(h->matcher.jumpMs, 110);
  EXPECT_EQ(h->canceller->howling, 1);
  // Quiet noise (-60 dBFS, below the matcher's activity level) never matches.
  const auto quiet = RandomSamples(frame, 9, 30);
  for (int k = 1; k <= 1500; ++k) {
    ASSERT_EQ(KYZ_HowlingRun2_API(h.get(), quiet.data(), static_cast<int>(frame), out.data()), 2.0f);
    ASSERT_EQ(h->holdFrames, 1500 - k);
    const bool same = std::equal(out.begin(), out.end(), quiet.begin());
    if (k < 1500) {
      ASSERT_FALSE(same) << "frame " << k << " should have gone through the canceller";
    } else {
      EXPECT_TRUE(same) << "the 1500th frame passes";
    }
  }
  EXPECT_EQ(h->howlingState, 2) << "never left in the engine path";
}

TEST(Howling, DetectionWindowOfATenthOfASecondAllowsFourRuns) {
  Howling h = Make(16000);
  h->detectWindowMs = 100;
  const auto x = RandomSamples(320, 4, 5000);
  for (int call = 1; call <= 6; ++call) {
    const int32_t before = h->ringWrite;
    HowlingRun_API_detectonly(h.get(), x.data(), 320);
    if (call <= 4) {
      EXPECT_NE(h->ringWrite, before) << call;
    } else {
      EXPECT_EQ(h->ringWrite, before) << call << ": returns at once and stores nothing";
    }
  }
  EXPECT_EQ(h->timerB, 100);
}

// Method 4 in a matching frame: 1000 -> 100 -> 50 and 15 -> 1 -> 0; outside a match 1000 -> 100.
TEST(Howling, MethodFourScalesAMatchingFrameTwice) {
  Howling h = Make(16000, 1, 4);
  h->howlingState = 1;
  const size_t frame = 320;
  auto loop = Repeating(16000, frame * 250, frame * 15);
  for (size_t f = 0; f < 250; ++f) {
    loop[f * frame + 10] = 1000;
    loop[f * frame + 11] = 15;
  }
  std::vector<int16_t> out(frame);
  int matched = 0, unmatched = 0;
  for (size_t f = 0; f < 250; ++f) {
    EXPECT_EQ(KYZ_HowlingRun_API(h.get(), loop.data() + f * frame, static_cast<int>(frame), out.data()), 4);
    if (out[10] == 50) {
      EXPECT_EQ(out[11], 0);
      ++matched;
    } else {
      EXPECT_EQ(out[10], 100);
      EXPECT_EQ(out[11], 1);
      ++unmatched;
    }
    for (size_t i = 0; i < frame; ++i) {
      const double once = std::trunc(loop[f * frame + i] * 0.1);
      ASSERT_TRUE(out[i] == once || out[i] == std::trunc(once * 0.5)) << f << " " << i;
    }
  }
  EXPECT_GT(matched, 10);
  EXPECT_GT(unmatched, 10);
}

TEST(Howling, StereoMethodTwoGivesEqualChannels) {
  Howling h = Make(16000, 2, 2);
  h->howlingState = 1;
  const auto left = RandomSamples(320 * 40, 6, 6000), right = RandomSamples(320 * 40, 7, 6000);
  std::vector<int16_t> in(640), out(640);
  for (size_t f = 0; f < 40; ++f) {
    for (int i = 0; i < 320; ++i) {
      in[2 * i] = left[f * 320 + i];
      in[2 * i + 1] = right[f * 320 + i];
    }
    EXPECT_EQ(KYZ_HowlingRun_API(h.get(), in.data(), 640, out.data()), 2);
    for (int i = 0; i < 320; ++i) ASSERT_EQ(out[2 * i], out[2 * i + 1]) << f << " " << i;
  }
}

// The split variants, with the second half given what the first returned, behave as the whole.
TEST(Howling, SplitVariantsMatchTheWhole) {
  const size_t frame = 320;
  const auto loop = Repeating(16000, frame * 400, frame * 20);
  Howling whole = Make(16000, 1, 4), split = Make(16000, 1, 4);
  std::vector<int16_t> a(frame), b(frame);
  int detections = 0;
  for (size_t f = 0; f < 400; ++f) {
    const int16_t* in = loop.data() + f * frame;
    const int ra = KYZ_HowlingRun_API(whole.get(), in, static_cast<int>(frame), a.data());
    const int rb = HowlingRun_API_part1(split.get(), in, static_cast<int>(frame), b.data());
    HowlingRun_API_part2(split.get(), split->howlingState == 1 ? b.data() : in, static_cast<int>(frame));
    ASSERT_EQ(ra, rb) << f;
    ASSERT_EQ(a, b) << f;
    detections += ra != 0;
  }
  EXPECT_GT(detections, 0) << "the repeating speech was judged howling";
  EXPECT_EQ(whole->howlingState, 1);
  EXPECT_EQ(whole->matcher.longBlock, 25);
}

TEST(Howling, RefusedCallsPassTheInput) {
  Howling h = Make(16000);
  std::vector<int16_t> in(1200, 7), out(1200, 0);
  EXPECT_EQ(KYZ_HowlingRun2_API(h.get(), in.data(), 1057, out.data()), -1.0f);
  EXPECT_EQ(out[1056], 7);
  EXPECT_EQ(KYZ_HowlingRun2_API(h.get(), in.data(), -1, out.data()), -1.0f);
  EXPECT_EQ(KYZ_HowlingRun2_API(h.get(), nullptr, 320, out.data()), -1.0f);
  EXPECT_EQ(KYZ_HowlingRun_API(h.get(), in.data(), 1100, out.data()), -1);
  EXPECT_EQ(HowlingRun_API_detectonly(h.get(), in.data(), 1100), 0);
  EXPECT_EQ(h->ringWrite, 2880) << "nothing stored";
  EXPECT_EQ(KYZ_HowlingRun2_API(h.get(), in.data(), 1056, out.data()), 0.0f) << "the limit itself";
  // A second reset frees the canceller it held (the leak checker watches) and makes a new one.
  KYZ_HowlingReset_API(h.get());
  EXPECT_NE(h->canceller, nullptr);
  EXPECT_EQ(h->cancellerStatus, 0);
  EXPECT_EQ(KYZ_HowlingFree_API(h.get()), 0);
  EXPECT_EQ(h->canceller, nullptr);
  EXPECT_EQ(KYZ_HowlingFree_API(h.get()), 0);
}

TEST(Howling, MinimumTrackerOfTheDetector) {
  float level = -10.0f, window[3] = {};
  int32_t count = 0;
  EXPECT_EQ(KYZ_noise_db2_MU(nullptr, &level, &count, window, 3, -20.0f), 1);
  EXPECT_EQ(level, -20.0f);
  EXPECT_EQ(KYZ_noise_db2_MU(nullptr, &level, &count, window, 3, 5.0f), 0);
  EXPECT_EQ(KYZ_noise_db2_MU(nullptr, &level, &count, window, 3, 3.0f), 0);
  EXPECT_EQ(KYZ_noise_db2_MU(nullptr, &level, &count, window, 3, 4.0f), 1);
  EXPECT_EQ(level, 0.0f) << "the minimum of 0 and the window";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(KYZ_noise_db2_MU(nullptr, &level, &count, window, 0, 4.0f), 0);
}

namespace {

// Speech through a loop of 300 ms (15 frames at 16 kHz), with the suppressor and without it: when the
// loop was found, how far the next 5 s stay below the open loop, and the hold counter at the end.
struct LoopFigures {
  double seconds = 0;
  double belowDb = 0;
  int holdFrames = 0;
};

LoopFigures MeasureLoop(const Biquad* path, const char* what) {
  const int rate = 16000;
  const size_t frame = 320, frames = 400;
  const auto speech = QuietSpeech(rate, frames * frame);
  size_t detected = 0;
  Howling h = Make(rate);
  Biquad a = path ? *path : Biquad{}, b = a;
  const auto with = RunLoop(h.get(), speech, frame, frames, 15, path ? &a : nullptr, &detected);
  const auto without = RunLoop(nullptr, speech, frame, frames, 15, path ? &b : nullptr, nullptr);
  LoopFigures f;
  f.holdFrames = h->holdFrames;
  if (detected == 0) {
    ADD_FAILURE() << what << ": not found";
    return f;
  }
  f.seconds = static_cast<double>(detected) * frame / rate;
  const size_t from = (detected + 1) * frame, to = from + 5 * rate;
  EXPECT_LE(to, with.size());
  f.belowDb = 10 * std::log10(Energy(without, from, to) / (Energy(with, from, to) + 1));
  std::printf("%s: found after %.2f s; next 5 s %.1f dB below the open loop\n", what, f.seconds, f.belowDb);
  return f;
}

}  // namespace

// Speech fed back into the microphone 300 ms later at unity gain is found within 2 s. A flat loop
// forms no narrow peak, so the notches of the suppression stage have nothing to take; the figure
// against the open loop is printed.
TEST(Howling, SpeechLoopAtUnityGainIsFoundWithinTwoSeconds) {
  const LoopFigures f = MeasureLoop(nullptr, "speech loop at unity gain");
  EXPECT_LE(f.seconds, 2.0);
  EXPECT_GT(f.holdFrames, 1400) << "every matching frame re-arms the hold";
}

// The same loop with a +4 dB resonance at 1 kHz in its path howls: a tone builds up to full scale
// without the suppressor. With it, the loop is found within 2 s and over the next 5 s the output
// stays at least 10 dB below the open loop.
TEST(Howling, HowlingLoopIsHeldDown) {
  const Biquad resonance = Peaking(1000, 4.0, 8, 16000);
  const LoopFigures f = MeasureLoop(&resonance, "howling loop");
  EXPECT_LE(f.seconds, 2.0);
  EXPECT_GE(f.belowDb, 10.0);
}
