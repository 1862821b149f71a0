// Level VAD rules, the speech-level estimator and the time-domain VAD on constructed frames.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dsp/level/level_statistics.h"
#include "dsp/support/records.h"
#include "dsp/support/signals.h"
#include "dsp/vad/level_vad.h"
#include "dsp/vad/speech_level.h"
#include "dsp/vad/td_vad.h"

using namespace dsp_test;

namespace {

// Channels and rate go in first, because the set-up and reset calls get nothing but the record.
std::unique_ptr<KYZ_VAD_memory> MakeVad(int channels, int rate) {
  auto vad = Zeroed<KYZ_VAD_memory>();
  vad->channels = channels;
  vad->sampleRate = rate;
  KYZ_VADCalcu_API(vad.get());
  KYZ_VADReset_API(vad.get());
  return vad;
}

// The noise argument runs from far below the frame's -20 dB to far above it, and both starting
// states are tried. In all eight combinations the frame must count as speech, leave active at 1
// and load the hang with 11.
TEST(LevelVad, LoudFrameIsSpeechWhateverTheNoise) {
  for (float noise : {-90.0f, -60.0f, -30.0f, 0.0f}) {
    for (int32_t active : {0, 1}) {
      int32_t hang = 0;
      EXPECT_EQ(KYZ_AGCVAD(&active, &hang, noise, -20.0f, -20.0f, -20.0f), 1) << noise;
      EXPECT_EQ(active, 1);
      EXPECT_EQ(hang, 11);
    }
  }
}

TEST(LevelVad, HangLastsAtMostTenFramesAsItsThresholdFalls) {
  // Noise -80: the threshold of a silent frame is clamped to -50 dB and the hang lowers it toward
  // -54 dB. A mean just under -50 rides the whole hang; one far below never does.
  struct Case {
    float mean;
    int wantFrames;
  };
  for (const Case& c : {Case{-50.01f, 10}, Case{-51.5f, 6}, Case{-100.0f, 0}}) {
    int32_t active = 1, hang = 0;
    // A loud frame loads the hang before counting starts. Its own answer is not in the count, so
    // the frames counted below are those carried by the hang alone.
    ASSERT_EQ(KYZ_AGCVAD(&active, &hang, -80.0f, -10.0f, -10.0f, -10.0f), 1);
    int frames = 0;
    // Thirty calls are well past the ten frames a hang can give, so the state must be inactive
    // again by the end. The -51.5 case sits between the extremes: the lowered threshold stays
    // under it for 6 frames, then passes it.
    for (int f = 0; f < 30; ++f) frames += KYZ_AGCVAD(&active, &hang, -80.0f, c.mean, c.mean, c.mean);
    EXPECT_EQ(frames, c.wantFrames) << c.mean;
    EXPECT_EQ(active, 0);
  }
}

TEST(LevelVad, VariantRulesTable) {
  struct Case {
    // M is passed for all three level arguments, so they never disagree here. mx reaches only
    // KYZ_vipVAD, since the mod3 call has no such argument. b is a float because mod3 is tested at
    // 1.1 and 1.3; the plain variant gets it cast to int.
    const char* name;
    int32_t active, hang;
    float N, M, a, mx, b;
    bool mod3;
    int want;
    int32_t wantHang;
  };
  const Case cases[] = {
      {"vip: loud enough beside a, kept active", 1, 0, -70, -20, -10, -100, 0, false, 1, 100},
      {"vip: loud but starting inactive needs b or a long hang", 0, 0, -70, -20, -10, -100, 0, false, 0, 0},
      {"vip: b starts it", 0, 0, -70, -20, -10, -100, 1, false, 1, 100},
      {"vip: too quiet beside a", 1, 0, -70, -30, -10, -100, 1, false, 0, 0},
      {"vip: a loud previous frame with b", 0, 0, -70, -60, -20, -10, 1, false, 1, 100},
      {"mod3: above -15 with b over 1.2", 0, 0, -70, -10, -5, 0, 1.3f, true, 1, 11},
      {"mod3: above -15 but b 1.1 and inactive", 0, 0, -70, -10, -5, 0, 1.1f, true, 0, 0},
      {"mod3: below -15", 1, 0, -70, -16, -5, 0, 2.0f, true, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t active = c.active, hang = c.hang;
    const int got = c.mod3 ? KYZ_vipVADmod3(&active, &hang, c.N, c.M, c.M, c.M, c.a, c.b)
                           : KYZ_vipVAD(&active, &hang, c.N, c.M, c.M, c.M, c.a, c.mx, static_cast<int>(c.b));
    EXPECT_EQ(got, c.want) << c.name;
    // The hang shows which rule accepted the frame: 100 from KYZ_vipVAD and 11 from mod3. Refused
    // rows start with a hang of 0 and must keep it.
    EXPECT_EQ(hang, c.wantHang) << c.name;
  }
}

TEST(LevelVad, ExternalProbabilityCombinesWithTheRule) {
  auto vad = MakeVad(1, 16000);
  int32_t active = 1, hang = 0;
  // Rule and probability agree here: the levels pass and 0.9 counts as speech, so the joint flag
  // is set and no quiet frame is counted.
  EXPECT_EQ(KYZ_vipVADwithextern(vad.get(), &active, &hang, -70, -20, -20, -20, -20, -100, 0, 0.9f), 1);
  EXPECT_EQ(vad->combinedVad, 1);
  EXPECT_EQ(vad->quietFrames, 0);
  // The return value follows the rule alone. With the same levels and a probability of 0.2 it
  // stays 1, while combinedVad drops to 0.
  EXPECT_EQ(KYZ_vipVADwithextern(vad.get(), &active, &hang, -70, -20, -20, -20, -20, -100, 0, 0.2f), 1);
  EXPECT_EQ(vad->combinedVad, 0);  // the rule says speech, the probability does not
  // Clears what the two speech frames left behind, so that their hang cannot carry the quiet frame
  // that follows.
  active = 0;
  hang = 0;
  EXPECT_EQ(KYZ_vipVADwithextern(vad.get(), &active, &hang, -70, -90, -90, -90, -10, -100, 0, 0.2f), 0);
  EXPECT_EQ(vad->quietFrames, 1);
}

TEST(LevelVad, UnsupportedChannelsAndEmptyFramesChangeNothing) {
  auto vad = MakeVad(1, 16000);
  const auto loud = Tone(320, 440, 16000, 20000);
  KYZ_VAD_memory before = *vad;
  // The channel count is changed in both the record and its snapshot, so the byte comparison shows
  // only what the calls themselves wrote.
  vad->channels = 3;
  before.channels = 3;
  EXPECT_EQ(KYZ_VADRun_API(vad.get(), loud.data(), 320), 0);
  EXPECT_EQ(KYZ_VAD2Run_API(vad.get(), loud.data(), 320, -10, 1), 0);
  EXPECT_EQ(KYZ_VAD2mod3Run_API(vad.get(), loud.data(), 320, -10, 2), 0);
  EXPECT_EQ(std::memcmp(&before, vad.get(), sizeof before), 0);
  vad->channels = 2;  // the meter is still set up for one channel
  before.channels = 2;
  EXPECT_EQ(KYZ_VADRun_API(vad.get(), loud.data(), 320), 0);
  EXPECT_EQ(std::memcmp(&before, vad.get(), sizeof before), 0);
  vad->channels = 1;
  before.channels = 1;
  // The channel count is valid again, so the zero length is the only reason left for the refusal.
  EXPECT_EQ(KYZ_VADRun_API(vad.get(), loud.data(), 0), 0);
  EXPECT_EQ(std::memcmp(&before, vad.get(), sizeof before), 0);
}

TEST(LevelVad, ToneIsSpeechAndTheMeanIsTheMeterReading) {
  for (int channels : {1, 2}) {
    auto vad = MakeVad(channels, 16000);
    // At 16000 Hz a 500 Hz tone has 32 samples per period. The crest falls on a sample, so the
    // peak is exactly 16384, and 320 samples are ten whole periods, so the repeated frame joins
    // without a step.
    const auto mono = Tone(320, 500, 16000, 16384);
    std::vector<int16_t> x;
    // Repeats each mono sample once per channel, which gives interleaved stereo with equal sides.
    for (int16_t v : mono) x.insert(x.end(), channels, v);
    int speech = 0;
    // The length counts samples over all channels: 320 for mono, 640 for stereo.
    for (int f = 0; f < 5; ++f) speech += KYZ_VADRun_API(vad.get(), x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(speech, 5);
    // 20 log10(16384 / 32768) is -6.02.
    EXPECT_NEAR(vad->peakDb, -6.02f, 0.1f);  // half scale
    EXPECT_NEAR(vad->meanDb, -6.3f, 0.5f);   // the held peak falls a little between peaks
  }
}

// One call both resets this estimator and computes its coefficients, so channels and rate have to
// be in place before it.
std::unique_ptr<KYZ_PESV_memory> MakePesv(int channels, int rate) {
  auto pesv = Zeroed<KYZ_PESV_memory>();
  pesv->channels = channels;
  pesv->sampleRate = rate;
  KYZ_PESVResetCalcu_API(pesv.get());
  return pesv;
}

TEST(SpeechLevel, NoSpeechAnswersTheEmptyMarker) {
  auto pesv = MakePesv(1, 16000);
  std::vector<int16_t> silence(320, 0);
  for (int f = 0; f < 20; ++f) KYZ_PESVRun_API(pesv.get(), silence.data(), 320);
  // The start values differ from the expected answers, so each of the four outputs must really
  // have been written.
  float level = 0, score = 0, third = 0, fourth = 1;
  KYZ_PESV_API(pesv.get(), &level, &score, &third, &fourth);
  // 1234 is not a level but the answer when no speech was found. The score is still the quality
  // function applied to that number.
  EXPECT_FLOAT_EQ(level, 1234.0f);
  EXPECT_FLOAT_EQ(score, KYZ_levelquality(1234.0f));
  EXPECT_FLOAT_EQ(third, -150.0f);
  EXPECT_FLOAT_EQ(fourth, 0.0f);
}

TEST(SpeechLevel, LoudToneGivesItsPeakLevel) {
  auto pesv = MakePesv(1, 16000);
  pesv->removeDc = 1;
  // All 60 frames are cut from one continuous tone of 1.2 seconds, so no frame border adds a jump.
  auto tone = Tone(320 * 60, 300, 16000, 3277);  // -20 dBFS peak
  for (size_t f = 0; f < 60; ++f) KYZ_PESVRun_API(pesv.get(), tone.data() + 320 * f, 320);
  float level = 0, score = 0;
  // The last two outputs may be null when the caller wants only level and score.
  KYZ_PESV_API(pesv.get(), &level, &score, nullptr, nullptr);
  EXPECT_NEAR(level, -20.0f, 1.5f);
  EXPECT_NEAR(score, KYZ_levelquality(level), 1e-6);
}

TEST(SpeechLevel, OversizedAndOddFramesAreNotAnalysed) {
  auto pesv = MakePesv(1, 16000);
  std::vector<int16_t> big(1057, 20000);
  const KYZ_PESV_memory before = *pesv;
  KYZ_PESVRun_API(pesv.get(), big.data(), 1057);
  pesv->channels = 3;
  KYZ_PESVRun_API(pesv.get(), big.data(), 300);
  // Puts back the channel count held in the snapshot, so any remaining difference would come from
  // the two refused calls.
  pesv->channels = 1;
  EXPECT_EQ(std::memcmp(&before, pesv.get(), sizeof before), 0);
}

TEST(TdVad, BlockNeedsMoreThanTwoThirdsOfItsSamples) {
  // Digital silence pulls the floors down; loud samples after it are active at once.
  for (int active : {106, 107}) {
    TdVAD_State s;
    TdVAD_Initial(&s, 16000, 32768.0f);
    std::vector<int16_t> block(160, 0);
    // The loud part ends the block. With 106 active samples, the first 54 are silence.
    for (int i = 160 - active; i < 160; ++i) block[i] = 20000;
    EXPECT_EQ(TdVAD_ProcessShort(&s, block.data(), 160), active > 106 ? 1 : 0) << active;
    EXPECT_EQ(s.blockDecision, active > 106 ? 1 : 0);
    // The peak is kept in the units of the input, and it is reported whether or not the block
    // counts as active.
    EXPECT_FLOAT_EQ(s.blockPeak, 20000.0f);
  }
}

TEST(TdVad, InitialStateAndRateCoefficients) {
  TdVAD_State s;
  // Fills the state with a non-zero pattern first, so the zeros expected below can only come from
  // TdVAD_Initial.
  std::memset(&s, 0x5a, sizeof s);
  TdVAD_Initial(&s, 8000, 1.0f);
  // The factor follows the sample rate. One sample at 8000 Hz lasts as long as two at 16000 Hz, so
  // the value is about the square of the 0.999 expected there.
  EXPECT_FLOAT_EQ(s.envelopeFall, 0.998002f);
  EXPECT_FLOAT_EQ(s.floorFall, 0.992218f);
  EXPECT_FLOAT_EQ(s.offset, 0.0032f);
  EXPECT_FLOAT_EQ(s.slowFloor, 0.1f);
  EXPECT_EQ(s.state, 0);
  for (int32_t r : s.reserved) EXPECT_EQ(r, 0);
  TdVAD_Initial(&s, 16000, 1.0f);
  EXPECT_FLOAT_EQ(s.envelopeFall, 0.999f);
  // Float samples at unit scale behave as 16-bit samples at 32768.
  std::vector<float> block(160, 0.0f);
  // 120 of 160 samples are loud, which is three quarters and so above the two-thirds limit.
  for (int i = 40; i < 160; ++i) block[i] = 0.6f;
  EXPECT_EQ(TdVAD_ProcessFloat(&s, block.data(), 160), 1);
  // An empty block answers 0 even straight after an active one; the last decision is not repeated.
  EXPECT_EQ(TdVAD_ProcessFloat(&s, block.data(), 0), 0);
}

}  // namespace
