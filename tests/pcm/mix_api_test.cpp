// The weighted-mixer interface: its refusals, the set-up words it writes, a quiet sum that passes
// unchanged behind the look-ahead, and full-scale inputs whose sum never wraps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "pcm/mix_api.h"

namespace {

constexpr int kLookaheadFrames = 10;

struct State {
  State() { EXPECT_EQ(MIXCreate_API(&s), 0); }
  ~State() { EXPECT_EQ(MIXFree_API(s), 0); }
  KYZ_NatureMix_memory* s = nullptr;
};

std::vector<int16_t> Mix(KYZ_NatureMix_memory* s, const std::vector<int16_t>& a,
                         const std::vector<int16_t>& b) {
  std::vector<int16_t> out(a.size());
  const int16_t* inputs[2] = {a.data(), b.data()};
  // 20 ms blocks of 48 kHz stereo.
  for (size_t at = 0; at < a.size(); at += 1920) {
    const int16_t* block[2] = {inputs[0] + at, inputs[1] + at};
    EXPECT_EQ(MIXRun_API(s, block, static_cast<int>(std::min<size_t>(1920, a.size() - at)), out.data() + at),
              0);
  }
  return out;
}

TEST(MixApi, RefusesRatesCountsAndMissingArguments) {
  State st;
  const float w[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(MIXCalcu_API(st.s, 48001, 2, 2, w), -1);
  EXPECT_EQ(MIXCalcu_API(st.s, 0, 2, 2, w), -1);
  EXPECT_EQ(MIXCalcu_API(st.s, 48000, 2, 0, w), -3);
  EXPECT_EQ(MIXCalcu_API(st.s, 48000, 2, 20, w), -3);
  EXPECT_EQ(MIXCalcu_API(st.s, 48000, 3, 2, w), -2);
  EXPECT_EQ(MIXCalcu_API(nullptr, 48000, 2, 2, w), -2);
  EXPECT_EQ(MIXCalcu_API(st.s, 48000, 2, 2, nullptr), -2);
  EXPECT_EQ(MIXCalcu_API(st.s, 48000, 2, 19, w), 0);
  EXPECT_EQ(MIXCalcu_API(st.s, 1, 1, 1, w), 0);
  EXPECT_EQ(MIXFree_API(nullptr), -1);
  EXPECT_EQ(MIXReset_API(nullptr), -1);
  EXPECT_EQ(MIXCreate_API(nullptr), -1);
  int16_t out[4];
  EXPECT_EQ(MIXRun_API(st.s, nullptr, 4, out), -1);
}

TEST(MixApi, WritesTheSetUpWords) {
  const struct {
    int count;
    float w0, w1;
    int second;
  } cases[] = {
      {2, 1.0f, 1.5f, 2}, {2, 1.0f, 1.0f, 1}, {2, 0.5f, 1.01f, 2}, {1, 1.5f, 0.0f, 1}, {2, 0.2f, 0.9f, 1}};
  for (const auto& c : cases) {
    State st;
    const float w[2] = {c.w0, c.w1};
    ASSERT_EQ(MIXCalcu_API(st.s, 16000, 1, c.count, w), 0);
    EXPECT_EQ(st.s->channels, 1);
    EXPECT_EQ(st.s->sampleRate, 16000);
    EXPECT_EQ(st.s->sumOnly, 0);
    EXPECT_EQ(st.s->inputCount, c.count);
    EXPECT_EQ(st.s->lookaheadMode, 1);
    EXPECT_EQ(st.s->preset, c.second) << c.w0 << " " << c.w1;
    EXPECT_EQ(st.s->weights[0], c.w0);
    if (c.count == 2) {
      EXPECT_EQ(st.s->weights[1], c.w1);
    }
  }
}

TEST(MixApi, AQuietSumPassesUnchangedBehindTheLookahead) {
  State st;
  const float w[2] = {1.0f, 1.0f};
  ASSERT_EQ(MIXCalcu_API(st.s, 48000, 2, 2, w), 0);
  std::vector<int16_t> a(19200), b(19200);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<int16_t>(3000 * std::sin(0.01 * i));
    b[i] = static_cast<int16_t>(2000 * std::sin(0.037 * i + 1));
  }
  const auto out = Mix(st.s, a, b);
  const size_t delay = 2 * kLookaheadFrames;
  for (size_t i = 0; i < delay; ++i) ASSERT_EQ(out[i], 0) << i;
  for (size_t i = delay; i < out.size(); ++i) ASSERT_EQ(out[i], a[i - delay] + b[i - delay]) << i;
  // Reset makes the state behave as a fresh one.
  EXPECT_EQ(MIXReset_API(st.s), 0);
  EXPECT_EQ(Mix(st.s, a, b), out);
}

// Two full-scale inputs sum to twice full scale; the output stays within 16 bits with the input's
// sign, never folding over to the other side.
TEST(MixApi, TwoFullScaleInputsNeverWrap) {
  State st;
  const float w[2] = {1.0f, 1.0f};
  ASSERT_EQ(MIXCalcu_API(st.s, 48000, 2, 2, w), 0);
  std::vector<int16_t> a(96000), b(96000);
  for (size_t i = 0; i < a.size(); ++i) {
    // Square waves of 200 frames per half period, one at the positive and one at the negative limit.
    const bool high = (i / 400) % 2 == 0;
    a[i] = high ? 32767 : -32768;
    b[i] = high ? 32767 : -32768;
  }
  const auto out = Mix(st.s, a, b);
  const size_t delay = 2 * kLookaheadFrames;
  int loud = 0;
  for (size_t i = delay; i < out.size(); ++i) {
    const int sign = a[i - delay] > 0 ? 1 : -1;
    ASSERT_GE(out[i] * sign, 0) << i;
    loud += std::abs(out[i]) > 16000;
  }
  EXPECT_GT(loud, static_cast<int>(out.size() / 2));
}

}  // namespace
