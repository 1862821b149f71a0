// Signal generator: random numbers, noise types, sines and chirp, saturation, and the type-10 shaping
// filters against the 16 kHz reference response; the committed tables against their design script.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsp/filter/filter_design.h"
#include "dsp/generator/generator.h"

namespace {

// Fills in the settings of a zeroed generator, then calls Reset and Calcu. Calcu derives the
// amplitude and the filter coefficients from those settings, so a test that wants its own
// amplitude sets it after this call.
KYZ_Generator_memory Make(int type, float levelDb, int rate = 16000, int channels = 1, float frequency = 1000,
                          float startPhase = 0) {
  KYZ_Generator_memory g{};
  g.type = type;
  g.levelDb = levelDb;
  g.sampleRate = rate;
  g.channels = channels;
  g.frequency = frequency;
  g.startPhase = startPhase;
  KYZ_GeneratorReset_API(&g);
  KYZ_GeneratorCalcu_API(&g);
  return g;
}

// The 16 kHz reference row and its gain.
const double kRow16[21] = {1,         -2.65328,   3.69781,  -2.82516,   0.969741,  -0.095468, 0.600832,
                           -1.17913,  0.714434,   0.032271, -0.0317446, -0.464972, 0.482086,  0.0382806,
                           -0.284128, -0.0346729, 0.338463, -0.156744,  -0.186671, 0.259878,  -0.118379};
constexpr double kGain16 = 508.0643;

// The reference is all-pole: a numerator of 1 (order 0) over the 20th-order row, taken at hz as a
// fraction of 16 kHz. The gain adds 20 log10(508.0643), about 54.1 dB.
double ReferenceDb(double hz) {
  const double one[1] = {1};
  return 20 * std::log10(kGain16) + KYZ_Aejw_dBd(one, kRow16, 0, 20, hz / 16000);
}

// Welch estimate (Hann window, per-sample normalisation) of the spectrum of x at hz, in dB.
double SpectrumDb(const std::vector<int16_t>& x, double hz, double rate, int segment) {
  double sum = 0, windowEnergy = 0;
  int count = 0;
  for (int i = 0; i < segment; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / segment);
    // Dividing by the window's energy makes white noise of variance v read 10 log10(v) at any
    // frequency, whatever the segment length.
    windowEnergy += w * w;
  }
  // Segments overlap by half and a tail shorter than one is dropped. At least one whole segment is
  // needed, or the division by count has no meaning.
  for (size_t start = 0; start + segment <= x.size(); start += segment / 2, ++count) {
    std::complex<double> acc = 0;
    for (int i = 0; i < segment; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / segment);
      // One DFT term worked out directly, so hz need not fall on a bin. The phase restarts with
      // each segment, which does not matter because only the squared magnitude is summed.
      acc += w * x[start + i] * std::polar(1.0, -2 * M_PI * hz * i / rate);
    }
    sum += std::norm(acc) / windowEnergy;
  }
  return 10 * std::log10(sum / count);
}

}  // namespace

TEST(Generator, UniformSequenceAndRandomHelpers) {
  uint32_t seed = kGeneratorDefaultSeed;
  // The value drawn is the new seed over 2^20, scaled to the range asked for. The state lives in
  // the caller's seed, so the sequence is repeatable.
  EXPECT_FLOAT_EQ(KYZ_uniform(&seed, 0.0f, 1.0f), 506080.0f / 1048576.0f);
  EXPECT_EQ(seed, 506080u);
  const uint32_t before = seed;
  const float v = KYZ_uniform(&seed, -3.0f, 5.0f);
  EXPECT_GE(v, -3.0f);
  EXPECT_LT(v, 5.0f);
  EXPECT_NE(seed, before);
  double mean = 0, square = 0;
  for (int i = 0; i < 20000; ++i) {
    const float g = KYZ_gauss(&seed, 2.0f, 3.0f);
    mean += g;
    // The deviation is taken from the nominal mean of 2, not the measured one. With 20000 draws
    // the standard error of the mean is about 0.02, well inside the 0.1 allowed.
    square += (g - 2.0) * (g - 2.0);
  }
  EXPECT_NEAR(mean / 20000, 2.0, 0.1);
  EXPECT_NEAR(std::sqrt(square / 20000), 3.0, 0.1);
}

TEST(Generator, QuietUniformNoiseIsOneStepAndStereoSharesFrames) {
  KYZ_Generator_memory g = Make(1, -85);
  // This is about 1.84, so truncation toward zero leaves only -1, 0 and 1, where rounding could
  // give 2.
  EXPECT_NEAR(g.amplitude, 32768 * std::pow(10.0, -4.25), 1e-4);
  std::vector<int16_t> out(2000);
  KYZ_GeneratorRun_API(&g, nullptr, 2000, out.data());
  bool sawOne = false;
  for (int16_t v : out) {
    ASSERT_GE(v, -1);
    ASSERT_LE(v, 1);
    sawOne |= v != 0;
  }
  EXPECT_TRUE(sawOne);
  KYZ_Generator_memory s = Make(0, -20, 16000, 2);
  std::vector<int16_t> st(400);
  KYZ_GeneratorRun_API(&s, nullptr, 400, st.data());
  // The length counts samples over all channels: 400 samples are 200 frames, and both samples of a
  // frame carry the same draw.
  for (int f = 0; f < 200; ++f) ASSERT_EQ(st[2 * f], st[2 * f + 1]);
}

TEST(Generator, NoiseIsAddedAndSaturated) {
  KYZ_Generator_memory g = Make(1, 20);  // ten times full scale
  std::vector<int16_t> out(1000);
  KYZ_GeneratorRun_API(&g, nullptr, 1000, out.data());
  int saturated = 0;
  for (int16_t v : out) saturated += v == 32767 || v == -32768;
  EXPECT_GT(saturated, 800);
  KYZ_Generator_memory q = Make(1, -85);
  const std::vector<int16_t> in(1000, 32767);
  // Noise of at most one step on an input at the positive limit has to stay near 32767; a wrapped
  // sum would turn up as a large negative value.
  KYZ_GeneratorRun_API(&q, in.data(), 1000, out.data());
  for (int16_t v : out) ASSERT_GE(v, 32765);
  // The amplitude of each type: 32768 * 10^((L + offset)/20), the shaped noise from its rate's gain.
  const double offsets[11] = {-10, 0, -7.6, -2.3, -14.3, -13, -4, 3, 0, 0, 10};
  for (int type = 0; type <= 9; ++type) {
    EXPECT_NEAR(Make(type, -30).amplitude, 32768 * std::pow(10.0, (-30 + offsets[type]) / 20), 1e-3) << type;
  }
  // Type 10 is checked apart from the loop because its factor is 508.0643 instead of 32768. At -30
  // dB with its offset of 10 the exponent is -20/20, giving about 50.8.
  EXPECT_NEAR(Make(10, -30).amplitude, 508.0643 * std::pow(10.0, -20.0 / 20), 1e-4);
  // A Gaussian source has unit variance: white Gaussian noise at L dB has an rms of L - 10 dBFS.
  KYZ_Generator_memory n = Make(0, -20);
  std::vector<int16_t> x(48000);
  KYZ_GeneratorRun_API(&n, nullptr, 48000, x.data());
  double e = 0;
  for (int16_t v : x) e += double(v) * v;
  EXPECT_NEAR(10 * std::log10(e / x.size()) - 20 * std::log10(32768.0), -30.0, 0.2);
}

TEST(Generator, SineStartsOneStepIn) {
  KYZ_Generator_memory g = Make(8, -6);
  std::vector<int16_t> out(16);
  KYZ_GeneratorRun_API(&g, nullptr, 16, out.data());
  // 1000 Hz at 16 kHz is 16 steps a turn, and the phase moves on before each sample is taken. So
  // out[0] is the sine at step 1 and out[3] is the peak at step 4.
  EXPECT_EQ(out[0], static_cast<int16_t>(g.amplitude * std::sin(2 * M_PI / 16)));
  EXPECT_EQ(out[3], static_cast<int16_t>(g.amplitude * std::sin(2 * M_PI * 4 / 16)));
  EXPECT_NEAR(g.phase, 0.0f, 1e-5);  // a whole turn, reduced

  KYZ_Generator_memory m = Make(8, -6);
  m.amplitude = 1.0f;
  // With combine at 1 the input is multiplied by the sine instead of being added to it, hence the
  // amplitude of 1: an input of 1000 gives 1000 times the sine.
  m.combine = 1;
  const std::vector<int16_t> in(16, 1000);
  KYZ_GeneratorRun_API(&m, in.data(), 16, out.data());
  // The phase accumulates in single precision: truncation may land one step either way.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i], 1000 * std::sin(2 * M_PI * (i + 1) / 16), 1.0) << i;
  // A combine value of 5 writes no output, so the marker 77 survives.
  m.combine = 5;
  out[0] = 77;
  KYZ_GeneratorRun_API(&m, in.data(), 16, out.data());
  EXPECT_EQ(out[0], 77);

  KYZ_Generator_memory loud = Make(8, 12);  // four times full scale: saturated, not wrapped
  KYZ_GeneratorRun_API(&loud, nullptr, 16, out.data());
  EXPECT_EQ(out[3], 32767);
  EXPECT_EQ(out[11], -32768);
}

TEST(Generator, FloatAndIntegerSines) {
  KYZ_Generator_memory g = Make(8, -6, 16000, 2);
  std::vector<float> f(8);
  KYZ_GeneratorSINRun_API_f(&g, nullptr, 8, f.data());
  EXPECT_FLOAT_EQ(f[0], f[1]);
  // Eight samples are four stereo frames, so f[2] belongs to the second frame and carries step 2
  // of the turn.
  EXPECT_NEAR(f[2], g.amplitude * std::sin(2 * M_PI * 2 / 16), 1e-2);
  KYZ_Generator_memory n = Make(8, 0, 16000, 1, 2000);
  std::vector<float> unit(4);
  KYZ_GeneratorNormalizeSINmonoRun_API_f(&n, unit.data(), 4);
  EXPECT_NEAR(unit[1], 1.0, 1e-6);  // quarter turn after two steps of 2 pi / 8
  KYZ_Generator_memory w = Make(8, 0, 16000, 1, 1000);
  w.amplitude = 40.0f;
  std::vector<int32_t> wobble(4);
  // The last argument is a constant added to the sine. The fourth sample is the quarter turn, so
  // it comes to 40 + 200 = 240, give or take the truncation.
  KYZ_GeneratorSINmonoRun_API_f(&w, wobble.data(), 4, 200.0f);
  EXPECT_NEAR(wobble[3], 40 * std::sin(2 * M_PI * 4 / 16) + 200, 1.0);
  KYZ_Generator_memory other = Make(1, -20);
  f[0] = 9;
  // The float sine entry checks the type: a noise generator leaves the buffer as it was.
  KYZ_GeneratorSINRun_API_f(&other, nullptr, 8, f.data());
  EXPECT_EQ(f[0], 9);
}

TEST(Generator, ChirpLastsItsDurationThenZeros) {
  // For type 9 the start phase argument sets the length: 1.0 at 8000 Hz runs for 8001 samples. The
  // buffer is filled with 5 beforehand so that the zeros after the end are seen to be written.
  KYZ_Generator_memory g = Make(9, -6, 8000, 1, 0, 1.0f);
  std::vector<int16_t> out(9000, 5);
  KYZ_GeneratorRun_API(&g, nullptr, 9000, out.data());
  EXPECT_EQ(g.chirpCount, 8001u);
  for (int i = 8001; i < 9000; ++i) ASSERT_EQ(out[i], 0) << i;
  int nonzero = 0;
  for (int i = 0; i < 8001; ++i) nonzero += out[i] != 0;
  EXPECT_GT(nonzero, 7000);
  KYZ_Generator_memory stereo = Make(9, -6, 8000, 2, 0, 1.0f);
  KYZ_GeneratorRun_API(&stereo, nullptr, 100, out.data());
  EXPECT_EQ(out[0], 0);
  // A chirp with two channels does not advance: its counter stays at 0.
  EXPECT_EQ(stereo.chirpCount, 0u);
}

TEST(Generator, TypesAboveTenAndUnlistedRatesWriteNothing) {
  KYZ_Generator_memory g = Make(11, -20);
  std::vector<int16_t> out(100, 123);
  KYZ_GeneratorRun_API(&g, nullptr, 100, out.data());
  EXPECT_EQ(out[50], 123);
  KYZ_Generator_memory s = Make(10, -20, 22050);
  // No coefficients exist for 22050 Hz, so Calcu leaves the pointer null. Run then writes nothing,
  // not even a copy of the input.
  EXPECT_EQ(s.aCoef, nullptr);
  const std::vector<int16_t> in(100, 7);
  KYZ_GeneratorRun_API(&s, in.data(), 100, out.data());
  EXPECT_EQ(out[50], 123);
  // Reconfigured at a listed rate it runs again.
  s.sampleRate = 16000;
  // Calcu alone looks up the coefficients for the new rate; no Reset is needed in between. The
  // buffer still holds 123 here, so a change shows that Run wrote.
  KYZ_GeneratorCalcu_API(&s);
  KYZ_GeneratorRun_API(&s, nullptr, 100, out.data());
  EXPECT_NE(out[50], 123);
}

TEST(Generator, ShapedNoiseMatchesTheReferenceResponseAtEveryRate) {
  const double checks[] = {1000, 3000, 4000, 6000};
  for (int rate : {8000, 16000, 24000, 32000, 44100, 48000}) {
    KYZ_Generator_memory g = Make(10, -20, rate);  // -10 dB below the reference levels
    ASSERT_NE(g.aCoef, nullptr) << rate;
    const int segment = 2048;
    std::vector<int16_t> x(static_cast<size_t>(segment) * 96);
    // Runs of 1000 samples do not line up with the 2048-sample segments, so the filter's history
    // has to carry over from call to call. The last run is shorter, 608 samples.
    for (size_t done = 0; done < x.size(); done += 1000) {
      KYZ_GeneratorRun_API(&g, nullptr, static_cast<int>(std::min<size_t>(1000, x.size() - done)),
                           x.data() + done);
    }
    for (double hz : checks) {
      // Frequencies above half the rate are skipped. At 8000 Hz, 4000 is still checked and 6000 is
      // not.
      if (hz > rate / 2) continue;
      // A single segment scatters by several dB; averaging 191 of them brings the estimate well
      // inside the 2 dB allowed.
      EXPECT_NEAR(SpectrumDb(x, hz, rate, segment), ReferenceDb(hz) - 10.0, 2.0) << rate << " Hz at " << hz;
    }
  }
}

TEST(Generator, FilterKernelMatchesDirectForm) {
  const float b[2] = {0.5f, 0.25f}, a[3] = {1.0f, -0.5f, 0.1f};
  float y[2] = {}, out[6];
  int16_t xs[1] = {};
  const int16_t in[6] = {100, 0, 0, 40000 - 40000 + 200, 0, 0};
  // Two calls of three samples have to equal one run of six, which holds only if y and xs carry
  // the output and input history between them.
  KYZ_iirtmp(out, in, 3, y, xs, b, 2, a, 3);
  KYZ_iirtmp(out + 3, in + 3, 3, y, xs, b, 2, a, 3);
  double y1 = 0, y2 = 0, x1 = 0;
  for (int i = 0; i < 6; ++i) {
    // The direct form with a[1] and a[2] moved to the right, so their signs flip. It gives 50, 50,
    // 20, 105, 100.5, 39.75; the feedback keeps the fractions, and only the compared value is
    // truncated, to 100 and 39 at the end.
    const double v = 0.5 * in[i] + 0.25 * x1 + 0.5 * y1 - 0.1 * y2;
    x1 = in[i], y2 = y1, y1 = v;
    EXPECT_EQ(out[i], std::trunc(v)) << i;
  }
}

TEST(Generator, CommittedShapingTablesAreWhatTheDesignScriptWrites) {
  const std::string script = std::string(KYZ_SOURCE_DIR) + "/src/dsp/design/generator_type10_design.py";
  const std::string table = std::string(KYZ_SOURCE_DIR) + "/src/dsp/generator/generator_type10_tables.cpp";
  const std::string cmd = std::string(KYZ_PYTHON3) + " " + script + " --check " + table;
  // A difference reported by the script and a failure to start it both give a non-zero status, so
  // the command is printed to tell them apart.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
