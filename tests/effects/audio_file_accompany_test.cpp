// The accompaniment and effect player over 16-bit PCM WAV files: it registers its two callbacks,
// hands the file out frame by frame in the file's format, loops, pauses, seeks, scales, mutes each
// side, reports the end of play, fades out on a delayed stop, and refuses other files with a code
// and a log line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "effects/audio_file_accompany.h"
#include "effects/support/fake_registrar.h"
#include "support/disk_faults.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"
#include "support/sox_wav.h"

namespace {

using kyz_test::FakeRegistrar;
using kyz_test::WaitUntil;
using PX::CAudioFileAccompany;

constexpr int kFrameSamples = 320;  // 20 ms of 16 kHz mono

// Gives each test a fresh ramp file and a registrar through which it calls the player's callbacks
// by hand. The registrar is a fixture member, so it outlives the players made inside the test
// bodies.
class AccompanyTest : public testing::Test {
 protected:
  void SetUp() override {
    m_path = kyz_test::TempPath("accompany.wav");
    // 100 ms of 16 kHz mono: five frames of samples 0 to 1599.
    ASSERT_TRUE(kyz_test::MakeWav(m_path, kyz_test::Ramp(5 * kFrameSamples), 16000, 1));
  }
  void TearDown() override { unlink(m_path.c_str()); }

  // The next frame of the side's callback; waits while the reading thread catches up. Empty when
  // none comes.
  std::vector<int16_t> NextFrame(int src, PX::SPYXOAudioParam* fmtOut = nullptr) {
    // 1920 samples are 20 ms of 48 kHz stereo, more than a frame of any file played here needs.
    std::vector<short> buf(1920, 0);
    int len = 0;
    PX::SPYXOAudioParam fmt{48000, 2, 16};
    const bool got = WaitUntil(
        [&] {
          // The length goes both ways: room in bytes on entry, bytes delivered on return. It is
          // set again for each attempt so that a retry starts with the full room.
          len = static_cast<int>(buf.size() * 2);
          return m_registrar.Call(src, &buf, &len, &fmt) == 0;
        },
        2000);
    if (!got) return {};
    if (fmtOut) *fmtOut = fmt;
    // Bytes to samples: 640 bytes give 320 samples.
    return std::vector<int16_t>(buf.begin(), buf.begin() + len / 2);
  }

  FakeRegistrar m_registrar;
  std::string m_path;
};

TEST_F(AccompanyTest, PlaysTheFileFrameByFrameOnBothSidesAndReportsItsEnd) {
  CAudioFileAccompany player(3, &m_registrar);
  // The third argument is the number of passes through the file; here it is played once.
  ASSERT_EQ(player.StartAccompany(m_path.c_str(), false, 1, 0, 0, 1.0, 0), 0);
  EXPECT_EQ(player.m_nState.load(), CAudioFileAccompany::kStateStart);
  // 1600 samples at 16000 Hz last 100 ms.
  EXPECT_EQ(player.GetFileTotalTimeByMs(), 100);
  ASSERT_TRUE(m_registrar.Has(PX::eSyncMixtosend));
  ASSERT_TRUE(m_registrar.Has(PX::eSrcSyncMixtoPlay));
  // The callback registered is the one belonging to this player's index, and the user pointer
  // leads back to the object.
  EXPECT_EQ(m_registrar.Get(PX::eSyncMixtosend).cb, player.GetSendCallback());
  EXPECT_EQ(m_registrar.Get(PX::eSrcSyncMixtoPlay).user, &player);
  // Each player index has callbacks of its own.
  CAudioFileAccompany other(4, &m_registrar);
  EXPECT_NE(other.GetSendCallback(), player.GetSendCallback());
  EXPECT_NE(other.GetPlayCallback(), player.GetPlayCallback());

  for (int frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(frame);
    PX::SPYXOAudioParam fmt{};
    const std::vector<int16_t> play = NextFrame(PX::eSrcSyncMixtoPlay, &fmt);
    ASSERT_EQ(play.size(), static_cast<size_t>(kFrameSamples));
    // In a ramp each sample's value is its position, so the first value shows which frame arrived:
    // frame 2 starts with 640.
    EXPECT_EQ(play.front(), frame * kFrameSamples);
    EXPECT_EQ(play.back(), frame * kFrameSamples + kFrameSamples - 1);
    EXPECT_EQ(fmt.nSampleRate, 16000);
    EXPECT_EQ(fmt.nChannels, 1);
    // Each side keeps its own place in the file. Taking a frame on the play side does not use it
    // up for the send side, which gets the same samples.
    const std::vector<int16_t> send = NextFrame(PX::eSyncMixtosend);
    EXPECT_EQ(send, play);
  }
  // Five frames of 20 ms. The frames handed to the send side do not count a second time.
  EXPECT_EQ(player.GetPlayedMs(), 100u);
  EXPECT_TRUE(WaitUntil([&] { return player.IsNeedStopAccompany(); }));
  std::vector<short> buf(1920);
  int len = 3840;
  PX::SPYXOAudioParam fmt{48000, 2, 16};
  // Once the play has ended the callback answers -1, although it stays registered until the stop.
  EXPECT_EQ(m_registrar.Call(PX::eSrcSyncMixtoPlay, &buf, &len, &fmt), -1);
  EXPECT_EQ(player.StopAccompany(0), 0);
  EXPECT_EQ(player.m_nState.load(), CAudioFileAccompany::kStateStop);
  EXPECT_FALSE(m_registrar.Has(PX::eSyncMixtosend));
  EXPECT_FALSE(m_registrar.Has(PX::eSrcSyncMixtoPlay));
  EXPECT_FALSE(player.IsFileOpen());
}

TEST_F(AccompanyTest, LoopsRestartTheFileAndEndlessPlayNeverEnds) {
  CAudioFileAccompany player(0, &m_registrar);
  // Two passes of five frames make ten. Only the play side is read in this test, and the unread
  // send side must not hold it up.
  ASSERT_EQ(player.StartAccompany(m_path.c_str(), false, 2, 0, 0, 1.0, 0), 0);
  for (int frame = 0; frame < 10; ++frame) {
    const std::vector<int16_t> f = NextFrame(PX::eSrcSyncMixtoPlay);
    ASSERT_EQ(f.size(), static_cast<size_t>(kFrameSamples));
    // Frame 7 is the third frame of the second pass, so it must start with 640 again.
    EXPECT_EQ(f.front(), (frame % 5) * kFrameSamples) << frame;
  }
  EXPECT_TRUE(WaitUntil([&] { return player.IsNeedStopAccompany(); }));

  // The player is started again without a stop after its natural end. A count of -1 means endless.
  ASSERT_EQ(player.StartAccompany(m_path.c_str(), false, -1, 0, 0, 1.0, 0), 0);
  // 23 frames are four full passes and three frames of a fifth.
  for (int frame = 0; frame < 23; ++frame) ASSERT_FALSE(NextFrame(PX::eSrcSyncMixtoPlay).empty()) << frame;
  EXPECT_FALSE(player.IsNeedStopAccompany());
  EXPECT_EQ(player.GetPlayedMs(), 460u);  // grows across passes; the observer takes it modulo 100
}

TEST_F(AccompanyTest, PauseWithholdsFramesAndResumeGoesOnWhereItStopped) {
  CAudioFileAccompany player(0, &m_registrar);
  ASSERT_EQ(player.StartAccompany(m_path.c_str(), false, 1, 0, 0, 1.0, 0), 0);
  EXPECT_EQ(NextFrame(PX::eSrcSyncMixtoPlay).front(), 0);
  ASSERT_EQ(player.PauseAccompany(), 0);
  // A second pause is refused, so a caller cannot treat the pair of calls as a nested count.
  EXPECT_EQ(player.PauseAccompany(), CAudioFileAccompany::kErrArgument);
  std::vector<short> buf(1920);
  int len = 3840;
  PX::SPYXOAudioParam fmt{48000, 2, 16};
  EXPECT_EQ(m_registrar.Call(PX::eSrcSyncMixtoPlay, &buf, &len, &fmt), -1);
  ASSERT_EQ(player.ResumeAccompany(), 0);
  // The next frame is the second one of the file: nothing was skipped while paused, and the
  // refused call used up no frame.
  EXPECT_EQ(NextFrame(PX::eSrcSyncMixtoPlay).front(), kFrameSamples);
}

TEST_F(AccompanyTest, SeekDropsTheFramesReadAheadAndContinuesFromTheNewPlace) {
  CAudioFileAccompany player(0, &m_registrar);
  ASSERT_EQ(player.StartAccompany(m_path.c_str(), false, 1, 0, 0, 1.0, 0), 0);
  EXPECT_EQ(NextFrame(PX::eSrcSyncMixtoPlay).front(), 0);
  // 60 ms at 16 samples per millisecond is sample 960, the start of the fourth frame.
  ASSERT_EQ(player.SeekTo(60), 0);
  EXPECT_EQ(NextFrame(PX::eSrcSyncMixtoPlay).front(), 3 * kFrameSamples);
  // The seek moves both sides, including this one, which had not taken a frame before.
  EXPECT_EQ(NextFrame(PX::eSyncMixtosend).front(), 3 * kFrameSamples);
  EXPECT_EQ(player.SeekTo(-1), CAudioFileAccompany::kErrArgument);
  // A seek past the end plays nothing more: the callbacks drop what was read ahead, and the play
  // ends.
  ASSERT_EQ(player.SeekTo(1000), 0);
  std::vector<short> buf(1920);
  PX::SPYXOAudioParam fmt{48000, 2, 16};
  // The check sits inside the polled function, so every call made until the end is seen must
  // deliver nothing, not just the last one.
  EXPECT_TRUE(WaitUntil([&] {
    int len = 3840;
    EXPECT_EQ(m_registrar.Call(PX::eSrcSyncMixtoPlay, &buf, &len, &fmt), -1);
    return player.IsNeedStopAccompany();
  }));
}

TEST_F(AccompanyTest, VolumesScaleTheFramesAndMuteFlagsSilenceOneSide) {
  // Replaces the ramp by a constant, so the first sample of a frame shows the gain whichever frame
  // it is.
  ASSERT_TRUE(kyz_test::MakeWav(m_path, std::vector<int16_t>(5 * kFrameSamples, 20000), 16000, 1));
  CAudioFileAccompany player(0, &m_registrar);
  ASSERT_EQ(player.StartAccompany(m_path.c_str(), false, -1, 0, 0, 0.5, 0), 0);
  EXPECT_EQ(NextFrame(PX::eSrcSyncMixtoPlay).front(), 10000);
  // The two volumes multiply. 20000 times 2 would be 40000, so the result is held at 32767, and
  // the change must already show on the next frame taken.
  player.SetGlobalVolume(4.0);  // 0.5 x 4: saturates
  EXPECT_EQ(NextFrame(PX::eSrcSyncMixtoPlay).front(), 32767);
  player.SetGlobalVolume(1.0);
  player.SetSoundIdVolume(1.0);

  // Sending off: the send callback hands nothing, the play side still plays.
  ASSERT_EQ(player.EnableSrc(0, 0), 0);
  EXPECT_EQ(player.m_nMuteMixToSend.load(), 1);
  std::vector<short> buf(1920);
  int len = 3840;
  PX::SPYXOAudioParam fmt{48000, 2, 16};
  EXPECT_EQ(m_registrar.Call(PX::eSyncMixtosend, &buf, &len, &fmt), -1);
  EXPECT_EQ(NextFrame(PX::eSrcSyncMixtoPlay).front(), 20000);
  ASSERT_EQ(player.EnableSrc(0, 1), 0);
  EXPECT_EQ(NextFrame(PX::eSyncMixtosend).front(), 20000);
  EXPECT_EQ(player.EnableSrc(7, 1), CAudioFileAccompany::kErrArgument);

  // The level goes to both callbacks at the observer, clamped to 0..200.
  ASSERT_EQ(player.SetAccompanyVolumeDB(250), 0);
  EXPECT_EQ(m_registrar.Get(PX::eSyncMixtosend).level, 200);
  EXPECT_EQ(m_registrar.Get(PX::eSrcSyncMixtoPlay).level, 200);
}

TEST_F(AccompanyTest, StereoFilesAtTheirRateAreHandedOutAsTheyAre) {
  // 20 ms at 44100 Hz are 882 samples per channel, or 1764 for both, so the ramp holds two frames.
  ASSERT_TRUE(kyz_test::MakeWav(m_path, kyz_test::Ramp(2 * 1764), 44100, 2));
  CAudioFileAccompany player(0, &m_registrar);
  ASSERT_EQ(player.StartAccompany(m_path.c_str(), false, 1, 0, 0, 1.0, 0), 0);
  PX::SPYXOAudioParam fmt{};
  const std::vector<int16_t> f = NextFrame(PX::eSrcSyncMixtoPlay, &fmt);
  EXPECT_EQ(f.size(), 1764u);  // 20 ms of 44.1 kHz stereo
  EXPECT_EQ(fmt.nSampleRate, 44100);
  EXPECT_EQ(fmt.nChannels, 2);
  EXPECT_EQ(f[1763], 1763);
  // The last frame is short in the file and padded with silence.
  const std::vector<int16_t> last = NextFrame(PX::eSrcSyncMixtoPlay);
  ASSERT_EQ(last.size(), 1764u);
  EXPECT_EQ(last.front(), 1764);
  // A callback offered less room than a frame gets nothing.
  std::vector<short> small(100);
  // 200 bytes are far less than the 3528 a frame needs. The frame must be withheld as a whole, not
  // cut to fit.
  int len = 200;
  EXPECT_EQ(m_registrar.Call(PX::eSyncMixtosend, &small, &len, &fmt), -1);
}

TEST_F(AccompanyTest, ADelayedStopFadesTheSentSideOutAndEndsAfterTheFade) {
  // Declared before the player, so it is destroyed after it and stays in place while the player
  // shuts down.
  kyz_test::FakeEngineClock clock;
  CAudioFileAccompany player(0, &m_registrar);
  ASSERT_EQ(player.StartAccompany(m_path.c_str(), false, -1, 0, 0, 1.0, 0), 0);
  // The delayed stop returns at once and leaves the player in a state of its own until the fade is
  // over.
  ASSERT_EQ(player.StopAccompany(100), 0);
  EXPECT_EQ(player.m_nState.load(), CAudioFileAccompany::kStateDelayStop);
  const std::vector<std::string> log = m_registrar.Log();
  // The two sides are unregistered differently: one with the fade of 100 ms, the other with none.
  EXPECT_NE(std::find(log.begin(), log.end(), "unreg 7 fade 100"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "unreg 13 fade 0"), log.end());
  // The observer fades the sent callback; meanwhile it still gets frames.
  EXPECT_FALSE(NextFrame(PX::eSyncMixtosend).empty());
  // The end comes after the fade plus some room: still waiting at 119 ms, finished once the clock
  // has reached 121 ms.
  clock.AdvanceMs(119);
  EXPECT_EQ(player.m_nState.load(), CAudioFileAccompany::kStateDelayStop);
  clock.AdvanceMs(2);
  // Polled, because the state need not have changed by the time the clock call returns.
  EXPECT_TRUE(WaitUntil([&] { return player.m_nState.load() == CAudioFileAccompany::kStateStop; }));
  EXPECT_TRUE(player.m_bPlayEnd.load());
}

TEST_F(AccompanyTest, OtherFilesAreRefusedWithACodeAndALogLine) {
  kyz_test::EngineLogCapture logs;
  const std::string text = kyz_test::TempPath("not_a_wave.txt");
  {
    std::ofstream f(text);
    f << "this is no sound file at all, just some text long enough to have a header's room";
  }
  const std::string wide = kyz_test::TempPath("wide.wav");
  // Each of the next three files breaks one condition only: 24-bit samples, a rate of 11025 Hz,
  // four channels.
  ASSERT_TRUE(kyz_test::MakeWav(wide, kyz_test::Ramp(640), 16000, 1, 24));
  const std::string odd = kyz_test::TempPath("odd_rate.wav");
  ASSERT_TRUE(kyz_test::MakeWav(odd, kyz_test::Ramp(640), 11025, 1));
  const std::string quad = kyz_test::TempPath("quad.wav");
  ASSERT_TRUE(kyz_test::MakeWav(quad, kyz_test::Ramp(640), 16000, 4));
  struct Case {
    const char* path;
    int result;
  } cases[] = {
      {nullptr, CAudioFileAccompany::kErrArgument},
      {"/nonexistent/dir/file.wav", CAudioFileAccompany::kErrOpenFile},
      {text.c_str(), CAudioFileAccompany::kErrFileType},
      {wide.c_str(), CAudioFileAccompany::kErrFileType},
      {odd.c_str(), CAudioFileAccompany::kErrFileType},
      {quad.c_str(), CAudioFileAccompany::kErrFileType},
  };
  // One player takes all the refusals in turn, so each must leave it able to start again.
  CAudioFileAccompany player(0, &m_registrar);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    // Cleared for each case, so the lines found belong to this refusal and not to an earlier one.
    logs.Clear();
    EXPECT_EQ(player.StartAccompany(c.path, false, 1, 0, 0, 1.0, 0), c.result);
    EXPECT_FALSE(m_registrar.Has(PX::eSyncMixtosend));
    EXPECT_FALSE(player.IsFileOpen());
    // Only the null path is exempt from the log check.
    if (c.path) {
      EXPECT_FALSE(logs.Lines().empty());
    }
  }
  // The log was last cleared before the four-channel file, so this text comes from that refusal.
  EXPECT_TRUE(logs.Contains("only 16-bit PCM WAVE files"));
  // A refused registration undoes the start.
  m_registrar.refuse = PX::eSrcSyncMixtoPlay;
  EXPECT_EQ(player.StartAccompany(m_path.c_str(), false, 1, 0, 0, 1.0, 0), CAudioFileAccompany::kErrStart);
  EXPECT_FALSE(m_registrar.Has(PX::eSyncMixtosend));
  EXPECT_EQ(player.m_nState.load(), CAudioFileAccompany::kStateStop);
  for (const std::string& p : {text, wide, odd, quad}) unlink(p.c_str());
}

// A FIFO without writer (whose plain open blocks), a directory or a device: refused at once as a
// file that cannot be opened.
TEST_F(AccompanyTest, NonRegularPathsAreRefusedWithoutBlocking) {
  kyz_test::TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_TRUE(kyz_test::MakeFifo(fifo));
  CAudioFileAccompany player(0, &m_registrar);
  // The device path is wrapped in std::string because the elements of a braced list in a range-for
  // must all have one type.
  for (const std::string& path : {fifo, dir.path(), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    // Starts at 0, the success code, so a start that never ran cannot pass for a refusal.
    int result = 0;
    EXPECT_TRUE(kyz_test::ReturnsWithin(
        [&] { result = player.StartAccompany(path.c_str(), false, 1, 0, 0, 1.0, 0); }, fifo));
    EXPECT_EQ(result, CAudioFileAccompany::kErrOpenFile);
    EXPECT_FALSE(player.IsFileOpen());
  }
}

TEST_F(AccompanyTest, ChorusAndDelayTestOperationsKeepTheirFlags) {
  CAudioFileAccompany player(0, &m_registrar);
  // Before the first start the state is kStateNone, which is distinct from the kStateStop left by
  // a finished or failed play.
  EXPECT_EQ(player.m_nState.load(), CAudioFileAccompany::kStateNone);
  EXPECT_EQ(player.StartChorusVocalAccompaniment(42), 0);
  EXPECT_TRUE(player.m_bChorus.load());
  // The reset flag is raised by hand to show that the stop clears it together with the chorus
  // flag.
  player.m_bChorusReset.store(true);
  EXPECT_EQ(player.StopChorusVocalAccompaniment(), 0);
  EXPECT_FALSE(player.m_bChorus.load());
  EXPECT_FALSE(player.m_bChorusReset.load());
  EXPECT_EQ(player.StartPreviewDelayTest(), 0);
  EXPECT_FALSE(player.m_bPreviewDelayTestEnd.load());
  EXPECT_EQ(player.StopPreviewDelayTest(), 0);
  EXPECT_TRUE(player.m_bPreviewDelayTestEnd.load());
  EXPECT_EQ(player.StartRecordForHardwareDelayTest(), 0);
  EXPECT_EQ(player.GetDelayTestSampleCount(0), 0);
  EXPECT_EQ(player.GetDelayTestSampleCount(5), 0);
  EXPECT_FALSE(player.m_bDelayTestOverflow.load());
  // Operations on a player that plays nothing.
  EXPECT_EQ(player.StopAccompany(100), 0);
  EXPECT_EQ(player.SeekTo(10), CAudioFileAccompany::kErrArgument);
  EXPECT_EQ(player.ResumeAccompany(), CAudioFileAccompany::kErrArgument);
  EXPECT_FALSE(player.IsNeedStopAccompany());
}

}  // namespace
