// The look-ahead peak limiter: delay, resting gain, threshold guarantee and reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/limiter/limiter.h"
#include "dsp/support/signals.h"

namespace {

constexpr int kDelay = 255;
constexpr float kRestingGain = 0.0999f / 0.1001f;  // fixed point of the smoothing with target 1

std::vector<float> Limit(CLimiter& l, const std::vector<float>& in) {
  std::vector<float> out(in.size());
  l.FbProcess(in.data(), out.data(), static_cast<int>(in.size()));
  return out;
}

std::vector<float> Noise(size_t n, uint32_t seed, double scale) {
  const auto d = dsp_test::RandomDoubles(n, seed, scale);
  return std::vector<float>(d.begin(), d.end());
}

}  // namespace

TEST(Limiter, BlockWithinThresholdComesOut255SamplesLateAtTheRestingGain) {
  CLimiter l;
  const auto in = Noise(4000, 1, 0.9);
  const auto out = Limit(l, in);
  for (int i = 0; i < kDelay; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  // The gain is the ratio of each output to the input 255 samples earlier; it settles at 0.998.
  for (size_t i = 3000; i < in.size(); ++i) {
    ASSERT_NEAR(out[i] / in[i - kDelay], kRestingGain, 1e-5) << i;
  }
}

TEST(Limiter, NoOutputExceedsTheThreshold) {
  for (float gate : {0.9999f, 0.5f, 0.1f}) {
    CLimiter l;
    l.SetGate(gate);
    const auto out = Limit(l, Noise(20000, 2, 3.0));
    float peak = 0;
    for (float y : out) peak = std::max(peak, std::fabs(y));
    EXPECT_LE(peak, gate) << gate;
    EXPECT_GT(peak, 0.9f * gate) << gate;
  }
}

// A lone peak has 255 samples to pull the gain down, so it leaves just under the threshold: the
// smoothing rests at 0.998 of its target T/2.
TEST(Limiter, SinglePeakLeavesWithinTheThresholdAndItsNeighboursAttenuatedSmoothly) {
  CLimiter l;
  std::vector<float> in(1200, 0.5f);
  in[600] = 2.0f;
  const auto out = Limit(l, in);
  const float T = CLimiter::kDefaultThreshold;
  const float peak = out[600 + kDelay];
  EXPECT_LE(peak, T);
  EXPECT_NEAR(peak, kRestingGain * T, 1e-4);
  // Around the peak the gain moves by small steps: no jump larger than the attack allows.
  for (int i = 400; i < 1100; ++i) {
    if (i == 600 + kDelay) continue;
    const float g = out[i] / in[i - kDelay];
    const float g1 = out[i + 1] / in[i + 1 - kDelay];
    if (i + 1 == 600 + kDelay) continue;
    ASSERT_LT(std::fabs(g1 - g), 0.06f) << i;
  }
}

// Lowering the threshold with louder samples already in the delay line: the output is pinned to the
// new threshold exactly where the smoothed gain is still too high.
TEST(Limiter, LateThresholdChangeClampsExactly) {
  CLimiter l;
  std::vector<float> warm(600, 0.9f);
  Limit(l, warm);
  l.SetGate(0.5f);
  const auto out = Limit(l, std::vector<float>(600, 0.9f));
  int pinned = 0;
  for (float y : out) {
    ASSERT_LE(std::fabs(y), 0.5f);
    pinned += y == 0.5f;
  }
  EXPECT_GT(pinned, 0);
}

TEST(Limiter, ResetKeepsTheThresholdAndStartsAfresh) {
  CLimiter used;
  used.SetGate(0.3f);
  Limit(used, Noise(1000, 3, 2.0));
  used.Reset();
  EXPECT_EQ(used.GetGate(), 0.3f);
  CLimiter fresh;
  fresh.SetGate(0.3f);
  const auto in = Noise(2000, 4, 1.0);
  EXPECT_EQ(Limit(used, in), Limit(fresh, in));
}

TEST(Limiter, InPlaceEqualsSeparateBuffersAndShortBlocksDoNothing) {
  const auto in = Noise(1500, 5, 1.5);
  CLimiter a, b;
  const auto separate = Limit(a, in);
  auto buf = in;
  EXPECT_EQ(b.FbProcess(buf.data(), buf.data(), static_cast<int>(buf.size())), 0);
  EXPECT_EQ(buf, separate);
  float x = 1.0f;
  EXPECT_EQ(a.FbProcess(&x, &x, 0), 0);
  EXPECT_EQ(a.FbProcess(&x, &x, -3), 0);
  EXPECT_EQ(x, 1.0f);
}
