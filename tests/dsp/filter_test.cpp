// Filter runners: every type in one and two channels, block splits, saturation, decay, the moving
// averages and the DC remover.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/filter/filter.h"
#include "dsp/filter/filter_design.h"
#include "dsp/filter/filterf.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

// Zeroes a record, fills in coefficients for one type, then resets it. Tests overwrite
// coefficients on the result without another reset, because its history is still empty. A type
// without its own case gets only nb: type 2 takes it as the window length, and type 5 must be
// refused by the runner.
std::unique_ptr<KYZ_Filter_memory> MakeFilter(int type, int channels) {
  auto f = std::make_unique<KYZ_Filter_memory>();
  *f = KYZ_Filter_memory{};
  f->type = type;
  f->channels = channels;
  switch (type) {
    case -1: {
      f->nb = 31;
      for (int k = 0; k < 31; ++k) f->b[k] = 0.03f * std::cos(0.2f * k);
      break;
    }
    case 0: {
      f->nb = 3;
      f->na = 3;
      f->b[0] = 0.2f, f->b[1] = 0.3f, f->b[2] = 0.1f;
      f->a[0] = 1.0f, f->a[1] = -0.5f, f->a[2] = 0.2f;
      break;
    }
    case 1: {
      KYZ_ChebyII_Lowpassc(8, f->b, f->a, 0.093f, 0.1f, 60.0f);
      f->sections = 4;
      f->sectionOrder = 2;
      break;
    }
    default:
      f->nb = 9;
      break;
  }
  KYZ_FilterReset_API(f.get());
  return f;
}

}  // namespace

TEST(FilterRunner, TwoBlocksOfAnyLengthsEqualOneForEveryType) {
  const auto x = RandomSamples(2 * 2500, 3, 12000);
  for (int channels : {1, 2}) {
    for (int type : {-1, 0, 1, 2}) {
      if (channels == 2 && type == 2) continue;  // the moving average is mono only
      auto whole = MakeFilter(type, channels);
      auto parts = MakeFilter(type, channels);
      const int n = 2500 * channels;  // more than one working block
      std::vector<int16_t> one(n), two(n);
      KYZ_FilterRun_API(whole.get(), x.data(), n, one.data());
      // The cut is counted in frames, 137 samples in mono and 274 in stereo. A cut inside a
      // left/right pair would lose a sample, since the runner ignores a trailing half frame.
      const int first = 137 * channels;
      KYZ_FilterRun_API(parts.get(), x.data(), first, two.data());
      KYZ_FilterRun_API(parts.get(), x.data() + first, n - first, two.data() + first);
      EXPECT_EQ(one, two) << "type " << type << " channels " << channels;
      // In place gives the same too.
      auto inPlace = MakeFilter(type, channels);
      std::vector<int16_t> buf(x.begin(), x.begin() + n);
      KYZ_FilterRun_API(inPlace.get(), buf.data(), n, buf.data());
      EXPECT_EQ(buf, one) << "type " << type << " channels " << channels;
    }
  }
}

TEST(FilterRunner, FirDelayCarriesAcrossBlocks) {
  auto f = MakeFilter(-1, 1);
  // nb = 2 shuts out the 29 cosine taps still in b, leaving a delay of one sample. The first block
  // 5, 6, 7 gives 0, 5, 6; the held 7 must open the second block, which gives 7, 8.
  f->nb = 2;
  f->b[0] = 0, f->b[1] = 1;
  const int16_t a[3] = {5, 6, 7}, b[2] = {8, 9};
  int16_t out[3];
  KYZ_FilterRun_API(f.get(), a, 3, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 6);
  KYZ_FilterRun_API(f.get(), b, 2, out);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 8);
}

TEST(FilterRunner, MovingAverageAndSaturation) {
  auto f = MakeFilter(2, 1);
  f->nb = 4;
  const std::vector<int16_t> k(6, 1000);
  std::vector<int16_t> out(6);
  KYZ_FilterRun_API(f.get(), k.data(), 6, out.data());
  // The sum is divided by the full length from the first sample on, with zeros as the missing
  // history: 1000 / 4 = 250, 2000 / 4 = 500, up to 1000 once four samples are in.
  EXPECT_EQ(out, (std::vector<int16_t>{250, 500, 750, 1000, 1000, 1000}));

  auto s = MakeFilter(1, 1);
  s->sections = 1;
  // A single section with b[0] = 4 is a plain gain, so 40000 and -40000 must clamp to the 16-bit
  // limits and not wrap.
  s->b[0] = 4, s->b[1] = 0, s->b[2] = 0;
  s->a[0] = 1, s->a[1] = 0, s->a[2] = 0;
  const int16_t in[2] = {10000, -10000};
  int16_t sat[2];
  KYZ_FilterRun_API(s.get(), in, 2, sat);
  EXPECT_EQ(sat[0], 32767);
  EXPECT_EQ(sat[1], -32768);
  // Fourth-order sections: the same gain section written in five coefficients.
  s->sectionOrder = 4;
  // All delayed coefficients are zero, so samples kept from the run with gain 4 cannot reach the
  // output and no reset is needed: 2 * 10000 = 20000.
  s->b[0] = 2, s->b[1] = s->b[2] = s->b[3] = s->b[4] = 0;
  s->a[0] = 1, s->a[1] = s->a[2] = s->a[3] = s->a[4] = 0;
  KYZ_FilterRun_API(s.get(), in, 2, sat);
  EXPECT_EQ(sat[0], 20000);
  s->sectionOrder = 3;  // unsupported: samples unchanged
  KYZ_FilterRun_API(s.get(), in, 2, sat);
  EXPECT_EQ(sat[0], 10000);
}

TEST(FilterRunner, RecursiveDecaySettlesAtExactZero) {
  auto f = MakeFilter(0, 1);
  f->nb = 1, f->na = 2;
  f->b[0] = 1.0f;
  // The filter is y[n] = x[n] + 0.5 * y[n-1], so the impulse halves with each sample. The last of
  // 64 outputs would be 1000 / 2^63, about 1e-16; without the cut to zero, silence would keep
  // feeding ever smaller values back.
  f->a[1] = -0.5f;
  std::vector<int16_t> in(64, 0), out(64);
  in[0] = 1000;
  // After 20 samples the output (1000 / 2^19) is still carried to the next block...
  KYZ_FilterRun_API(f.get(), in.data(), 20, out.data());
  EXPECT_GT(f->ch1.yHist[0], 0.0f);
  // ...after 64 it is below 1e-6 and carried as exactly 0.
  KYZ_FilterReset_API(f.get());
  KYZ_FilterRun_API(f.get(), in.data(), 64, out.data());
  EXPECT_EQ(f->ch1.yHist[0], 0.0f);
}

TEST(FilterRunner, StereoOddCountAndUnsupportedSettings) {
  auto f = MakeFilter(0, 2);
  const int16_t in[5] = {100, 200, 300, 400, 500};
  int16_t out[5] = {0, 0, 0, 0, -7};
  // Five samples are two frames and one left over, which is neither filtered nor copied, so the -7
  // in out[4] survives.
  KYZ_FilterRun_API(f.get(), in, 5, out);
  EXPECT_EQ(out[4], -7);
  EXPECT_NE(out[0], 0);
  f->channels = 3;
  // This marker serves all three refusals below: three channels, a stereo moving average and type
  // 5.
  out[0] = -7;
  KYZ_FilterRun_API(f.get(), in, 4, out);
  EXPECT_EQ(out[0], -7);
  auto ma = MakeFilter(2, 2);
  KYZ_FilterRun_API(ma.get(), in, 4, out);
  EXPECT_EQ(out[0], -7);
  auto bad = MakeFilter(5, 1);
  KYZ_FilterRun_API(bad.get(), in, 4, out);
  EXPECT_EQ(out[0], -7);
}

TEST(FilterRunner, CalcuFromSectionTable) {
  auto f = MakeFilter(1, 1);
  // Two sections: unit gains except an output gain of 0.5.
  const float num[13] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0.5f};
  const float den[13] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  KYZ_FilterCalcu_API_FromMatlabTable(f.get(), num, den, 3, 1);
  EXPECT_EQ(f->nb, 4);
  EXPECT_EQ(f->sections, 2);
  EXPECT_EQ(f->sectionOrder, 2);
  // The closing 0.5 of num lands in b[3], the first of the second section's three numerator
  // values, so the cascade turns 1000 into 500.
  EXPECT_EQ(f->b[3], 0.5f);
  const int16_t in[1] = {1000};
  int16_t out[1];
  KYZ_FilterRun_API(f.get(), in, 1, out);
  EXPECT_EQ(out[0], 500);
  KYZ_FilterCalcu_API_FromMatlabTable(f.get(), num, den, 2, -1);
  EXPECT_EQ(f->type, -1);
  EXPECT_EQ(f->b[1], 0.0f);
  // The tables hold 13 values, so 700 has to be turned down before copying. nb still reads 3, one
  // more than the 2 passed in the call before.
  KYZ_FilterCalcu_API_FromMatlabTable(f.get(), num, den, 700, -1);
  EXPECT_EQ(f->nb, 3);
}

// Compares two calls with the same difference equation worked out in double from zero history.
// Sample 1000 opens the second call and needs the two inputs and two outputs before it, so lost
// history shows up there.
TEST(FloatFilter, RecursiveAndFirMatchADirectReferenceAcrossBlocks) {
  auto f = std::make_unique<KYZ_Filterf_memory>();
  *f = KYZ_Filterf_memory{};
  f->type = 0;
  f->nb = 3, f->na = 3;
  f->b[0] = 0.25, f->b[1] = 0.5, f->b[2] = 0.25;
  f->a[0] = 1, f->a[1] = -0.6, f->a[2] = 0.25;
  KYZ_FilterfReset_API(f.get());
  const auto x16 = RandomSamples(2300, 4, 10000);
  std::vector<float> out(2300);
  KYZ_FilterfRun_API_shortin(f.get(), x16.data(), 1000, out.data());
  KYZ_FilterfRun_API_shortin(f.get(), x16.data() + 1000, 1300, out.data() + 1000);
  double y1 = 0, y2 = 0;
  for (int i = 0; i < 2300; ++i) {
    const double x0 = x16[i], x1 = i > 0 ? x16[i - 1] : 0, x2 = i > 1 ? x16[i - 2] : 0;
    // Feedback is subtracted, so a[1] = -0.6 appears as + 0.6 * y1 and a[2] = 0.25 as - 0.25 * y2.
    const double y = 0.25 * x0 + 0.5 * x1 + 0.25 * x2 + 0.6 * y1 - 0.25 * y2;
    y2 = y1, y1 = y;
    ASSERT_NEAR(out[i], y, 1e-2) << i;
  }
  f->type = -1;
  KYZ_FilterfReset_API(f.get());
  std::vector<float> xf(x16.begin(), x16.begin() + 10), of(10);
  KYZ_FilterfRun_API(f.get(), xf.data(), 10, of.data());
  EXPECT_FLOAT_EQ(of[5], 0.25f * xf[5] + 0.5f * xf[4] + 0.25f * xf[3]);
  f->type = 3;
  of[0] = -1;
  KYZ_FilterfRun_API(f.get(), xf.data(), 10, of.data());
  EXPECT_EQ(of[0], -1);
}

TEST(MovingAverage, StandAloneFilterAndSum) {
  KYZ_shuzhiFilter_memory m{};
  m.length = 4;
  KYZ_shuzhiFilterCalcu_API(&m);
  KYZ_shuzhiFilterReset_API(&m);
  const std::vector<int16_t> k(5, 1000);
  std::vector<int16_t> out(5);
  KYZ_shuzhiFilterRun_API(&m, k.data(), 5, out.data());
  EXPECT_EQ(out, (std::vector<int16_t>{250, 500, 750, 1000, 1000}));
  // Pushes one 0 into the window of four and returns the undivided sum, 3 * 1000 + 0.
  EXPECT_EQ(KYZ_shuzhiFilterRun_API_inonesampleoutsum(&m, 0), 3000);
  m.length = 1000;  // beyond the ring: taken as its capacity
  KYZ_shuzhiFilterCalcu_API(&m);
  EXPECT_FLOAT_EQ(m.invLength, 1.0f / 256);
}

TEST(DcRemover, ConvergesAndSkipsEmptyBlocks) {
  KYZ_DCC_memory d{};
  d.channels = 1;
  d.sampleRate = 16000;
  KYZ_DCCCalcu_API(&d);
  KYZ_DCCReset_API(&d);
  EXPECT_EQ(d.frameLength, 320);
  const std::vector<int16_t> k(320, 1000);
  std::vector<int16_t> out(320);
  // These values fit an estimate that moves 15 percent of the way to the block mean and is then
  // subtracted from the whole block: 150 leaves 850, 277.5 leaves 722.5 and 385.875 leaves
  // 614.125, each truncated.
  const int16_t want[3] = {850, 722, 614};
  for (int b = 0; b < 3; ++b) {
    KYZ_DCCRun_API(&d, k.data(), 320, out.data());
    EXPECT_EQ(out[0], want[b]);
    EXPECT_EQ(out[319], want[b]);
  }
  const float dc = d.dc[0];
  // An empty block has no mean, so the estimate must stay exactly as it was.
  KYZ_DCCRun_API(&d, k.data(), 0, out.data());
  EXPECT_EQ(d.dc[0], dc);
  d.channels = 2;
  d.dc[0] = d.dc[1] = 0;
  // Each channel keeps its own estimate, here 150 and -150. Two frames move it as far as 320
  // samples did above, and the unpaired 77 leaves so[4] at 5.
  const int16_t st[5] = {1000, -1000, 1000, -1000, 77};
  int16_t so[5] = {0, 0, 0, 0, 5};
  KYZ_DCCRun_API(&d, st, 5, so);
  EXPECT_EQ(so[0], 850);
  EXPECT_EQ(so[1], -850);
  EXPECT_EQ(so[4], 5);
  KYZ_DCCRun_API(&d, st, 1, so);  // no whole frame
  EXPECT_EQ(so[0], 850);
}
