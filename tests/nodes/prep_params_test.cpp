// The pre-processing node's control face: the "DSP1.0" names with their version and flag rules, the
// "AGCinfo" and "VADinfo" records and their codes, the zero-input tracker, the "PESV1.0" estimates
// and the gain-control summary in the log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "nodes/prep.h"
#include "nodes/support/prep_rig.h"
#include "support/engine_log_capture.h"
#include "support/speech.h"

namespace {

using nodes_test::Constant;
using nodes_test::PrepRig;
using nodes_test::Samples;

constexpr int kRate = 48000;
// Samples in 20 ms of mono at kRate; the frame counts below convert to time by this length.
constexpr int kFrame = 960;

// The eight words of the "AGCinfo" record. Word 0 packs the code, the starting volume and the
// maximum volume into bytes, words 4 and 5 hold those two volumes in full, and word 7 holds the
// code alone.
struct AgcInfo {
  int32_t w[8];
  int code() const { return w[7]; }
};

AgcInfo ReadAgcInfo(PX::CPrep& prep) {
  AgcInfo a;
  // A known fill, so that words the node leaves alone can be recognised as 0x11111111.
  memset(a.w, 0x11, sizeof a.w);
  // The size is in bytes and must be the whole record; the answer is 1 when the record was filled
  // and 0 when it was refused.
  EXPECT_EQ(prep.GetDSPParameter("AGCinfo", a.w, 32), 1);
  return a;
}

// Frames of sentence 1, spoken at 48 kHz and repeated.
Samples Speech(int frame) {
  const std::vector<int16_t>& s = kyz_test::SpokenSentence(1, kRate);
  Samples f(kFrame);
  // The position runs on from frame to frame and wraps at the end of the sentence, so frame 3
  // starts at sample 2880 and a long run has no gap at the seam.
  for (int k = 0; k < kFrame; ++k)
    f[static_cast<size_t>(k)] = s[(static_cast<size_t>(frame) * kFrame + k) % s.size()];
  return f;
}

TEST(PrepParams, VersionAndNameRules) {
  PrepRig rig(kRate, 1);
  for (const char* name :
       {"preAGCvvolmin", "preAGCvvolfst", "preAGCvvolmax", "preAGCdy", "preVADkind", "howlingOn"}) {
    // An answer of 1 means the name was taken and 0 that it was refused. A wrong or null version
    // refuses even a known name.
    EXPECT_EQ(rig.prep.SetDSPParameter("DSP1.0", name, 0.0f, 0), 1) << name;
    EXPECT_EQ(rig.prep.SetDSPParameter("DSP2.0", name, 1.0f, 0), 0) << name;
    EXPECT_EQ(rig.prep.SetDSPParameter(nullptr, name, 1.0f, 0), 0) << name;
  }
  EXPECT_EQ(rig.prep.SetDSPParameter("DSP1.0", "postAGCmoddB", 1.0f, 0), 0);  // the mixer's name
  EXPECT_EQ(rig.prep.SetDSPParameter("DSP1.0", nullptr, 1.0f, 0), 0);
  int32_t w[8];
  EXPECT_EQ(rig.prep.GetDSPParameter("weights", w, 32), 0);
}

TEST(PrepParams, ANegativeFlagAcceptsGainNamesWithoutEffectButHowlingStillSwitches) {
  PrepRig rig(kRate, 1);
  EXPECT_EQ(rig.prep.SetDSPParameter("DSP1.0", "preAGCvvolmax", 30.0f, -1), 1);
  EXPECT_EQ(rig.prep.SetDSPParameter("DSP1.0", "preAGCvvolfst", 9.0f, -1), 1);
  // Both calls answered 1, yet the defaults 18 and 15 are still in place.
  EXPECT_EQ(ReadAgcInfo(rig.prep).w[5], 18);
  EXPECT_EQ(ReadAgcInfo(rig.prep).w[4], 15);
  // Flags 2 and 0 both store the value. The record cuts toward zero, so 30.7 reads as 30 and -9.5
  // as -9.
  EXPECT_EQ(rig.prep.SetDSPParameter("DSP1.0", "preAGCvvolmax", 30.7f, 2), 1);
  EXPECT_EQ(rig.prep.SetDSPParameter("DSP1.0", "preAGCvvolfst", -9.5f, 0), 1);
  const AgcInfo a = ReadAgcInfo(rig.prep);
  EXPECT_EQ(a.w[5], 30);
  EXPECT_EQ(a.w[4], -9);
  EXPECT_EQ((a.w[0] >> 16) & 0xFF, 0xF7);  // the low byte of -9
  EXPECT_EQ(a.w[0] & 0xFF, 30);

  EXPECT_EQ(rig.prep.SetDSPParameter("DSP1.0", "howlingOn", 1.0f, -1), 1);
  EXPECT_NE(rig.StatText().find("Howling:ON"), std::string::npos);
  EXPECT_EQ(rig.prep.SetDSPParameter("DSP1.0", "howlingOn", 0.0f, 0), 1);
  EXPECT_NE(rig.StatText().find("Howling:OFF"), std::string::npos);

  // A new pending setting reaches the gain control at the next frame, with the late-setting lines.
  rig.prep.EnableOutput(true);
  rig.Step(rig.Buzz(0));
  EXPECT_TRUE(rig.logs.Contains("wrong set!! The settings must be set before start!!"));
  // The log prints the stored float, so 30.7 shows in full here although the record reported 30.
  EXPECT_TRUE(rig.logs.Contains("[Info][CPrep]: max:18.000000->30.700001"));
}

TEST(PrepParams, AgcInfoPacksTheDefaultsAndRefusesOtherSizes) {
  PrepRig rig(kRate, 1);
  int32_t small[4] = {1, 2, 3, 4};
  // A size of 16 is refused as a whole: the buffer keeps its contents instead of getting the first
  // half of the record.
  EXPECT_EQ(rig.prep.GetDSPParameter("AGCinfo", small, 16), 0);
  EXPECT_EQ(small[0], 1);
  EXPECT_EQ(small[3], 4);
  const AgcInfo a = ReadAgcInfo(rig.prep);
  EXPECT_EQ(a.w[4], 15);
  EXPECT_EQ(a.w[5], 18);
  EXPECT_EQ(a.w[3], 0);
  EXPECT_EQ(a.w[6], 0);
  EXPECT_EQ(a.code(), 7);  // gain control off, nothing measured, no input seen
  // Code in the top byte, starting volume in bits 16 to 23, maximum in the low byte: 0x070F0012.
  EXPECT_EQ(a.w[0], (7 << 24) | (15 << 16) | 18);
  EXPECT_EQ(a.w[1], 0x11111111);  // left as they were
  EXPECT_EQ(a.w[2], 0x11111111);
}

TEST(PrepParams, VadInfoRatioAndCodes) {
  PrepRig rig(kRate, 1);
  // v[0] is the share of frames judged as speech, v[1] the code. Preset to -1 so that the zero
  // expected below must have been written.
  int32_t v[2] = {-1, -1};
  ASSERT_EQ(rig.prep.GetDSPParameter("VADinfo", v, 8), 1);
  EXPECT_EQ(v[0], 0);
  // The code is 9 while voice detection has not been on, 3 while it is on and 8 once it has been
  // switched off again.
  EXPECT_EQ(v[1], 9);
  EXPECT_EQ(rig.prep.GetDSPParameter("VADinfo", v, 4), 0);
  rig.prep.EnableVAD(true);
  ASSERT_EQ(rig.prep.GetDSPParameter("VADinfo", v, 8), 1);
  EXPECT_EQ(v[0], 0);  // no frame judged yet
  EXPECT_EQ(v[1], 3);
  rig.prep.EnableOutput(true);
  pyxo_SetVadPeakThreshold(1);
  // 30 ms holds one whole frame of 20 ms.
  pyxo_SetVadHoldTime(30);
  for (int i = 0; i < 3; ++i) rig.Step(rig.Buzz(i));
  rig.Step(rig.Silence());  // the hold of one frame ends here: not speech
  ASSERT_EQ(rig.prep.GetDSPParameter("VADinfo", v, 8), 1);
  // Three speech frames out of four, in ten-thousandths: 3 / 4 * 10000.
  EXPECT_EQ(v[0], 7500);
  EXPECT_EQ(v[1], 3);
  rig.prep.EnableVAD(false);
  ASSERT_EQ(rig.prep.GetDSPParameter("VADinfo", v, 8), 1);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 8);
}

TEST(PrepParams, ZeroInputTrackerFixesOnceSignalOrOneHundredFiftyZeroFramesWereSeen) {
  struct Case {
    int zeroFrames;    // before the first frame with signal
    bool firstHasOne;  // the very first frame carries one non-zero sample
    int wantCode;      // gain control on throughout, nothing measured yet
  };
  // Code 3 stands for input that was all zero, code 2 for input that carried signal. 150 frames of
  // 20 ms are the first 3 seconds; signal that comes after them no longer changes the verdict,
  // while a single sample of 1 in the first frame settles it as signal.
  for (const Case c : {Case{20, false, 3}, Case{150, false, 3}, Case{0, true, 2}}) {
    PrepRig rig(kRate, 1);
    rig.prep.EnableOutput(true);
    rig.prep.EnableAGC(true);
    if (c.firstHasOne) {
      Samples s = rig.Silence();
      s[500] = 1;
      rig.Step(s);
    }
    for (int i = 0; i < c.zeroFrames; ++i) rig.Step(rig.Silence());
    if (c.zeroFrames == 150) {
      for (int i = 0; i < 5; ++i) rig.Step(rig.Buzz(i));  // after 150 zero frames the tracker stands still
    }
    EXPECT_EQ(ReadAgcInfo(rig.prep).code(), c.wantCode) << c.zeroFrames;
    float out[14];
    // Preset so that slots left unwritten can be told from slots that were filled.
    for (float& f : out) f = -1.0f;
    char version[8], kind[8];
    // The answer is the number of estimates delivered. The two names are written even when it is
    // 0, and "PESV1.0" with its terminator just fits the 8 bytes.
    EXPECT_EQ(rig.prep.GetPESVinfo(version, kind, 8, out), 0);
    EXPECT_STREQ(version, "DSP1.0");
    EXPECT_STREQ(kind, "PESV1.0");
    // All-zero input is marked by 5.678 in slots 1 and 3; with signal seen, those slots stay as
    // the caller left them.
    const float mark = c.wantCode == 3 ? 5.678f : -1.0f;
    EXPECT_EQ(out[1], mark);
    EXPECT_EQ(out[3], mark);
    EXPECT_EQ(out[0], -1.0f);
  }
}

TEST(PrepParams, SwitchingAgcOffGivesTheNotThroughoutCodes) {
  struct Case {
    bool signal;
    int wantCode;
  };
  // Switching the gain control off moves each code up by five: 2 becomes 7, 3 becomes 8, and in
  // the test after this one 1 becomes 6.
  for (const Case c : {Case{true, 7}, Case{false, 8}}) {
    PrepRig rig(kRate, 1);
    rig.prep.EnableOutput(true);
    rig.prep.EnableAGC(true);
    // Ten frames are far too few for an estimate, so the code tells only whether signal was seen.
    for (int i = 0; i < 10; ++i) rig.Step(c.signal ? rig.Buzz(i) : rig.Silence());
    EXPECT_EQ(ReadAgcInfo(rig.prep).code(), c.signal ? 2 : 3);
    rig.prep.EnableAGC(false);
    EXPECT_EQ(ReadAgcInfo(rig.prep).code(), c.wantCode);
    rig.prep.StopParser();
    EXPECT_TRUE(
        rig.logs.Contains("prepstop --[Info][CPrep][AGC]failed:speech time is too short to get pesv!And "
                          "m_bAGCOn is not always On...(Maybe it has never been On.)"));
    // The extra clause about zero input belongs in the summary of the silent run only.
    EXPECT_EQ(rig.logs.Contains("And from starttime 0 to min(endtime,3s) input is all zero!"), !c.signal);
  }
}

TEST(PrepParams, TenSecondsOfSpeechGiveBothEstimates) {
  PrepRig rig(kRate, 1);
  rig.prep.EnableOutput(true);
  rig.prep.EnableAGC(true);
  rig.prep.SetDSPParameter("DSP1.0", "preAGCdy", 3.9f, 2);
  int frames = 0;
  // The code is read before each frame and the loop ends at code 1, when both estimates exist.
  // More than 500 frames means over 10 s of speech had to be fed; the cap of 800 (16 s) keeps a
  // missing estimate from looping on.
  for (; frames < 800 && ReadAgcInfo(rig.prep).code() != 1; ++frames) rig.Step(Speech(frames));
  ASSERT_LT(frames, 800);
  EXPECT_GT(frames, 500);
  AgcInfo a = ReadAgcInfo(rig.prep);
  EXPECT_LT(a.w[1], -300);  // speech level in dB x 100, some -7 dB
  EXPECT_GT(a.w[1], -2000);
  EXPECT_LT(a.w[2], -300);
  float out[14] = {0};
  char version[4], kind[4];
  EXPECT_EQ(rig.prep.GetPESVinfo(version, kind, 4, out), 2);
  EXPECT_EQ(std::string(version, 4), "DSP1");  // cut to the room given, without a terminator
  EXPECT_EQ(std::string(kind, 4), "PESV");
  // Words 1 and 2 of the record are the levels in slots 0 and 4, times 100 and cut to whole
  // numbers.
  EXPECT_EQ(static_cast<int>(out[0] * 100.0f), a.w[1]);
  EXPECT_EQ(static_cast<int>(out[4] * 100.0f), a.w[2]);
  EXPECT_EQ(out[2], -150.0f);
  EXPECT_EQ(out[3], 0.0f);
  // Slots 8 to 11 repeat the settings in the order the log prints them below: the volumes 0, 15
  // and 18, then dy, where 3.9 was cut to 3.
  EXPECT_EQ(out[8], 0.0f);
  EXPECT_EQ(out[9], 15.0f);
  EXPECT_EQ(out[10], 18.0f);
  EXPECT_EQ(out[11], 3.0f);
  EXPECT_EQ(out[12], 1.0f);
  EXPECT_EQ(out[13], 1.0f);
  rig.prep.StopParser();
  EXPECT_TRUE(rig.logs.Contains("[AGC]prepstop --PESV_AGC:RMS_DB   PEAK_DB    RMS_SV   PEAK_SV"));
  EXPECT_TRUE(rig.logs.Contains("[AGC]prepstop --PESV_in :"));
  EXPECT_TRUE(rig.logs.Contains("[AGC]prepstop --PESV_out:"));
  EXPECT_TRUE(
      rig.logs.Contains("[AGC]prepstop --PESV_agcsettings:AGCOn[1],vvol[  0.000, 15.000,18.000],dy[3]"));

  // Switching off after the estimates keeps the first and withdraws the second: the answer drops
  // from 2 to 1, slot 0 is the same value as before, and slot 4 keeps the caller's 9.
  rig.prep.EnableAGC(false);
  a = ReadAgcInfo(rig.prep);
  EXPECT_EQ(a.code(), 6);
  float pre[14];
  for (float& f : pre) f = 9.0f;
  EXPECT_EQ(rig.prep.GetPESVinfo(version, kind, 4, pre), 1);
  EXPECT_EQ(pre[0], out[0]);
  EXPECT_EQ(pre[4], 9.0f);
  EXPECT_EQ(pre[12], 1.0f);
  EXPECT_EQ(pre[13], 1.0f);
}

// A bare node in an inner scope, so that its destructor has run before the log is searched; the
// capture is declared outside and outlives it. The "prepstop --" prefix comes from StopParser,
// which is not called here.
TEST(PrepParams, DestructionLogsTheSummary) {
  nodes_test::PrepDefaults defaults;
  kyz_test::EngineLogCapture logs;
  {
    PX::CPrep prep;
    prep.EnableAGC(true);
  }
  EXPECT_TRUE(logs.Contains("[INFO] ~Prep -- AGC [ON ] ,AdaptionOn: [OFF]"));
  EXPECT_TRUE(logs.Contains("[Info][CPrep][AGC]failed:speech time is too short to get pesv!"));
  EXPECT_FALSE(logs.Contains("prepstop --[Info]"));
}

}  // namespace
