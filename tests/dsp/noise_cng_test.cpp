// The noise estimator, the noise warning and the DTX comfort noise: floor updates, the score's rules
// and bounds, the history kept while transmitting, one model fit per silence, and the level of the
// comfort noise against the noise it models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/cng/dtx_cng.h"
#include "dsp/cng/noise_estimate.h"
#include "dsp/cng/noise_warning.h"
#include "dsp/filter/filter_design.h"
#include "dsp/level/level_meter.h"
#include "dsp/support/records.h"
#include "dsp/support/signals.h"
#include "dsp/support/speech.h"

using namespace dsp_test;

namespace {

std::unique_ptr<KYZ_AGC_memory> NoiseEstimator(int rate, int channels) {
  auto agc = Zeroed<KYZ_AGC_memory>();
  KYZ_GetNoiseReset_API(agc.get());
  agc->channels = channels;
  agc->sampleRate = rate;
  KYZ_GetNoiseCalcu_API(agc.get());
  return agc;
}

TEST(NoiseEstimate, FloorFollowsTheFramePeaksAndTheMeanMatchesTheMeter) {
  auto agc = NoiseEstimator(16000, 1);
  auto twin = NoiseEstimator(16000, 1);
  KYZ_Level_memory meter{};
  meter.channels = 1, meter.sampleRate = 16000, meter.timeValue = 0.5f, meter.releaseMs = 300.0f;
  KYZ_LevelCalcu_API(&meter);
  KYZ_LevelReset_API(&meter);
  const auto x = RandomSamples(320 * 120, 9, 300);  // peaks near -40.8 dBFS
  int changes = 0;
  for (int f = 0; f < 120; ++f) {
    const float before = agc->noisePeakDb;
    const int changed = KYZ_GetNoiseRun_API(agc.get(), x.data() + 320 * f, 320);
    if (agc->noisePeakDb != before) {
      EXPECT_EQ(changed, 1) << f;
    }
    changes += changed;
    const float mean = KYZ_GetNoiseandAvgRun_API(twin.get(), x.data() + 320 * f, 320);
    EXPECT_NEAR(mean, KYZ_LevelRun_API_avgxdb(&meter, x.data() + 320 * f, 320), 1e-3f) << f;
  }
  EXPECT_GE(changes, 1);
  EXPECT_LT(agc->noisePeakDb, -40.0f);
  EXPECT_GT(agc->noisePeakDb, -43.0f);
  EXPECT_FLOAT_EQ(twin->noisePeakDb, agc->noisePeakDb);
  // Frames the estimator cannot read change nothing.
  const float before = agc->noisePeakDb;
  std::vector<int16_t> big(1057, 20000);
  EXPECT_EQ(KYZ_GetNoiseRun_API(agc.get(), big.data(), 1057), 0);
  EXPECT_FLOAT_EQ(KYZ_GetNoiseandAvgRun_API(agc.get(), big.data(), 1057), -90.0f);
  EXPECT_FLOAT_EQ(KYZ_GetNoiseandAvgRun_API(agc.get(), big.data(), 0), -90.0f);
  EXPECT_EQ(KYZ_GetNoiseRun_API(agc.get(), big.data(), 0), 0);
  agc->channels = 3;
  EXPECT_FLOAT_EQ(KYZ_GetNoiseandAvgRun_API(agc.get(), big.data(), 300), -90.0f);
  EXPECT_EQ(KYZ_GetNoiseRun_API(agc.get(), big.data(), 300), 0);
  EXPECT_FLOAT_EQ(agc->noisePeakDb, before);
}

KYZ_NoiseWarning_memory Warning(float base, float fall, float rise, float extra) {
  KYZ_NoiseWarning_memory w{};
  w.thresholdBase = base, w.fallRate = fall, w.riseRate = rise, w.extraRise = extra;
  KYZ_NoiseWarningReset_API(&w);
  return w;
}

TEST(NoiseWarning, ScoreFollowsTheRulesOfEachNoiseBand) {
  struct Case {
    const char* name;
    int32_t start;
    int speech;
    float L, N, P;
    int32_t want;
  };
  // riseRate 10 (r = 200), fallRate 3, extraRise 33.7; a threshold base far out of reach.
  const Case cases[] = {
      {"loud room: loud speech near the noise", 1000, 1, -10, -25, -5, 1000 + 40 + 200 + 200},
      {"loud room: speech far above the noise keeps the score", 1000, 1, -2, -30, -5, 1000},
      {"middle room: plain speech", 1000, 1, -30, -45, -20, 1020},
      {"middle room: loud peaks", 1000, 1, -17, -40, -8, 1000 + 20 + 200 + 200},
      {"quiet room: extra rise", 1000, 1, -15, -60, -5, 1000 + 33 + 300},
      {"quiet room: no speech falls by (fall + 12) x 20", 1000, 0, -15, -60, -5, 1000 - 300},
      {"loud room: no speech falls by (fall - 4) x 20", 1000, 0, -15, -30, -5, 1000 + 20},
      {"middle room: no speech falls by (fall + 2) x 20", 1000, 0, -15, -45, -5, 1000 - 100},
      {"the score stops at 0", 50, 0, -15, -60, -5, 0},
  };
  for (const Case& c : cases) {
    KYZ_NoiseWarning_memory w = Warning(5000, 3, 10, 33.7f);
    w.score = c.start;
    EXPECT_EQ(KYZ_NoiseWarningRun_API(&w, 0, c.speech, c.L, c.N, c.P), 0) << c.name;
    EXPECT_EQ(w.score, c.want) << c.name;
  }
}

TEST(NoiseWarning, ScoreStaysWithinItsBoundsAndTheThresholdFollowsTheNoise) {
  KYZ_NoiseWarning_memory w = Warning(5000, 3, 1e9f, 1e9f);  // rates that would overflow unlimited
  for (int f = 0; f < 2000; ++f) {
    KYZ_NoiseWarningRun_API(&w, 0, 1, -15, -60, -5);
    ASSERT_LE(w.score, 26000);
    ASSERT_GE(w.score, 0);
  }
  EXPECT_EQ(w.score, 26000);
  w.warned = 1;
  for (int f = 0; f < 200; ++f) KYZ_NoiseWarningRun_API(&w, 0, 1, -15, -60, -5);
  EXPECT_EQ(w.score, 28000);
  w = Warning(5000, 1e9f, 1, 0);
  w.score = 100;
  KYZ_NoiseWarningRun_API(&w, 0, 0, -15, -60, -5);
  EXPECT_EQ(w.score, 0);

  // Threshold T by noise level for a base of 200: a score ending one below T does not warn, one ending
  // at T does. With a fall rate of 0 a silent frame moves the score by delta (the band's adjustment).
  struct Case {
    float N;
    int32_t T, delta;
  };
  const Case cases[] = {{-20, (200 - 130) * 20, 80},
                        {-31, 1400, 80},
                        {-35, static_cast<int32_t>(1400 + 4 * 371.42856), 80},
                        {-38, 4000, 0},
                        {-41, 4600, 0},
                        {-44, 5200, -40},
                        {-60, 5200, -240}};
  for (const Case& c : cases) {
    KYZ_NoiseWarning_memory t = Warning(200, 0, 0, 0);
    t.score = c.T - c.delta - 1;
    EXPECT_EQ(KYZ_NoiseWarningRun_API(&t, 0, 0, -90, c.N, -90), 0) << c.N;
    EXPECT_EQ(t.warned, 0);
    t.score = c.T - c.delta;
    EXPECT_EQ(KYZ_NoiseWarningRun_API(&t, 0, 0, -90, c.N, -90), 1) << c.N;
    EXPECT_EQ(t.score, c.T) << c.N;
    EXPECT_EQ(t.warned, 1);
  }
}

std::unique_ptr<KYZ_DTXCNG_memory> Cng(int rate, int channels, int historyMs, float levelLimitDb = 0.0f) {
  auto cng = Zeroed<KYZ_DTXCNG_memory>();
  cng->levelLimitDb = levelLimitDb;
  cng->channels = channels;
  cng->sampleRate = rate;
  cng->historyMs = historyMs;
  KYZ_DTXCNGReset_API(cng.get());
  KYZ_DTXCNGCalcu_API(cng.get());
  return cng;
}

// Pink noise scaled to an RMS of rmsDb dBFS.
std::vector<int16_t> Pink(size_t n, int rate, double rmsDb) {
  auto x = PinkNoise(n, rate);
  const double scale = 32768.0 * std::pow(10.0, rmsDb / 20.0) / std::max(1.0, Rms(x));
  for (int16_t& v : x) v = static_cast<int16_t>(std::lrint(v * scale));
  return x;
}

double Db(double rms) { return 20.0 * std::log10(std::max(rms, 1e-9) / 32768.0); }

TEST(DtxCng, HistoryIsLimitedTo300MsAndStartsAsZeros) {
  auto cng = Cng(16000, 1, 500);
  EXPECT_EQ(cng->historyMs, 300);
  EXPECT_EQ(cng->analysisLength, 4800);
  EXPECT_EQ(cng->readIndex, 0);
  EXPECT_EQ(cng->writeIndex, 4800);
  // An all-zero history gives silence and no model.
  std::vector<int16_t> out(320, 77);
  KYZ_DTXCNGRun_API(cng.get(), nullptr, 320, out.data(), 1);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
  EXPECT_EQ(cng->running, 0);
  // A history too short for the model, also silence.
  auto tiny = Cng(8000, 1, 1);
  const auto noise = RandomSamples(160, 1, 3000);
  KYZ_DTXCNGRun_API(tiny.get(), noise.data(), 160, out.data(), 0);
  std::fill(out.begin(), out.end(), 77);
  KYZ_DTXCNGRun_API(tiny.get(), nullptr, 160, out.data(), 1);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 160, [](int16_t v) { return v == 0; }));
}

TEST(DtxCng, SpeechFramesDoNotEnterTheHistory) {
  auto cng = Cng(16000, 1, 300);
  const auto noise = Pink(320 * 60, 16000, -50.0);
  std::vector<int16_t> out(320);
  for (int f = 0; f < 50; ++f) {
    KYZ_DTXCNGRun_API(cng.get(), noise.data() + 320 * f, 320, out.data(), 0);
    ASSERT_TRUE(std::equal(out.begin(), out.end(), noise.begin() + 320 * f));  // copied while transmitting
  }
  const int read = cng->readIndex, write = cng->writeIndex;
  EXPECT_NE(write, 4800);  // noise-only frames moved the history
  EXPECT_EQ((write - read + kDtxRing) % kDtxRing, 4800);
  const std::vector<int16_t> ring(cng->ring, cng->ring + kDtxRing);
  const auto speech = Tone(320 * 5, 300.0, 16000, 15000.0);
  for (int f = 0; f < 5; ++f) {
    KYZ_DTXCNGRun_API(cng.get(), speech.data() + 320 * f, 320, out.data(), 0);
    ASSERT_GE(cng->vad.meanDb, cng->vad.noiseDb + 4.0f);
  }
  EXPECT_EQ(cng->readIndex, read);
  EXPECT_EQ(cng->writeIndex, write);
  EXPECT_TRUE(std::equal(ring.begin(), ring.end(), cng->ring));
}

TEST(DtxCng, OneFitPerSilenceAndATransmittedNoiseFrameStartsAFreshOne) {
  auto cng = Cng(16000, 1, 300);
  const auto noise = Pink(320 * 40, 16000, -40.0);
  std::vector<int16_t> out(320);
  for (int f = 0; f < 30; ++f) KYZ_DTXCNGRun_API(cng.get(), noise.data() + 320 * f, 320, out.data(), 0);
  KYZ_DTXCNGRun_API(cng.get(), nullptr, 320, out.data(), 1);
  ASSERT_EQ(cng->running, 1);
  const float amplitude = cng->generator.amplitude;
  EXPECT_GT(amplitude, 0.0f);
  // Later silent frames only generate: even an emptied history does not silence them.
  std::memset(cng->ring, 0, sizeof cng->ring);
  for (int f = 0; f < 5; ++f) {
    KYZ_DTXCNGRun_API(cng.get(), nullptr, 320, out.data(), 1);
    EXPECT_GT(Rms(out), 10.0) << f;
  }
  EXPECT_FLOAT_EQ(cng->generator.amplitude, amplitude);
  // One transmitted noise-only frame ends the model; the next silence fits the new, nearly empty
  // history: 320 samples of noise in 4800.
  KYZ_DTXCNGRun_API(cng.get(), noise.data() + 320 * 30, 320, out.data(), 0);
  EXPECT_EQ(cng->running, 0);
  KYZ_DTXCNGRun_API(cng.get(), nullptr, 320, out.data(), 1);
  EXPECT_EQ(cng->running, 1);
  EXPECT_LT(cng->generator.amplitude, amplitude * 0.5f);
}

// Measure: RMS of 1.8 s of comfort noise against the RMS of the pink noise it was fitted to (300 ms of
// history after 1 s of transmission), in dB; within 3 dB, at -30 and -50 dBFS and three rates.
TEST(DtxCng, ComfortNoiseMatchesTheLevelOfPinkNoise) {
  for (int rate : {8000, 16000, 48000}) {
    for (double level : {-30.0, -50.0}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(level) + " dBFS");
      const size_t F = static_cast<size_t>(rate) / 50;
      auto cng = Cng(rate, 1, 300);
      const auto noise = Pink(F * 50, rate, level);
      std::vector<int16_t> out(F), generated;
      for (int f = 0; f < 50; ++f)
        KYZ_DTXCNGRun_API(cng.get(), noise.data() + F * f, static_cast<int>(F), out.data(), 0);
      for (int f = 0; f < 100; ++f) {
        KYZ_DTXCNGRun_API(cng.get(), nullptr, static_cast<int>(F), out.data(), 1);
        if (f >= 10) generated.insert(generated.end(), out.begin(), out.end());
      }
      const std::vector<int16_t> history(noise.end() - static_cast<long>(rate * 3 / 10), noise.end());
      EXPECT_NEAR(Db(Rms(generated)), Db(Rms(history)), 3.0);
    }
  }
}

// The weighted level of a history shorter than 1000 samples is measured on that history alone: with a
// limit below it, the comfort noise is scaled by limit / (weighted RMS of those 400 samples). Measure:
// the ratio of limited to unlimited comfort noise (same history, same random numbers) against that
// factor computed here with the A-weighting design; within 0.5 dB (reading 600 samples beyond the
// history would be 4 dB off).
TEST(DtxCng, ALevelLimitScalesByTheWeightedLevelOfAShortHistory) {
  const int rate = 8000;
  const auto noise = Pink(160 * 10, rate, -30.0);
  auto limited = Cng(rate, 1, 50, -50.0f);
  auto free = Cng(rate, 1, 50, 0.0f);
  ASSERT_EQ(limited->analysisLength, 400);
  std::vector<int16_t> a(160), b(160);
  for (int f = 0; f < 10; ++f) {
    KYZ_DTXCNGRun_API(limited.get(), noise.data() + 160 * f, 160, a.data(), 0);
    KYZ_DTXCNGRun_API(free.get(), noise.data() + 160 * f, 160, b.data(), 0);
  }
  std::vector<int16_t> la, fa;
  for (int f = 0; f < 20; ++f) {
    KYZ_DTXCNGRun_API(limited.get(), nullptr, 160, a.data(), 1);
    KYZ_DTXCNGRun_API(free.get(), nullptr, 160, b.data(), 1);
    la.insert(la.end(), a.begin(), a.end());
    fa.insert(fa.end(), b.begin(), b.end());
  }
  // The history the fit saw: the last 400 samples.
  std::vector<int16_t> history(noise.end() - 400, noise.end());
  auto weight = Zeroed<KYZ_Filter_memory>();
  double wb[7], wa[7];
  unsigned nb, na;
  KYZ_Afilter_base_d(wb, wa, &nb, &na, rate);
  weight->channels = 1, weight->type = 0, weight->nb = 7, weight->na = 7;
  for (int k = 0; k < 7; ++k)
    weight->b[k] = static_cast<float>(wb[k]), weight->a[k] = static_cast<float>(wa[k]);
  KYZ_FilterReset_API(weight.get());
  std::vector<int16_t> weighted(400);
  KYZ_FilterRun_API(weight.get(), history.data(), 400, weighted.data());
  const double e = Rms(weighted);
  const double wantDb = 20.0 * std::log10(std::pow(10.0, -50.0 / 20.0) * 32768.0 / e);
  ASSERT_LT(wantDb, -3.0);
  EXPECT_NEAR(20.0 * std::log10(Rms(la) / Rms(fa)), wantDb, 0.5);
}

TEST(DtxCng, LongHistoriesAndOversizedCallsAreHandled) {
  // 300 ms of 48 kHz stereo is 28800 samples; the model is fitted to the newest part it can take.
  auto cng = Cng(48000, 2, 300);
  EXPECT_EQ(cng->analysisLength, 28800);
  const auto noise = RandomSamples(1920 * 20, 4, 2000);
  std::vector<int16_t> out(1920 * 2 + 2, 555);
  for (int f = 0; f < 20; ++f) KYZ_DTXCNGRun_API(cng.get(), noise.data() + 1920 * f, 1920, out.data(), 0);
  KYZ_DTXCNGRun_API(cng.get(), nullptr, 1920, out.data(), 1);
  EXPECT_EQ(cng->running, 1);
  EXPECT_NEAR(Db(Rms(std::vector<int16_t>(out.begin(), out.begin() + 1920))), Db(Rms(noise)), 3.0);
  // More than 1056 sample frames in one call: nothing written.
  std::fill(out.begin(), out.end(), 555);
  KYZ_DTXCNGRun_API(cng.get(), nullptr, 2 * 1057, out.data(), 1);
  KYZ_DTXCNGRun_API(cng.get(), noise.data(), 2 * 1057, out.data(), 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 555; }));
}

}  // namespace
