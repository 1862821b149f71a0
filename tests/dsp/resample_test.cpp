// Integer-ratio resampler: ratio reduction, variant choice, the linear grid, the band-limited variants'
// quality, stereo, streaming across blocks and the no-variant case.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/resample/integer_resample.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

// The record is zeroed first, so history and variant start from a known state. The settings have
// to be in place before Init, which derives the ratio and the variant from them.
std::unique_ptr<KYZ_Resample_memory> Make(int in, int out, int quality, int order = 16, int channels = 1,
                                          int fast = 0) {
  auto r = std::make_unique<KYZ_Resample_memory>();
  *r = KYZ_Resample_memory{};
  r->inRate = in;
  r->outRate = out;
  r->quality = quality;
  r->filterOrder = order;
  r->channels = channels;
  r->fastDecimate = fast;
  KYZ_ResampleInit_API(r.get());
  return r;
}

std::vector<int16_t> Convert(KYZ_Resample_memory* r, const std::vector<int16_t>& in, int block) {
  std::vector<int16_t> out;
  // Room for one block's output plus a few spare values: 77 inputs at 160/441 give 27 + 8 = 35.
  // The ratio is read from the record, so r must already have gone through Init.
  std::vector<int16_t> buf(static_cast<size_t>(block) * r->up / r->down + 8);
  for (size_t done = 0; done < in.size(); done += block) {
    // The last block may be shorter: 500 samples in blocks of 160 end with one of 20.
    const int n = static_cast<int>(std::min<size_t>(block, in.size() - done));
    int count = -1;
    KYZ_ResampleRun_API(r, in.data() + done, n, buf.data(), &count);
    out.insert(out.end(), buf.begin(), buf.begin() + count);
  }
  return out;
}

// Level (dB) of a tone of the given frequency in x, against full scale, by projection.
double ToneDb(const std::vector<int16_t>& x, double freq, double rate, size_t from) {
  double s = 0, c = 0;
  for (size_t i = from; i < x.size(); ++i) {
    s += x[i] * std::sin(2 * M_PI * freq * i / rate);
    c += x[i] * std::cos(2 * M_PI * freq * i / rate);
  }
  // The factor 2 makes up for the mean of a squared sine being one half. The 1e-12 below keeps the
  // logarithm finite for silence, at -240 dB.
  const double amplitude = 2 * std::hypot(s, c) / (x.size() - from);
  return 20 * std::log10(amplitude / 32768 + 1e-12);
}

}  // namespace

TEST(IntegerResample, RatioAndLinearGrid) {
  auto r = Make(16000, 5535, 5);
  // The rates share the divisor 5: 5535 / 5 = 1107 and 16000 / 5 = 3200.
  EXPECT_EQ(r->up, 1107);
  EXPECT_EQ(r->down, 3200);
  EXPECT_EQ(r->variant, KYZ_D_ID_Linear);
  std::vector<int16_t> ramp(400);
  for (int j = 0; j < 400; ++j) ramp[j] = static_cast<int16_t>(10 * j);
  std::vector<int16_t> out(200);
  int count = 0;
  KYZ_ResampleRun_API(r.get(), ramp.data(), 400, out.data(), &count);
  // The condition k * 3200 / 1107 < 400 gives k <= 138, so with k = 0 there are 139 outputs.
  EXPECT_EQ(count, 139);  // outputs at positions k*M/L - 1 below 399
  // Output 0 lies at position -1, before the first input, and so reads the zeroed history.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], static_cast<int16_t>(10 * (3200.0f / 1107.0f - 1)));
  // Conversion to 16 bits drops the fraction, so an output may lie almost 1 below the exact ramp;
  // the tolerance allows for that.
  for (int k = 2; k < count; ++k) EXPECT_NEAR(out[k], 10 * (k * 3200.0 / 1107 - 1), 1.01) << k;
}

TEST(IntegerResample, VariantChoice) {
  struct Case {
    int in, out, quality, fast;
    KYZ_ResampleVariant want;
  };
  // The first two rows differ only in the fast flag, so they show what it changes. The other rows
  // vary quality and direction, with whole-number ratios as well as 2:3 and 3:2.
  const Case cases[] = {
      {48000, 8000, 0, 0, KYZ_D_Shannon},    {48000, 8000, 0, 1, KYZ_DD_Resample},
      {8000, 16000, 0, 0, KYZ_I_Shannon},    {16000, 24000, 0, 0, KYZ_I_D_Shannon},
      {24000, 16000, 0, 0, KYZ_I_D_Shannon}, {8000, 16000, 1, 0, KYZ_I_D_Linear},
      {16000, 8000, 2, 0, KYZ_D_I_Linear},   {16000, 24000, 2, 0, KYZ_I_D_Linear},
      {24000, 16000, 1, 0, KYZ_D_I_Linear},  {8000, 16000, 3, 0, KYZ_D_ID_Linear},
      {16000, 8000, 3, 0, KYZ_D_I_Linear},   {16000, 24000, 3, 0, KYZ_D_ID_Linear},
      {24000, 16000, 3, 0, KYZ_D_I_Linear},  {8000, 16000, 4, 0, KYZ_I_D_Linear},
      {16000, 8000, 4, 0, KYZ_D_ID_Linear},  {16000, 24000, 4, 0, KYZ_I_D_Linear},
      {24000, 16000, 4, 0, KYZ_D_ID_Linear}, {44100, 16000, 5, 0, KYZ_D_ID_Linear},
  };
  for (const Case& c : cases) {
    auto r = Make(c.in, c.out, c.quality, 16, 1, c.fast);
    EXPECT_EQ(r->variant, c.want) << c.in << " -> " << c.out << " quality " << c.quality;
  }
  // Above 5 keeps the choice made before.
  auto r = Make(16000, 8000, 2);
  r->quality = 9;
  r->outRate = 32000;
  // The ratio is still recomputed, from 1/2 to 2/1, while the variant stays as it was; an
  // out-of-range quality does not stop the whole call.
  KYZ_ResampleCalcu_API(r.get());
  EXPECT_EQ(r->variant, KYZ_D_I_Linear);
  EXPECT_EQ(r->up, 2);
}

// At a ratio of 1/1 the linear grid position k - 1 falls exactly on the previous input, so the
// output is the input one sample late with no rounding, and exact comparison is possible.
TEST(IntegerResample, EqualRatesDelayByOneSample) {
  for (int quality : {1, 3, 5, 0}) {
    auto r = Make(16000, 16000, quality);
    const auto x = RandomSamples(500, 8);
    const auto y = Convert(r.get(), x, 160);
    ASSERT_EQ(y.size(), x.size()) << quality;
    if (quality == 0) continue;  // the zero-stuffing variant passes the input straight through
    EXPECT_EQ(y[0], 0) << quality;
    for (size_t i = 1; i < x.size(); ++i) ASSERT_EQ(y[i], x[i - 1]) << quality << " " << i;
  }
}

TEST(IntegerResample, LimitsAndMissingVariant) {
  auto r = Make(16000, 8000, 5);
  // 44101 and 44100 have no common divisor, so the reduced ratio is too large. Calcu stops and the
  // earlier 1/2 stays in the record.
  r->outRate = 44101;
  r->inRate = 44100;
  KYZ_ResampleCalcu_API(r.get());
  EXPECT_EQ(r->up, 1);
  EXPECT_EQ(r->down, 2);
  r->outRate = 8000;
  r->inRate = 16000;
  // Quality 2 at these rates would choose KYZ_D_I_Linear with an order of 16. With order 81 the
  // variant remains the one that quality 5 chose in Make.
  r->filterOrder = 81;
  r->quality = 2;
  KYZ_ResampleCalcu_API(r.get());
  EXPECT_EQ(r->variant, KYZ_D_ID_Linear);

  // Never a chosen variant: a fresh record with quality above 5, and one whose only Calcu stopped.
  for (int fresh : {0, 1}) {
    auto f = std::make_unique<KYZ_Resample_memory>();
    *f = KYZ_Resample_memory{};
    f->inRate = 16000;
    f->outRate = fresh ? 44101 : 8000;
    f->quality = fresh ? 2 : 7;
    f->channels = 1;
    KYZ_ResampleInit_API(f.get());
    const auto x = RandomSamples(160, 1);
    // The 5 in the output and the 99 in the count are markers: Run has to write the count as 0 and
    // leave the samples alone.
    std::vector<int16_t> out(200, 5);
    int count = 99;
    KYZ_ResampleRun_API(f.get(), x.data(), 160, out.data(), &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out[0], 5);
  }
  auto bad = Make(16000, 8000, 5, 16, 3);
  const auto x = RandomSamples(160, 1);
  std::vector<int16_t> out(200);
  int count = 9;
  KYZ_ResampleRun_API(bad.get(), x.data(), 160, out.data(), &count);
  EXPECT_EQ(count, 0);
}

TEST(IntegerResample, StereoHalvesInterleaved) {
  auto r = Make(16000, 8000, 5, 16, 2);
  std::vector<int16_t> in(320);
  for (int f = 0; f < 160; ++f) {
    in[2 * f] = static_cast<int16_t>(f);
    in[2 * f + 1] = static_cast<int16_t>(-f);
  }
  std::vector<int16_t> out(200);
  int count = 0;
  KYZ_ResampleRun_API(r.get(), in.data(), 320, out.data(), &count);
  // Lengths and counts are in values, not frames: 320 values are 160 stereo frames, halved to 80
  // frames or 160 values.
  EXPECT_EQ(count, 160);
  for (int f = 1; f < 80; ++f) {
    // Output frame f lies at input position 2 * f - 1, so frame 1 reads input frame 1. Frame 0
    // reads the history and is skipped. Opposite signs on the two channels would reveal any mixing
    // between them.
    EXPECT_EQ(out[2 * f], 2 * f - 1) << f;
    EXPECT_EQ(out[2 * f + 1], -(2 * f - 1)) << f;
  }
}

TEST(IntegerResample, FilteredVariantsKeepTheBandAndRejectAliases) {
  struct Case {
    int in, out, quality;
  };
  const Case cases[] = {{16000, 8000, 2},  {16000, 8000, 0},  {8000, 16000, 1}, {8000, 16000, 0},
                        {16000, 24000, 0}, {48000, 16000, 2}, {16000, 48000, 4}};
  for (const Case& c : cases) {
    const int lower = std::min(c.in, c.out);
    auto r = Make(c.in, c.out, c.quality);
    const auto pass = Convert(r.get(), Tone(c.in, 1000, c.in, 16384), 160);
    // An amplitude of 16384 is half of full scale, which is -6.02 dB, so the passband gain must be
    // close to 1.
    EXPECT_NEAR(ToneDb(pass, 1000, c.out, c.out / 10), -6.02, 0.5)
        << c.in << "->" << c.out << " q" << c.quality;
    // A second resampler is used so that no history of the passband tone reaches the stopband
    // measurement.
    auto s = Make(c.in, c.out, c.quality);
    // A tone above the lower rate's Nyquist frequency, from whichever side it comes.
    const double alias = 0.75 * lower;
    const auto high = Convert(s.get(), Tone(c.in, alias, c.in, 16384), 160);
    // Going down from 16000 to 8000, the tone at 6000 Hz would fold to 8000 - 6000 = 2000 Hz.
    // Going up from 8000 to 16000, the input samples are those of a 2000 Hz tone, and its image at
    // 6000 Hz is what the filter must remove.
    const double image = c.out > c.in ? alias : lower - alias;
    const double at = c.out > c.in ? alias : image;
    EXPECT_LT(ToneDb(high, at, c.out, c.out / 10), -60.0) << c.in << "->" << c.out << " q" << c.quality;
  }
}

TEST(IntegerResample, BlocksOfAnyLengthContinueOneAnother) {
  const auto x = RandomSamples(6000, 2);
  for (int quality = 0; quality <= 5; ++quality) {
    for (auto [in, out] :
         {std::pair{16000, 8000}, std::pair{8000, 16000}, std::pair{16000, 24000}, std::pair{44100, 16000}}) {
      auto one = Make(in, out, quality);
      auto parts = Make(in, out, quality);
      const auto whole = Convert(one.get(), x, 6000);
      // 77 is odd and no multiple of the input step of these ratios, so blocks end in the middle
      // of a cycle. Equality then requires the phase and the filter history to be carried from
      // call to call.
      const auto split = Convert(parts.get(), x, 77);
      EXPECT_EQ(whole, split) << in << "->" << out << " q" << quality;
    }
  }
}

TEST(IntegerResample, HelpersAndTheFixedPointCascade) {
  EXPECT_EQ(KYZ_Gcd(48000, 44100), 300);
  EXPECT_EQ(KYZ_Gcd(7, 0), 7);
  int32_t step[4];
  float a[4], b[4];
  KYZ_CalcuLinearParameter2(3, 4, step, a, b);
  EXPECT_EQ(step[0], 0);
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_EQ(b[0], 0.0f);
  EXPECT_FLOAT_EQ(a[1], 0.75f);
  EXPECT_EQ(step[2], 1);  // t = 1.5
  // Gain sections: with in != out each section filters the input, with in == out they chain.
  const float gb[6] = {2, 0, 0, 3, 0, 0}, ga[6] = {1, 0, 0, 1, 0, 0};
  float hx[6] = {}, hy[6] = {};
  const int16_t in[2] = {100, -100};
  int16_t out[2];
  KYZ_filtercfix(gb, ga, 2, 2, in, out, 2, hx, hy);
  // With separate buffers the last section's result remains, 100 * 3 = 300. In place, the second
  // section sees the first one's output: 100 * 2 * 3 = 600.
  EXPECT_EQ(out[0], 300);
  int16_t chained[2] = {100, -100};
  KYZ_filtercfix(gb, ga, 2, 2, chained, chained, 2, hx, hy);
  EXPECT_EQ(chained[0], 600);
  float fx[2] = {1, 2};
  KYZ_filterc(gb, ga, 2, 2, fx, 2, hx, hy);
  EXPECT_EQ(fx[1], 12.0f);
}
