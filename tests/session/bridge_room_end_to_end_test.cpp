// The media path end to end, as the room session will carry it: the real engine on the virtual
// device (its periods run by the test, no further ahead than the audio that came back) speaks an
// espeak-ng sentence captured from the microphone; the audio logic (which member A's session also
// hands to its room logic) fills A's enter limits, takes the server's quality push as the engine's
// audio parameters and starts the devices and streams on the worker task; each packet leaves
// through the bridge's network sink to A's room logic proxy, crosses the loopback room server over
// TCP to member B, whose session sends it straight back, and re-enters A's bridge through
// ReceiveNetData into the speaker's WAV. The 20 ms energy envelope of what was played must follow
// the spoken one (correlation >= 0.9, delay printed); the statistics taken off the main thread then
// hold B's member report with its quality score, and on the main thread none.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engineos/wave_file.h"
#include "foundation/mainthread/main_thread_help.h"
#include "platform/audio/virtual_audio_device.h"
#include "session/support/room_engine_fixture.h"
#include "session/support/speech_loop.h"
#include "support/command_output.h"
#include "support/paced_steps.h"
#include "support/sched_test_support.h"
#include "support/sox_wav.h"
#include "support/speech.h"
#include "tools/testservice/loop/loop_measure.h"

namespace {

using nskyz::av::MEReportDef;
using nskyz::av::tagMEAudioStatDef;

constexpr int kRate = 48000;
constexpr int kFrame = kRate / 50;
constexpr uint64_t kTinyA = 0xA1;
// A high word too, so that the bridge's split of the member id shows in the report.
constexpr uint64_t kTinyB = 0x2000000B2ull;
// How far the device may run ahead of the audio that came back: the engine's start and its jitter
// buffer's delay, with room to spare.
constexpr uint64_t kAheadPeriods = 40;

class BridgeRoomEndToEnd : public kyz_test::RoomEngineTest {
 protected:
  BridgeRoomEndToEnd() : RoomEngineTest(kTinyA, kTinyB) {}
};

TEST_F(BridgeRoomEndToEnd, ASpokenSentenceGoesRoundTheRoomAndIsPlayedBack) {
  const std::vector<int16_t> in = kyz_test::LoopSpeech(kRate);
  ASSERT_FALSE(in.empty());
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  ASSERT_GE(ids.size(), 2u);
  const AudioObjectID mic = ids[0];
  const AudioObjectID speaker = ids[1];
  const std::string inPath = kyz_test::TempPath("session_room_e2e_in.wav");
  const std::string outPath = kyz_test::TempPath("session_room_e2e_out.wav");
  ASSERT_TRUE(kyz_test::WriteMonoWav(inPath, in, kRate));
  ASSERT_TRUE(vad::SetInputWavFile(mic, inPath.c_str(), false));
  ASSERT_TRUE(vad::SetOutputWavFile(speaker, outPath.c_str()));
  // Everything is set up on the standing device clock: the engine does not guard the user id the
  // bridge sets against a running encoder.
  vad::SetClockMode(vad::ClockMode::kManual);

  // A enters with the audio logic's limits in its ability option, then B; the server's quality push
  // sets the audio parameters.
  ASSERT_NO_FATAL_FAILURE(CreateEngine());
  ASSERT_NO_FATAL_FAILURE(EnterAndPush());
  tagMEAudParam pushed;
  EXPECT_EQ(1, logic->GetPushAudioParam(&pushed));
  EXPECT_EQ(1u, uint32_t(pushed.bArq));
  StartEngine();
  EXPECT_EQ(2, audioSink->started.load());
  // The device's count runs on from earlier tests in this process.
  auto rendered = [&] {
    vad::DeviceInfo info;
    vad::GetDeviceInfo(speaker, &info);
    return info.framesRendered;
  };
  const uint64_t renderedBefore = rendered();
  auto played = [&] { return rendered() - renderedBefore; };

  // The test runs the device's periods, at most kAheadPeriods ahead of what came back from B (two
  // 10 ms periods a packet): a loaded machine slows the loop down instead of starving the speaker.
  const std::chrono::microseconds period(1000000LL * vad::GetPeriodFrames() / vad::GetClockRate());
  EXPECT_TRUE(kyz_test::StepPaced([] { return vad::Step(1); }, period,
                                  [&] { return 2u * static_cast<uint64_t>(fromB.load()) + kAheadPeriods; },
                                  [&] { return played() >= in.size() + kRate; }))
      << "the speaker played the whole sentence and a second more";
  // Before any refresh the record is all zero, though audio flows.
  tagMEAudioStatDef early;
  early.uRecvBitRate = 7;
  EXPECT_EQ(1, logic->GetStat(&early, false));
  EXPECT_TRUE(early.reports.empty());
  EXPECT_EQ(0u, early.uRecvBitRate);
  EXPECT_EQ(0u, early.uSendBitRate);
  // Statistics off the main thread (the test's), where the quality scores are computed; the rates
  // are those of the last seconds, while audio still flows both ways. On the main thread the same
  // refresh computes no scores.
  tagMEAudioStatDef stat;
  int statResult = 0;
  std::thread off([&] { statResult = logic->GetStat(&stat, true); });
  off.join();
  EXPECT_TRUE(nskyz::av::MainThreadHelp::GetInstance()->IsMainThread());
  tagMEAudioStatDef onMain;
  EXPECT_EQ(1, logic->GetStat(&onMain, true));
  const int sent = mediaSink->Sent();
  const int returned = echo.Returned();

  StopEngine();
  ReleaseEngine();
  EXPECT_TRUE(vad::CloseOutputFile(speaker));
  vad::SetInputSilence(mic);

  const std::vector<int16_t> out = kyz_test::ReadFirstChannel(outPath);
  const kyz_loop::SampleAlignment alignment =
      kyz_loop::AlignSamples(in, out, kFrame, 50 * kFrame, kRate / 1000);  // 1 ms steps
  remove(inPath.c_str());
  remove(outPath.c_str());
  printf(
      "[ room loop ] delay %d ms, correlation %.3f, sent %d, returned by B %d, from B into the bridge %d\n",
      static_cast<int>(alignment.lagSamples * 1000 / kRate), alignment.correlation, sent, returned,
      fromB.load());
  EXPECT_GT(sent, 250);
  EXPECT_GT(fromB.load(), 250);
  EXPECT_GE(alignment.correlation, 0.9);

  // One member report, B's: its receiver report, jitter record and retransmission words, and a
  // quality score; the receive (5), send (18) and packet (19) rates of the record are running.
  ASSERT_EQ(1, statResult);
  ASSERT_EQ(1u, stat.reports.size());
  const MEReportDef& r = stat.reports[0];
  EXPECT_EQ(kTinyB, r.MemberId());
  auto anyWord = [&](int from, int to) {
    for (int i = from; i <= to; ++i) {
      if (r.w[i] != 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(anyWord(2, 7)) << "receiver report";
  EXPECT_TRUE(anyWord(11, 17)) << "jitter record";
  EXPECT_TRUE(anyWord(23, 43)) << "retransmission report";
  EXPECT_GE(r.w[8], 1u);
  EXPECT_LE(r.w[8], 45u);
  EXPECT_EQ(1u, stat.bQualityValid);
  EXPECT_NE(0u, stat.uRecvBitRate);
  EXPECT_NE(0u, stat.uSendBitRate);
  EXPECT_NE(0u, stat.uSendPktBitRate);
  ASSERT_EQ(1u, onMain.reports.size());
  EXPECT_EQ(0u, onMain.reports[0].w[8]);
  EXPECT_EQ(0u, onMain.bQualityValid);
  EXPECT_EQ(0u, onMain.audio_quality);
}

}  // namespace
