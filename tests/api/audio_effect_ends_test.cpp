// The ends of an accompaniment and of the delay tests as the running engine tells them, in a
// loopback room entered through the host interface: a short accompaniment file the engine plays out
// (on the virtual device's manual clock) becomes event 1090 with "is_finished" true and its path at
// the next look of the watch (on the moved task clock); one stopped or replaced first is reported as
// not finished; the preview test ends when the engine raises its end flag; the record test while its
// lists are not full does not end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/av_audio_end_watch.h"
#include "api/support/host_room_env.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/command_output.h"
#include "support/sched_test_support.h"
#include "support/sox_wav.h"

namespace {

using hosttest::Event;
using hosttest::HostRoomEnv;

constexpr int kRate = 48000;
constexpr int kFileMs = 200;

struct RealTimeAtEnd {
  ~RealTimeAtEnd() { vad::SetClockMode(vad::ClockMode::kRealTime); }
};

std::string FileEnd(const std::string& path, bool finished) {
  return "{\"file_path\":\"" + path + "\",\"is_finished\":" + (finished ? "true" : "false") +
         ",\"result\":0}\n";
}

class AudioEffectEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<int16_t> tone(kRate * kFileMs / 1000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>((i / 24) % 2 ? 6000 : -6000);
    ASSERT_TRUE(kyz_test::MakeWav(song_, tone, kRate, 1));
    ASSERT_TRUE(env_.Start());
    ASSERT_TRUE(env_.Enter());
    ASSERT_EQ(env_.Context()->GetAudioCtrl()->EnableMic(true), 0);
    ASSERT_EQ(env_.Context()->GetAudioCtrl()->EnableSpeaker(true), 0);
    vad::SetClockMode(vad::ClockMode::kManual);
  }
  void TearDown() override { unlink(song_.c_str()); }

  IZKWAudioEffectCtrl* Effects() { return env_.Context()->GetAudioEffectCtrl(); }
  // The device clock steps until the engine's accompaniment has played out; the periods it took.
  int PlayOut() {
    int periods = 0;
    const bool ended = kyz_test::PollMarked([&] {
      vad::Step(1);
      ++periods;
      return Effects()->IsAccompanyPlayEnd();
    });
    return ended ? periods : -1;
  }
  // One look of the watch: its period on the task clock, then the main thread's queue; the ends
  // the host heard since the last look.
  std::vector<Event> Look() {
    kyz_test::SharedTaskClock().Advance(nskyz::av::AVAudioEndWatch::kPeriodMs);
    kyz_test::FlushWorker();
    kyz_test::PollAll();
    return Ends();
  }
  std::vector<Event> Ends() {
    std::vector<Event> ends;
    for (const Event& e : env_.Delegate().Take())
      if (e.id == IZKW_EVENTID_ACCOMPANY_FINISH || e.id == IZKW_EVENTID_HARDWARE_TEST_RECORD_FINISH ||
          e.id == IZKW_EVENTID_HARDWARE_TEST_PREVIEW_FINISH)
        ends.push_back(e);
    return ends;
  }

  const std::string song_ = kyz_test::TempPath("accompany_end.wav");
  HostRoomEnv env_;
  RealTimeAtEnd realTime_;
};

TEST_F(AudioEffectEnds, AnAccompanimentThePlayerPlaysOutEndsAsFinishedWithItsPath) {
  ASSERT_EQ(Effects()->StartAccompany(song_.c_str(), false, 1, 0), 0);
  EXPECT_FALSE(Effects()->IsAccompanyPlayEnd());
  EXPECT_EQ(Look(), std::vector<Event>{}) << "still playing";
  const int periodMs = static_cast<int>(vad::GetPeriodFrames() * 1000 / vad::GetClockRate());
  // Frames queued before the first step may be taken at once: half the file's periods at least.
  EXPECT_GE(PlayOut(), kFileMs / periodMs / 2) << "played, not ended at once";
  EXPECT_EQ(Look(), (std::vector<Event>{{IZKW_EVENTID_ACCOMPANY_FINISH, FileEnd(song_, true)}}));
  EXPECT_EQ(Look(), std::vector<Event>{}) << "reported once";
  EXPECT_EQ(Effects()->StopAccompany(0), 0);
  EXPECT_EQ(Look(), std::vector<Event>{}) << "nothing watched any more";
}

TEST_F(AudioEffectEnds, AnAccompanimentStoppedOrReplacedEndsAsNotFinished) {
  ASSERT_EQ(Effects()->StartAccompany(song_.c_str(), false, 1, 0), 0);
  ASSERT_EQ(Effects()->StopAccompany(0), 0);
  EXPECT_EQ(Ends(), (std::vector<Event>{{IZKW_EVENTID_ACCOMPANY_FINISH, FileEnd(song_, false)}}));
  EXPECT_EQ(Look(), std::vector<Event>{});

  ASSERT_EQ(Effects()->StartAccompany(song_.c_str(), false, 1, 0), 0);
  ASSERT_EQ(Effects()->StartAccompany(song_.c_str(), true, -1, 0), 0);
  EXPECT_EQ(Ends(), (std::vector<Event>{{IZKW_EVENTID_ACCOMPANY_FINISH, FileEnd(song_, false)}}))
      << "the first, replaced";
  // The second loops endlessly: many times the file's length later it has not ended.
  for (int i = 0; i < 3 * kFileMs / 10; ++i) vad::Step(1);
  EXPECT_EQ(Look(), std::vector<Event>{});
  EXPECT_EQ(env_.Context()->ExitRoom(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] {
    kyz_test::FlushWorker();
    return !env_.Context()->IsRoomEntered();
  }));
  EXPECT_EQ(Look(), (std::vector<Event>{{IZKW_EVENTID_ACCOMPANY_FINISH, FileEnd(song_, false)}}))
      << "the room's exit cut it short";
}

TEST_F(AudioEffectEnds, ThePreviewTestEndsWithTheEnginesFlagAndTheRecordTestNotBeforeItsListsAreFull) {
  ASSERT_EQ(Effects()->StartPreviewDelayTest(), 0);
  ASSERT_EQ(Effects()->StartRecordForHardwareDelayTest(), 0);
  for (int i = 0; i < 20; ++i) vad::Step(1);
  EXPECT_EQ(Look(), std::vector<Event>{});
  ASSERT_EQ(Effects()->StopPreviewDelayTest(), 0);
  EXPECT_EQ(Look(), (std::vector<Event>{{IZKW_EVENTID_HARDWARE_TEST_PREVIEW_FINISH, FileEnd("", true)}}));
  ASSERT_EQ(Effects()->StopRecordForHardwareDelayTest(), 0);
  EXPECT_EQ(Look(), std::vector<Event>{}) << "the engine keeps no samples: its record test never fills";
  ASSERT_EQ(Effects()->StartPreviewDelayTest(), 0);
  EXPECT_EQ(Look(), std::vector<Event>{});
  EXPECT_EQ(env_.Context()->ExitRoom(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] {
    kyz_test::FlushWorker();
    return !env_.Context()->IsRoomEntered();
  }));
  EXPECT_EQ(Look(), std::vector<Event>{}) << "a delay test the room's exit cut short has no end";
}

}  // namespace
