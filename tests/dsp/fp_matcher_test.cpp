// The fingerprint delay matcher: derived settings, the three searches on identical and delayed
// signals, the smoothed delay and the refusal of oversized calls.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dsp/fingerprint/fp_authenticate.h"
#include "dsp/support/records.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

using Preset = FPAUTHENTICATE_memory* (*)(FPAUTHENTICATE_memory*);

std::unique_ptr<FPAUTHENTICATE_memory> MakeMatcher(Preset preset, int rate) {
  auto m = Zeroed<FPAUTHENTICATE_memory>();
  FPAUTHENTICATEReset_API(m.get());
  preset(m.get());
  m->rate1 = m->rate2 = rate;
  EXPECT_EQ(FPAUTHENTICATECalcu_API(m.get()), 0);
  return m;
}

enum class Which { kFixed, kEcdelay, kEcdelayV1 };

int RunOnce(FPAUTHENTICATE_memory* m, Which which, const int16_t* first, const int16_t* second, int n) {
  switch (which) {
    case Which::kFixed:
      return FPAUTHENTICATERun_API(m, first, n, second, n);
    case Which::kEcdelay:
      return FPAUTHENTICATERun_API_ecdelay(m, first, n, second, n);
    default:
      return FPAUTHENTICATERun_API_ecdelay_v1(m, first, n, second, n);
  }
}

// Loud noise at the fingerprint rate: every frame is active and far above the level gates.
std::vector<int16_t> LoudNoise(size_t n, uint32_t seed) { return RandomSamples(n, seed, 12000); }

// Runs first and `second` (first delayed by delaySamples) through the matcher in calls of 320
// samples (five frames at 5535 Hz); returns the number of detections.
int Feed(FPAUTHENTICATE_memory* m, Which which, const std::vector<int16_t>& first, int delaySamples) {
  std::vector<int16_t> second(first.size(), 0);
  for (size_t i = delaySamples; i < first.size(); ++i) second[i] = first[i - delaySamples];
  int detections = 0;
  for (size_t at = 0; at + 320 <= first.size(); at += 320) {
    detections += RunOnce(m, which, first.data() + at, second.data() + at, 320);
  }
  return detections;
}

TEST(FpMatcher, EchoDelaySettingsDeriveTheDocumentedLimits) {
  auto m = MakeMatcher(FPAUTHENTICATEecdelaySettings_API, 16000);
  EXPECT_EQ(m->maxLag, 67);
  EXPECT_EQ(m->firstBand, 0);
  EXPECT_EQ(m->block, 30);
  EXPECT_EQ(m->matchLimit, 336);
  EXPECT_EQ(m->confirmLimit, 383);  // 0.39999998 * 32 * 30 = 383.99997
  EXPECT_FLOAT_EQ(m->invBlock, 1.0f / 30.0f);
  EXPECT_EQ(m->extract1.mode, KYZ_AHRAFS_MODE_SPEECH);
  EXPECT_EQ(m->extract2.levelOn, 1);

  // A low band of 400 Hz leaves out the four edges 300, 328, 358 and 391 Hz: 28 bits compared.
  m->lowBandHz = 400.0f;
  ASSERT_EQ(FPAUTHENTICATECalcu_API(m.get()), 0);
  EXPECT_EQ(m->firstBand, 4);
  EXPECT_EQ(m->matchLimit, 294);
}

TEST(FpMatcher, PresetsWriteOnlyTheSettings) {
  auto m = MakeMatcher(FPAUTHENTICATEecdelayhowlingSettings_API, 8000);
  EXPECT_EQ(m->rate1, 8000);
  EXPECT_EQ(m->longBlock, 26);
  EXPECT_EQ(m->maxDelayMs, 1800);
  EXPECT_EQ(m->maxLag, 155);
  FPAUTHENTICATEechodetectSettings_API(m.get());
  EXPECT_FLOAT_EQ(m->confirmSim, 0.68f);
  EXPECT_EQ(m->rate2, 8000);
  EXPECT_EQ(FPAUTHENTICATEecdelaySettings_API(m.get()), m.get());
}

TEST(FpMatcher, IdenticalSignalsGiveDistanceZeroAtDelayZero) {
  for (Which which : {Which::kFixed, Which::kEcdelay, Which::kEcdelayV1}) {
    auto m = MakeMatcher(FPAUTHENTICATEecdelaySettings_API, 5535);
    const int detections = Feed(m.get(), which, LoudNoise(320 * 40, 5), 0);
    EXPECT_GT(detections, 0);
    EXPECT_EQ(m->minDist, 0);
    EXPECT_EQ(m->matchDelay, 0);
    EXPECT_EQ(m->storedDelay, 0);
    EXPECT_DOUBLE_EQ(FPAUTHENTICATE_samerate_API(m.get()), 1.0);
  }
}

TEST(FpMatcher, CopyDelayedByTenFramesIsFoundAtTen) {
  for (Which which : {Which::kFixed, Which::kEcdelay, Which::kEcdelayV1}) {
    auto m = MakeMatcher(FPAUTHENTICATEecdelaySettings_API, 5535);
    EXPECT_GT(Feed(m.get(), which, LoudNoise(320 * 40, 9), 640), 0);
    EXPECT_EQ(m->matchDelay, 10);
    EXPECT_EQ(m->storedDelay, 10);
    EXPECT_NEAR(FPAUTHENTICATE_delay_API(m.get()), 10 * 64 * 1000.0f / 5535, 1e-3);
  }
}

TEST(FpMatcher, FixedSearchWaitsForAFullHistory) {
  auto m = MakeMatcher(FPAUTHENTICATEecdelaySettings_API, 5535);
  const auto x = LoudNoise(320 * 40, 2);
  // maxLag 67 + block 30 = 97 frames; the first three frames of the second signal are warm-up.
  int call = 0;
  for (size_t at = 0; at + 320 <= x.size(); at += 320, ++call) {
    FPAUTHENTICATERun_API(m.get(), x.data() + at, 320, x.data() + at, 320);
    if (m->count1 < 97) {
      EXPECT_EQ(m->minDist, kFpMaxDistance) << call;
    }
  }
  EXPECT_EQ(m->count1, 97);
  EXPECT_EQ(m->count2, 30);
  EXPECT_EQ(m->minDist, 0);
}

TEST(FpMatcher, RealtimeDelayFallsAtOnceAndRisesOnTheFifthConfirmation) {
  auto m = MakeMatcher(FPAUTHENTICATEecdelaySettings_API, 16000);
  const float msPerFrame = 64 * 1000.0f / 5535;
  m->delayMsNow = 300.0f;
  m->storedDelay = 10;  // 115.6 ms
  EXPECT_FLOAT_EQ(FPAUTHENTICATE_delayRealtime_API(m.get()), 10 * msPerFrame);
  m->jumpMs = 165;
  m->storedDelay = 26;  // 300.6 ms: a rise of 185 ms
  m->confirmed = 0;
  for (int call = 0; call < 8; ++call)
    EXPECT_FLOAT_EQ(FPAUTHENTICATE_delayRealtime_API(m.get()), 10 * msPerFrame);
  m->confirmed = 1;
  for (int call = 1; call <= 5; ++call) {
    const float want = call < 5 ? 10 * msPerFrame : 26 * msPerFrame;
    EXPECT_FLOAT_EQ(FPAUTHENTICATE_delayRealtime_API(m.get()), want) << call;
  }
  EXPECT_EQ(m->raiseCount, 0);
  m->storedDelay = 30;  // 46 ms more: below jumpMs, at once
  m->confirmed = 0;
  EXPECT_FLOAT_EQ(FPAUTHENTICATE_delayRealtime_API(m.get()), 30 * msPerFrame);
}

TEST(FpMatcher, NoStoredDelayReportsTheMarker) {
  auto m = MakeMatcher(FPAUTHENTICATEecdelaySettings_API, 16000);
  EXPECT_FLOAT_EQ(FPAUTHENTICATE_delayRealtime_API(m.get()), -123.0f);
  EXPECT_EQ(m->matchDelay, kFpNoDelay);
  EXPECT_FLOAT_EQ(m->activeFraction, -1.0f);
}

TEST(FpMatcher, CallWithoutFramesNeitherDetectsNorConfirms) {
  for (Which which : {Which::kFixed, Which::kEcdelay, Which::kEcdelayV1}) {
    auto m = MakeMatcher(FPAUTHENTICATEecdelaySettings_API, 5535);
    const auto x = LoudNoise(320 * 40, 4);
    ASSERT_GT(Feed(m.get(), which, x, 0), 0);
    int16_t empty[1] = {0};
    EXPECT_EQ(RunOnce(m.get(), which, empty, empty, 0), 0);
    EXPECT_EQ(m->confirmed, 0);
    // 63 samples complete no frame either.
    EXPECT_EQ(RunOnce(m.get(), which, x.data(), x.data(), 63), 0);
    EXPECT_EQ(m->confirmed, 0);
  }
}

TEST(FpMatcher, CallsOverFiveFramesAreRefusedUntouched) {
  auto m = MakeMatcher(FPAUTHENTICATEecdelaySettings_API, 5535);
  const auto x = LoudNoise(1100, 8);
  const auto before = std::make_unique<FPAUTHENTICATE_memory>(*m);
  // At the fingerprint rate 384 samples make six frames; 1057 samples exceed the call limit.
  EXPECT_EQ(FPAUTHENTICATERun_API(m.get(), x.data(), 384, x.data(), 384), 0);
  EXPECT_EQ(FPAUTHENTICATERun_API_ecdelay(m.get(), x.data(), 320, x.data(), 384), 0);
  EXPECT_EQ(FPAUTHENTICATERun_API_ecdelay_v1(m.get(), x.data(), 384, x.data(), 320), 0);
  EXPECT_EQ(FPAUTHENTICATERun_API(m.get(), x.data(), 1057, x.data(), 320), 0);
  EXPECT_EQ(FPAUTHENTICATERun_API(m.get(), x.data(), -5, x.data(), 320), 0);
  EXPECT_EQ(std::memcmp(before.get(), m.get(), sizeof *m), 0);
  // Five frames are taken; 40 samples then wait in each FIFO, so 350 more would make six.
  EXPECT_EQ(FPAUTHENTICATERun_API(m.get(), x.data(), 360, x.data(), 360), 0);
  EXPECT_NE(std::memcmp(before.get(), m.get(), sizeof *m), 0);
  const auto taken = std::make_unique<FPAUTHENTICATE_memory>(*m);
  EXPECT_EQ(FPAUTHENTICATERun_API(m.get(), x.data(), 350, x.data(), 350), 0);
  EXPECT_EQ(std::memcmp(taken.get(), m.get(), sizeof *m), 0);
}

TEST(FpMatcher, RefusedModeOrRateChangesNothing) {
  auto m = MakeMatcher(FPAUTHENTICATEecdelaySettings_API, 16000);
  const auto before = std::make_unique<FPAUTHENTICATE_memory>(*m);
  m->fpMode = KYZ_AHRAFS_MODE_SLOW;
  EXPECT_EQ(FPAUTHENTICATECalcu_API(m.get()), kFpRefused);
  m->fpMode = KYZ_AHRAFS_MODE_SPEECH;
  m->rate2 = 0;
  EXPECT_EQ(FPAUTHENTICATECalcu_API(m.get()), kFpRefused);
  m->rate2 = 16000;
  EXPECT_EQ(std::memcmp(before.get(), m.get(), sizeof *m), 0);
}

TEST(FpMatcher, ShorterBlockFromCalcuDoesNotKeepStaleActivity) {
  // Howling detection rewrites a 45-frame block to 25 frames: flags beyond the new ring must not
  // count.
  auto m = MakeMatcher(FPAUTHENTICATEecdelayhowlingSettings_API, 5535);
  m->longBlock = 45;
  ASSERT_EQ(FPAUTHENTICATECalcu_API(m.get()), 0);
  Feed(m.get(), Which::kFixed, LoudNoise(320 * 12, 1), 0);
  EXPECT_EQ(m->activeCount, 45);
  m->longBlock = 25;
  ASSERT_EQ(FPAUTHENTICATECalcu_API(m.get()), 0);
  EXPECT_EQ(m->activeCount, 0);
  // The meter still reads the falling tail of the noise, so the next five frames count as active:
  // five of 25, not the 45 flags of the longer block.
  const std::vector<int16_t> quiet(320, 0);
  FPAUTHENTICATERun_API(m.get(), quiet.data(), 320, quiet.data(), 320);
  EXPECT_EQ(m->activeCount, 5);
  EXPECT_FLOAT_EQ(m->activeFraction, 0.2f);
}

}  // namespace
