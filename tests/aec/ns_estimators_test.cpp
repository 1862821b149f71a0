// The noise suppressor's estimators and gain rule: start-up modes, residual echo caps, the gain
// table against scipy.special.exp1, band tables, the open-band floor rule and comfort noise.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "aec/ns/noise_suppression.h"
#include "aec/ns/ns_band_tables.h"
#include "aec/ns/ns_estimators.h"
#include "aec/ns/ns_gain_rule.h"
#include "aec/support/aec_test_support.h"
#include "aec/support/ns_holder.h"

using namespace aec_test;

namespace {

// Drives the estimators and the gain rule with synthetic power spectra and reads the results back
// from the instance or the output arrays. The estimators keep their state in the instance between
// calls (noise estimate, start counter, residual echo, speaker switch count), so each stateful
// test starts with a fresh holder and its call order is part of the test. Tests that bypass the
// frame pipeline set the frame counter themselves before each noise call. RandomPower draws bins
// between 0.1 and 1 times the scale; a fixed seed makes the spectra repeatable. The last tests run
// whole frames to reach a realistic state first.
std::vector<float> RandomPower(int bins, uint32_t seed, float scale) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(0.1f, 1.0f);
  std::vector<float> p(bins);
  for (float& v : p) v = scale * d(rng);
  return p;
}

}  // namespace

TEST(NsEstimators, StartUpMode2FollowsTheRunningMaximumForFiveLoudFrames) {
  NsHolder ns(16000, 20);
  const int bins = ns->bins;
  std::vector<float> runMax(bins, 0.0f);
  for (int f = 1; f <= 6; ++f) {
    // Every bin is at least 1e5, so the 257 bins total over 2.5e7 and the frame counts as loud. A
    // new seed per frame makes the running maximum differ from the latest spectrum.
    const auto P = RandomPower(bins, f, 1e6f);
    // The maximum takes in the current frame before the call, since the estimate of frame f
    // already covers frame f itself.
    for (int k = 0; k < bins; ++k) runMax[k] = std::max(runMax[k], P[k]);
    ns->frameCounter = f;
    KYZ_PYXO_NoiseSpectrumVarEst(P.data(), ns->Nn, bins, ns.inst);
    if (f <= 5) {
      for (int k = 0; k < bins; ++k) ASSERT_EQ(ns->Nn[k], runMax[k]) << "frame " << f << " bin " << k;
    } else {
      int same = 0;
      for (int k = 0; k < bins; ++k) same += ns->Nn[k] == runMax[k];
      EXPECT_LT(same, bins / 2);  // the full update has taken over
    }
  }
  // Quiet frames (total power at most 100) do not count: the fast start lasts to the 9th frame.
  NsHolder quiet(16000, 20);
  for (int f = 1; f <= 10; ++f) {
    // Bins stay below 0.1, so the total is under 25.7 and no frame reaches the limit of 100.
    const auto P = RandomPower(bins, 100 + f, 0.1f);
    quiet->frameCounter = f;
    KYZ_PYXO_NoiseSpectrumVarEst(P.data(), quiet->Nn, bins, quiet.inst);
    // The counter holds 0 through frame 9 and reads 6 after frame 10: a single call takes it past
    // the five fast-start frames.
    EXPECT_EQ(quiet->startCounter, f < 10 ? 0 : 6) << f;
  }
}

TEST(NsEstimators, StartUpMode0FreezesOnSilenceAfterTenCountedFrames) {
  NsHolder ns(16000, 20);
  // A new instance starts in mode 2, so mode 0 has to be chosen before the first estimate.
  KYZ_PYXO_Ns_Set_ConvergeMode(ns.inst, 0);
  const int bins = ns->bins;
  std::vector<float> frozen;
  for (int f = 1; f <= 80; ++f) {
    // With N = 512 the limit is 268.4355 * 256 * 256, about 1.76e7, while 257 bins of at most 50
    // total 12850.
    const auto P = RandomPower(bins, f, 50.0f);  // far below 268.4355 (N/2)^2 in total
    ns->frameCounter = f;
    KYZ_PYXO_NoiseSpectrumVarEst(P.data(), ns->Nn, bins, ns.inst);
    // This is a copy, because the estimator goes on writing to Nn. Later frames still bring new
    // random power, so equality shows that the input no longer reaches the estimate.
    if (f == 59) frozen.assign(ns->Nn, ns->Nn + bins);
    if (f > 59) {
      for (int k = 0; k < bins; ++k) ASSERT_EQ(ns->Nn[k], frozen[k]) << "frame " << f;
    }
  }
  // Shows that the estimate froze after counted frames, not because no frame ever counted.
  EXPECT_GE(ns->startCounter, 10);
}

TEST(NsEstimators, ZeroEchoGivesNoResidualEcho) {
  NsHolder ns(16000, 20);
  const int bins = ns->bins;
  const auto P = RandomPower(bins, 1, 1e7f);
  const std::vector<float> Pe(bins, 0.0f);
  for (int f = 0; f < 5; ++f) {
    // Repeated calls make sure that no state carried from one frame to the next builds up a
    // residual out of nothing.
    KYZ_PYXO_ResidualEchoEst(P.data(), Pe.data(), bins, ns.inst);
    for (int k = 0; k < bins; ++k) ASSERT_EQ(ns->Er[k], 0.0f);
  }
}

TEST(NsEstimators, SpeakerSwitchLetsResidualEchoReach64TimesTheEchoNeverAboveP) {
  NsHolder ns(16000, 20);
  const int bins = ns->bins;
  const auto Pe = RandomPower(bins, 2, 1e5f);
  std::vector<float> P(bins);
  // A power of 100 times the echo keeps the cap at P out of the way, as 64 * Pe stays below it.
  for (int k = 0; k < bins; ++k) P[k] = 100.0f * Pe[k];
  KYZ_PYXO_Ns_Set_SpeekerSwitch(ns.inst);
  // The switch arms a count of 40 frames, so this loop uses up exactly the whole hold.
  for (int f = 0; f < 40; ++f) {
    KYZ_PYXO_ResidualEchoEst(P.data(), Pe.data(), bins, ns.inst);
    for (int k = 0; k < bins; ++k) {
      ASSERT_LE(ns->Er[k], P[k]);
      ASSERT_FLOAT_EQ(ns->Er[k], 64.0f * Pe[k]) << "frame " << f << " bin " << k;
    }
  }
  EXPECT_EQ(ns->speakerSwitchCount, 0);
  KYZ_PYXO_ResidualEchoEst(P.data(), Pe.data(), bins, ns.inst);
  // The factor 1.0001 only leaves room for float rounding.
  for (int k = 0; k < 16; ++k) EXPECT_LE(ns->Er[k], 4.0f * Pe[k] * 1.0001f);  // f2 is at most 4 afterwards
  // An echo above the microphone's power is capped at the power itself.
  KYZ_PYXO_Ns_Set_SpeekerSwitch(ns.inst);
  // The arguments trade places: P is now the echo, 100 times the power given by Pe. 64 times the
  // echo would be 6400 times that power, so only the cap can give Pe.
  KYZ_PYXO_ResidualEchoEst(Pe.data(), P.data(), bins, ns.inst);
  for (int k = 0; k < bins; ++k) EXPECT_FLOAT_EQ(ns->Er[k], Pe[k]);
}

TEST(NsGainRule, GainTableMatchesScipyExp1) {
  TempDir dir;
  ASSERT_TRUE(RunOracle("exp1", {dir.File("t.bin")}));
  const auto want = ReadDoubles(dir.File("t.bin"));
  // The oracle supplies 511 values; the 512th entry is exactly 1 and is checked on its own below.
  ASSERT_EQ(want.size(), 511u);
  // Entry k stands for the argument k / 100 and sits in slot k - 1. The tolerance is relative, as
  // the values run from about 7.5 down to near 1.
  for (int k = 1; k <= 511; ++k) {
    ASSERT_NEAR(KYZ_PYXO_EXP_EXPINT_TABLE[k - 1], want[k - 1], 1e-6 * want[k - 1]) << k;
  }
  // The value is exp(E1(v) / 2): at v = 0.01, E1 is about 4.038 and exp(2.019) gives 7.53.
  EXPECT_NEAR(KYZ_PYXO_EXP_EXPINT_TABLE[0], 7.5305, 5e-5);
  EXPECT_NEAR(KYZ_PYXO_EXP_EXPINT_TABLE[99], 1.1159, 5e-5);
  EXPECT_EQ(KYZ_PYXO_EXP_EXPINT_TABLE[511], 1.0f);
  // Arguments clamp to entries 1 and 512.
  EXPECT_EQ(KYZ_PYXO_exp_expint(0.0001f), KYZ_PYXO_EXP_EXPINT_TABLE[0]);
  EXPECT_EQ(KYZ_PYXO_exp_expint(-3.0f), KYZ_PYXO_EXP_EXPINT_TABLE[0]);
  // Converting NaN to an integer is undefined in C++, so it needs a defined entry before any index
  // is formed.
  EXPECT_EQ(KYZ_PYXO_exp_expint(NAN), KYZ_PYXO_EXP_EXPINT_TABLE[0]);
  EXPECT_EQ(KYZ_PYXO_exp_expint(5.12f), 1.0f);
  EXPECT_EQ(KYZ_PYXO_exp_expint(1e9f), 1.0f);
  // 0.504 * 100 = 50.4 falls to entry 50, which is slot 49.
  EXPECT_EQ(KYZ_PYXO_exp_expint(0.504f), KYZ_PYXO_EXP_EXPINT_TABLE[49]);
}

TEST(NsGainRule, BandTablesKeepTheGivenRowsAndRiseMonotonically) {
  // A bin lies between band `lower` and the next one; lw is the share of the lower band and uw
  // that of the upper.
  struct Row {
    int rate, bin, lower;
    float lw, uw;
  };
  // A bin exactly on a band gives all its weight to the upper one: bin 56 at 8 kHz has lower 21
  // and upper weight 1, which is position 22.
  const Row rows[] = {{8000, 1, 0, 0.1964f, 0.8036f},     {8000, 5, 3, 0.0169f, 0.9831f},
                      {8000, 56, 21, 0.0f, 1.0f},         {8000, 64, 22, 0.1163f, 0.8837f},
                      {16000, 1, 0, 0.3407f, 0.6593f},    {16000, 64, 18, 0.1149f, 0.8851f},
                      {16000, 128, 22, 0.0447f, 0.9553f}, {32000, 1, 0, 0.4223f, 0.5777f},
                      {32000, 128, 20, 0.8477f, 0.1523f}, {32000, 256, 22, 0.0136f, 0.9864f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.rate << " bin " << r.bin);
    const KYZ_PYXO_BandTable* t = KYZ_PYXO_GetBandTable(r.rate);
    EXPECT_EQ(t->lower[r.bin], r.lower);
    EXPECT_NEAR(t->lowerWeight[r.bin], r.lw, 1e-4);
    EXPECT_NEAR(t->upperWeight[r.bin], r.uw, 1e-4);
  }
  for (int rate : {8000, 16000, 32000}) {
    SCOPED_TRACE(rate);
    const KYZ_PYXO_BandTable* t = KYZ_PYXO_GetBandTable(rate);
    // The tables cover the bins of a 10 ms frame, fftLen / 2 + 1: 128 points at 8 kHz give 65.
    EXPECT_EQ(t->entries, rate == 8000 ? 65 : rate == 16000 ? 129 : 257);
    EXPECT_EQ(t->lower[0], 0);
    EXPECT_EQ(t->lowerWeight[0], 1.0f);
    double last = -1;
    for (int k = 0; k < t->entries; ++k) {
      EXPECT_EQ(t->upper[k], t->lower[k] + 1);
      EXPECT_NEAR(t->lowerWeight[k] + t->upperWeight[k], 1.0f, 1e-6);
      // The position in bands, for example 18 + 0.8851 = 18.8851 for bin 64 at 16 kHz.
      const double pos = t->lower[k] + t->upperWeight[k];
      // The last entry repeats the one before it, so the strict rise ends one entry early.
      if (k < t->entries - 1) {
        EXPECT_GT(pos, last) << k;
      }
      last = pos;
    }
    EXPECT_EQ(t->lower[t->entries - 1], t->lower[t->entries - 2]);
    EXPECT_EQ(t->upperWeight[t->entries - 1], t->upperWeight[t->entries - 2]);
    EXPECT_NEAR(last, 22.9, 0.1);
  }
  // The same pointer is expected, not just equal contents: 44.1 kHz shares the 32 kHz table.
  EXPECT_EQ(KYZ_PYXO_GetBandTable(44100), KYZ_PYXO_GetBandTable(32000));
}

TEST(NsGainRule, HelperFunctions) {
  const float v[] = {5, 1, 4, 2, 3};
  EXPECT_EQ(KYZ_PYXO_GetMedian(v, 5), 3.0f);
  EXPECT_EQ(KYZ_PYXO_GetMedian(v, 4), 4.0f);  // sorted 1 2 4 5, element 2
  EXPECT_EQ(KYZ_PYXO_GetMedian(v, 0), 0.0f);
  std::vector<float> big(961, 1.0f);
  EXPECT_EQ(KYZ_PYXO_GetMedian(big.data(), 961), 0.0f);  // beyond the 960-value work area
  EXPECT_EQ(KYZ_PYXO_GetMedian(big.data(), 960), 1.0f);
  EXPECT_EQ(KYZ_PYXO_GetMax(v, 5), 5.0f);
  EXPECT_EQ(KYZ_PYXO_GetMin(v, 5), 1.0f);
  EXPECT_EQ(KYZ_PYXO_GetMin(v, 1), 5.0f);
  EXPECT_EQ(KYZ_PYXO_ns_mean(v, 5), 3.0f);
  // The first two values test saturation, the last two truncation toward zero; rounding would give
  // -2 and 3.
  const float f[] = {40000.0f, -40000.0f, -1.7f, 2.9f};
  int16_t s[4];
  KYZ_PYXO_Float2Short(f, s, 4);
  EXPECT_EQ(s[0], 32767);
  EXPECT_EQ(s[1], -32768);
  EXPECT_EQ(s[2], -1);
  EXPECT_EQ(s[3], 2);
  // Packed spectrum: slot 0 is DC, slot 1 Nyquist, then bin k has its real and imaginary parts in
  // slots 2k and 2k + 1.
  float packed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const float g[5] = {9, 0.5f, 2, 3, 10};
  KYZ_PYXO_MultiByGain(packed, g, 0, 5);
  EXPECT_EQ(packed[0], 0.0f);   // DC
  EXPECT_EQ(packed[1], 20.0f);  // Nyquist x gain[bins-1]
  EXPECT_EQ(packed[2], 1.5f);
  EXPECT_EQ(packed[7], 24.0f);
  // The 20 ms maps pair the bins of the 10 ms table.
  const KYZ_PYXO_BandTable* t = KYZ_PYXO_GetBandTable(8000);
  // 129 bins go through a table of 65 entries, so bins 2k and 2k + 1 share entry k.
  std::vector<float> bins(129, 1.0f), bands(24), back(129);
  KYZ_PYXO_Bin2Bark_Update(bins.data(), bands.data(), 129, t->lower, t->upper, t->lowerWeight,
                           t->upperWeight);
  double total = 0;
  for (float b : bands) total += b;
  // The two weights of a bin add up to 1, so 129 ones spread over 24 bands must still total 129.
  EXPECT_NEAR(total, 129.0, 1e-3);
  KYZ_PYXO_Bark2Bin_Update(back.data(), bands.data(), 129, t->lower, t->upper, t->lowerWeight,
                           t->upperWeight);
  EXPECT_EQ(back[10], back[11]);
  EXPECT_EQ(back[126], back[127]);
  std::vector<float> y(5);
  const float x[] = {4, 8, 4, 8, 4};
  KYZ_PYXO_smooth(x, y.data(), KYZ_PYXO_SMOOTH_WIN + 1, 5);
  EXPECT_EQ(y[0], 4.0f);  // 0.5 * 4 + 0.25 * 8
  // 0.25 * 4 + 0.5 * 8 + 0.25 * 4. At either end the missing neighbour adds nothing and the
  // weights are not rescaled.
  EXPECT_EQ(y[1], 6.0f);
  EXPECT_EQ(y[4], 4.0f);
}

// Without the noise estimate and without echo the gain is 1 but for DC and the edge bins.
TEST(NsGainRule, WithoutNoiseEstimateTheGainStaysOne) {
  NsHolder ns(16000, 10);
  KYZ_PYXO_Ns_EnableSupressStationaryNoise(ns.inst, 0);
  const int bins = ns->bins, N = ns->fftLen;
  const auto P = RandomPower(bins, 3, 1e8f);
  // Ten times the largest possible power: if the estimate were still used, the gains could not
  // stay at 1.
  std::vector<float> Nn(bins, 1e9f);
  // With ones in the spectrum, S[2k] afterwards is the gain of bin k itself.
  std::vector<float> S(N, 1.0f), presence(bins);
  ns->frameCounter = 1;
  NoiseSuppress(P.data(), Nn.data(), nullptr, presence.data(), ns.inst, S.data(), N);
  EXPECT_EQ(S[0], 0.0f);
  for (int k = 2; k < bins - 2; ++k) ASSERT_EQ(S[2 * k], 1.0f) << k;
  EXPECT_LE(S[2], 0.17f);  // bin 1
}

// With an echo estimate, a frame where fewer than 3 bands keep a gain of 0.1 leaves every band at
// its floor (24 kHz: no comfort noise joins the gains).
TEST(NsGainRule, FewerThanThreeOpenBandsLeaveEveryBandAtItsFloor) {
  NsHolder ns(24000, 10);
  const int bins = ns->bins, N = ns->fftLen;
  const auto P = RandomPower(bins, 4, 1e8f);
  std::vector<float> Nn(bins, 0.0f), presence(bins);
  for (int f = 1; f <= 3; ++f) {
    // The gains are multiplied into S in place, so each frame needs fresh ones.
    std::vector<float> S(N, 1.0f);
    ns->frameCounter = f;
    // The near power doubles as the echo estimate, so the echo accounts for the whole signal in
    // every bin.
    NoiseSuppress(P.data(), Nn.data(), P.data(), presence.data(), ns.inst, S.data(), N);
    EXPECT_EQ(S[0], 0.0f);
    // The floor is -70 dB: 10^(-70 / 20) = 0.000316228.
    for (int k = 2; k < bins - 2; ++k)
      ASSERT_NEAR(S[2 * k], 0.000316228f, 1e-9f) << "frame " << f << " bin " << k;
  }
}

TEST(NsGainRule, ComfortNoiseOnlyAtItsFourRates) {
  for (int rate : {8000, 16000, 24000, 32000, 44100, 48000}) {
    SCOPED_TRACE(rate);
    NsHolder ns(rate, 10);
    const int F = ns->frameLen;
    const auto near = RandomSamples(F * 10, 1, 3000);
    const auto echo = RandomSamples(F * 10, 2, 3000);
    std::vector<int16_t> out(F * 10);
    int flag;
    // 48 kHz takes frames through its re-blocking path.
    for (int f = 0; f < 10; ++f) {
      ASSERT_EQ(KYZ_PYXO_Ns_ProcessEcho(ns.inst, near.data() + F * f, echo.data() + F * f, out.data() + F * f,
                                        F, &flag),
                0);
    }
    const bool comfort = rate != 24000 && rate != 44100;
    EXPECT_EQ(ns->seed != 0, comfort);  // the generator runs only where comfort noise is added
  }
}

TEST(NsGainRule, DcTermOfEveryProcessedFrameIsZero) {
  NsHolder ns(16000, 20);
  const int F = 320;
  const auto in = RandomSamples(F * 30, 8, 5000);
  std::vector<int16_t> out(F);
  // Running the full pipeline fills nearPow and Nn with values that belong together.
  for (int f = 0; f < 30; ++f) ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, in.data() + F * f, out.data(), F), 0);
  // The state after 30 frames, with and without an echo estimate.
  std::vector<float> S(512, 3.0f), presence(257);
  // The spectrum starts at 3, so a zero in slot 0 can only come from the call.
  NoiseSuppress(ns->nearPow, ns->Nn, nullptr, presence.data(), ns.inst, S.data(), 512);
  EXPECT_EQ(S[0], 0.0f);
  std::vector<float> S2(512, 3.0f);
  NoiseSuppress(ns->nearPow, ns->Nn, ns->nearPow, presence.data(), ns.inst, S2.data(), 512);
  EXPECT_EQ(S2[0], 0.0f);
}
