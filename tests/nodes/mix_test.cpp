// The mixer node pulled through a receive graph: silence without streams, the mix limit in slot
// order, the mix format that only grows and the output format chosen from what downstream accepts,
// track-weight fades, the reset on a new user, the volume gain, the weights setting, the stream count
// bound, the downstream choice table and the node's fixed answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/mix.h"
#include "nodes/mix_downstream_st_lst.h"
#include "nodes/support/mix_rig.h"
#include "nodes/sys_calc_time_consumption.h"

namespace {

using nodes_test::Constant;
using nodes_test::Format;
using nodes_test::KeptFrame;
using nodes_test::MixRig;
using nodes_test::Samples;
using nodes_test::ScriptFrame;
using nodes_test::Tail;
using PX::CMix;

// 48000 / 50 sample frames times two channels. At 16 bits a sample this is 3840 bytes, the
// expected size that the size-mismatch message quotes.
constexpr int kStereo48 = 1920;    // samples of 20 ms
constexpr size_t kLookahead = 20;  // the mixer's limiter looks 10 sample frames ahead

// Splits the 64-bit uid into its low and high words, low word first, so 0x100000009 becomes 9 and
// 1, the order in which the log lines print it. w is the weight to reach, with 1.0 leaving the
// level as it is; the fades are in milliseconds.
PX::TrackWeightOption_t Weight(uint64_t uid, float w, float fadeIn, float fadeOut) {
  return PX::TrackWeightOption_t{static_cast<uint32_t>(uid), static_cast<uint32_t>(uid >> 32), w, fadeIn,
                                 fadeOut};
}

// Passes a copy, so the caller's option can stay const. The answer is 1 when the weight was taken
// and 0 when it was refused, the reverse of the 0-for-success calls used elsewhere in these tests.
int SetWeight(CMix& mix, const PX::TrackWeightOption_t& o) {
  PX::TrackWeightOption_t copy = o;
  return mix.SetDSPOption("TrackWeightOption", &copy, sizeof copy);
}

TEST(Mix, NoStreamsDeliverSilence) {
  MixRig rig(0);
  ASSERT_EQ(rig.Build(), 0);
  // A new mixer is muted, as FormatsStartFromTheSharedUnit checks. With the mute lifted, the zeros
  // below come from having no streams.
  rig.mix->EnableMixMute(false);
  for (int i = 0; i < 3; ++i) {
    const KeptFrame f = rig.Pull();
    ASSERT_EQ(rig.lastPull, 0);
    EXPECT_EQ(f.samples, Constant(kStereo48, 0));
    // Only the first frame announces the output format; the ones after it carry no flags while the
    // format stays the same.
    EXPECT_EQ(f.flags, i == 0 ? PX::DATBUF_FLAG_TYPE_CHANGED : 0u);
  }
  // Starts at -1 so that a call that wrote nothing could not pass for a count of zero.
  int n = -1;
  rig.mix->GetInputCount(&n);
  EXPECT_EQ(n, 0);
}

TEST(Mix, AtMostTheMixLimitInSlotOrderOfThoseWithAFrameOfTheRightSize) {
  // The size counters are static and shared by every mixer in the process, so they are zeroed
  // before this one is built to keep earlier tests out of it.
  CMix::s_nSizeFailures.store(0);
  CMix::s_nSizeGood.store(0);
  MixRig rig(8);
  ASSERT_EQ(rig.Build(), 0);
  rig.mix->EnableMixMute(false);
  ASSERT_EQ(rig.mix->SetStreamCountMixLimit(3), 0);
  for (int i = 0; i < 8; ++i) {
    for (int f = 0; f < 4; ++f) {
      if (i == 1 && f >= 2) {
        rig.Source(i).AddMissing();  // talker 1 falls silent from the third frame
      } else if (i == 2 && f == 3) {
        // 1000 samples are 2000 bytes against the 3840 expected. The frame is left out of the mix
        // and its place goes to the next talker.
        rig.Source(i).Add(ScriptFrame{Constant(1000, 30)});  // a frame of another size is dropped
      } else {
        // Each talker holds its own level, 100 for slot 0 up to 800 for slot 7, so a sum shows
        // which slots were mixed.
        rig.Source(i).AddConstant(static_cast<int16_t>(100 * (i + 1)));
      }
    }
  }
  std::vector<int16_t> sums;
  // Sample 1000 lies well past the limiter's look-ahead, so it shows this frame's sum and not the
  // end of the frame before.
  for (int f = 0; f < 4; ++f) sums.push_back(rig.Pull().samples[1000]);
  // Slots 0 to 2 give 100 + 200 + 300 twice. When talker 1 goes missing slot 3 moves up, and when
  // talker 2's frame is dropped as well slot 4 does. Neither a missing nor a dropped frame uses up
  // one of the three places.
  EXPECT_EQ(sums, (std::vector<int16_t>{600, 600, 100 + 300 + 400, 100 + 400 + 500}));
  EXPECT_TRUE(rig.logs.Contains("is not equal to the expected size( 3840 )"));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.Source(i).Pulled(), 4) << i;  // every stream is pulled
  // The limit may not exceed the number of streams, here 8. A larger one is refused and logged,
  // not cut down to fit.
  EXPECT_EQ(rig.mix->SetStreamCountMixLimit(9), PX::kFWErrInvalidArgument);
  EXPECT_TRUE(rig.logs.Contains("[ERROR][Mix] SetStreamCountMixLimit: 9"));
}

TEST(Mix, TheMixFormatOnlyGrows) {
  // A 16 kHz mono talker leaves a 48 kHz stereo mix as it is.
  MixRig rig(2, {{48000, 2}}, {16000, 1});
  ASSERT_EQ(rig.Build(), 0);
  rig.mix->EnableMixMute(false);
  rig.Source(0).AddConstant(1000, 3);
  rig.Pull();
  rig.Pull();
  EXPECT_EQ(rig.mix->GetMixSampleRate(), 48000);
  EXPECT_EQ(rig.mix->GetMixChannels(), 2);
  const KeptFrame f = rig.Pull();
  // The 16 kHz mono talker is brought up to the mix format: 320 samples in, 1920 out, at the same
  // level.
  ASSERT_EQ(f.samples.size(), static_cast<size_t>(kStereo48));
  EXPECT_NEAR(f.samples[1000], 1000, 2);

  // A low-end machine mixes at 16 kHz; once that ends a 48 kHz talker raises the mix, and a 16 kHz
  // talker alone does not lower it again.
  MixRig low(2, {{48000, 2}, {16000, 2}}, {16000, 2}, true);
  // Swapped before Build, so that slot 1 offers 48 kHz stereo while slot 0 keeps the 16 kHz stereo
  // the rig was given.
  low.sources[1] = std::make_unique<nodes_test::ScriptedSource>(48000, 2);
  ASSERT_EQ(low.Build(), 0);
  low.mix->EnableMixMute(false);
  EXPECT_EQ(low.mix->GetMixSampleRate(), 16000);
  low.Source(0).AddConstant(500, 6);
  low.Pull();
  EXPECT_EQ(low.mix->GetMixSampleRate(), 16000);
  // The low-end flag sits in the process-wide engine state and can change under a running mixer.
  // Clearing it does not raise the rate by itself; the pull that brings the 48 kHz talker does.
  PX::CPYXOEngineStat::GetInstance()->SetLowEndMachine(false);
  // A single frame: talker 1 raises the mix once and then has nothing for the three pulls further
  // down, which leaves the 16 kHz talker alone.
  low.Source(1).AddConstant(700);
  low.Pull();
  EXPECT_EQ(low.mix->GetMixSampleRate(), 48000);
  EXPECT_TRUE(low.logs.Contains("mix samplerate change from 16000 to 48000"));
  for (int i = 0; i < 3; ++i) low.Pull();
  EXPECT_EQ(low.mix->GetMixSampleRate(), 48000);
}

TEST(Mix, TheOutputFormatIsTheClosestDownstreamAccepts) {
  MixRig rig(1, {{16000, 1}});
  ASSERT_EQ(rig.Build(), 0);
  rig.mix->EnableMixMute(false);
  rig.Source(0).AddConstant(1000, 4);
  KeptFrame f = rig.Pull();
  EXPECT_EQ(f.rate, 16000);
  EXPECT_EQ(f.channels, 1);
  EXPECT_EQ(f.flags & PX::DATBUF_FLAG_TYPE_CHANGED, PX::DATBUF_FLAG_TYPE_CHANGED);
  // Bytes: 16000 / 50 = 320 mono samples of 2 bytes each.
  EXPECT_EQ(f.len, 640);
  rig.Pull();
  f = rig.Pull();
  EXPECT_EQ(f.flags, 0u);
  EXPECT_EQ(f.len, 640);
  // The tolerance is wider than in the tests without a rate change, because the mix goes from 48
  // kHz stereo to 16 kHz mono on its way out.
  EXPECT_NEAR(f.samples[300], 1000, 20);
  EXPECT_EQ(rig.mix->GetOutSampleRate(), 16000);
  EXPECT_TRUE(rig.logs.Contains("[INFO][MIX] m_oPostProc: [sr:48000, ch:2] -> [sr:16000, ch:1]"));
  EXPECT_TRUE(rig.logs.Contains("[MIX]: channel mix Format [sr=48000, ch=2], out Format [sr=16000, ch=1]"));
}

TEST(Mix, AStreamsGapAndReturnSetNothingUpAgain) {
  // The output's format differs from the mix's, so each set-up of the formats converts and logs.
  MixRig rig(1, {{16000, 1}});
  ASSERT_EQ(rig.Build(), 0);
  rig.mix->EnableMixMute(false);
  // This line is logged once for each set-up of the output conversion, so counting its matches
  // counts the set-ups.
  const std::string setUp = "[INFO][MIX] m_oPostProc: [sr:48000, ch:2] -> [sr:16000, ch:1]";
  rig.Source(0).AddConstant(1000, 3);
  for (int i = 0; i < 3; ++i) rig.Pull();
  ASSERT_EQ(rig.logs.Matching(setUp).size(), 1u);
  for (int round = 0; round < 4; ++round) {
    // Each round is two pulls without a frame followed by two with one, matching the four pulls
    // below. The script therefore neither runs dry nor piles up between rounds.
    rig.Source(0).AddMissing();
    rig.Source(0).AddMissing();
    rig.Source(0).AddConstant(1000, 2);
    for (int i = 0; i < 4; ++i) {
      const KeptFrame f = rig.Pull();
      EXPECT_EQ(f.flags & PX::DATBUF_FLAG_TYPE_CHANGED, 0u) << "round " << round << " pull " << i;
    }
  }
  // Back from each gap the stream still mixes, converted as before.
  rig.Source(0).AddConstant(1000, 2);
  rig.Pull();
  const KeptFrame f = rig.Pull();
  EXPECT_EQ(f.len, 640);
  EXPECT_NEAR(f.samples[300], 1000, 20);
  EXPECT_EQ(rig.mix->GetOutSampleRate(), 16000);
  EXPECT_EQ(rig.logs.Matching(setUp).size(), 1u) << "the formats were set up again at a return";
}

TEST(Mix, AWeightFadesLinearlyOverItsFadeTime) {
  // framesToZero is the fade time over 20 ms: 1000 ms takes 50 frames and 500 ms takes 25. A time
  // of 0 jumps to the target in the first frame, and so do 10000 ms and more, which are not faded
  // at all.
  struct Case {
    float fadeOutMs;
    int framesToZero;
  };
  for (const Case c :
       {Case{1000.0f, 50}, Case{500.0f, 25}, Case{0.0f, 1}, Case{10000.0f, 1}, Case{20000.0f, 1}}) {
    MixRig rig(1);
    ASSERT_EQ(rig.Build(), 0);
    rig.mix->EnableMixMute(false);
    rig.Source(0).AddConstant(10000, 1, 77);
    rig.Source(0).SetRepeat(true);
    // A weight is matched to a stream by uid, and uid 77 arrives with this frame. Set before it,
    // the weight would find no stream and be refused, as TrackWeightOptionRefusals shows for an
    // unknown uid.
    rig.Pull();
    // The fade-in of 1000 ms must play no part, since the weight falls from 1 to 0. If it were
    // used, the 500 ms case would take 50 frames instead of 25.
    ASSERT_EQ(SetWeight(*rig.mix, Weight(77, 0.0f, 1000.0f, c.fadeOutMs)), 1);
    std::vector<int> levels;
    for (int f = 0; f < 60; ++f) levels.push_back(rig.Pull().samples[1000]);
    for (int f = 0; f < 60; ++f) {
      // The first pull after the setting is already one step down. Over 50 frames the level reads
      // 9800 at f = 0, 200 at f = 48 and 0 from f = 49 on.
      const double want = f + 1 >= c.framesToZero ? 0.0 : 10000.0 * (1.0 - (f + 1.0) / c.framesToZero);
      ASSERT_NEAR(levels[static_cast<size_t>(f)], want, 3.0) << c.fadeOutMs << " ms, frame " << f;
    }
    EXPECT_TRUE(rig.logs.Contains("[INFO][MIX] Set TrackWeight (77,0,0.000000"));
  }
}

TEST(Mix, ARisingWeightUsesTheFadeInTime) {
  MixRig rig(1);
  ASSERT_EQ(rig.Build(), 0);
  rig.mix->EnableMixMute(false);
  rig.Source(0).AddConstant(1000, 1, 5);
  rig.Source(0).SetRepeat(true);
  rig.Pull();
  // The weight rises by (3 - 1) / 10 = 0.2 a frame, giving 1200 after one frame, 2000 after five
  // and 3000 after ten, where it stays. The fade-out of 0 would make it jump at once if it were
  // the one used.
  ASSERT_EQ(SetWeight(*rig.mix, Weight(5, 3.0f, 200.0f, 0.0f)), 1);  // 10 frames to three times
  std::vector<int> levels;
  for (int f = 0; f < 12; ++f) levels.push_back(rig.Pull().samples[1000]);
  EXPECT_NEAR(levels[0], 1200, 2);
  EXPECT_NEAR(levels[4], 2000, 2);
  EXPECT_NEAR(levels[9], 3000, 2);
  EXPECT_NEAR(levels[11], 3000, 2);
}

TEST(Mix, TrackWeightOptionRefusals) {
  MixRig rig(2);
  ASSERT_EQ(rig.Build(), 0);
  // The uid has bits in both 32-bit words, so a lookup that compared only the low word would not
  // be exercising the whole key.
  rig.Source(0).AddConstant(1000, 1, 0x100000009ull);
  rig.Pull();
  // Weights run from 0 to 20 with both ends allowed: 20.5 and -0.1 are refused here, 20.0 is
  // taken, and 0.0 is taken in the fade test above.
  EXPECT_EQ(SetWeight(*rig.mix, Weight(0x100000009ull, 20.5f, 0, 0)), 0);
  EXPECT_TRUE(rig.logs.Contains("[INFO][MIX] Set TrackWeight Failed, Out Order! (9,1,20.500000)"));
  EXPECT_EQ(SetWeight(*rig.mix, Weight(0x100000009ull, -0.1f, 0, 0)), 0);
  EXPECT_EQ(SetWeight(*rig.mix, Weight(0x100000009ull, 20.0f, 0, 0)), 1);
  EXPECT_EQ(SetWeight(*rig.mix, Weight(8, 1.0f, 0, 0)), 0);
  EXPECT_TRUE(rig.logs.Contains("[INFO][MIX] Set TrackWeight Failed, Can't find uin! (8,0,1.000000)"));
  PX::TrackWeightOption_t o = Weight(0x100000009ull, 1.0f, 0, 0);
  // 16 bytes are too few for the five-field option, so it is refused by its length although its
  // contents are valid.
  EXPECT_EQ(rig.mix->SetDSPOption("TrackWeightOption", &o, 16), 0);
  EXPECT_EQ(rig.mix->SetDSPOption("Other", &o, sizeof o), 0);
}

TEST(Mix, ANewUserResetsTheWeight) {
  MixRig rig(1);
  ASSERT_EQ(rig.Build(), 0);
  rig.mix->EnableMixMute(false);
  rig.Source(0).AddConstant(2000, 1, 1);
  rig.Pull();
  // With both fades at 0 the weight applies in full from the next frame: 2000 x 0.5 = 1000.
  SetWeight(*rig.mix, Weight(1, 0.5f, 0.0f, 0.0f));
  rig.Source(0).AddConstant(2000, 1, 1);
  EXPECT_NEAR(rig.Pull().samples[1000], 1000, 2);
  // The same slot now carries user 2. The weight belongs to the user and not to the slot, so it
  // returns to 1 within this very frame and the level reads 2000.
  rig.Source(0).AddConstant(2000, 2, 2);
  EXPECT_NEAR(rig.Pull().samples[1000], 2000, 2);
  EXPECT_TRUE(rig.logs.Contains("[INFO][MIX] UID Changed Reset TrackWeight[u64:1]-->[u64:2]"));
  EXPECT_EQ(rig.mix->GetChannel(0)->GetUid(), 2u);
}

TEST(Mix, VolumeGainScalesAndHoldsTheMix) {
  struct Case {
    int gain;
    int16_t in, out;
  };
  // The gain is a percentage. 20000 x 200 / 100 = 40000 is held to 32767, and the negative side to
  // -32767, not -32768. Fractions are cut towards zero: -999 at 50 gives -499.5 and so -499, and
  // 1001 at 150 gives 1501.
  for (const Case c : {Case{200, 20000, 32767}, Case{200, -20000, -32767}, Case{100, 1234, 1234},
                       Case{0, 9000, 0}, Case{50, -999, -499}, Case{150, 1001, 1501}}) {
    MixRig rig(1);
    ASSERT_EQ(rig.Build(), 0);
    rig.mix->EnableMixMute(false);
    rig.mix->SetVolumnGain(c.gain);
    rig.Source(0).AddConstant(c.in, 3);
    rig.Pull();
    // The whole second frame is compared. The samples the look-ahead carries into its start
    // already belong to the talker, which is not so for the first frame.
    EXPECT_EQ(Tail(rig.Pull(), 0), Constant(kStereo48, c.out)) << c.gain << " x " << c.in;
  }
}

TEST(Mix, AWeightsChangeRecomputesTheSetUpButTrackWeightsStillMix) {
  MixRig rig(1);
  ASSERT_EQ(rig.Build(), 0);
  rig.mix->EnableMixMute(false);
  rig.Source(0).AddConstant(4000, 1);
  rig.Source(0).SetRepeat(true);
  rig.Pull();
  EXPECT_EQ(rig.mix->GetAppliedWeights(), 100);
  // The value is in decibels: -6 dB is a factor of about 0.501, applied as 50, and 0 dB is 100.
  // The call only records it, so the applied weight stays at 100 until the next pull.
  ASSERT_EQ(rig.mix->SetDSPParameter("DSP1.0", "weights", -6.0f, 0), 1);
  EXPECT_EQ(rig.mix->GetAppliedWeights(), 100);
  const KeptFrame f = rig.Pull();
  EXPECT_EQ(rig.mix->GetAppliedWeights(), 50);
  // The level stays at 4000 although the applied weight is 50: this setting does not scale the
  // samples.
  EXPECT_NEAR(f.samples[1000], 4000, 2);
  EXPECT_EQ(rig.mix->SetDSPParameter("DSP1.0", "weights", 0.0f, 0), 1);
  rig.Pull();
  EXPECT_EQ(rig.mix->GetAppliedWeights(), 100);
}

TEST(Mix, StreamCountIsHeldToTheChannelTable) {
  nodes_test::PrepDefaults defaults;
  nodes_test::FakeUnit unit;
  kyz_test::EngineLogCapture logs;
  CMix mix;
  int n = 0;
  mix.GetInputCount(&n);
  EXPECT_EQ(n, 6);
  // Counts outside 0 to 21 are held to the nearer end and the call still answers 0, so the log is
  // the only sign. 40 becomes 21 and -2 becomes 0.
  EXPECT_EQ(mix.SetStrmCnt(40), 0);
  mix.GetInputCount(&n);
  EXPECT_EQ(n, 21);
  // The mix limit has followed the stream count up to 21.
  EXPECT_EQ(mix.GetStreamCountMixLimit(), 21);
  EXPECT_TRUE(logs.Contains("[ERROR][Mix] SetStrmCnt 40 out of range, held to 21"));
  EXPECT_NE(mix.GetChannel(20), nullptr);
  EXPECT_EQ(mix.SetStrmCnt(3), 0);
  // Shrinking to three streams leaves slots 0 to 2; asking for a slot beyond them yields null.
  EXPECT_EQ(mix.GetChannel(3), nullptr);
  EXPECT_NE(mix.GetChannel(2), nullptr);
  EXPECT_EQ(mix.GetChannel(2)->GetIndex(), 2);
  EXPECT_EQ(mix.SetStrmCnt(-2), 0);
  mix.GetInputCount(&n);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(logs.Contains("[ERROR][Mix] SetStrmCnt m_nToMixLimit=: 0"));
}

TEST(Mix, FormatsStartFromTheSharedUnit) {
  nodes_test::PrepDefaults defaults;
  nodes_test::FakeUnit unit;
  // Set before the mixer is constructed, because its output format is taken from the unit at that
  // point. The mix rate does not follow and starts at 48000.
  unit.rndRate = 44100;
  unit.rndChannels = 1;
  CMix mix;
  EXPECT_EQ(mix.GetOutSampleRate(), 44100);
  EXPECT_EQ(mix.GetOutChannels(), 1);
  EXPECT_EQ(mix.GetMixSampleRate(), 48000);
  EXPECT_TRUE(mix.IsMixMute());
  // The engine's speaker state is the opposite of the mix mute: off while the mixer is muted, on
  // once the mute is lifted.
  EXPECT_FALSE(PX::CPYXOEngineStat::GetInstance()->GetSpeakerState());
  mix.EnableMixMute(false);
  EXPECT_TRUE(PX::CPYXOEngineStat::GetInstance()->GetSpeakerState());
}

TEST(Mix, OnRndFmtChangeTakesEffectAtTheNextCycle) {
  MixRig rig(1, {{48000, 2}, {44100, 2}, {16000, 1}});
  ASSERT_EQ(rig.Build(), 0);
  rig.mix->EnableMixMute(false);
  rig.Source(0).AddConstant(100, 1);
  rig.Source(0).SetRepeat(true);
  rig.Pull();
  rig.Pull();
  rig.unit.rndRate = 16000;
  rig.unit.rndChannels = 1;
  // The call only marks the change. The output format stays at 48000 until the next pull takes the
  // change up and clears the mark, so the format never switches outside a cycle.
  rig.mix->OnRndFmtChange();
  EXPECT_TRUE(rig.mix->IsOutputFormatPending());
  EXPECT_EQ(rig.mix->GetOutSampleRate(), 48000);
  const KeptFrame f = rig.Pull();
  EXPECT_FALSE(rig.mix->IsOutputFormatPending());
  // The downstream list still holds the mix format, so the mixer keeps it but says so again.
  EXPECT_EQ(f.flags, PX::DATBUF_FLAG_TYPE_CHANGED);
  EXPECT_EQ(f.rate, 48000);
  EXPECT_TRUE(rig.logs.Contains("m_nOutSampleRate|16000"));
  // A unit without a render format still makes the next cycle choose again.
  rig.unit.rndRate = 0;
  rig.mix->OnRndFmtChange();
  EXPECT_EQ(rig.Pull().flags, PX::DATBUF_FLAG_TYPE_CHANGED);
}

TEST(Mix, NodeAnswers) {
  nodes_test::PrepDefaults defaults;
  CMix mix;
  EXPECT_STREQ(mix.GetParserName(), "mix");
  EXPECT_EQ(mix.GetParserFlags(), 32);
  PX::CParStrmType* t = nullptr;
  ASSERT_EQ(mix.GetInputType(5, 0, &t), 0);
  EXPECT_EQ(t->GetDetails()->nSampleRate, 16000);
  // A type handed out by GetInputType or GetOutputType carries a reference that the caller has to
  // release.
  t->Release();
  ASSERT_EQ(mix.GetInputType(0, 5, &t), 0);
  EXPECT_EQ(t->GetDetails()->nSampleRate, 8000);
  EXPECT_EQ(t->GetDetails()->nChannels, 2);
  t->Release();
  // The two ways to miss differ: an index past the end of a valid pin's list reports no more
  // entries, while a pin that does not exist, such as 6 with pins 0 to 5, is an invalid argument.
  EXPECT_EQ(mix.GetInputType(0, 6, &t), PX::kParNoMoreEntries);
  EXPECT_EQ(mix.GetInputType(6, 0, &t), PX::kFWErrInvalidArgument);
  ASSERT_EQ(mix.GetOutputType(0, 17, &t), 0);
  EXPECT_EQ(t->GetDetails()->nSampleRate, 11025);
  EXPECT_EQ(t->GetDetails()->nChannels, 1);
  // Durations count units of 100 ns, so 200000 is 20 ms.
  EXPECT_EQ(t->GetDuration(), 200000);
  t->Release();
  EXPECT_EQ(mix.GetOutputType(0, 18, &t), PX::kParNoMoreEntries);
  EXPECT_EQ(mix.GetOutputType(1, 0, &t), PX::kFWErrInvalidArgument);

  PX::CPCMStrmType* in = nullptr;
  PX::CPCMStrmType::Create(&in, 44100, 2, 16, 200000);
  EXPECT_EQ(mix.SetInputType(0, in), -1);  // not a mixer input format
  // The output list is wider than the input list: 44100 Hz stereo is refused on an input pin but
  // accepted here, while 12000 Hz below is refused for output too.
  EXPECT_EQ(mix.SetOutputType(0, in), 0);
  in->Release();
  PX::CPCMStrmType::Create(&in, 12000, 1, 16, 200000);
  EXPECT_EQ(mix.SetOutputType(0, in), -1);
  EXPECT_EQ(mix.SetInputType(0, nullptr), 0);
  EXPECT_EQ(mix.SetInputType(7, in), PX::kFWErrInvalidArgument);
  in->Release();

  int mode = 0;
  EXPECT_EQ(mix.GetInputStreamMode(0, 0, &mode), 0);
  EXPECT_EQ(mode, PX::STREAM_MODE_PULL);
  EXPECT_EQ(mix.GetOutputStreamMode(0, 1, &mode), PX::kParNoMoreEntries);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(mix.GetOutputStreamMode(0, 0, nullptr), PX::kFWErrNullPointer);
  // Inputs work by pull alone, so push is refused.
  EXPECT_EQ(mix.SetInputStreamMode(0, PX::STREAM_MODE_PUSH), -1);
  EXPECT_EQ(mix.SetOutputStreamMode(0, PX::STREAM_MODE_PULL), 0);
  PX::ParBufReq_t req{};
  ASSERT_EQ(mix.GetInputBufReq(0, &req), 0);
  EXPECT_EQ(req.nSize, 3840);
  EXPECT_EQ(mix.GetInputBufReq(6, &req), PX::kFWErrInvalidArgument);
  ASSERT_EQ(mix.GetOutputBufReq(0, &req), 0);
  // Four times the input's 3840 bytes, which is room for 20 ms of 192 kHz stereo: 3840 sample
  // frames of 4 bytes.
  EXPECT_EQ(req.nSize, 15360);
  EXPECT_EQ(req.nCount, 1);
  EXPECT_EQ(mix.GetOutputBufReq(1, &req), PX::kFWErrInvalidArgument);
  EXPECT_EQ(mix.ProcessInput(0, nullptr), 0);
  EXPECT_EQ(mix.ProcessOutput(0, nullptr), -1);
  int err = -1;
  EXPECT_EQ(mix.GetMixError(&err), 0);
  EXPECT_EQ(err, 0);
  // 44100 / 50 = 882 mono samples of 2 bytes each.
  EXPECT_EQ(CMix::CalcFrameSize(44100, 1), 1764);
  // The engine graph's names for the same settings.
  EXPECT_EQ(mix.SetMixLimit(7), PX::kFWErrInvalidArgument);
  EXPECT_EQ(mix.SetMixLimit(2), 0);
  EXPECT_EQ(mix.GetStreamCountMixLimit(), 2);
  mix.SetVolume(80);
  EXPECT_EQ(mix.GetVolumnGain(), 80);
  EXPECT_EQ(mix.GetVolume(), 80);
  EXPECT_EQ(mix.GetError(), 0u);
  EXPECT_EQ(mix.GetStrmCnt(), 6);
}

TEST(Mix, MixBytesHoldsSumsToSymmetricFullScale) {
  // Doubling 32767 is held at 32767, and doubling -32768 at -32767, so the result never reaches
  // -32768. The last two pairs stay in range and add up plainly.
  int16_t a[4] = {32767, -32768, 100, -5};
  const int16_t b[4] = {32767, -32768, -300, 5};
  CMix::MixBytes(reinterpret_cast<uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), sizeof a);
  EXPECT_EQ(a[0], 32767);
  EXPECT_EQ(a[1], -32767);
  EXPECT_EQ(a[2], -200);
  EXPECT_EQ(a[3], 0);
  CMix::MixBytes(reinterpret_cast<uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), 1);
  EXPECT_EQ(a[0], 32767);
}

// The downstream list read through a vertex that offers a fixed set of formats.
class FixedDownstream : public PX::CParserNotify {
 public:
  explicit FixedDownstream(std::vector<Format> f) : m_v(std::move(f)) {}
  int NotifyBuffer(int, PX::CDatBuf*) override { return 0; }
  int GetOutputBuffer(int, PX::CDatBuf**) override { return -1; }
  int GetInputBuffer(int, PX::CDatBuf**) override { return -1; }
  int PullInput(int, PX::CDatBuf*, bool) override { return -1; }
  int SendNotifyUpstream(int, int, PX::SysGenericType_t, PX::SysGenericType_t) override { return 0; }
  int SendNotifyDownstream(int, int, PX::SysGenericType_t, PX::SysGenericType_t) override { return 0; }
  // Answers one entry per index and then reports no more entries, which is how a reader of the
  // list finds its end. Each call creates a new type whose reference passes to the caller.
  int GetDownstreamParserStreamType(int pin, int index, PX::CParStrmType** out) override {
    if (pin != 0 || index >= static_cast<int>(m_v.size())) return PX::kParNoMoreEntries;
    PX::CPCMStrmType* t = nullptr;
    PX::CPCMStrmType::Create(&t, m_v[static_cast<size_t>(index)].first,
                             m_v[static_cast<size_t>(index)].second, 16, 200000);
    *out = t;
    return 0;
  }

 private:
  std::vector<Format> m_v;
};

TEST(MixDownstream, BestMatchPreferences) {
  struct Case {
    std::vector<Format> offered;
    Format mix, want;
  };
  // The rate is weighed before the channels. For 44100/2 against 96000/1, 48000/1 and 8000/2, the
  // last is out because it does not cover the rate, and 48000/1 wins as the lower of the two that
  // do. Where no rate covers the mix, the highest one is taken.
  const Case cases[] = {
      {{{16000, 1}, {48000, 2}}, {48000, 2}, {48000, 2}},  // the same format
      {{{96000, 2}, {48000, 2}, {48000, 1}, {192000, 1}},
       {44100, 1},
       {48000, 1}},  // lowest covering rate, fewer channels
      {{{96000, 1}, {48000, 1}, {8000, 2}},
       {44100, 2},
       {48000, 1}},  // covers the rate, most channels, lower rate
      {{{16000, 1}, {8000, 2}, {16000, 2}}, {48000, 2}, {16000, 2}},  // highest rate, channels closest
      {{{16000, 2}, {16000, 1}}, {48000, 1}, {16000, 1}},
      {{}, {48000, 2}, {48000, 2}},  // nothing listed
  };
  for (const Case& c : cases) {
    FixedDownstream vertex(c.offered);
    PX::CMixDownstreamSTLst list;
    list.UpdateList(&vertex);
    EXPECT_EQ(list.GetCount(), static_cast<int>(c.offered.size()));
    Format got;
    list.FindBestMatch(c.mix.first, c.mix.second, &got.first, &got.second);
    EXPECT_EQ(got, c.want) << c.mix.first << "/" << c.mix.second;
  }
  // 30 entries against a table of 21: the surplus is left out. A null vertex afterwards empties
  // the list instead of keeping the old entries.
  FixedDownstream many(std::vector<Format>(30, Format{48000, 2}));
  PX::CMixDownstreamSTLst list;
  list.UpdateList(&many);
  EXPECT_EQ(list.GetCount(), 21);
  list.UpdateList(nullptr);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(CallTimer, NamesTheMethodAndTarget) {
  kyz_test::EngineLogCapture logs;
  {
    // The timer writes its line when it is destroyed, so it lives in an inner scope that ends
    // before the log is read. The method name is the signature without its return type and
    // arguments.
    PX::CSysCalcTimeConsumption t("mix.cpp", 12, "virtual PX::CMix::~CMix()", nullptr);
    EXPECT_STREQ(t.GetMethod(), "PX::CMix::~CMix");
    EXPECT_STREQ(t.GetTarget(), "~CMix");
  }
  EXPECT_TRUE(logs.Contains("[Method - PX::CMix::~CMix] [Target - ~CMix] -- "));
  // An empty target counts as none, as null does above, and the last part of the method name takes
  // its place. A non-empty target is used as given.
  PX::CSysCalcTimeConsumption u("a.cpp", 1, "int Free(int, char*)", "");
  EXPECT_STREQ(u.GetMethod(), "Free");
  EXPECT_STREQ(u.GetTarget(), "Free");
  PX::CSysCalcTimeConsumption v("a.cpp", 1, "void N::Run()", "mixer 2");
  EXPECT_STREQ(v.GetTarget(), "mixer 2");
}

}  // namespace
