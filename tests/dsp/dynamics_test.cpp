// Level-driven dynamics and the ducker.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/dynamics/ducker.h"
#include "dsp/dynamics/dynamic.h"

namespace {

// Builds the state by value: copy the points, set the parameters, derive the segments, then reset
// the running state. There is no check that the points fit in the curve table, so callers keep the
// list short. A rate of 0 selects the fixed smoothing coefficients of 0.5 that the smoothing test
// relies on. Tests may change bufferMode, channels or bypass on the result without recalculating.
KYZ_Dynamic_memory Curve(std::vector<std::pair<float, float>> points, float lowSlope, float top,
                         int rate = 0) {
  KYZ_Dynamic_memory d{};
  d.pointCount = static_cast<int32_t>(points.size());
  for (size_t k = 0; k < points.size(); ++k) {
    d.curve[k][0] = points[k].first;
    d.curve[k][1] = points[k].second;
  }
  d.lowSlope = lowSlope;
  d.topOutput = top;
  d.sampleRate = rate;
  d.attackMs = 1;
  d.releaseMs = 130;
  d.channels = 1;
  d.bufferMode = 1;
  // Must follow the assignments above, since the segment slopes, zeroCrossLevel and time
  // coefficients are computed from them.
  KYZ_DynamicCalcu_API(&d);
  KYZ_DynamicReset_API(&d);
  return d;
}

// Takes the state by value, so each probe runs on a copy and leaves no smoothing history behind
// for the next level. The result is in decibels only while bufferMode is 1, as Curve sets it.
float DbGainAt(KYZ_Dynamic_memory d, float level) {
  const int16_t in[1] = {1000};
  int16_t out[1];
  float gain[1];
  KYZ_DynamicRun_API(&d, in, &level, 1, out, gain);
  return gain[0];
}

}  // namespace

TEST(Dynamics, OnePointUnityCurveIsUnityEverywhere) {
  // Below the point the low slope of 1 applies; above it the top segment runs from (-20, -20) to
  // (0, 0), again slope 1. Input and output levels agree on both sides, and +6 dB checks the
  // extension past full scale.
  KYZ_Dynamic_memory d = Curve({{-20, -20}}, 1, 0);
  for (float level : {-90.f, -20.f, -5.f, 0.f, 6.f}) EXPECT_NEAR(DbGainAt(d, level), 0.0f, 1e-5) << level;
}

TEST(Dynamics, TopSegmentPinsTheOutput) {
  // Three segments result: slope 1 below -40, slope 20/30 between the points, and a flat one from
  // (-10, -20) to (0, -20). On the flat part the gain cancels the level, so -9 dB in gives -11 dB
  // of gain.
  KYZ_Dynamic_memory d = Curve({{-40, -40}, {-10, -20}}, 1, -20);
  EXPECT_NEAR(DbGainAt(d, -60), 0.0f, 1e-5);
  EXPECT_NEAR(DbGainAt(d, -40), 0.0f, 1e-5);
  EXPECT_NEAR(DbGainAt(d, -25), -5.0f, 1e-4);  // slope 2/3: -25 dB in, -30 dB out
  for (float level : {-9.f, -5.f, 0.f, 3.f}) EXPECT_NEAR(DbGainAt(d, level), -20 - level, 1e-4) << level;
  EXPECT_EQ(d.zeroCrossLevel, -1.0f);  // a flat top never reaches 0 dB
}

TEST(Dynamics, SmoothingWithFixedCoefficientsAveragesTargetAndPrevious) {
  KYZ_Dynamic_memory d = Curve({{-40, -40}, {-10, -20}}, 1, -20);
  // Mode 3 reports the smoothed linear gain instead of the decibel curve value.
  d.bufferMode = 3;
  const int16_t in[2] = {10000, 10000};
  const float levels[2] = {0, 0};  // target -20 dB = 0.1
  int16_t out[2];
  float gains[2];
  KYZ_DynamicRun_API(&d, in, levels, 2, out, gains);
  // The gain starts from 1, so the first frame gives 0.05 + 0.5 = 0.55 and the second 0.05 + 0.275
  // = 0.325.
  EXPECT_NEAR(gains[0], 0.5f * 0.1f + 0.5f * 1.0f, 1e-6);
  EXPECT_NEAR(gains[1], 0.5f * 0.1f + 0.5f * gains[0], 1e-6);
  // The product is truncated towards zero, not rounded, so the expectation repeats the same cast.
  EXPECT_EQ(out[1], static_cast<int16_t>(gains[1] * 10000.0f));
  // The stored target is the raw curve gain, not the smoothed value.
  EXPECT_NEAR(d.previousTarget, 0.1f, 1e-6);
}

TEST(Dynamics, TimeConstantsCoverNinetyFivePercentOfAStep) {
  KYZ_Dynamic_memory d = Curve({{-20, -20}}, 1, 0, 1000);
  d.attackMs = 10;  // ten frames at 1000 frames per second
  // Curve already derived coefficients from an attack of 1 ms; the new attack time has no effect
  // until they are derived again.
  KYZ_DynamicCalcu_API(&d);
  std::vector<float> target(10, 0.0f);
  std::vector<float> gain(10);
  float previous = 1.0f, previousTarget = 1.0f;
  KYZ_Gain_d_To_Gain(target.data(), gain.data(), &previous, &previousTarget, 10, d.attack1, d.attack2,
                     d.release1, d.release2);
  // A step from 1 to 0 has 5 percent left after the attack time. With a constant factor per frame
  // that factor is 0.05^(1/10), about 0.741.
  EXPECT_NEAR(gain[9], 0.05f, 1e-5);
  // The last gain is written back through the pointer, so the next block can continue without a
  // jump.
  EXPECT_EQ(previous, gain[9]);
}

TEST(Dynamics, BypassStereoAndThirtyTwoBitSaturation) {
  KYZ_Dynamic_memory d = Curve({{-20, -20}}, 1, 0);
  d.channels = 2;
  d.bufferMode = 2;
  const int32_t big[4] = {40000, -40000, 100, -100};
  const float levels[2] = {0, 0};
  int16_t out[4];
  float gains[2];
  // The length of 4 counts interleaved samples, not frames: two stereo frames, hence two levels
  // and two gains.
  KYZ_DynamicRun_API_intinsout(&d, big, levels, 4, out, gains);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
  EXPECT_EQ(out[2], 100);
  EXPECT_NEAR(gains[1], 1.0f, 1e-6);
  d.bypass = 1;
  // Bypass still has to narrow 32-bit samples to 16 bits, so saturation applies here too. The gain
  // output may be null.
  KYZ_DynamicRun_API_intinsout(&d, big, levels, 4, out, nullptr);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[3], -100);
  // An unsupported channel count passes the audio through.
  d.bypass = 0;
  d.channels = 5;
  KYZ_DynamicRun_API_intinsout(&d, big, levels, 4, out, nullptr);
  EXPECT_EQ(out[2], 100);
}

TEST(Dynamics, ThirtyTwoBitLimitPinsAboveTheZeroCrossing) {
  // Top segment rises from (-2.4, -2.4) to (0, -1.2): slope 0.5, 0 dB output at +2.4 dB input.
  KYZ_Dynamic_memory d = Curve({{-4.5f, -4.5f}, {-2.4f, -2.4f}}, 1, -1.2f);
  d.limitMode = 1;
  // The crossing follows from -1.2 + 0.5 * x = 0, so x = 2.4.
  EXPECT_NEAR(d.zeroCrossLevel, 2.4f, 1e-5);
  d.bufferMode = 1;
  const int32_t in[1] = {50000};
  const float level[1] = {6.0f};
  int16_t out[1];
  float gain[1];
  KYZ_DynamicRun_API_intinsout(&d, in, level, 1, out, gain);
  // At +6 dB the curve alone would give 1.8 dB out, a gain of -4.2 dB. Being above 2.4 dB, the
  // limit instead holds the output at 0 dB, so the gain is -6 dB.
  EXPECT_NEAR(gain[0], -6.0f, 1e-5);
  KYZ_DynamicRun_API(&d, reinterpret_cast<const int16_t*>(in), level, 1, out, gain);
  EXPECT_NEAR(gain[0], -0.5f * 6.0f - 1.2f, 1e-5);  // the 16-bit form does not pin
}

TEST(Dynamics, OutOfOrderThresholdsGetZeroDecibels) {
  // Thresholds are meant to rise. Here -20 lies below the first one and above the second, and the
  // answer is a neutral gain.
  KYZ_Dynamic_memory d = Curve({{-10, -10}, {-30, -20}}, 1, 0);
  EXPECT_NEAR(DbGainAt(d, -20), 0.0f, 1e-6);
}

TEST(Ducker, EngineFadeOutAndFadeIn) {
  const float target = 0.031622775f;
  for (float t : {0.5f, 1.0f, 2.0f}) {
    KYZ_Ducker_memory dk;
    KYZ_DuckerInit(&dk, 20, 1, 0.0f, -30.0f, 0.001f, t);
    // A block lasts 20 ms, so one second of fade takes 50 calls.
    const int calls = static_cast<int>(t * 50);
    float g = 0;
    for (int i = 0; i < calls; ++i) g = KYZ_DuckerProcess(&dk, 0);
    EXPECT_NEAR(g, target, 1e-5) << t;
    // Repeated steps leave a small rounding error, hence the tolerance above; one more call lands
    // on the stored level exactly.
    EXPECT_EQ(KYZ_DuckerProcess(&dk, 0), dk.levelBLin);

    // This form starts at the lower level, so the flag of 1 has a full ramp to climb.
    KYZ_DuckerInitFadeIn(&dk, 20, 1, 0.0f, -30.0f, t, t);
    EXPECT_NEAR(dk.currentGain, target, 1e-7);
    for (int i = 0; i < calls; ++i) g = KYZ_DuckerProcess(&dk, 1);
    EXPECT_NEAR(g, 1.0f, 1e-5);
    EXPECT_EQ(KYZ_DuckerProcess(&dk, 1), 1.0f);
  }
}

TEST(Ducker, DecibelRampStopsExactlyAtItsTarget) {
  KYZ_Ducker_memory dk;
  KYZ_DuckerInit(&dk, 10, 0, -6.0f, -20.0f, 0.03f, 0.07f);  // 3 blocks towards A, 7 towards B
  float g = 0;
  // Twenty calls overrun both ramps. Towards B 14 dB in 7 blocks is 2 dB a call, towards A about
  // 4.67 dB, so without a stop at the target the gain would run past it.
  for (int i = 0; i < 20; ++i) g = KYZ_DuckerProcess(&dk, 0);
  EXPECT_EQ(dk.currentGainDb, -20.0f);
  EXPECT_NEAR(g, std::pow(10.0f, -1.0f), 1e-7);
  for (int i = 0; i < 20; ++i) g = KYZ_DuckerProcess(&dk, 1);
  EXPECT_EQ(dk.currentGainDb, -6.0f);
  dk.mode = 7;
  // An unknown mode yields a gain of 0, which is silence rather than pass-through.
  EXPECT_EQ(KYZ_DuckerProcess(&dk, 1), 0.0f);
}
