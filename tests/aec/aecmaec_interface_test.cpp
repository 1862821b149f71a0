// The echo-canceller library's interface: the rate table, an unchanged initialisation, far-end
// buffering lengths, the untouched path through the SILK resamplers, the howling switch, the network
// level rule, the settings and the result codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "aec/aecmaec/aecmaec.h"
#include "aec/ns/noise_suppression.h"
#include "aec/support/aec_test_support.h"
#include "aec/support/aecmaec_holder.h"
#include "silk/pyxo_skp_silk_resampler.h"

using namespace aec_test;

namespace {

// Squares are summed in double, so long runs of 16-bit samples cannot overflow. The added 1 makes
// silence give 0 dB instead of minus infinity. The sum is not divided by n, so two results compare
// only when they cover the same number of samples.
double EnergyDb(const int16_t* x, size_t n) {
  double e = 0;
  for (size_t i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
  return 10 * std::log10(e + 1);
}

}  // namespace

TEST(AecmaecInterface, RateTable) {
  struct Row {
    int far, near, out, hq;
    int core, wide, mode;
  };
  // The rows cover the cases that decide the three values. An 8000 on the far or the output leg
  // alone pulls core and wide down to 8000. The same 16000/48000/48000 gives a wide rate of 32000
  // with hq 1 and 16000 with hq 0. A near end of 24000 or an output of 16000 keeps mode 0 although
  // hq is 1, and so does 96000 on all legs.
  const Row rows[] = {
      {8000, 16000, 16000, 1, 8000, 8000, 0},     {16000, 48000, 48000, 1, 16000, 32000, 1},
      {16000, 48000, 48000, 0, 16000, 16000, 0},  {48000, 24000, 48000, 1, 16000, 16000, 0},
      {48000, 44100, 44100, 1, 16000, 32000, 1},  {48000, 48000, 16000, 1, 16000, 16000, 0},
      {96000, 96000, 96000, 1, 16000, 16000, 0},  {16000, 16000, 8000, 1, 8000, 8000, 0},
      {192000, 32000, 48000, 1, 16000, 32000, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.far << "/" << r.near << "/" << r.out << " hq " << r.hq);
    // Each row needs its own instance, because a second initialisation of the same one may be
    // taken as unchanged and skipped.
    AecmaecHolder h;
    ASSERT_EQ(Aecmaec_Init(h.h, r.far, r.near, r.out, r.hq, 1), 0);
    EXPECT_EQ(h->coreRate, r.core);
    EXPECT_EQ(h->wideRate, r.wide);
    EXPECT_EQ(h->hqMode, r.mode);
    EXPECT_EQ(h->ns->sampleRate, r.wide);
    // The suppressor works on 20 ms at the wide rate: 32000 / 50 = 640 samples, 8000 / 50 = 160.
    EXPECT_EQ(h->ns->frameLen, r.wide / 50);
  }
  AecmaecHolder h;
  // An unsupported rate is refused on each of the three legs in turn with -2; a null handle has
  // its own code, -3.
  EXPECT_EQ(Aecmaec_Init(h.h, 22050, 16000, 16000, 1, 1), -2);
  EXPECT_EQ(Aecmaec_Init(h.h, 16000, 11025, 16000, 1, 1), -2);
  EXPECT_EQ(Aecmaec_Init(h.h, 16000, 16000, 0, 1, 1), -2);
  EXPECT_EQ(Aecmaec_Init(nullptr, 16000, 16000, 16000, 1, 1), -3);
}

TEST(AecmaecInterface, UnchangedInitialisationChangesNothing) {
  AecmaecHolder h;
  ASSERT_EQ(Aecmaec_Init(h.h, 48000, 48000, 48000, 1, 1), 0);
  const auto far = RandomSamples(48000, 1, 8000), near = RandomSamples(48000, 2, 8000);
  // The instance first runs 20 frames so that its state is no longer that of a fresh set-up.
  // Without this, a hidden reset inside the second initialisation would leave the same bytes and
  // go unnoticed.
  h.Drive(far, near, 0, 20, nullptr);
  std::vector<unsigned char> record(sizeof(AecmaecInst)), ns(sizeof(KYZ_PYXO_NsInst));
  std::memcpy(record.data(), h.h, record.size());
  std::memcpy(ns.data(), h->ns, ns.size());
  // The three rates are the same but the last two arguments differ from the first call. The rates
  // alone decide whether anything is set up again, so a caller cannot change the quality setting
  // by repeating the call with the same rates.
  EXPECT_EQ(Aecmaec_Init(h.h, 48000, 48000, 48000, 0, 0), 0);
  // The whole record is compared byte by byte, pointers included, so any counter, buffer or member
  // that was touched shows up. The suppressor state lies behind a pointer and therefore needs its
  // own comparison.
  EXPECT_EQ(std::memcmp(record.data(), h.h, record.size()), 0);
  EXPECT_EQ(std::memcmp(ns.data(), h->ns, ns.size()), 0);
}

TEST(AecmaecInterface, FarEndComesInWholeTenMillisecondBlocks) {
  AecmaecHolder h;
  const auto far = RandomSamples(4000, 3, 5000);
  EXPECT_EQ(Aecmaec_BufferFarend(h.h, far.data(), 320), -6) << "no core rate before the set-up";
  ASSERT_EQ(Aecmaec_Init(h.h, 16000, 16000, 16000, 1, 1), 0);
  // 400 samples are two and a half blocks of 160. The call is refused as a whole: the ring stays
  // empty rather than keeping the two full blocks.
  EXPECT_EQ(Aecmaec_BufferFarend(h.h, far.data(), 400), -5);
  EXPECT_EQ(PyxoWebRtc_available_read(h->aecm->farRing), 0u);
  EXPECT_EQ(Aecmaec_BufferFarend(h.h, far.data(), 320), 0);
  EXPECT_EQ(PyxoWebRtc_available_read(h->aecm->farRing), 320u) << "two blocks of 160";
  // The codes tell a bad length from a bad pointer: zero samples give -5, a null handle or null
  // data gives -3.
  EXPECT_EQ(Aecmaec_BufferFarend(h.h, far.data(), 0), -5);
  EXPECT_EQ(Aecmaec_BufferFarend(h.h, nullptr, 320), -3);
  EXPECT_EQ(Aecmaec_BufferFarend(nullptr, far.data(), 320), -3);
  // The upper limit on the input length has the same code as a broken block length.
  EXPECT_EQ(Aecmaec_BufferFarend(h.h, far.data(), kAecmaecMaxFarIn + 160), -5);
  EXPECT_EQ(Aecmaec_BufferFarend(h.h, far.data(), 100), -5);
  // A far end at 48 kHz comes to the core rate: 960 samples are two blocks.
  AecmaecHolder g;
  ASSERT_EQ(Aecmaec_Init(g.h, 48000, 16000, 16000, 1, 1), 0);
  EXPECT_EQ(Aecmaec_BufferFarend(g.h, far.data(), 960), 0);
  EXPECT_EQ(PyxoWebRtc_available_read(g->aecm->farRing), 320u);
  // Two samples at 48 kHz come to less than one sample at the 16 kHz core rate, so no block of 160
  // can be written. The code is -1 here and not -5, unlike a wrong length at the core rate itself.
  EXPECT_EQ(Aecmaec_BufferFarend(g.h, far.data(), 2), -1) << "no whole block results";
  // The 4000-sample ring refuses the rest once full.
  int last = 0;
  // The ring already holds 320 samples and 20 calls offer 6400 more, well over the 4000 it can
  // take, so the last call is certain to meet a full ring. The loop keeps only the last result
  // because the earlier calls succeed.
  for (int i = 0; i < 20; ++i) last = Aecmaec_BufferFarend(h.h, far.data(), 320);
  EXPECT_EQ(last, -1);
  EXPECT_EQ(Aecmaec_SpeedFarend(h.h), 0);
  // 3680 samples are left, the combined result of the filling above and of what SpeedFarend drops
  // to make room.
  EXPECT_EQ(PyxoWebRtc_available_read(h->aecm->farRing), 4000u - 320u);
}

// With echo cancellation and suppression off the output is the near end through the same SILK
// resampler stages (near to wide rate, wide to output rate), sample for sample.
TEST(AecmaecInterface, UntouchedPathIsTheResamplersAlone) {
  struct Row {
    int near, out, hq;
  };
  // The rows mix cases where a stage has work to do with cases where the rates on both sides of it
  // match, and include 44100, which is not a simple multiple of the wide rate.
  const Row rows[] = {
      {16000, 16000, 1}, {48000, 48000, 1}, {16000, 48000, 1}, {44100, 44100, 1}, {48000, 48000, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.near << " -> " << r.out << " hq " << r.hq);
    AecmaecHolder h;
    // No far end is driven in this test, so the far rate simply repeats the near rate.
    ASSERT_EQ(Aecmaec_Init(h.h, r.near, r.near, r.out, r.hq, 1), 0);
    const size_t frames = 30;
    const auto near = RandomSamples(frames * r.near / 50, 4, 12000);
    std::vector<int16_t> out(frames * r.out / 50);
    // The two trailing zeros switch both echo cancellation and suppression off; with either one
    // on, the samples would no longer be comparable.
    h.Drive({}, near, 0, frames, &out, 0, 0);

    // Both resamplers carry filter history from one frame to the next. They are initialised once,
    // before the loop; initialising them for each frame would cause differences at every frame
    // start.
    SKP_Silk_resampler_state_struct toWide, toOut;
    // The wide rate is read from the instance instead of being worked out here, so the reference
    // chain follows whatever rate the initialisation chose.
    PYXO_SKP_Silk_resampler_init(&toWide, r.near, h->wideRate);
    PYXO_SKP_Silk_resampler_init(&toOut, h->wideRate, r.out);
    std::vector<int16_t> expected(out.size());
    // Lengths of one 20 ms frame at each rate: 44100 / 50 = 882, 48000 / 50 = 960, 32000 / 50 =
    // 640.
    const int fn = r.near / 50, fw = h->wideRate / 50, fo = r.out / 50;
    std::vector<int16_t> wide(fw);
    for (size_t f = 0; f < frames; ++f) {
      const int16_t* in = near.data() + f * fn;
      // A stage with equal rates on both sides is a plain copy. At 16000 in and out with a wide
      // rate of 16000 the output must therefore equal the input.
      if (r.near != h->wideRate) {
        PYXO_SKP_Silk_resampler(&toWide, wide.data(), in, fn);
      } else {
        std::copy(in, in + fn, wide.begin());
      }
      if (r.out != h->wideRate) {
        PYXO_SKP_Silk_resampler(&toOut, expected.data() + f * fo, wide.data(), fw);
      } else {
        std::copy(wide.begin(), wide.end(), expected.begin() + static_cast<long>(f * fo));
      }
    }
    // Exact equality rules out even one sample of extra delay or one unit of rounding on the
    // untouched path.
    EXPECT_EQ(out, expected);
  }
}

TEST(AecmaecInterface, HowlingSwitchRemovesSuppression) {
  const auto noise = RandomSamples(16000 * 3, 6, 3000);
  std::vector<int16_t> suppressed(noise.size()), notched(noise.size());
  {
    AecmaecHolder h;
    ASSERT_EQ(Aecmaec_Init(h.h, 16000, 16000, 16000, 0, 1), 0);
    h.Drive({}, noise, 0, 150, &suppressed, 0, 1);
  }
  {
    // A second instance is used so that the noise estimate learned in the first run cannot
    // influence this one. Both runs get the same input and switches; the howling setting is the
    // only difference.
    AecmaecHolder h;
    ASSERT_EQ(Aecmaec_Init(h.h, 16000, 16000, 16000, 0, 1), 0);
    ASSERT_EQ(Aecmaec_set_NS_Howling(h.h, 1), 0);
    EXPECT_EQ(h->ns->howlingMode, 1);
    h.Drive({}, noise, 0, 150, &notched, 0, 1);
  }
  // The suppressor needs time to learn the noise, so only the last of the three seconds (150
  // frames of 320 samples) is measured.
  const size_t tail = 16000;  // the last second
  const double in = EnergyDb(noise.data() + noise.size() - tail, tail);
  // 6 dB less means about a quarter of the energy is left. The limit is loose on purpose of
  // tuning: it proves suppression without fixing its exact depth.
  EXPECT_LT(EnergyDb(suppressed.data() + noise.size() - tail, tail), in - 6.0)
      << "stationary noise is suppressed";
  // White noise holds no feedback peak: no notch, so the howling path passes it unchanged.
  EXPECT_EQ(notched, noise);
}

TEST(AecmaecInterface, NetworkLevelAndModes) {
  AecmaecHolder h;
  ASSERT_EQ(Aecmaec_Init(h.h, 16000, 16000, 16000, 1, 1), 0);
  // Each pair is the level passed in and the value the suppressor receives. The sign is ignored
  // and the result is held between -70 and -20: 10 becomes -10 and is limited to -20, 90 becomes
  // -90 and is limited to -70, -45 stays. The last pair matters below, since -21 differs from both
  // limits.
  const int levels[][2] = {{10, -20}, {-45, -45}, {90, -70}, {20, -20}, {70, -70}, {-21, -21}};
  for (const auto& l : levels) {
    EXPECT_EQ(Aecmaec_Set_RnnLevel(h.h, l[0]), 0);
    EXPECT_FLOAT_EQ(h->ns->rnnLevelDb, static_cast<float>(l[1])) << l[0];
    // The instance keeps the level as it was passed, before the sign and range rule. That raw
    // value is what can be applied again later.
    EXPECT_EQ(h->rnnLevel, l[0]);
  }
  // Without a weight file no network object exists.
  EXPECT_EQ(Aecmaec_Get_RnnMode(h.h), -1);
  // The mode is accepted and stored even with no network object, so the setter's 0 does not mean
  // that a network is running.
  EXPECT_EQ(Aecmaec_Set_RnnMode(h.h, 1), 0);
  EXPECT_EQ(h->rnnMode, 1);
  // This mode forces the lowest level, -70, without overwriting the saved one; switching it off
  // applies the saved -21 again.
  EXPECT_EQ(Aecmaec_EnableWWiseMode(h.h, 1), 0);
  EXPECT_FLOAT_EQ(h->ns->rnnLevelDb, -70.0f);
  EXPECT_EQ(Aecmaec_EnableWWiseMode(h.h, 0), 0);
  EXPECT_FLOAT_EQ(h->ns->rnnLevelDb, -21.0f) << "the saved level, clamped as a level";
}

TEST(AecmaecInterface, HeadsetAndKaraokeChooseModes) {
  AecmaecHolder h;
  ASSERT_EQ(Aecmaec_Init(h.h, 48000, 48000, 48000, 1, 1), 0);
  // The mode changes below need a starting mode of 1; an instance in mode 0 would ignore them, as
  // the end of this test shows.
  ASSERT_EQ(h->hqMode, 1);
  // The first flag is the headset, the second karaoke. Headset alone gives outsideMode 2, both
  // give 1, and karaoke without a headset gives 0. With a headset on, hqMode stays at 1 whatever
  // the karaoke flag says.
  EXPECT_EQ(Aecmaec_set_HeadsetOn_Karaok(h.h, 1, 0), 0);
  EXPECT_EQ(h->outsideMode, 2);
  EXPECT_EQ(h->headset, 1);
  // The headset flag is held twice, in the instance and in the core, and both copies must change
  // together.
  EXPECT_EQ(h->aecm->core->headset, 1);
  EXPECT_EQ(h->hqMode, 1);
  EXPECT_EQ(Aecmaec_set_HeadsetOn_Karaok(h.h, 1, 1), 0);
  EXPECT_EQ(h->outsideMode, 1);
  EXPECT_EQ(Aecmaec_set_HeadsetOn_Karaok(h.h, 0, 1), 0);
  EXPECT_EQ(h->outsideMode, 0);
  EXPECT_EQ(h->hqMode, 2) << "karaoke without headset: full band";
  // Entering mode 2 also rebuilds what depends on it: the filter has N 128 instead of 64 and runs
  // at 32000, and farTo32k exists. Leaving the mode must bring N back to 64, which is checked
  // below.
  EXPECT_EQ(h->filter->N, 128);
  EXPECT_EQ(h->filter->sampleRate, 32000);
  EXPECT_NE(h->farTo32k, nullptr);
  EXPECT_EQ(Aecmaec_set_HeadsetOn_Karaok(h.h, 0, 0), 0);
  EXPECT_EQ(h->hqMode, 1);
  EXPECT_EQ(h->filter->N, 64);
  // The real-high-quality switch keeps the instance out of the full band.
  EXPECT_EQ(Aecmaec_DisableRealHqEC(h.h, 1), 0);
  EXPECT_EQ(Aecmaec_EnableKaraokMode(h.h, 1), 0);
  EXPECT_EQ(h->hqMode, 1);
  // Mode 0 stays 0.
  AecmaecHolder g;
  ASSERT_EQ(Aecmaec_Init(g.h, 16000, 16000, 16000, 1, 1), 0);
  // A result of 0 does not say that the mode was taken. A caller who needs to know must read
  // hqMode.
  EXPECT_EQ(Aecmaec_set_HighQualityEC(g.h, 2), 0);
  EXPECT_EQ(g->hqMode, 0);
}

TEST(AecmaecInterface, SettingsReachTheSuppressor) {
  AecmaecHolder h;
  ASSERT_EQ(Aecmaec_Init(h.h, 16000, 16000, 16000, 1, 1), 0);
  // Starting at -1 makes it visible that the getter really wrote the 0 expected below.
  int v = -1;
  EXPECT_EQ(Aecmaec_get_config(h.h, &v), 0);
  EXPECT_EQ(v, 0) << "policy 0 after the set-up";
  EXPECT_EQ(Aecmaec_get_NS_NRpolicy(h.h, &v), 0);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(h->ns->pimple, 1);
  EXPECT_EQ(Aecmaec_set_config(h.h, 4), 0);
  EXPECT_EQ(h->ns->policy, 4);
  // A value above the range is dropped and the old policy stays, yet the call reports success.
  EXPECT_EQ(Aecmaec_set_config(h.h, 5), 0);
  EXPECT_EQ(h->ns->policy, 4) << "above 4 is ignored";
  // The scene mode writes the same policy field as set_config. A negative value is raised to 0
  // instead of being ignored, so the 4 set before is lost.
  EXPECT_EQ(Aecmaec_set_NS_SceneMode(h.h, -3), 0);
  EXPECT_EQ(h->ns->policy, 0);
  EXPECT_EQ(Aecmaec_set_NS_NRpolicy(h.h, 1), 0);
  EXPECT_EQ(h->ns->nrPolicy, 1);
  // Too large a converge mode is limited to 2, unlike a too large policy, which is ignored.
  EXPECT_EQ(Aecmaec_set_NS_ConvergeMode(h.h, 7), 0);
  EXPECT_EQ(h->ns->startMode, 2);
  EXPECT_EQ(Aecmaec_Set_ExternalVadFlag(h.h, 1), 0);
  EXPECT_EQ(h->ns->externalVad, 1);
  EXPECT_EQ(Aecmaec_EnableNLD(h.h, 0), 0);
  EXPECT_EQ(h->ns->nld, 0);
  EXPECT_EQ(Aecmaec_EnableHighQualityNS(h.h, 1), 0);
  EXPECT_EQ(h->ns->highQuality, 1);
  EXPECT_EQ(Aecmaec_EnableLowNoiseSupressWhenNoEcho(h.h, 1), 0);
  EXPECT_EQ(h->ns->lowNoiseNoEcho, 1);
  // The argument is an index into debugCoef, and the entry it picks is set to 1000. Indexes -1 and
  // 16 are refused in the result code test.
  EXPECT_EQ(Aecmaec_set_DebugCoef(h.h, 3), 0);
  EXPECT_EQ(h->debugCoef[3], 1000);
  EXPECT_EQ(Aecmaec_SetDevice(h.h, 7), 0);
  EXPECT_EQ(h->device, 7);
  EXPECT_EQ(Aecmaec_GetStatus(h.h, 1, &v), 0);
  EXPECT_EQ(v, 0);
  // An unknown query returns -9 and still writes -1 to the output, so the value from the previous
  // query is not left behind.
  EXPECT_EQ(Aecmaec_GetStatus(h.h, 2, &v), -9);
  EXPECT_EQ(v, -1);
  char buf[8];
  // The buffer is filled with a non-zero character first, so the eight zeros counted below must
  // come from the call.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(Aecmaec_GetUpreportBuf(h.h, buf, 8), 0);
  EXPECT_EQ(std::count(buf, buf + 8, 0), 8);
  EXPECT_EQ(Aecmaec_EnableDetectHW3A(h.h, 1), 0);
  // Policy 2 is set while the detector is on, so that the 0 found after switching it off is a real
  // change.
  Aecmaec_set_config(h.h, 2);
  EXPECT_EQ(Aecmaec_EnableDetectHW3A(h.h, 0), 0);
  EXPECT_EQ(h->ns->policy, 0) << "switching the detector off";
  // One call loads a count in the suppressor and another in the filter, so both parts react to the
  // changed output route.
  EXPECT_EQ(Aecmaec_SetSpeekerSwitch(h.h), 0);
  EXPECT_EQ(h->ns->speakerSwitchCount, 40);
  EXPECT_EQ(h->filter->routeChangeCount, 100);
}

// A far end active and highly similar in every call: each 20-block window scores 3, so every second
// window gives "off"; at the eleventh "off" the suppressor's policy goes to 0 and the detector stops.
TEST(AecmaecInterface, HardwareEchoCancellationDetector) {
  AecmaecHolder h;
  ASSERT_EQ(Aecmaec_Init(h.h, 16000, 16000, 16000, 1, 1), 0);
  Aecmaec_EnableDetectHW3A(h.h, 1);
  // The policy must be non-zero beforehand, or the final check for 0 would prove nothing.
  Aecmaec_set_config(h.h, 3);
  int calls = 0;
  // One "off" takes two windows, or 40 calls, so eleven take roughly 440. The limit of 5000 only
  // keeps the test from hanging if no decision is ever reached.
  while (!h->hwDecided && calls < 5000) {
    KYZ_EC_FarNearCorr_Process(h.h, 1, 0.9f);
    ++calls;
  }
  EXPECT_EQ(h->hwDecided, 1);
  EXPECT_EQ(h->hwOffCount, 11);
  EXPECT_EQ(h->hwLastResult, 0);
  EXPECT_EQ(h->ns->policy, 0);
  // Low similarity: windows add up to an "on" result after ten windows.
  AecmaecHolder g;
  ASSERT_EQ(Aecmaec_Init(g.h, 16000, 16000, 16000, 1, 1), 0);
  Aecmaec_EnableDetectHW3A(g.h, 1);
  // Ten windows of 20 calls plus one call beyond them, so the tenth window is certainly complete
  // when the result is read.
  for (int i = 0; i < 10 * 20 + 1; ++i) KYZ_EC_FarNearCorr_Process(g.h, 1, 0.1f);
  EXPECT_EQ(g->hwLastResult, 1);
  EXPECT_EQ(g->hwOnCount, 1);
}

TEST(AecmaecInterface, ResultCodes) {
  EXPECT_EQ(Aecmaec_Creat(nullptr, 0), nullptr);
  AecmaecHolder h;
  ASSERT_EQ(h.status, 0);
  int16_t near[1920] = {}, out[3840];
  int outLen = 0, v = 0;
  // This must come before the initialisation below: with valid arguments, -2 here can only be due
  // to the missing rates.
  EXPECT_EQ(Aecmaec_Process(h.h, near, 320, out, &outLen, 0, nullptr, 1, 1), -2) << "no rates yet";
  ASSERT_EQ(Aecmaec_Init(h.h, 48000, 48000, 48000, 1, 1), 0);
  struct Case {
    const char* what;
    int got, expected;
  };
  // The calls run while the table is filled, from top to bottom on one instance, so their order
  // matters. The refused calls must leave it usable, since a later 10 ms call succeeds. A
  // suppressor frame is 20 ms, 640 samples at 32 kHz: 480 input samples are too few while it runs,
  // and 500 give about 333, not a whole block.
  const Case cases[] = {
      {"Process n 0", Aecmaec_Process(h.h, near, 0, out, &outLen, 0, nullptr, 1, 1), -5},
      {"Process null near", Aecmaec_Process(h.h, nullptr, 960, out, &outLen, 0, nullptr, 1, 1), -3},
      {"Process null out", Aecmaec_Process(h.h, near, 960, nullptr, &outLen, 0, nullptr, 1, 1), -3},
      {"Process null length", Aecmaec_Process(h.h, near, 960, out, nullptr, 0, nullptr, 1, 1), -3},
      {"Process null handle", Aecmaec_Process(nullptr, near, 960, out, &outLen, 0, nullptr, 1, 1), -3},
      {"Process 10 ms while the suppressor runs",
       Aecmaec_Process(h.h, near, 480, out, &outLen, 0, nullptr, 1, 0), -5},
      {"Process 40 ms: 1280 wide samples", Aecmaec_Process(h.h, near, 1920, out, &outLen, 0, nullptr, 0, 0),
       -5},
      {"Process a part of a block", Aecmaec_Process(h.h, near, 500, out, &outLen, 0, nullptr, 0, 0), -5},
      {"Process 10 ms untouched", Aecmaec_Process(h.h, near, 480, out, &outLen, 0, nullptr, 0, 0), 0},
      {"Process a delay of 600 ms", Aecmaec_Process(h.h, near, 960, out, &outLen, 600, nullptr, 1, 1), -1},
      {"Free null", Aecmaec_Free(nullptr), -3},
      {"Get_Delay null", Aecmaec_Get_Delay(h.h, nullptr), -3},
      {"GetStatus null", Aecmaec_GetStatus(nullptr, 0, &v), -3},
      {"DebugCoef 16", Aecmaec_set_DebugCoef(h.h, 16), -3},
      {"DebugCoef -1", Aecmaec_set_DebugCoef(h.h, -1), -3},
      {"get_config null", Aecmaec_get_config(h.h, nullptr), -3},
      {"get_NS_NRpolicy null", Aecmaec_get_NS_NRpolicy(h.h, nullptr), -3},
      {"Get_RnnMode null", Aecmaec_Get_RnnMode(nullptr), -1},
      {"SpeedFarend null", Aecmaec_SpeedFarend(nullptr), -3},
      {"ClearBuf", Aecmaec_ClearBuf(h.h), 0},
      {"PimpleSuppression null", Aecmaec_set_EnablePimpleSuppression(nullptr, 1), 0},
      {"TnsWorkMode null", Aecmaec_set_NS_TnsWorkMode(nullptr, 1), -3},
      {"HighQualityEC null", Aecmaec_set_HighQualityEC(nullptr, 1), -3},
      {"HeadsetOn null", Aecmaec_set_HeadsetOn(nullptr, 1), -3},
      {"EnableWWiseMode null", Aecmaec_EnableWWiseMode(nullptr, 1), -3},
      {"SetSpeekerSwitch null", Aecmaec_SetSpeekerSwitch(nullptr), -3},
      {"CheckState", KYZ_EC_Set_CheckState_PC(nullptr, 1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // A new instance is needed because the other one has been set up by now; without rates
  // SpeedFarend answers -6.
  AecmaecHolder fresh;
  EXPECT_EQ(Aecmaec_SpeedFarend(fresh.h), -6);
}
