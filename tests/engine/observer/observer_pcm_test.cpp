// The data observer's PCM helpers: the format check, the frame conversion step, the meter's peak,
// channel conversion with its capacity refusals and the cancel-out rule of the stereo fold, and muting
// one channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/observer/observer_pcm.h"
#include "support/engine_log_capture.h"

namespace {

using Fmt = CPYXODataInterface::audio_param;

unsigned char* B(std::vector<int16_t>& v) { return reinterpret_cast<unsigned char*>(v.data()); }

TEST(ObserverPcmTest, FormatCheckTakesTheRateTableAndOneOrTwoChannels) {
  kyz_test::EngineLogCapture logs;
  struct Case {
    Fmt fmt;
    int result;
  } cases[] = {
      {{8000, 1, 16}, 0},   {{12000, 2, 16}, 0},  {{22050, 1, 16}, 0},  {{44100, 1, 16}, 0},
      {{48000, 2, 16}, 0},  {{11025, 1, 16}, -1}, {{96000, 2, 16}, -1}, {{16000, 3, 16}, -1},
      {{16000, 0, 16}, -1}, {{0, 1, 16}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fmt.nSampleRate << "/" << c.fmt.nChannels);
    EXPECT_EQ(PX::CheckAudioFormat(&c.fmt), c.result);
  }
  EXPECT_EQ(PX::CheckAudioFormat(nullptr), -1);
  EXPECT_FALSE(logs.Contains("bit not 16"));
  const Fmt wide{16000, 1, 24};
  EXPECT_EQ(PX::CheckAudioFormat(&wide), 0);
  EXPECT_TRUE(
      logs.Contains("[warning] bit not 16,may be casue exception of audio,we need 16,but your set is 24"));
}

TEST(ObserverPcmTest, ResampleCopiesEqualFormatsAndConvertsOthersToWholeFrames) {
  CPCMFormatConvert conv;
  const Fmt stereo48{48000, 2, 16};
  const Fmt mono16{16000, 1, 16};
  std::vector<int16_t> in(1920, 1000);
  std::vector<int16_t> out(1920, 0);
  // Equal formats: one frame, or half of one with divisor 2, copied.
  ASSERT_EQ(PX::Resample(B(in), &stereo48, B(out), &stereo48, &conv, 2), 0);
  EXPECT_EQ(out[959], 1000);
  EXPECT_EQ(out[960], 0);
  ASSERT_EQ(PX::Resample(B(in), &stereo48, B(out), &mono16, &conv, 1), 0);
  // A frame of 48 kHz stereo becomes 320 samples of 16 kHz mono; nothing past them is written.
  EXPECT_EQ(out[320], 1000);
  EXPECT_EQ(PX::Resample(nullptr, &stereo48, B(out), &mono16, &conv, 1), -1);
  EXPECT_EQ(PX::Resample(B(in), &stereo48, B(out), &mono16, nullptr, 1), -1);
  EXPECT_EQ(PX::FrameBytesOf(Fmt{22050, 1, 16}), 882);
  EXPECT_EQ(PX::FrameBytesOf(Fmt{44100, 2, 16}), 3528);
}

// The meter's peak runs on the widest vector unit the machine has; each length below leaves a
// different tail after the whole vector steps, and the extreme sits in a step or in the tail.
TEST(ObserverPcmTest, PeakMagnitudeIsTheLargestMagnitudeWhateverTheLengthAndPlace) {
  EXPECT_EQ(PX::PeakMagnitude(nullptr, 0), 0);
  uint32_t seed = 7;
  for (int n : {1, 15, 31, 32, 33, 63, 64, 65, 100, 960, 1920, 1921}) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int16_t& x : v) {
      seed = seed * 1103515245u + 12345u;
      x = static_cast<int16_t>(static_cast<int>(seed >> 16) % 2001 - 1000);
    }
    for (int at : {0, n / 2, n - 1}) {
      for (int16_t extreme : {int16_t{-32768}, int16_t{32767}, int16_t{-1001}, int16_t{1001}}) {
        std::vector<int16_t> w = v;
        w[static_cast<size_t>(at)] = extreme;
        int expected = 0;
        for (int16_t x : w) expected = std::max(expected, std::abs(static_cast<int>(x)));
        SCOPED_TRACE(testing::Message() << "n " << n << " at " << at << " extreme " << extreme);
        EXPECT_EQ(PX::PeakMagnitude(w.data(), n), expected);
      }
    }
  }
  std::vector<int16_t> silence(1920, 0);
  EXPECT_EQ(PX::PeakMagnitude(silence.data(), 1920), 0);
}

// The vector form of the peak against the scalar one and a plain magnitude scan: seeded samples over
// the whole 16-bit range at every length up to a few vector steps (each leaves its own tail, which
// the vector form covers by an overlapping last step), a 20 ms frame, and inputs made only of the
// extremes.
TEST(ObserverPcmTest, PeakMagnitudeVectorFormMatchesTheScalarForm) {
  const auto reference = [](const std::vector<int16_t>& v, int n) {
    int peak = 0;
    for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(v[static_cast<size_t>(i)])));
    return peak;
  };
  uint32_t seed = 2024;
  std::vector<int16_t> v(1921);
  for (int round = 0; round < 8; ++round) {
    // Rounds narrow the range, so that the peak is not always near full scale.
    const int range = 65536 >> (2 * round);
    for (int16_t& x : v) {
      seed = seed * 1664525u + 1013904223u;
      x = static_cast<int16_t>(static_cast<int>((seed >> 8) % static_cast<uint32_t>(range)) - range / 2);
    }
    for (int n = 0; n <= 130; ++n) {
      SCOPED_TRACE(testing::Message() << "round " << round << " n " << n);
      ASSERT_EQ(PX::PeakMagnitudePlain(v.data(), n), reference(v, n));
      ASSERT_EQ(PX::PeakMagnitude(v.data(), n), reference(v, n));
    }
    for (int n : {1919, 1920, 1921}) {
      EXPECT_EQ(PX::PeakMagnitude(v.data(), n), PX::PeakMagnitudePlain(v.data(), n)) << n;
    }
  }
  for (int16_t fill : {int16_t{-32768}, int16_t{32767}, int16_t{-32767}, int16_t{-1}, int16_t{1}}) {
    std::vector<int16_t> w(1920, fill);
    EXPECT_EQ(PX::PeakMagnitude(w.data(), 1920), std::abs(static_cast<int>(fill))) << fill;
    EXPECT_EQ(PX::PeakMagnitudePlain(w.data(), 1920), std::abs(static_cast<int>(fill))) << fill;
    for (size_t i = 0; i < w.size(); i += 2) w[i] = static_cast<int16_t>(-fill - (fill < 0 ? 1 : 0));
    EXPECT_EQ(PX::PeakMagnitude(w.data(), 1920), PX::PeakMagnitudePlain(w.data(), 1920)) << fill;
  }
}

TEST(ObserverPcmTest, StereoFoldHalvesTheBytesAndKeepsTheLeftChannelWhenTheSidesCancel) {
  kyz_test::EngineLogCapture logs;
  std::vector<int16_t> in(1920);
  for (int i = 0; i < 960; ++i) {
    in[2 * i] = static_cast<int16_t>(i * 10 - 4000);
    in[2 * i + 1] = static_cast<int16_t>(-i * 3 + 7);
  }
  std::vector<int16_t> out(960, 0);
  ASSERT_EQ(PX::Stereo2Mono(B(in), 3840, B(out), 1920), 1920);
  for (int i : {0, 1, 500, 959}) EXPECT_EQ(out[i], (in[2 * i] + in[2 * i + 1]) / 2) << i;
  EXPECT_EQ(out[1], (-3990 + 4) / 2);  // -1993: truncated toward zero
  EXPECT_FALSE(logs.Contains("opposition"));

  // Right is left inverted: every mean is 0, so the left channel is taken.
  for (int i = 0; i < 960; ++i) in[2 * i + 1] = static_cast<int16_t>(-in[2 * i]);
  ASSERT_EQ(PX::Stereo2Mono(B(in), 3840, B(out), 1920), 1920);
  for (int i : {0, 400, 959}) EXPECT_EQ(out[i], in[2 * i]) << i;
  // The line is rate-limited to one in 500 frames.
  for (int k = 1; k < 500; ++k) PX::Stereo2Mono(B(in), 3840, B(out), 1920);
  EXPECT_TRUE(logs.Contains("The left channel data and right channel is opposition,we choose left channel"));

  // Output room below half the input is refused without writing.
  out.assign(960, 77);
  EXPECT_EQ(PX::Stereo2Mono(B(in), 3840, B(out), 1919), -1);
  EXPECT_EQ(out[0], 77);
  EXPECT_EQ(PX::Stereo2Mono(nullptr, 3840, B(out), 1920), -1);
}

TEST(ObserverPcmTest, ChannelConversionRefusesWhatWouldNotFit) {
  const Fmt mono{16000, 1, 16};
  const Fmt stereo{16000, 2, 16};
  const Fmt three{16000, 3, 16};
  std::vector<int16_t> in = {10, -2, 3, -4};
  std::vector<int16_t> out(8, 9);
  EXPECT_EQ(PX::ChannelResample(B(in), 8, &mono, B(out), 16, &stereo), 16);
  EXPECT_EQ(out, (std::vector<int16_t>{10, 10, -2, -2, 3, 3, -4, -4}));
  EXPECT_EQ(PX::ChannelResample(B(in), 8, &mono, B(out), 15, &stereo), -1);
  EXPECT_EQ(PX::ChannelResample(B(in), 8, &stereo, B(out), 4, &mono), 4);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 0);  // (3 - 4) / 2 truncates to 0
  EXPECT_EQ(PX::ChannelResample(B(in), 8, &mono, B(out), 8, &mono), 8);
  EXPECT_EQ(PX::ChannelResample(B(in), 8, &mono, B(out), 7, &mono), -1);
  EXPECT_EQ(PX::ChannelResample(B(in), 8, &three, B(out), 16, &mono), -1);
  EXPECT_EQ(PX::ChannelResample(B(in), 8, &mono, nullptr, 16, &stereo), -1);
  EXPECT_EQ(PX::Mono2Stereo(B(in), 8, B(out), 15), -1);
}

TEST(ObserverPcmTest, MutingOneChannelKeepsOrFoldsTheOther) {
  struct Case {
    bool muteLeft;
    int keep;
    std::vector<int16_t> expected;
  } cases[] = {
      {true, 1, {0, 200, 0, -50}},
      {false, 1, {100, 0, 30, 0}},
      {true, 0, {0, 150, 0, -10}},
      {false, 0, {150, 0, -10, 0}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> buf = {100, 200, 30, -50};
    EXPECT_EQ(PX::MuteOneChannelOfStereroData(B(buf), 8, c.muteLeft, c.keep), 0);
    EXPECT_EQ(buf, c.expected) << c.muteLeft << c.keep;
  }
  std::vector<int16_t> tiny = {5, 6};
  EXPECT_EQ(PX::MuteOneChannelOfStereroData(B(tiny), 3, true, 1), 0);
  EXPECT_EQ(tiny, (std::vector<int16_t>{5, 6}));
}

}  // namespace
