// Natural mixing: the headroom curve, the look-ahead latency, limiting and the shortcut paths.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/mix/nature_mix.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

// Builds a mixer at 16 kHz with unit weights. The virtual-microphone flag only selects which
// function derives the parameters; the reset is the same and comes last.
std::unique_ptr<KYZ_NatureMix_memory> Make(int inputs, int preset = 0, int channels = 1, bool vmic = false) {
  auto m = std::make_unique<KYZ_NatureMix_memory>();
  *m = KYZ_NatureMix_memory{};
  m->channels = channels;
  m->sampleRate = 16000;
  m->inputCount = inputs;
  for (int k = 0; k < inputs; ++k) m->weights[k] = 1.0f;
  m->preset = preset;
  vmic ? KYZ_NatureMixCalcu_API_ForVMic(m.get()) : KYZ_NatureMixCalcu_API(m.get());
  KYZ_NatureMixReset_API(m.get());
  return m;
}

}  // namespace

TEST(NatureMix, PresetZeroTwoInputsKnee) {
  auto m = Make(2);
  EXPECT_FLOAT_EQ(m->dynamics.curve[0][0], -4.5f);
  EXPECT_NEAR(m->dynamics.curve[1][0], -2.4f, 1e-5);
  EXPECT_NEAR(m->dynamics.curve[1][1], -2.4f, 1e-5);
  // The field holds the slope minus one. From the knee at -2.4 dB, a slope of 0.5 gives -2.4 + 0.5
  // * 2.4 = -1.2 dB for a 0 dB input, the top output checked next, and reaches 0 dB at +2.4 dB.
  EXPECT_NEAR(m->dynamics.slopeMinus1[2], -0.5f, 1e-5);  // slope 0.5 above the knee
  EXPECT_FLOAT_EQ(m->dynamics.topOutput, -1.2f);
  EXPECT_EQ(m->lookahead.delay, 10);
  EXPECT_FLOAT_EQ(m->meter.releaseMs, 2250.0f);
  // More inputs, more headroom: 5 inputs fold 9.6 dB.
  auto five = Make(5);
  EXPECT_NEAR(five->dynamics.zeroCrossLevel, 9.6f, 1e-4);
  // A knee that starts at its top output is a hard limit there.
  auto hard = Make(2, 3);
  EXPECT_NEAR(hard->dynamics.curve[1][0], -3.5f, 1e-6);
  // Minus one means a slope of 0: the output stays at -3.5 dB however loud the input gets.
  EXPECT_NEAR(hard->dynamics.slopeMinus1[2], -1.0f, 1e-6);
  EXPECT_EQ(hard->dynamics.limitMode, 1);
  auto vmic = Make(1, 7, 1, true);
  EXPECT_FLOAT_EQ(vmic->dynamics.topOutput, -20.0f);
  EXPECT_FLOAT_EQ(vmic->dynamics.curve[0][0], -22.0f);
  EXPECT_EQ(vmic->dynamics.limitMode, 1);
  EXPECT_FLOAT_EQ(vmic->meter.releaseMs, 250.0f);
  EXPECT_EQ(vmic->lookahead.delay, 0);  // the virtual-microphone form leaves the look-ahead alone
}

TEST(NatureMix, LoudSumsAreFoldedUnderFullScale) {
  auto m = Make(2);
  // 2.4 dB above full scale in total: reaches full scale once the gain has settled.
  const double amplitude = 32768 * std::pow(10.0, 2.4 / 20) / 2;
  std::vector<int16_t> a(1600, static_cast<int16_t>(amplitude)), b = a;
  const int16_t* inputs[2] = {a.data(), b.data()};
  std::vector<int16_t> out(1600);
  KYZ_NatureMixRun_API(m.get(), inputs, 1600, out.data(), nullptr);
  EXPECT_NEAR(out[1500], 32767, 300);
  // Two full-scale inputs in phase (+6 dB) saturate at 32767.
  std::vector<int16_t> full(1600, 32767);
  const int16_t* loud[2] = {full.data(), full.data()};
  // This run continues with the state of the previous one. The curve gives about -2.4 + 0.5 * (6 +
  // 2.4) = 1.8 dB, still above full scale, so the final clamp decides the result.
  KYZ_NatureMixRun_API(m.get(), loud, 1600, out.data(), nullptr);
  EXPECT_EQ(out[1500], 32767);
  // Quiet sums pass unchanged (after the 10-frame delay).
  auto q = Make(2);
  // The sum peaks near 6000, about -14.7 dB, well below the start of the knee at -4.5 dB. The gain
  // is exactly 1 there, so the samples can be compared for equality.
  const auto x = RandomSamples(800, 3, 3000);
  const int16_t* quiet[2] = {x.data(), x.data()};
  KYZ_NatureMixRun_API(q.get(), quiet, 800, out.data(), nullptr);
  for (int i = 10; i < 800; ++i) ASSERT_EQ(out[i], 2 * x[i - 10]) << i;
}

TEST(NatureMix, SingleInputShortcutAndItsLatency) {
  auto m = Make(1);
  // Weights are read when the mixer runs, so they can be changed after the parameters have been
  // derived.
  m->weights[0] = 0.5f;
  const auto x = RandomSamples(400, 5, 20000);
  const int16_t* in[1] = {x.data()};
  std::vector<int16_t> out(400);
  KYZ_NatureMixRun_API(m.get(), in, 400, out.data(), nullptr);
  // The first 10 outputs come from the cleared delay line. The weighted sample is truncated
  // towards zero: -3 * 0.5 gives -1, not -2.
  for (int i = 0; i < 400; ++i) ASSERT_EQ(out[i], i < 10 ? 0 : static_cast<int16_t>(0.5f * x[i - 10])) << i;
  auto t = Make(1);
  t->weights[0] = 0.5f;
  KYZ_NatureMixRun_APItmp(t.get(), in, 400, out.data(), nullptr);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(out[i], static_cast<int16_t>(0.5f * x[i])) << i;
  const float fixed[1] = {1.0f};
  KYZ_NatureMixRun_API_FIXWeight(t.get(), fixed, in, 400, out.data(), nullptr);
  // The weight passed in replaces the stored 0.5, and this route adds no delay either.
  EXPECT_EQ(out[123], x[123]);
}

TEST(NatureMix, SumOnlyAndMeterReadings) {
  auto m = Make(3);
  m->sumOnly = 1;
  std::vector<int16_t> a(100, 20000), b(100, 20000), c(100, -5000);
  const int16_t* in[3] = {a.data(), b.data(), c.data()};
  std::vector<int16_t> out(100);
  KYZ_NatureMixRun_API(m.get(), in, 100, out.data(), nullptr);
  // 20000 + 20000 - 5000 = 35000 exceeds 16 bits and clamps. With the first weight at 0.1 the sum
  // is 2000 + 20000 - 5000 = 17000.
  EXPECT_EQ(out[0], 32767);  // no delay, saturated
  m->weights[0] = 0.1f;
  KYZ_NatureMixRun_API(m.get(), in, 100, out.data(), nullptr);
  EXPECT_EQ(out[0], 17000);

  auto r = Make(2);
  // In this mode the last argument receives the meter level in dB. The first reading already shows
  // the full 15000, about -6.8 dB, so the meter rises at once.
  r->lookaheadMode = -1;
  std::vector<float> readings(100, 7.0f);
  const int16_t* two[2] = {a.data(), c.data()};
  KYZ_NatureMixRun_API(r.get(), two, 100, out.data(), readings.data());
  EXPECT_NEAR(readings[0], 20 * std::log10(15000.0 / 32768), 1e-4);
  EXPECT_EQ(out[0], 15000);  // below the knee, undelayed
}

TEST(NatureMix, StereoAndRunsLongerThanAWorkingBlock) {
  for (int channels : {1, 2}) {
    auto whole = Make(2, 0, channels);
    auto parts = Make(2, 0, channels);
    whole->dynamics.bufferMode = parts->dynamics.bufferMode = 3;
    // Each channel gets 2114 frames, and after the split at 300 the second call still has 1814, so
    // both mixers have to cut a long run into working blocks.
    const int n = 1057 * channels * 2;
    const auto a = RandomSamples(n, 11, 30000), b = RandomSamples(n, 12, 30000);
    const int16_t* in[2] = {a.data(), b.data()};
    std::vector<int16_t> one(n), two(n);
    std::vector<float> g1(n), g2(n);
    KYZ_NatureMixRun_API(whole.get(), in, n, one.data(), g1.data());
    // The split is a whole number of frames, so left and right keep their places in the second
    // call.
    const int first = 300 * channels;
    KYZ_NatureMixRun_API(parts.get(), in, first, two.data(), g2.data());
    const int16_t* rest[2] = {a.data() + first, b.data() + first};
    // Samples advance by 600 in stereo but gains only by 300, because there is one gain per frame
    // and not per sample.
    KYZ_NatureMixRun_API(parts.get(), rest, n - first, two.data() + first, g2.data() + first / channels);
    EXPECT_EQ(one, two) << channels;
    EXPECT_EQ(g1, g2) << channels;
  }
}

TEST(NatureMix, CompressorLimiterOnGivenSums) {
  auto m = Make(2);
  // 60000 is about 5.3 dB above full scale, and the curve leaves it near the 16-bit limit once
  // settled.
  std::vector<float> sum(1600, 60000.0f);
  std::vector<int16_t> out(1600);
  KYZ_ComlimRun_API(m.get(), sum.data(), 1600, out.data());
  EXPECT_GT(out[1500], 30000);
  EXPECT_LE(out[1500], 32767);
  // A new state is needed here, since the loud run has raised the meter in the first one and its
  // gain would still be reduced.
  auto fresh = Make(2);
  std::vector<int32_t> small(10, 1000);
  KYZ_ComlimRun_API_intIshortO(fresh.get(), small.data(), 10, out.data());
  EXPECT_EQ(out[0], 1000);  // no look-ahead on this path
}
