// Filter design against scipy: the Chebyshev type II design, the frequency response and the weighting
// filters, with the small exact cases.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/filter/filter_design.h"
#include "dsp/support/oracle.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

// Magnitude (dB) of a cascade of second-order sections at normalised frequency f.
double CascadeDb(const std::vector<double>& b, const std::vector<double>& a, double f) {
  // Magnitudes of sections in series multiply, so their decibels add. Three coefficients per
  // section mean degree 2, the number passed on, and both vectors must hold the same number of
  // sections.
  double db = 0;
  for (size_t s = 0; s < b.size() / 3; ++s) db += KYZ_Aejw_dBd(&b[3 * s], &a[3 * s], 2, 2, f);
  return db;
}

}  // namespace

TEST(FilterDesign, BilinearSmallCases) {
  const float bs0[1] = {3}, as0[1] = {2};
  float bz[3] = {9, 9, 9}, az[3] = {9, 9, 9};
  // With order 0 only the constants remain: 3 / 2 = 1.5 over a leading 1. The result is divided by
  // the first denominator coefficient.
  KYZ_bilinear(bs0, as0, bz, az, 0);
  EXPECT_FLOAT_EQ(bz[0], 1.5f);
  EXPECT_EQ(az[0], 1.0f);
  const float bs[2] = {1, 0}, as[2] = {1, 1};
  // Coefficients run from the constant term upwards, so this is 1 / (1 + s). Putting s =
  // (1-z)/(1+z) gives (1+z) / 2, hence 0.5 and 0.5 over 1.
  KYZ_bilinear(bs, as, bz, az, 1);
  EXPECT_FLOAT_EQ(bz[0], 0.5f);
  EXPECT_FLOAT_EQ(bz[1], 0.5f);
  EXPECT_EQ(az[0], 1.0f);
  EXPECT_NEAR(az[1], 0.0f, 1e-7);
  // A marker: a negative order must write nothing.
  bz[0] = 42;
  KYZ_bilinear(bs, as, bz, az, -1);
  EXPECT_EQ(bz[0], 42);
  // Second order against the transform done by hand: 1/(s^2 + s + 1) with s = (1-z)/(1+z).
  const double b2s[3] = {1, 0, 0}, a2s[3] = {1, 1, 1};
  double b2z[3], a2z[3];
  KYZ_bilinear_d(b2s, a2s, b2z, a2z, 2);
  // (1+z)^2 / ((1+z)^2 + (1-z)(1+z) + (1-z)^2) = (1 + 2z + z^2) / (3 + z^2)
  EXPECT_NEAR(b2z[0], 1 / 3.0, 1e-15);
  EXPECT_NEAR(b2z[1], 2 / 3.0, 1e-15);
  EXPECT_NEAR(a2z[1], 0.0, 1e-15);
  EXPECT_NEAR(a2z[2], 1 / 3.0, 1e-15);
}

TEST(FilterDesign, ChebyshevSectionsMatchScipy) {
  struct Case {
    int order;
    float fStop;
  };
  const Case cases[] = {{4, 0.2f}, {5, 0.1f}, {12, 1.0f / 2 / 6}, {16, 1.0f / 2 / 3}, {8, 0.0453f}};
  std::vector<OracleJob> jobs;
  // scipy measures frequency against half the sample rate and this design against the full rate,
  // so 0.2 here becomes 0.4 there.
  for (const Case& c : cases) jobs.push_back({"cheby2_sos", {double(c.order), 90.0, 2.0 * c.fStop}, {}});
  const auto want = RunOracle(jobs);
  ASSERT_EQ(want.size(), jobs.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int sections = (c.order + 1) / 2;
    // The three extra entries hold a marker that would reveal a write past the last section.
    std::vector<float> b(3 * sections + 3, 77.0f), a(3 * sections + 3, 77.0f);
    KYZ_ChebyII_Lowpassc(c.order, b.data(), a.data(), 0.93f * c.fStop, c.fStop, 90.0f);
    EXPECT_EQ(b[3 * sections], 77.0f) << "writes exactly ceil(order/2) sections";
    std::vector<double> bd(b.begin(), b.begin() + 3 * sections), ad(a.begin(), a.begin() + 3 * sections);
    for (int s = 0; s < sections; ++s) {
      EXPECT_EQ(a[3 * s], 1.0f);
      // At frequency 0 the delays drop out, so the gain is the sum of b over the sum of a. It must
      // be 1 in each section, not just in the product.
      const double sb = bd[3 * s] + bd[3 * s + 1] + bd[3 * s + 2];
      const double sa = ad[3 * s] + ad[3 * s + 1] + ad[3 * s + 2];
      EXPECT_NEAR(sb / sa, 1.0, 1e-4) << "unit DC gain, order " << c.order << " section " << s;
      // An odd order ends in a section with only one real pole, which has no pair of complex zeros
      // to check: order 5 has three sections, and the third is skipped.
      if (c.order % 2 == 0 || s + 1 < sections) {
        // Complex zeros on the unit circle: b2/b0 = 1, |b1/b0| < 2.
        EXPECT_NEAR(bd[3 * s + 2] / bd[3 * s], 1.0, 1e-4);
        EXPECT_LT(std::fabs(bd[3 * s + 1] / bd[3 * s]), 2.0);
      }
    }
    std::vector<double> sb, sa;
    // A scipy row is six numbers, three for the numerator and then three for the denominator.
    // Sections may be paired or ordered differently, so only the response of the whole cascade is
    // compared.
    for (size_t s = 0; s < want[i].size() / 6; ++s) {
      for (int j = 0; j < 3; ++j) sb.push_back(want[i][6 * s + j]);
      for (int j = 0; j < 3; ++j) sa.push_back(want[i][6 * s + 3 + j]);
    }
    for (double f = 0.0; f <= 0.5; f += 0.0025) {
      const double ours = CascadeDb(bd, ad, f);
      const double theirs = CascadeDb(sb, sa, f);
      // Deep in the stop band the zeros make the decibel value swing sharply with tiny coefficient
      // changes. There only the bound counts, with 2 dB of slack on the 90 dB design.
      if (theirs > -60) {
        EXPECT_NEAR(ours, theirs, 0.05) << "order " << c.order << " f " << f;
      } else if (f > c.fStop) {
        EXPECT_LT(ours, -88.0) << "order " << c.order << " f " << f;
      }
    }
  }
  float untouched[3] = {5, 5, 5};
  // Order 1 is below what the design handles, and the arrays stay as they were.
  KYZ_ChebyII_Lowpassc(1, untouched, untouched, 0.1f, 0.2f, 90.0f);
  EXPECT_EQ(untouched[0], 5.0f);
}

TEST(FilterDesign, ResponseMatchesFreqz) {
  const std::vector<double> b = {0.2, -0.35, 0.5, 0.1, -0.05};
  const std::vector<double> a = {1.0, -0.9, 0.6, -0.2};
  std::vector<double> f;
  for (int i = 0; i <= 20; ++i) f.push_back(0.025 * i);
  // The oracle gets one flat list of numerator, denominator and frequencies; the parameters 5 and
  // 4 tell it where to split.
  std::vector<double> in = b;
  in.insert(in.end(), a.begin(), a.end());
  in.insert(in.end(), f.begin(), f.end());
  const auto want = RunOracle({{"freqz", {5.0, 4.0}, in}});
  ASSERT_EQ(want.size(), 1u);
  const std::vector<float> bf(b.begin(), b.end()), af(a.begin(), a.end());
  for (size_t i = 0; i < f.size(); ++i) {
    const std::complex<double> h(want[0][2 * i], want[0][2 * i + 1]);
    double re, im, mag, phase, db, ph2;
    // The last integer selects the output: 0 for real and imaginary part, 1 for magnitude and
    // phase, 2 for decibels. Orders are passed as degrees, so five and four coefficients become 4
    // and 3.
    KYZ_Hejwd(b.data(), a.data(), 4, 3, &re, &im, 0, f[i]);
    KYZ_Hejwd(b.data(), a.data(), 4, 3, &mag, &phase, 1, f[i]);
    KYZ_Hejwd(b.data(), a.data(), 4, 3, &db, &ph2, 2, f[i]);
    EXPECT_NEAR(re, h.real(), 1e-12);
    EXPECT_NEAR(im, h.imag(), 1e-12);
    EXPECT_NEAR(mag, std::abs(h), 1e-12);
    // Two phases that differ by a whole turn are equal, and the remainder removes that turn before
    // the comparison.
    EXPECT_NEAR(std::remainder(phase - std::arg(h), 2 * M_PI), 0.0, 1e-12);
    EXPECT_NEAR(db, 20 * std::log10(std::abs(h)), 1e-10);
    float mf, pf;
    KYZ_Hejw(bf.data(), af.data(), 4, 3, &mf, &pf, 1, static_cast<float>(f[i]));
    EXPECT_NEAR(mf, std::abs(h), 1e-4);
    EXPECT_NEAR(KYZ_Aejw_dB(bf.data(), af.data(), 4, 3, static_cast<float>(f[i])), db, 1e-3);
  }
  // Above Nyquist the response is taken at Nyquist.
  double m7, p7, m5, p5;
  KYZ_Hejwd(b.data(), a.data(), 4, 3, &m7, &p7, 1, 0.7);
  KYZ_Hejwd(b.data(), a.data(), 4, 3, &m5, &p5, 1, 0.5);
  EXPECT_EQ(m7, m5);
  const float one[1] = {1};
  float m, p;
  for (float fr : {0.0f, 0.1f, 0.4f}) {
    KYZ_Hejw(one, one, 0, 0, &m, &p, 1, fr);
    EXPECT_FLOAT_EQ(m, 1.0f);
    EXPECT_FLOAT_EQ(p, 0.0f);
    KYZ_Hejw(one, one, 0, 0, &m, &p, 2, fr);
    EXPECT_FLOAT_EQ(m, 0.0f);
  }
}

TEST(FilterDesign, AllPassPeakingAndPrewarp) {
  float b[3], a[3], mag, phase;
  KYZ_FDAapfilter1(b, a, 0.4f);
  EXPECT_EQ(b[0], -0.4f);
  for (float f : {0.01f, 0.2f, 0.45f}) {
    KYZ_Hejw(b, a, 1, 1, &mag, &phase, 1, f);
    // An all-pass filter changes phase alone, so the magnitude is 1 at every frequency tried.
    EXPECT_NEAR(mag, 1.0f, 1e-6);
  }
  KYZ_FDAapfilter2(b, a, 0.9f, 0.7f);
  // 0.9 squared is 0.81. It appears as the first numerator and the last denominator coefficient,
  // the mirrored order that keeps the magnitude at 1.
  EXPECT_FLOAT_EQ(b[0], 0.81f);
  EXPECT_FLOAT_EQ(a[2], 0.81f);
  for (float f : {0.01f, 0.11f, 0.45f}) {
    KYZ_Hejw(b, a, 2, 2, &mag, &phase, 1, f);
    EXPECT_NEAR(mag, 1.0f, 1e-5);
  }
  // No boost: the identity, also with the degenerate bandwidth gain.
  for (float bandGain : {1.0f, 1.4125376f}) {
    KYZ_FDAbandEQfilter_A2D(b, a, 0.3f, 1.0f, 0.2f, bandGain, 1.0f);
    // Equal numerator and denominator cancel, which is the identity. A band gain equal to both
    // other gains is the case where a plain ratio of gain differences would be 0 / 0.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(b[k], a[k]) << bandGain;
  }
  // The mixer's bass section peaks at +7.5 dB at its centre.
  const double fs = 48000;
  double bd[3], ad[3];
  // Frequencies are in radians per sample and gains are linear: 2.3713737 is +7.5 dB at the centre
  // and 1.4125376 is +3 dB at the band edges.
  KYZ_FDAbandEQfilter_A2D_d(bd, ad, 2 * M_PI * 200 / fs, 2.3713737, 2 * M_PI * 1400 / fs, 1.4125376, 1.0);
  EXPECT_NEAR(KYZ_Aejw_dBd(bd, ad, 2, 2, 200 / fs), 7.5, 0.01);
  EXPECT_NEAR(KYZ_Aejw_dBd(bd, ad, 2, 2, 0.0), 0.0, 0.01);
  // A cut works the same way with gains below 1: 0.22387213 is -13 dB and 0.3548134 is -9 dB.
  KYZ_FDAbandEQfilter_A2D_d(bd, ad, 2 * M_PI * 2300 / fs, 0.22387213, 2 * M_PI * 1200 / fs, 0.3548134, 1.0);
  EXPECT_NEAR(KYZ_Aejw_dBd(bd, ad, 2, 2, 2300 / fs), -13.0, 0.01);
  // The prewarp is tan(pi * f / fs); a quarter of the sample rate gives tan(pi / 4).
  EXPECT_FLOAT_EQ(KYZ_omiga(12000.0f, 48000.0f), std::tan(3.1415927f / 4));
  EXPECT_DOUBLE_EQ(KYZ_omiga_d(4000.0, 16000.0), std::tan(M_PI / 4));
}

TEST(FilterDesign, SectionTableConversion) {
  // In a row, slot 0 is a gain, slots 3 to 5 are the coefficients and slot 6 is a second gain.
  // Both gains multiply, so b[0] = 0.5 * 1 * 4 = 2. The nines sit in slots that are not used.
  const float num[7] = {0.5f, 9, 9, 1, 2, 3, 4.0f};
  const float den[7] = {2.0f, 9, 9, 1, 0.5f, 0.25f, 1.0f};
  float b[3], a[3];
  EXPECT_EQ(KYZ_SecOrSecMatlab(b, a, num, den, 1), b);
  EXPECT_FLOAT_EQ(b[0], 0.5f * 1 * 4);
  EXPECT_FLOAT_EQ(b[2], 0.5f * 3 * 4);
  EXPECT_FLOAT_EQ(a[1], 2.0f * 0.5f);
  b[0] = 7;
  KYZ_SecOrSecMatlab(b, a, num, den, 0);
  // With a count of zero no section is written.
  EXPECT_EQ(b[0], 7);
}

TEST(FilterDesign, WeightingFiltersAreUnityAtOneKilohertz) {
  for (double fs : {16000.0, 44100.0, 48000.0}) {
    float b[7], a[7];
    unsigned nb = 0, na = 0;
    KYZ_Afilter_base(b, a, &nb, &na, static_cast<float>(fs));
    // The counts returned are numbers of coefficients, while the response functions take degrees:
    // 7 becomes 6 and, for the other filter, 5 becomes 4.
    EXPECT_EQ(nb, 7u);
    EXPECT_EQ(na, 7u);
    EXPECT_NEAR(KYZ_Aejw_dB(b, a, 6, 6, static_cast<float>(1000 / fs)), 0.0, 0.2) << fs;
    KYZ_Cfilter_base(b, a, &nb, &na, static_cast<float>(fs));
    EXPECT_EQ(nb, 5u);
    EXPECT_NEAR(KYZ_Aejw_dB(b, a, 4, 4, static_cast<float>(1000 / fs)), 0.0, 0.2) << fs;
    double bd[7], ad[7];
    KYZ_Afilter_base_d(bd, ad, &nb, &na, fs);
    EXPECT_NEAR(KYZ_Aejw_dBd(bd, ad, 6, 6, 1000 / fs), 0.0, 0.2);
    // The standard curve's low end, about -19.1 dB at 100 Hz (single precision loses it at high rates).
    EXPECT_NEAR(KYZ_Aejw_dBd(bd, ad, 6, 6, 100 / fs), -19.1, 0.3) << fs;
    KYZ_Cfilter_base_d(bd, ad, &nb, &na, fs);
    EXPECT_NEAR(KYZ_Aejw_dBd(bd, ad, 4, 4, 1000 / fs), 0.0, 0.2);
  }
}
