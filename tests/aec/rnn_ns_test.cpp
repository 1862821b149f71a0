// The recurrent-network suppressor on synthetic weights written at test time: its fixed points
// (silence, all-zero weights), the network against a numpy model of the layer table, the 320-point
// transform against numpy.fft, and the weight file's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "aec/rnn/rnn_fft.h"
#include "aec/rnn/rnn_layers.h"
#include "aec/rnn/rnn_ns.h"
#include "aec/rnn/rnn_pitch.h"
#include "aec/support/aec_test_support.h"

using namespace aec_test;

namespace {

// Destroys the suppressor at scope end, also when an ASSERT leaves the test early; after a refused
// create it passes null. Do not copy a holder, or both copies would destroy the same state.
struct RnnHolder {
  RnnNsState* st = nullptr;
  ~RnnHolder() { RnnNsDestroy(st); }
};

}  // namespace

TEST(RnnNsWeights, NoFileOrWrongSizeGivesNoObject) {
  TempDir dir;
  // The weight path is shared by the whole process: it is set here and used by RnnNsCreate.
  // Setting an empty or missing path succeeds, and the failure shows up only in the create.
  ASSERT_EQ(RnnNsSetWeightFile(""), 0);
  EXPECT_EQ(RnnNsCreate(), nullptr);
  ASSERT_EQ(RnnNsSetWeightFile(dir.File("missing.bin").c_str()), 0);
  EXPECT_EQ(RnnNsCreate(), nullptr);
  // The size must match exactly, so one byte short and one byte over are both refused. The file
  // name is reused on every pass, so each create has to read it afresh.
  for (int size : {0, kRnnWeightCount - 1, kRnnWeightCount + 1}) {
    SCOPED_TRACE(size);
    InstallWeights(dir.File("w.bin"), std::vector<int8_t>(static_cast<size_t>(size), 1));
    EXPECT_EQ(RnnNsCreate(), nullptr);
  }
  InstallWeights(dir.File("w.bin"), ZeroWeights());
  RnnHolder h{RnnNsCreate()};
  EXPECT_NE(h.st, nullptr);
  const std::string longPath(kRnnWeightPathChars, 'a');
  EXPECT_EQ(RnnNsSetWeightFile(longPath.c_str()), -1);
  EXPECT_EQ(RnnNsCheckWeights(nullptr, kRnnWeightCount), -1);
}

TEST(RnnNs, FixedAnswers) {
  EXPECT_EQ(RnnNsGetCoreMethod(), 10);
  EXPECT_EQ(RnnNsGetHalfFFTLen(), 161);
  EXPECT_EQ(RnnNsGetSize(), static_cast<int>(sizeof(RnnNsState)));
  EXPECT_FLOAT_EQ(fast_sqrt(2.25f), 1.5f);
  // NaN comes out as 0 instead of spreading, and inputs as far out as 9 give exactly 1 or -1.
  EXPECT_EQ(tansig_approx(NAN), 0.0f);
  EXPECT_EQ(tansig_approx(9.0f), 1.0f);
  EXPECT_EQ(tansig_approx(-9.0f), -1.0f);
  EXPECT_EQ(sigmoid_approx(0.0f), 0.5f);
  EXPECT_EQ(relu(-2.0f), 0.0f);
  for (float x = -7.9f; x < 7.9f; x += 0.037f) EXPECT_NEAR(tansig_approx(x), std::tanh(x), 2e-5) << x;
}

TEST(RnnNs, ZeroFrameIsSilent) {
  TempDir dir;
  // Random weights would give varied gains if the network's answer were used, so a flat 0.01 shows
  // that silence takes its own path.
  InstallWeights(dir.File("w.bin"), RandomWeights(7));
  RnnHolder h{RnnNsCreate()};
  ASSERT_NE(h.st, nullptr);
  EXPECT_EQ(RnnNsGetCoreFs(h.st), 16000);
  EXPECT_EQ(RnnNsGetDataLenInMs(h.st), 10);
  // 123 and -1 are marks: every gain must be overwritten, while the output must keep its 123.
  std::vector<int16_t> in(160, 0), out(160, 123);
  std::vector<float> gains(161, -1.0f);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(RnnNsProcessFrame(h.st, out.data(), in.data(), gains.data(), 0), 0.0f);
    for (float g : gains) EXPECT_EQ(g, 0.01f);
  }
  EXPECT_EQ(out, std::vector<int16_t>(160, 123));  // no synthesis asked for
}

// With synthesis, a silent frame comes out as the high-passed input through analysis and synthesis:
// one frame later, unchanged.
TEST(RnnNs, SilentFramesPassHighPassedAndDelayedByOneFrame) {
  TempDir dir;
  InstallWeights(dir.File("w.bin"), RandomWeights(8));
  RnnHolder h{RnnNsCreate()};
  ASSERT_NE(h.st, nullptr);
  // One impulse of 3 per 320 samples keeps every frame below the silence energy.
  const int frames = 8;
  std::vector<int16_t> in(160 * frames, 0);
  for (size_t i = 17; i < in.size(); i += 320) in[i] = (i / 320) % 2 ? 3 : -3;
  std::vector<double> hp(in.size());
  double m0 = 0, m1 = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    // Reference high-pass with two state values. y must be taken first, and m0 updated from the
    // old m1. After silence, an input of 3 gives y = 3 and m0 = -6 + 5.98797 = -0.012, so the next
    // sample is nearly zero.
    const double y = in[i] + m0;
    m0 = m1 - 2.0 * in[i] + 1.99599 * y;
    m1 = in[i] - 0.996 * y;
    hp[i] = y;
  }
  std::vector<int16_t> out(in.size());
  std::vector<float> gains(161);
  for (int f = 0; f < frames; ++f) {
    EXPECT_EQ(RnnNsProcessFrame(h.st, out.data() + 160 * f, in.data() + 160 * f, gains.data(), 1), 0.0f);
    EXPECT_EQ(gains[0], 0.01f);
  }
  // Output samples are truncated toward zero.
  for (size_t i = 160; i < in.size(); ++i) EXPECT_NEAR(out[i], hp[i - 160], 1.0) << i;
  // Truncation may turn 2.99 into 2, hence a bound of 2 for an impulse of 3.
  for (size_t i = 17 + 160; i < in.size(); i += 320) EXPECT_GE(std::abs(out[i]), 2) << i;
}

TEST(RnnNs, ZeroWeightsGiveHalfGainsAndTheBiasedVoiceProbability) {
  TempDir dir;
  InstallWeights(dir.File("w.bin"), ZeroWeights());
  RnnHolder h{RnnNsCreate()};
  ASSERT_NE(h.st, nullptr);
  // Loud samples keep these frames off the silent path, whose gains would be 0.01.
  const auto in = RandomSamples(160 * 4, 3, 8000);
  std::vector<int16_t> out(160);
  std::vector<float> gains(161);
  for (int f = 0; f < 4; ++f) {
    const float vad = RnnNsProcessFrame(h.st, out.data(), in.data() + 160 * f, gains.data(), 1);
    // Zero weights leave only a constant bias: -50 / 256 = -0.195, and 1 / (1 + e^0.195) = 0.4513.
    EXPECT_EQ(vad, sigmoid_approx(-50.0f / 256.0f));
    EXPECT_NEAR(vad, 0.4513, 1e-4);
    for (int k = 0; k < 160; ++k) EXPECT_EQ(gains[k], 0.5f) << k;
    EXPECT_EQ(gains[160], 0.0f);
  }
  float g[22], vad = -1;
  std::vector<float> features(42, 0.3f);
  compute_rnn(h.st, g, &vad, features.data());
  for (float v : g) EXPECT_EQ(v, sigmoid_approx(0.0f));
}

// Small weights keep the activations off their rails (where any model would agree); full-range
// weights drive them into saturation.
class RnnNsNumpy : public testing::TestWithParam<int> {};

TEST_P(RnnNsNumpy, NetworkMatchesNumpyModelOfTheLayerTable) {
  TempDir dir;
  const auto weights = RandomWeights(11, GetParam());
  InstallWeights(dir.File("w.bin"), weights);
  RnnHolder h{RnnNsCreate()};
  ASSERT_NE(h.st, nullptr);
  int lively = 0;
  const int steps = 6;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> features(42 * steps);
  for (double& f : features) f = d(rng);
  ASSERT_TRUE(WriteDoubles(dir.File("f.bin"), features));
  ASSERT_TRUE(RunOracle("rnn", {dir.File("w.bin"), dir.File("f.bin"), dir.File("o.bin")}));
  const auto want = ReadDoubles(dir.File("o.bin"));
  ASSERT_EQ(want.size(), static_cast<size_t>(23 * steps));
  // The network carries its recurrent state from step to step, so the steps must run in order on
  // one fresh state. Each takes 42 features and is checked against 23 values: 22 band gains, then
  // the voice probability.
  for (int s = 0; s < steps; ++s) {
    float in[42], gains[22], vad;
    for (int i = 0; i < 42; ++i) in[i] = static_cast<float>(features[42 * s + i]);
    compute_rnn(h.st, gains, &vad, in);
    for (int i = 0; i < 22; ++i) {
      EXPECT_NEAR(gains[i], want[23 * s + i], 1e-5) << "step " << s << " band " << i;
      lively += gains[i] > 0.05f && gains[i] < 0.95f;
    }
    EXPECT_NEAR(vad, want[23 * s + 22], 1e-5) << "step " << s;
  }
  // Only the small-weight case must keep more than 66 of its 132 gains between 0.05 and 0.95.
  if (GetParam() <= 20) {
    EXPECT_GT(lively, 22 * steps / 2);
  }
  // The plain and the four-at-a-time GRU kernels agree.
  std::vector<float> a(h.st->denoise_gru_state, h.st->denoise_gru_state + 96), b = a;
  // Both kernels update the state in place, so each gets its own copy of the state left by the six
  // steps.
  std::vector<float> x(114, 0.25f);
  compute_gru_cpp(&h.st->denoise_gru, a.data(), x.data());
  compute_gru_arm(&h.st->denoise_gru, b.data(), x.data());
  for (int i = 0; i < 96; ++i) EXPECT_NEAR(a[i], b[i], 1e-5);
}

INSTANTIATE_TEST_SUITE_P(WeightRanges, RnnNsNumpy, testing::Values(12, 127));

TEST(RnnNs, MixedRadixTransformMatchesNumpy) {
  TempDir dir;
  for (int n : {320, 240, 160, 60, 2}) {
    SCOPED_TRACE(n);
    RnnFftState st;
    ASSERT_EQ(rnn_fft_init(&st, n), 0);
    std::mt19937 rng(n);
    std::uniform_real_distribution<double> d(-1000.0, 1000.0);
    std::vector<double> x(2 * n);
    for (double& v : x) v = d(rng);
    std::vector<rnn_fft_cpx> in(n), out(n);
    for (int i = 0; i < n; ++i) in[i] = {static_cast<float>(x[2 * i]), static_cast<float>(x[2 * i + 1])};
    // numpy gets the values after their rounding to float, so that this rounding is not counted as
    // an error of the transform.
    for (int i = 0; i < 2 * n; ++i) x[i] = i % 2 ? in[i / 2].i : in[i / 2].r;
    ASSERT_TRUE(WriteDoubles(dir.File("x.bin"), x));
    ASSERT_TRUE(RunOracle("fft", {dir.File("x.bin"), dir.File("y.bin")}));
    const auto want = ReadDoubles(dir.File("y.bin"));
    ASSERT_EQ(want.size(), x.size());
    rnn_fft(&st, in.data(), out.data());
    double worst = 0;
    for (int k = 0; k < n; ++k) {
      worst = std::max(worst, std::fabs(out[k].r - want[2 * k]));
      worst = std::max(worst, std::fabs(out[k].i - want[2 * k + 1]));
    }
    EXPECT_LT(worst, 1e-3);  // inputs of +-1000, single precision
  }
  RnnFftState st;
  // 77 has factors other than 2, 3 and 5. 640 splits into 2s and 5s just as 320 does, yet is
  // refused too.
  EXPECT_EQ(rnn_fft_init(&st, 7 * 11), -1);
  EXPECT_EQ(rnn_fft_init(&st, 640), -1);
}

// A voiced frame (a pulse train) gives the pitch period back.
TEST(RnnNs, PitchAnalysisFindsThePeriodOfAPulseTrain) {
  for (int period : {40, 80, 100, 200}) {
    SCOPED_TRACE(period);
    std::vector<float> buf(576, 0.0f);
    for (int i = 0; i < 576; i += period) buf[i] = 10000.0f;
    float lp[288];
    pitch_downsample_RNN(buf.data(), lp, 576);
    int index = 0;
    pitch_search_RNN(lp + 128, lp, 320, 196, &index);
    // The search gives an offset from the longest lag, 256. With offsets limited to about 196, the
    // period found is about 60 or more, so a true period of 40 first appears as a multiple such as
    // 80, and remove_doubling_RNN has to bring it down.
    index = 256 - index;
    remove_doubling_RNN(lp, 256, 20, 320, &index, 0, 0.0f);
    EXPECT_NEAR(index, period, 1);
  }
}
