// The dynamic range compressor: levels reached by sines in each region, the look-ahead delay, the
// copy mode, argument codes, and the plain record of the 3D renderer against the instance class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/drc/drc.h"
#include "dsp/drc/three_drc.h"
#include "dsp/support/signals.h"

namespace {

constexpr int kRate = 48000;
constexpr float kOutMax = 0.9999695f;

// The amplitude is linear, not in dB. At 1 kHz a period is 48 samples, so the crest falls on a
// sample and the measured peak is the true one.
std::vector<float> Sine(size_t n, double amplitude, double hz = 1000.0) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / kRate));
  return v;
}

// Skips the samples before from, where the gain is still settling. An all-zero range gives minus
// infinity, which fails the level checks instead of passing unnoticed.
double PeakDb(const std::vector<float>& v, size_t from) {
  float peak = 0;
  for (size_t i = from; i < v.size(); ++i) peak = std::max(peak, std::fabs(v[i]));
  return 20.0 * std::log10(peak);
}

// Owns one compressor handle from construction to destruction, so it must not be copied: both
// copies would free the same handle. Settings and signal history last between calls to Run, which
// is why tests wanting a clean start create a new one.
struct Drc {
  void* h = nullptr;
  Drc() { EXPECT_EQ(lib_drc_init(&h), 0); }
  ~Drc() { lib_drc_free(h); }
  // The input is interleaved and should hold whole frames. The library takes a frame count, hence
  // n / channels, while the offsets count single values.
  std::vector<float> Run(const std::vector<float>& in, int channels = 1) {
    std::vector<float> out(in.size());
    // In blocks of 20 ms, as the equaliser calls it.
    const int block = 960 * channels;
    for (size_t i = 0; i < in.size(); i += block) {
      // The last block may be shorter: the 64-sample impulse further down runs as a single block
      // of 64.
      const int n = static_cast<int>(std::min<size_t>(block, in.size() - i));
      EXPECT_EQ(lib_drc_proc_floatIO(h, in.data() + i, out.data() + i, n / channels, channels), 0);
    }
    return out;
  }
};

}  // namespace

// Default instance: limiter at -0.5 dB with +0.5 dB automatic make-up, unity between -90 and -20 dB.
TEST(Drc, DefaultBringsFullScaleToAbout0dBFSAndQuietSinesUpHalfADb) {
  Drc d;
  const auto loud = d.Run(Sine(kRate, 1.0));
  EXPECT_NEAR(PeakDb(loud, kRate / 2), 0.0, 0.3);

  // A new instance, so that no gain reduction from the loud sine carries over.
  Drc q;
  const auto in = Sine(2 * kRate, std::pow(10.0, -30.0 / 20.0));
  const auto out = q.Run(in);
  // -30 dB lies in the unity region, so only the make-up acts: 10^(0.5/20) is about 1.059.
  const double louder = std::pow(10.0, 0.5 / 20.0);
  for (size_t i = 3 * kRate / 2; i < in.size(); ++i) {
    // Near the zero crossings the ratio would divide by a tiny number and magnify rounding errors.
    if (std::fabs(in[i - 20]) < 0.01f) continue;
    ASSERT_NEAR(out[i] / in[i - 20], louder, 1e-3) << i;  // 20 frames late
  }
}

TEST(Drc, RatioTwoAboveMinus20HalvesTheExcess) {
  Drc d;
  EXPECT_EQ(lib_drc_set_drc_CR(d.h, 2.0f), 0);
  EXPECT_EQ(lib_drc_set_drc_CT(d.h, -20.0f), 0);
  // Moves the limiter above the signal. With the make-up fixed at 0 dB as well, only the
  // compressor changes the level: the input is 10 dB over the threshold, ratio 2 leaves 5 dB, and
  // -20 + 5 = -15.
  EXPECT_EQ(lib_drc_set_drc_LT(d.h, 10.0f), 0);
  EXPECT_EQ(lib_Set_DRC_M_gain(d.h, 0, 0.0f), 0);
  const auto out = d.Run(Sine(kRate, std::pow(10.0, -10.0 / 20.0)));
  EXPECT_NEAR(PeakDb(out, kRate / 2), -15.0, 0.3);
}

// The gain follows the louder channel and applies to both.
TEST(Drc, ChannelsAreLinked) {
  Drc d;
  std::vector<float> in(2 * kRate);
  const auto loud = Sine(kRate, 1.0);
  for (int i = 0; i < kRate; ++i) {
    // The left channel peaks at twice full scale and the right stays at a constant 0.01, which
    // would need no reduction of its own.
    in[2 * i] = 2.0f * loud[i];
    in[2 * i + 1] = 0.01f;
  }
  const auto out = d.Run(in, 2);
  // The quiet channel is pulled down by the loud one's limiting (2x over full scale: about -6 dB).
  EXPECT_LT(out[2 * (kRate - 1) + 1], 0.01f * 0.7f);
}

TEST(Drc, SixteenBitPathScalesBothWays) {
  Drc d;
  // The peak is about 32767 * 0.0316 = 1036, so after make-up about 1098 is expected. The margin
  // of 3 covers rounding to integers.
  const auto tone = dsp_test::Tone(kRate, 1000, kRate, 32767 * std::pow(10.0, -30.0 / 20.0));
  std::vector<int16_t> out(tone.size());
  for (size_t i = 0; i < tone.size(); i += 480) {
    ASSERT_EQ(lib_drc_proc(d.h, tone.data() + i, out.data() + i, 480, 1), 0);
  }
  const double louder = std::pow(10.0, 0.5 / 20.0);
  int16_t peakIn = 0, peakOut = 0;
  for (size_t i = kRate / 2; i < tone.size(); ++i) {
    peakIn = std::max<int16_t>(peakIn, tone[i]);
    peakOut = std::max<int16_t>(peakOut, out[i]);
  }
  EXPECT_NEAR(peakOut, peakIn * louder, 3.0);

  // Full-scale square: the outputs stay within 16 bits and reach the top.
  std::vector<int16_t> square(4800);
  // The index runs over interleaved values, so 24 of them are 12 stereo frames and both channels
  // of a frame always have the same sign.
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 24) % 2 ? -32768 : 32767;
  std::vector<int16_t> sq(square.size());
  ASSERT_EQ(lib_drc_proc(d.h, square.data(), sq.data(), 2400, 2), 0);
  EXPECT_GE(*std::max_element(sq.begin(), sq.end()), 32000);
}

TEST(Drc, NoOutputAboveTheTopOrBelowMinusOne) {
  Drc d;
  const auto noise = dsp_test::RandomDoubles(2 * kRate, 7, 4.0);
  std::vector<float> in(noise.begin(), noise.end());
  EXPECT_EQ(lib_drc_set_drc_LT(d.h, 10.0f), 0);  // leave the limiting to the final clamp
  // Both runs use the same instance, first as 96000 mono frames and then as 48000 stereo frames,
  // so the second starts from the state the first left behind.
  for (const auto& out : {d.Run(in), d.Run(in, 2)}) {
    EXPECT_LE(*std::max_element(out.begin(), out.end()), kOutMax);
    EXPECT_GE(*std::min_element(out.begin(), out.end()), -1.0f);
    // Reaching the bound exactly proves that the clamp was at work and that the noise was not
    // simply too quiet.
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), kOutMax);
  }
  CDrc c;
  EXPECT_EQ(c.hard_limiter(2.0f), kOutMax);
  EXPECT_EQ(c.hard_limiter(-2.0f), -1.0f);
  EXPECT_EQ(c.hard_limiter(0.25f), 0.25f);
  // NaN compares false with both bounds, so a plain pair of comparisons would let it through. It
  // has to become 0.
  EXPECT_EQ(c.hard_limiter(NAN), 0.0f);
}

TEST(Drc, FlagZeroCopiesAndLeavesASharedBufferAlone) {
  Drc d;
  EXPECT_EQ(lib_drc_set_drc_flag(d.h, 0), 0);
  EXPECT_EQ(lib_drc_get_drc_flag(d.h), 0);
  // The peak of 1.5 is over full scale on purpose: copy mode must neither clamp nor delay it.
  const auto in = Sine(1000, 1.5);
  std::vector<float> out(in.size(), 9.0f);
  EXPECT_EQ(lib_drc_proc_floatIO(d.h, in.data(), out.data(), 500, 2), 0);
  EXPECT_EQ(out, in);
  auto same = in;
  EXPECT_EQ(lib_drc_proc_floatIO(d.h, same.data(), same.data(), 1000, 1), 0);
  EXPECT_EQ(same, in);
  // A reset also brings the flag back to 1, so a caller who wants copy mode has to set it again
  // afterwards.
  EXPECT_EQ(lib_drc_reset(d.h), 0);
  EXPECT_EQ(lib_drc_get_drc_flag(d.h), 1);
}

TEST(Drc, DelaySizeOutsideOneTo100ChangesNothing) {
  Drc a, b;
  // Out-of-range sizes report success but are ignored. The proof is that a then gives exactly the
  // output of the untouched b.
  EXPECT_EQ(lib_Set_DRC_Delay_size(a.h, 0), 0);
  EXPECT_EQ(lib_Set_DRC_Delay_size(a.h, 101), 0);
  const auto in = Sine(4800, 0.3);
  EXPECT_EQ(a.Run(in), b.Run(in));

  Drc c;
  EXPECT_EQ(lib_Set_DRC_Delay_size(c.h, 5), 0);
  std::vector<float> impulse(64, 0.0f);
  impulse[0] = 0.01f;
  const auto out = c.Run(impulse);
  // The only non-zero output must be at index 5, so the set size is the delay in frames, with no
  // smearing around it.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i] != 0.0f, i == 5) << i;

  CDrc ring;
  uint16_t pos = 0;
  float line[3] = {};
  // The caller holds the line and its position. The first three calls return the initial zeros,
  // then each returns the value stored three calls earlier: 4.0 brings back 1.0.
  for (float v : {1.0f, 2.0f, 3.0f}) EXPECT_EQ(ring.delay_samples(v, &pos, 3, line), 0.0f);
  EXPECT_EQ(ring.delay_samples(4.0f, &pos, 3, line), 1.0f);
  EXPECT_EQ(ring.delay_samples(5.0f, &pos, 3, line), 2.0f);
}

TEST(Drc, ArgumentAndNullHandleCodes) {
  Drc d;
  // 96002 values hold 48001 stereo frames, so the buffers are large enough for every count tried
  // here.
  std::vector<float> f(96002);
  std::vector<int16_t> s(96002);
  // One frame over the limit, zero, a negative count and channel counts on both sides of 1 and 2.
  // The call after the loop shows that 48000 stereo frames are still accepted.
  for (auto [frames, channels] : {std::pair{48001, 1}, {0, 1}, {-1, 2}, {10, 0}, {10, 3}}) {
    EXPECT_EQ(lib_drc_proc_floatIO(d.h, f.data(), f.data(), frames, channels), -1003)
        << frames << "/" << channels;
    EXPECT_EQ(lib_drc_proc(d.h, s.data(), s.data(), frames, channels), -1003) << frames << "/" << channels;
  }
  EXPECT_EQ(lib_drc_proc_floatIO(d.h, f.data(), f.data(), 48000, 2), 0);
  EXPECT_EQ(lib_drc_proc_floatIO(d.h, nullptr, f.data(), 10, 1), -1003);
  EXPECT_EQ(lib_drc_proc(d.h, s.data(), nullptr, 10, 1), -1003);

  EXPECT_EQ(lib_drc_init(nullptr), -1001);
  // Each function answers a null handle with its own code, except that the two processing calls
  // share -1003.
  const struct {
    int got;
    int want;
  } cases[] = {
      {lib_drc_reset(nullptr), -1002},
      {lib_drc_proc(nullptr, s.data(), s.data(), 10, 1), -1003},
      {lib_drc_proc_floatIO(nullptr, f.data(), f.data(), 10, 1), -1003},
      {lib_drc_free(nullptr), -1004},
      {lib_drc_set_drc_LT(nullptr, 0), -1005},
      {lib_drc_set_drc_CT(nullptr, 0), -1006},
      {lib_drc_set_drc_ET(nullptr, 0), -1007},
      {lib_drc_set_drc_NT(nullptr, 0), -1008},
      {lib_drc_set_drc_CR(nullptr, 2), -1009},
      {lib_drc_set_drc_ER(nullptr, 2), -1010},
      {lib_Set_DRC_Attack_time(nullptr, 1), -1011},
      {lib_Set_DRC_Release_time(nullptr, 1), -1012},
      {lib_Set_DRC_Delay_size(nullptr, 5), -1013},
      {lib_Set_DRC_M_gain(nullptr, 0, 0), -1014},
      {lib_drc_set_sample_rate(nullptr, 16000), -1015},
      {lib_drc_set_drc_flag(nullptr, 1), -1016},
      {lib_drc_get_drc_flag(nullptr), -1017},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Values that would make the coefficients non-finite are refused with the setter's code and change
// nothing.
TEST(Drc, NonFiniteSettingsAreRefused) {
  Drc a, b;
  // A ratio of 0, a time of -1 and a rate of 0 are themselves finite, so checking only the
  // argument for NaN or infinity would not catch them.
  EXPECT_EQ(lib_drc_set_drc_CR(a.h, 0.0f), -1009);
  EXPECT_EQ(lib_drc_set_drc_ER(a.h, NAN), -1010);
  EXPECT_EQ(lib_Set_DRC_Attack_time(a.h, -1.0f), -1011);
  EXPECT_EQ(lib_Set_DRC_Release_time(a.h, INFINITY), -1012);
  EXPECT_EQ(lib_drc_set_sample_rate(a.h, 0), -1015);
  EXPECT_EQ(lib_drc_set_drc_LT(a.h, NAN), -1005);
  EXPECT_EQ(lib_Set_DRC_M_gain(a.h, 0, INFINITY), -1014);
  const auto in = Sine(9600, 1.2);
  // Exact equality with the untouched b shows that no refused value was partly stored.
  EXPECT_EQ(a.Run(in), b.Run(in));
}

// The renderer's record runs the same algorithm as the instance class configured alike.
TEST(ThreeDrc, RecordMatchesTheInstanceClass) {
  ThreeDrc_memory r;
  DRC_Init(&r);
  EXPECT_EQ(r.LT, -3.0f);
  EXPECT_EQ(r.CT, -10.0f);
  EXPECT_EQ(r.CR, 2.0f);
  EXPECT_EQ(r.delaySize, 10);
  EXPECT_EQ(r.sampleRate, 32000);
  EXPECT_EQ(r.makeupMode, 1);
  // The renderer's own settings: fixed 0 dB make-up at its rate.
  r.makeupMode = 0;
  r.makeupGain = 0.0f;
  r.sampleRate = kRate;
  // Comes after the fields are edited and has to keep them: the match below depends on the 0 dB
  // make-up and the new rate still being in place.
  DRC_Reset(&r);

  // No rate is set here, so the comparison also relies on the class starting at kRate, and on the
  // settings left alone having equal defaults on both sides.
  CDrc c;
  c.Set_DRC_LT(-3.0f);
  c.Set_DRC_CT(-10.0f);
  c.Set_DRC_CR(2.0f);
  c.Set_DRC_Delay_size(10);
  c.Set_DRC_M_gain(0, 0.0f);

  const auto noise = dsp_test::RandomDoubles(2 * 4800, 9, 1.5);
  std::vector<float> in(noise.begin(), noise.end());
  std::vector<float> viaRecord(in.size());
  // The last argument selects processing with 1 and plain copying with 0, as the second call below
  // does.
  ASSERT_EQ(lib_three_drc_proc_floatIO(&r, in.data(), viaRecord.data(), 4800, 2, 1), 0);
  for (int i = 0; i < 4800; ++i) {
    float y[2];
    // The class takes one stereo frame per call. Results are compared exactly, so both sides must
    // do the same arithmetic in the same order.
    c.DRC_Processor(&in[2 * i], y);
    ASSERT_EQ(y[0], viaRecord[2 * i]) << i;
    ASSERT_EQ(y[1], viaRecord[2 * i + 1]) << i;
  }

  std::vector<float> copy(in.size());
  EXPECT_EQ(lib_three_drc_proc_floatIO(&r, in.data(), copy.data(), 4800, 2, 0), 0);
  EXPECT_EQ(copy, in);
  EXPECT_EQ(lib_three_drc_proc_floatIO(nullptr, in.data(), copy.data(), 10, 2, 1), -1003);
  EXPECT_EQ(lib_three_drc_proc_floatIO(&r, in.data(), copy.data(), 48001, 1, 1), -1003);
  // A delay size written out of range runs as the nearest size instead of leaving the line.
  r.delaySize = 5000;
  // The positions are out of range too, so correcting the size alone would not be enough.
  r.delayPos[0] = r.delayPos[1] = 60000;
  EXPECT_EQ(lib_three_drc_proc_floatIO(&r, in.data(), copy.data(), 4800, 2, 1), 0);
  // Position 7 lies past the four slots, numbered 0 to 3. The call must bring it into range before
  // using it, and the cleared line then returns 0.
  uint16_t pos = 7;
  float line[4] = {};
  EXPECT_EQ(delay_samples(&pos, 4, line, 1.0f), 0.0f);
  EXPECT_EQ(hard_limiter(1.5f), kOutMax);
}
