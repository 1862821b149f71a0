// Gain curves, level trackers and the clipping detector, as tables of the documented cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/dynamics/dynamic.h"
#include "dsp/gain/clipping_detector.h"
#include "dsp/gain/gain_curve.h"
#include "dsp/gain/level_tracker.h"

namespace {

// Holds what the trackers keep between calls: the tracked level, the fill count of the window and
// the window itself. The size given here must equal the size passed with each call, or the tracker
// would write outside the history.
struct Tracker {
  float value;
  int32_t count = 0;
  std::vector<float> history;
  explicit Tracker(float v, int size) : value(v), history(size, 0.0f) {}
};

using TrackFn = int (*)(void*, float*, int32_t*, float*, int, float);

struct TrackCase {
  const char* name;
  TrackFn fn;
  float start;
  // Needs at least one level, because the expected result is that of the last call.
  std::vector<float> levels;  // fed in order
  float wantValue;
  int wantLastResult;
};

TEST(LevelTracker, MinimumTrackersFollowTheDocumentedRules) {
  const std::vector<TrackCase> cases = {
      {"db3 drop from 0 is floored at -80 at once", KYZ_noise_db3, 0.0f, {-90.0f}, -80.0f, 1},
      {"dbvip floors at -67", KYZ_noise_dbvip, 0.0f, {-90.0f}, -67.0f, 1},
      {"db3 ignores a level 30 dB above a floor over -56", KYZ_noise_db3, -50.0f, {-20.0f}, -50.0f, 0},
      {"db3 ignores a drop of more than 10 dB below a floor under -40",
       KYZ_noise_db3,
       -45.0f,
       {-60.0f},
       -45.0f,
       0},
      {"db3 takes a drop from a floor over -40", KYZ_noise_db3, -30.0f, {-60.0f}, -60.0f, 1},
      {"db3 window 12 dB above V rises by 7 dB only",
       KYZ_noise_db3,
       -60.0f,
       {-48.0f, -48.0f, -48.0f},
       -53.0f,
       1},
      {"db3 window within 7 dB becomes its minimum",
       KYZ_noise_db3,
       -60.0f,
       {-55.0f, -54.0f, -56.0f},
       -56.0f,
       1},
      {"db3 window not yet full keeps V", KYZ_noise_db3, -60.0f, {-55.0f, -54.0f}, -60.0f, 0},
      {"db2 follows any drop without floor", KYZ_noise_db2, 0.0f, {-90.0f}, -90.0f, 1},
      {"db2 window takes its minimum however far above V",
       KYZ_noise_db2,
       -60.0f,
       {-44.0f, -45.0f, -46.0f},
       -46.0f,
       1},
  };
  for (const TrackCase& c : cases) {
    Tracker t(c.start, 3);
    // No case expects -1, so a case without levels fails instead of passing unnoticed.
    int result = -1;
    // The same value, count and history go into each call, which is how three levels fill the
    // window of 3. The results before the last are overwritten and not checked.
    for (float level : c.levels) result = c.fn(nullptr, &t.value, &t.count, t.history.data(), 3, level);
    EXPECT_FLOAT_EQ(t.value, c.wantValue) << c.name;
    EXPECT_EQ(result, c.wantLastResult) << c.name;
  }
}

// A level of -55 enters the window, while -30, which is 30 dB above the tracked level, empties it
// again. In the table above, -44 still counts at 16 dB above, so the cutoff lies between the two.
TEST(LevelTracker, Db2RestartsItsWindowOnALoudFrame) {
  Tracker t(-60.0f, 3);
  KYZ_noise_db2(nullptr, &t.value, &t.count, t.history.data(), 3, -55.0f);
  EXPECT_EQ(t.count, 1);
  EXPECT_EQ(KYZ_noise_db2(nullptr, &t.value, &t.count, t.history.data(), 3, -30.0f), 0);
  EXPECT_EQ(t.count, 0);
}

TEST(LevelTracker, MaximumTrackerRisesAtOnceAndSettlesOnTheWindowMaximum) {
  Tracker t(-50.0f, 2);
  EXPECT_EQ(KYZ_Max_dbCalcu(&t.value, &t.count, t.history.data(), 2, -20.0f), 1);
  EXPECT_FLOAT_EQ(t.value, -20.0f);
  // This fills only the first of two window places, so the tracked level stays at -20. The next
  // call completes the window, whose maximum of -120 is then lifted to -100.
  EXPECT_EQ(KYZ_Max_dbCalcu(&t.value, &t.count, t.history.data(), 2, -130.0f), 0);
  EXPECT_EQ(KYZ_Max_dbCalcu(&t.value, &t.count, t.history.data(), 2, -120.0f), 1);
  EXPECT_FLOAT_EQ(t.value, -100.0f);  // max(-100, window maximum)
}

struct FrameTracker {
  float value;
  // In the cases below, update is 1 after a raise by the window, -1 after a drop is taken and 0
  // when nothing was taken.
  int32_t count = 0, update = 0, hold = 0, done = 0;
  float holdMin = 0.0f;
  std::vector<float> history;
  std::vector<int16_t> holdFrame, windowFrame, out;
  // The three frame buffers are sized once, so each frame given to Run must have exactly len
  // samples.
  FrameTracker(float v, int size, int len)
      : value(v), history(size, 0.0f), holdFrame(len), windowFrame(len), out(len) {}
  int Run(const std::vector<int16_t>& in, float level) {
    // The result does not tell whether the level moved: a shallow drop moves it and returns 0. A 1
    // marks the start of a hold, and changes of the level show in update.
    return KYZ_noise_db4(&value, &count, history.data(), static_cast<int>(history.size()), &update, &hold,
                         &holdMin, &done, in.data(), static_cast<int>(in.size()), holdFrame.data(),
                         windowFrame.data(), out.data(), level);
  }
};

TEST(LevelTracker, Db4RaisesAFarWindowBy2DbAndAttenuatesItsFrameBy10Db) {
  FrameTracker t(-60.0f, 2, 4);
  const std::vector<int16_t> frame(4, 1000);
  t.Run(frame, -48.0f);
  EXPECT_EQ(t.update, 0);
  // The second frame completes the window of 2. Its minimum of -48 is 12 dB above -60, yet the
  // level rises only to -58, so the frame is scaled down to match the new level.
  t.Run(frame, -48.0f);
  EXPECT_FLOAT_EQ(t.value, -58.0f);
  EXPECT_EQ(t.update, 1);
  // 1000 * 10^((-58 - -48) / 20), truncated.
  EXPECT_EQ(t.out, std::vector<int16_t>(4, 316));
}

TEST(LevelTracker, Db4FollowsAShallowDropWithItsFrame) {
  FrameTracker t(-40.0f, 2, 3);
  const std::vector<int16_t> frame = {7, -8, 9};
  EXPECT_EQ(t.Run(frame, -50.0f), 0);
  EXPECT_FLOAT_EQ(t.value, -50.0f);
  EXPECT_EQ(t.update, -1);
  EXPECT_EQ(t.out, frame);
}

TEST(LevelTracker, Db4HoldsADeepDropFor200MsThenAcceptsTheHeldMinimum) {
  // A window of 1000 frames cannot fill within these eleven calls, so any change of the level must
  // come from the hold.
  FrameTracker t(-58.0f, 1000, 2);
  const std::vector<int16_t> deep = {3, -3}, normal = {100, -100};
  EXPECT_EQ(t.Run(deep, -70.0f), 1);  // the hold starts; V stays
  EXPECT_FLOAT_EQ(t.value, -58.0f);
  EXPECT_EQ(t.done, 1);
  EXPECT_EQ(t.holdFrame, deep);
  // Each call counts as 20 ms, whatever the frame length. The deep frame leaves 180 of the 200 ms,
  // and these nine calls use them up.
  for (int frame = 1; frame < 10; ++frame) {
    EXPECT_EQ(t.Run(normal, -57.0f), 0) << frame;
    EXPECT_EQ(t.done, 1) << frame;
  }
  EXPECT_EQ(t.hold, kHoldExpired);
  EXPECT_EQ(t.Run(deep, -75.0f), 1);  // expired: the held -70 is taken, and a new hold starts
  EXPECT_FLOAT_EQ(t.value, -70.0f);
  EXPECT_EQ(t.update, -1);
  EXPECT_EQ(t.out, deep);
  EXPECT_EQ(t.hold, 180);
}

TEST(LevelTracker, Db5TruncatesItsFloatFrame) {
  float value = -40.0f, holdMin = 0.0f;
  // Starting done at 7 proves that the call itself writes the 0 checked below.
  int32_t count = 0, update = 0, hold = 0, done = 7;
  float history[2] = {};
  // The values separate truncation from its alternatives: rounding would give 2 and -3, while
  // 40000 must saturate at 32767 and not wrap to -25536.
  const float in[3] = {1.9f, -2.9f, 40000.0f};
  int16_t windowFrame[3] = {}, out[3] = {};
  // A drop of 10 dB from -40 is followed at once and starts no hold, so this call gets by without
  // a hold frame.
  EXPECT_EQ(KYZ_noise_db5(&value, &count, history, 2, &update, &hold, &holdMin, &done, in, 3, nullptr,
                          windowFrame, out, -50.0f),
            0);
  EXPECT_EQ(update, -1);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -2);
  EXPECT_EQ(out[2], 32767);
}

// A block of n samples around +-1000 holding one flat run at `peak` of `run` samples.
std::vector<int16_t> Clipped(int n, int run, int16_t peak, int channels = 1, int channel = 0) {
  std::vector<int16_t> x(static_cast<size_t>(n) * channels);
  for (int i = 0; i < n; ++i) {
    // The background cycles from -900 to 900 in steps of 300. Neighbours always differ, so it
    // holds no flat run of its own, and it stays far below 9000.
    for (int c = 0; c < channels; ++c) x[i * channels + c] = static_cast<int16_t>((i % 7) * 300 - 900);
  }
  // The run starts at frame 40 and touches one channel only. The caller must keep 40 + run within
  // n, as nothing here checks it.
  for (int i = 0; i < run; ++i) x[(40 + i) * channels + channel] = peak;
  return x;
}

TEST(ClippingDetector, RunLengthsAtTheDocumentedThresholds) {
  struct Case {
    const char* name;
    std::vector<int16_t> x;
    int channels, rate, want;
  };
  // At 16 kHz the short run is 21 samples and the long one 34; 0.973 * 20000 = 19460.
  std::vector<int16_t> above = Clipped(320, 22, 19461);
  above[10] = 20000;  // the peak, away from the run
  std::vector<int16_t> stereoBoth = Clipped(320, 40, 20000, 2, 1);
  // Overwrites the first channel with a quiet signal and a single sample of 15000. That makes it
  // loud enough without a run, so the 40 clipped samples of the second channel decide the result.
  for (int i = 0; i < 320; ++i) stereoBoth[2 * i] = static_cast<int16_t>(i == 5 ? 15000 : 100);
  // Both block sizes last 20 ms: 320 samples at 16 kHz and 960 at 48 kHz. The shortest run that
  // counts grows with the rate, from 22 samples to 66.
  const std::vector<Case> cases = {
      {"22 samples above 19460 from a 20000 peak", above, 1, 16000, 1},
      {"21 samples do not reach the short run", Clipped(320, 21, 20000), 1, 16000, 0},
      {"22 samples", Clipped(320, 22, 20000), 1, 16000, 1},
      {"34 samples", Clipped(320, 34, 20000), 1, 16000, 1},
      {"35 samples", Clipped(320, 35, 20000), 1, 16000, 2},
      {"a negative run counts too", Clipped(320, 35, -20000), 1, 16000, 2},
      {"a peak below 9000 is never clipping", Clipped(320, 100, 8999), 1, 16000, 0},
      {"48 kHz needs 66 samples", Clipped(960, 65, 20000), 1, 48000, 0},
      {"48 kHz, 66 samples", Clipped(960, 66, 20000), 1, 48000, 1},
      {"stereo clipped in one channel, the other below 9000", Clipped(320, 40, 20000, 2, 0), 2, 16000, 0},
      {"stereo with both channels loud, clipped in the second", stereoBoth, 2, 16000, 2},
  };
  for (const Case& c : cases) {
    // The length counts samples over all channels, so a stereo block of 320 frames passes 640.
    EXPECT_EQ(KYZ_ClippingDetec(c.x.data(), static_cast<int>(c.x.size()), c.channels, c.rate), c.want)
        << c.name;
  }
  EXPECT_EQ(KYZ_ClippingDetec(nullptr, 0, 1, 16000), 0);
}

// Clearing the whole struct leaves the curve and its point count at zero for the functions under
// test to fill. It also covers padding bytes, which a later memcmp of the struct would see.
KYZ_Dynamic_memory FreshCurve() {
  KYZ_Dynamic_memory d;
  std::memset(&d, 0, sizeof d);
  d.channels = 1;
  d.sampleRate = 16000;
  d.attackMs = 1.0f;
  d.releaseMs = 110.0f;
  return d;
}

void ExpectPoint(const KYZ_Dynamic_memory& d, int k, float x, float y, const std::string& name) {
  EXPECT_NEAR(d.curve[k][0], x, 1e-3) << name << " x" << k;
  EXPECT_NEAR(d.curve[k][1], y, 1e-3) << name << " y" << k;
}

TEST(GainCurve, LowFlagClampsTheLevelTwentyDbLowerAndKeepsTheLastKnee) {
  // A level of -30 is clamped to -37. Speech: knees from n = -37 and the last knee (-6, -3):
  // x2 = (-3 + 34.28 - 1.73 * 35.57 + 0.37 * 6) / 1.36, then the low-flag limits on the first two.
  KYZ_Dynamic_memory d = FreshCurve();
  KYZ_UpdateCurv3(&d, 1, kCurveLowFlag, -30.0f);
  // Comes to about -20.61, which puts the first three knees near -23.62, -23.61 and -20.61. The
  // second one lies 1 dB above the identity line.
  const float x2 = (-3.0f + 34.28f - 1.73f * 35.57f + 0.37f * 6.0f) / 1.36f;
  EXPECT_EQ(d.pointCount, 4);
  ExpectPoint(d, 3, -6.0f, -3.0f, "speech");
  ExpectPoint(d, 1, x2 - 3.0f, x2 - 2.0f, "speech");
  ExpectPoint(d, 0, x2 - 3.001f, x2 - 3.001f, "speech");
  ExpectPoint(d, 2, x2, x2, "speech");  // limited to the identity line above -42.5 dB
  EXPECT_FLOAT_EQ(d.lowSlope, 1.0f);
  EXPECT_FLOAT_EQ(d.topOutput, -1.2f);

  // Reuses the struct without clearing it, so the update has to replace the last knee and the low
  // slope left by the speech curve.
  KYZ_UpdateCurv3(&d, 0, kCurveLowFlag, -30.0f);
  ExpectPoint(d, 3, -10.0f, -10.0f, "no speech");
  EXPECT_FLOAT_EQ(d.lowSlope, 1.5f);

  // Without the flag the same level stays -30: the first knee is n - 2.
  KYZ_UpdateCurv3(&d, 1, 0, -30.0f);
  ExpectPoint(d, 0, -32.0f, -32.0f, "no flag");
}

TEST(GainCurve, ThirdKneeHeadroomFollowsTheLevel) {
  struct Case {
    float level, wantMargin;
  };
  // Below -49.5 dB the knee may stand 7 dB above the identity line; between it grows linearly.
  for (const Case& c : {Case{-45.0f, 2.5f}, Case{-60.0f, 7.0f}}) {
    KYZ_Dynamic_memory d = FreshCurve();
    KYZ_UpdateCurv2(&d, c.level);
    // The margin shrinks by 1 dB for each dB above -49.5: a level of -45 is 4.5 dB higher, and 7 -
    // 4.5 = 2.5. This is an upper limit, so a lower knee also passes.
    EXPECT_LE(d.curve[2][1], d.curve[2][0] + c.wantMargin + 1e-4f) << c.level;
    EXPECT_FLOAT_EQ(d.topOutput, -1.2f);
    ExpectPoint(d, 3, -6.0f, -3.0f, "curv2");
  }
}

TEST(GainCurve, UpdateDyChoosesTheCurveByFlagsAndEsKind) {
  KYZ_Dynamic_memory d = FreshCurve();
  KYZ_StaticCurvReset(&d, kCurveCompressor);
  ExpectPoint(d, 0, -15.0f, -3.1f, "compressor");
  EXPECT_FLOAT_EQ(d.topOutput, -1.2f);
  KYZ_DynamicCalcu_API(&d);
  const KYZ_Dynamic_memory before = d;
  // Without flags the call must return 0 and leave every byte alone, including what
  // KYZ_DynamicCalcu_API derived before the copy was made.
  EXPECT_EQ(KYZ_UpdateDy(&d, 0, 0, 1, 0, -50.0f), 0);
  EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0);

  EXPECT_EQ(KYZ_UpdateDy(&d, kCurveFollowNoise, 0, 1, 0, -50.0f), 1);
  EXPECT_EQ(d.pointCount, 4);
  for (float t : d.thresholds) EXPECT_TRUE(std::isfinite(t));

  EXPECT_EQ(KYZ_UpdateDy(&d, kCurveFromEsKind, 2, 1, 0, -50.0f), 2);
  EXPECT_EQ(d.pointCount, 1);
  ExpectPoint(d, 0, -36.0f, -36.0f, "es kind 2");  // max(-50, -40) + 4
  EXPECT_FLOAT_EQ(d.topOutput, 0.97f * -36.0f);

  // Kind 1 puts the point at the level itself. The lower limit of -40 and the added 4 dB belong to
  // kind 2.
  EXPECT_EQ(KYZ_UpdateDy(&d, kCurveFromEsKind, 1, 1, 0, -50.0f), 2);
  ExpectPoint(d, 0, -50.0f, -50.0f, "es kind 1");
  // The point moves from -50 to -1.8, so kind 0 also rewrites the curve. Its result is 1, where
  // kinds 1 and 2 return 2.
  EXPECT_EQ(KYZ_UpdateDy(&d, kCurveFromEsKind, 0, 1, 0, -50.0f), 1);
  ExpectPoint(d, 0, -1.8f, -1.8f, "es kind 0 keeps the reset curve");
}

TEST(GainCurve, FirstPointHelpers) {
  KYZ_Dynamic_memory d = FreshCurve();
  // Must be set before the calls, because it caps the output of the point: a level of 15 would
  // give 5 but is held at -1.2 - 0.5 = -1.7.
  d.topOutput = -1.2f;
  KYZ_GainCurv(&d, -20.0f);
  ExpectPoint(d, 0, -10.0f, -30.0f, "level - 10");
  KYZ_GainCurv(&d, 15.0f);
  ExpectPoint(d, 0, -10.0f, -1.7f, "topOutput - 0.5");
  KYZ_GainSpeechCurv(&d, -60.0f, -25.0f);
  ExpectPoint(d, 0, -25.0f, -20.0f, "speech");
  // Only 8 dB separate the two levels here, against 35 dB in the call before, so the point falls
  // back to a fixed (-12, -12) instead of following the second level.
  KYZ_GainSpeechCurv(&d, -60.0f, -52.0f);
  ExpectPoint(d, 0, -12.0f, -12.0f, "speech near the noise");
}

}  // namespace
