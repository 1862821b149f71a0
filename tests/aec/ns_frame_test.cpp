// The noise suppressor's frame pipeline: silence, latency, the windows' overlap-add rule, the network
// stage's sub-frames, the echo-return ratio, howling mode, frame-length refusals and the 48 kHz
// re-blocking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "aec/ns/noise_suppression.h"
#include "aec/ns/ns_frame.h"
#include "aec/rnn/rnn_ns.h"
#include "aec/support/aec_test_support.h"
#include "aec/support/ns_holder.h"

using namespace aec_test;

namespace {

struct Config {
  int rate, ms;
};

const Config kConfigs[] = {{8000, 10},  {8000, 20},  {16000, 10}, {16000, 20}, {24000, 10}, {24000, 20},
                           {32000, 10}, {32000, 20}, {44100, 10}, {44100, 20}, {48000, 10}, {48000, 20}};

}  // namespace

TEST(NsFrame, ZerosInGiveZerosOutWithoutEchoEstimate) {
  for (const Config& c : kConfigs) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.ms << " ms");
    NsHolder ns(c.rate, c.ms);
    ASSERT_EQ(ns.init, 0);
    const int F = ns->frameLen;
    std::vector<int16_t> in(F, 0), out(F, 77);
    for (int f = 0; f < 30; ++f) {
      ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, in.data(), out.data(), F), 0);
      ASSERT_EQ(out, in) << "frame " << f;
    }
  }
}

TEST(NsFrame, SquaredWindowsOfSuccessiveFramesSumToOne) {
  for (const Config& c : kConfigs) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.ms << " ms");
    NsHolder ns(c.rate, c.ms);
    ASSERT_EQ(ns.init, 0);
    const int F = ns->frameLen, W = ns->windowLen;
    for (int i = 0; i < F; ++i) {
      double sum = 0;
      for (int p = i; p < W; p += F) sum += static_cast<double>(ns->window[p]) * ns->window[p];
      ASSERT_NEAR(sum, 1.0, 1e-6) << "position " << i;
    }
  }
}

// With the noise estimate off the gain is 1 inside the band, so a 1 kHz tone comes out as it went
// in, W - F samples later, at every rate: no amplitude modulation from the overlap-add.
TEST(NsFrame, ToneComesThroughUnchangedWithoutNoiseEstimate) {
  for (const Config& c : kConfigs) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.ms << " ms");
    NsHolder ns(c.rate, c.ms);
    KYZ_PYXO_Ns_EnableSupressStationaryNoise(ns.inst, 0);
    const int F = ns->frameLen, lag = ns->windowLen - ns->frameLen, frames = 30;
    std::vector<int16_t> in(F * frames), out(F * frames);
    for (size_t i = 0; i < in.size(); ++i) {
      in[i] = static_cast<int16_t>(10000.0 * std::sin(2.0 * M_PI * 1000.0 * i / c.rate));
    }
    for (int f = 0; f < frames; ++f) {
      ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, in.data() + F * f, out.data() + F * f, F), 0);
    }
    double err = 0, sig = 0;
    for (size_t i = 5 * F; i < in.size(); ++i) {
      const double d = out[i] - in[i - lag];
      err += d * d;
      sig += static_cast<double>(in[i - lag]) * in[i - lag];
    }
    // The short 48 kHz ramps leak most to the edge bins, which the rule lowers: -33 dB there.
    EXPECT_LT(10.0 * std::log10(err / sig), -30.0);
  }
}

// At 16 kHz with 10 ms frames the output lags the input by the ramp, 96 samples: the output is the
// input 96 samples later (with the noise estimate off only DC and the edge bins are touched), and
// before that only the spectral gain's short time spread leaks through.
TEST(NsFrame, OutputLagsTheInputByTheWindowRamp) {
  NsHolder ns(16000, 10);
  KYZ_PYXO_Ns_EnableSupressStationaryNoise(ns.inst, 0);
  const int F = 160, frames = 40, start = 20 * F + 37;
  std::vector<int16_t> in(F * frames, 0);
  const auto burst = RandomSamples(in.size() - start, 9, 20000);
  std::copy(burst.begin(), burst.end(), in.begin() + start);
  std::vector<int16_t> out(in.size());
  for (int f = 0; f < frames; ++f) {
    ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, in.data() + f * F, out.data() + f * F, F), 0);
  }
  int bestLag = -1;
  double best = 0;
  for (int lag = 0; lag < 400; ++lag) {
    double c = 0;
    for (size_t i = start; i + lag < out.size(); ++i) c += static_cast<double>(in[i]) * out[i + lag];
    if (c > best) {
      best = c;
      bestLag = lag;
    }
  }
  EXPECT_EQ(bestLag, 96);
  double before = 0, after = 0;
  for (int i = 0; i < start + 96; ++i) before += static_cast<double>(out[i]) * out[i];
  for (size_t i = start + 96; i < out.size(); ++i) after += static_cast<double>(out[i]) * out[i];
  EXPECT_LT(10.0 * std::log10((before + 1.0) / after), -30.0);
  for (int i = 0; i < start - 160; ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(NsFrame, OtherLengthsAreRefusedAndLeaveTheOutput) {
  NsHolder ns(16000, 20);
  std::vector<int16_t> in(320, 1000), out(320, 5);
  EXPECT_EQ(KYZ_PYXO_Ns_Process(ns.inst, in.data(), out.data(), 319), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_Process(ns.inst, in.data(), out.data(), 321), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_ProcessEcho(ns.inst, in.data(), in.data(), out.data(), 160, nullptr), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_ProcessEcho(ns.inst, in.data(), in.data(), out.data(), 0, nullptr), -1);
  EXPECT_EQ(KYZ_PYXO_NS_Proc(ns.inst, nullptr, nullptr, out.data(), 320), -1);
  EXPECT_EQ(out, std::vector<int16_t>(320, 5));
  EXPECT_EQ(ns->frameCounter, 0);
}

TEST(NsFrame, HowlingModeLeavesTheCallersOutput) {
  NsHolder ns(16000, 20);
  KYZ_PYXO_Ns_Set_Howling(ns.inst, 1);
  const auto in = RandomSamples(320, 4, 10000);
  std::vector<int16_t> out(320, -3);
  for (int f = 0; f < 3; ++f) ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, in.data(), out.data(), 320), 0);
  EXPECT_EQ(out, std::vector<int16_t>(320, -3));
}

// Network mode 10 at 16 kHz with 20 ms frames: two 160-sample sub-frames of dithered input through
// the network's synthesis make the output.
TEST(NsFrame, NetworkMode10RunsTwoSubFramesAndOutputsTheirSynthesis) {
  TempDir dir;
  InstallWeights(dir.File("w.bin"), RandomWeights(21, 40));
  NsHolder ns(16000, 20);
  ASSERT_EQ(KYZ_PYXO_Ns_Set_RnnMode(ns.inst, 10), 0);
  ASSERT_NE(ns->rnn, nullptr);
  RnnNsState* ref = RnnNsCreate();
  ASSERT_NE(ref, nullptr);
  const auto in = RandomSamples(320 * 6, 2, 12000);
  uint32_t seed = 0;
  std::vector<int16_t> out(320);
  for (int f = 0; f < 6; ++f) {
    const int16_t* x = in.data() + 320 * f;
    std::vector<int16_t> want(320);
    for (int i = 0; i < 320; ++i) {
      seed = (seed * 69069u + 1u) & 0x7fffffffu;
      want[i] = static_cast<int16_t>(std::min(x[i] + static_cast<int>(seed >> 25), 32767));
    }
    float gains[161];
    RnnNsProcessFrame(ref, want.data(), want.data(), gains, 1);
    RnnNsProcessFrame(ref, want.data() + 160, want.data() + 160, gains, 1);
    ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, x, out.data(), 320), 0);
    EXPECT_EQ(out, want) << "frame " << f;
  }
  RnnNsDestroy(ref);
}

TEST(NsFrame, NetworkModeIsResetAwayFrom16kHz) {
  TempDir dir;
  InstallWeights(dir.File("w.bin"), ZeroWeights());
  for (int rate : {8000, 32000}) {
    SCOPED_TRACE(rate);
    NsHolder ns(rate, 20);
    ASSERT_EQ(KYZ_PYXO_Ns_Set_RnnMode(ns.inst, 2), 0);
    ASSERT_NE(ns->rnn, nullptr);
    const auto in = RandomSamples(ns->frameLen, 3, 1000);
    std::vector<int16_t> out(ns->frameLen);
    ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, in.data(), out.data(), ns->frameLen), 0);
    EXPECT_EQ(ns->rnnMode, 0);
    EXPECT_EQ(KYZ_PYXO_Ns_Get_RnnMode(ns.inst), 0);
  }
}

TEST(NsFrame, ZeroEchoEstimateGivesNoEchoReturnAndNoActivity) {
  NsHolder ns(16000, 20);
  const auto in = RandomSamples(320 * 20, 5, 8000);
  const std::vector<int16_t> echo(320, 0);
  std::vector<int16_t> out(320);
  for (int f = 0; f < 20; ++f) {
    int flag = -1;
    ASSERT_EQ(KYZ_PYXO_Ns_ProcessEcho(ns.inst, in.data() + 320 * f, echo.data(), out.data(), 320, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(ns->echoReturnDb, 0.0f);
    EXPECT_EQ(ns->echoReturnSmoothDb, 0.0f);
  }
  // A smoothed ratio left from before decays toward 0.
  ns->echoReturnSmoothDb = 5.0f;
  for (int f = 0; f < 10; ++f) {
    int flag = -1;
    ASSERT_EQ(KYZ_PYXO_Ns_ProcessEcho(ns.inst, in.data() + 320 * f, echo.data(), out.data(), 320, &flag), 0);
    EXPECT_EQ(flag, 0);
  }
  EXPECT_NEAR(ns->echoReturnSmoothDb, 5.0 * std::pow(0.9, 10), 1e-4);
  // An echo twice the near end gives R = 20 log10(3) and, once smoothed above 6 dB, the flag.
  std::vector<int16_t> loud(in.size());
  for (size_t i = 0; i < in.size(); ++i) loud[i] = static_cast<int16_t>(2 * in[i]);
  int flag = 0;
  for (int f = 0; f < 20; ++f) {
    ASSERT_EQ(
        KYZ_PYXO_Ns_ProcessEcho(ns.inst, in.data() + 320 * f, loud.data() + 320 * f, out.data(), 320, &flag),
        0);
  }
  EXPECT_NEAR(ns->echoReturnDb, 9.54, 0.05);
  EXPECT_EQ(flag, 1);
}

// The re-blocking path takes any count and gives the frames of the plain path one frame later.
TEST(NsFrame, Reblocking48kTakesAnyCountOneFrameLate) {
  for (int ms : {10, 20}) {
    SCOPED_TRACE(ms);
    NsHolder blocked(48000, ms), plain(48000, ms);
    const int F = blocked->frameLen;
    const int frames = 12;
    const auto near = RandomSamples(F * frames, 6, 9000);
    const auto echo = RandomSamples(F * frames, 7, 3000);
    std::vector<int16_t> want(F * frames);
    for (int f = 0; f < frames; ++f) {
      ASSERT_EQ(
          KYZ_PYXO_NS_Proc(plain.inst, near.data() + F * f, echo.data() + F * f, want.data() + F * f, F), 0);
    }
    std::vector<int16_t> got(near.size(), 1);
    const int chunks[] = {1, 37, F, 2 * F + 5, F - 38, 480, 7};
    size_t pos = 0;
    for (int i = 0; pos < near.size(); ++i) {
      const int n = static_cast<int>(std::min<size_t>(chunks[i % 7], near.size() - pos));
      int flag;
      ASSERT_EQ(KYZ_PYXO_Ns_ProcessEcho(blocked.inst, near.data() + pos, echo.data() + pos, got.data() + pos,
                                        n, &flag),
                0);
      pos += n;
    }
    for (int i = 0; i < F; ++i) ASSERT_EQ(got[i], 0) << i;
    for (size_t i = F; i < got.size(); ++i) ASSERT_EQ(got[i], want[i - F]) << i;
  }
}

TEST(NsFrame, VoiceActivityHold) {
  SmoothFlag f{};
  SmoothFlag_SetCoef(&f, 100, 1, 0.5f);
  SmoothFlag_SetCoef(nullptr, 1, 1, 1.0f);
  SmoothFlag_UpdateFlag(&f, 1);
  EXPECT_EQ(f.flag, 0);
  SmoothFlag_UpdateFlag(&f, 1);
  EXPECT_EQ(f.flag, 1);
  for (int i = 0; i < 100; ++i) SmoothFlag_UpdateFlag(&f, 0);
  EXPECT_EQ(f.flag, 1);
  SmoothFlag_UpdateFlag(&f, 0);
  EXPECT_EQ(f.flag, 0);
  SmoothFlag_UpdateFlag(&f, 1);
  SmoothFlag_UpdateFlag(&f, 0);  // the same value clears the count
  SmoothFlag_UpdateFlag(&f, 1);
  EXPECT_EQ(f.flag, 0);
}
