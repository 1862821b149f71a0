// Pitch estimation and validation on constructed frames.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dsp/pitch/pitch_dwk.h"
#include "dsp/pitch/pitch_ncc.h"
#include "dsp/support/records.h"

namespace {

// Both thresholds are written after Reset and Calcu, so the tests run with these values whatever
// the two calls store there.
std::unique_ptr<KYZ_pitch_NCC_memory> MakeEstimator() {
  auto p = dsp_test::Zeroed<KYZ_pitch_NCC_memory>();
  KYZ_pitch_NCCReset_API(p.get());
  KYZ_pitch_NCCCalcu_API(p.get());
  p->energyMinDb = 35.0f;  // the gain control's settings
  p->scoreMin = 1.0f;
  return p;
}

TEST(PitchNcc, SilenceIsNotAnalysed) {
  auto p = MakeEstimator();
  const std::vector<int16_t> silence(kPitchFrame, 0);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(KYZ_pitch_NCCRun_API(p.get(), silence.data()), 0);
    EXPECT_EQ(p->score, 0.0f);
  }
}

// Each period gets a fresh estimator, so no history from one pulse train reaches the next. Six
// consecutive frames are fed, but only the lag of the last is compared; the earlier ones fill the
// estimator's history.
TEST(PitchNcc, PulseTrainGivesItsPeriod) {
  for (int period : {50, 31, 100}) {
    auto p = MakeEstimator();
    std::vector<int16_t> x(kPitchFrame * 6, 0);
    for (size_t i = 0; i < x.size(); i += period) x[i] = 12000;
    int lag = 0;
    for (int f = 0; f < 6; ++f) lag = KYZ_pitch_NCCRun_API(p.get(), x.data() + kPitchFrame * f);
    EXPECT_EQ(lag, period);
    EXPECT_GT(p->score, p->scoreMin);
  }
}

// The two gates are tested apart: first the switch alone, then the switch back on with an energy
// floor of 120 dB, so that the floor alone has to stop the frame.
TEST(PitchNcc, DisabledOrQuietFramesReportNothing) {
  auto p = MakeEstimator();
  std::vector<int16_t> x(kPitchFrame * 3, 0);
  for (size_t i = 0; i < x.size(); i += 50) x[i] = 12000;
  p->enabled = 0;
  for (int f = 0; f < 3; ++f) EXPECT_EQ(KYZ_pitch_NCCRun_API(p.get(), x.data() + kPitchFrame * f), 0);
  p->enabled = 1;
  p->energyMinDb = 120.0f;
  EXPECT_EQ(KYZ_pitch_NCCRun_API(p.get(), x.data()), 0);
}

TEST(PitchNcc, ShorterPeriodWinsWithinFourPercent) {
  using kyz_dsp::PitchCandidate;
  struct Case {
    PitchCandidate c1, c2, c3;
    int want;
  };
  // In the second row 0.96 * 0.98 = 0.941 is above both 0.90 and 0.50, so lag 100 stays. In the
  // third, 50 wins first, then 0.96 * 0.95 = 0.912 <= 0.93 passes the choice on to 25.
  const Case cases[] = {
      {{0.98f, 100}, {0.95f, 50}, {0.90f, 25}, 50},  // 0.96 * 0.98 <= 0.95; 0.96 * 0.95 > 0.90
      {{0.98f, 100}, {0.90f, 50}, {0.50f, 30}, 100},
      {{0.90f, 100}, {0.95f, 50}, {0.93f, 25}, 25},
      {{0.90f, 90}, {0.50f, 45}, {0.89f, 30}, 30},  // the shortest range is measured against the choice
  };
  for (const Case& c : cases) EXPECT_EQ(kyz_dsp::PitchChooseShorter(c.c1, c.c2, c.c3).lag, c.want);
}

KYZ_PitchDWK_memory MakeValidator() {
  KYZ_PitchDWK_memory q;
  std::memset(&q, 0, sizeof q);
  KYZ_PitchDWKReset_API(&q);
  KYZ_PitchDWKCalcu_API(&q);
  return q;
}

// 61 is the value directly followed by 0. The whole accepted history is searched after each frame,
// so even a value stored for a while and withdrawn later would fail.
TEST(PitchDwk, EstimateFollowedByUnvoicedIsNeverAccepted) {
  KYZ_PitchDWK_memory q = MakeValidator();
  for (int pitch : {60, 61, 0, 62, 0, 0}) {
    KYZ_PitchDWKRun_API(&q, pitch);
    for (int32_t v : q.accepted) EXPECT_NE(v, 61);
  }
}

TEST(PitchDwk, TenAcceptedValuesStartTheAverages) {
  KYZ_PitchDWK_memory q = MakeValidator();
  int frames = 0;
  // The frame limit ends the loop even if the average never leaves 0.
  while (q.average == 0.0f && frames < 20) {
    KYZ_PitchDWKRun_API(&q, 60);
    ++frames;
  }
  EXPECT_EQ(q.runLength, 10);
  EXPECT_FLOAT_EQ(q.average, 60.0f);
  EXPECT_FLOAT_EQ(q.mean, 60.0f);
  for (int f = 0; f < 10; ++f) {
    KYZ_PitchDWKRun_API(&q, 60);
    EXPECT_FLOAT_EQ(q.mean, 60.0f);
  }
}

// A pitch is judged only once its successor is known, so the history runs one frame behind: in the
// first row the third 81 is still pending and the tail ends with the second.
TEST(PitchDwk, JumpRulesTable) {
  struct Case {
    const char* name;
    std::vector<int> pitches;
    std::vector<int32_t> wantTail;  // the newest accepted values
  };
  const Case cases[] = {
      // 81 rises by 21 from 60: rejected; the next 81 follows an 81 again.
      {"a rise of more than 20 from the predecessor", {60, 60, 60, 81, 81, 81}, {60, 60, 0, 81}},
      // The last 60 lies 30 below its successor: rejected. 90 then comes right after a rejected jump.
      {"a step toward the successor, then any jump", {60, 60, 60, 90, 92, 93, 93}, {60, 0, 90, 92, 93}},
      {"within the limits", {60, 60, 60, 75, 70, 70}, {60, 60, 75, 70}},
  };
  for (const Case& c : cases) {
    KYZ_PitchDWK_memory q = MakeValidator();
    for (int pitch : c.pitches) KYZ_PitchDWKRun_API(&q, pitch);
    // The newest value sits at the end of the accepted array, so the expected tail is compared
    // with its last elements.
    const std::vector<int32_t> tail(q.accepted + kPitchAccepted - c.wantTail.size(),
                                    q.accepted + kPitchAccepted);
    EXPECT_EQ(tail, c.wantTail) << c.name;
  }
}

TEST(PitchDwk, PeriodAveragerAveragesThePeriods) {
  KYZ_PitchDWK_memory q = MakeValidator();
  float average = 0.0f;
  for (int f = 0; f < 12; ++f) average = KYZ_PeriodDWKRun_API(&q, 60, 0.5f);
  EXPECT_FLOAT_EQ(average, 0.5f);
  // The huge period acts as a marker: had it entered the sum, the result could not be 0.
  EXPECT_EQ(KYZ_PeriodDWKRun_API(&q, 0, 1e30f), 0.0f);  // an invalid pitch ends the run
}

}  // namespace
