// Level meter, window statistic, quality score and waveform extremes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/level/level_meter.h"
#include "dsp/level/level_statistics.h"

namespace {

// The settings come before Calcu, which derives the fall per frame from the rate and the release
// time.
KYZ_Level_memory Meter(int channels, int rate, float releaseMs) {
  KYZ_Level_memory m{};
  m.channels = channels;
  m.sampleRate = rate;
  m.timeValue = 0.5f;
  m.releaseMs = releaseMs;
  KYZ_LevelCalcu_API(&m);
  KYZ_LevelReset_API(&m);
  return m;
}

}  // namespace

TEST(LevelMeter, FullScaleReadingsAndLinearFall) {
  KYZ_Level_memory m = Meter(1, 16000, 2250);
  // The release time is how long a fall of 80 dB takes: 2250 ms at 16 kHz is 36000 frames, or
  // about 0.0022 dB a frame.
  EXPECT_FLOAT_EQ(m.fallPerFrame, 80000.0f / (16000.0f * 2250.0f));
  EXPECT_EQ(m.level, -150.0f);
  const int16_t in[4] = {32767, -32768, 0, 0};
  float levels[4];
  KYZ_LevelRun_API(&m, in, 4, levels);
  EXPECT_NEAR(levels[0], 20 * std::log10(32767.0 / 32768.0), 1e-6);
  EXPECT_EQ(levels[1], 0.0f);  // magnitude 32768 is in the table
  // Silence does not drop the reading to the -150 dB floor; it falls by one step per frame from
  // the last peak.
  EXPECT_FLOAT_EQ(levels[2], -m.fallPerFrame);
  EXPECT_FLOAT_EQ(levels[3], -2 * m.fallPerFrame);
  EXPECT_EQ(m.level, levels[3]);

  const int32_t big[2] = {65536, -100};
  KYZ_LevelRun_API_intin(&m, big, 2, levels);
  // 65536 is twice full scale, and the 32-bit entry reads it as about +6 dB without clipping.
  EXPECT_NEAR(levels[0], 6.0206, 1e-3);
  const int32_t extreme[1] = {INT32_MIN};
  KYZ_LevelRun_API_intin(&m, extreme, 1, levels);
  // The magnitude 2^31 does not fit an int32_t, yet it must read as 2^31 / 2^15 = 65536 times full
  // scale, about 96.3 dB.
  EXPECT_NEAR(levels[0], 20 * std::log10(65536.0), 1e-3);
}

TEST(LevelMeter, StereoTakesTheLouderSampleAndOtherChannelCountsWriteNothing) {
  KYZ_Level_memory m = Meter(2, 48000, 250);
  const int16_t in[4] = {100, -16384, 8192, 0};
  float levels[2] = {1, 1};
  KYZ_LevelRun_API(&m, in, 4, levels);
  EXPECT_NEAR(levels[0], 20 * std::log10(0.5), 1e-5);
  // 8192 alone would read about -12 dB, but the release holds the level just under the -6 dB of
  // the frame before.
  EXPECT_NEAR(levels[1], std::max(20.0f * std::log10(0.25f), levels[0] - m.fallPerFrame), 1e-5);
  EXPECT_NEAR(KYZ_LevelRun_API_avgxdb(&m, in, 4), (levels[0] + levels[1]) / 2, 0.01);

  m.channels = 3;
  float untouched[2] = {7, 7};
  KYZ_LevelRun_API(&m, in, 4, untouched);
  EXPECT_EQ(untouched[0], 7);
}

TEST(LevelMeter, AverageOverMoreThanOneWorkingBlock) {
  KYZ_Level_memory m = Meter(1, 16000, 2250);
  std::vector<int16_t> in(1057, 16384);
  EXPECT_NEAR(KYZ_LevelRun_API_avgxdb(&m, in.data(), 1057), 20 * std::log10(0.5), 1e-4);
  // An empty block has nothing to average, so the answer is the current level.
  EXPECT_NEAR(KYZ_LevelRun_API_avgxdb(&m, in.data(), 0), m.level, 0);
}

TEST(QualityScore, MappingAndInverse) {
  EXPECT_FLOAT_EQ(KYZ_levelquality(0.0f), 4.75f);
  EXPECT_NEAR(KYZ_level(4.75f), 0.0f, 1e-5);
  EXPECT_NEAR(KYZ_levelquality(-150.0f), 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(KYZ_level(0.0f), -150.0f);
  // Continuous at the breaks, and the inverse undoes the mapping across the range.
  for (float db : {-2.5f, -6.8f, -13.5f, -23.5f, -38.0f}) {
    // A hair below each break has to map almost to the same score as the break itself, which a
    // jump between two segments would fail.
    EXPECT_NEAR(KYZ_levelquality(db - 1e-4f), KYZ_levelquality(db), 1e-3) << db;
  }
  for (float db = -140.0f; db < 3.0f; db += 1.7f)
    EXPECT_NEAR(KYZ_level(KYZ_levelquality(db)), db, 2e-3) << db;
}

TEST(WaveForm, ExtremesAndEmptyBlock) {
  const int16_t in[5] = {3, -7, 12, 0, -1};
  int16_t hi = 0, lo = 0;
  KYZ_WaveForm(in, 5, &hi, &lo);
  EXPECT_EQ(hi, 12);
  EXPECT_EQ(lo, -7);
  KYZ_WaveForm(in, 0, &hi, &lo);
  // Both results keep their starting values, so a maximum below the minimum marks an empty block.
  EXPECT_EQ(hi, -32768);
  EXPECT_EQ(lo, 32767);
}

namespace {

KYZ_VWLevel_memory Window(int rate, int w) {
  KYZ_VWLevel_memory vw{};
  vw.sampleRate = rate;
  vw.windowLength = w;
  KYZ_VWLevelReset_API_Peak(&vw);
  return vw;
}

// Each block is n equal levels, so its mean is db itself. 320 levels match one block of the window
// at 16 kHz.
void Feed(KYZ_VWLevel_memory* vw, float db, int blocks, int n = 320) {
  std::vector<float> levels(n, db);
  for (int i = 0; i < blocks; ++i) KYZ_VWLevelRun_API_Peak(vw, levels.data(), n);
}

}  // namespace

TEST(LevelStatistics, Markers) {
  KYZ_VWLevel_memory vw = Window(16000, 1);
  // 1234 is the answer before any block has been counted, far outside the range of real levels.
  EXPECT_EQ(KYZ_Statistics_API(&vw), 1234.0f);
  // Reset fills the window with the -150 dB floor: one block of 320 levels here.
  EXPECT_EQ(vw.windowSum, 320 * -150.0f);
  // Only very quiet blocks: no significant bin among the loud ones, bin 39 answers.
  Feed(&vw, -60.0f, 10);
  EXPECT_FLOAT_EQ(KYZ_Statistics_API(&vw), -60.0f);
  EXPECT_EQ(KYZ_Statistics_API_wex(&vw), KYZ_Statistics_API(&vw));
}

TEST(LevelStatistics, OneBinAnswersItsMean) {
  KYZ_VWLevel_memory vw = Window(16000, 1);
  Feed(&vw, -20.3f, 50);
  EXPECT_EQ(vw.binCount[20], 50u);
  // Bin 20 holds levels from -20 dB down to -21, but the answer is the mean of what fell into it,
  // not the bin's edge or centre.
  EXPECT_NEAR(KYZ_Statistics_API(&vw), -20.3f, 1e-4);
  EXPECT_EQ(vw.calls, 50u);
}

TEST(LevelStatistics, WeightedMeanUpToTheFirstSignificantBin) {
  KYZ_VWLevel_memory vw = Window(16000, 1);
  Feed(&vw, -5.5f, 1);    // bin 5 at a 1 % share is isolated, not significant, yet counts in the mean
  Feed(&vw, -10.5f, 30);  // bin 10
  Feed(&vw, -30.5f, 69);  // bin 30
  // The scan starts at the loud end and stops at bin 10, with its 30 % share. Bin 30 is left out
  // although it holds more blocks, which gives about -10.34 dB.
  EXPECT_NEAR(KYZ_Statistics_API(&vw), (-5.5f * 1 + -10.5f * 30) / 31, 1e-3);
}

TEST(LevelStatistics, WindowAveragesOverItsBlocks) {
  KYZ_VWLevel_memory vw = Window(16000, 2);
  Feed(&vw, -10.0f, 1);
  // Half the window still holds the reset's -150 dB block: (-10 - 150)/2 = -80, clamped into bin 39.
  EXPECT_EQ(vw.binCount[39], 1u);
  Feed(&vw, -10.0f, 1);
  // The second block pushes the reset's block out of the window, so the mean is now the true -10
  // dB.
  EXPECT_EQ(vw.binCount[10], 1u);
  std::vector<float> none;
  KYZ_VWLevelRun_API_Peak(&vw, none.data(), 0);
  // An empty block is not counted as a call.
  EXPECT_EQ(vw.calls, 2u);
}
