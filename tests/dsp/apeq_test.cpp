// The equaliser sections and the ten-band equaliser: gains at chosen frequencies, the crossover
// designs against scipy's Butterworth, every curve's measured response against scipy.signal.freqz of
// its sections' transfer functions (relative error below 1e-3), the range checks, and the parser's
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "dsp/drc/drc.h"
#include "dsp/eq/apeq_sections.h"
#include "dsp/eq/apeq_xband.h"
#include "dsp/support/oracle.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

// Rate of the tests that drive a single section; the crossover test has its own 16000 Hz.
constexpr float kFs = 48000.0f;

// Steady-state amplitude gain of a section at hz: the RMS ratio over the second half of a long sine.
template <class Proc>
double SineGain(double hz, double fs, Proc proc) {
  // The first 10000 samples only let the section's transient die away. The input is a cosine so
  // that the two ends of the band can be measured: at 0 Hz it is a constant 1 and at fs / 2 it
  // alternates between 1 and -1, where a sine would be zero and the ratio 0 / 0.
  const int n = 20000;
  double inPower = 0, outPower = 0;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(std::cos(2.0 * M_PI * hz * i / fs));
    const float y = proc(x);
    if (i >= n / 2) {
      inPower += double(x) * x;
      outPower += double(y) * y;
    }
  }
  return std::sqrt(outPower / inPower);
}

// A request that passes the range checks at the rates used here, with 0 dB in all bands and both
// dynamics flags off. The octave centres shrink with the rate so that the top band stays below
// half of it: at 16000 Hz the 16000 Hz band becomes 5333 Hz.
ApeqXband_interface Interface(uint32_t mode, int rate) {
  ApeqXband_interface in{};
  in.mode = mode;
  in.sampleRate = rate;
  const float octaves[10] = {32, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  for (int i = 0; i < 10; ++i) {
    in.freq[i] = octaves[i] * rate / 48000.0f;
    in.q[i] = 1.414f;
  }
  return in;
}

// Owns the instance through a raw pointer and frees it in the destructor, so objects of this type
// must not be copied. The constructor uses EXPECT because the ASSERT macros return from the
// function and cannot be used in a constructor.
struct Xband {
  ApeqXband_memory* st = nullptr;
  Xband() { EXPECT_EQ(libApeqXbandCreate(&st), 0); }
  ~Xband() { libApeqXbandFree(st); }
  // The parser fills a local configuration first, and its error is returned before the instance is
  // touched. Initialisation then comes before the new settings, so one object can be taken through
  // several modes in turn.
  int Apply(const ApeqXband_interface& in) {
    ApeqXband_config c{};
    const int r = ApeqXbandIfParser(&c, &in);
    if (r != 0) return r;
    ApeqXbandInit(st);
    return ApeqXbandSet(st, &c);
  }
  std::vector<float> Run(const std::vector<float>& in) {
    std::vector<float> out(in.size());
    // Blocks of 960 samples with a shorter last one: an impulse of 16384 samples makes 17 full
    // blocks and one of 64. The state must carry over between calls for the pieces to join up.
    for (size_t i = 0; i < in.size(); i += 960) {
      const int n = static_cast<int>(std::min<size_t>(960, in.size() - i));
      EXPECT_EQ(libApeqXbandProc(st, in.data() + i, out.data() + i, n), 0);
    }
    return out;
  }
};

// (b, a) of one section, from its coefficients: the transfer functions of the lattice forms.
struct Section {
  // Coefficients in rising powers of the delay, with a[0] equal to 1.
  std::vector<double> b, a;
};

// With type 1 the fraction reduces to h + k = G at DC and to h - k = 1 at half the rate; type -1
// swaps the two ends. For G = 0.5, h is 0.75 and k is -0.25, which gives 0.5 and 1.
Section ShelfSection(const ApeqShelf_memory& s) {
  const double h = (s.G + 1.0) / 2.0, k = s.type * (s.G - 1.0) / 2.0, c = s.c;
  return {{h + k * c, h * c + k}, {1.0, c}};
}

// The section is (1 + K) minus K times an all-pass whose numerator is its denominator reversed.
// The all-pass is 1 at DC and at half the rate, where the gain is therefore 1, and -1 at the
// centre, where it is 1 + 2K. A gain of 2 thus needs K = 0.5, the (gain - 1) / 2 that the preset
// test expects.
Section PeakSection(const ApeqPeak_memory& p) {
  const double c = p.ap.c, d1 = p.ap.d * (1.0 + p.ap.c), K = p.K;
  const std::vector<double> num = {c, d1, 1.0}, den = {1.0, d1, c};
  Section s{{}, den};
  for (int i = 0; i < 3; ++i) s.b.push_back((1.0 + K) * den[i] - K * num[i]);
  return s;
}

// The oracle returns each complex value as two neighbouring doubles, real part first.
std::vector<std::complex<double>> Complex(const std::vector<double>& interleaved) {
  std::vector<std::complex<double>> z(interleaved.size() / 2);
  for (size_t i = 0; i < z.size(); ++i) z[i] = {interleaved[2 * i], interleaved[2 * i + 1]};
  return z;
}

// The input is b, a and f in one run of doubles. The arguments carry the lengths of b and a, and
// whatever follows them is the frequency list, in cycles per sample.
OracleJob Freqz(const std::vector<double>& b, const std::vector<double>& a, const std::vector<double>& f) {
  OracleJob job{"freqz", {double(b.size()), double(a.size())}, b};
  job.input.insert(job.input.end(), a.begin(), a.end());
  job.input.insert(job.input.end(), f.begin(), f.end());
  return job;
}

}  // namespace

// The coefficients are set again before each sine. The gain is linear, not in dB, and 12000 Hz
// lies far outside the 200 Hz band around 1000 Hz, so the response there must be back at 1.
TEST(ApeqSections, PeakingBandOfGainTwoDoublesItsCentreOnly) {
  ApeqPeak_memory p;
  ApeqPeakInit(&p);
  const ApeqPeakParam param{200.0f, 1000.0f, 2.0f, kFs};
  ApeqPeakSet(&p, &param);
  EXPECT_NEAR(SineGain(1000, kFs, [&](float x) { return ApeqPeakProc(&p, x); }), 2.0, 0.01);
  ApeqPeakSet(&p, &param);
  EXPECT_NEAR(SineGain(12000, kFs, [&](float x) { return ApeqPeakProc(&p, x); }), 1.0, 0.01);
  // A cut band uses the same bandwidth coefficient.
  const ApeqPeakParam cut{200.0f, 1000.0f, 0.5f, kFs};
  ApeqPeakSet(&p, &cut);
  EXPECT_NEAR(SineGain(1000, kFs, [&](float x) { return ApeqPeakProc(&p, x); }), 0.5, 0.01);
}

// Each shelf is measured at both ends of the band: type 1 must change DC and leave half the rate
// at 1, type -1 the reverse. The conditional in each check picks the end that the type is meant to
// affect.
TEST(ApeqSections, ShelvesHalveDcOrNyquist) {
  for (int type : {1, -1}) {
    ApeqShelf_memory s;
    ApeqShelfInit(&s);
    const ApeqShelfParam p{1000.0f, 0.5f, kFs, type};
    ApeqShelfSet(&s, &p);
    const double dc = SineGain(0, kFs, [&](float x) { return ApeqShelfProc(&s, x); });
    ApeqShelfSet(&s, &p);
    const double nyquist = SineGain(kFs / 2, kFs, [&](float x) { return ApeqShelfProc(&s, x); });
    EXPECT_NEAR(type == 1 ? dc : nyquist, 0.5, 1e-3) << type;
    EXPECT_NEAR(type == 1 ? nyquist : dc, 1.0, 1e-3) << type;
  }
  // Boost: gain 2 at DC for the low shelf.
  ApeqShelf_memory s;
  const ApeqShelfParam boost{500.0f, 2.0f, kFs, 1};
  ApeqShelfSet(&s, &boost);
  EXPECT_NEAR(SineGain(0, kFs, [&](float x) { return ApeqShelfProc(&s, x); }), 2.0, 1e-3);
}

TEST(ApeqSections, InitialValuesAndAllPassForms) {
  ApeqFrediv_memory f;
  ApeqFredivInit(&f);
  EXPECT_FLOAT_EQ(f.b0, 0.29289320f);
  EXPECT_FLOAT_EQ(f.b1, 0.58578640f);
  EXPECT_FLOAT_EQ(f.a2, 0.17157286f);
  EXPECT_EQ(f.a1, 0.0f);
  ApeqPeak_memory p;
  ApeqPeakInit(&p);
  EXPECT_FLOAT_EQ(p.ap.d, -0.70710677f);
  EXPECT_FLOAT_EQ(p.ap.c, 0.66817862f);
  // With K = 0 the centre gain 1 + 2K is 1, so a freshly initialised band is flat whatever its
  // all-pass coefficients are.
  EXPECT_EQ(p.K, 0.0f);
  // All-pass: unit magnitude everywhere.
  AplfFor_memory a1{0.3f, 0.0f};
  EXPECT_NEAR(SineGain(3000, kFs, [&](float x) { return AplfForProc(&a1, x); }), 1.0, 1e-3);
  AplfSor_memory a2{-0.5f, 0.0f, 0.7f, 0.0f};
  EXPECT_NEAR(SineGain(7000, kFs, [&](float x) { return AplfSorProc(&a2, x); }), 1.0, 1e-3);
  EXPECT_FLOAT_EQ(ApeqDb2Lin(-20.0f), 0.1f);
  // Block forms equal the sample forms, in place and apart.
  const auto noise = RandomDoubles(300, 3);
  std::vector<float> in(noise.begin(), noise.end()), a(in.size()), b = in;
  // s2 is copied before either one runs, so both start from the same coefficients and a zero
  // state. The results are compared bit for bit, which means the block form has to do the same
  // arithmetic in the same order as the sample form.
  AplfSor_memory s1{-0.2f, 0, 0.4f, 0}, s2 = s1;
  AplfSorFbProc(in.data(), a.data(), 300, &s1);
  for (float& x : b) x = AplfSorProc(&s2, x);
  EXPECT_EQ(a, b);
}

// Low- and high-pass crossovers are scipy's second-order Butterworth designs; band-pass and
// band-stop keep unit gain at the centre / far from it.
TEST(ApeqSections, CrossoverDesignsMatchScipyButterworth) {
  const double fs = 16000;
  std::vector<OracleJob> jobs;
  // got and jobs are filled side by side, so index j names the same design in both, and in want as
  // well.
  std::vector<ApeqFrediv_memory> got;
  for (int type : {0, 1}) {
    for (double fc : {200.0, 1000.0, 5000.0}) {
      ApeqFrediv_memory f;
      const ApeqFredivParam p{type, float(fc), float(fs), 0, 0};
      ApeqFredivSet(&f, &p);
      got.push_back(f);
      // scipy takes the cutoff as a fraction of half the rate: 1000 Hz at 16000 Hz becomes 0.125.
      jobs.push_back({"butter2", {double(type), fc / (fs / 2)}, {}});
    }
  }
  const auto want = RunOracle(jobs);
  for (size_t j = 0; j < jobs.size(); ++j) {
    ASSERT_EQ(want[j].size(), 6u);
    const ApeqFrediv_memory& f = got[j];
    // The 1.0 stands in for a0, which the record does not store, to line up with the six values
    // b0, b1, b2, a0, a1, a2 from the oracle.
    const double mine[6] = {f.b0, f.b1, f.b2, 1.0, f.a1, f.a2};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(mine[k], want[j][k], 2e-6) << j << "/" << k;
  }
  ApeqFrediv_memory bp, bs;
  // The band types are given by their upper and lower edges, 1200 and 800 Hz, and the single
  // cutoff stays 0. Both are then measured at 1000 Hz, inside the band, and at one frequency well
  // above it.
  const ApeqFredivParam pb{2, 0, float(fs), 1200, 800}, ps{3, 0, float(fs), 1200, 800};
  ApeqFredivSet(&bp, &pb);
  ApeqFredivSet(&bs, &ps);
  EXPECT_NEAR(SineGain(1000, fs, [&](float x) { return ApeqFredivProc(&bp, x); }), 1.0, 0.01);
  EXPECT_LT(SineGain(4000, fs, [&](float x) { return ApeqFredivProc(&bp, x); }), 0.1);
  EXPECT_LT(SineGain(1000, fs, [&](float x) { return ApeqFredivProc(&bs, x); }), 0.01);
  EXPECT_NEAR(SineGain(6000, fs, [&](float x) { return ApeqFredivProc(&bs, x); }), 1.0, 0.02);
}

TEST(ApeqXband, ModeZeroAtZeroDbIsTheIdentity) {
  Xband x;
  ASSERT_EQ(x.Apply(Interface(0, 48000)), 0);
  const auto noise = RandomDoubles(4800, 11);
  std::vector<float> in(noise.begin(), noise.end());
  // Exact equality, so a band at 0 dB may not change even the last bit of a sample.
  EXPECT_EQ(x.Run(in), in);
}

// Every curve at 48 kHz (and modes 7 and 8 at 16 kHz): the measured response (the impulse response's
// transform) equals the product of the sections' transfer functions and the main gain.
TEST(ApeqXband, EveryModeMatchesFreqzOfItsSections) {
  std::vector<double> f;
  // Fractions of the rate, from 20 / 48000 to 0.45, shared by all cases. For the two at 16000 Hz
  // the same fractions cover about 6.7 Hz to 7200 Hz.
  for (int i = 0; i < 48; ++i) f.push_back(20.0 / 48000 * std::pow(0.45 * 48000 / 20.0, i / 47.0));
  struct Case {
    uint32_t mode;
    int rate;
  };
  std::vector<Case> cases;
  for (uint32_t m = 0; m <= 8; ++m) cases.push_back({m, 48000});
  cases.push_back({7, 16000});
  cases.push_back({8, 16000});

  // Jobs lie case by case: first the measured impulse response, then one job for each active
  // section. sectionJobs keeps the section indices, from which the second loop finds its way back.
  std::vector<OracleJob> jobs;
  std::vector<std::vector<size_t>> sectionJobs;
  std::vector<float> mainGains;
  for (const Case& c : cases) {
    Xband x;
    auto in = Interface(c.mode, c.rate);
    // The other modes run with 0 dB in the request, so their curve has to come from the preset.
    // Here the bands get gains of both signs, and q runs from 1.5 to 8.5 over the eight inner
    // bands; the outer two are shelves, which do not use it.
    if (c.mode == 0) {
      const float gains[10] = {6, -4, 3, 8, -10, 5, -2, 12, -7, 4};
      for (int i = 0; i < 10; ++i) in.gainDb[i] = gains[i];
      for (int i = 1; i <= 8; ++i) in.q[i] = 0.5f + i;
      in.mainGainDb = -3;
    }
    ASSERT_EQ(x.Apply(in), 0) << c.mode;
    std::vector<Section> sections;
    const ApeqXband_memory& st = *x.st;
    for (const ApeqShelf_memory* s : {&st.lowShelf, &st.highShelf}) {
      // A flat section has a transfer function of 1 and can be left out of the product.
      // Neighbouring floats around 1 are at least 6e-8 apart, so for G this limit amounts to
      // asking whether it is exactly 1.
      if (std::fabs(s->G - 1.0f) > 1e-8f) sections.push_back(ShelfSection(*s));
    }
    for (const ApeqPeak_memory& p : st.peak) {
      if (std::fabs(p.K) > 1e-8f) sections.push_back(PeakSection(p));
    }
    EXPECT_FALSE(sections.empty()) << c.mode;
    // The response is transformed as a finite filter with denominator 1, so it must have died away
    // within these 16384 samples. Each case has a new instance, which keeps the previous case's
    // ringing out of the measurement.
    std::vector<float> impulse(16384, 0.0f);
    impulse[0] = 1.0f;
    const auto h = x.Run(impulse);
    std::vector<size_t> mine;
    jobs.push_back(Freqz(ToDoubles(h), {1.0}, f));
    for (const Section& s : sections) {
      mine.push_back(jobs.size());
      jobs.push_back(Freqz(s.b, s.a, f));
    }
    sectionJobs.push_back(mine);
    // Copied out, because x and its state are freed at the end of each pass, before the oracle
    // runs.
    mainGains.push_back(st.mainGain);
  }
  const auto results = RunOracle(jobs);
  size_t measured = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    const auto H = Complex(results[measured]);
    // Starts from the main gain at each frequency and is multiplied by one section after another,
    // as the sections run in series.
    std::vector<std::complex<double>> want(f.size(), mainGains[c]);
    for (size_t j : sectionJobs[c]) {
      const auto S = Complex(results[j]);
      for (size_t k = 0; k < f.size(); ++k) want[k] *= S[k];
    }
    double worst = 0;
    for (size_t k = 0; k < f.size(); ++k)
      worst = std::max(worst, std::abs(H[k] - want[k]) / std::abs(want[k]));
    EXPECT_LT(worst, 1e-3) << "mode " << cases[c].mode << " at " << cases[c].rate;
    // Steps to the next case's measured job, one past this case's last section. Ten sections after
    // job 0 occupy jobs 1 to 10, and the next response is job 11.
    measured = sectionJobs[c].empty() ? measured + 1 : sectionJobs[c].back() + 1;
  }
}

TEST(ApeqXband, PresetCurvesTakeTheirTableValues) {
  Xband x;
  ASSERT_EQ(x.Apply(Interface(1, 48000)), 0);
  EXPECT_FLOAT_EQ(x.st->lowShelf.G, ApeqDb2Lin(4));
  EXPECT_FLOAT_EQ(x.st->highShelf.G, ApeqDb2Lin(7));
  // K is (gain - 1) / 2 with the gain linear: -3 dB is 0.708, so K is about -0.146. A K of exactly
  // 0, as in the next band, means that the preset leaves the band flat.
  EXPECT_FLOAT_EQ(x.st->peak[0].K, (ApeqDb2Lin(-3) - 1) / 2);
  EXPECT_EQ(x.st->peak[1].K, 0.0f);
  EXPECT_FLOAT_EQ(x.st->mainGain, 1.0f);
  // The same instance takes a second preset, which has to replace the first.
  ASSERT_EQ(x.Apply(Interface(6, 48000)), 0);
  EXPECT_FLOAT_EQ(x.st->peak[7].K, (ApeqDb2Lin(-24) - 1) / 2);
  EXPECT_FLOAT_EQ(x.st->mainGain, ApeqDb2Lin(-5));
}

// At 16 kHz mode 7 keeps the default high shelf (8000 <= 9000) and skips band 5 (12200 Hz >= 8000).
TEST(ApeqXband, ModeSevenAt16kKeepsTheDefaultHighShelfAndSkipsBandFive) {
  Xband x;
  ASSERT_EQ(x.Apply(Interface(7, 16000)), 0);
  EXPECT_EQ(x.st->highShelf.G, 1.0f);
  EXPECT_EQ(x.st->peak[4].K, 0.0f);
  EXPECT_NE(x.st->peak[5].K, 0.0f);  // 7000 Hz stays
  EXPECT_FLOAT_EQ(x.st->lowShelf.G, ApeqDb2Lin(-5));
  // The same mode on the same instance, now with half the rate at 24000 Hz: the shelf and the
  // 12200 Hz band return, so it was the lower rate that held them back.
  ASSERT_EQ(x.Apply(Interface(7, 48000)), 0);
  EXPECT_FLOAT_EQ(x.st->highShelf.G, ApeqDb2Lin(-5));
  EXPECT_NE(x.st->peak[4].K, 0.0f);
}

TEST(ApeqXband, CheckCodes) {
  struct Case {
    const char* what;
    // Changes one valid request in place. The lambdas capture nothing, which is what lets them
    // convert to a plain function pointer.
    void (*spoil)(ApeqXband_interface&);
    int code;
  };
  const Case cases[] = {
      {"rate 0", [](ApeqXband_interface& i) { i.sampleRate = 0; }, -11},
      {"mode 9", [](ApeqXband_interface& i) { i.mode = 9; }, -12},
      {"freq fs/2", [](ApeqXband_interface& i) { i.freq[9] = 24000; }, -13},
      {"freq 0", [](ApeqXband_interface& i) { i.freq[0] = 0; }, -13},
      {"freq NaN", [](ApeqXband_interface& i) { i.freq[4] = NAN; }, -13},
      {"gain 12.5", [](ApeqXband_interface& i) { i.gainDb[3] = 12.5f; }, -14},
      {"gain before a later freq",
       [](ApeqXband_interface& i) {
         // This case and the next fix the order of the checks. Bands are taken in turn, so the
         // gain of band 2 is reported before the frequency of band 5; within one band the
         // frequency comes before the gain.
         i.gainDb[2] = -13;
         i.freq[5] = -1;
       },
       -14},
      {"freq before its gain",
       [](ApeqXband_interface& i) {
         i.gainDb[5] = -13;
         i.freq[5] = -1;
       },
       -13},
      {"q 0.05", [](ApeqXband_interface& i) { i.q[8] = 0.05f; }, -15},
      {"q 20000", [](ApeqXband_interface& i) { i.q[1] = 20000; }, -15},
      {"main gain 13", [](ApeqXband_interface& i) { i.mainGainDb = 13; }, -12},
      {"drc flag 2", [](ApeqXband_interface& i) { i.iFlagDrc = 2; }, -16},
      {"limiter flag 2", [](ApeqXband_interface& i) { i.iFlagLimiter = 2; }, -17},
      {"q 0 unused",
       [](ApeqXband_interface& i) {
         // Bands 0 and 9 are shelves and their q is not checked, whereas 0.05 in band 8 is
         // refused.
         i.q[0] = 0;
         i.q[9] = 0;
       },
       0},
  };
  for (const Case& c : cases) {
    // Mode 3 is a preset, yet the band gains, frequencies and q values of the request are still
    // checked.
    auto in = Interface(3, 48000);
    c.spoil(in);
    EXPECT_EQ(ApeqXbandIfCheck(&in), c.code) << c.what;
    ApeqXband_config config{};
    // The parser folds all the refusal codes into -1, so the reason can only be learnt from the
    // check itself.
    EXPECT_EQ(ApeqXbandIfParser(&config, &in), c.code == 0 ? 0 : -1) << c.what;
  }
}

// A band at or above half the rate is scaled by rate/48000 in the caller's array and set to 0 dB
// before the check. At 48 kHz the scaling leaves fs/2 where it was, so the check still refuses it.
TEST(ApeqXband, ParserNeutralisesBandsAtOrAboveHalfTheRate) {
  Xband x;
  float q[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  float freq48[10] = {32, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 24000};
  float gains48[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0};
  // 24000 * 48000 / 48000 is 24000 again, so the call fails, but the band's gain has already been
  // cleared in the caller's array.
  EXPECT_EQ(libApeqXbandParser(x.st, freq48, q, gains48, 48000, 0, 0), -1);
  EXPECT_FLOAT_EQ(freq48[9], 24000.0f);
  EXPECT_EQ(gains48[9], 0.0f);

  float freq16[10] = {32, 63, 125, 250, 500, 1000, 2000, 4000, 6000, 9000};
  float gains16[11] = {0, 0, 0, 0, 0, 0, 0, 0, 3, 6, 0};
  EXPECT_EQ(libApeqXbandParser(x.st, freq16, q, gains16, 16000, 0, 0), 0);
  // 9000 Hz is above the limit of 8000 and becomes 9000 * 16000 / 48000 = 3000 Hz at 0 dB. Band 8
  // at 6000 Hz is below it and keeps its 3 dB. A caller that reuses its arrays for another rate
  // passes on these changed values.
  EXPECT_FLOAT_EQ(freq16[9], 3000.0f);
  EXPECT_EQ(gains16[9], 0.0f);
  EXPECT_EQ(gains16[8], 3.0f);
  EXPECT_EQ(x.st->highShelf.G, 1.0f);
  EXPECT_FLOAT_EQ(x.st->peak[7].K, (ApeqDb2Lin(3) - 1) / 2);
}

// A failed parse leaves the instance as it was; a configuration without a rate is refused.
TEST(ApeqXband, FailedParseKeepsThePreviousCurve) {
  Xband x;
  float freq[10] = {32, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  float q[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  float gains[11] = {};
  ASSERT_EQ(libApeqXbandParser(x.st, freq, q, gains, 48000, 1, 0), 0);
  std::vector<unsigned char> before(sizeof *x.st);
  // The comparison covers each byte of the struct, filter state included, but not what its
  // pointers lead to.
  std::memcpy(before.data(), x.st, sizeof *x.st);
  EXPECT_EQ(libApeqXbandParser(x.st, freq, q, gains, 48000, 9, 0), -1);
  EXPECT_EQ(libApeqXbandParser(x.st, freq, q, gains, 0, 1, 0), -1);
  EXPECT_EQ(std::memcmp(before.data(), x.st, sizeof *x.st), 0);

  ApeqXband_config zero{};
  // The rate stays 0, and the refusal has to come before anything is written to the instance.
  zero.limiterThreshold = 0.99f;
  EXPECT_EQ(ApeqXbandSet(x.st, &zero), -1);
  EXPECT_EQ(std::memcmp(before.data(), x.st, sizeof *x.st), 0);
}

TEST(ApeqXband, DynamicsPresetsRunCompressorAndLimiter) {
  float freq[10] = {32, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  float q[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  float gains[11] = {};
  // An amplitude of 3 is about 9.5 dB above full scale, so the limiter has to work on almost the
  // whole signal.
  std::vector<float> loud(48000);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = 3.0f * std::sin(2 * M_PI * 440 * i / 48000.0);

  Xband limited;
  ASSERT_EQ(libApeqXbandParser(limited.st, freq, q, gains, 48000, 0, 2), 0);
  EXPECT_EQ(limited.st->iFlagLimiter, 1u);
  EXPECT_EQ(limited.st->iFlagDrc, 0u);
  EXPECT_FLOAT_EQ(limited.st->limiter.GetGate(), 0.99f);
  const auto l = limited.Run(loud);
  // The limiter delays the signal, so its output opens with 255 zeros.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(l[i], 0.0f);
  float peak = 0;
  for (float y : l) peak = std::max(peak, std::fabs(y));
  EXPECT_LE(peak, 0.99f);
  // The lower bound catches a limiter that turns the signal down further than its gate of 0.99
  // requires.
  EXPECT_GT(peak, 0.95f);

  Xband compressed;
  ASSERT_EQ(libApeqXbandParser(compressed.st, freq, q, gains, 48000, 0, 1), 0);
  EXPECT_EQ(compressed.st->iFlagDrc, 1u);
  EXPECT_EQ(lib_drc_get_drc_flag(compressed.st->drc), 1);
  std::vector<float> mid(48000);
  for (size_t i = 0; i < mid.size(); ++i) mid[i] = 0.5f * std::sin(2 * M_PI * 440 * i / 48000.0);
  const auto c = compressed.Run(mid);
  float cpeak = 0;
  // The first half second is skipped so that the compressor's gain has settled. The input lies 3
  // dB above the threshold of -9, and ratio 2 halves that excess: -9 + 1.5 = -7.5.
  for (size_t i = 24000; i < c.size(); ++i) cpeak = std::max(cpeak, std::fabs(c[i]));
  // -6 dBFS with CT -9 and ratio 2: -7.5 dBFS.
  EXPECT_NEAR(20 * std::log10(cpeak), -7.5, 0.3);

  Xband plain;
  ASSERT_EQ(libApeqXbandParser(plain.st, freq, q, gains, 48000, 0, 0), 0);
  EXPECT_EQ(lib_drc_get_drc_flag(plain.st->drc), 0);
}

TEST(ApeqXband, WithoutACompressorSetReportsFailureAndBlocksEndBeforeTheLimiter) {
  Xband x;
  lib_drc_free(x.st->drc);
  // The pointer is cleared after the free because the destructor of x still hands the instance to
  // libApeqXbandFree.
  x.st->drc = nullptr;
  auto in = Interface(0, 48000);
  in.iFlagLimiter = 1;
  ApeqXband_config c{};
  ASSERT_EQ(ApeqXbandIfParser(&c, &in), 0);
  EXPECT_EQ(ApeqXbandSet(x.st, &c), -1002);
  // 2.0 is far above the limiter's range, and mode 0 at 0 dB passes samples unchanged, so an
  // output of exactly 2.0 shows that processing ended before the limiter although its flag was
  // requested.
  std::vector<float> block(480, 2.0f);
  EXPECT_EQ(ApeqXbandFbProc(block.data(), block.data(), 480, x.st), 0);
  EXPECT_EQ(block[0], 2.0f);  // the limiter did not run
  EXPECT_EQ(libApeqXbandProc(nullptr, block.data(), block.data(), 480), -1);
  EXPECT_EQ(libApeqXbandCreate(nullptr), -1);
}
