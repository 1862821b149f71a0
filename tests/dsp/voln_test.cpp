// Volume normalisation: set-up checks, the one-frame-late gain through the limiter, analysis-only mode,
// refused frames, and speech brought up from a quiet level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/support/agc_driver.h"
#include "dsp/support/signals.h"
#include "dsp/support/speech.h"
#include "dsp/voln/voln.h"

using namespace dsp_test;

namespace {

// Owns one normaliser record for the length of a test: created and reset on entry, freed on exit.
// Copying is deleted because two owners would free the same record twice.
struct Voln {
  KYZ_VOLN_memory* v = nullptr;
  Voln() {
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_EQ(KYZ_VOLNCreate_API(&v), 0);
    KYZ_VOLNReset_API(v);
  }
  ~Voln() { EXPECT_EQ(KYZ_VOLNFree_API(v), 0); }
  Voln(const Voln&) = delete;
  Voln& operator=(const Voln&) = delete;
};

TEST(Voln, CreateFreeAndVersion) {
  EXPECT_EQ(KYZ_VOLNCreate_API(nullptr), -1);
  EXPECT_EQ(KYZ_VOLNFree_API(nullptr), -1);
  EXPECT_EQ(KYZ_getversionvoln(), 30000);
}

TEST(Voln, SetUpRefusesBadArgumentsInOrderAndChangesNothing) {
  struct Case {
    int channels, flags, removeDc;
    float maxDb, initDb;
    int want;
  };
  // The first failing check decides the code: channels -2, flags -3, maxDb -4, initDb -5, removeDc
  // -6. The row with five bad values therefore answers -2, and the one with bad flags and a maxDb
  // of 41 answers -3. Both gains may run from 0 to 40, and NaN is refused as well.
  const Case cases[] = {
      {1, 1, 0, 29, 18, 0},     {2, 1, 1, 40, 0, 0},      {3, 1, 0, 29, 18, -2}, {0, -1, 5, 41, 41, -2},
      {1, -1, 0, 41, 18, -3},   {1, 1, 0, 41, 18, -4},    {1, 1, 0, -1, 18, -4}, {1, 1, 0, NAN, 18, -4},
      {1, 1, 0, 29, 40.5f, -5}, {1, 1, 0, 29, -0.5f, -5}, {1, 1, 2, 29, 18, -6},
  };
  for (const Case& c : cases) {
    // A new record for each row keeps an accepted set-up from affecting the next one.
    Voln v;
    std::vector<unsigned char> before(sizeof(KYZ_VOLN_memory));
    std::memcpy(before.data(), v.v, before.size());
    EXPECT_EQ(KYZ_VOLNCalcu_API(v.v, 16000, c.channels, c.flags, c.removeDc, c.maxDb, c.initDb), c.want)
        << c.channels << " " << c.flags << " " << c.maxDb << " " << c.initDb << " " << c.removeDc;
    if (c.want != 0) {
      // Compares the whole record byte by byte, so a refused call may not leave even one field
      // half set.
      EXPECT_EQ(std::memcmp(before.data(), v.v, before.size()), 0);
    }
  }
  Voln v;
  EXPECT_EQ(KYZ_VOLNCalcu_API_int(v.v, 16000, 1, 1, 41, 18, 0), -4);
  EXPECT_EQ(KYZ_VOLNCalcu_API2(v.v, 16000, 1, 1, 0, 0, 0, 29, 18, 0, 0), 0);
  EXPECT_EQ(v.v->agc.simpleMode, 1);
  // A second set-up on the same record replaces the first: simpleMode goes from 1 back to 0, and
  // the last two arguments arrive in minGainDb and levelOffsetDb.
  EXPECT_EQ(KYZ_VOLNCalcu_API2(v.v, 16000, 1, 1, 0, 1, 0, 29, 18, -6, 2), 0);
  EXPECT_EQ(v.v->agc.simpleMode, 0);
  EXPECT_FLOAT_EQ(v.v->agc.minGainDb, -6.0f);
  EXPECT_FLOAT_EQ(v.v->agc.levelOffsetDb, 2.0f);
  EXPECT_EQ(v.v->agc.micKind, -5);
  EXPECT_EQ(v.v->mix.lookaheadMode, -1);
}

TEST(Voln, TheGainDecidedInOneFrameScalesAndLimitsTheNext) {
  Voln v;
  ASSERT_EQ(KYZ_VOLNCalcu_API(v.v, 16000, 1, 1, 0, 29, 18), 0);
  const auto quiet = Tone(320, 1000.0, 16000, 300.0);
  std::vector<int16_t> out(320);
  // Right after reset: weight 1.0, the frame passes unchanged and is not measured.
  KYZ_VOLNRun_API(v.v, quiet.data(), 320, out.data());
  EXPECT_EQ(out, quiet);
  // -90 is still the value from the reset; KYZ_VOLNRun_API scaled and analysed the frame without
  // metering it.
  EXPECT_FLOAT_EQ(v.v->vmicLevelDb, -90.0f);
  // The first analysed frame set the initial gain of 18 dB: reported above 65535.
  const float weight = v.v->mix.weights[0];
  // 18 dB is a factor of about 7.94, which is what the weight must hold.
  EXPECT_NEAR(20.0f * std::log10(weight), 18.0f, 1e-3f);
  // The next quiet frame is scaled by it (within the limiter's linear part) and measured.
  KYZ_VOLN_VMICRun_API(v.v, quiet.data(), 320, out.data());
  // One unit of tolerance covers the rounding to 16 bits.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], weight * quiet[i], 1.0) << i;
  // The 300 peak becomes about 2383, or -22.8 dBFS, which lies inside the two bounds.
  EXPECT_GT(v.v->vmicLevelDb, -50.0f);
  EXPECT_LT(v.v->vmicLevelDb, -20.0f);
  // A loud frame scaled by the same gain is limited, not wrapped.
  const auto loud = Tone(320, 1000.0, 16000, 16000.0);
  // 16000 times 7.94 is about 127000, nearly four times full scale. A plain cast to 16 bits would
  // wrap and flip signs, which the sign check below would catch.
  KYZ_VOLN_VMICRun_API(v.v, loud.data(), 320, out.data());
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_TRUE(out[i] == 0 || (out[i] > 0) == (loud[i] > 0)) << i;
    // The limiter may only lower a sample against the plain product; the extra 1 allows for
    // rounding.
    ASSERT_LT(std::abs(out[i]), std::abs(weight * loud[i]) + 1.0) << i;
  }
  EXPECT_GT(v.v->vmicLevelDb, -3.0f);
}

TEST(Voln, WithoutProcessingTheOutputIsTheMixersOutput) {
  Voln v;
  // The third number after the record is the flags argument, and 0 there turns the processing of
  // the output off.
  ASSERT_EQ(KYZ_VOLNCalcu_API(v.v, 16000, 1, 0, 0, 29, 18), 0);
  for (int f = 0; f < 30; ++f) {
    // Pitch and level change from frame to frame, with amplitudes of 2000, 2500 and 3000 in turn,
    // so a frame handed out late would not match.
    const auto in = Tone(320, 440.0 + f, 16000, 2000.0 + 500.0 * (f % 3));
    std::vector<int16_t> mixed(320), out(320);
    // The two stages run in the order they depend on: the first applies the weight to the input,
    // the second analyses the result and decides the next weight.
    KYZ_VOLN_VMICRun_API(v.v, in.data(), 320, mixed.data());
    KYZ_VOLN_AGCRun_API(v.v, mixed.data(), 320, out.data());
    ASSERT_EQ(out, mixed) << f;
  }
  // The analysis still ran and raised the weight, although the second stage left the samples
  // alone.
  EXPECT_GT(v.v->mix.weights[0], 1.0f);
}

TEST(Voln, EmptyAndOversizedFramesAreRefusedUntouched) {
  Voln v;
  ASSERT_EQ(KYZ_VOLNCalcu_API(v.v, 48000, 2, 1, 1, 29, 18), 0);
  // 4321 marks untouched output and differs from the input value of 1000. The buffers are longer
  // than the largest call, so a write past the end of a frame would show.
  std::vector<int16_t> in(2 * 1057 + 2, 1000), out(2 * 1057 + 2, 4321);
  const float weight = v.v->mix.weights[0];
  EXPECT_EQ(KYZ_VOLNRun_API(v.v, in.data(), 0, out.data()), 0);
  EXPECT_EQ(KYZ_VOLNRun_API(v.v, in.data(), 1, out.data()), 0);  // half a stereo frame
  // 1057 samples per channel is one more than the 1056 accepted below.
  EXPECT_EQ(KYZ_VOLNRun_API(v.v, in.data(), 2 * 1057, out.data()), 0);
  KYZ_VOLN_VMICRun_API(v.v, in.data(), 0, out.data());
  KYZ_VOLN_AGCRun_API(v.v, in.data(), 2 * 1057, out.data());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 4321; }));
  EXPECT_FLOAT_EQ(v.v->mix.weights[0], weight);
  EXPECT_FLOAT_EQ(v.v->vmicLevelDb, -90.0f);
  // A full call still runs.
  EXPECT_GE(KYZ_VOLNRun_API(v.v, in.data(), 2 * 1056, out.data()), 0);
  EXPECT_NE(out[0], 4321);
  // The first sample behind the accepted 2112 must still carry the marker.
  EXPECT_EQ(out[2 * 1056], 4321);
}

// Measure: active-speech level of the normaliser's output over the last 5 of 15 s against the input's,
// for speech peaking at -30 dBFS: raised by at least 10 dB, with no sample at full scale.
TEST(Voln, QuietSpeechIsBroughtUpThroughTheLimiter) {
  for (int rate : {16000, 48000}) {
    SCOPED_TRACE(rate);
    std::vector<int16_t> speech;
    for (int k = 0; k < kSentenceCount; ++k) {
      const auto& s = SpokenSentence(k, rate);
      speech.insert(speech.end(), s.begin(), s.end());
    }
    ASSERT_FALSE(speech.empty());
    const int peak = std::abs(*std::max_element(
        speech.begin(), speech.end(), [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); }));
    // Scales the loudest sample to about 1036, which is -30 dBFS. The lower limit of 1 avoids a
    // division by zero when the speech is all zeros.
    const double scale = 32767.0 * std::pow(10.0, -30.0 / 20.0) / std::max(1, peak);
    for (int16_t& s : speech) s = static_cast<int16_t>(std::lrint(s * scale));
    Voln v;
    // The initial gain is 0 dB, so the whole rise must come from the adaptation, which may go up
    // to 29 dB.
    ASSERT_EQ(KYZ_VOLNCalcu_API(v.v, rate, 1, 1, 0, 29, 0), 0);
    // A fiftieth of a second: 320 samples at 16000 Hz and 960 at 48000 Hz.
    const size_t F = static_cast<size_t>(rate) / 50;
    std::vector<int16_t> in, out;
    std::vector<int16_t> frame(F);
    for (size_t f = 0; f < 15 * 50; ++f) {
      // Starts the speech again from its beginning when it is shorter than 15 seconds.
      for (size_t i = 0; i < F; ++i) frame[i] = speech[(f * F + i) % speech.size()];
      // The input is saved before the call because the normaliser then writes its output over the
      // same buffer. Frames before number 500 are left out, which gives the gain 10 seconds to
      // settle.
      if (f >= 10 * 50) in.insert(in.end(), frame.begin(), frame.end());
      KYZ_VOLNRun_API(v.v, frame.data(), static_cast<int>(F), frame.data());
      if (f >= 10 * 50) out.insert(out.end(), frame.begin(), frame.end());
    }
    EXPECT_GE(ActiveLevelDb(out, rate) - ActiveLevelDb(in, rate), 10.0);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](int16_t s) { return s >= 32767 || s <= -32768; }), 0);
  }
}

}  // namespace
