// The noise suppressor's interface: configurations, the noise-reduction policy table, levels, the
// network mode answers, the version, and the karaoke and high-quality save-and-restore rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "aec/ns/noise_suppression.h"
#include "aec/rnn/rnn_weights.h"
#include "aec/support/aec_test_support.h"
#include "aec/support/ns_holder.h"

using namespace aec_test;

namespace {

// Checks initialisation, setters and getters mostly by reading the instance's fields right after
// the call, and processes frames only where the network mode's effect on floor and bands is
// tested. Many settings act on each other: a policy sets level, windows and thresholds, and the
// karaoke and high-quality modes save and restore policies, so the order of calls within a test
// matters. Db turns a linear floor into decibels, so that 0.1 reads as -20 and can be compared
// with the levels given to the setters.
float Db(float linear) { return 20.0f * std::log10(linear); }

}  // namespace

// The window is as long as the transform, and each frame leaves windowLen - frameLen samples to
// overlap with the next, for example 512 - 320 = 192 at 16 kHz and 20 ms.
TEST(NsInterface, TwelveConfigurationsTakeFrameTransformAndRamp) {
  struct Row {
    int rate, ms, frame, fft, ramp;
  };
  // At 24 kHz the window is two one-frame ramps after leading zeros (ramp given as the frame).
  // clang-format off
  const Row rows[] = {
      {8000, 10, 80, 128, 48},     {8000, 20, 160, 256, 96},     {16000, 10, 160, 256, 96},
      {16000, 20, 320, 512, 192},  {24000, 10, 240, 512, 240},   {24000, 20, 480, 1024, 480},
      {32000, 10, 320, 512, 192},  {32000, 20, 640, 1024, 384},  {44100, 10, 441, 512, 71},
      {44100, 20, 882, 1024, 142}, {48000, 10, 480, 512, 32},    {48000, 20, 960, 1024, 64},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.rate << " Hz " << r.ms << " ms");
    NsHolder ns(r.rate, r.ms);
    ASSERT_EQ(ns.init, 0);
    EXPECT_EQ(ns->frameLen, r.frame);
    EXPECT_EQ(ns->fftLen, r.fft);
    EXPECT_EQ(ns->windowLen, r.fft);
    EXPECT_EQ(ns->bins, r.fft / 2 + 1);
    // The checks below index the window, so a null pointer must end the test here.
    ASSERT_NE(ns->window, nullptr);
    // Rising for `ramp` samples after `lead` zeros, then 1 until the falling ramp.
    const int lead = r.rate == 24000 ? r.fft - 2 * r.frame : 0;
    // At 24 kHz the lead is 512 - 480 = 32 zeros for 10 ms and 1024 - 960 = 64 for 20 ms; at the
    // other rates it is 0 and there is no sample before it.
    if (lead) {
      EXPECT_EQ(ns->window[lead - 1], 0.0f);
    }
    EXPECT_EQ(ns->window[lead], 0.0f);
    // The ramp starts at exactly 0 but stops short of 1, which belongs to the next sample. With a
    // ramp of 192, sample 191 is below 1 and sample 192 is 1.
    EXPECT_LT(ns->window[lead + r.ramp - 1], 1.0f);
    EXPECT_EQ(ns->window[lead + r.ramp], 1.0f);
    // At 24 kHz and 10 ms this is the same sample as the one above, 32 + 240 = 512 - 240 = 272:
    // the flat top is one sample wide.
    EXPECT_EQ(ns->window[r.fft - r.ramp], 1.0f);
    EXPECT_LT(ns->window[r.fft - r.ramp + 1], 1.0f);
    EXPECT_EQ(ns->numBands, 24);
    EXPECT_EQ(ns->highBandLimit, r.rate <= 16000 ? 24 : 20);
    EXPECT_EQ(ns->ringLen, 2 * r.frame);
  }
}

TEST(NsInterface, UnsupportedRateOrDurationIsRefused) {
  // One unknown rate, one unknown duration and a zero duration, each with the other value valid,
  // so each refusal has a single cause.
  NsHolder a(22050, 20), b(16000, 15), c(16000, 0);
  EXPECT_EQ(a.init, -1);
  EXPECT_EQ(b.init, -1);
  EXPECT_EQ(c.init, -1);
  // The refused record still holds its windows.
  EXPECT_EQ(a->win256_96[128], 1.0f);
  EXPECT_EQ(KYZ_PYXO_Ns_Init(nullptr, 16000, 20), -1);
}

TEST(NsInterface, DefaultsAfterInitialisation) {
  NsHolder ns(16000, 20);
  // -9 is outside the policy range, so a getter that wrote nothing would show.
  int v = -9;
  EXPECT_EQ(KYZ_PYXO_Ns_Get_NRpolicy(ns.inst, &v), 0);
  EXPECT_EQ(v, 3);
  // Policy and NR policy are separate settings with separate getters; their defaults are 1 and 3.
  EXPECT_EQ(KYZ_PYXO_NS_Get_Policy(ns.inst, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ns->nld, 1);
  EXPECT_EQ(ns->stationaryNoise, 1);
  EXPECT_EQ(ns->onlyNs, 1);
  EXPECT_EQ(ns->startMode, 2);
  EXPECT_EQ(ns->rnnMode, 0);
  EXPECT_FLOAT_EQ(ns->rnnLevelDb, -30.0f);
  EXPECT_EQ(ns->externalVad, -1);
  EXPECT_EQ(ns->lowBandsExempt, 5);
  EXPECT_EQ(ns->lowBandsExempt2, 8);
  EXPECT_EQ(ns->minOpenBands, 3);
  EXPECT_FLOAT_EQ(ns->maxSuppressDb, -20.0f);
  EXPECT_FLOAT_EQ(ns->echoFloorLin, 0.000316228f);
  EXPECT_FLOAT_EQ(ns->cngLevel[512], 100.0f);
  // Bins of 100, 150, 500 (+1) and 4000 Hz at 31.25 Hz per bin.
  EXPECT_EQ(ns->bin100, 3);
  // 150 / 31.25 = 4.8 goes up to 5, while 100 / 31.25 = 3.2 goes down to 3. 500 Hz falls on bin 16
  // and has 1 added.
  EXPECT_EQ(ns->bin150, 5);
  EXPECT_EQ(ns->bin500, 17);
  EXPECT_EQ(ns->bin4000, 128);
}

TEST(NsInterface, PolicyTableRowByRow) {
  // w20 and w10 are sub-window lengths in frames, for 20 ms and 10 ms frames.
  struct Row {
    int policy;
    float db;
    int w20, w10;
    float mul, thr;
  };
  const Row rows[] = {{-2, -12, 50, 70, 0.8f, 1.6f}, {-1, -12, 30, 55, 0.8f, 1.6f},
                      {0, -12, 15, 25, 0.8f, 1.6f},  {1, -17, 15, 25, 1.0f, 2.0f},
                      {2, -18, 12, 22, 1.2f, 2.2f},  {3, -20, 10, 20, 1.4f, 2.4f}};
  for (int ms : {10, 20}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << "policy " << r.policy << ", " << ms << " ms");
      NsHolder ns(16000, ms);
      // A new instance already holds 3, and setting the stored value does nothing. Row 3 therefore
      // goes by way of 2, or it would only test the defaults.
      KYZ_PYXO_Ns_Set_NRpolicy(ns.inst, r.policy == 3 ? 2 : 3);  // make the next call a change
      EXPECT_EQ(KYZ_PYXO_Ns_Set_NRpolicy(ns.inst, r.policy), 0);
      EXPECT_FLOAT_EQ(ns->maxSuppressDb, r.db);
      EXPECT_EQ(ns->framesPerSubWindow, ms == 20 ? r.w20 : r.w10);
      // The position within the sub-window is set to the full length along with the length itself,
      // so no position from the old policy is left over.
      EXPECT_EQ(ns->frameInSubWindow, ms == 20 ? r.w20 : r.w10);
      EXPECT_FLOAT_EQ(ns->estOutMul, r.mul);
      EXPECT_FLOAT_EQ(ns->estSpeechThr, r.thr);
      // The floors are kept as linear gains, the level in dB: -20 dB is a floor of 0.1.
      EXPECT_NEAR(Db(ns->policyFloor), r.db, 1e-4);
      // Without a network mode the effective floor is the policy's.
      EXPECT_NEAR(Db(ns->effFloor), r.db, 1e-4);
    }
  }
}

TEST(NsInterface, PolicyIsClampedAndTheStoredValueChangesNothing) {
  NsHolder ns(16000, 20);
  KYZ_PYXO_Ns_Set_NRpolicy(ns.inst, 0);
  // The lower-case setter is a second entry to the same setting; 7 is clamped to 3.
  EXPECT_EQ(KYZ_PYXO_Ns_set_NRpolicy(ns.inst, 7), 0);
  int v = 0;
  KYZ_PYXO_Ns_Get_NRpolicy(ns.inst, &v);
  EXPECT_EQ(v, 3);
  EXPECT_FLOAT_EQ(ns->maxSuppressDb, -20.0f);
  // The same value again leaves a level set in between alone.
  KYZ_PYXO_Ns_Set_NRlevel(ns.inst, 40.0f);
  // Had the policy been applied again, the level would be back at -20.
  KYZ_PYXO_Ns_Set_NRpolicy(ns.inst, 3);
  // The level was given as +40: the sign is dropped and the magnitude taken as suppression.
  EXPECT_FLOAT_EQ(ns->maxSuppressDb, -40.0f);
  KYZ_PYXO_Ns_Set_NRpolicy(ns.inst, -9);
  KYZ_PYXO_Ns_Get_NRpolicy(ns.inst, &v);
  EXPECT_EQ(v, -2);
}

TEST(NsInterface, LevelsAreClamped) {
  NsHolder ns(16000, 20);
  struct Case {
    float in, nr, rnn;
  };
  // NR levels end up between -70 and -5, network levels between -70 and -20. So 3 becomes -5 and
  // -20, and 10 becomes -10 for NR but -20 for the network.
  for (const Case& c : {Case{3, -5, -20}, Case{-90, -70, -70}, Case{10, -10, -20}, Case{-45, -45, -45}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(KYZ_PYXO_Ns_Set_NRlevel(ns.inst, c.in), 0);
    EXPECT_FLOAT_EQ(ns->maxSuppressDb, c.nr);
    EXPECT_NEAR(Db(ns->policyFloor), c.nr, 1e-4);
    EXPECT_EQ(KYZ_PYXO_Ns_Set_RnnLevel(ns.inst, c.in), 0);
    EXPECT_FLOAT_EQ(ns->rnnLevelDb, c.rnn);
  }
  EXPECT_EQ(KYZ_PYXO_Ns_Set_NRlevel(nullptr, 3), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_Set_RnnLevel(nullptr, 3), -1);
}

TEST(NsInterface, RnnModeAnswers) {
  TempDir dir;
  NsHolder ns(16000, 20);
  EXPECT_EQ(KYZ_PYXO_Ns_Get_RnnMode(ns.inst), -1);  // no network object yet
  EXPECT_EQ(KYZ_PYXO_Ns_Get_RnnMode(nullptr), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_Set_RnnMode(nullptr, 2), -1);
  // Without a weight file no object is made.
  ASSERT_EQ(RnnNsSetWeightFile(""), 0);
  // The setter returns 0 even though no network object could be made; only the getter's -1 tells
  // the caller.
  EXPECT_EQ(KYZ_PYXO_Ns_Set_RnnMode(ns.inst, 2), 0);
  EXPECT_EQ(KYZ_PYXO_Ns_Get_RnnMode(ns.inst), -1);
  KYZ_PYXO_Ns_Set_RnnMode(ns.inst, 0);
  InstallWeights(dir.File("w.bin"), ZeroWeights());
  EXPECT_EQ(KYZ_PYXO_Ns_Set_RnnMode(ns.inst, 2), 0);
  // The getter does not hand back the number that was set: mode 2 reads as 12.
  EXPECT_EQ(KYZ_PYXO_Ns_Get_RnnMode(ns.inst), 12);
  KYZ_PYXO_Ns_Set_RnnMode(ns.inst, -4);
  EXPECT_EQ(KYZ_PYXO_Ns_Get_RnnMode(ns.inst), 0);
  // Re-initialisation keeps the network object and resets the mode.
  KYZ_PYXO_Ns_Set_RnnMode(ns.inst, 3);
  // Kept for comparison, since initialisation must not drop the pointer; the network object would
  // be lost with it.
  RnnNsState* rnn = ns->rnn;
  ASSERT_EQ(KYZ_PYXO_Ns_Init(ns.inst, 16000, 10), 0);
  EXPECT_EQ(ns->rnn, rnn);
  EXPECT_EQ(KYZ_PYXO_Ns_Get_RnnMode(ns.inst), 0);
}

TEST(NsInterface, NetworkModeFloorAndBackToThePolicyFloor) {
  TempDir dir;
  InstallWeights(dir.File("w.bin"), ZeroWeights());
  NsHolder ns(16000, 20);
  // One silent buffer serves as input and output.
  std::vector<int16_t> frame(320, 0);
  KYZ_PYXO_Ns_Set_RnnMode(ns.inst, 2);
  KYZ_PYXO_Ns_Set_RnnLevel(ns.inst, 40);
  ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, frame.data(), frame.data(), 320), 0);
  // The level was given as +40 and becomes a floor of -40 dB, a gain of 0.01.
  EXPECT_NEAR(Db(ns->effFloor), -40.0f, 1e-4);
  EXPECT_EQ(ns->useFFT, 1);  // network-only flag 1: per-bin mode
  // One band per bin: 512 / 2 + 1 = 257.
  EXPECT_EQ(ns->numBands, 257);
  KYZ_PYXO_Ns_Set_RnnMode(ns.inst, 0);
  ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, frame.data(), frame.data(), 320), 0);
  // -20 dB belongs to the default NR policy 3, so the network level of -40 no longer has any
  // effect.
  EXPECT_NEAR(Db(ns->effFloor), -20.0f, 1e-4);
  EXPECT_EQ(ns->useFFT, 0);
  EXPECT_EQ(ns->numBands, 24);
  // Mode 10 is the network's own synthesis: the spectral floor stays the policy's.
  KYZ_PYXO_Ns_Set_RnnMode(ns.inst, 10);
  ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, frame.data(), frame.data(), 320), 0);
  // The network level is still -40 here, so -20 shows that mode 10 does not use it for the
  // spectral floor.
  EXPECT_NEAR(Db(ns->effFloor), -20.0f, 1e-4);
}

TEST(NsInterface, VersionNeedsSevenBytes) {
  char buf[8];
  // The fill shows whether a refused call wrote to the buffer.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(KYZ_PYXO_Ns_get_version(buf, 6), -1);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(KYZ_PYXO_Ns_get_version(nullptr, 7), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_get_version(buf, 7), 0);
  // Six characters and the terminator make the seven bytes.
  EXPECT_STREQ(buf, "Ns V2.");
}

TEST(NsInterface, KaraokeSavesAndRestores) {
  NsHolder ns(16000, 20);
  int v = 0;
  // Neither value is a default (3 and 1), so bringing them back cannot be confused with a reset.
  KYZ_PYXO_Ns_Set_NRpolicy(ns.inst, 1);
  KYZ_PYXO_Ns_set_policy(ns.inst, 2);
  // Mode 2: NLD 2, NR policy -1, policy 3; mode 0 brings both back.
  KYZ_PYXO_Ns_EnableKaraokMode(ns.inst, 2);
  EXPECT_EQ(ns->nld, 2);
  KYZ_PYXO_Ns_Get_NRpolicy(ns.inst, &v);
  EXPECT_EQ(v, -1);
  // The saved policy is not just swapped in the getter: -12 dB is the level of NR policy -1.
  EXPECT_FLOAT_EQ(ns->maxSuppressDb, -12.0f);
  EXPECT_EQ(ns->policy, 3);
  KYZ_PYXO_Ns_EnableKaraokMode(ns.inst, 0);
  EXPECT_EQ(ns->nld, 1);
  KYZ_PYXO_Ns_Get_NRpolicy(ns.inst, &v);
  EXPECT_EQ(v, 1);
  // -17 dB is the level of NR policy 1, so leaving karaoke applies the policy again and does not
  // merely store it.
  EXPECT_FLOAT_EQ(ns->maxSuppressDb, -17.0f);
  EXPECT_EQ(ns->policy, 2);
  // Mode 3 leaves the NR policy untouched, also across leaving karaoke.
  KYZ_PYXO_Ns_Set_NRpolicy(ns.inst, 2);
  KYZ_PYXO_Ns_EnableKaraokMode(ns.inst, 3);
  EXPECT_EQ(ns->nld, 0);
  KYZ_PYXO_Ns_Get_NRpolicy(ns.inst, &v);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(ns->policy, 3);
  KYZ_PYXO_Ns_EnableKaraokMode(ns.inst, 0);
  KYZ_PYXO_Ns_Get_NRpolicy(ns.inst, &v);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(ns->policy, 2);
  // A negative mode: NLD 2, no karaoke state change.
  KYZ_PYXO_Ns_EnableKaraokMode(ns.inst, -1);
  // The NLD value matches mode 2, yet karaoke stays 0, so there is nothing to leave afterwards.
  EXPECT_EQ(ns->nld, 2);
  EXPECT_EQ(ns->karaoke, 0);
  EXPECT_EQ(ns->hqSavedNRpolicy, 2);
}

TEST(NsInterface, HighQualitySavesAndRestores) {
  NsHolder ns(16000, 10);
  int v = 0;
  KYZ_PYXO_Ns_Set_NRpolicy(ns.inst, 2);
  KYZ_PYXO_Ns_Set_HighQualityNS(ns.inst, 1);
  // High quality brings the values of NR policy -1: -12 dB, 55 frames of 10 ms, 0.8 and 1.6.
  EXPECT_FLOAT_EQ(ns->maxSuppressDb, -12.0f);
  EXPECT_EQ(ns->framesPerSubWindow, 55);
  EXPECT_FLOAT_EQ(ns->estOutMul, 0.8f);
  EXPECT_FLOAT_EQ(ns->estSpeechThr, 1.6f);
  // A second save here would store the high-quality policy over the caller's 2, and switching off
  // could not bring 2 back.
  KYZ_PYXO_Ns_Set_HighQualityNS(ns.inst, 1);  // unchanged: nothing
  KYZ_PYXO_Ns_Set_HighQualityNS(ns.inst, 0);
  KYZ_PYXO_Ns_Get_NRpolicy(ns.inst, &v);
  EXPECT_EQ(v, 2);
  EXPECT_FLOAT_EQ(ns->maxSuppressDb, -18.0f);
  // 22 is the sub-window of policy 2 for 10 ms frames; at 20 ms it would be 12.
  EXPECT_EQ(ns->framesPerSubWindow, 22);
  // Karaoke inside high quality: leaving karaoke stores the saved NR policy without applying it.
  KYZ_PYXO_Ns_Set_HighQualityNS(ns.inst, 1);
  KYZ_PYXO_Ns_EnableKaraokMode(ns.inst, 1);
  KYZ_PYXO_Ns_EnableKaraokMode(ns.inst, 0);
  KYZ_PYXO_Ns_Get_NRpolicy(ns.inst, &v);
  EXPECT_EQ(v, 2);
  // Getter and level disagree at this point: the getter says 2, but the -12 dB of high quality
  // still holds, as that mode is still on.
  EXPECT_FLOAT_EQ(ns->maxSuppressDb, -12.0f);
  KYZ_PYXO_Ns_Set_HighQualityNS(ns.inst, 0);
  KYZ_PYXO_Ns_Get_NRpolicy(ns.inst, &v);
  EXPECT_EQ(v, 2);
  // Leaving high quality has to apply policy 2 although 2 is already the stored value; the
  // ordinary rule that an equal value changes nothing would leave -12 dB.
  EXPECT_FLOAT_EQ(ns->maxSuppressDb, -18.0f);
}

TEST(NsInterface, SettersAndAbsentInstances) {
  NsHolder ns(16000, 20);
  // The two setters share one array: this one fills slots 0, 1 and 4, the next one slots 2 and 3.
  KYZ_PYXO_Ns_Set_EchoFlag(ns.inst, 1, 2, 5);
  KYZ_PYXO_Ns_Set_MoreAggFlag(ns.inst, 3, 4);
  EXPECT_EQ(ns->echoFlag[0], 1);
  EXPECT_EQ(ns->echoFlag[1], 2);
  EXPECT_EQ(ns->echoFlag[2], 3);
  EXPECT_EQ(ns->echoFlag[3], 4);
  EXPECT_EQ(ns->echoFlag[4], 5);
  KYZ_PYXO_Ns_Set_SpeekerSwitch(ns.inst);
  // Both holds are counts, 40 for a speaker switch and 50 for delay drift, and start at their full
  // value.
  EXPECT_EQ(ns->speakerSwitchCount, 40);
  KYZ_PYXO_Ns_Set_DelayDrifting(ns.inst);
  EXPECT_EQ(ns->driftCount, 50);
  KYZ_PYXO_Ns_Set_ConvergeMode(ns.inst, 9);
  // The start mode is clamped to the range from 0 to 2.
  EXPECT_EQ(ns->startMode, 2);
  KYZ_PYXO_Ns_Set_ConvergeMode(ns.inst, -3);
  EXPECT_EQ(ns->startMode, 0);
  KYZ_PYXO_Ns_Set_UseFFT(ns.inst, 1);
  EXPECT_EQ(ns->numBands, 257);
  // In per-bin mode the limits count bins instead of bands: the exempt low part ends at the 500 Hz
  // bin, and the minimum of open bands is 257 / 2 = 128.
  EXPECT_EQ(ns->lowBandsExempt, ns->bin500);
  EXPECT_EQ(ns->highBandLimit, 257);
  EXPECT_EQ(ns->minOpenBands, 128);
  KYZ_PYXO_Ns_Set_UseFFT(ns.inst, 0);
  EXPECT_EQ(ns->numBands, 24);
  EXPECT_EQ(KYZ_PYXO_Ns_set_policy(ns.inst, -5), 0);
  EXPECT_EQ(ns->policy, 0);
  EXPECT_EQ(KYZ_PYXO_Ns_Set_SceneMode(ns.inst, 4), 0);
  // The scene mode has no field of its own here; it lands in policy.
  EXPECT_EQ(ns->policy, 4);
  // Ignored, or refused with -1, for an absent instance; never a crash.
  KYZ_PYXO_Ns_Set_HeadsetOn(nullptr, 1);
  KYZ_PYXO_Ns_Set_ConvergeMode(nullptr, 1);
  KYZ_PYXO_Ns_Set_Howling(nullptr, 1);
  KYZ_PYXO_Ns_Set_LowNoiseSupressWhenNoEcho(nullptr, 1);
  KYZ_PYXO_Ns_Set_OnlyNs(nullptr, 1);
  KYZ_PYXO_Ns_Set_DelayDrifting(nullptr);
  KYZ_PYXO_Ns_Set_UseFFT(nullptr, 1);
  EXPECT_EQ(KYZ_PYXO_Ns_Process(nullptr, nullptr, nullptr, 320), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_EnablePimpleSuppression(nullptr, 1), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_Set_ExternalVadFlag(nullptr, 1), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_Set_UseMlVadNsMode(nullptr), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_Set_UseMlVadNsMode(ns.inst), 0);
  EXPECT_EQ(KYZ_PYXO_Ns_Create(nullptr), -1);
}

// The voice changer owns the record: local free releases the network object only.
TEST(NsInterface, LocalFreeReleasesOnlyTheNetworkObject) {
  TempDir dir;
  InstallWeights(dir.File("w.bin"), ZeroWeights());
  // The zeroed record starts with a null network pointer, so no stray object can be taken for an
  // existing one.
  KYZ_PYXO_NsInst* own = static_cast<KYZ_PYXO_NsInst*>(std::calloc(1, sizeof(KYZ_PYXO_NsInst)));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(KYZ_PYXO_NS_local_create(own), 0);
  ASSERT_EQ(KYZ_PYXO_NS_local_init(own, 16000, 20), 0);
  KYZ_PYXO_Ns_Set_RnnMode(own, 3);
  ASSERT_NE(own->rnn, nullptr);
  // Only the network object goes, and its pointer is cleared, so the record does not keep a
  // dangling one.
  EXPECT_EQ(KYZ_PYXO_NS_local_free(own), 0);
  EXPECT_EQ(own->rnn, nullptr);
  EXPECT_EQ(own->frameLen, 320);  // the record is still there and still the caller's
  // The caller allocated the record with calloc, so the caller also frees it.
  std::free(own);
}
