// A voice message recorded in a room, end to end: member A's real engine runs on the virtual device
// (its periods run by the test) with a looped espeak-ng sentence as the microphone, its packets
// cross the loopback room server to member B, who sends each one straight back, and A's engine
// plays them into the speaker's WAV. While A records a voice message from the same microphone with
// the real recorder and SILK codec, the room's engine stands paused (the bridge registered with the
// voice messages' interruption when its audio engine started): A sends nothing and the speaker
// plays nothing or silence. After the recording's end the engine is resumed, A's audio reaches B
// and comes back again, and the speaker's energy returns to what it was before.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "platform/audio/virtual_audio_device.h"
#include "session/bridge/ptt_interruption.h"
#include "session/support/room_engine_fixture.h"
#include "session/support/speech_loop.h"
#include "support/command_output.h"
#include "support/paced_steps.h"
#include "support/sched_test_support.h"
#include "support/sox_wav.h"
#include "voicemsgaudio/voice_thread_helper.h"
#include "voicemsgmanager/ptt_audio_device_linux.h"
#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/ptt_manager.h"

namespace {

constexpr int kRate = 48000;
constexpr uint64_t kTinyA = 0xA1;
constexpr uint64_t kTinyB = 0xB2;
// How far the device may run ahead of the audio that came back: the engine's start and its jitter
// buffer's delay, with room to spare.
constexpr uint64_t kAheadPeriods = 40;
// The recording's length in device periods (10 ms each; the recorder reads them as 16 kHz frames,
// so the message is three times as long, well above the minimum time).
constexpr int kRecordPeriods = 150;

std::atomic<int> gRecordEnds{0};
std::atomic<int> gRecordCode{-1};
void RecordDone(int code, const char*) {
  gRecordCode = code;
  ++gRecordEnds;
}

// The mean square of samples [from, to) of `s`, clipped to its size; -1 for an empty range.
double MeanSquare(const std::vector<int16_t>& s, size_t from, size_t to) {
  to = std::min(to, s.size());
  if (from >= to) return -1;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return sum / static_cast<double>(to - from);
}

// The voice thread of the test's own and the main-thread queue its device's events go to.
class VoiceSide {
 public:
  // Everything posted to the voice thread so far has run, and what those tasks posted in turn.
  bool Drain() {
    for (int round = 0; round < 4; ++round) {
      std::promise<void> done;
      if (!thread->Post([&] { done.set_value(); })) return false;
      if (done.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
    }
    return true;
  }
  void RunMain() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      tasks.swap(m_main);
    }
    for (auto& t : tasks) t();
  }
  std::function<void(std::function<void()>)> ToMain() {
    return [this](std::function<void()> task) {
      std::lock_guard<std::mutex> hold(m_lock);
      m_main.push_back(std::move(task));
    };
  }

  std::shared_ptr<nskyz::av::VoiceThread> thread = std::make_shared<nskyz::av::VoiceThread>();

 private:
  std::mutex m_lock;
  std::vector<std::function<void()>> m_main;
};

class VoiceMessageInRoom : public kyz_test::RoomEngineTest {
 protected:
  VoiceMessageInRoom() : RoomEngineTest(kTinyA, kTinyB) {}
  void SetUp() override {
    gRecordEnds = 0;
    gRecordCode = -1;
    RoomEngineTest::SetUp();
  }
};

TEST_F(VoiceMessageInRoom, ARecordingPausesTheRoomsMicrophoneAndRoomAudioFlowsAgainAfterIt) {
  // Five seconds of speech without the loop's leading silence, played round and round.
  std::vector<int16_t> in = kyz_test::LoopSpeech(kRate);
  ASSERT_GT(in.size(), 3u * kRate);
  in.erase(in.begin(), in.begin() + 2 * kRate);
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  ASSERT_GE(ids.size(), 2u);
  const AudioObjectID mic = ids[0];
  const AudioObjectID speaker = ids[1];
  const std::string inPath = kyz_test::TempPath("voice_room_in.wav");
  const std::string outPath = kyz_test::TempPath("voice_room_out.wav");
  const std::string voicePath = kyz_test::TempPath("voice_room_message.silk");
  ASSERT_TRUE(kyz_test::WriteMonoWav(inPath, in, kRate));
  ASSERT_TRUE(vad::SetInputWavFile(mic, inPath.c_str(), true));
  ASSERT_TRUE(vad::SetOutputWavFile(speaker, outPath.c_str()));
  vad::SetClockMode(vad::ClockMode::kManual);
  auto rendered = [&] {
    vad::DeviceInfo info;
    vad::GetDeviceInfo(speaker, &info);
    return info.framesRendered;
  };
  const uint64_t renderedBefore = rendered();
  auto played = [&] { return rendered() - renderedBefore; };

  ASSERT_NO_FATAL_FAILURE(CreateEngine());
  ASSERT_NO_FATAL_FAILURE(EnterAndPush());
  StartEngine();
  EXPECT_EQ(bridge, nskyz::av::GetPTTInterruptionObserver()) << "the engine's start registered the bridge";
  nskyz::av::PTTInterruptionHandler* handler = nskyz::av::PTTInterruptionHandler::getInstance();
  const int countBefore = handler->PauseCount();

  const std::chrono::microseconds period(1000000LL * vad::GetPeriodFrames() / vad::GetClockRate());
  // Room audio flows: three seconds played, paced by what came back from B.
  EXPECT_TRUE(kyz_test::StepPaced([] { return vad::Step(1); }, period,
                                  [&] { return 2u * static_cast<uint64_t>(fromB.load()) + kAheadPeriods; },
                                  [&] { return played() >= 3u * kRate; }))
      << "the speaker played three seconds before the recording";
  const uint64_t atPause = played();
  const int fromBAtPause = fromB.load();

  // The voice message, recorded from the same microphone while the room's engine is paused.
  VoiceSide voice;
  {
    nskyz::av::PTTManager manager;
    manager.Engine().SetDeviceFactory(
        [&] { return nskyz::av::PTTAudioDeviceLinux::Create(voice.ToMain(), voice.thread); });
    manager.SetAppInfo("1400089", "player7");
    ASSERT_EQ(0, manager.StartRecord(voicePath, &RecordDone));
    EXPECT_TRUE(manager.IsRecording());
    EXPECT_EQ(countBefore + 1, handler->PauseCount());
    ASSERT_TRUE(voice.Drain());
    const int sentAtPause = mediaSink->Sent();
    for (int i = 0; i < kRecordPeriods; ++i) {
      ASSERT_TRUE(vad::Step(1));
      if (i % 10 == 9) {
        ASSERT_TRUE(voice.Drain());
      }
    }
    ASSERT_TRUE(voice.Drain());
    EXPECT_EQ(sentAtPause, mediaSink->Sent()) << "the paused engine sent nothing";
    const uint64_t atStop = played();
    EXPECT_EQ(0, manager.StopRecord());
    EXPECT_TRUE(kyz_test::WaitUntil([&] {
      if (!voice.Drain()) return true;
      voice.RunMain();
      nskyz::av::MainThreadHelp::GetInstance()->Poll();
      return gRecordEnds.load() == 1;
    })) << "the recording ended";
    EXPECT_EQ(0, gRecordCode.load());
    EXPECT_EQ(countBefore, handler->PauseCount());
    EXPECT_GT(manager.GetVoiceFileDuration(voicePath), 1000);
    printf("[ voice in room ] played while paused %llu frames, message %d ms\n",
           static_cast<unsigned long long>(atStop - atPause), manager.GetVoiceFileDuration(voicePath));
    ASSERT_TRUE(voice.Drain());
    voice.RunMain();
  }
  const uint64_t atResume = played();
  const int fromBAtResume = fromB.load();
  const int fromAAtResume = fromA.load();
  EXPECT_TRUE(kyz_test::StepPaced(
      [] { return vad::Step(1); }, period,
      [&] { return 2u * static_cast<uint64_t>(fromB.load() - fromBAtResume) + kAheadPeriods; },
      [&] { return played() >= atResume + 2u * kRate; }))
      << "the speaker played two seconds after the recording";
  const int fromBAfter = fromB.load() - fromBAtResume;
  const int fromAAfter = fromA.load() - fromAAtResume;

  StopEngine();
  EXPECT_EQ(nullptr, nskyz::av::GetPTTInterruptionObserver());
  ReleaseEngine();
  EXPECT_TRUE(vad::CloseOutputFile(speaker));
  vad::SetInputSilence(mic);

  // The last second and a half before the pause, what played while paused (past the first 200 ms,
  // the most the engine's playout could hold), and a second and a half from half a second after the
  // resume.
  const std::vector<int16_t> out = kyz_test::ReadFirstChannel(outPath);
  remove(inPath.c_str());
  remove(outPath.c_str());
  remove(voicePath.c_str());
  const double before = MeanSquare(out, atPause - 3 * kRate / 2, atPause);
  const double during = MeanSquare(out, atPause + kRate / 5, atResume);
  const double after = MeanSquare(out, atResume + kRate / 2, atResume + 2 * kRate);
  printf("[ voice in room ] mean square before %.0f, while paused %.0f, after %.0f; from B %d then %d\n",
         before, during, after, fromBAtPause, fromBAfter);
  EXPECT_GT(before, 1e4) << "room audio played before the recording";
  EXPECT_LT(during, before / 100) << "the paused room played nothing (-1) or silence";
  EXPECT_GT(after, before / 4) << "room audio played again after the recording";
  EXPECT_GT(fromAAfter, 50) << "B heard A again";
  EXPECT_GT(fromBAfter, 50) << "A's audio went round the room again";
}

}  // namespace
