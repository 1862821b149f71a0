// SILK input analysis: the four-band voice activity detector against the DSP library's level VAD on
// held-out speech, noise and tones; the pitch-adaptive high-pass, the transition low-pass and the
// super-wideband detector; and the design script's filter tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codecs/support/silk_corpus.h"
#include "dsp/vad/level_vad.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"
#include "silk/pyxo_skp_silk_tables.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {

constexpr int kRates[] = {8000, 12000, 16000, 24000};
constexpr int kVadFlagThreshold_Q8 = 25;  // the encoder's speech decision (DTX and VAD flag)

std::vector<int16_t> Tone(double hz, double amplitude, int rate, int n) {
  std::vector<int16_t> x(n);
  for (int i = 0; i < n; i++)
    x[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return x;
}

std::vector<int16_t> WhiteNoise(double rmsDbfs, int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> nd(0.0, 32768.0 * std::pow(10.0, rmsDbfs / 20.0));
  std::vector<int16_t> x(n);
  for (auto& v : x) v = static_cast<int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, nd(gen)))));
  return x;
}

double Rms(const int16_t* x, int n) {
  double s = 0;
  for (int i = 0; i < n; i++) s += double(x[i]) * x[i];
  return std::sqrt(s / std::max(n, 1));
}

struct VadRun {
  std::vector<int> sa;
  std::vector<int> tilt;
  std::vector<std::array<int, 4>> quality;
};

VadRun RunVad(const std::vector<int16_t>& x, int rate) {
  SKP_Silk_VAD_state st;
  PYXO_SKP_Silk_VAD_Init(&st);
  const int frame = rate / 50;
  VadRun r;
  for (size_t at = 0; at + frame <= x.size(); at += frame) {
    int sa = 0, tilt = 0;
    std::array<int, 4> q{};
    EXPECT_EQ(PYXO_SKP_Silk_VAD_GetSA_Q8(&st, &sa, q.data(), &tilt, x.data() + at, frame), 0);
    r.sa.push_back(sa);
    r.tilt.push_back(tilt);
    r.quality.push_back(q);
  }
  return r;
}

TEST(SilkVad, AgreesWithTheLevelVadOnHeldOutSpeech) {
  for (int rate : kRates) {
    const auto& corpus = silk_test::HeldOut(rate);
    ASSERT_FALSE(corpus.samples.empty());
    const int frame = rate / 50;
    auto level = std::make_unique<KYZ_VAD_memory>();
    memset(level.get(), 0, sizeof(*level));
    level->channels = 1;
    level->sampleRate = rate;
    KYZ_VADCalcu_API(level.get());
    KYZ_VADReset_API(level.get());
    const VadRun silk = RunVad(corpus.samples, rate);
    int agree = 0, speechSilk = 0, speechLevel = 0;
    for (size_t f = 0; f < silk.sa.size(); f++) {
      const bool a = silk.sa[f] > kVadFlagThreshold_Q8;
      const bool b = KYZ_VADRun_API(level.get(), corpus.samples.data() + f * frame, frame) != 0;
      agree += a == b;
      speechSilk += a;
      speechLevel += b;
    }
    const double share = 100.0 * agree / silk.sa.size();
    printf("[ figures ] VAD %5d Hz: %zu frames, speech %d (SILK) / %d (level VAD), agreement %.1f %%\n", rate,
           silk.sa.size(), speechSilk, speechLevel, share);
    EXPECT_GE(share, 90.0) << rate;
    // Both must see the pauses: neither may call (nearly) everything speech.
    EXPECT_LT(speechSilk, static_cast<int>(silk.sa.size() * 0.9)) << rate;
  }
}

TEST(SilkVad, NoiseAtMinus60DbfsAndSilenceAreInactive) {
  for (int rate : kRates) {
    const auto noise = WhiteNoise(-60.0, 10 * rate, 7);
    const VadRun r = RunVad(noise, rate);
    // The noise levels start low and adapt within the first second. The short bands of a frame
    // (20 samples at 8 kHz) let a rare noise frame cross the flag's threshold, but never near a
    // speech level and never two frames in a row.
    int active = 0, largest = 0, run = 0, longestRun = 0;
    for (size_t f = 50; f < r.sa.size(); f++) {
      active += r.sa[f] > kVadFlagThreshold_Q8;
      run = r.sa[f] > kVadFlagThreshold_Q8 ? run + 1 : 0;
      longestRun = std::max(longestRun, run);
      largest = std::max(largest, r.sa[f]);
    }
    printf("[ figures ] -60 dBFS noise %5d Hz: %d of %zu frames active after 1 s, largest activity %d (Q8)\n",
           rate, active, r.sa.size() - 50, largest);
    EXPECT_LE(active, static_cast<int>(r.sa.size() - 50) / 100) << rate;
    EXPECT_LE(longestRun, 1) << rate;
    EXPECT_LT(largest, 64) << rate;

    const std::vector<int16_t> silence(5 * rate, 0);
    const VadRun s = RunVad(silence, rate);
    for (int sa : s.sa) EXPECT_LE(sa, 5) << rate;
  }
}

TEST(SilkVad, TiltAndBandQualitiesFollowWhereTheEnergyLies) {
  const int rate = 16000;
  // A loud tone over faint noise, in the lowest band (300 Hz) and in the highest (6 kHz).
  for (double hz : {300.0, 6000.0}) {
    auto x = WhiteNoise(-70.0, 4 * rate, 3);
    const auto tone = Tone(hz, 8000.0, rate, 2 * rate);
    for (size_t i = 0; i < tone.size(); i++)
      x[2 * rate + i] = static_cast<int16_t>(x[2 * rate + i] + tone[i]);
    const VadRun r = RunVad(x, rate);
    const size_t last = r.sa.size() - 1;
    EXPECT_EQ(r.sa[last], 255) << hz;
    if (hz < 1000) {
      EXPECT_GT(r.tilt[last], 16384) << hz;
      EXPECT_GT(r.quality[last][0], 30000) << hz;
    } else {
      EXPECT_LT(r.tilt[last], -16384) << hz;
      EXPECT_GT(r.quality[last][3], 30000) << hz;
      EXPECT_LT(r.quality[last][0], r.quality[last][3] / 2) << hz;
    }
  }
}

TEST(SilkVad, RefusesFrameLengthsItCannotSplit) {
  SKP_Silk_VAD_state st;
  PYXO_SKP_Silk_VAD_Init(&st);
  SKP_Silk_VAD_state before = st;
  std::vector<int16_t> x(1024, 1000);
  int sa = -7, tilt = -7, q[4] = {-7, -7, -7, -7};
  for (int len : {0, 24, 330, 488, 960, -160}) {
    EXPECT_EQ(PYXO_SKP_Silk_VAD_GetSA_Q8(&st, &sa, q, &tilt, x.data(), len), -1) << len;
  }
  EXPECT_EQ(memcmp(&st, &before, sizeof(st)), 0);
  EXPECT_EQ(sa, -7);
  // The initial state: biases 50, 25, 16, 12, levels 100 times those, ratios 100 in Q8.
  const int bias[4] = {50, 25, 16, 12};
  for (int b = 0; b < 4; b++) {
    EXPECT_EQ(st.NoiseLevelBias[b], bias[b]);
    EXPECT_EQ(st.NL[b], 100 * bias[b]);
    EXPECT_EQ(st.inv_NL[b], 2147483647 / (100 * bias[b]));
    EXPECT_EQ(st.NrgRatioSmth_Q8[b], 25600);
  }
  EXPECT_EQ(st.counter, 15);
}

// ---------------------------------------------------------------------------- high-pass ----

double ToneGainDb(SKP_Silk_HP_state st, const SKP_Silk_HP_input& ctl, double hz) {
  const int rate = ctl.fs_kHz * 1000, frame = 20 * ctl.fs_kHz;
  SKP_Silk_HP_input hold = ctl;
  hold.prevSigtype = SIG_TYPE_UNVOICED;  // keep the cutoff where it is
  const auto x = Tone(hz, 10000.0, rate, 50 * frame);
  std::vector<int16_t> y(x.size());
  for (size_t at = 0; at < x.size(); at += frame) {
    PYXO_SKP_Silk_HP_variable_cutoff_FIX(&st, &hold, y.data() + at, x.data() + at, frame);
  }
  const int skip = 25 * frame;
  return 20 * std::log10(Rms(y.data() + skip, y.size() - skip) / Rms(x.data() + skip, x.size() - skip));
}

TEST(SilkHighPass, CutoffStaysAt80HzWithoutVoicedFrames) {
  for (int khz : {8, 12, 16, 24}) {
    SKP_Silk_HP_state st;
    PYXO_SKP_Silk_HP_variable_cutoff_init(&st);
    EXPECT_EQ(st.variable_HP_smth1_Q15, 200844);
    const SKP_Silk_HP_input ctl{khz, SIG_TYPE_UNVOICED, 0, 255, 0};
    const auto x = WhiteNoise(-20.0, 20 * khz, 1);
    std::vector<int16_t> y(x.size());
    for (int f = 0; f < 200; f++) {
      EXPECT_EQ(PYXO_SKP_Silk_HP_variable_cutoff_FIX(&st, &ctl, y.data(), x.data(), 20 * khz), 80) << khz;
    }
  }
}

TEST(SilkHighPass, CutoffFollowsThePitchWhenTheLowBandIsPoor) {
  struct Case {
    int lagHz;
    int quality_Q15;
    int activity_Q8;
    int lo, hi;  // where the cutoff settles
  };
  // A clean lowest band (quality near 1) pulls the cutoff to 80 Hz whatever the pitch; a poor one
  // lets it follow the pitch raised by 0.3 octave (100 Hz -> 123 Hz), limited to 150 Hz; no activity
  // leaves it where it was.
  const Case cases[] = {
      {200, 32767, 255, 80, 80},
      {100, 0, 255, 118, 126},
      {250, 0, 255, 150, 150},
      {250, 0, 0, 80, 80},
  };
  for (const auto& c : cases) {
    SKP_Silk_HP_state st;
    PYXO_SKP_Silk_HP_variable_cutoff_init(&st);
    const int khz = 16;
    const SKP_Silk_HP_input ctl{khz, SIG_TYPE_VOICED, khz * 1000 / c.lagHz, c.activity_Q8, c.quality_Q15};
    std::vector<int16_t> x(20 * khz, 0), y(x.size());
    int cutoff = 0;
    for (int f = 0; f < 1500; f++)
      cutoff = PYXO_SKP_Silk_HP_variable_cutoff_FIX(&st, &ctl, y.data(), x.data(), 320);
    EXPECT_GE(cutoff, c.lo) << c.lagHz << " " << c.quality_Q15;
    EXPECT_LE(cutoff, c.hi) << c.lagHz << " " << c.quality_Q15;
    if (cutoff == 150) {
      // At 150 Hz the filter passes 600 Hz and cuts 40 Hz harder than at 80 Hz.
      SKP_Silk_HP_state low;
      PYXO_SKP_Silk_HP_variable_cutoff_init(&low);
      EXPECT_GT(ToneGainDb(st, ctl, 600.0), -1.0);
      EXPECT_LT(ToneGainDb(st, ctl, 40.0), ToneGainDb(low, ctl, 40.0) - 6.0);
      EXPECT_LT(ToneGainDb(st, ctl, 40.0), -12.0);
    }
  }
}

TEST(SilkHighPass, PassesSpeechAndRefusesBadSettings) {
  for (int khz : {8, 12, 16, 24}) {
    SKP_Silk_HP_state st;
    PYXO_SKP_Silk_HP_variable_cutoff_init(&st);
    const SKP_Silk_HP_input ctl{khz, SIG_TYPE_UNVOICED, 0, 0, 0};
    EXPECT_GT(ToneGainDb(st, ctl, 1000.0), -0.3) << khz;
    EXPECT_LT(ToneGainDb(st, ctl, 20.0), -15.0) << khz;
  }
  SKP_Silk_HP_state st;
  PYXO_SKP_Silk_HP_variable_cutoff_init(&st);
  const SKP_Silk_HP_state before = st;
  std::vector<int16_t> x(1000, 5), y(1000, 9);
  for (const SKP_Silk_HP_input ctl :
       {SKP_Silk_HP_input{11, 0, 100, 0, 0}, SKP_Silk_HP_input{0, 0, 100, 0, 0}}) {
    EXPECT_EQ(PYXO_SKP_Silk_HP_variable_cutoff_FIX(&st, &ctl, y.data(), x.data(), 320), -1);
  }
  const SKP_Silk_HP_input ok{16, SIG_TYPE_VOICED, 0, 255, 0};  // a lag of 0 is taken as the shortest
  EXPECT_EQ(PYXO_SKP_Silk_HP_variable_cutoff_FIX(&st, &ok, y.data(), x.data(), 481), -1);
  EXPECT_EQ(memcmp(&st, &before, sizeof(st)), 0);
  EXPECT_EQ(y[0], 9);
  EXPECT_GE(PYXO_SKP_Silk_HP_variable_cutoff_FIX(&st, &ok, y.data(), x.data(), 480), 80);
}

// ---------------------------------------------------------------------- transition low-pass ----

// The coefficients the transition should use at a frame number, straight from the interpolation rule.
void ExpectedTaps(int mode, int n, SKP_int32 B[3], SKP_int32 A[2]) {
  int pos;
  if (mode == TRANSITION_MODE_DOWN) {
    pos = n >= 128 ? 4 << 16 : n << 11;
  } else {
    pos = n >= 256 ? 0 : (256 - n) << 10;
  }
  const int ind = pos >> 16, frac = pos & 0xFFFF;
  for (int k = 0; k < 5; k++) {
    const SKP_int32* s0 =
        k < 3 ? &PYXO_SKP_Silk_Transition_LP_B_Q28[ind][k] : &PYXO_SKP_Silk_Transition_LP_A_Q28[ind][k - 3];
    if (frac == 0) {
      (k < 3 ? B[k] : A[k - 3]) = *s0;
      continue;
    }
    const SKP_int32 x0 = *s0;
    const SKP_int32 x1 = k < 3 ? PYXO_SKP_Silk_Transition_LP_B_Q28[ind + 1][k]
                               : PYXO_SKP_Silk_Transition_LP_A_Q28[ind + 1][k - 3];
    SKP_int32 v;
    if (frac < 32768) {
      v = x0 + static_cast<SKP_int32>((static_cast<int64_t>(x1 - x0) * frac) >> 16);
    } else if (frac == 32768) {
      v = static_cast<SKP_int32>((static_cast<int64_t>(x0) + x1) >> 1);
    } else {
      v = x1 + static_cast<SKP_int32>((static_cast<int64_t>(x0 - x1) * (65536 - frac)) >> 16);
    }
    (k < 3 ? B[k] : A[k - 3]) = v;
  }
}

TEST(SilkTransitionLowPass, FiltersWithTheInterpolatedSetAndAdvances) {
  struct Case {
    int mode, n, next;
  };
  // Down: n << 11 (16 is exactly between sets 0 and 1, 64 is set 2), held at 128; up: (256 - n) << 10,
  // held at 256.
  const Case cases[] = {
      {TRANSITION_MODE_DOWN, 1, 2},     {TRANSITION_MODE_DOWN, 16, 17},   {TRANSITION_MODE_DOWN, 64, 65},
      {TRANSITION_MODE_DOWN, 127, 128}, {TRANSITION_MODE_DOWN, 128, 128}, {TRANSITION_MODE_UP, 1, 2},
      {TRANSITION_MODE_UP, 128, 129},   {TRANSITION_MODE_UP, 200, 201},   {TRANSITION_MODE_UP, 256, 256}};
  const auto x = WhiteNoise(-12.0, 320, 5);
  for (const auto& c : cases) {
    SKP_Silk_LP_state lp{{123, -456}, c.n, c.mode};
    std::vector<int16_t> y(320), want(320);
    PYXO_SKP_Silk_LP_variable_cutoff(&lp, y.data(), x.data(), 320);
    EXPECT_EQ(lp.transition_frame_no, c.next) << c.mode << " " << c.n;
    SKP_int32 B[3], A[2], S[2] = {123, -456};
    ExpectedTaps(c.mode, c.n, B, A);
    PYXO_SKP_Silk_biquad_alt(x.data(), B, A, S, want.data(), 320);
    EXPECT_EQ(y, want) << c.mode << " " << c.n;
    EXPECT_EQ(lp.In_LP_State[0], S[0]);
  }
  // No transition: the frame passes unchanged and nothing advances.
  SKP_Silk_LP_state idle{{0, 0}, 0, TRANSITION_MODE_DOWN};
  std::vector<int16_t> y(320);
  PYXO_SKP_Silk_LP_variable_cutoff(&idle, y.data(), x.data(), 320);
  EXPECT_EQ(y, x);
  EXPECT_EQ(idle.transition_frame_no, 0);
}

TEST(SilkTransitionLowPass, DownTransitionNarrowsTheBandFrameByFrame) {
  // A 6.5 kHz tone at 16 kHz loses level over the 128 frames of a down transition, then holds;
  // an up transition runs the other way in 256 frames.
  const int frame = 320;
  const auto x = Tone(6500.0, 10000.0, 16000, frame);
  for (int mode : {TRANSITION_MODE_DOWN, TRANSITION_MODE_UP}) {
    SKP_Silk_LP_state lp{{0, 0}, 1, mode};
    const int frames = mode == TRANSITION_MODE_DOWN ? 128 : 256;
    std::vector<double> gain;
    std::vector<int16_t> y(frame);
    for (int f = 0; f < frames + 10; f++) {
      PYXO_SKP_Silk_LP_variable_cutoff(&lp, y.data(), x.data(), frame);
      gain.push_back(20 * std::log10(Rms(y.data() + 160, 160) / Rms(x.data() + 160, 160)));
    }
    EXPECT_EQ(lp.transition_frame_no, frames);
    const double first = gain[2], last = gain[frames + 5];
    printf("[ figures ] transition %s: 6.5 kHz at %.1f dB after 2 frames, %.1f dB at the end\n",
           mode == TRANSITION_MODE_DOWN ? "down" : "up", first, last);
    if (mode == TRANSITION_MODE_DOWN) {
      EXPECT_GT(first, -3.0);
      EXPECT_LT(last, -10.0);
      for (int f = 16; f < frames; f += 8) EXPECT_LT(gain[f], gain[f - 8] + 0.2) << f;
    } else {
      EXPECT_LT(first, -10.0);
      EXPECT_GT(last, -3.0);
      for (int f = 16; f < frames; f += 8) EXPECT_GT(gain[f], gain[f - 8] - 0.2) << f;
    }
  }
}

// --------------------------------------------------------------------- super-wideband input ----

TEST(SilkSwbDetector, DeclaresSuperWidebandOnlyAfter7200SamplesInARow) {
  SKP_Silk_detect_SWB_state st;
  memset(&st, 0, sizeof(st));
  const auto noise = WhiteNoise(-30.0, 480 * 40, 9);  // full band at 24 kHz
  for (int call = 1; call <= 15; call++) {
    PYXO_SKP_Silk_detect_SWB_input(&st, noise.data() + 480 * call, 480);
    EXPECT_EQ(st.SWB_detected, 0) << call;
  }
  EXPECT_EQ(st.ConsecSmplsAboveThres, 7200);
  PYXO_SKP_Silk_detect_SWB_input(&st, noise.data() + 480 * 16, 480);
  EXPECT_EQ(st.SWB_detected, 1);
  EXPECT_EQ(st.WB_detected, 0);

  // A run broken by narrowband input starts counting down; a call longer than 480 samples looks at
  // the first 480 and counts all of them.
  SKP_Silk_detect_SWB_state run;
  memset(&run, 0, sizeof(run));
  const auto low = Tone(2000.0, 8000.0, 24000, 960);
  PYXO_SKP_Silk_detect_SWB_input(&run, noise.data(), 960);
  EXPECT_EQ(run.ConsecSmplsAboveThres, 960);
  // The first tone call still rings with the noise in the filter states.
  for (int i = 0; i < 4; i++) PYXO_SKP_Silk_detect_SWB_input(&run, low.data(), 480);
  EXPECT_EQ(run.ConsecSmplsAboveThres, 0);
  PYXO_SKP_Silk_detect_SWB_input(&run, low.data(), -5);
  EXPECT_EQ(run.ConsecSmplsAboveThres, 0);
}

TEST(SilkSwbDetector, SpeechWithContentAbove8kHzIsFoundAndTonesBelowAreNot) {
  // The held-out voices at 24 kHz carry fricatives above 8 kHz (festival's HTS voice speaks at
  // 32 kHz, espeak-ng at 22.05 kHz); a 3 kHz tone has nothing there.
  const auto& c24 = silk_test::HeldOut(24000);
  ASSERT_FALSE(c24.samples.empty());
  SKP_Silk_detect_SWB_state speech;
  memset(&speech, 0, sizeof(speech));
  size_t at = 0;
  for (; at + 480 <= c24.samples.size() && !speech.SWB_detected; at += 480) {
    PYXO_SKP_Silk_detect_SWB_input(&speech, c24.samples.data() + at, 480);
  }
  printf("[ figures ] super-wideband input found after %.2f s of held-out speech at 24 kHz\n", at / 24000.0);
  EXPECT_EQ(speech.SWB_detected, 1);

  SKP_Silk_detect_SWB_state st;
  memset(&st, 0, sizeof(st));
  const auto tones = Tone(3000.0, 12000.0, 24000, 24000 * 20);
  for (size_t t = 0; t + 480 <= tones.size(); t += 480)
    PYXO_SKP_Silk_detect_SWB_input(&st, tones.data() + t, 480);
  EXPECT_EQ(st.SWB_detected, 0);
  EXPECT_EQ(st.WB_detected, 0);
  st.ActiveSpeech_ms = 15000;
  PYXO_SKP_Silk_detect_SWB_input(&st, tones.data(), 480);
  EXPECT_EQ(st.WB_detected, 0);  // only once more than 15 s of speech were seen
  st.ActiveSpeech_ms = 15020;
  PYXO_SKP_Silk_detect_SWB_input(&st, tones.data(), 480);
  EXPECT_EQ(st.WB_detected, 1);
}

TEST(SilkCodecTables, CommittedTablesMatchTheirDesignScript) {
  const std::string cmd = "/usr/bin/python3 " KYZ_SOURCE_DIR
                          "/src/silk/design/design_codec_tables.py --check --corpus " KYZ_BINARY_DIR
                          "/silk_corpus --symbols-tool " KYZ_SILKSYMBOLS;
  EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
