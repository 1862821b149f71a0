// The long FIR engine: FFT convolution against numpy.convolve (max error 2 LSB of 16 bits after the
// stated delay), channel routing of the stereo modes, crossfades, the FFT size limit, and the direct
// forms against numpy and the short filter record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/filter/filter.h"
#include "dsp/longfir/filter_longfir.h"
#include "dsp/support/oracle.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

constexpr int kBlock = 480;
constexpr int kToleranceLsb = 2;

std::unique_ptr<KYZ_Filterlongfir_memory> Fresh(int channels, int mode) {
  auto f = std::make_unique<KYZ_Filterlongfir_memory>();
  KYZ_FilterlongfirReset_API(f.get());
  f->channels = channels;
  f->mode = mode;
  return f;
}

void SetResponse(float* b, int32_t* nb, const std::vector<double>& r) {
  for (size_t i = 0; i < r.size(); ++i) b[i] = static_cast<float>(r[i]);
  *nb = static_cast<int32_t>(r.size());
}

// Runs the input in blocks of kBlock samples; out holds outPerIn output samples per input sample.
std::vector<int16_t> Filter(KYZ_Filterlongfir_memory* f, const std::vector<int16_t>& in, int outPerIn = 1) {
  std::vector<int16_t> out(in.size() * outPerIn);
  for (size_t i = 0; i < in.size(); i += kBlock) {
    const int n = static_cast<int>(std::min<size_t>(kBlock, in.size() - i));
    KYZ_FilterlongfirRun_API(f, in.data() + i, n, out.data() + i * outPerIn);
  }
  return out;
}

std::vector<double> Channel(const std::vector<int16_t>& v, int ch, int channels) {
  std::vector<double> c;
  for (size_t i = ch; i < v.size(); i += channels) c.push_back(v[i]);
  return c;
}

// Largest difference between got and the reference delayed by `delay` samples, as 16-bit output
// (truncated toward zero, saturated); the first `delay` outputs must be silent.
int DelayedError(const std::vector<double>& got, const std::vector<double>& ref, int delay) {
  int worst = 0;
  for (size_t k = 0; k < got.size(); ++k) {
    double want = 0.0;
    if (static_cast<int>(k) >= delay) want = ref[k - delay];
    want = std::clamp(std::trunc(want), -32768.0, 32767.0);
    worst = std::max(worst, static_cast<int>(std::fabs(got[k] - want)));
  }
  return worst;
}

OracleJob Convolve(const std::vector<double>& x, const std::vector<double>& b) {
  OracleJob job{"convolve", {double(x.size())}, x};
  job.input.insert(job.input.end(), b.begin(), b.end());
  return job;
}

}  // namespace

// Mono -2: the convolution with b1, delayed by the hop fftSize - L + 1 of the primed first block.
TEST(FilterLongfir, MonoFftEqualsConvolutionDelayedByTheHop) {
  std::vector<OracleJob> jobs;
  std::vector<std::vector<double>> responses;
  const auto x = RandomSamples(40 * kBlock, 11, 20000);
  for (int L : {3, 100, 257, 512}) {
    responses.push_back(RandomDoubles(L, 50 + L, 1.0 / std::sqrt(double(L))));
    jobs.push_back(Convolve(ToDoubles(x), responses.back()));
  }
  const auto want = RunOracle(jobs);
  for (size_t j = 0; j < responses.size(); ++j) {
    auto f = Fresh(1, -2);
    SetResponse(f->b1, &f->nb1, responses[j]);
    f->nb2 = 4000;  // a stale second length does not matter with one response
    KYZ_FilterlongfirCalcu_API_forFFT(f.get());
    const int L = static_cast<int>(responses[j].size());
    int size = 2;
    while (size < 2 * L) size *= 2;
    ASSERT_EQ(f->fftSize, size);
    ASSERT_EQ(f->hop, size - L + 1);
    const auto y = Filter(f.get(), x);
    EXPECT_LE(DelayedError(ToDoubles(y), want[j], f->hop), kToleranceLsb) << L;
  }
}

TEST(FilterLongfir, UnitResponseDelaysByTwoSamples) {
  auto f = Fresh(1, -2);
  f->b1[0] = 1.0f;
  f->nb1 = 1;
  KYZ_FilterlongfirCalcu_API_forFFT(f.get());
  EXPECT_EQ(f->fftSize, 2);
  EXPECT_EQ(f->hop, 2);
  const auto x = RandomSamples(3 * kBlock + 7, 12);
  const auto y = Filter(f.get(), x);
  EXPECT_EQ(y[0], 0);
  EXPECT_EQ(y[1], 0);
  for (size_t k = 2; k < y.size(); ++k) ASSERT_EQ(y[k], x[k - 2]) << k;
}

// Stereo -2: each channel through its own response; -5: one input through both; the delays are the
// hop in frames.
TEST(FilterLongfir, StereoFftModesRouteEachResponse) {
  const auto b1 = RandomDoubles(64, 1, 0.12), b2 = RandomDoubles(40, 2, 0.15);
  const auto left = RandomSamples(20 * kBlock, 3), right = RandomSamples(20 * kBlock, 4);
  std::vector<int16_t> stereo(2 * left.size());
  for (size_t i = 0; i < left.size(); ++i) {
    stereo[2 * i] = left[i];
    stereo[2 * i + 1] = right[i];
  }
  const auto want = RunOracle(
      {Convolve(ToDoubles(left), b1), Convolve(ToDoubles(right), b2), Convolve(ToDoubles(left), b2)});

  auto s = Fresh(2, -2);
  SetResponse(s->b1, &s->nb1, b1);
  SetResponse(s->b2, &s->nb2, b2);
  KYZ_FilterlongfirCalcu_API_forFFT(s.get());
  EXPECT_EQ(s->fftSize, 128);
  EXPECT_EQ(s->hop, 2 * (128 - 64 + 1));
  EXPECT_EQ(s->blockSamples, 256);
  const auto ys = Filter(s.get(), stereo);
  EXPECT_LE(DelayedError(Channel(ys, 0, 2), want[0], s->hop / 2), kToleranceLsb);
  EXPECT_LE(DelayedError(Channel(ys, 1, 2), want[1], s->hop / 2), kToleranceLsb);

  auto m = Fresh(1, -5);
  SetResponse(m->b1, &m->nb1, b1);
  SetResponse(m->b2, &m->nb2, b2);
  KYZ_FilterlongfirCalcu_API_forFFT(m.get());
  const auto ym = Filter(m.get(), left, 2);
  EXPECT_LE(DelayedError(Channel(ym, 0, 2), want[0], m->hop), kToleranceLsb);
  EXPECT_LE(DelayedError(Channel(ym, 1, 2), want[2], m->hop), kToleranceLsb);
}

TEST(FilterLongfir, ModeMinus4IgnoresTheSecondChannelAndMinus7CrossesThem) {
  const auto b = RandomDoubles(32, 5, 0.2);
  const auto sig = RandomSamples(12 * kBlock, 6);
  const auto noise = RandomSamples(12 * kBlock, 7);
  auto interleave = [](const std::vector<int16_t>& l, const std::vector<int16_t>& r) {
    std::vector<int16_t> v(2 * l.size());
    for (size_t i = 0; i < l.size(); ++i) {
      v[2 * i] = l[i];
      v[2 * i + 1] = r[i];
    }
    return v;
  };
  auto four = [&](const std::vector<int16_t>& second) {
    auto f = Fresh(2, -4);
    SetResponse(f->b1, &f->nb1, b);
    SetResponse(f->b2, &f->nb2, b);
    KYZ_FilterlongfirCalcu_API_forFFT(f.get());
    EXPECT_EQ(f->blockSamples, f->fftSize);
    return Filter(f.get(), interleave(sig, second));
  };
  const auto withNoise = four(noise);
  EXPECT_EQ(withNoise, four(std::vector<int16_t>(sig.size(), 0)));
  const auto want = RunOracle({Convolve(ToDoubles(sig), b)});
  EXPECT_LE(DelayedError(Channel(withNoise, 0, 2), want[0], 32 + 1), kToleranceLsb);  // hop/2 = 64 - 32 + 1
  EXPECT_LE(DelayedError(Channel(withNoise, 1, 2), want[0], 32 + 1), kToleranceLsb);

  auto seven = Fresh(2, -7);
  SetResponse(seven->b1, &seven->nb1, b);
  SetResponse(seven->b2, &seven->nb2, b);
  KYZ_FilterlongfirCalcu_API_forFFT(seven.get());
  const auto crossed = Filter(seven.get(), interleave(sig, std::vector<int16_t>(sig.size(), 0)));
  const auto first = Channel(crossed, 0, 2);
  const auto second = Channel(crossed, 1, 2);
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](double v) { return v == 0; }));
  EXPECT_LE(DelayedError(second, want[0], seven->hop / 2), kToleranceLsb);
  EXPECT_GT(*std::max_element(second.begin(), second.end()), 1000);
}

// Configuring the same length again blends the next block from the old to the new response, once.
TEST(FilterLongfir, SameLengthReconfigurationCrossfadesOnce) {
  auto f = Fresh(1, -5);
  f->nb1 = f->nb2 = 8;
  f->b1[0] = f->b2[0] = 1.0f;
  KYZ_FilterlongfirCalcu_API_forFFT(f.get());
  EXPECT_EQ(f->crossfade, 0);
  const int N = f->fftSize;  // 16, hop 9
  const std::vector<int16_t> dc(N * 40, 10000);
  std::vector<int16_t> out(2 * dc.size());
  KYZ_FilterlongfirRun_API(f.get(), dc.data(), 9 * 20, out.data());
  f->b1[0] = 0.5f;
  f->b2[0] = 0.25f;
  KYZ_FilterlongfirCalcu_API_forFFT(f.get());
  EXPECT_EQ(f->crossfade, 1);
  EXPECT_EQ(f->blockSamples, N);  // the FIFOs carry on
  const int queuedBefore = KYZ_queuehave_API(&f->outFifo);
  KYZ_FilterlongfirRun_API(f.get(), dc.data(), 9 * 3, out.data());
  EXPECT_EQ(f->crossfade, 0);
  // Output of the blended block: index i of the block weighs the new response by i/(N-1).
  // The call first returns what was queued before the change, then the blended block.
  const int oldFrames = queuedBefore / 2;
  for (int i = 0; i < 9; ++i) {
    const double w = (7.0 + i) / (N - 1);
    EXPECT_NEAR(out[2 * (oldFrames + i)], w * 5000 + (1 - w) * 10000, kToleranceLsb) << i;
    EXPECT_NEAR(out[2 * (oldFrames + i) + 1], w * 2500 + (1 - w) * 10000, kToleranceLsb) << i;
  }
  for (int i = 9; i < 27 - oldFrames; ++i) {
    EXPECT_NEAR(out[2 * (oldFrames + i)], 5000, kToleranceLsb) << i;
    EXPECT_NEAR(out[2 * (oldFrames + i) + 1], 2500, kToleranceLsb) << i;
  }

  // Another length restarts the FIFOs instead.
  f->nb1 = f->nb2 = 20;
  KYZ_FilterlongfirCalcu_API_forFFT(f.get());
  EXPECT_EQ(f->crossfade, 0);
  EXPECT_EQ(f->fftSize, 64);
  EXPECT_EQ(KYZ_queuehave_API(&f->inFifo), 64);
  EXPECT_EQ(KYZ_queuehave_API(&f->outFifo), 0);
}

// A response above 512 values needs an FFT above 1024 points: the engine passes its input through.
TEST(FilterLongfir, FftSizeAbove1024PassesThrough) {
  auto f = Fresh(1, -2);
  SetResponse(f->b1, &f->nb1, RandomDoubles(513, 9, 0.05));
  KYZ_FilterlongfirCalcu_API_forFFT(f.get());
  EXPECT_EQ(f->fftSize, 2048);
  const auto x = RandomSamples(4 * kBlock, 10);
  EXPECT_EQ(Filter(f.get(), x), x);
  auto inPlace = x;
  KYZ_FilterlongfirRun_API(f.get(), inPlace.data(), kBlock, inPlace.data());
  EXPECT_EQ(inPlace, x);

  auto m = Fresh(1, -5);
  m->nb1 = 600;
  m->nb2 = 3;
  KYZ_FilterlongfirCalcu_API_forFFT(m.get());
  const auto y = Filter(m.get(), x, 2);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(y[2 * i] == x[i] && y[2 * i + 1] == x[i]) << i;

  // Back to a usable length: the FIFOs restart primed with zeros.
  f->nb1 = 4;
  KYZ_FilterlongfirCalcu_API_forFFT(f.get());
  EXPECT_EQ(f->blockSamples, 8);
  // An FFT mode before any configuration passes through too.
  auto g = Fresh(1, -2);
  EXPECT_EQ(g->blockSamples, -12345);
  EXPECT_EQ(Filter(g.get(), x), x);
  g->nb1 = 0;
  KYZ_FilterlongfirCalcu_API_forFFT(g.get());
  EXPECT_EQ(Filter(g.get(), x), x);
}

// Direct FIR with a response far longer than the short filter record holds.
TEST(FilterLongfir, DirectFirEqualsConvolution) {
  const auto b = RandomDoubles(3000, 13, 0.01);
  const auto x = RandomSamples(8 * 1056 + 77, 14);
  const auto want = RunOracle({Convolve(ToDoubles(x), b)});
  auto f = Fresh(1, -1);
  SetResponse(f->b1, &f->nb1, b);
  std::vector<int16_t> y(x.size());
  KYZ_FilterlongfirRun_API(f.get(), x.data(), static_cast<int>(x.size()), y.data());  // longer than one block
  EXPECT_LE(DelayedError(ToDoubles(y), want[0], 0), 1);
}

// The short record's kinds run the same kernels.
TEST(FilterLongfir, RecursiveSectionsAndMovingAverageMatchTheFilterRecord) {
  const auto x = RandomSamples(3000, 15);
  struct Case {
    int type;
    int channels;
  };
  for (Case c : {Case{0, 1}, Case{0, 2}, Case{1, 1}, Case{1, 2}, Case{2, 1}, Case{-1, 2}}) {
    auto shortRec = std::make_unique<KYZ_Filter_memory>();
    KYZ_FilterReset_API(shortRec.get());
    auto f = Fresh(c.channels, c.type);
    const float b[6] = {0.2f, 0.3f, 0.2f, 0.5f, -0.1f, 0.05f};
    const float a[6] = {1.0f, -0.4f, 0.1f, 1.0f, 0.3f, 0.2f};
    for (int i = 0; i < 6; ++i) {
      shortRec->b[i] = f->b1[i] = b[i];
      shortRec->a[i] = f->a[i] = a[i];
    }
    shortRec->nb = f->nb1 = c.type == 2 ? 37 : 3;
    shortRec->na = f->na = 3;
    shortRec->sections = f->sections = 2;
    shortRec->sectionOrder = f->sectionOrder = 2;
    shortRec->channels = c.channels;
    shortRec->type = c.type;
    std::vector<int16_t> want(x.size()), got(x.size());
    KYZ_FilterRun_API(shortRec.get(), x.data(), static_cast<int>(x.size()), want.data());
    KYZ_FilterlongfirRun_API(f.get(), x.data(), static_cast<int>(x.size()), got.data());
    EXPECT_EQ(got, want) << c.type << "/" << c.channels;
  }
}

// -6 and -3 run b1 and b2; after the time-domain snapshot the next call blends old into new.
TEST(FilterLongfir, TwoFirModesAndTheirCrossfade) {
  auto f = Fresh(1, -6);
  f->nb1 = f->nb2 = 5;
  f->b1[0] = 1.0f;
  f->b2[4] = -0.5f;
  KYZ_FilterlongfirCalcu_APItime(f.get());
  EXPECT_EQ(f->crossfade, 0);
  const auto x = RandomSamples(960, 16);
  std::vector<int16_t> y(2 * x.size());
  KYZ_FilterlongfirRun_API(f.get(), x.data(), 960, y.data());
  for (int i = 4; i < 960; ++i) {
    ASSERT_EQ(y[2 * i], x[i]);
    ASSERT_EQ(y[2 * i + 1], static_cast<int16_t>(-0.5f * x[i - 4]));
  }
  KYZ_FilterlongfirCalcu_APItime(f.get());  // snapshot, then the new responses
  EXPECT_EQ(f->crossfade, 1);
  f->b1[0] = 0.0f;
  f->b1[2] = 1.0f;
  const std::vector<int16_t> dc(1000, 8000);
  std::vector<int16_t> z(2000);
  KYZ_FilterlongfirRun_API(f.get(), dc.data(), 1000, z.data());
  EXPECT_EQ(f->crossfade, 0);
  EXPECT_EQ(z[0], 8000);        // all old: b1 = {1}
  EXPECT_EQ(z[2 * 999], 8000);  // all new: b1 = {0, 0, 1}
  EXPECT_EQ(z[2 * 999 + 1], -4000);

  // Stereo -3: b1 on the left, b2 on the right.
  auto s = Fresh(2, -3);
  s->nb1 = s->nb2 = 2;
  s->b1[0] = 0.5f;
  s->b2[1] = 2.0f;
  std::vector<int16_t> st(2 * 500);
  for (int i = 0; i < 500; ++i) {
    st[2 * i] = static_cast<int16_t>(i * 10);
    st[2 * i + 1] = static_cast<int16_t>(i);
  }
  std::vector<int16_t> so(st.size());
  KYZ_FilterlongfirRun_API(s.get(), st.data(), 1000, so.data());
  for (int i = 1; i < 500; ++i) {
    ASSERT_EQ(so[2 * i], i * 5);
    ASSERT_EQ(so[2 * i + 1], 2 * (i - 1));
  }
}

TEST(FilterLongfir, ModesOutsideTheTableLeaveTheOutputAlone) {
  const auto x = RandomSamples(200, 17);
  for (auto [channels, mode] :
       {std::pair{1, -7}, {1, -4}, {1, -3}, {2, -6}, {2, -5}, {2, 2}, {1, 5}, {3, -1}}) {
    auto f = Fresh(channels, mode);
    f->nb1 = f->nb2 = 4;
    f->b1[0] = f->b2[0] = 1.0f;
    KYZ_FilterlongfirCalcu_API_forFFT(f.get());
    std::vector<int16_t> out(400, 1234);
    KYZ_FilterlongfirRun_API(f.get(), x.data(), 200, out.data());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 1234; }))
        << channels << "/" << mode;
  }
}
