// The age model's FFT library: the known spectra of an impulse and a sine, the size checks, every
// family against numpy.fft and scipy.signal.hilbert on random inputs (largest error relative to the
// largest value below 1e-5 in single precision, 3e-3 for the radix-2 real pair beyond 16384 points,
// 1e-9 in double), the table-driven forms against their plain forms, and the table states' layout.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "agefft/hjt_jdsp_fft.h"
#include "agefft/hjt_pyxo_real_fft.h"
#include "agefft/hjt_web_fft.h"
#include "agefft/support/oracle.h"

using agefft_test::Oracle;
using agefft_test::RelativeError;
using kyz_test::HalfComplex;

namespace {

constexpr double kSingle = 1e-5;
constexpr double kDouble = 1e-9;

// The seed fixes the sequence, so a failing case comes back with the same samples on the next run.
// Values are drawn in double: the oracle gets them as they are, while the single-precision code
// gets them through Floats, so that rounding counts towards the measured error.
std::vector<double> Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = dist(rng);
  return v;
}

std::vector<float> Floats(const std::vector<double>& d) { return std::vector<float>(d.begin(), d.end()); }
std::vector<double> Doubles(const float* f, size_t n) { return std::vector<double>(f, f + n); }
std::vector<double> Doubles(const std::vector<float>& f) { return Doubles(f.data(), f.size()); }

// Each size is twice the one before, with both ends included: Sizes(4, 8192) gives the 12 values
// 4, 8, ..., 8192. from must be at least 1, as doubling 0 would never end the loop, and to must
// stay low enough that doubling the last size does not overflow int.
std::vector<int> Sizes(int from, int to) {
  std::vector<int> v;
  for (int n = from; n <= to; n *= 2) v.push_back(n);
  return v;
}

// numpy's n/2 + 1 interleaved bins in the wrapper's packing (sine sums, so -Im).
std::vector<double> Packed(const std::vector<double>& bins, int n) {
  // bins must hold n + 2 doubles. The imaginary parts of bins 0 and n/2 are zero for real input,
  // so they are dropped and a[1] takes the real part of bin n/2 instead. For n = 8 the order is
  // Re0, Re4, Re1, -Im1, Re2, -Im2, Re3, -Im3; for n = 2 the loop does not run.
  std::vector<double> a(n);
  a[0] = bins[0];
  a[1] = bins[n];
  for (int k = 1; k < n / 2; ++k) {
    a[2 * k] = bins[2 * k];
    a[2 * k + 1] = -bins[2 * k + 1];
  }
  return a;
}

// Interleaved complex values of split arrays.
std::vector<double> Interleaved(const std::vector<float>& re, const std::vector<float>& im) {
  // im must be at least as long as re, since only the length of re is looked at.
  std::vector<double> z;
  for (size_t k = 0; k < re.size(); ++k) z.insert(z.end(), {re[k], im[k]});
  return z;
}

// Owns one initialised transform state for the length of a test. The constructor uses EXPECT
// because a fatal ASSERT cannot return from a constructor; a refused size is therefore recorded
// and the test goes on.
struct WrapperState {
  std::unique_ptr<HJT_KYZ_PYXO_RealFFT_State> state = std::make_unique<HJT_KYZ_PYXO_RealFFT_State>();
  explicit WrapperState(int n) { EXPECT_EQ(HJT_KYZ_PYXO_RealFFT_Init(state.get(), n), 0) << n; }
  HJT_KYZ_PYXO_RealFFT_State* get() { return state.get(); }
};

TEST(AgeFft, ImpulseAndSineGiveTheirKnownSpectra) {
  constexpr int n = 512;
  WrapperState fft(n);
  std::vector<float> x(n, 0.0f), a(n);
  x[0] = 1.0f;
  ASSERT_EQ(HJT_KYZ_PYXO_RealFFT_Run(fft.get(), x.data(), a.data(), n), 0);
  // Slots 0 and 1 are the plain and the alternating sum of the samples, both exactly 1 when only
  // x[0] is set, so these two are compared without a tolerance.
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_EQ(a[1], 1.0f);
  for (int k = 1; k < n / 2; ++k) {
    EXPECT_NEAR(a[2 * k], 1.0f, 1e-6) << k;
    EXPECT_NEAR(a[2 * k + 1], 0.0f, 1e-6) << k;
  }

  // Three whole cycles put all the energy in bin 3. Its sine sum is n/2 = 256 and sits at slot 2 *
  // 3 + 1 = 7; the other slots must stay near zero.
  for (int j = 0; j < n; ++j) x[j] = static_cast<float>(std::sin(2 * M_PI * 3 * j / n));
  ASSERT_EQ(HJT_KYZ_PYXO_RealFFT_Run(fft.get(), x.data(), a.data(), n), 0);
  EXPECT_NEAR(a[7], 256.0f, 1e-3);
  for (int i = 0; i < n; ++i) {
    if (i != 7) {
      EXPECT_NEAR(a[i], 0.0f, 1e-3) << i;
    }
  }
  std::vector<float> re(n), im(n);
  HJT_KYZ_PYXO_FFToutToXkN(re.data(), im.data(), a.data(), n);
  // This converter fills all n bins with the usual negative exponent, so the sine sum of +256
  // becomes -256 at bin 3 and its conjugate, +256, appears at bin 512 - 3 = 509.
  EXPECT_NEAR(im[3], -256.0f, 1e-3);
  EXPECT_NEAR(im[509], 256.0f, 1e-3);
  // The half-spectrum converter leaves the sine sums as they are, so the same bin now reads +256.
  // Callers must not mix the two sign conventions.
  HJT_KYZ_PYXO_FFToutToXk(re.data(), im.data(), a.data(), n);
  EXPECT_NEAR(im[3], 256.0f, 1e-3);
  // The power of a bin does not depend on the sign of the sine sums.
  std::vector<float> power(n / 2 + 1);
  HJT_KYZ_PYXO_FFTPowerSpectrum(a.data(), nullptr, power.data(), n / 2 + 1);
  // 256 squared is 65536; the margin of 0.5 is under 1e-5 of that.
  EXPECT_NEAR(power[3], 65536.0f, 0.5f);
}

TEST(AgeFft, InitTakesOnlyPowersOfTwoFrom2To32768) {
  auto state = std::make_unique<HJT_KYZ_PYXO_RealFFT_State>();
  // The list has zero, negatives, neighbours of valid sizes, and the powers of two 1, 65536 and
  // 131072 that lie outside the range. INT_MIN has a single bit set, so a bare bit test could take
  // it for a power of two.
  for (int n : {0, 1, -2, 3, 6, 511, 513, 32769, 65536, 131072, INT_MIN, INT_MAX}) {
    // Marker values are planted before each call, because a refused size must leave an already
    // usable state as it was, not half rewritten.
    state->n = 77;
    state->scale = 5.0f;
    state->ip[0] = 99;
    EXPECT_EQ(HJT_KYZ_PYXO_RealFFT_Init(state.get(), n), -1) << n;
    EXPECT_EQ(state->n, 77);
    EXPECT_EQ(state->scale, 5.0f);
    EXPECT_EQ(state->ip[0], 99);
  }
  EXPECT_EQ(HJT_KYZ_PYXO_RealFFT_Init(nullptr, 512), -1);
  for (int n : Sizes(2, 32768)) {
    ASSERT_EQ(HJT_KYZ_PYXO_RealFFT_Init(state.get(), n), 0) << n;
    EXPECT_EQ(state->n, n);
    // The scale undoes the n/2 gain of a forward and inverse pair: 1/256 for n = 512 and 1 for n =
    // 2. It is a power of two, hence exact in float. The same state is initialised again for each
    // size without being cleared.
    EXPECT_EQ(state->scale, 1.0f / static_cast<float>(n >> 1));
  }
}

TEST(AgeFft, RunsOfAnotherSizeTouchNothing) {
  WrapperState fft(512);
  std::vector<float> in = Floats(Random(512, 3)), out(512, 7.0f), data = in;
  // 256 and 1024 are sizes Init would accept, but the tables were made for 512, so a run must
  // match the state's own size and not merely be a valid one.
  for (int n : {256, 1024, 0, -512}) {
    EXPECT_EQ(HJT_KYZ_PYXO_RealFFT_Run(fft.get(), in.data(), out.data(), n), -1);
    EXPECT_EQ(HJT_KYZ_PYXO_RealFFT_Run2(fft.get(), data.data(), n), -1);
    EXPECT_EQ(HJT_KYZ_PYXO_InverseRealFFT_Run(fft.get(), in.data(), out.data(), n), -1);
    EXPECT_EQ(HJT_KYZ_PYXO_InverseRealFFT_Run2(fft.get(), data.data(), n), -1);
  }
  // Checked once after all the refused calls: the output still holds its fill value and the
  // in-place buffer still equals the input it was copied from.
  EXPECT_EQ(out, std::vector<float>(512, 7.0f));
  EXPECT_EQ(data, in);
  // The size is right in these calls, so the refusal can only come from the null pointer.
  EXPECT_EQ(HJT_KYZ_PYXO_RealFFT_Run(nullptr, in.data(), out.data(), 512), -1);
  EXPECT_EQ(HJT_KYZ_PYXO_RealFFT_Run(fft.get(), nullptr, out.data(), 512), -1);
  EXPECT_EQ(HJT_KYZ_PYXO_RealFFT_Run(fft.get(), in.data(), nullptr, 512), -1);
  EXPECT_EQ(HJT_KYZ_PYXO_InverseRealFFT_Run2(fft.get(), nullptr, 512), -1);
}

TEST(AgeFft, WrapperAgreesWithNumpyAtEverySize) {
  const std::vector<int> sizes = Sizes(2, 32768);
  Oracle oracle;
  std::vector<std::vector<double>> inputs;
  // Jobs are queued for all sizes first and run as one batch. Results come back in the order of
  // adding, so entry i belongs to sizes[i], and they may be read only after Run has succeeded.
  for (int n : sizes) {
    inputs.push_back(Random(n, n));
    oracle.Add("rfft", {}, inputs.back());
  }
  ASSERT_TRUE(oracle.Run());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int n = sizes[i];
    SCOPED_TRACE(n);
    WrapperState fft(n);
    const std::vector<float> x = Floats(inputs[i]);
    const std::vector<double> want = Packed(oracle.Results()[i], n);
    std::vector<float> a(n), inPlace = x, back(n);
    ASSERT_EQ(HJT_KYZ_PYXO_RealFFT_Run(fft.get(), x.data(), a.data(), n), 0);
    EXPECT_LT(RelativeError(Doubles(a), want), kSingle);
    ASSERT_EQ(HJT_KYZ_PYXO_RealFFT_Run2(fft.get(), inPlace.data(), n), 0);
    // The in-place form must give exactly the values of the two-buffer form, not just values
    // within tolerance.
    EXPECT_EQ(inPlace, a);
    // The inverse of numpy's spectrum, and of our own, gives the samples back.
    const std::vector<float> spectrum = Floats(want);
    // Starting from numpy's spectrum tests the inverse alone; in the round trip below, a wrong
    // sign or order shared by both directions could cancel out.
    ASSERT_EQ(HJT_KYZ_PYXO_InverseRealFFT_Run(fft.get(), spectrum.data(), back.data(), n), 0);
    EXPECT_LT(RelativeError(Doubles(back), inputs[i]), kSingle);
    ASSERT_EQ(HJT_KYZ_PYXO_InverseRealFFT_Run2(fft.get(), a.data(), n), 0);
    EXPECT_LT(RelativeError(Doubles(a), inputs[i]), kSingle);
  }
}

TEST(AgeFft, WrapperConvertersAgreeWithNumpy) {
  constexpr int n = 512;
  const std::vector<double> x = Random(n, 21), y = Random(n, 22);
  Oracle oracle;
  std::vector<double> complexX;
  // The oracle's fft takes interleaved complex values, so the real samples get zero imaginary
  // parts and all n bins come back rather than n/2 + 1.
  for (double v : x) complexX.insert(complexX.end(), {v, 0.0});
  oracle.Add("rfft", {}, x);
  oracle.Add("rfft", {}, y);
  oracle.Add("fft", {}, complexX);
  ASSERT_TRUE(oracle.Run());
  const std::vector<double>& X = oracle.Results()[0];
  const std::vector<double>& Y = oracle.Results()[1];
  WrapperState fft(n);
  std::vector<float> a(n), b(n);
  // The temporary vector made by Floats lives until the end of the full statement, so its pointer
  // stays valid during the call.
  HJT_KYZ_PYXO_RealFFT_Run(fft.get(), Floats(x).data(), a.data(), n);
  HJT_KYZ_PYXO_RealFFT_Run(fft.get(), Floats(y).data(), b.data(), n);

  std::vector<float> re(n), im(n);
  HJT_KYZ_PYXO_FFToutToXkN(re.data(), im.data(), a.data(), n);
  EXPECT_LT(RelativeError(Interleaved(re, im), oracle.Results()[2]), kSingle);

  std::vector<float> reHalf(n / 2 + 1), imHalf(n / 2 + 1), repacked(n);
  HJT_KYZ_PYXO_FFToutToXk(reHalf.data(), imHalf.data(), a.data(), n);
  std::vector<double> conjX = X;
  // Odd elements are the imaginary parts. Negating them gives the conjugate, which is what
  // FFToutToXk yields because it keeps the sine sums.
  for (size_t k = 1; k < conjX.size(); k += 2) conjX[k] = -conjX[k];
  EXPECT_LT(RelativeError(Interleaved(reHalf, imHalf), conjX), kSingle);
  HJT_KYZ_PYXO_XkToFFTout(repacked.data(), reHalf.data(), imHalf.data(), n);
  // Unpacking and packing again must lose nothing, so the result is compared exactly.
  EXPECT_EQ(repacked, a);

  std::vector<float> power(n / 2 + 1), product(n);
  std::vector<double> wantPower, wantProduct;
  for (int k = 0; k <= n / 2; ++k) {
    wantPower.push_back(X[2 * k] * X[2 * k] + X[2 * k + 1] * X[2 * k + 1]);
    // Complex product per bin, (a + ib)(c + id) = (ac - bd) + i(ad + bc). Although the packed
    // inputs are conjugates, the product of two conjugates is the conjugate of the product, so
    // Packed gives the right signs for the result too.
    wantProduct.insert(wantProduct.end(), {X[2 * k] * Y[2 * k] - X[2 * k + 1] * Y[2 * k + 1],
                                           X[2 * k] * Y[2 * k + 1] + X[2 * k + 1] * Y[2 * k]});
  }
  HJT_KYZ_PYXO_FFTPowerSpectrum(a.data(), nullptr, power.data(), n / 2 + 1);
  EXPECT_LT(RelativeError(Doubles(power), wantPower), kSingle);
  HJT_KYZ_rfftmut2(product.data(), a.data(), b.data(), n);
  EXPECT_LT(RelativeError(Doubles(product), Packed(wantProduct, n)), kSingle);
}

TEST(AgeFft, OouraRoutinesAgreeWithNumpy) {
  const std::vector<int> sizes = Sizes(4, 8192);
  Oracle oracle;
  std::vector<std::vector<double>> inputs;
  for (int n : sizes) {
    inputs.push_back(Random(n, 100 + n));
    oracle.Add("rfft", {}, inputs.back());
    oracle.Add("fft", {}, inputs.back());
    oracle.Add("ifft", {}, inputs.back());
  }
  ASSERT_TRUE(oracle.Run());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int n = sizes[i];
    SCOPED_TRACE(n);
    // ip and w are the caller's work areas, made afresh for each size, so no table from a smaller
    // transform is carried over.
    std::vector<int> ip(2 + n, 0);
    std::vector<float> w(n / 2);
    const std::vector<float> x = Floats(inputs[i]);

    // rdft: the positive-exponent packing (sine sums), and n/2 times the signal back.
    HJT_KYZ_web_rdft_init(n, ip.data(), w.data());
    std::vector<float> a = x;
    HJT_KYZ_web_rdft(n, 1, a.data(), ip.data(), w.data());
    EXPECT_LT(RelativeError(Doubles(a), Packed(oracle.Results()[3 * i], n)), kSingle);
    // Runs on the forward result still in a. This routine does not scale, so the signal comes back
    // multiplied by n/2, unlike in the wrapper.
    HJT_KYZ_web_rdft(n, -1, a.data(), ip.data(), w.data());
    std::vector<double> half = inputs[i];
    for (double& v : half) v *= n / 2;
    EXPECT_LT(RelativeError(Doubles(a), half), kSingle);

    // cdft over n/2 complex points: isgn >= 0 is n/2 times numpy's ifft, isgn < 0 numpy's fft.
    std::fill(ip.begin(), ip.end(), 0);
    // A zero ip[0] tells Ooura's routines that no table has been made, so cdft builds its own
    // here. The same n floats are now read as n/2 interleaved complex points.
    std::vector<float> z = x;
    HJT_KYZ_web_cdft(n, 1, z.data(), ip.data(), w.data());
    // Three jobs were added per size: 3i is rfft, 3i + 1 is fft and 3i + 2 is ifft. numpy divides
    // its ifft by the n/2 points and cdft does not, hence the factor.
    std::vector<double> scaled = oracle.Results()[3 * i + 2];
    for (double& v : scaled) v *= n / 2;
    EXPECT_LT(RelativeError(Doubles(z), scaled), kSingle);
    z = x;
    HJT_KYZ_web_cdft(n, -1, z.data(), ip.data(), w.data());
    EXPECT_LT(RelativeError(Doubles(z), oracle.Results()[3 * i + 1]), kSingle);

    // The steps: bit reversal and the butterflies of either sign make cdft.
    HJT_KYZ_web_makewt(n >> 2, ip.data(), w.data());
    std::vector<float> steps = x, reference = x;
    // The first two entries of ip hold the table sizes, so the bit reversal gets its scratch space
    // from ip + 2; passing ip itself would overwrite them.
    HJT_KYZ_web_bitrv2(n, ip.data() + 2, steps.data());
    HJT_KYZ_web_cftfsub(n, steps.data(), w.data());
    HJT_KYZ_web_cdft(n, 1, reference.data(), ip.data(), w.data());
    EXPECT_EQ(steps, reference);
    steps = x;
    // The negative exponent is reached by conjugating the input before the bit reversal; cftbsub
    // supplies the matching conjugation of the output. Without this loop the steps would not equal
    // cdft with isgn = -1.
    for (int k = 1; k < n; k += 2) steps[k] = -steps[k];
    HJT_KYZ_web_bitrv2(n, ip.data() + 2, steps.data());
    HJT_KYZ_web_cftbsub(n, steps.data(), w.data());
    reference = x;
    HJT_KYZ_web_cdft(n, -1, reference.data(), ip.data(), w.data());
    EXPECT_EQ(steps, reference);
  }
}

// The radix-2 real pair advances its twiddle angle by float additions, so beyond 16384 points the
// error grows with the stage length (to about 1.4e-3 at 524288).
double RealPairTolerance(int n) { return n <= 16384 ? kSingle : 3e-3; }

TEST(AgeFft, RadixTwoRealPairAndHilbertAgreeWithNumpy) {
  const std::vector<int> sizes = Sizes(2, 524288);
  Oracle oracle;
  std::vector<std::vector<double>> inputs;
  for (int n : sizes) {
    inputs.push_back(Random(n, 300 + n));
    oracle.Add("rfft", {}, inputs.back());
    oracle.Add("hilbert", {}, inputs.back());
  }
  ASSERT_TRUE(oracle.Run());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int n = sizes[i];
    SCOPED_TRACE(n);
    // Each size has two results, rfft at 2i and hilbert at 2i + 1. HalfComplex puts numpy's bins
    // in the order jdsprfft leaves them in.
    const std::vector<double> want = HalfComplex(oracle.Results()[2 * i], n);
    std::vector<float> x = Floats(inputs[i]);
    HJT_KYZ_jdsprfft(x.data(), n);
    EXPECT_LT(RelativeError(Doubles(x), want), RealPairTolerance(n));
    // The inverse is tried on numpy's spectrum first and then on our own, which is still in x.
    std::vector<float> spectrum = Floats(want);
    HJT_KYZ_jdspirfft(spectrum.data(), n);
    EXPECT_LT(RelativeError(Doubles(spectrum), inputs[i]), RealPairTolerance(n));
    HJT_KYZ_jdspirfft(x.data(), n);
    EXPECT_LT(RelativeError(Doubles(x), inputs[i]), RealPairTolerance(n));
    // The Hilbert form is run from 4 points up. Its oracle job is added for n = 2 all the same,
    // which keeps two results per size and the 2 * i indexing true.
    if (n >= 4) {
      std::vector<float> h = Floats(inputs[i]);
      HJT_KYZ_jdsphilbtf(h.data(), n);
      EXPECT_LT(RelativeError(Doubles(h), oracle.Results()[2 * i + 1]), RealPairTolerance(n));
    }
  }

  // The Hilbert transform of a cosine is the sine of the same frequency. This pins the sign
  // without the oracle: the opposite convention would give -sin.
  constexpr int n = 512;
  std::vector<float> cosine(n);
  for (int j = 0; j < n; ++j) cosine[j] = static_cast<float>(std::cos(2 * M_PI * 5 * j / n));
  HJT_KYZ_jdsphilbtf(cosine.data(), n);
  for (int j = 0; j < n; ++j) EXPECT_NEAR(cosine[j], std::sin(2 * M_PI * 5 * j / n), 1e-5) << j;
}

TEST(AgeFft, TableFormsEqualThePlainForms) {
  // These arrays start uninitialised and are reused for all sizes, so the Calcu call must come
  // before Run and must be repeated whenever n changes.
  std::unique_ptr<float[]> forward(new float[HJT_KYZ_RFFT_STATE_FLOATS]);
  std::unique_ptr<float[]> inverse(new float[HJT_KYZ_IRFFT_STATE_FLOATS]);
  for (int n : {2, 4, 8, 64, 1024, 16384, 262144}) {
    SCOPED_TRACE(n);
    HJT_KYZ_rfftCalcu_API(forward.get(), n);
    HJT_KYZ_irfftCalcu_API(inverse.get(), n);
    const std::vector<float> x = Floats(Random(n, 500 + n));
    std::vector<float> plain = x, table = x;
    HJT_KYZ_jdsprfft(plain.data(), n);
    HJT_KYZ_rfftRun_API(forward.get(), table.data(), n);
    // The forward table form must match exactly, while the inverse one is held to 1e-6. Both
    // inverses start from the same plain spectrum, so only their own difference is measured.
    EXPECT_EQ(table, plain);
    std::vector<float> plainBack = plain, tableBack = plain;
    HJT_KYZ_jdspirfft(plainBack.data(), n);
    HJT_KYZ_irfftRun_API(inverse.get(), tableBack.data(), n);
    EXPECT_LT(RelativeError(Doubles(tableBack), Doubles(plainBack)), 1e-6);
  }

  // The element layout, for n = 1024 (log2 n = 10).
  constexpr int n = 1024;
  HJT_KYZ_rfftCalcu_API(forward.get(), n);
  HJT_KYZ_irfftCalcu_API(inverse.get(), n);
  int32_t log2n = 0;
  // Element 0 of the float array holds the bytes of an int32_t, not a float value; memcpy reads
  // them without breaking the aliasing rules.
  std::memcpy(&log2n, forward.get(), sizeof log2n);
  EXPECT_EQ(log2n, 10);
  std::memcpy(&log2n, inverse.get(), sizeof log2n);
  EXPECT_EQ(log2n, 10);
  // Shift binds tighter than comparison, so s runs from 1 to 8 for n = 1024. Stages lie 65536
  // floats apart: s = 1 has h = 2 and the angle 2 pi / 8, with its cosine at 196610 and its sine
  // at 1572866.
  for (int s = 1; 4 << s <= n; ++s) {
    const int h = 1 << s;
    EXPECT_NEAR(forward[131074 + 65536 * s], std::cos(2 * M_PI / (4 * h)), 1e-6) << s;
    EXPECT_NEAR(forward[1507330 + 65536 * s], std::sin(2 * M_PI / (4 * h)), 1e-6) << s;
  }
  // N halves from 1024 to 16, giving seven stages. Each keeps the cosine and sine of one step and
  // of three steps, 6 pi / N being 3 * 2 pi / N. The four groups lie 21 * 65536 = 1376256 floats
  // apart; at stage 7 the first cosine is at 65538 + 393216 = 458754.
  for (int stage = 1, N = n; N >= 16; ++stage, N /= 2) {
    const int at = 65536 * (stage - 1);
    EXPECT_NEAR(inverse[65538 + at], std::cos(2 * M_PI / N), 1e-6) << stage;
    EXPECT_NEAR(inverse[1441794 + at], std::sin(2 * M_PI / N), 1e-6) << stage;
    EXPECT_NEAR(inverse[2818050 + at], std::cos(6 * M_PI / N), 1e-6) << stage;
    EXPECT_NEAR(inverse[4194306 + at], std::sin(6 * M_PI / N), 1e-6) << stage;
  }
  // The square root of one half as a float, stored at 1 + 4 * 1376256, just past the four groups
  // when they are counted from element 1.
  EXPECT_EQ(inverse[5505025], 0.70710677f);
}

TEST(AgeFft, HalfComplexHelpersAgreeWithNumpy) {
  constexpr int n = 256;
  const std::vector<double> x = Random(n, 41), y = Random(n, 42);
  Oracle oracle;
  std::vector<double> complexX;
  for (double v : x) complexX.insert(complexX.end(), {v, 0.0});
  oracle.Add("fft", {}, complexX);
  oracle.Add("rfft", {}, x);
  oracle.Add("rfft", {}, y);
  ASSERT_TRUE(oracle.Run());
  std::vector<float> hx = Floats(x), hy = Floats(y);
  HJT_KYZ_jdsprfft(hx.data(), n);
  HJT_KYZ_jdsprfft(hy.data(), n);

  std::vector<float> re(n), im(n);
  HJT_KYZ_rfftouttoXk(re.data(), im.data(), hx.data(), n);
  EXPECT_LT(RelativeError(Interleaved(re, im), oracle.Results()[0]), kSingle);
  std::vector<float> reHalf(n / 2 + 1), imHalf(n / 2 + 1), back(n);
  HJT_KYZ_rfftouttoXk_N2(reHalf.data(), imHalf.data(), hx.data(), n);
  // Compared with numpy's bins directly: this family's converters give the negative-exponent sign,
  // so no conjugation is needed as it was for the wrapper's FFToutToXk.
  EXPECT_LT(RelativeError(Interleaved(reHalf, imHalf), oracle.Results()[1]), kSingle);
  HJT_KYZ_Xk_N2toirfftin(back.data(), reHalf.data(), imHalf.data(), n);
  EXPECT_EQ(back, hx);

  const std::vector<double>& X = oracle.Results()[1];
  const std::vector<double>& Y = oracle.Results()[2];
  std::vector<double> wantProduct;
  for (int k = 0; k <= n / 2; ++k) {
    wantProduct.insert(wantProduct.end(), {X[2 * k] * Y[2 * k] - X[2 * k + 1] * Y[2 * k + 1],
                                           X[2 * k] * Y[2 * k + 1] + X[2 * k + 1] * Y[2 * k]});
  }
  std::vector<float> product(n);
  HJT_KYZ_rfftmut(product.data(), hx.data(), hy.data(), n);
  EXPECT_LT(RelativeError(Doubles(product), HalfComplex(wantProduct, n)), kSingle);
}

TEST(AgeFft, DoublePrecisionTransformsAgreeWithNumpy) {
  Oracle oracle;
  // The plain DFT is not bound to powers of two, so its sizes include 1, 3, 5 and 12.
  std::vector<int> fftSizes = Sizes(2, 32768), dftSizes = {1, 2, 3, 5, 12, 64};
  std::vector<std::vector<double>> fftInputs, dftInputs;
  for (int n : fftSizes) {
    // n complex points take 2n doubles. fft is queued before ifft for each input, matching the
    // order of the signs 1 and -1 in the loops below.
    fftInputs.push_back(Random(2 * n, 700 + n));
    oracle.Add("fft", {}, fftInputs.back());
    oracle.Add("ifft", {}, fftInputs.back());
  }
  for (int n : dftSizes) {
    dftInputs.push_back(Random(2 * n, 900 + n));
    oracle.Add("fft", {}, dftInputs.back());
    oracle.Add("ifft", {}, dftInputs.back());
  }
  ASSERT_TRUE(oracle.Run());
  auto split = [](const std::vector<double>& z, std::vector<double>* re, std::vector<double>* im) {
    re->clear();
    im->clear();
    for (size_t k = 0; k < z.size(); k += 2) {
      re->push_back(z[k]);
      im->push_back(z[k + 1]);
    }
  };
  auto join = [](const std::vector<double>& re, const std::vector<double>& im) {
    std::vector<double> z;
    for (size_t k = 0; k < re.size(); ++k) z.insert(z.end(), {re[k], im[k]});
    return z;
  };
  // One counter runs through both loops, so they must visit sizes and signs in the order the jobs
  // were added. The increment sits inside EXPECT_LT, which evaluates its arguments once whether or
  // not the check passes.
  size_t job = 0;
  for (size_t i = 0; i < fftSizes.size(); ++i) {
    const int n = fftSizes[i];
    for (int sign : {1, -1}) {
      SCOPED_TRACE(std::to_string(n) + " sign " + std::to_string(sign));
      std::vector<double> re, im;
      split(fftInputs[i], &re, &im);
      // Works in place, which is why the input is split afresh for each sign. Sign -1 is compared
      // with numpy's ifft unscaled, so the routine itself must divide by n.
      HJT_KYZ_jdspfft(re.data(), im.data(), n, sign);
      EXPECT_LT(RelativeError(join(re, im), oracle.Results()[job++]), kDouble);
    }
  }
  for (size_t i = 0; i < dftSizes.size(); ++i) {
    const int n = dftSizes[i];
    for (int sign : {1, -1}) {
      SCOPED_TRACE(std::to_string(n) + " sign " + std::to_string(sign));
      std::vector<double> re, im, outRe(n), outIm(n);
      split(dftInputs[i], &re, &im);
      HJT_KYZ_dft(re.data(), im.data(), outRe.data(), outIm.data(), n, sign);
      EXPECT_LT(RelativeError(join(outRe, outIm), oracle.Results()[job++]), kDouble);
    }
  }
}

}  // namespace
