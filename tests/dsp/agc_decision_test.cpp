// The gain control's step decision and its application, as frame-sequence scenarios on the driver:
// warm-up noise cap, quiet frames, up-step factors, early down steps, the noise-jump table, the saved
// digital volume, rise and fall holds, analog rate limits and the clipping vote.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/agc/agc.h"
#include "dsp/support/agc_driver.h"

using namespace dsp_test;

namespace {

constexpr float kUnknown[4] = {-1, -1, -1, -1};
constexpr float kAnalog[4] = {-1, 0, 20, -1};         // kind -20: ANALOG only
constexpr float kSteppedBoost[4] = {0, -10, 20, 10};  // kind 10: analog, stepped and switched boost

// Unvoiced bursts over a quiet background.
AgcSignal NoiseBurst(int frame, double burstDb) { return Bursts(frame, -200.0, burstDb); }

TEST(AgcDecision, NoiseInputIsHeldAtMinus41DuringTheFirst300Ms) {
  // A digital gain of 10 dB with an external noise of -20 dB: loud once the cap is gone, so silent
  // frames fall; while the noise input is held at -41 dB they are quiet and nothing moves.
  AgcDriver d(16000, 1);
  d.Configure(-5, kUnknown, 0x001, 30, 0, 10);
  AgcCallerLevels caller;
  caller.noiseLevelDb = -20.0f;
  int firstFall = -1;
  for (int f = 1; f <= 40; ++f) {
    const AgcTrace t = d.Run(AgcSignal{}, caller);
    if (f <= 14) {
      EXPECT_EQ(t.stepDb, 0.0f) << f;
      EXPECT_EQ(d.agc().downCountMs, 0) << f;
    }
    if (t.stepDb < 0.0f && firstFall < 0) firstFall = f;
  }
  // From frame 15 the frames are loud: five frames of hold, then the first fall.
  EXPECT_EQ(firstFall, 19);
}

TEST(AgcDecision, QuietFramesStepNothingAndSkipTheClippingAnalysis) {
  // An analog profile with a switched boost at gain 0.5, fed a clipped tone whose level equals its own
  // noise floor: quiet under an external noise of -60 dB, loud (active) under -20 dB.
  AgcDriver d(16000, 1);
  d.Configure(10, kSteppedBoost, 0x001, 30, 0, 0);
  AgcSignal clipped;
  clipped.toneDb = 0.0;
  clipped.clipAt = 0.3;  // flat tops of 2 ms at -10.5 dBFS
  AgcCallerLevels caller;
  caller.refLevelDb = -30.0f;
  caller.noiseLevelDb = -60.0f;
  for (int f = 0; f < 30; ++f) {
    d.agc().gain = 0.5f;
    const AgcTrace t = d.Run(clipped, caller);
    EXPECT_EQ(t.stepDb, 0.0f) << f;
    EXPECT_EQ(t.clipCount, 0) << f;
  }
  caller.noiseLevelDb = -20.0f;
  int clipsSeen = 0;
  for (int f = 0; f < 20; ++f) {
    d.agc().gain = 0.5f;
    const int before = d.agc().clipCount;
    const AgcTrace t = d.Run(clipped, caller);
    clipsSeen += t.clipCount - before - (t.stepDb < 0.0f ? 1 : 0);
  }
  EXPECT_GE(clipsSeen, 20);  // every loud frame is analysed and found clipped
}

TEST(AgcDecision, TheFirstFiveDigitalUpStepsUseTheLargerFactors) {
  // Unvoiced bursts whose speech level lies between -12 and -7 dB and whose level maximum stays above
  // -12 dB: no speech-level or voicing factor applies, so the step is stepUpDb times the column. The
  // gain is capped at 3 dB, below the 4 dB up to which every heard frame holds the burst.
  struct Case {
    float noiseDb, f1, f2;
  };
  const Case cases[] = {{-50.0f, 1.6f, 1.1f}, {-65.0f, 1.8f, 1.6f}, {-90.0f, 3.0f, 2.8f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noiseDb);
    AgcDriver d(16000, 1);
    d.Configure(-5, kUnknown, 0x001, 3, 0, 0);
    AgcCallerLevels caller;
    caller.refLevelDb = -30.0f;
    caller.noiseLevelDb = c.noiseDb;
    std::vector<float> steps;
    for (int f = 0; f < 400 && steps.size() < 6; ++f) {
      const AgcTrace t = d.Run(NoiseBurst(f, -16.5), caller);
      if (t.stepDb > 0.0f) {
        ASSERT_GT(d.agc().speechLevelDb, -12.0f);
        ASSERT_LT(d.agc().speechLevelDb, -7.0f);
        ASSERT_GT(d.agc().levelMaxDb, -12.0f);
        steps.push_back(t.stepDb);
      }
    }
    ASSERT_EQ(steps.size(), 6u);
    const float up = d.agc().stepUpDb;
    for (size_t k = 0; k < steps.size(); ++k) EXPECT_FLOAT_EQ(steps[k], up * (k < 5 ? c.f1 : c.f2)) << k;
  }
}

// The first down step of a digital gain of 10 dB after the clock is set to startMs, with the caller's
// reference (A) at refDb and a steady -10 dB tone (B about -10 dB).
float DownStepAt(int32_t startMs, float refDb) {
  AgcDriver d(16000, 1);
  d.Configure(-5, kUnknown, 0x001, 30, 0, 10);
  AgcSignal tone;
  tone.toneDb = -10.0;
  AgcCallerLevels caller;
  caller.noiseLevelDb = -90.0f;
  caller.refLevelDb = -30.0f;
  for (int f = 0; f < 20; ++f) d.Run(tone, caller);
  d.agc().clockMs = startMs;
  caller.refLevelDb = refDb;
  for (int f = 0; f < 10; ++f) {
    d.agc().gain = 3.1622777f;
    const AgcTrace t = d.Run(tone, caller);
    if (t.stepDb != 0.0f) return t.stepDb;
  }
  return 0.0f;
}

TEST(AgcDecision, EarlyDigitalDownStepsFollowTheClock) {
  struct Case {
    int32_t startMs;
    float refDb;
    float factor;  // of stepDownDb; 0: the absolute step below
    float absolute;
  };
  const Case cases[] = {
      {0, 0.0f, -3.1f, 0},     // above -0.5 dB relative within 3.4 s
      {0, -1.0f, -1.8f, 0},    // at or below -0.5 dB
      {0, 9.0f, 0, -4.0f},     // A > 8
      {3300, 0.0f, -2.5f, 0},  // 3.4 s to 5.1 s
      {3300, -1.0f, -1.5f, 0}, {3300, 7.5f, 0, -3.0f},  {5000, 0.0f, -1.3f, 0},  // to 17 s
      {5000, 6.5f, 0, -2.0f},  {16999, 6.0f, 0, -1.7f},  // afterwards the computed step: A > 5.5
      {16999, 7.5f, 0, -3.2f},                           // A > 7
  };
  AgcDriver probe(16000, 1);
  probe.Configure(-5, kUnknown, 0x001, 30, 0, 10);
  const float down = probe.agc().stepDownDb;
  for (const Case& c : cases) {
    const float want = c.factor != 0.0f ? down * c.factor : c.absolute;
    EXPECT_FLOAT_EQ(DownStepAt(c.startMs, c.refDb), want) << c.startMs << " ms, A " << c.refDb;
  }
}

TEST(AgcDecision, AnalogNoiseJumpRecordsTheLowestQualifyingGainColumn) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> columns;  // (column, noise) in feeding order
    float want;
  };
  const std::vector<Case> cases = {
      {"one jump", {{10, -60}, {11, -60}, {12, -20}}, 0.92f},
      {"the lowest of two wins", {{7, -60}, {8, -30}, {11, -60}, {12, -20}}, 0.88f},
      {"a jump to -45 dB is not a noise jump", {{4, -60}, {5, -45}}, 1.1f},
      {"a rise of 8 dB is not enough", {{2, -38}, {3, -30}}, 1.1f},
      {"an unseen neighbour is no jump", {{15, -20}}, 1.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgcDriver d(16000, 1);
    d.Configure(-20, kAnalog, 0x001, 30, 0, 0);
    for (int f = 0; f < 15; ++f) d.Run(AgcSignal{});  // past the warm-up cap
    for (const auto& [column, noise] : c.columns) {
      d.agc().gain = (80.0f + column + 0.5f) / 100.0f;
      AgcCallerLevels caller;
      caller.noiseLevelDb = noise;
      d.Run(AgcSignal{}, caller);
      EXPECT_FLOAT_EQ(d.agc().micProfile.noiseJumpTable[0][column], noise);
    }
    EXPECT_FLOAT_EQ(d.agc().micProfile.jumpGain[0], c.want);
  }
}

TEST(AgcDecision, SavedDigitalVolumeStartsTheGainAndSkipsTheEarlyRules) {
  struct Case {
    const char* name;
    int32_t sameProfile, savedVolume;
    float initGainDb;
    float wantGain;
    int32_t wantClock;
    float wantInitGainDb;
  };
  const Case cases[] = {
      {"saved 2.0 within the limits", 1, 131070, 12, 2.0f, 11920, 12},
      {"saved above the limits: the initial gain", 1, 65535 * 40, 12, std::pow(10.0f, 0.6f), 20, 12},
      {"no matching profile: the initial gain", 0, 131070, 12, std::pow(10.0f, 0.6f), 20, 12},
      {"an initial gain beyond the range is clamped", 0, -1, 40, std::pow(10.0f, 1.5f), 20, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgcDriver d(16000, 1);
    d.Configure(-5, kUnknown, 0x001, 30, 0, c.initGainDb);
    d.agc().sameProfile = c.sameProfile;
    d.agc().savedVolume = c.savedVolume;
    const AgcTrace t = d.Run(AgcSignal{});
    EXPECT_NEAR(t.gain, c.wantGain, 1e-5f * c.wantGain);
    EXPECT_EQ(t.clockMs, c.wantClock);
    EXPECT_NEAR(d.agc().initGainDb, c.wantInitGainDb, 1e-4f);
    EXPECT_EQ(t.report.volume, static_cast<int32_t>(t.gain * 65535.0));
  }
}

TEST(AgcDecision, DigitalRisesAreSpacedByTheHoldAndAFallWaitsForIt) {
  AgcDriver d(16000, 1);
  d.Configure(-5, kUnknown, 0x001, 30, 0, 0);
  AgcCallerLevels caller;
  caller.refLevelDb = -30.0f;
  caller.noiseLevelDb = -50.0f;
  const int T1 = 1300 / 20;  // frames, before 17 s
  std::vector<int> rises;
  int shortened = 0;  // up-step frames that drew the hold down twice
  float gain = 1.0f;
  int f = 0;
  for (; f < 600 && rises.size() < 2; ++f) {
    const AgcTrace t = d.Run(NoiseBurst(f, -20.0), caller);
    if (t.gain > gain) {
      if (!rises.empty()) {
        EXPECT_GE(f - rises.back(), T1 - shortened) << f;
      }
      rises.push_back(f);
      shortened = 0;
    } else if (t.stepDb > 0.0f && t.pitchHoldMs > 100) {
      ++shortened;
    }
    gain = t.gain;
  }
  ASSERT_EQ(rises.size(), 2u);
  // A reference above the ceiling now asks for falls every 100 ms; after a rise (hold 1300 ms) a fall
  // commits only once the hold is below 1300 - 400 ms, 21 frames later.
  caller.refLevelDb = 0.0f;
  int falls = 0, firstFall = -1;
  for (int k = 1; k <= 30; ++k, ++f) {
    const AgcTrace t = d.Run(NoiseBurst(f, -20.0), caller);
    if (t.stepDb < 0.0f) ++falls;
    if (t.gain < gain && firstFall < 0) firstFall = k;
    gain = t.gain;
  }
  EXPECT_GE(falls, 4);
  EXPECT_GE(firstFall, 21);
  EXPECT_LE(firstFall, 26);
}

TEST(AgcDecision, AnalogVolumeMovesAtMostTheTableLimitPerFrame) {
  struct Case {
    float gain, noiseDb, want;
  };
  // At 0.9 itself the guard below the jump gain (none learnt: 1.1 - 0.2 = 0.9) holds the volume.
  const Case cases[] = {
      {0.90f, -60, 0.90f},  {0.91f, -60, 0.95f}, {0.91f, -57, 0.935f}, {0.91f, -52, 0.93f},
      {0.91f, -45, 0.92f},  {0.93f, -60, 0.96f}, {0.93f, -50, 0.94f},  {0.85f, -60, 0.90f},
      {0.85f, -50, 0.875f}, {0.60f, -60, 0.70f}, {0.60f, -50, 0.635f}, {0.30f, -60, 0.42f},
      {0.30f, -50, 0.36f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("gain " + std::to_string(c.gain) + " noise " + std::to_string(c.noiseDb));
    AgcDriver d(16000, 1);
    d.Configure(-20, kAnalog, 0x001, 30, 0, 0);
    AgcCallerLevels caller;
    caller.refLevelDb = -30.0f;
    caller.noiseLevelDb = c.noiseDb;
    AgcSignal quiet;
    quiet.noiseDb = -70.0;
    for (int f = 0; f < 30; ++f) d.Run(quiet, caller);
    // One burst 20 dB over the quiet floor (heard, but not so far above it that it asks for a fall),
    // with an up step forced large.
    d.agc().gain = c.gain;
    d.agc().upCountMs = 600;
    d.agc().burstHoldMs = 1000;
    d.agc().stepUpDb = 6.0f;
    AgcSignal burst = quiet;
    burst.toneDb = -42.0;
    const AgcTrace t = d.Run(burst, caller);
    ASSERT_GT(t.stepDb, 0.0f);
    EXPECT_NEAR(t.gain, c.want, 1e-5f);
  }
}

TEST(AgcDecision, LowGainAndClippingGiveOneBoostDownVoteThenAPause) {
  AgcDriver d(16000, 1);
  d.Configure(10, kSteppedBoost, 0x001, 30, 0, 0);
  AgcCallerLevels caller;
  caller.refLevelDb = -30.0f;
  caller.noiseLevelDb = -60.0f;
  int vote = -1;
  for (int f = 0; f < 400; ++f) {
    AgcSignal s;
    s.noiseDb = -70.0;
    if (f % 15 < 10) s.toneDb = 0.0, s.clipAt = 0.3;
    d.agc().gain = 0.2f;
    const AgcTrace t = d.Run(s, caller);
    if (d.agc().clipFrame == -100) {
      if (vote < 0) {
        vote = f;
        EXPECT_EQ(t.report.volume, -1);  // the switched-boost report carries the vote
        EXPECT_FLOAT_EQ(d.agc().boostDbTotal, -10.0f);
      } else {
        EXPECT_EQ(f - vote, 100 + 66) << "a second vote needs the pause and a new window";
        break;
      }
    } else if (vote >= 0 && f - vote <= 100) {
      EXPECT_EQ(t.clipCount, 0) << f;
      EXPECT_EQ(d.agc().lowGainCount, 0) << f;
      EXPECT_NE(t.report.volume, -1) << f;
    }
  }
  EXPECT_EQ(vote + 1, 66);  // more than 65 low-gain frames, with clipped ones among them
}

TEST(AgcDecision, AMatchingSavedProfileRestoresOneBoostStepOnTheFirstFrame) {
  AgcDriver d(16000, 1);
  const float props[4] = {0, 0, 20, 10};
  d.agc().savedMicProfile.micFlags = 0x0F;
  d.agc().savedMicProfile.boostMinDb = 0, d.agc().savedMicProfile.boostMaxDb = 20;
  d.agc().savedMicProfile.boostStepDb = 10, d.agc().savedMicProfile.boostDb = 20;
  d.Configure(-20, props, 0x001, 30, 0, 0);
  const AgcTrace first = d.Run(AgcSignal{});
  EXPECT_EQ(d.agc().sameProfile, 1);
  EXPECT_FLOAT_EQ(d.agc().boostDbTotal, 10.0f);
  EXPECT_FLOAT_EQ(first.gain, 1.0f);  // below the saved boost: full volume, clock advanced 3400 ms
  EXPECT_EQ(first.clockMs, 3420);
  for (int f = 0; f < 10; ++f) d.Run(AgcSignal{});
  EXPECT_FLOAT_EQ(d.agc().boostDbTotal, 10.0f);  // the restore vote belongs to the first frame only
}

}  // namespace
