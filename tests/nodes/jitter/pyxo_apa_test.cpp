// Playout time scaling on a sine and on espeak-ng speech at 16 and 48 kHz, set up as the adaptive
// buffer sets it up: every frame changes by at most 20 ms, the signal gets shorter at scale 75 and
// longer at 150, its pitch stays within 1 % (numpy: the spectral peak, and for speech the median
// fundamental too), and scale 100 is an exact copy.
#include "nodes/jitter/pyxo_apa.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/batch_oracle.h"
#include "support/codec_speech.h"
#include "support/command_output.h"

namespace {

using Pcm = std::vector<int16_t>;

std::string Oracle() { return std::string(KYZ_SOURCE_DIR) + "/tests/nodes/oracle/tsm_oracle.py"; }

// The settings the adaptive buffer gives a state for rate.
PYXO_APA_HANDLE MakeState(int rate, int channels) {
  PYXO_APA_HANDLE s = nullptr;
  EXPECT_EQ(0, pyxo_apa_init(&s));
  EXPECT_EQ(0, pyxo_apa_set_rate(s, rate, channels));
  const int window = rate == 48000 ? 6 : rate == 32000 ? 4 : rate == 16000 ? 2 : 1;
  const int corr = rate == 48000 ? 3 : rate == 32000 ? 2 : 1;
  EXPECT_EQ(0, pyxo_apa_set_complexity_options(s, window, corr));
  if (rate != 48000) pyxo_apa_set_quality(s, 0.0f, 4, 4);
  return s;
}

struct Scaled {
  Pcm out;
  std::vector<int> lengths;  // of each output frame
  int maxFrameChange = 0;
  int framesChanged = 0;
};

Scaled TimeScale(const Pcm& in, int rate, int channels, int scale) {
  PYXO_APA_HANDLE s = MakeState(rate, channels);
  EXPECT_EQ(0, pyxo_apa_set_scale(s, scale));
  const int frame = channels * rate / 50;
  const int maxChange = channels * rate / 50;
  Scaled r;
  Pcm out(static_cast<size_t>(2 * frame));
  for (size_t at = 0; at + static_cast<size_t>(frame) <= in.size(); at += static_cast<size_t>(frame)) {
    int n = 0;
    EXPECT_EQ(0, pyxo_apa_exec(s, in.data() + at, frame, maxChange, out.data(), &n));
    r.out.insert(r.out.end(), out.begin(), out.begin() + n);
    r.lengths.push_back(n);
    r.maxFrameChange = std::max(r.maxFrameChange, std::abs(n - frame));
    if (n != frame) ++r.framesChanged;
  }
  pyxo_apa_exit(&s);
  EXPECT_EQ(nullptr, s);
  return r;
}

std::vector<double> ToDouble(const Pcm& x) { return std::vector<double>(x.begin(), x.end()); }

class ApaTest : public ::testing::TestWithParam<int> {};

TEST_P(ApaTest, SineKeepsItsPitchWhileItsLengthChangesWithinTheBound) {
  const int rate = GetParam();
  const Pcm tone = kyz_test::Tone(rate, 1, 440.0, 2.0);
  const Scaled fast = TimeScale(tone, rate, 1, 75);
  const Scaled slow = TimeScale(tone, rate, 1, 150);
  const int frame = rate / 50;
  for (const Scaled* r : {&fast, &slow}) EXPECT_LE(r->maxFrameChange, frame) << "at most 20 ms per frame";
  EXPECT_LT(fast.out.size(), tone.size() * 85 / 100);
  EXPECT_GT(slow.out.size(), tone.size() * 115 / 100);
  EXPECT_GT(fast.framesChanged, 50);
  EXPECT_GT(slow.framesChanged, 50);

  std::vector<std::vector<double>> res;
  ASSERT_TRUE(kyz_test::RunBatchOracle(Oracle(),
                                       {{"peak_hz", {double(rate), 100, 2000}, ToDouble(tone)},
                                        {"peak_hz", {double(rate), 100, 2000}, ToDouble(fast.out)},
                                        {"peak_hz", {double(rate), 100, 2000}, ToDouble(slow.out)}},
                                       res));
  EXPECT_NEAR(440.0, res[0][0], 0.5);
  EXPECT_NEAR(res[0][0], res[1][0], 0.01 * res[0][0]);
  EXPECT_NEAR(res[0][0], res[2][0], 0.01 * res[0][0]);
}

// A sentence spoken by a female espeak-ng voice over a narrow pitch range, at rate (sox without
// dither, so every run gets the same samples), whole 20 ms frames. Its periods (about 5.5 ms) lie well
// inside the 10 ms a frame can lose, and its spectrum peaks at the fundamental, so the FFT peak
// follows the pitch whatever each syllable's share of the time becomes.
Pcm NarrowPitchSpeech(int rate) {
  const std::string wav = "/tmp/kyz_apa_speech_" + std::to_string(getpid()) + ".wav";
  const std::string cmd =
      "espeak-ng -m -v en+f3 -w '" + wav +
      "' \"<speak><prosody range='x-low'>Voice chat in a game room, twenty milliseconds at a time."
      "</prosody></speak>\" && sox -D -R '" +
      wav + "' -r " + std::to_string(rate) + " -b 16 -e signed-integer -c 1 -t raw - 2>/dev/null";
  const kyz_test::CommandResult r = kyz_test::RunCommand(cmd);
  unlink(wav.c_str());
  Pcm pcm(r.exitCode == 0 ? r.out.size() / 2 : 0);
  if (!pcm.empty()) memcpy(pcm.data(), r.out.data(), pcm.size() * 2);
  pcm.resize(pcm.size() - pcm.size() % static_cast<size_t>(rate / 50));
  return pcm;
}

// Scaling is uneven (a frame is only cut or stretched where a period matches well), so the pitch is
// also compared as the median fundamental of the voiced 40 ms windows.
TEST_P(ApaTest, SpeechKeepsItsPitchWhileItsLengthChangesWithinTheBound) {
  const int rate = GetParam();
  const Pcm speech = NarrowPitchSpeech(rate);
  ASSERT_GT(speech.size(), static_cast<size_t>(rate)) << "espeak-ng and sox make the speech";
  const Scaled fast = TimeScale(speech, rate, 1, 75);
  const Scaled slow = TimeScale(speech, rate, 1, 150);
  const int frame = rate / 50;
  EXPECT_LE(fast.maxFrameChange, frame);
  EXPECT_LE(slow.maxFrameChange, frame);
  EXPECT_LT(fast.out.size(), speech.size() * 85 / 100);
  EXPECT_GT(slow.out.size(), speech.size() * 115 / 100);

  std::vector<std::vector<double>> res;
  ASSERT_TRUE(kyz_test::RunBatchOracle(Oracle(),
                                       {{"peak_hz", {double(rate), 120, 300}, ToDouble(speech)},
                                        {"peak_hz", {double(rate), 120, 300}, ToDouble(fast.out)},
                                        {"peak_hz", {double(rate), 120, 300}, ToDouble(slow.out)},
                                        {"f0_hz", {double(rate), 70, 400}, ToDouble(speech)},
                                        {"f0_hz", {double(rate), 70, 400}, ToDouble(fast.out)},
                                        {"f0_hz", {double(rate), 70, 400}, ToDouble(slow.out)}},
                                       res));
  EXPECT_NEAR(res[0][0], res[1][0], 0.01 * res[0][0]) << "spectral peak, faster";
  EXPECT_NEAR(res[0][0], res[2][0], 0.01 * res[0][0]) << "spectral peak, slower";
  ASSERT_GT(res[3][1], 50) << "voiced windows found";
  EXPECT_NEAR(res[3][0], res[4][0], 0.01 * res[3][0]) << "median fundamental, faster";
  EXPECT_NEAR(res[3][0], res[5][0], 0.01 * res[3][0]) << "median fundamental, slower";
  EXPECT_NEAR(res[0][0], res[3][0], 0.03 * res[3][0]) << "the spectral peak is the fundamental";
  EXPECT_GT(res[4][1], res[3][1] / 2) << "the faster speech stays voiced";
  EXPECT_GT(res[5][1], res[3][1]) << "the slower speech has more voiced windows";
}

TEST_P(ApaTest, Scale100IsAnExactCopy) {
  const int rate = GetParam();
  Pcm speech = kyz_test::Speech(rate, 1);
  ASSERT_FALSE(speech.empty());
  speech.resize(static_cast<size_t>(rate));  // one second
  const Scaled same = TimeScale(speech, rate, 1, 100);
  EXPECT_EQ(speech, same.out);
  EXPECT_EQ(0, same.framesChanged);
}

INSTANTIATE_TEST_SUITE_P(Rates, ApaTest, ::testing::Values(16000, 48000));

TEST(Apa, StereoChannelsScaleTogether) {
  const Pcm mono = kyz_test::Tone(48000, 1, 300.0, 1.0);
  Pcm stereo(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  const Scaled s = TimeScale(stereo, 48000, 2, 150);
  ASSERT_EQ(0u, s.out.size() % 2);
  EXPECT_GT(s.out.size(), stereo.size() * 115 / 100);
  for (size_t i = 0; i < s.out.size(); i += 2) ASSERT_EQ(s.out[i], s.out[i + 1]) << i;
  EXPECT_LE(s.maxFrameChange, 2 * 960);
}

TEST(Apa, SilenceScalesByTheMostAllowedWhileFollowingTheScale) {
  const Pcm silence(96000, 0);
  const Scaled fast = TimeScale(silence, 48000, 1, 75);
  const Scaled slow = TimeScale(silence, 48000, 1, 150);
  // A frame either stays or changes by the longest cut (10 ms) or insertion (2.5 ms plus the 12.5 ms
  // searched, less one sample); frames that would overshoot the scale wanted so far stay as they are.
  for (int n : fast.lengths) EXPECT_TRUE(n == 960 || n == 480) << n;
  for (int n : slow.lengths) EXPECT_TRUE(n == 960 || n == 960 + 719) << n;
  EXPECT_NEAR(0.75, static_cast<double>(fast.out.size()) / silence.size(), 0.04);
  EXPECT_NEAR(1.5, static_cast<double>(slow.out.size()) / silence.size(), 0.12);
}

TEST(Apa, ErrorsLeaveNoOutput) {
  int n = 99;
  int16_t in[1920] = {};
  int16_t out[3840];
  EXPECT_EQ(PYXO_APA_NULL_STATE, pyxo_apa_exec(nullptr, in, 960, 960, out, &n));
  EXPECT_EQ(0, n);
  PYXO_APA_HANDLE s = nullptr;
  EXPECT_EQ(1, pyxo_apa_init(nullptr));
  ASSERT_EQ(0, pyxo_apa_init(&s));
  n = 99;
  EXPECT_EQ(PYXO_APA_NO_RATE, pyxo_apa_exec(s, in, 960, 960, out, &n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(1, pyxo_apa_set_rate(s, 999, 1));
  EXPECT_EQ(1, pyxo_apa_set_rate(s, 48001, 1));
  EXPECT_EQ(1, pyxo_apa_set_rate(s, 48000, 3));
  ASSERT_EQ(0, pyxo_apa_set_rate(s, 48000, 1));
  n = 99;
  EXPECT_EQ(PYXO_APA_BAD_LENGTH, pyxo_apa_exec(s, in, 959, 960, out, &n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(1, pyxo_apa_set_scale(s, 49));
  EXPECT_EQ(1, pyxo_apa_set_scale(s, 151));
  EXPECT_EQ(0, pyxo_apa_set_scale(s, 50));
  EXPECT_EQ(50, pyxo_apa_get_scale(s));
  EXPECT_EQ(1, pyxo_apa_set_complexity_options(s, 0, 1));
  EXPECT_EQ(1, pyxo_apa_set_complexity_options(s, 1, 1001));
  EXPECT_EQ(0, pyxo_apa_set_complexity_options(s, 1000, 1));
  pyxo_apa_reset(s);
  EXPECT_EQ(100, pyxo_apa_get_scale(s));
  pyxo_apa_exit(&s);
  pyxo_apa_exit(&s);  // twice is harmless
}

TEST(Apa, WindowOverlapAddAndEnergyHelpers) {
  float w[8];
  PX::hannWindow(8, w);
  const float want[8] = {0.0f, 0.1464466f, 0.5f, 0.8535534f, 1.0f, 0.8535534f, 0.5f, 0.1464466f};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(want[i], w[i], 1e-6) << i;

  // Per channel: the weights index sample frames; half away from zero; saturated.
  const int16_t a[4] = {100, -100, 32767, -32768};
  const int16_t b[4] = {1, -1, 32767, -32768};
  const float fadeOut[2] = {0.505f, 1.0f};
  const float fadeIn[2] = {0.0f, 1.0f};
  int16_t out[4];
  PX::overlapAdd(a, b, out, 4, 2, fadeOut, fadeIn);
  EXPECT_EQ(51, out[0]);   // 50.5 rounds up
  EXPECT_EQ(-51, out[1]);  // -50.5 rounds down
  EXPECT_EQ(32767, out[2]);
  EXPECT_EQ(-32768, out[3]);

  EXPECT_NEAR(0.0f, PX::apa_corrEnergy2dB(4294967296.0f * 10, 10), 1e-4);
  EXPECT_NEAR(-30.0f, PX::apa_corrEnergy2dB(4294967.296f, 1), 1e-3);
  EXPECT_FLOAT_EQ(0.0f, PX::apa_getQualityIncreaseForLowEnergy(-40.0f));
  EXPECT_FLOAT_EQ(0.8f, PX::apa_getQualityIncreaseForLowEnergy(-50.0f));
  EXPECT_FLOAT_EQ(2.0f, PX::apa_getQualityIncreaseForLowEnergy(-65.0f));
  EXPECT_FLOAT_EQ(2.0f, PX::apa_getQualityIncreaseForLowEnergy(-90.0f));
}

}  // namespace
