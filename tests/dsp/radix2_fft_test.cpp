// The radix-2 transforms: the Part's vectors, random inputs against numpy.fft and
// scipy.signal.hilbert (max error relative to the largest value below 1e-5 in single precision and
// 1e-8 in double), the table-driven pair against the on-the-fly pair, and the half-complex helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "dsp/radix2/jdsp_fft.h"
#include "dsp/radix2/jdsp_rfft.h"
#include "dsp/radix2/rfft_table.h"
#include "dsp/support/oracle.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

constexpr double kSingle = 1e-5;
constexpr double kDouble = 1e-8;

std::vector<float> Floats(const std::vector<double>& d) { return std::vector<float>(d.begin(), d.end()); }

// Doubles from the first length and includes the last: Lengths(2, 8192) gives 13 lengths, 2 to
// 8192. The start must be above 0, or doubling would never reach the end.
std::vector<int> Lengths(int from, int to) {
  std::vector<int> v;
  for (int n = from; n <= to; n *= 2) v.push_back(n);
  return v;
}

}  // namespace

TEST(JdspRfft, PartVectors) {
  // With two points the transform is just sum and difference: 3 + 5 = 8 and 3 - 5 = -2.
  float two[2] = {3, 5};
  KYZ_jdsprfft(two, 2);
  EXPECT_EQ(two[0], 8.0f);
  EXPECT_EQ(two[1], -2.0f);

  // The output is half-complex: the real part of bin k is at index k, its imaginary part at n - k.
  // A cosine at bin 3 therefore puts 16 / 2 = 8 at index 3, while the sine puts -8 at 16 - 3 = 13,
  // negative because the forward exponent is negative.
  float c[16], s[16];
  for (int j = 0; j < 16; ++j) {
    c[j] = static_cast<float>(std::cos(2 * M_PI * 3 * j / 16));
    s[j] = static_cast<float>(std::sin(2 * M_PI * 3 * j / 16));
  }
  KYZ_jdsprfft(c, 16);
  KYZ_jdsprfft(s, 16);
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(c[k], k == 3 ? 8.0 : 0.0, 1e-5) << k;
    EXPECT_NEAR(s[k], k == 13 ? -8.0 : 0.0, 1e-5) << k;
  }

  // The Hilbert transform turns a cosine into the sine of the same frequency, and a constant into
  // zero, since bin 0 has no phase to shift.
  std::vector<float> h(64), k(64, 2.5f);
  for (int j = 0; j < 64; ++j) h[j] = static_cast<float>(std::cos(2 * M_PI * 5 * j / 64));
  KYZ_jdsphilbtf(h.data(), 64);
  KYZ_jdsphilbtf(k.data(), 64);
  for (int j = 0; j < 64; ++j) {
    EXPECT_NEAR(h[j], std::sin(2 * M_PI * 5 * j / 64), 1e-5) << j;
    EXPECT_NEAR(k[j], 0.0, 1e-6) << j;
  }
}

TEST(JdspRfft, RandomInputsAgainstNumpyAndRoundTrip) {
  const auto lengths = Lengths(2, 8192);
  std::vector<OracleJob> jobs;
  std::vector<std::vector<double>> inputs;
  // Two jobs are queued per length, so the answers for length i are at 2 * i (spectrum) and 2 * i
  // + 1 (Hilbert transform). Adding a job here shifts those indices.
  for (int n : lengths) {
    inputs.push_back(RandomDoubles(n, 100 + n));
    jobs.push_back({"rfft", {}, inputs.back()});
    jobs.push_back({"hilbert_imag", {}, inputs.back()});
  }
  const auto want = RunOracle(jobs);
  for (size_t i = 0; i < lengths.size(); ++i) {
    const int n = lengths[i];
    auto x = Floats(inputs[i]);
    KYZ_jdsprfft(x.data(), n);
    EXPECT_LT(RelativeError(ToDoubles(x), HalfComplex(want[2 * i], n)), kSingle) << n;
    // The inverse runs on the spectrum left in x by the forward call and is compared with the
    // input unscaled, so the division by n must happen inside the inverse.
    KYZ_jdspirfft(x.data(), n);
    EXPECT_LT(RelativeError(ToDoubles(x), inputs[i]), kSingle) << n;
    // The Hilbert transform also works in place, so it starts from a new copy of the input.
    auto h = Floats(inputs[i]);
    KYZ_jdsphilbtf(h.data(), n);
    EXPECT_LT(RelativeError(ToDoubles(h), want[2 * i + 1]), kSingle) << n;
  }
}

// The forward table pair equals the on-the-fly forward transform exactly, up to the largest length
// the records hold (its last stage runs into the spare row); the inverse differs only by rounding.
TEST(RfftTable, TablePairMatchesTheOnTheFlyPair) {
  // One pair of records serves the whole loop, so each Calcu call must replace what the previous
  // length left behind. The records are kept on the heap because their tables have room for 1 <<
  // 19 points.
  auto fwd = std::make_unique<KYZ_rfftTable>();
  auto inv = std::make_unique<KYZ_irfftTable>();
  for (int n : {2, 4, 8, 16, 64, 1024, 4096, 1 << 19}) {
    KYZ_rfftCalcu_API(fwd.get(), n);
    KYZ_irfftCalcu_API(inv.get(), n);
    // A wrong exponent would make the comparisons below meaningless, so the test stops here.
    ASSERT_EQ(1 << fwd->m, n);
    ASSERT_EQ(1 << inv->m, n);
    EXPECT_EQ(inv->invSqrt2, 0.70710677f);
    const auto in = Floats(RandomDoubles(n, 7 + n));
    auto a = in, b = in;
    KYZ_jdsprfft(a.data(), n);
    KYZ_rfftRun_API(fwd.get(), b.data(), n);
    // This is exact equality, not a tolerance. It also means both inverses below start from the
    // same spectrum, so their difference comes from the inverse transforms alone.
    ASSERT_EQ(a, b) << n;
    KYZ_jdspirfft(a.data(), n);
    KYZ_irfftRun_API(inv.get(), b.data(), n);
    EXPECT_LT(RelativeError(ToDoubles(b), ToDoubles(a)), 1e-6) << n;
    // The forward angles are accumulated by repeated single-precision addition, whose error grows
    // with the length: the round trip holds single-precision accuracy up to a few thousand points.
    if (n <= 8192) {
      EXPECT_LT(RelativeError(ToDoubles(b), ToDoubles(in)), kSingle) << n;
    }
  }
}

TEST(JdspFft, AgreesWithNumpyAndTheDirectDft) {
  const auto lengths = Lengths(2, 4096);
  std::vector<OracleJob> jobs;
  std::vector<std::vector<double>> inputs;
  // Complex inputs are passed to the oracle interleaved, real part before imaginary part, hence 2
  // * n values; its answer comes back in the same order.
  for (int n : lengths) {
    inputs.push_back(RandomDoubles(2 * n, 300 + n));
    jobs.push_back({"fft", {}, inputs.back()});
  }
  const auto want = RunOracle(jobs);
  for (size_t i = 0; i < lengths.size(); ++i) {
    const int n = lengths[i];
    std::vector<double> re(n), im(n);
    for (int j = 0; j < n; ++j) {
      re[j] = inputs[i][2 * j];
      im[j] = inputs[i][2 * j + 1];
    }
    // The transform overwrites re and im, so the input is kept for the direct DFT and for the
    // round trip.
    const auto re0 = re, im0 = im;
    KYZ_jdspfft(re.data(), im.data(), n, 1);
    std::vector<double> got(2 * n);
    for (int k = 0; k < n; ++k) {
      got[2 * k] = re[k];
      got[2 * k + 1] = im[k];
    }
    EXPECT_LT(RelativeError(got, want[i]), kDouble) << n;
    // The direct DFT takes n * n steps, 262144 for 512 points, so longer lengths are checked
    // against the oracle only.
    if (n <= 512) {
      std::vector<double> Xr(n), Xi(n);
      KYZ_dft(re0.data(), im0.data(), Xr.data(), Xi.data(), n, 1);
      EXPECT_LT(RelativeError(Xr, re), kDouble) << n;
      EXPECT_LT(RelativeError(Xi, im), kDouble) << n;
      std::vector<double> br(n), bi(n);
      // Direction -1 must include the 1/n scaling, since the result is compared with the input as
      // it stands.
      KYZ_dft(Xr.data(), Xi.data(), br.data(), bi.data(), n, -1);
      EXPECT_LT(RelativeError(br, re0), kDouble) << n;
    }
    KYZ_jdspfft(re.data(), im.data(), n, -1);
    EXPECT_LT(RelativeError(re, re0), 1e-12) << n;
    EXPECT_LT(RelativeError(im, im0), 1e-12) << n;
  }
  // Any length for the direct transform: n = 3 against the definition.
  const double xr[3] = {1, 2, 3}, xi[3] = {0, -1, 0.5};
  double Xr[3], Xi[3];
  KYZ_dft(xr, xi, Xr, Xi, 3, 1);
  for (int k = 0; k < 3; ++k) {
    // The definition is summed with a negative exponent, which ties direction 1 to the forward
    // transform. Length 3 is not a power of two, which the direct transform has to accept.
    std::complex<double> sum;
    for (int j = 0; j < 3; ++j)
      sum += std::complex<double>(xr[j], xi[j]) * std::polar(1.0, -2 * M_PI * j * k / 3);
    EXPECT_NEAR(Xr[k], sum.real(), 1e-9);
    EXPECT_NEAR(Xi[k], sum.imag(), 1e-9);
  }
}

TEST(JdspRfft, HalfComplexHelpers) {
  const int n = 16;
  auto x = Floats(RandomDoubles(n, 21));
  KYZ_jdsprfft(x.data(), n);
  // The arrays start at 9 so that an entry the helper leaves unwritten shows up. This matters most
  // for the imaginary parts of bins 0 and n / 2, which have no slot in the packed form and must be
  // set to 0.
  std::vector<float> re(n, 9), im(n, 9);
  KYZ_rfftouttoXk(re.data(), im.data(), x.data(), n);
  EXPECT_EQ(im[0], 0.0f);
  EXPECT_EQ(im[n / 2], 0.0f);
  // The upper half of a real signal's spectrum is the conjugate of the lower half, so it can be
  // filled by copying and changing signs; the comparison can therefore be exact.
  for (int k = 1; k < n / 2; ++k) {
    EXPECT_EQ(im[n - k], -im[k]);
    EXPECT_EQ(re[n - k], re[k]);
  }
  std::vector<float> back(n);
  KYZ_Xk_N2toirfftin(back.data(), re.data(), im.data(), n);
  EXPECT_EQ(back, x);

  // Product with the spectrum of a unit impulse leaves a spectrum unchanged.
  std::vector<float> unit(n, 0.0f), prod(n);
  // A unit impulse has the spectrum 1 + 0i in each bin. Packed for n = 16, that is ones at indices
  // 0 to 8 and zeros at 9 to 15.
  for (int k = 0; k <= n / 2; ++k) unit[k] = 1.0f;
  KYZ_rfftmut(prod.data(), x.data(), unit.data(), n);
  EXPECT_EQ(prod, x);
  // Against complex products bin by bin.
  auto y = Floats(RandomDoubles(n, 22));
  KYZ_jdsprfft(y.data(), n);
  KYZ_rfftmut(prod.data(), x.data(), y.data(), n);
  for (int k = 1; k < n / 2; ++k) {
    const std::complex<float> p = std::complex<float>(x[k], x[n - k]) * std::complex<float>(y[k], y[n - k]);
    EXPECT_FLOAT_EQ(prod[k], p.real());
    EXPECT_FLOAT_EQ(prod[n - k], p.imag());
  }
  // Bins 0 and n / 2 are purely real and have no partner slot, so they are multiplied as plain
  // numbers, outside the complex loop.
  EXPECT_EQ(prod[0], x[0] * y[0]);
  EXPECT_EQ(prod[n / 2], x[n / 2] * y[n / 2]);
}

TEST(JdspRfft, UnusableLengthsAndSignsLeaveTheDataAlone) {
  std::vector<float> f(12, 1.5f);
  // These are lengths below 2, negative or not a power of two. 12 is the buffer's own size, so it
  // is refused for its value and not for lack of room.
  for (int n : {0, 1, 3, 6, 12, -8}) {
    KYZ_jdsprfft(f.data(), n);
    KYZ_jdspirfft(f.data(), n);
    KYZ_jdsphilbtf(f.data(), n);
  }
  EXPECT_EQ(f, std::vector<float>(12, 1.5f));
  std::vector<double> re(8, 1.0), im(8, 2.0);
  KYZ_jdspfft(re.data(), im.data(), 6, 1);
  // Here the length is valid and only the direction is wrong: neither 1 nor -1. The next call has
  // a valid direction and a power of two, but a length above the transform's limit, and must
  // return before touching these 8-element arrays.
  KYZ_jdspfft(re.data(), im.data(), 8, 0);
  KYZ_jdspfft(re.data(), im.data(), 65536, 1);
  EXPECT_EQ(re, std::vector<double>(8, 1.0));
  EXPECT_EQ(im, std::vector<double>(8, 2.0));
  auto fwd = std::make_unique<KYZ_rfftTable>();
  KYZ_rfftCalcu_API(fwd.get(), 48);
  EXPECT_EQ(fwd->m, 0);
  // After the refused length the record holds m = 0, and a run on it must do nothing. The second
  // run uses a valid record for 8 points with a different length, which must be refused as well.
  KYZ_rfftRun_API(fwd.get(), f.data(), 12);
  KYZ_rfftCalcu_API(fwd.get(), 8);
  KYZ_rfftRun_API(fwd.get(), f.data(), 4);  // not the record's length
  EXPECT_EQ(f, std::vector<float>(12, 1.5f));
}
