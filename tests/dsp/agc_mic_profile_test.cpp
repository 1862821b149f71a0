// The microphone helpers of the gain control: the profile table, volume reports, boost votes, the
// feedback retuning, the gain modifiers and the ES state machine, as tables of the documented cases.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsp/agc/agc.h"
#include "dsp/agc/es_state.h"
#include "dsp/agc/mic_profile.h"
#include "dsp/support/records.h"

using namespace dsp_test;

namespace {

std::unique_ptr<KYZ_AGC_memory> Profile(int32_t kind, std::vector<float> props, float maxDb = 30.0f,
                                        float minDb = 0.0f) {
  auto agc = Zeroed<KYZ_AGC_memory>();
  KYZ_AGCReset_API(agc.get());
  KYZ_SetMicProperty(agc.get(), kind, props.data(), maxDb, minDb);
  return agc;
}

float Db(float v) { return 20.0f * std::log10(v); }

TEST(MicProfile, KindAndPropertiesSelectTheProfileBits) {
  struct Case {
    int32_t kind;
    std::vector<float> props;
    uint16_t flags;
    bool fixedLimits;  // digital limits 0.013 .. 1.0
  };
  const std::vector<Case> cases = {
      {-30, {0, 0, 20, 10}, 0x0F, false},   {-30, {0, 0, 20, -1}, 0x58, true},
      {-30, {-1, 0, 20, 0}, 0x48, false},   {-20, {0, 0, 20, 10}, 0x0F, false},
      {-20, {0, 0, 20, 0}, 0x59, true},     {-20, {-1, 0, 20, -1}, 0x08, false},
      {10, {0, 0, 20, 10}, 0x0F, false},    {10, {0, 0, 20, 0}, 0x0D, false},
      {10, {-0.5f, 0, 20, 0}, 0x08, false}, {-5, {0, 0, 20, 10}, 0x20, false},
      {-5, {-1, -1, -1, -1}, 0x20, false},  {-1, {0, 0, 20, 10}, 0x30, true},
      {-1, {-1, -1, -1, -1}, 0x30, true},   {7, {0, 0, 20, 10}, 0x00, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " p0 " + std::to_string(c.props[0]) + " p3 " +
                 std::to_string(c.props[3]));
    auto agc = Profile(c.kind, c.props);
    const KYZ_MicProfile& p = agc->micProfile;
    EXPECT_EQ(p.micFlags, c.flags);
    EXPECT_FLOAT_EQ(p.analogGainMin, 0.013f);
    EXPECT_FLOAT_EQ(p.analogGainMax, 1.0f);
    EXPECT_FLOAT_EQ(p.boostMinDb, c.props[1]);
    EXPECT_FLOAT_EQ(p.boostMaxDb, c.props[2]);
    EXPECT_FLOAT_EQ(p.boostStepDb, c.props[3]);
    EXPECT_FLOAT_EQ(p.stepVolumeMinDb, 0.0f);
    EXPECT_FLOAT_EQ(p.stepVolumeMaxDb, 30.0f);
    EXPECT_FLOAT_EQ(p.stepVolumeStepDb, 10.0f);
    if (c.fixedLimits) {
      EXPECT_FLOAT_EQ(p.digitalGainMin, 0.013f);
      EXPECT_FLOAT_EQ(p.digitalGainMax, 1.0f);
    } else {
      EXPECT_NEAR(Db(p.digitalGainMin), 0.0f, 1e-4);
      EXPECT_NEAR(Db(p.digitalGainMax), 30.0f, 1e-4);
    }
  }
}

TEST(MicProfile, DigitalLimitsAreCappedAndAMinimumAboveTheMaximumIsLowered) {
  struct Case {
    float maxDb, minDb, wantMaxDb, wantMinDb;
  };
  const Case cases[] = {
      {30, 0, 30, 0},   {50, -40, 36, -20}, {36, -20, 36, -20},
      {12, 20, 12, 12}, {40, 45, 36, 36},   {-5, -10, -5, -10},
  };
  for (const Case& c : cases) {
    auto agc = Profile(-5, {-1, -1, -1, -1}, c.maxDb, c.minDb);
    EXPECT_NEAR(Db(agc->micProfile.digitalGainMax), c.wantMaxDb, 1e-4) << c.maxDb << " " << c.minDb;
    EXPECT_NEAR(Db(agc->micProfile.digitalGainMin), c.wantMinDb, 1e-4) << c.maxDb << " " << c.minDb;
  }
}

TEST(MicProfile, VolumesReportedForTheGainAreClampedToTheProfile) {
  struct Case {
    const char* name;
    int32_t kind;
    std::vector<float> props;
    float stepVolumeDb;
    float gain;
    float wantGain;
    int32_t wantVolume;  // report.volume (untouched: -7)
    int32_t wantAnalog;  // report.analogVolume (untouched: -7)
  };
  const std::vector<Case> cases = {
      {"kind -1 reports 65535 x gain", -1, {-1, -1, -1, -1}, 0, 0.5f, 0.5f, 32767, -7},
      {"kind -1 clamps above 1.0", -1, {-1, -1, -1, -1}, 0, 2.0f, 1.0f, 65535, -7},
      {"kind -1 clamps below 0.013", -1, {-1, -1, -1, -1}, 0, 0.001f, 0.013f, 851, -7},
      {"stepped volume scales the digital volume", -1, {-1, -1, -1, -1}, 10, 0.5f, 0.5f, 103618, -7},
      {"digital kind -5 within its limits", -5, {-1, -1, -1, -1}, 0, 2.0f, 2.0f, 131070, -7},
      {"digital kind -5 clamps to the minimum", -5, {-1, -1, -1, -1}, 0, 0.5f, 1.0f, 65535, -7},
      {"analog kind -20 reports the analog volume", -20, {-1, 0, 20, -1}, 0, 0.5f, 0.5f, -7, 32767},
      {"analog clamps to 1.0", -20, {-1, 0, 20, -1}, 0, 1.5f, 1.0f, -7, 65535},
      {"switched boost reports the vote", 10, {0, 0, 20, 10}, 0, 0.5f, 0.5f, 1, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto agc = Profile(c.kind, c.props);
    agc->micProfile.stepVolumeDb = c.stepVolumeDb;
    KYZ_AGCReport report{-7, 0, -7, 0, 0};
    float gain = c.gain;
    KYZ_MicAdjust(agc.get(), &report, 1, &gain);
    EXPECT_FLOAT_EQ(gain, c.wantGain);
    EXPECT_EQ(report.volume, c.wantVolume);
    EXPECT_EQ(report.analogVolume, c.wantAnalog);
    if (c.wantAnalog != -7) {
      EXPECT_FLOAT_EQ(agc->micProfile.analogVolume, static_cast<float>(c.wantAnalog));
    }
  }
}

TEST(MicProfile, BoostMovesOnlyWithinItsRangeAndCap) {
  struct Case {
    const char* name;
    int32_t kind;
    std::vector<float> props;
    int vote;
    float total, cap, stepVolumeDb;
    float wantResult;
    int wantBoostVote, wantVolumeVote;
    float wantStepVolumeDb;
  };
  const std::vector<Case> cases = {
      {"no vote", 10, {0, 0, 20, 10}, 0, 10, 100, 0, 0, 0, 0, 0},
      {"stepped boost rises one step", 10, {0, 0, 20, 10}, 1, 10, 100, 0, 10, 1, 0, 0},
      {"rise at the top is refused", 10, {0, 0, 20, 10}, 1, 19.5f, 100, 0, 0, 0, 0, 0},
      {"rise above the cap is refused", 10, {0, 0, 20, 10}, 1, 10, 10.5f, 0, 0, 0, 0, 0},
      {"fall at the bottom is refused", 10, {0, 0, 20, 10}, -1, 0.5f, 100, 0, 0, 0, 0, 0},
      {"stepped boost falls one step", 10, {0, 0, 20, 10}, -1, 10, 100, 0, -10, -1, 0, 0},
      {"a digital profile has nothing to move", -5, {0, 0, 20, 10}, 1, 0, 100, 0, 0, 0, 0, 0},
      {"switched boost turns on", 10, {0, 0, 20, 0}, 1, 0, 100, 0, 0, 1, 0, 0},
      {"switched boost already on stays", 10, {0, 0, 20, 0}, 1, 1, 100, 0, 0, 0, 0, 0},
      {"stepped volume rises 10 dB", -1, {-1, -1, -1, -1}, 1, 0, 100, 0, 10, 0, 1, 10},
      {"stepped volume at its top stays", -1, {-1, -1, -1, -1}, 1, 0, 100, 29.5f, 0, 0, 0, 29.5f},
      {"stepped volume falls", -1, {-1, -1, -1, -1}, -1, 0, 100, 20, -10, 0, -1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto agc = Profile(c.kind, c.props);
    agc->micProfile.stepVolumeDb = c.stepVolumeDb;
    int boostVote = 9, volumeVote = 9;
    EXPECT_FLOAT_EQ(KYZ_boostdB(agc.get(), c.vote, c.total, c.cap, &boostVote, &volumeVote), c.wantResult);
    EXPECT_EQ(boostVote, c.wantBoostVote);
    EXPECT_EQ(volumeVote, c.wantVolumeVote);
    EXPECT_FLOAT_EQ(agc->micProfile.stepVolumeDb, c.wantStepVolumeDb);
  }
}

TEST(MicProfile, FeedbackRetuningFollowsTheBoostPosition) {
  struct Case {
    float ratio;
    int clipWindow;
    float lowGainThr;
    int lowGainLimit, clipLimit, voteLimit;
    float stepUp, stepDown;
  };
  // Below 0.3 the step sizes set before (1.23 and 4.56 here) stay.
  const Case cases[] = {
      {0.7f, 420, 0.63f, 50, 3, 5, 0.73f, 1.08f},  {0.6f, 420, 0.63f, 50, 3, 5, 0.73f, 1.08f},
      {0.45f, 400, 0.58f, 60, 3, 5, 0.77f, 0.93f}, {0.3f, 400, 0.58f, 60, 3, 5, 0.77f, 0.93f},
      {0.1f, 400, 0.4f, 65, 4, 4, 1.23f, 4.56f},
  };
  for (const Case& c : cases) {
    auto agc = Profile(10, {0, 0, 20, 10});
    agc->stepUpDb = 1.23f, agc->stepDownDb = 4.56f;
    KYZ_BoostChangeFeedbackParameter(agc.get(), c.ratio);
    EXPECT_EQ(agc->clipWindow, c.clipWindow) << c.ratio;
    EXPECT_FLOAT_EQ(agc->lowGainThr, c.lowGainThr) << c.ratio;
    EXPECT_EQ(agc->lowGainLimit, c.lowGainLimit) << c.ratio;
    EXPECT_EQ(agc->clipLimit, c.clipLimit) << c.ratio;
    EXPECT_EQ(agc->boostVoteLimit, c.voteLimit) << c.ratio;
    EXPECT_FLOAT_EQ(agc->stepUpDb, c.stepUp) << c.ratio;
    EXPECT_FLOAT_EQ(agc->stepDownDb, c.stepDown) << c.ratio;
  }
}

TEST(MicProfile, GainModifiersEnlargeOnlyRisesAtLowGain) {
  using Mod = float (*)(KYZ_AGC_memory*, float, float, float);
  struct Case {
    const char* name;
    Mod mod;
    int32_t kind;
    std::vector<float> props;
    float total, gain, step, want;
  };
  const std::vector<Case> cases = {
      {"no rise", KYZ_GainMicMod_fast, 10, {0, 0, 20, 10}, 0, 0.1f, 1.0f, 1.0f},
      {"a rise below 1.001 is no rise", KYZ_GainMicMod_mid, -20, {-1, 0, 20, -1}, 0, 0.1f, 1.0005f, 1.0f},
      {"fast stepped boost low position",
       KYZ_GainMicMod_fast,
       10,
       {0, 0, 20, 10},
       2,
       0.4f,
       1.2f,
       1.25f * 1.3f},
      {"fast stepped boost middle", KYZ_GainMicMod_fast, 10, {0, 0, 20, 10}, 6, 0.3f, 1.2f, 1.1f * 1.2f},
      {"fast stepped boost high", KYZ_GainMicMod_fast, 10, {0, 0, 20, 10}, 12, 0.1f, 1.2f, 1.4f},
      {"fast switched boost off", KYZ_GainMicMod_fast, 10, {0, 0, 20, 0}, 0, 0.2f, 1.2f, 1.2f * 1.4f},
      {"fast other profiles", KYZ_GainMicMod_fast, -5, {-1, -1, -1, -1}, 0, 0.2f, 1.2f, 1.3f * 1.4f},
      {"mid analog at very low gain",
       KYZ_GainMicMod_mid,
       -20,
       {-1, 0, 20, -1},
       0,
       0.05f,
       1.2f,
       1.15f * 1.1f * 1.1f},
      {"mid analog at 0.3", KYZ_GainMicMod_mid, -20, {-1, 0, 20, -1}, 0, 0.3f, 1.2f, 1.15f},
      {"mid without profile bits", KYZ_GainMicMod_mid, 7, {0, 0, 20, 10}, 0, 0.05f, 1.2f, 1.0f},
      {"mid digital has no bit of its own", KYZ_GainMicMod_mid, -5, {-1, -1, -1, -1}, 0, 0.05f, 1.2f, 1.0f},
      {"mid stepped boost low", KYZ_GainMicMod_mid, 10, {0, 0, 20, 10}, 2, 0.4f, 1.2f, 1.08f},
      {"mid switched boost on", KYZ_GainMicMod_mid, 10, {0, 0, 20, 0}, 1, 0.2f, 1.2f, 1.05f * 1.1f},
      {"mid stepped volume high", KYZ_GainMicMod_mid, -1, {-1, -1, -1, -1}, 20, 0.1f, 1.2f, 1.2f},
      {"slow analog", KYZ_GainMicMod_slow, -20, {-1, 0, 20, -1}, 0, 0.2f, 1.2f, 1.05f},
      {"slow analog above 0.25", KYZ_GainMicMod_slow, -20, {-1, 0, 20, -1}, 0, 0.3f, 1.2f, 1.0f},
      {"slow stepped volume middle", KYZ_GainMicMod_slow, -1, {-1, -1, -1, -1}, 10, 0.3f, 1.2f, 1.005f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto agc = Profile(c.kind, c.props);
    EXPECT_FLOAT_EQ(c.mod(agc.get(), c.total, c.gain, c.step), c.want);
  }
}

TEST(MicProfile, SmoothGainCompensatesABoostChange) {
  const float cases[][2] = {{0.0f, 1.0f},
                            {1.0f, std::pow(10.0f, -1.25f)},
                            {3.0f, std::pow(10.0f, -0.35f)},
                            {-3.0f, std::pow(10.0f, 0.15f)},
                            {-1.0f, std::pow(10.0f, 1.25f)}};
  for (const auto& c : cases) EXPECT_NEAR(KYZ_volSmoothgain(c[0]), c[1], 1e-5f * c[1]) << c[0];
}

TEST(EsState, ActivityHangsTwentyFramesAndTheKindFollowsTheMode) {
  auto agc = Zeroed<KYZ_AGC_memory>();
  KYZ_AGCReset_API(agc.get());
  KYZ_ES_memory& es = agc->es;
  KYZ_ESDetect_Simplex(&es, 0, 1);
  EXPECT_EQ(es.esActive, 1);
  EXPECT_EQ(es.esKind, 0);
  int active = 0;
  for (int f = 0; f < 30; ++f) {
    KYZ_ESDetect_Simplex(&es, 0, 0);
    active += es.esActive;
  }
  EXPECT_EQ(active, 19);  // the hang of 20 counts down to 0 within 20 frames
  // A non-zero mode keeps the VAD stored under mode 0.
  KYZ_ESDetect_Simplex(&es, 0, 1);
  KYZ_ESDetect_Simplex(&es, 1, 0);
  EXPECT_EQ(es.esActive, 1);
  EXPECT_EQ(es.esKind, 0);  // mode 1 while active
  EXPECT_EQ(es.esMode, 1);
  KYZ_ESDetect_Simplex(&es, 2, 0);
  EXPECT_EQ(es.esKind, 2);
  es.storedVad = 0, es.esHang = 0;
  KYZ_ESDetect_Simplex(&es, 1, 1);
  EXPECT_EQ(es.esActive, 0);
  EXPECT_EQ(es.esKind, 1);  // mode 1 while inactive
}

TEST(EsState, FeedbackOffsetsAndSurgeFlag) {
  struct Case {
    int fbMode, esMode, scFlag;
    float offset, levelAdj, upHoldAdj;
    int modeCopy;
  };
  const Case cases[] = {
      {0, 1, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0},    {1, 1, 0, 3, 0, 0, 1},
      {2, 0, 0, 2, 0, 0, 0}, {2, 1, 1, 3, -3, 200, 1},
  };
  for (const Case& c : cases) {
    KYZ_ES_memory es{};
    es.esMode = c.esMode;
    es.scFlag = c.scFlag;
    KYZ_FB_Simplex(&es, c.fbMode);
    EXPECT_FLOAT_EQ(es.fbOffsetDb, c.offset) << c.fbMode << c.esMode;
    EXPECT_FLOAT_EQ(es.fbLevelAdjDb, c.levelAdj) << c.fbMode << c.esMode;
    EXPECT_FLOAT_EQ(es.fbFloorAdjDb, c.scFlag && c.fbMode ? -4.0f : 0.0f);
    EXPECT_FLOAT_EQ(es.fbDownHoldAdjMs, c.scFlag && c.fbMode ? -10.0f : 0.0f);
    EXPECT_FLOAT_EQ(es.fbUpHoldAdjMs, c.upHoldAdj);
    EXPECT_EQ(es.esModeCopy, c.modeCopy);
  }
  KYZ_ES_memory es{};
  es.esGainMax = 10.0f, es.prevGain = 0.5f;
  es.esGain = 9.0f;
  KYZ_SCDetect_Simplex(&es, 1, 2.0f);
  EXPECT_EQ(es.scFlag, 0);  // ES gain below its maximum
  es.esGain = 10.0f;
  KYZ_SCDetect_Simplex(&es, 1, 0.7f);
  EXPECT_EQ(es.scFlag, 1);
  KYZ_SCDetect_Simplex(&es, 0, 0.7f);
  EXPECT_EQ(es.scFlag, 0);  // 0.2 is not above 0.4
}

TEST(EsState, OnePointCurvesFromTheEsKind) {
  KYZ_Dynamic_memory d{};
  d.pointCount = 4;
  EXPECT_EQ(KYZ_ESdy(&d, 0, -30.0f, 0.5f), 0);
  EXPECT_EQ(d.pointCount, 4);
  EXPECT_EQ(KYZ_ESdy(&d, 1, -30.0f, 0.5f), 1);
  EXPECT_EQ(d.pointCount, 1);
  EXPECT_FLOAT_EQ(d.curve[0][0], -30.0f);
  EXPECT_FLOAT_EQ(d.topOutput, -15.0f);
  EXPECT_EQ(KYZ_ESdy(&d, 2, -60.0f, 0.5f), 1);
  EXPECT_FLOAT_EQ(d.curve[0][1], -36.0f);
  EXPECT_FLOAT_EQ(d.topOutput, -36.0f + 0.03f * 36.0f);
  const int cases[][3] = {{1, 1, 3}, {1, 2, 3}, {1, 0, 0}, {0, 2, 2}, {0, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(KYZ_Capavgx_db_ESMOD(c[0], c[1]), c[2]);
}

}  // namespace
