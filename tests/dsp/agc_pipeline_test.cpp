// The gain control's frame pipeline: pass-through and analysis-only modes, reset and first-frame gain,
// stereo analysis, the 8 kHz path and its high-pass, the call limit, and the level it brings speech to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/agc/agc.h"
#include "dsp/filter/filter_design.h"
#include "dsp/level/level_meter.h"
#include "dsp/resample/integer_resample.h"
#include "dsp/support/agc_driver.h"
#include "dsp/support/oracle.h"
#include "dsp/support/records.h"
#include "dsp/support/signals.h"
#include "dsp/support/speech.h"

using namespace dsp_test;

namespace {

// Passed as the four float properties of Configure by tests that have no values of their own for
// them; the cases of the reset test fill some of the slots instead.
constexpr float kUnknown[4] = {-1, -1, -1, -1};

// Every result starts from a marker: out is all zeros, so matching the random input proves a copy,
// while the report fields 11 and 12 and the 7 dB step must come back as they went in. A clock
// still at 0 shows that the call left before any frame was counted.
TEST(AgcPipeline, WithoutMicrophoneControlOrProcessingTheFrameIsCopied) {
  AgcDriver d(16000, 1);
  d.agc().simpleMode = 1;
  d.Configure(0, kUnknown, 0x000, 30, 0, 0);
  const auto in = RandomSamples(320, 3);
  std::vector<int16_t> out(320, 0);
  KYZ_AGCStep step{};
  step.stepDb = 7.0f;
  KYZ_AGCReport report{11, 12, 13, 14, 0};
  KYZ_AGCRun_API(&d.agc(), in.data(), 320, out.data(), &step, &report);
  EXPECT_EQ(out, in);
  EXPECT_EQ(report.volume, 11);
  EXPECT_EQ(report.vad, 12);
  EXPECT_FLOAT_EQ(step.stepDb, 7.0f);
  EXPECT_EQ(d.agc().clockMs, 0);
}

TEST(AgcPipeline, AnalysisOnlyPassesTheSamplesAndStillReports) {
  AgcDriver d(16000, 1);
  d.Configure(-5, kUnknown, 0x000, 30, 0, 12);
  int speechFrames = 0;
  // The ASSERT stops at the first altered frame and prints its number. The volume is the gain with
  // 65535 as unity, truncated and not rounded: a gain of 0.9 gives 58981.5 and so 58981. The sum
  // of the speech flags must lie between 30 and 100, so a detector stuck at either value fails.
  for (int f = 0; f < 100; ++f) {
    const auto frame = d.Make(Bursts(f, -12.0, -200.0));
    const AgcTrace t = d.RunSamples(frame);
    ASSERT_EQ(d.LastOutput(), frame) << f;
    EXPECT_EQ(t.report.volume, static_cast<int32_t>(t.gain * 65535.0)) << f;
    speechFrames += t.vad;
  }
  EXPECT_GT(speechFrames, 30);
  EXPECT_LT(speechFrames, 100);
}

// Gain and initDone are read twice, after Configure and after one frame, because the initial gain
// is not applied at configuration. In the first case the last Configure argument, 12, is in dB, so
// the gain moves from 1 to 10^(12/20) = 3.98 on that frame.
TEST(AgcPipeline, ResetGainIsOneAndTheFirstAnalysedFrameSetsTheInitialGain) {
  struct Case {
    const char* name;
    int32_t kind;
    float props[4];
    float want;
  };
  const Case cases[] = {
      {"digital: the initial gain", -5, {-1, -1, -1, -1}, std::pow(10.0f, 12.0f / 20.0f)},
      {"analog without a saved profile: 0.9", -20, {-1, 0, 20, -1}, 0.9f},
      {"no gain bits: the gain stays", 7, {0, 0, 20, 10}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgcDriver d(16000, 1);
    d.Configure(c.kind, c.props, 0x001, 30, 0, 12);
    EXPECT_FLOAT_EQ(d.agc().gain, 1.0f);
    EXPECT_EQ(d.agc().initDone, 0);
    const AgcTrace t = d.Run(AgcSignal{});
    EXPECT_NEAR(t.gain, c.want, 1e-5f);
    EXPECT_EQ(d.agc().initDone, 1);
  }
}

// Two mono frames interleaved.
std::vector<int16_t> Interleave(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  // The length comes from a alone, so b must hold at least as many samples, or the loop reads past
  // its end.
  std::vector<int16_t> x(2 * a.size());
  for (size_t i = 0; i < a.size(); ++i) x[2 * i] = a[i], x[2 * i + 1] = b[i];
  return x;
}

TEST(AgcPipeline, StereoEnvelopeTakesTheLargerChannelAndPitchHearsTheSecond) {
  AgcDriver mono(16000, 1);
  AgcSignal voiced;
  voiced.toneDb = -10.0;
  const std::vector<int16_t> quiet(320, 0);

  float peaks[2] = {};
  int held[2] = {};
  // Pass 0 puts the tone in the first channel and pass 1 in the second, with silence in the other.
  // Nearly equal peaks show that the envelope does not depend on the side. The bound of -12 dB
  // rules out averaging: a -10 dB tone averaged with silence would fall by 6 dB to about -16 dB.
  for (int second = 0; second < 2; ++second) {
    AgcDriver d(16000, 2);
    d.Configure(-5, kUnknown, 0x001, 30, 0, 0);
    for (int f = 0; f < 40; ++f) {
      const auto tone = mono.Make(voiced);
      const AgcTrace t = d.RunSamples(second ? Interleave(quiet, tone) : Interleave(tone, quiet));
      // The largest hold time of the 40 frames is kept, so one voiced frame in pass 0 would be
      // enough to break the expected 0.
      held[second] = std::max(held[second], t.pitchHoldMs);
    }
    peaks[second] = d.agc().levelPeakDb;
  }
  EXPECT_NEAR(peaks[0], peaks[1], 0.5f);
  EXPECT_GT(peaks[0], -12.0f);
  EXPECT_EQ(held[0], 0);    // the first channel is never analysed for pitch
  EXPECT_EQ(held[1], 180);  // 150 Hz is a lag of 53 at 8 kHz: voiced
}

TEST(AgcPipeline, PitchPathResamplesTo8kHzWithMethod2At44100) {
  struct Case {
    int rate, quality;
    KYZ_ResampleVariant variant;
  };
  // 48000 and 16000 are whole multiples of 8000 (6 and 2), while 44100 / 8000 = 5.5125 is not;
  // that is the case that expects quality 2 and the linear variant.
  const Case cases[] = {{44100, 2, KYZ_D_I_Linear}, {48000, 0, KYZ_D_Shannon}, {16000, 0, KYZ_D_Shannon}};
  for (const Case& c : cases) {
    AgcDriver d(c.rate, 1);
    d.Configure(-5, kUnknown, 0x001, 30, 0, 0);
    EXPECT_EQ(d.agc().resampler.quality, c.quality) << c.rate;
    EXPECT_EQ(d.agc().resampler.outRate, 8000) << c.rate;
    EXPECT_EQ(d.agc().resampler.variant, c.variant) << c.rate;
    // A voiced tone is found through the resampler at every rate.
    AgcSignal voiced;
    voiced.toneDb = -10.0;
    int held = 0;
    for (int f = 0; f < 30; ++f) held = std::max(held, d.Run(voiced).pitchHoldMs);
    EXPECT_EQ(held, 180) << c.rate;
  }
}

// The documented section gains and denominators of the pitch high-pass.
struct HighPass {
  int rate;
  // One value per second-order section. The numerator is not stored, since it is g * (1, -2, 1), a
  // double zero at DC. The gain makes each section unity at half the rate: g = (1 - a1 + a2) / 4,
  // for example (1 + 1.59464 + 0.78971) / 4 = 0.84609 for the first section at 8000 Hz.
  double g[3], a1[3], a2[3];
};
const HighPass kHighPass[] = {
    {8000,
     {0.84608686, 0.715737402, 0.657274485},
     {-1.59464061, -1.34896779, -1.23878121},
     {0.789706945, 0.513981879, 0.390316725}},
    {16000,
     {0.929994583, 0.84645927, 0.804726481},
     {-1.83393335, -1.66920316, -1.58690679},
     {0.886044979, 0.716633856, 0.631999075}},
    {24000,
     {0.955170989, 0.894858599, 0.863383412},
     {-1.89850938, -1.77863181, -1.71607125},
     {0.922174573, 0.800802648, 0.737462342}},
    {32000,
     {0.967113733, 0.920066178, 0.894930601},
     {-1.92750061, -1.8337326, -1.78363633},
     {0.940954387, 0.846531987, 0.796086013}},
    {44100,
     {0.976593077, 0.941341817, 0.922124565},
     {-1.94961345, -1.8792398, -1.84087574},
     {0.956758857, 0.886127353, 0.847622633}},
    {48000,
     {0.978586793, 0.945976853, 0.928120434},
     {-1.95415223, -1.88903308, -1.85337543},
     {0.960194886, 0.894874334, 0.859106362}},
};

// Measure: the magnitude in dB of the record's sections against scipy.signal.sosfreqz of the documented
// sections, at 40 frequencies from 20 Hz to 0.45 fs; within 0.01 dB wherever the response is above
// -80 dB. Then the filter itself: a sine in the pass band comes out at that magnitude within 0.2 dB.
TEST(AgcPipeline, PitchHighPassMatchesTheDocumentedSections) {
  // All the jobs go to the oracle in one call before any filter is checked, so kHighPass, freqs,
  // jobs and want share the index r and must be filled in the same order.
  std::vector<OracleJob> jobs;
  std::vector<std::vector<double>> freqs;
  for (const HighPass& h : kHighPass) {
    // The job's input is the three sections of six coefficients, then the 40 frequencies; the
    // argument 3 tells the oracle where the coefficients end.
    OracleJob job{"sosfreqz", {3}, {}};
    for (int s = 0; s < 3; ++s) {
      // The order is scipy's: b0, b1, b2, a0, a1, a2, with a0 fixed at 1.
      const double row[6] = {h.g[s], -2 * h.g[s], h.g[s], 1, h.a1[s], h.a2[s]};
      job.input.insert(job.input.end(), row, row + 6);
    }
    std::vector<double> f;
    // Frequencies are in cycles per sample and evenly spaced on a log scale: k = 0 gives 20 / rate
    // and k = 39 gives 0.45, so at 8000 Hz they run from 0.0025 to 0.45.
    for (int k = 0; k < 40; ++k) f.push_back(20.0 / h.rate * std::pow(0.45 * h.rate / 20.0, k / 39.0));
    job.input.insert(job.input.end(), f.begin(), f.end());
    freqs.push_back(f);
    jobs.push_back(job);
  }
  const auto want = RunOracle(jobs);
  ASSERT_EQ(want.size(), jobs.size());
  for (size_t r = 0; r < jobs.size(); ++r) {
    const int rate = kHighPass[r].rate;
    SCOPED_TRACE(rate);
    AgcDriver d(rate, 1);
    d.Configure(-5, kUnknown, 0x001, 30, 0, 0);
    // A reference into the driver's own state, valid as long as d lives, which is to the end of
    // this pass.
    const KYZ_Filter_memory& f = d.agc().preFilter;
    ASSERT_EQ(f.type, 1);
    ASSERT_EQ(f.sections, 3);
    // Two doubles come back per frequency, the real and the imaginary part; the loop below indexes
    // want[r] on that basis.
    ASSERT_EQ(want[r].size(), 2 * freqs[r].size());
    for (size_t k = 0; k < freqs[r].size(); ++k) {
      float magDb = 0.0f;
      // The sections run in series, so their magnitudes in dB add up. Each section takes three
      // consecutive entries of b and of a, hence the step of 3.
      for (int s = 0; s < 3; ++s) {
        float m, ph;
        KYZ_Hejw(f.b + 3 * s, f.a + 3 * s, 2, 2, &m, &ph, 2, static_cast<float>(freqs[r][k]));
        magDb += m;
      }
      // std::norm is the squared magnitude, so the factor is 10 and not 20.
      const double wantDb =
          10.0 * std::log10(std::norm(std::complex<double>(want[r][2 * k], want[r][2 * k + 1])));
      // Near DC the numerator 1 - 2 + 1 almost cancels, and rounding in float coefficients turns
      // into large errors in dB, so the deepest part of the stop band is left out.
      if (wantDb > -80.0) {
        EXPECT_NEAR(magDb, wantDb, 0.01) << freqs[r][k] * rate << " Hz";
      }
    }
    for (double hz : {700.0, 1000.0, 3000.0}) {
      // The run works on a copy, so the driver's filter behind f keeps its coefficients and state
      // for the checks that follow.
      auto filter = std::make_unique<KYZ_Filter_memory>(f);
      KYZ_FilterReset_API(filter.get());
      const auto x = Tone(static_cast<size_t>(rate), hz, rate, 10000.0);
      std::vector<int16_t> y(x.size());
      // The filter state has to carry over from block to block. The last block can be short: at
      // 44100 Hz it holds 100 samples.
      for (size_t i = 0; i < x.size(); i += 1000) {
        const int n = static_cast<int>(std::min<size_t>(1000, x.size() - i));
        KYZ_FilterRun_API(filter.get(), x.data() + i, n, y.data() + i);
      }
      // Output over input, so the tone's amplitude cancels and only the filter's gain is left.
      const double gotDb = 20.0 * std::log10(Rms(y, x.size() / 2) / Rms(x, x.size() / 2));
      float m, ph;
      double wantDb = 0.0;
      for (int s = 0; s < 3; ++s) {
        KYZ_Hejw(f.b + 3 * s, f.a + 3 * s, 2, 2, &m, &ph, 2, static_cast<float>(hz / rate));
        wantDb += m;
      }
      EXPECT_NEAR(gotDb, wantDb, 0.2) << hz << " Hz";
    }
  }
}

TEST(AgcPipeline, AnUnlistedRateKeepsThePreviousHighPass) {
  AgcDriver d(16000, 1);
  d.Configure(-5, kUnknown, 0x001, 30, 0, 0);
  // A copy of the nine numerator coefficients, three per section, taken before the recalculation
  // because that works on the same record. The comparison afterwards is exact, since a rate
  // missing from the table should write no coefficients at all.
  const auto before = std::vector<float>(d.agc().preFilter.b, d.agc().preFilter.b + 9);
  d.agc().sampleRate = 22050;
  KYZ_AGCCalcu_API(&d.agc());
  EXPECT_EQ(std::vector<float>(d.agc().preFilter.b, d.agc().preFilter.b + 9), before);
}

TEST(AgcPipeline, CallsBeyondTheFrameLimitAndUnsupportedLayoutsLeaveTheOutputAlone) {
  struct Case {
    int channels, frames;
    bool written;
  };
  // The limit counts samples per channel, not the length of the call: stereo with 1056 frames
  // passes 2112 samples and is processed, while mono with 1057 is refused.
  const Case cases[] = {{1, 1056, true},  {1, 1057, false}, {2, 1056, true},
                        {2, 1057, false}, {3, 300, false},  {1, 0, false}};
  for (const Case& c : cases) {
    // Configure sees only one or two channels; the count of three is put into the record
    // afterwards, so it is the run call that has to turn it down.
    AgcDriver d(48000, c.channels == 3 ? 1 : c.channels);
    d.Configure(-5, kUnknown, 0x101, 30, 0, 6);
    d.agc().channels = c.channels;
    const int n = c.frames * c.channels;
    // Both buffers have one sample more than the call is told about. In out it is a guard that
    // must keep 12345, and with zero frames it leaves the arrays non-empty.
    const auto in = RandomSamples(static_cast<size_t>(n) + 1, 5, 30000);
    std::vector<int16_t> out(static_cast<size_t>(n) + 1, 12345);
    KYZ_AGCStep step{};
    step.noiseLevelDb = 12345.0f;
    KYZ_AGCReport report{};
    KYZ_AGCRun_API(&d.agc(), in.data(), n, out.data(), &step, &report);
    const bool untouched = std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 12345; });
    EXPECT_EQ(!untouched, c.written) << c.channels << " x " << c.frames;
    EXPECT_EQ(out[n], 12345);
  }
}

// Speech at a peak level, played by a caller that applies the reported digital volume to the
// microphone signal (saturating) and measures its gain-scaled copy for the reference level.
struct Loop {
  // in is the scaled speech before the volume is applied and out is what the gain control
  // returned. Both grow by one frame at a time, so equal indices are the same moment.
  std::vector<int16_t> in, out;
  long saturated = 0;
};

// Closes the loop around the gain control: the volume reported for one frame scales the microphone
// signal of the next, so each decision changes what the control hears afterwards. The speech
// repeats until the requested time is filled.
Loop RunDigitalLoop(int rate, double peakDb, double seconds) {
  std::vector<int16_t> speech;
  for (int k = 0; k < kSentenceCount; ++k) {
    const auto& s = SpokenSentence(k, rate);
    speech.insert(speech.end(), s.begin(), s.end());
    speech.insert(speech.end(), static_cast<size_t>(rate) / 4, 0);  // a pause between sentences
  }
  Loop loop;
  // The frame loop takes its index modulo speech.size(), which must not be zero. Callers recognise
  // this case by the empty in.
  if (speech.empty()) return loop;
  const int peak = std::max(
      1, static_cast<int>(*std::max_element(speech.begin(), speech.end(),
                                            [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); })));
  const double scale = 32767.0 * std::pow(10.0, peakDb / 20.0) / std::abs(peak);
  AgcDriver d(rate, 1);
  d.Configure(-5, kUnknown, 0x001, 30, 0, 0);
  KYZ_Level_memory meter{};
  meter.channels = 1, meter.sampleRate = rate, meter.timeValue = 0.5f, meter.releaseMs = 250.0f;
  KYZ_LevelCalcu_API(&meter);
  KYZ_LevelReset_API(&meter);
  // Frames of 20 ms: 320 samples at 16000 Hz, 960 at 48000 Hz. Twenty seconds make 1000 frames.
  const size_t F = static_cast<size_t>(rate) / 50;
  const size_t frames = static_cast<size_t>(seconds * 50);
  double volume = 1.0;
  std::vector<float> readings(F);
  for (size_t f = 0; f < frames; ++f) {
    std::vector<int16_t> raw(F), mic(F);
    for (size_t i = 0; i < F; ++i) {
      raw[i] = static_cast<int16_t>(std::lrint(speech[(f * F + i) % speech.size()] * scale));
      const double v = raw[i] * volume;
      // Counted before the clamp, which hides the overflow; without the clamp the conversion to
      // int16_t would be undefined for such values.
      if (v > 32767.0 || v < -32768.0) ++loop.saturated;
      mic[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    KYZ_LevelRun_API(&meter, mic.data(), static_cast<int>(F), readings.data());
    AgcCallerLevels caller;
    float mean = 0.0f;
    for (float r : readings) mean += r / static_cast<float>(F);
    // The frame's mean level counts as a reference only while the volume is above 1, when mic is
    // an amplified copy; otherwise -90 dB is passed.
    caller.refLevelDb = volume > 1.0 ? mean : -90.0f;
    const AgcTrace t = d.RunSamples(mic, caller);
    // Undoes the 65535 scaling, so a report of 131070 means a volume of 2.0. It takes effect from
    // the next frame on.
    volume = t.report.volume / 65535.0;
    loop.in.insert(loop.in.end(), raw.begin(), raw.end());
    loop.out.insert(loop.out.end(), d.LastOutput().begin(), d.LastOutput().end());
  }
  return loop;
}

size_t Clipped(const std::vector<int16_t>& x) {
  return static_cast<size_t>(
      std::count_if(x.begin(), x.end(), [](int16_t v) { return v >= 32767 || v <= -32768; }));
}

// Measure: active-speech level (frames within 25 dB of the loudest) of the output from 15 s to 20 s
// against the input's over the same span; at least +10 dB for quiet speech, at most +0.5 dB for loud
// speech; no output sample at full scale and no saturation of the scaled microphone signal.
TEST(AgcLevel, QuietSpeechIsRaisedAndLoudSpeechIsNot) {
  for (int rate : {16000, 48000}) {
    SCOPED_TRACE(rate);
    // The first 15 s give the gain time to settle and are left out of the level comparison. At
    // 16000 Hz that skips 240000 of 320000 samples.
    const size_t from = static_cast<size_t>(rate) * 15;
    const Loop quiet = RunDigitalLoop(rate, -30.0, 20.0);
    // Must come before the ranges below, since begin() + from is not valid on an empty vector.
    ASSERT_FALSE(quiet.in.empty());
    const std::vector<int16_t> qin(quiet.in.begin() + from, quiet.in.end());
    const std::vector<int16_t> qout(quiet.out.begin() + from, quiet.out.end());
    EXPECT_GE(ActiveLevelDb(qout, rate) - ActiveLevelDb(qin, rate), 10.0);
    // Unlike the level, clipping and saturation are counted over the whole run, so an overshoot
    // while the gain is still rising fails too.
    EXPECT_EQ(Clipped(quiet.out), 0u);
    EXPECT_EQ(quiet.saturated, 0);

    const Loop loud = RunDigitalLoop(rate, -6.0, 20.0);
    const std::vector<int16_t> lin(loud.in.begin() + from, loud.in.end());
    const std::vector<int16_t> lout(loud.out.begin() + from, loud.out.end());
    EXPECT_LE(ActiveLevelDb(lout, rate) - ActiveLevelDb(lin, rate), 0.5);
    EXPECT_EQ(Clipped(loud.out), 0u);
  }
}

}  // namespace
