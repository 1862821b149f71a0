// The capture pre-processing node, frame by frame as the capture thread drives it: frames left
// untouched with every switch off, the voice gate (hold, 12 zeroed frames, one end of stream,
// silence), the peak threshold and hold settings, event 1000 with its keep-alive, the output switch,
// the observer's capture feeds and its refusal of packets, the classifier's rate, the MOBA scene's
// halving with the howling suppressor, in-band format changes and the input queue.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dsp/dump/jdsp_file.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/parser/par_ctx.h"
#include "engine/parser/topo.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/full_path.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/prep.h"
#include "nodes/support/node_doubles.h"
#include "nodes/support/prep_rig.h"
#include "support/engine_log_capture.h"

namespace {

using nodes_test::Constant;
using nodes_test::PrepRig;
using nodes_test::PrepStep;
using nodes_test::Samples;
using PX::CPrep;

constexpr int kRate = 48000;

// Frames until the gate closes after speech: runs speech, then silence, and returns the answers
// (3 voiced, 0 zeroed or end of stream, 4 nothing) to the silent frames.
std::vector<PrepStep> AfterSpeech(PrepRig& rig, int speechFrames, int silentFrames) {
  for (int i = 0; i < speechFrames; ++i) rig.Step(rig.Buzz(i));
  std::vector<PrepStep> out;
  // Only the answers to the silent frames are kept, so index 0 of the result is the first frame
  // after speech.
  for (int i = 0; i < silentFrames; ++i) out.push_back(rig.Step(rig.Silence()));
  return out;
}

// Counts voiced answers from the start and stops at the first other one, so a gate that opens
// again later adds nothing. An empty list gives 0.
int LeadingVoiced(const std::vector<PrepStep>& steps) {
  int n = 0;
  while (n < static_cast<int>(steps.size()) && steps[static_cast<size_t>(n)].answer == PX::kParOutputLast)
    ++n;
  return n;
}

TEST(PrepSwitches, AllOffLeaveTheFrameBitIdenticalYetFeedTheObserver) {
  PrepRig rig(kRate, 1);
  rig.prep.EnableOutput(true);
  nodes_test::Tap mic;
  // The same rate, channels and width as the node's input, so what the tap sees can be compared
  // sample for sample.
  CPYXODataInterface::audio_param mono{kRate, 1, 16};
  rig.obs->SetOutputFormat(PX::eSrcSyncMic, &mono);
  rig.obs->reg(PX::eSrcSyncMic, &nodes_test::TapCallback, &mic, 0);
  for (int i = 0; i < 5; ++i) {
    const Samples in = rig.Buzz(i);
    const PrepStep s = rig.Step(in);
    EXPECT_EQ(s.answer, PX::kParOutputLast);
    EXPECT_EQ(s.samples, in) << i;
    EXPECT_EQ(mic.seen, in) << i;
    // The format is announced once: the first frame carries the flag and the rate, and later ones
    // carry neither.
    EXPECT_EQ(s.flags, i == 0 ? PX::DATBUF_FLAG_TYPE_CHANGED : 0u) << i;
    EXPECT_EQ(s.rate, i == 0 ? kRate : 0) << i;
  }
  // One Active report for the whole run; with voice detection off, every delivered frame keeps the
  // output active.
  EXPECT_EQ(rig.Events(), (std::vector<std::array<uint32_t, 3>>{{1000, 1, 0}}));
  EXPECT_EQ(rig.prep.GetVadFrameCount(), 0u);
  EXPECT_TRUE(rig.logs.Contains("Update strmType sr = 48000 ch = 1"));
}

TEST(PrepSwitches, OutputOffSendsOneUnprocessedEndOfStreamThenNothing) {
  PrepRig rig(kRate, 1);
  rig.prep.EnableOutput(true);
  // Gain control is on so that the comparison with the raw frame below means something: a
  // processed frame could differ from it.
  rig.prep.EnableAGC(true);
  rig.Step(rig.Buzz(0));
  rig.prep.EnableOutput(false);
  const Samples raw = rig.Buzz(1);
  const PrepStep s = rig.Step(raw);
  EXPECT_EQ(s.answer, 0);
  EXPECT_EQ(s.flags, PX::DATBUF_FLAG_EOS);
  EXPECT_EQ(s.samples, raw);  // nothing processed with the switch off
  // The end of stream is sent once. Later frames are consumed without an answer until the output
  // is switched on again, and then the first frame passes.
  for (int i = 2; i < 6; ++i) EXPECT_EQ(rig.Step(rig.Buzz(i)).answer, PX::kParOutputNeedInput) << i;
  EXPECT_EQ(rig.Events(), (std::vector<std::array<uint32_t, 3>>{{1000, 1, 0}, {1000, 0, 0}}));
  rig.prep.EnableOutput(true);
  EXPECT_EQ(rig.Step(rig.Buzz(6)).answer, PX::kParOutputLast);
}

TEST(PrepSwitches, OutputOffServesAPendingDelayedStopFirst) {
  PrepRig rig(kRate, 1);
  rig.prep.EnableOutput(true);
  rig.Step(rig.Buzz(0));
  rig.prep.EnableOutput(false);
  // With this request pending, the node first answers with 12 zeroed frames (240 ms), clears the
  // request itself and only then sends the end of stream.
  rig.obs->SetDelayDisableBitStream(true);
  for (int i = 0; i < 12; ++i) {
    const PrepStep s = rig.Step(rig.Buzz(i));
    EXPECT_EQ(s.answer, 0) << i;
    EXPECT_EQ(s.samples, Constant(960, 0)) << i;
  }
  EXPECT_FALSE(rig.obs->NeedDelayDisableBitStream());
  EXPECT_EQ(rig.Step(rig.Buzz(12)).flags, PX::DATBUF_FLAG_EOS);
  EXPECT_EQ(rig.Step(rig.Buzz(13)).answer, PX::kParOutputNeedInput);
}

TEST(PrepVoice, PeakThresholdOfZeroOrBelowCountsEveryClassifiedFrame) {
  struct Case {
    int threshold;
    int voiced;  // of 60 buzz frames (peak near 3400); a refused frame only runs the hold down
  };
  // At 0 or below the peak is not asked for, and 2000 lies under the buzz. At 5000 no frame counts
  // as speech, so the gate stays open only for the default hold: 50 frames, the last of which
  // closes it, which leaves 49.
  for (const Case c : {Case{0, 60}, Case{-3, 60}, Case{2000, 60}, Case{5000, 49}}) {
    PrepRig rig(kRate, 1);
    rig.prep.EnableOutput(true);
    rig.prep.EnableVAD(true);
    pyxo_SetVadPeakThreshold(c.threshold);
    std::vector<PrepStep> steps;
    for (int i = 0; i < 60; ++i) steps.push_back(rig.Step(rig.Buzz(i)));
    EXPECT_EQ(LeadingVoiced(steps), c.voiced) << c.threshold;
  }
}

TEST(PrepVoice, HoldTimesInFrames) {
  struct Case {
    int holdMs;
    int scene;
    int voicedSilence;  // silent frames still voiced: the hold minus the frame that ends it
  };
  // The hold is the time divided by 20 ms in whole frames: 1000 ms gives 50 frames, 30 ms gives 1.
  // A setting of 0 takes the scene's own hold, 50 frames in scene 8 and 300 in scene 0. Settings
  // of 1 and 19 ms come to no whole frame, and the gate then stays open through all 320 silent
  // frames. The run is longer than 300 so that the two outcomes can be told apart.
  for (const Case c : {Case{1000, 8, 49}, Case{30, 8, 0}, Case{0, 8, 49}, Case{0, 0, 299}, Case{1, 8, 320},
                       Case{19, 0, 320}}) {
    PrepRig rig(kRate, 1);
    PX::CPYXOEngineStat::GetInstance()->OnReportCurrentScene(c.scene);
    rig.prep.EnableOutput(true);
    rig.prep.EnableVAD(true);
    // The lowest threshold that still checks the peak, so the buzz counts as speech and the
    // silence does not.
    pyxo_SetVadPeakThreshold(1);
    pyxo_SetVadHoldTime(c.holdMs);
    EXPECT_EQ(LeadingVoiced(AfterSpeech(rig, 5, 320)), c.voicedSilence)
        << c.holdMs << " ms, scene " << c.scene;
  }
}

TEST(PrepVoice, AfterSpeechTwelveZeroedFramesThenOneEndOfStreamThenNothing) {
  PrepRig rig(kRate, 1);
  rig.prep.EnableOutput(true);
  rig.prep.EnableVAD(true);
  pyxo_SetVadPeakThreshold(1);
  pyxo_SetVadHoldTime(100);  // 5 frames
  const std::vector<PrepStep> steps = AfterSpeech(rig, 10, 30);
  // Four voiced frames, since the fifth frame of the hold is the one that closes the gate and is
  // already zeroed.
  ASSERT_EQ(LeadingVoiced(steps), 4);
  // Indexes 4 to 15 are the twelve zeroed frames, none of them flagged as an end of stream; that
  // comes alone at index 16.
  for (int i = 4; i < 16; ++i) {
    EXPECT_EQ(steps[static_cast<size_t>(i)].answer, 0) << i;
    EXPECT_EQ(steps[static_cast<size_t>(i)].samples, Constant(960, 0)) << i;
    EXPECT_EQ(steps[static_cast<size_t>(i)].flags & PX::DATBUF_FLAG_EOS, 0u) << i;
  }
  EXPECT_EQ(steps[16].answer, 0);
  EXPECT_EQ(steps[16].flags, PX::DATBUF_FLAG_EOS);
  for (size_t i = 17; i < steps.size(); ++i) EXPECT_EQ(steps[i].answer, PX::kParOutputNeedInput) << i;
  // The gate's closing uses the observer's delayed stop, and the request must be gone once the end
  // of stream has left; otherwise it would still be pending at the next stop.
  EXPECT_FALSE(rig.obs->NeedDelayDisableBitStream());
  EXPECT_TRUE(rig.logs.Contains("DelayDisableBitStream End"));
  // The zeroed frames and the silence after them bring no reports of their own: one Active, one
  // inactive.
  EXPECT_EQ(rig.Events(), (std::vector<std::array<uint32_t, 3>>{{1000, 1, 0}, {1000, 0, 0}}));
  // Speech again opens the gate with a new Active report.
  EXPECT_EQ(rig.Step(rig.Buzz(40)).answer, PX::kParOutputLast);
  EXPECT_EQ(rig.Events().back(), (std::array<uint32_t, 3>{1000, 1, 0}));
  // Speech counts the 10 spoken frames, the 4 held open and the 1 that opened the gate again. The
  // count below takes in every classified frame, the silent ones too: 10 + 30 + 1.
  EXPECT_EQ(rig.prep.GetSpeechFrameCount(), 10u + 4u + 1u);
  EXPECT_EQ(rig.prep.GetVadFrameCount(), 41u);
}

TEST(PrepVoice, KeepAliveTwentyOneFramesAfterActiveThenEveryTwentyTwo) {
  PrepRig rig(kRate, 1);
  rig.prep.EnableOutput(true);
  // Voice detection stays off, so all 70 frames are active and only the keep-alive adds events.
  // After frame 65 the next one would fall on frame 87.
  for (int i = 0; i < 70; ++i) rig.Step(rig.Buzz(i));
  std::vector<int> keepAlives;
  const auto events = rig.Events();
  ASSERT_EQ(events.front(), (std::array<uint32_t, 3>{1000, 1, 0}));
  // eventFrames runs parallel to the events: entry i is the frame during which event i arrived. A
  // middle value of 2 marks a keep-alive.
  for (size_t i = 0; i < rig.eventFrames.size(); ++i) {
    if (events[i][1] == 2) keepAlives.push_back(rig.eventFrames[i]);
  }
  EXPECT_EQ(keepAlives, (std::vector<int>{21, 43, 65}));
  rig.prep.StopParser();
  // Stopping while active closes with an inactive report, so the listener is not left with an open
  // Active.
  EXPECT_EQ(rig.Events().back(), (std::array<uint32_t, 3>{1000, 0, 0}));
}

TEST(PrepVoice, ClassifierRunsAtEightKilohertzWhereTheRateAllows) {
  struct Case {
    int rate, channels, classifierRate, samples;
  };
  // Rates that are multiples of 8000 are brought down to 8000, and 44100 is classified as it is.
  // The sample count is 20 ms for one channel, so stereo gives 160 as well.
  for (const Case c : {Case{44100, 1, 44100, 882}, Case{48000, 1, 8000, 160}, Case{48000, 2, 8000, 160},
                       Case{16000, 1, 8000, 160}, Case{32000, 2, 8000, 160}, Case{8000, 1, 8000, 160}}) {
    PrepRig rig(c.rate, c.channels);
    rig.prep.EnableOutput(true);
    rig.prep.EnableVAD(true);
    // The classifier is set up from the frames that arrive, so one has to pass before its rate can
    // be read.
    rig.Step(rig.Buzz(0));
    EXPECT_EQ(rig.prep.GetClassifierRate(), c.classifierRate) << c.rate;
    EXPECT_EQ(rig.prep.GetClassifierSamples(), c.samples) << c.rate;
  }
}

TEST(PrepHowling, StereoFramesInTheMobaSceneAreHalvedButNotSuppressed) {
  PrepRig rig(kRate, 2);
  rig.prep.EnableOutput(true);
  ASSERT_EQ(rig.prep.SetDSPParameter("DSP1.0", "howlingOn", 1.0f, 0), 1);
  for (int i = 0; i < 5; ++i) {
    const Samples in = rig.Buzz(i);
    Samples half(in.size());
    // Integer division cuts toward zero, so -3 becomes -1; a right shift would give -2 and miss
    // the expected frame on odd negative samples.
    for (size_t k = 0; k < in.size(); ++k) half[k] = static_cast<int16_t>(in[k] / 2);
    // Exactly half the input proves both points: the level is reduced, and no suppressor has
    // altered the samples further.
    EXPECT_EQ(rig.Step(in).samples, half) << i;
  }
  EXPECT_TRUE(rig.logs.Contains("howling-process is ready"));
  EXPECT_NE(rig.StatText().find("Howling:ON  HB:3"), std::string::npos) << rig.StatText();
}

TEST(PrepHowling, MonoFramesRunThroughTheSuppressorOnlyWithoutAHeadset) {
  PrepRig rig(16000, 1);
  rig.prep.EnableOutput(true);
  rig.prep.SetDSPParameter("DSP1.0", "howlingOn", 1.0f, 0);
  rig.Step(rig.Buzz(0));
  EXPECT_NE(rig.StatText().find("HB:3"), std::string::npos);
  EXPECT_TRUE(rig.logs.Contains("howling-process is ready"));

  // A headset: no suppressor, and without AGC no halving either; the state word is the switch.
  PrepRig headset(16000, 1);
  headset.prep.EnableOutput(true);
  headset.prep.SetDSPParameter("DSP1.0", "howlingOn", 1.0f, 0);
  // Route 3 is the headset. It is set on the shared engine state, so it has to be reported before
  // the frame is stepped.
  PX::CPYXOEngineStat::GetInstance()->onReportAudioRouteIndex(3);
  const Samples in = headset.Buzz(0);
  EXPECT_EQ(headset.Step(in).samples, in);
  EXPECT_NE(headset.StatText().find("HB:1"), std::string::npos);
  EXPECT_FALSE(headset.logs.Contains("howling-process is ready"));
}

TEST(PrepFeeds, LoopbackAtHalfLevelAndTheVoiceHook) {
  PrepRig rig(kRate, 1);
  rig.prep.EnableOutput(true);
  rig.obs->enable(PX::eLoopback, true);
  CPYXODataInterface::audio_param mono{kRate, 1, 16};
  rig.obs->SetOutputFormat(PX::sSrcSpeakerLoopback, &mono);
  nodes_test::Tap dispose;
  dispose.overwrite = true;
  // A value far from the input of 1000, so each later check shows whether a feed was taken before
  // or after the hook.
  dispose.value = 42;
  rig.obs->reg(PX::eVoiceDispose, &nodes_test::TapCallback, &dispose, 0);
  rig.obs->enable(PX::eSrcOutLoopback, true);
  const Samples in = Constant(960, 1000);
  const PrepStep s = rig.Step(in);
  EXPECT_EQ(dispose.calls, 1);
  EXPECT_EQ(s.samples, Constant(960, 42));  // the hook may change the frame in place
  EXPECT_GT(rig.obs->GetRingbufBuffedSize(PX::sSrcSpeakerLoopback), 0);
  EXPECT_GT(rig.obs->GetRingbufBuffedSize(PX::eSrcOutLoopback), 0);
  Samples back(960);
  // 1920 bytes are the 960 samples of one frame at 2 bytes each.
  ASSERT_EQ(rig.obs->ReadData(PX::sSrcSpeakerLoopback, reinterpret_cast<uint8_t*>(back.data()), 1920, &mono),
            0);
  EXPECT_EQ(back, Constant(960, 21));  // half of what the hook left, since the loopback feed comes after it

  // In the low-delay loopback state with a headset the devices feed the loopback themselves.
  PX::CPYXOEngineStat::GetInstance()->onReportAudioDeviceStat(7);
  PX::CPYXOEngineStat::GetInstance()->onReportAudioRouteIndex(3);
  // Measured after the read above, so any growth can only come from the next frame.
  const int before = rig.obs->GetRingbufBuffedSize(PX::sSrcSpeakerLoopback);
  rig.Step(in);
  // The hook is skipped as well: its count stays at the one call made by the first frame.
  EXPECT_EQ(dispose.calls, 1);
  EXPECT_EQ(rig.obs->GetRingbufBuffedSize(PX::sSrcSpeakerLoopback), before);
}

TEST(PrepFeeds, NoPacketsWantedSendsOneEndOfStream) {
  PrepRig rig(kRate, 1);
  rig.prep.EnableOutput(true);
  nodes_test::Tap send;
  rig.obs->reg(PX::eMixToSend, &nodes_test::TapCallback, &send, 0);
  rig.obs->EnableSrc(0, 0);                                    // the accompaniment holds back what it sends
  PX::CPYXOEngineStat::GetInstance()->onReportMicStat(false);  // and the microphone is closed
  // A precondition: if the observer still wanted packets, the checks below would test the ordinary
  // path.
  ASSERT_FALSE(rig.obs->IsNeedSendPacket());
  const PrepStep first = rig.Step(rig.Buzz(0));
  EXPECT_EQ(first.answer, 0);
  // This end of stream is empty, unlike the one sent when the output is switched off, which still
  // carries the raw frame.
  EXPECT_EQ(first.len, 0);
  EXPECT_EQ(first.flags & PX::DATBUF_FLAG_EOS, PX::DATBUF_FLAG_EOS);
  EXPECT_TRUE(rig.logs.Contains("CPrep Send EOS"));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(rig.Step(rig.Buzz(i)).answer, PX::kParOutputNeedInput);
  // Enabling the source again is enough to resume, although the microphone is still reported
  // closed.
  rig.obs->EnableSrc(0, 1);
  EXPECT_EQ(rig.Step(rig.Buzz(4)).answer, PX::kParOutputLast);
}

TEST(PrepInput, AFrameOfTheWrongLengthLeavesUnprocessed) {
  PrepRig rig(kRate, 1);
  rig.prep.EnableOutput(true);
  rig.prep.EnableAGC(true);
  // 900 samples where 20 ms at 48 kHz need 960. Gain control is on, so an untouched frame shows
  // that processing was skipped, and the frame is not counted either.
  const Samples shorter = Constant(900, 1234);
  const PrepStep s = rig.Step(shorter);
  EXPECT_EQ(s.samples, shorter);
  EXPECT_TRUE(rig.logs.Contains("is may be wrong"));
  EXPECT_EQ(rig.prep.GetVadFrameCount(), 0u);
}

TEST(PrepInput, AnInBandFormatChangeIsTakenAndAnnounced) {
  PrepRig rig(kRate, 1);
  rig.prep.EnableOutput(true);
  rig.prep.EnableVAD(true);
  rig.Step(rig.Buzz(0));
  EXPECT_EQ(rig.prep.GetClassifierRate(), 8000);
  // 882 samples are 20 ms at the new rate; the length has to fit the format that comes with the
  // frame.
  const Samples in = Constant(882, 300);
  const PrepStep s = rig.Step(in, PX::DATBUF_FLAG_TYPE_CHANGED, 44100, 1);
  EXPECT_TRUE(rig.logs.Contains("[Info][CPrep]: New Format: 44100 -- 1"));
  EXPECT_EQ(s.rate, 44100);
  EXPECT_EQ(s.flags & PX::DATBUF_FLAG_TYPE_CHANGED, PX::DATBUF_FLAG_TYPE_CHANGED);
  // The change takes hold on the very frame that carries it: the classifier has already left 8000
  // for 44100.
  EXPECT_EQ(rig.prep.GetClassifierRate(), 44100);
  EXPECT_EQ(rig.prep.GetClassifierSamples(), 882);
}

TEST(PrepInput, TheQueueKeepsTheNewestFour) {
  PrepRig rig(kRate, 1);
  rig.prep.EnableOutput(true);
  // Six frames go in with none taken out. Each holds its own number in every sample, so the first
  // sample identifies it; 1 and 2 are pushed out by 5 and 6.
  for (int16_t v = 1; v <= 6; ++v) rig.In(Constant(960, v));
  std::vector<int16_t> out;
  // Tries as many pulls as there were frames, so a queue that kept more than four would show up in
  // the result.
  for (int i = 0; i < 6; ++i) {
    const PrepStep s = rig.Out();
    if (s.answer == PX::kParOutputNeedInput) break;
    out.push_back(s.samples[0]);
  }
  EXPECT_EQ(out, (std::vector<int16_t>{3, 4, 5, 6}));
}

TEST(PrepInput, OtherPinsAndNoBuffer) {
  PrepRig rig(kRate, 1);
  // A missing buffer on the valid pin is accepted and queues nothing, as the empty output below
  // confirms; a buffer on any pin but 0 is refused.
  EXPECT_EQ(rig.prep.ProcessInput(0, nullptr), 0);
  EXPECT_EQ(rig.prep.ProcessInput(1, rig.Frame(Constant(960, 0)).get()), PX::kFWErrInvalidArgument);
  EXPECT_EQ(rig.prep.ProcessOutput(1, rig.Frame(Constant(960, 0)).get()), PX::kFWErrInvalidArgument);
  EXPECT_EQ(rig.Out().answer, PX::kParOutputNeedInput);
  PX::CParStrmType* t = nullptr;
  // The input side lists no types, while the output side offers exactly one, the rig's format. The
  // type it hands out carries a reference for the caller to release.
  EXPECT_EQ(rig.prep.GetInputType(0, 0, &t), PX::kParNoMoreEntries);
  ASSERT_EQ(rig.prep.GetOutputType(0, 0, &t), 0);
  EXPECT_EQ(t->GetDetails()->nSampleRate, kRate);
  t->Release();
  EXPECT_EQ(rig.prep.GetOutputType(0, 1, &t), PX::kParNoMoreEntries);
  EXPECT_EQ(rig.prep.SetDropMicData(1), 0);
  EXPECT_STREQ(rig.prep.GetParserName(), "prep");
  EXPECT_EQ(rig.prep.GetParserFlags(), 0);
}

}  // namespace

namespace {

TEST(PrepGraphFace, QueuedFramesAreForgottenAtTheNextFrameAfterAReset) {
  nodes_test::PrepRig rig(48000, 1);
  rig.prep.EnableOutput(true);
  for (int16_t v = 1; v <= 3; ++v) rig.In(nodes_test::Constant(960, v));
  // The reset is only noted here. The next input clears the queue first and then adds its own
  // frame, so 9 survives alone; clearing after the add would lose it too.
  EXPECT_EQ(rig.prep.ResetQueuedState(), 0);
  EXPECT_TRUE(rig.prep.IsQueueResetPending());
  rig.In(nodes_test::Constant(960, 9));
  EXPECT_FALSE(rig.prep.IsQueueResetPending());
  EXPECT_EQ(rig.Out().samples[0], 9);
  EXPECT_EQ(rig.Out().answer, PX::kParOutputNeedInput);
}

TEST(PrepGraphFace, GainDySettingsAndADeferredGainControlReset) {
  nodes_test::PrepRig rig(48000, 1);
  // Unity gain before any frame has been processed.
  EXPECT_EQ(rig.prep.GetGain(), 1.0f);
  ASSERT_NE(rig.prep.GetAGCState(), nullptr);
  EXPECT_EQ(rig.prep.SetDY(4), 0);
  EXPECT_EQ(rig.prep.SetFB(1), 0);
  rig.prep.EnableOutput(true);
  rig.prep.EnableAGC(true);
  for (int i = 0; i < 3; ++i) rig.Step(rig.Buzz(i));
  EXPECT_GT(rig.prep.GetGain(), 0.0f);
  // Written straight into the state as a marker: the gain keeps this value until the deferred
  // reset runs, which makes the moment of the reset visible.
  rig.prep.GetAGCState()->gain = 3.0f;
  EXPECT_EQ(rig.prep.ResetAGC(), 0);
  EXPECT_EQ(rig.prep.GetAGCState()->gain, 3.0f);  // the capture thread resets it, at its next frame
  rig.Step(rig.Buzz(3));
  EXPECT_NE(rig.prep.GetAGCState()->gain, 3.0f);
  rig.prep.StopParser();
  // Four frames are too little speech for an estimate, so stopping logs the failure form of the
  // summary.
  EXPECT_TRUE(rig.logs.Contains("speech time is too short"));
}

}  // namespace

namespace {

// The switch files of the dump folder act only while the developer dump setting is on.
TEST(PrepDumps, AgcSwitchFilesNeedTheDeveloperSetting) {
  // mkdtemp replaces the X characters in place, so the template must be a writable array.
  char tmpl[] = "/tmp/kyz_prep_dump_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // node looks for it.
  std::ofstream(dir + "/agcoff") << "x";
  // Closes dump files left open from earlier before the folder is changed.
  KYZ_fcloseall_JDSP();
  KYZ_setappfilepath_JDSP(dir.c_str());
  {
    // The rig lives in an inner scope so that the node is gone before the dump files are closed
    // and the folder is deleted.
    nodes_test::PrepRig rig(48000, 1);
    rig.prep.EnableOutput(true);
    rig.prep.EnableAGC(true);
    rig.Step(rig.Buzz(0));
    EXPECT_TRUE(rig.prep.IsAGCEnabled());  // the file alone does nothing
    PX::SetDeveloperDumpEnabled(true);
    // The switch file is looked at while a frame is processed, so turning the setting on shows its
    // effect only after another step.
    rig.Step(rig.Buzz(1));
    EXPECT_FALSE(rig.prep.IsAGCEnabled());
    // The setting is shared by the whole process and has to go back to off for the tests that
    // follow.
    PX::SetDeveloperDumpEnabled(false);
  }
  // Order matters: close the files, forget the folder, then delete it, so that no later dump is
  // pointed at a path that no longer exists.
  KYZ_fcloseall_JDSP();
  KYZ_setappfilepath_JDSP(nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
