// The reverb building blocks: impulse responses of the echo and the diffuser, the mixing matrices,
// the waveshaper, the parser's echo delays, and clamping to the line capacities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/reverb/vreb_echo.h"
#include "dsp/reverb/vreb_exc.h"
#include "dsp/reverb/vreb_fdn.h"
#include "dsp/reverb/vreb_params.h"
#include "dsp/support/signals.h"

namespace {

// Feeds a single 1 followed by zeros and records what comes out. The state lives in the object
// that proc captures, so it must be freshly set up before the call.
template <class F>
std::vector<float> Impulse(int n, F proc) {
  std::vector<float> out(n);
  for (int i = 0; i < n; ++i) out[i] = proc(i == 0 ? 1.0f : 0.0f);
  return out;
}

// Fields not listed here stay 0. The values in passThrough[2] and outsideReverb are there to be
// found unchanged after parsing.
VrebInterface Karaoke16k() {
  VrebInterface in{};
  in.fs = 16000;
  in.excPreFreq = 3000;
  in.excPostFreq = 5000;
  in.excMix = 0.3f;
  in.fdnDelayMultiplier = 2;
  in.fdnMixGain = 0.7f;
  in.fdnUpper = 6000;
  in.fdnLower = 100;
  in.fdnFreq = 4000;
  in.echoStartMs = 20;
  in.echoEndMs = 120;
  in.echoRatio = 0.5f;
  in.echoFeedbackDb = -6;
  in.fdnLevelDb = -20;
  in.passThrough[2] = 7.5f;
  in.outsideReverb = 1;
  return in;
}

}  // namespace

TEST(VrebEcho, ImpulseGivesAlternatingFallingEchoes) {
  auto echo = std::make_unique<VrebEcho_memory>();
  VrebEchoInit(echo.get());
  EXPECT_EQ(echo->lineLen, 15000);
  EXPECT_EQ(echo->writeIdx, 14999);
  const VrebEchoParams p{{1, 2, 3, 4, 5, 6, 7, 8}, 0.5f};
  // A leftover feedback sample is planted so that the check after Set proves that it is cleared.
  echo->fbSample = 3.0f;
  VrebEchoSet(echo.get(), &p);
  EXPECT_EQ(echo->fbSample, 0.0f);
  EXPECT_EQ(echo->lineLen, 8);
  const auto out = Impulse(20, [&](float x) { return VrebEchoProc(echo.get(), x); });
  // Point k is read k + 1 samples late with gain (-0.5)^k: the first gives 1 at index 1, the last
  // -0.5^7 = -0.0078125 at index 8.
  const std::vector<float> want = {0, 1, -0.5f, 0.25f, -0.125f, 0.0625f, -0.03125f, 0.015625f, -0.0078125f};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
  // No feedback inside the echo: after the last point only silence.
  for (size_t i = want.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0.0f) << i;
}

TEST(VrebDiffuser, ImpulseResponseOfGainHalfLengthThree) {
  VrebDiffuser_memory d;
  VrebDiffuserInit(&d);
  EXPECT_EQ(d.len, 100);
  EXPECT_EQ(d.idx, 99);
  EXPECT_EQ(d.gain, 0.5f);
  const VrebDiffuserParams p{3, 0.5f};
  VrebDiffuserSet(&d, &p);
  const auto out = Impulse(10, [&](float x) { return VrebDiffuserProc(&d, x); });
  // This is an all-pass response for g = 0.5: g = 0.5 at once, 1 - g * g = 0.75 after 3 samples,
  // then each repeat is -0.5 times the one before, -0.375 and 0.1875.
  const std::vector<float> want = {0.5f, 0, 0, 0.75f, 0, 0, -0.375f, 0, 0, 0.1875f};
  EXPECT_EQ(out, want);
}

TEST(VrebTimeDelay, DelaysByItsLength) {
  VrebTimeDelay_memory t;
  VrebTimeDelayInit(&t);
  EXPECT_EQ(t.len, 900);
  const int32_t len = 4;
  VrebTimeDelaySet(&t, &len);
  const auto out = Impulse(10, [&](float x) { return VrebTimeDelayProc(&t, x); });
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], i == 4 ? 1.0f : 0.0f) << i;
}

TEST(VrebFdn, MixingMatrices) {
  const float in[4] = {1, 0, 0, 0};
  float out[4];
  VrebFdnMixmatProc(in, out, 1.0f);
  // The unit input reads out one column of the matrix. Four entries of 0.5 have squares adding up
  // to 1; in the second matrix the two entries of 0.7071 do the same, which is why neither changes
  // the energy at gain 1.
  for (float v : out) EXPECT_FLOAT_EQ(v, 0.5f);
  VrebFdnMixmat2Proc(in, out, 1.0f);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_NEAR(out[1], -0.7071f, 1e-4);
  EXPECT_NEAR(out[2], 0.7071f, 1e-4);
  EXPECT_FLOAT_EQ(out[3], 0.0f);
  // Both are orthogonal (times their gain): energy is kept.
  const auto noise = dsp_test::RandomDoubles(4, 5);
  const float x[4] = {float(noise[0]), float(noise[1]), float(noise[2]), float(noise[3])};
  double ex = 0, e1 = 0, e2 = 0;
  float y1[4], y2[4];
  VrebFdnMixmatProc(x, y1, 1.0f);
  VrebFdnMixmat2Proc(x, y2, 1.0f);
  for (int i = 0; i < 4; ++i) {
    ex += x[i] * x[i];
    e1 += y1[i] * y1[i];
    e2 += y2[i] * y2[i];
  }
  EXPECT_NEAR(e1, ex, 1e-5);
  EXPECT_NEAR(e2, ex, 1e-4);
}

// The first output of the network is the input after the shortest line's delay and diffuser; with a
// mixing gain below 1 the tail decays.
TEST(VrebFdn, ImpulseTailStartsAfterTheLinesAndDecays) {
  auto f = std::make_unique<VrebFdn_memory>();
  VrebFdnInit(f.get());
  EXPECT_EQ(f->mixGain, 0.5f);
  // The network's parameters come from the parser, so this test also depends on the parsed
  // lengths; 298 is the shortest of the four lines.
  VrebParams p;
  const VrebInterface in = Karaoke16k();
  VrebIfParser(&p, &in);
  VrebFdnSet(f.get(), &p.fdn);
  EXPECT_EQ(f->mixGain, 0.7f);
  EXPECT_EQ(f->delay[0].len, 298);
  EXPECT_EQ(f->diffuser[3].len, 91);
  const auto out = Impulse(16000, [&](float x) { return VrebFdnProc(f.get(), x); });
  for (int i = 0; i < 298; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  // The diffuser passes part of its input through at once, so it adds no delay and the first
  // nonzero output falls exactly on the line's length.
  EXPECT_NE(out[298], 0.0f);
  double early = 0, late = 0;
  // Compares the first quarter second at 16 kHz with the last one; the limit of 1e-3 asks for a
  // drop of at least 30 dB.
  for (int i = 0; i < 4000; ++i) early += out[i] * out[i];
  for (int i = 12000; i < 16000; ++i) late += out[i] * out[i];
  EXPECT_LT(late, early * 1e-3);
}

TEST(VrebExc, WaveshaperAndExciterBlock) {
  EXPECT_NEAR(VrebExcHarmProc(1.0f), 0.4218, 1e-4);
  // The curve is 2.5 * atan(u) + 2.5 * sqrt(1 - u * u) - 2.5 with u = 0.9 * x; for x = 1 the root
  // is of 1 - 0.81 = 0.19. The root term is the same for both signs, so the curve is not odd. The
  // final -2.5 makes silence map to 0.
  EXPECT_FLOAT_EQ(VrebExcHarmProc(1.0f), 2.5f * std::atan(0.9f) + 2.5f * std::sqrt(0.19f) - 2.5f);
  EXPECT_EQ(VrebExcHarmProc(0.0f), 0.0f);
  EXPECT_NEAR(VrebExcHarmProc(-1.0f), -2.5 * std::atan(0.9) + 2.5 * std::sqrt(0.19) - 2.5, 1e-6);
  EXPECT_FLOAT_EQ(VrebExcHarmProc(3.0f), 2.5f * std::atan(2.7f) - 2.5f);  // the root is held at 0

  VrebExc_memory x;
  VrebExcInit(&x);
  EXPECT_EQ(x.mix, 0.0f);
  VrebParams p;
  const VrebInterface in = Karaoke16k();
  VrebIfParser(&p, &in);
  VrebExcSet(&x, &p.exc);
  // Block equals the stage-by-stage definition: copy, pre, shape, post, then in + mix * out.
  const auto noise = dsp_test::RandomDoubles(500, 8, 0.8);
  std::vector<float> sig(noise.begin(), noise.end());
  std::vector<float> want = sig;
  // The copy is taken after Set and before any sample is processed, so both start from the same
  // filter state.
  VrebExc_memory ref = x;
  ApeqFredivFbSioProc(want.data(), 500, &ref.pre);
  VrebExcHarmFbProc(want.data(), want.data(), 500);
  ApeqFredivFbSioProc(want.data(), 500, &ref.post);
  for (int j = 0; j < 500; ++j) want[j] = sig[j] + ref.mix * want[j];
  std::vector<float> got = sig;
  // Input and output are the same buffer here, so the exciter has to keep the dry signal until the
  // mix at the end.
  VrebExcFbProc(&x, got.data(), got.data(), 500);
  EXPECT_EQ(got, want);
}

TEST(VrebIfParser, EchoPointsFdnAndLevels) {
  VrebParams p;
  const VrebInterface in = Karaoke16k();
  EXPECT_EQ(VrebIfParser(&p, &in), 0);
  // At 16 kHz the echo range of 20 to 120 ms is 320 to 1920 samples; the points rise and lie
  // inside it.
  const int32_t want[8] = {340, 385, 481, 513, 881, 1076, 1204, 1713};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(p.echo.echoDelay[k], want[k]) << k;
  auto echo = std::make_unique<VrebEcho_memory>();
  VrebEchoInit(echo.get());
  VrebEchoSet(echo.get(), &p.echo);
  EXPECT_EQ(echo->lineLen, 1713);
  // Set turns delays into positions on the line: a delay of 340 starts reading at 339, and the
  // line is as long as the last point, 1713.
  EXPECT_EQ(echo->readIdx[0], 339);
  EXPECT_FLOAT_EQ(echo->readGain[3], -0.125f);

  EXPECT_EQ(p.exc.excPre.type, 1);
  EXPECT_EQ(p.exc.excPre.frequency, 3000.0f);
  EXPECT_EQ(p.exc.excPost.upper, 200.0f);
  EXPECT_EQ(p.fdn.fdnSection[5].type, 0);
  EXPECT_EQ(p.fdn.fdnSection[5].lower, 100.0f);
  // The lengths scale with fdnDelayMultiplier: the last one is 2 * 293 = 586.
  const int32_t delays[4] = {298, 422, 526, 586};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.fdn.fdnDelay[i], delays[i]);
  EXPECT_EQ(p.fdn.fdnDiffuser[1].length, 65);
  // Levels become linear factors by 10^(dB / 20): -6 dB gives 0.501 and -20 dB gives 0.1.
  EXPECT_NEAR(p.echoFeedback, 0.501187, 1e-5);
  EXPECT_NEAR(p.fdnLevel, 0.1, 1e-6);
  EXPECT_EQ(p.passThrough[2], 7.5f);
  EXPECT_EQ(p.outsideReverb, 1u);
}

// Parameters past the lines' capacities land on the capacities instead of writing past them.
TEST(VrebIfParser, ClampsToTheLineCapacities) {
  VrebInterface in = Karaoke16k();
  in.fs = 48000;
  in.echoEndMs = 5000;                // 240000 samples
  in.fdnDelayMultiplier = 100000000;  // overflows 32 bits times 293
  VrebParams p;
  VrebIfParser(&p, &in);
  EXPECT_EQ(p.echo.echoDelay[7], 15000);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.fdn.fdnDelay[i], 900);
  // An undefined start time and a negative multiplier must both end at the lower limit of 1
  // sample, because a line cannot have length 0 or less.
  in.echoStartMs = NAN;
  in.fdnDelayMultiplier = -3;
  VrebIfParser(&p, &in);
  EXPECT_EQ(p.echo.echoDelay[0], 1);
  EXPECT_EQ(p.fdn.fdnDelay[0], 1);

  // Setters clamp what a caller writes into a parameter block by hand, including falling points.
  auto echo = std::make_unique<VrebEcho_memory>();
  // 20000 is cut to 15000, while 0 and -7 are raised to 1. The line length must come from the
  // longest point, here the first, since a length taken from the last would be 1 and leave the
  // other read positions outside the line.
  const VrebEchoParams falling{{20000, 500, 0, -7, 3, 2, 1, 1}, 0.5f};
  VrebEchoSet(echo.get(), &falling);
  EXPECT_EQ(echo->lineLen, 15000);
  for (int32_t idx : echo->readIdx) {
    EXPECT_GE(idx, 0);
    EXPECT_LT(idx, echo->lineLen);
  }
  const auto out = Impulse(600, [&](float x) { return VrebEchoProc(echo.get(), x); });
  // Within 600 samples the first point, at 15000, has not sounded yet, and the short ones are over
  // after 3 samples, so index 500 shows point 1 alone with its gain of -0.5.
  EXPECT_FLOAT_EQ(out[500], -0.5f);  // point 1 still delays by its own 500 samples
  VrebDiffuser_memory d;
  const VrebDiffuserParams big{1000, 0.5f};
  VrebDiffuserSet(&d, &big);
  EXPECT_EQ(d.len, 100);
  VrebTimeDelay_memory t;
  const int32_t zero = 0;
  VrebTimeDelaySet(&t, &zero);
  EXPECT_EQ(t.len, 1);
}
