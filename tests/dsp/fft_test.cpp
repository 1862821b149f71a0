// Transforms against numpy and scipy: double-precision handles and Ooura's package, the FFTPACK form,
// and the single-precision real FFT state with its converters.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/fft/ooura_fft.h"
#include "dsp/fft/pyxo_fft.h"
#include "dsp/fft/real_fft.h"
#include "dsp/fft/web_fft.h"
#include "dsp/support/oracle.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

constexpr double kDoubleTolerance = 1e-12;
// Also used for the FFTPACK form, although its interface passes doubles.
constexpr double kSingleTolerance = 1e-5;

// Both ends are included when they are powers of two: (2, 16) gives 2, 4, 8, 16. The start must be
// positive, since doubling 0 would never end the loop.
std::vector<int> PowersOfTwo(int from, int to) {
  std::vector<int> v;
  for (int n = from; n <= to; n *= 2) v.push_back(n);
  return v;
}

// The handle must have been opened for exactly x.size() points. The result holds n/2 + 1 pairs of
// real and imaginary parts, so two points give four doubles.
std::vector<double> Bins(pyxo_fft_handle* h, const std::vector<double>& x) {
  std::vector<double> X(2 * (x.size() / 2 + 1));
  pyxo_fft(h, x.data(), X.data());
  return X;
}

// The ordinary spectrum (n/2 + 1 interleaved bins) of a packed single-precision result.
std::vector<double> FromPacked(const std::vector<float>& a) {
  const size_t n = a.size();
  std::vector<double> X(2 * (n / 2 + 1), 0.0);
  // The first and last bins of a real signal have no imaginary part, so the packed form stores the
  // last one's real part in slot 1. It moves to X[n]; both imaginary parts keep the zero set
  // above.
  X[0] = a[0];
  X[n] = a[1];
  for (size_t k = 1; k < n / 2; ++k) {
    X[2 * k] = a[2 * k];
    // The packed form uses the positive exponent and numpy the negative one, so the sign is
    // flipped. For n = 2 the loop does not run, as there are no bins in between.
    X[2 * k + 1] = -a[2 * k + 1];
  }
  return X;
}

// The length of the first vector sets the range, so the second must be at least as long.
double MaxAbsDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

}  // namespace

TEST(PyxoFft, OpenRefusesOtherLengths) {
  EXPECT_EQ(pyxo_fft_open(480), nullptr);
  EXPECT_EQ(pyxo_fft_open(1000), nullptr);
  EXPECT_EQ(pyxo_fft_open(1), nullptr);
  EXPECT_EQ(pyxo_fft_open(0), nullptr);
  EXPECT_EQ(pyxo_fft_open(-4), nullptr);
  pyxo_fft_handle* h = pyxo_fft_open(512);
  ASSERT_NE(h, nullptr);
  // 512 / 2 + 1 bins.
  EXPECT_EQ(h->bins, 257);
  pyxo_fft_close(h);
  // This form takes lengths that are not powers of two, yet zero is still refused; the complex
  // form refuses 6 as well.
  EXPECT_EQ(pyxo_kft_open(0), nullptr);
  EXPECT_EQ(pyxo_cdft_open(6), nullptr);
  EXPECT_EQ(pyxo_cdft_open(0), nullptr);
  // The close functions accept null, so a caller may close the result of a failed open.
  pyxo_fft_close(nullptr);
  pyxo_kft_close(nullptr);
  pyxo_cdft_close(nullptr);
  kiss_drft_clear(nullptr);
}

TEST(PyxoFft, KnownSpectra) {
  pyxo_fft_handle* two = pyxo_fft_open(2);
  const auto t = Bins(two, {3.0, 5.0});
  // Two points need only the sum 3 + 5 and the difference 3 - 5, which are exact, so no tolerance
  // is needed.
  EXPECT_EQ(t, (std::vector<double>{8.0, 0.0, -2.0, 0.0}));
  pyxo_fft_close(two);

  const int n = 64;
  pyxo_fft_handle* h = pyxo_fft_open(n);
  std::vector<double> impulse(n, 0.0);
  // A unit impulse at index 0 has the value 1 in every bin.
  impulse[0] = 1.0;
  const auto flat = Bins(h, impulse);
  for (int k = 0; k <= n / 2; ++k) {
    EXPECT_NEAR(flat[2 * k], 1.0, 1e-15);
    EXPECT_NEAR(flat[2 * k + 1], 0.0, 1e-15);
  }
  std::vector<double> c(n), s(n);
  for (int j = 0; j < n; ++j) {
    // Three whole periods fit in 64 samples, so the energy falls in bin 3 alone: 32 in the real
    // part for the cosine and -32 in the imaginary part for the sine, the sign that a negative
    // exponent gives.
    c[j] = std::cos(2 * M_PI * 3 * j / n);
    s[j] = std::sin(2 * M_PI * 3 * j / n);
  }
  const auto C = Bins(h, c);
  const auto S = Bins(h, s);
  for (int k = 0; k <= n / 2; ++k) {
    EXPECT_NEAR(C[2 * k], k == 3 ? n / 2.0 : 0.0, 1e-12) << k;
    EXPECT_NEAR(C[2 * k + 1], 0.0, 1e-12) << k;
    EXPECT_NEAR(S[2 * k], 0.0, 1e-12) << k;
    EXPECT_NEAR(S[2 * k + 1], k == 3 ? -n / 2.0 : 0.0, 1e-12) << k;
  }
  // The imaginary parts of the real bins are ignored by the inverse.
  auto X = C;
  // X[1] and X[65] are the imaginary slots of bins 0 and 32. Filling them with large values would
  // spoil the output if the inverse read them.
  X[1] = 123.0;
  X[n + 1] = -77.0;
  std::vector<double> y(n);
  pyxo_ifft(h, X.data(), y.data());
  // The samples come back without further scaling, so the inverse applies the factor 1/n itself.
  EXPECT_LT(MaxAbsDiff(y, c), 1e-14);
  pyxo_fft_close(h);
}

TEST(PyxoFft, AgreesWithNumpyForEveryPowerOfTwo) {
  std::vector<OracleJob> jobs;
  const auto lengths = PowersOfTwo(2, 4096);
  for (int n : lengths) jobs.push_back({"rfft", {}, RandomDoubles(n, n)});
  // The jobs go out in one call and the results are matched by index, so the order of jobs must
  // follow the order of lengths.
  const auto want = RunOracle(jobs);
  // An ASSERT, because the loop below indexes the results and must not start if some are absent.
  ASSERT_EQ(want.size(), jobs.size());
  for (size_t i = 0; i < lengths.size(); ++i) {
    const int n = lengths[i];
    pyxo_fft_handle* h = pyxo_fft_open(n);
    ASSERT_NE(h, nullptr);
    const auto X = Bins(h, jobs[i].input);
    EXPECT_LT(RelativeError(X, want[i]), kDoubleTolerance) << n;
    std::vector<double> y(n);
    pyxo_ifft(h, X.data(), y.data());
    EXPECT_LT(MaxAbsDiff(y, jobs[i].input), 1e-13) << n;
    pyxo_fft_close(h);
  }
}

// The forward transform gives what numpy gives for the conjugated input. At length 1 this is plain
// to see: 1 + 2i comes out as 1 - 2i.
TEST(PyxoCdft, AgreesWithNumpyOfTheConjugate) {
  std::vector<OracleJob> jobs;
  const auto lengths = PowersOfTwo(1, 4096);
  for (int n : lengths) {
    auto z = RandomDoubles(2 * n, 7 * n);
    auto conj = z;
    for (int j = 0; j < n; ++j) conj[2 * j + 1] = -conj[2 * j + 1];
    jobs.push_back({"fft", {}, conj});
  }
  const auto want = RunOracle(jobs);
  ASSERT_EQ(want.size(), jobs.size());
  for (size_t i = 0; i < lengths.size(); ++i) {
    const int n = lengths[i];
    pyxo_cdft_handle* h = pyxo_cdft_open(n);
    ASSERT_NE(h, nullptr);
    auto z = jobs[i].input;
    // Negating twice restores the exact bits, so no error enters through the preparation of the
    // input.
    for (int j = 0; j < n; ++j) z[2 * j + 1] = -z[2 * j + 1];  // back to the original input
    const auto original = z;
    // The transform overwrites z, which is why a copy was kept for the round trip.
    pyxo_cdft_fft(h, z.data());
    EXPECT_LT(RelativeError(z, want[i]), kDoubleTolerance) << n;
    pyxo_cdft_ifft(h, z.data());
    EXPECT_LT(MaxAbsDiff(z, original), 1e-13) << n;
    pyxo_cdft_close(h);
  }
}

TEST(PyxoKft, SmallLengths) {
  pyxo_kft_handle* one = pyxo_kft_open(1);
  ASSERT_NE(one, nullptr);
  const double x1[1] = {4.5};
  // Filled with 9 so that the zero imaginary part must really be written by the transform.
  double X1[2] = {9, 9};
  pyxo_kft(one, x1, X1);
  EXPECT_EQ(X1[0], 4.5);
  EXPECT_EQ(X1[1], 0.0);
  double y1[1];
  pyxo_ikft(one, X1, y1);
  EXPECT_EQ(y1[0], 4.5);
  pyxo_kft_close(one);

  pyxo_kft_handle* fifteen = pyxo_kft_open(15);
  // Slot 0 holds the length, slot 1 the number of factors, and the factors follow from slot 2.
  EXPECT_EQ(fifteen->splitcache[1], 2);  // 3 and 5
  pyxo_kft_close(fifteen);
  // 24: 4, then a 2 that moves to the front, then 3.
  pyxo_kft_handle* order = pyxo_kft_open(24);
  EXPECT_EQ(order->splitcache[0], 24);
  EXPECT_EQ(order->splitcache[1], 3);
  // The factors are stored as 2, 4, 3, whose product is 24. Code that reads them has to respect
  // this order, not the order in which they were found.
  EXPECT_EQ(order->splitcache[2], 2);
  EXPECT_EQ(order->splitcache[3], 4);
  EXPECT_EQ(order->splitcache[4], 3);
  pyxo_kft_close(order);
  pyxo_kft_handle* twelve = pyxo_kft_open(12);
  EXPECT_EQ(twelve->splitcache[1], 2);  // 4 and 3
  // The output starts at 7 so that a skipped slot shows. Twelve points have seven bins, and X[13]
  // is the imaginary part of the last.
  std::vector<double> x(12), X(14, 7.0);
  for (int j = 0; j < 12; ++j) x[j] = std::cos(2 * M_PI * 6 * j / 12.0) + 0.25 * j;
  pyxo_kft(twelve, x.data(), X.data());
  EXPECT_EQ(X[13], 0.0);  // bin 6 is real
  pyxo_kft_close(twelve);
}

TEST(PyxoKft, AgreesWithNumpyAndFftpackForEveryLengthUpTo300) {
  std::vector<OracleJob> jobs;
  for (int n = 1; n <= 300; ++n) {
    const auto x = RandomDoubles(n, 1000 + n);
    // Two jobs per length, so length n finds its numpy result at 2 * (n - 1) and its FFTPACK
    // result at 2 * n - 1. For n = 3 these are 4 and 5.
    jobs.push_back({"rfft", {}, x});
    jobs.push_back({"fftpack_rfft", {}, x});
  }
  const auto want = RunOracle(jobs);
  ASSERT_EQ(want.size(), jobs.size());
  for (int n = 1; n <= 300; ++n) {
    const auto& x = jobs[2 * (n - 1)].input;
    pyxo_kft_handle* h = pyxo_kft_open(n);
    ASSERT_NE(h, nullptr);
    // Integer division also covers odd lengths: n = 5 needs three bins, six doubles, while the
    // packed form takes exactly n values.
    std::vector<double> X(2 * (n / 2 + 1)), y(n), packed(n);
    pyxo_kft(h, x.data(), X.data());
    EXPECT_LT(RelativeError(X, want[2 * (n - 1)]), kSingleTolerance) << n;
    pyxo_ikft(h, X.data(), y.data());
    EXPECT_LT(RelativeError(y, x), kSingleTolerance) << n;
    pyxo_kft2(h, x.data(), packed.data());
    EXPECT_LT(RelativeError(packed, want[2 * n - 1]), kSingleTolerance) << n;
    // Input and output are the same buffer, so the inverse may not depend on packed values it has
    // already overwritten.
    pyxo_ikft2(h, packed.data(), packed.data());  // in place
    EXPECT_LT(RelativeError(packed, x), kSingleTolerance) << n;
    pyxo_kft_close(h);
  }
}

TEST(PyxoKft, AgreesWithPyxoFftOnPowersOfTwo) {
  for (int n : PowersOfTwo(2, 1024)) {
    const auto x = RandomDoubles(n, 5 * n);
    pyxo_fft_handle* f = pyxo_fft_open(n);
    pyxo_kft_handle* k = pyxo_kft_open(n);
    // For even n the n/2 + 1 bins take n + 2 doubles.
    std::vector<double> A(n + 2), B(n + 2);
    pyxo_fft(f, x.data(), A.data());
    pyxo_kft(k, x.data(), B.data());
    // The double-precision handle is the reference here, so the looser tolerance belongs to the
    // other transform.
    EXPECT_LT(RelativeError(B, A), kSingleTolerance) << n;
    pyxo_fft_close(f);
    pyxo_kft_close(k);
  }
}

// The package and scipy define these transforms with different weights and storage orders. Each
// branch rearranges the input, runs the package and converts its output, so that the results can
// be compared element by element.
TEST(OouraPackage, CosineAndSineTransformsAgreeWithScipy) {
  struct Case {
    const char* op;
    int type;
    int n;
  };
  std::vector<Case> cases;
  std::vector<OracleJob> jobs;
  for (int n : PowersOfTwo(2, 4096)) {
    for (int type = 1; type <= 3; ++type) {
      // Type 1 counts its end points differently: the cosine form has n + 1 samples and the sine
      // form n - 1, whose two zero ends are implied. For n = 8 that is 9 and 7.
      const int points = type == 1 ? n + 1 : n;
      cases.push_back({"dct", type, n});
      jobs.push_back({"dct", {double(type)}, RandomDoubles(points, 31 * n + type)});
      const int sinePoints = type == 1 ? n - 1 : n;
      if (sinePoints < 1) continue;
      cases.push_back({"dst", type, n});
      jobs.push_back({"dst", {double(type)}, RandomDoubles(sinePoints, 37 * n + type)});
    }
  }
  const auto want = RunOracle(jobs);
  ASSERT_EQ(want.size(), jobs.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int n = c.n;
    const auto& x = jobs[i].input;
    // A zero in ip[0] makes the package build its tables, so the work arrays are fresh for every
    // case. ip needs at least 2 + sqrt(n) entries, w 5n/4 and t n/2; at n = 4096 ip has 68.
    std::vector<int> ip(2 + static_cast<int>(std::sqrt(n)) + 2, 0);
    std::vector<double> w(5 * n / 4 + 2), t(n / 2 + 2);
    std::vector<double> a, got;
    const bool cosine = std::string(c.op) == "dct";
    if (cosine && c.type == 1) {
      a = x;
      // scipy counts the two end samples once and the inner ones twice, whereas the package
      // weights them all alike. Halving the ends and doubling the result gives scipy's weights.
      a[0] *= 0.5;
      a[n] *= 0.5;
      dfct(n, a.data(), t.data(), ip.data(), w.data());
      for (double v : a) got.push_back(2 * v);
    } else if (cosine && c.type == 2) {
      a = x;
      ddct(n, -1, a.data(), ip.data(), w.data());
      // No end correction is needed for type 2; only the overall factor of 2 differs.
      for (double v : a) got.push_back(2 * v);
    } else if (cosine) {
      a = x;
      // In type 3 only the first sample has single weight, so only that one is halved before the
      // doubling.
      a[0] *= 0.5;
      ddct(n, 1, a.data(), ip.data(), w.data());
      for (double v : a) got.push_back(2 * v);
    } else if (c.type == 1) {
      a.assign(n, 0.0);
      // The package keeps sine samples at indices 1 to n - 1 and gives index 0 no meaning, so the
      // input shifts up by one.
      for (int j = 0; j + 1 < n; ++j) a[j + 1] = x[j];
      dfst(n, a.data(), t.data(), ip.data(), w.data());
      for (int k = 1; k < n; ++k) got.push_back(2 * a[k]);
    } else if (c.type == 2) {
      a = x;
      ddst(n, -1, a.data(), ip.data(), w.data());
      for (int k = 1; k < n; ++k) got.push_back(2 * a[k]);
      // The highest sine coefficient, number n, is stored in a[0], so it has to be appended after
      // the others.
      got.push_back(2 * a[0]);
    } else {
      a.assign(n, 0.0);
      for (int j = 1; j < n; ++j) a[j] = x[j - 1];
      // The last sample goes into a[0], mirroring the storage of type 2, and is halved because
      // scipy counts it once.
      a[0] = 0.5 * x[n - 1];
      ddst(n, 1, a.data(), ip.data(), w.data());
      for (double v : a) got.push_back(2 * v);
    }
    EXPECT_LT(RelativeError(got, want[i]), kDoubleTolerance) << c.op << " type " << c.type << " n " << n;
  }
}

TEST(OouraPackage, TablesBuiltForALongerLengthServeShorterOnes) {
  std::vector<int> ip(70, 0);
  std::vector<double> w(2048);
  std::vector<double> big = RandomDoubles(4096, 1);
  // The longest length goes first: its table size, 4096 / 4 = 1024, is then large enough for the
  // lengths below. The transformed data itself is not used.
  rdft(4096, 1, big.data(), ip.data(), w.data());
  EXPECT_EQ(ip[0], 1024);
  for (int n : {2, 4, 8, 64, 1024}) {
    const auto x = RandomDoubles(n, n + 3);
    auto a = x;
    rdft(n, 1, a.data(), ip.data(), w.data());
    pyxo_fft_handle* h = pyxo_fft_open(n);
    const auto X = Bins(h, x);
    // Same spectrum as a handle with its own tables (packed sign aside).
    EXPECT_NEAR(a[0], X[0], 1e-12);
    EXPECT_NEAR(a[1], X[n], 1e-12);
    for (int k = 1; k < n / 2; ++k) EXPECT_NEAR(a[2 * k + 1], -X[2 * k + 1], 1e-11) << n << " " << k;
    rdft(n, -1, a.data(), ip.data(), w.data());
    // The package leaves its inverse unscaled, so the factor 2/n is applied here.
    for (int j = 0; j < n; ++j) EXPECT_NEAR(a[j] * 2.0 / n, x[j], 1e-13);
    pyxo_fft_close(h);
  }
  // Still the first size, so no shorter transform rebuilt the tables.
  EXPECT_EQ(ip[0], 1024);
}

TEST(RealFftState, InitAndLengthChecks) {
  KYZ_PYXO_RealFFT_State s{};
  // A recognisable value: a refused init must leave the state as it was.
  s.n = 77;
  EXPECT_EQ(KYZ_PYXO_RealFFT_Init(&s, 1025), -1);
  EXPECT_EQ(KYZ_PYXO_RealFFT_Init(&s, 480), -1);
  EXPECT_EQ(KYZ_PYXO_RealFFT_Init(&s, 0), -1);
  EXPECT_EQ(s.n, 77);
  ASSERT_EQ(KYZ_PYXO_RealFFT_Init(&s, 512), 0);
  // The scale is 2/n, the factor the inverse needs; both table sizes below are n/4.
  EXPECT_EQ(s.scale, 1.0f / 256.0f);
  EXPECT_EQ(s.ip[0], 128);
  EXPECT_EQ(s.ip[1], 128);
  std::vector<float> in(256, 1.0f), out(512, 5.0f);
  // The length passed must equal the one the state was set up for, even if it is a valid power of
  // two. Longer is refused as well as shorter, and the untouched fives show that the check
  // precedes the writes.
  EXPECT_EQ(KYZ_PYXO_RealFFT_Run(&s, in.data(), out.data(), 256), -1);
  EXPECT_EQ(KYZ_PYXO_RealFFT_Run2(&s, out.data(), 256), -1);
  EXPECT_EQ(KYZ_PYXO_InverseRealFFT_Run(&s, in.data(), out.data(), 256), -1);
  EXPECT_EQ(KYZ_PYXO_InverseRealFFT_Run2(&s, out.data(), 1024), -1);
  for (float v : out) ASSERT_EQ(v, 5.0f);
}

TEST(RealFftState, ToneBinsAndConverters) {
  const int n = 256;
  KYZ_PYXO_RealFFT_State s{};
  ASSERT_EQ(KYZ_PYXO_RealFFT_Init(&s, n), 0);
  std::vector<float> c(n), sn(n), C(n), S(n);
  for (int j = 0; j < n; ++j) {
    c[j] = static_cast<float>(std::cos(2 * M_PI * 3 * j / n));
    sn[j] = static_cast<float>(std::sin(2 * M_PI * 3 * j / n));
  }
  ASSERT_EQ(KYZ_PYXO_RealFFT_Run(&s, c.data(), C.data(), n), 0);
  ASSERT_EQ(KYZ_PYXO_RealFFT_Run(&s, sn.data(), S.data(), n), 0);
  // Bin k occupies slots 2k and 2k + 1, so bin 3 is at 6 and 7, and a unit tone gives n/2 = 128.
  EXPECT_NEAR(C[6], 128.0f, 1e-4);
  EXPECT_NEAR(C[7], 0.0f, 1e-4);
  EXPECT_NEAR(S[7], 128.0f, 1e-4);  // positive-exponent sign
  std::vector<float> re(n), im(n);
  // This converter returns all n bins and changes to the negative-exponent sign. Bin 253 mirrors
  // bin 3, as 256 - 3 = 253, so its imaginary part is opposite.
  KYZ_PYXO_FFToutToXkN(re.data(), im.data(), S.data(), n);
  EXPECT_NEAR(im[3], -128.0f, 1e-4);
  EXPECT_NEAR(im[253], 128.0f, 1e-4);

  std::vector<float> power(n / 2 + 1);
  KYZ_PYXO_FFTPowerSpectrum(C.data(), 0, power.data(), n / 2 + 1);
  // Slot 1 belongs to the last bin, so it must not be taken for the imaginary part of bin 0.
  EXPECT_EQ(power[n / 2], C[1] * C[1]);
  EXPECT_EQ(power[0], C[0] * C[0]);
  EXPECT_EQ(power[3], C[6] * C[6] + C[7] * C[7]);

  std::vector<float> r2(n / 2 + 1), i2(n / 2 + 1), back(n);
  KYZ_PYXO_FFToutToXk(r2.data(), i2.data(), S.data(), n);
  // Unlike the full-length converter, this one keeps the packed sign. That is what lets the way
  // back reproduce S bit for bit.
  EXPECT_EQ(i2[3], S[7]);
  KYZ_PYXO_XkToFFTout(back.data(), r2.data(), i2.data(), n);
  EXPECT_EQ(back, S);

  std::vector<float> impulse(n, 0.0f), one(n), product(n);
  // The impulse has a spectrum of ones, so multiplying by it must return S unchanged.
  impulse[0] = 1.0f;
  KYZ_PYXO_RealFFT_Run(&s, impulse.data(), one.data(), n);
  KYZ_rfftmut2(product.data(), S.data(), one.data(), n);
  for (int j = 0; j < n; ++j) EXPECT_NEAR(product[j], S[j], 1e-5);

  std::vector<float> y(n);
  // The forward result goes in unscaled and the tone comes back at its own size, so the inverse
  // applies the stored scale.
  ASSERT_EQ(KYZ_PYXO_InverseRealFFT_Run(&s, S.data(), y.data(), n), 0);
  for (int j = 0; j < n; ++j) EXPECT_NEAR(y[j], sn[j], 1e-6);
}

TEST(RealFftState, AgreesWithNumpyForEveryPowerOfTwo) {
  std::vector<OracleJob> jobs;
  const auto lengths = PowersOfTwo(2, 1024);
  for (int n : lengths) jobs.push_back({"rfft", {}, RandomDoubles(n, 3 * n)});
  const auto want = RunOracle(jobs);
  ASSERT_EQ(want.size(), jobs.size());
  for (size_t i = 0; i < lengths.size(); ++i) {
    const int n = lengths[i];
    KYZ_PYXO_RealFFT_State s{};
    ASSERT_EQ(KYZ_PYXO_RealFFT_Init(&s, n), 0);
    // The oracle worked on the doubles, while x is rounded to float here; this rounding is part of
    // what the tolerance covers.
    std::vector<float> x(jobs[i].input.begin(), jobs[i].input.end()), a(n), y(n);
    ASSERT_EQ(KYZ_PYXO_RealFFT_Run(&s, x.data(), a.data(), n), 0);
    EXPECT_LT(RelativeError(FromPacked(a), want[i]), kSingleTolerance) << n;
    ASSERT_EQ(KYZ_PYXO_InverseRealFFT_Run(&s, a.data(), y.data(), n), 0);
    EXPECT_LT(RelativeError(ToDoubles(y), ToDoubles(x)), kSingleTolerance) << n;
    // The round trip is repeated with the in-place pair, starting from the previous output, and
    // compared with the first input.
    ASSERT_EQ(KYZ_PYXO_RealFFT_Run2(&s, y.data(), n), 0);
    ASSERT_EQ(KYZ_PYXO_InverseRealFFT_Run2(&s, y.data(), n), 0);
    EXPECT_LT(RelativeError(ToDoubles(y), ToDoubles(x)), kSingleTolerance) << n;
  }
}

TEST(WebCdft, SinglePrecisionComplexTransformBothSigns) {
  std::vector<OracleJob> jobs;
  const auto lengths = PowersOfTwo(1, 1024);
  for (int n : lengths) jobs.push_back({"fft", {}, RandomDoubles(2 * n, 11 * n)});
  const auto want = RunOracle(jobs);
  ASSERT_EQ(want.size(), jobs.size());
  for (size_t i = 0; i < lengths.size(); ++i) {
    const int n = lengths[i];
    std::vector<int> ip(2 + 64, 0);
    std::vector<float> w(n / 2 + 2);
    std::vector<float> a(jobs[i].input.begin(), jobs[i].input.end());
    // The length argument counts floats, two per complex point, so n = 1 passes 2.
    KYZ_web_cdft(2 * n, -1, a.data(), ip.data(), w.data());  // negative exponent: numpy's sign
    EXPECT_LT(RelativeError(ToDoubles(a), want[i]), kSingleTolerance) << n;
    KYZ_web_cdft(2 * n, 1, a.data(), ip.data(), w.data());
    // Neither direction scales, so forward and back together multiply by n.
    for (float& v : a) v /= static_cast<float>(n);
    EXPECT_LT(RelativeError(ToDoubles(a), jobs[i].input), kSingleTolerance) << n;
  }
}
