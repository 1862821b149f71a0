// The data observer's players: effect slots found by sound id (a 21st refused, a known id reused,
// unknown ids refused with their lines), the gain cap, frame gaps, the status text, the end-of-play
// check of the tick, an accompaniment heard on the play mix, and a recording that sox reads back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "engine/support/observer_harness.h"
#include "support/command_output.h"
#include "support/disk_faults.h"
#include "support/sox_wav.h"

namespace {

using kyz_test::Bytes;
using kyz_test::Constant;
using kyz_test::Fmt;
using kyz_test::ObserverHarness;
using kyz_test::WaitUntil;
using PX::CAudioFileAccompany;

// A 20 ms frame in this format is 960 sample pairs, so 1920 int16 values or 3840 bytes. The tests
// pass buffers of exactly that size together with this format.
const Fmt kStereo48{48000, 2, 16};

// GoogleTest builds a new fixture for each test, so each starts with its own observer: effect
// slots free, no accompaniment started and the log capture its own.
class ObserverPlayersTest : public testing::Test {
 protected:
  void SetUp() override {
    m_wav = kyz_test::TempPath("effect.wav");
    // 200 ms of 16 kHz mono at a constant level.
    ASSERT_TRUE(kyz_test::MakeWav(m_wav, std::vector<int16_t>(3200, 10000), 16000, 1));
  }
  // Runs before m_h is destroyed, so a player may still have the file open here; unlink removes
  // the name only and leaves open descriptors valid.
  void TearDown() override { unlink(m_wav.c_str()); }

  // The play mix of one 48 kHz stereo frame, as the mixer node asks for it.
  std::vector<int16_t> PlayMix(int src = PX::eSrcSyncMixtoPlay) {
    // The buffer goes in silent and is filled in place, so a nonzero sample afterwards was put
    // there by the observer.
    std::vector<int16_t> frame = Constant(1920, 0);
    m_h.obs->UserDefinedVoiceDispose(src, Bytes(frame), 3840, &kStereo48);
    return frame;
  }
  // Asks until the players' threads have read ahead and a frame with sound comes.
  bool HearsSound(int src) {
    // Each poll takes a frame from the mix, and the poll that succeeds has used up one with sound.
    // A test that plays the ten-frame file once must count that frame. Index 1900 is the left
    // sample of pair 950, close to the end of the frame.
    return WaitUntil([&] { return PlayMix(src)[1900] != 0; });
  }

  ObserverHarness m_h;
  std::string m_wav;
};

TEST_F(ObserverPlayersTest, EffectsTakeFreeSlotsByIdAndA21stIsRefused) {
  // Ids 100 to 119 take all twenty slots, so the next new id finds none free.
  for (int id = 100; id < 120; ++id)
    ASSERT_EQ(m_h.obs->playEffect(id, m_wav.c_str(), true, 1.0, 0.0, 1.0), 0) << id;
  EXPECT_TRUE(m_h.logs.Contains("playEffect, new soundId 119, find free accompany"));
  EXPECT_EQ(m_h.obs->playEffect(120, m_wav.c_str(), true, 1.0, 0.0, 1.0), -1);
  EXPECT_TRUE(
      m_h.logs.Contains("playEffect, new soundId 120, but not find free accompany,FILE ACCOMPANY > 20"));
  // A known id plays again in its own slot.
  m_h.logs.Clear();
  // All slots are still taken, so this call can succeed only by reusing the slot of id 105. The
  // log was cleared first because the twenty starts above had written the line whose absence is
  // checked next. The new gain of 2.0 replaces the 1.0 of the first start.
  ASSERT_EQ(m_h.obs->playEffect(105, m_wav.c_str(), false, 1.0, 0.0, 2.0), 0);
  EXPECT_FALSE(m_h.logs.Contains("find free accompany"));
  EXPECT_EQ(m_h.obs->getVolumeOfEffect(105), 2.0);
  EXPECT_EQ(m_h.obs->getEffectDuration(105), 200);
  // Stopping one frees its slot for a new id.
  ASSERT_EQ(m_h.obs->stopEffect(107), 0);
  // An id without a slot has duration 0, which is how these tests see that a slot was given back.
  // Id 120, refused above, then gets in.
  EXPECT_EQ(m_h.obs->getEffectDuration(107), 0);
  EXPECT_EQ(m_h.obs->playEffect(120, m_wav.c_str(), true, 1.0, 0.0, 1.0), 0);
  ASSERT_EQ(m_h.obs->pauseAllEffects(), 0);
  EXPECT_TRUE(m_h.logs.Contains("pauseAllEffects"));
  EXPECT_EQ(m_h.obs->resumeEffect(120), 0);
  EXPECT_EQ(m_h.obs->pauseEffect(120), 0);
  ASSERT_EQ(m_h.obs->resumeAllEffects(), 0);
  ASSERT_EQ(m_h.obs->stopAllEffects(), 0);
  EXPECT_EQ(m_h.obs->getEffectDuration(100), 0);
  // With the effects stopped and no accompaniment started, nothing is left to feed the play mix.
  EXPECT_FALSE(m_h.obs->isenable(PX::eSrcSyncMixtoPlay));
}

TEST_F(ObserverPlayersTest, UnknownSoundIdsAreRefusedWithTheirLines) {
  struct Case {
    std::function<int()> call;
    const char* line;
  } cases[] = {
      {[&] { return m_h.obs->stopEffect(9); }, "[Error]stopEffect ,but the sound id 9 not exist"},
      {[&] { return m_h.obs->pauseEffect(9); }, "[Error]pauseEffect ,but the sound id 9 not exist"},
      {[&] { return m_h.obs->resumeEffect(9); }, "[Error]resumeEffect ,but the sound id 9 not exist"},
      {[&] { return m_h.obs->enableEffectSrc(9, 0, 1); },
       "[Error]enableEffectSrc ,but the sound id 9 not exist"},
      {[&] { return m_h.obs->setVolumeOfEffect(9, 0.5); },
       "[Error]setVolumeOfEffect ,but the sound id 9 not exist"},
      {[&] { return m_h.obs->seekToEffect(9, 10); }, nullptr},
  };
  // Each call must answer -1 for an id that holds no slot. A null line means that only the return
  // code is checked.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), -1);
    if (c.line) {
      EXPECT_TRUE(m_h.logs.Contains(c.line)) << c.line;
    }
  }
  // The getters have their own answers for an unknown id: -1.0 for the volume, but 0 for the
  // duration and the played time.
  EXPECT_EQ(m_h.obs->getVolumeOfEffect(9), -1.0);
  EXPECT_EQ(m_h.obs->getEffectDuration(9), 0);
  EXPECT_EQ(m_h.obs->getEffectPlayedTime(9), 0);
  EXPECT_EQ(m_h.obs->preloadEffect(9, "x.wav"), -9);
  EXPECT_TRUE(m_h.logs.Contains("preloadEffect soundId = 9 filePath = x.wav"));
  EXPECT_EQ(m_h.obs->unloadEffect(9), -9);
  // A file that cannot be played frees the slot it took and answers the player's code.
  EXPECT_EQ(m_h.obs->playEffect(9, "/nonexistent.wav", false, 1.0, 0.0, 1.0),
            CAudioFileAccompany::kErrOpenFile);
  // The id is unknown again, which shows that the failed start did not keep its slot.
  EXPECT_EQ(m_h.obs->stopEffect(9), -1);
}

TEST_F(ObserverPlayersTest, ANewEffectIsHeardLocallyAtCappedGainButNotSentUntilSwitchedOn) {
  ASSERT_EQ(m_h.obs->playEffect(1, m_wav.c_str(), true, 1.0, 0.0, 50.0), 0);
  EXPECT_TRUE(m_h.logs.Contains("playEffect, gain is too large, change 50.000000 to 30.0"));
  EXPECT_EQ(m_h.obs->getVolumeOfEffect(1), 30.0);
  EXPECT_TRUE(m_h.logs.Contains("EnableSrc, m_nMuteMixToSend: 1"));
  ASSERT_EQ(m_h.obs->setVolumeOfEffect(1, 0.5), 0);
  ASSERT_TRUE(HearsSound(PX::eSrcSyncMixtoPlay));
  // The file's level of 10000 times the gain 0.5 gives 5000; the tolerance leaves room for the
  // conversion from 16 kHz mono.
  EXPECT_NEAR(PlayMix()[1900], 5000, 150);
  // The effect has already been heard on the play mix, so zeros here mean it is held back from
  // sending and not that its data is still being read. Twenty frames are 400 ms, twice the length
  // of the file.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(PlayMix(PX::eSyncMixtosend)[1900], 0) << i;
  ASSERT_EQ(m_h.obs->enableEffectSrc(1, 0, 1), 0);
  EXPECT_TRUE(HearsSound(PX::eSyncMixtosend));
}

TEST_F(ObserverPlayersTest, TheTickFreesAnEffectThatHasPlayedOut) {
  ASSERT_EQ(m_h.obs->playEffect(7, m_wav.c_str(), false, 1.0, 0.0, 1.0), 0);
  ASSERT_TRUE(HearsSound(PX::eSrcSyncMixtoPlay));
  // Must be asked while the effect still holds its slot, since an unknown id also answers 0.
  EXPECT_GT(m_h.obs->getEffectPlayedTime(7), 0);
  // Keep playing: after its ten frames the effect is at its end and the tick's check stops it.
  ASSERT_TRUE(WaitUntil([&] {
    PlayMix();
    return m_h.obs->getEffectDuration(7) == 0;
  }));
  EXPECT_TRUE(m_h.logs.Contains("m_nIndex 0, StopAccompany !!"));
  EXPECT_EQ(m_h.obs->stopEffect(7), -1);
}

TEST_F(ObserverPlayersTest, TheAccompanimentIsHeardOnThePlayMixAndReportsItsTimes) {
  EXPECT_TRUE(m_h.obs->IsPlayEnd());
  ASSERT_EQ(m_h.obs->StartAccompany(m_wav.c_str(), false, -1, 0, 0, 0), 0);
  EXPECT_FALSE(m_h.obs->IsPlayEnd());
  EXPECT_EQ(m_h.obs->GetFileTotalTimeByMs(), 200);
  ASSERT_TRUE(HearsSound(PX::eSrcSyncMixtoPlay));
  for (int i = 0; i < 3; ++i) PlayMix();
  // This is the fifth frame with sound: one from HearsSound, three from the loop and this one.
  // That is 100 ms of the file's 200, so the played time checked next lies strictly between 0 and
  // 200.
  EXPECT_NEAR(PlayMix()[1900], 10000, 200);  // the 16 kHz mono file, converted
  EXPECT_GT(m_h.obs->GetCurrentPlayedTimeByMs(), 0);
  EXPECT_LT(m_h.obs->GetCurrentPlayedTimeByMs(), 200);
  ASSERT_EQ(m_h.obs->SetAccompanyVolumeDB(80), 0);
  int level = 0;
  ASSERT_EQ(m_h.obs->GetAccompanyVolumeDB(&level), 0);
  EXPECT_EQ(level, 80);
  // The linear gain is capped at 30.0, as for a single effect, and so is the common effects volume
  // below. The call still returns 0, so a caller sees the cap only by reading the value back.
  ASSERT_EQ(m_h.obs->SetAccompanyVolume(40.0), 0);
  EXPECT_EQ(m_h.obs->GetAccompanyVolume(), 30.0);
  ASSERT_EQ(m_h.obs->SetAccompanyVolume(2.0), 0);
  EXPECT_EQ(m_h.obs->GetAccompanyVolume(), 2.0);
  ASSERT_EQ(m_h.obs->setEffectsVolume(31.0), 0);
  EXPECT_EQ(m_h.obs->getEffectsVolume(), 30.0);
  ASSERT_EQ(m_h.obs->PauseAccompany(), 0);
  EXPECT_EQ(m_h.obs->GetAccompanyPlayer()->m_nState.load(), CAudioFileAccompany::kStatePause);
  ASSERT_EQ(m_h.obs->ResumeAccompany(), 0);
  ASSERT_EQ(m_h.obs->SeekTo(100), 0);
  ASSERT_EQ(m_h.obs->SetAccompanyChangeKey(3), 0);
  EXPECT_EQ(m_h.obs->GetAccompanyPlayer()->m_nKeyChange.load(), 3);
  ASSERT_EQ(m_h.obs->StopAccompany(0), 0);
  EXPECT_TRUE(m_h.obs->IsPlayEnd());
  EXPECT_EQ(m_h.obs->GetCurrentPlayedTimeByMs(), 0);
}

TEST_F(ObserverPlayersTest, HardwareDelaySetsEveryPlayersFrameGap) {
  ASSERT_EQ(m_h.obs->SetHardWareDelay(105), 0);
  EXPECT_TRUE(m_h.logs.Contains("SetPlayRecordFrameGap, timeMs: 105"));
  // The gap counts whole 20 ms frames, rounded down: 105 / 20 gives 5, and 250 / 20 gives 12.
  EXPECT_EQ(m_h.obs->GetAccompanyPlayer()->m_nFrameGap.load(), 5);
  EXPECT_TRUE(m_h.obs->GetAccompanyPlayer()->m_bFrameGapOn.load());
  EXPECT_EQ(m_h.obs->GetFileRecorder()->m_nFrameGap.load(), 5);
  ASSERT_EQ(m_h.obs->SetHardWareDelay(250), 0);
  EXPECT_EQ(m_h.obs->GetAccompanyPlayer()->m_nFrameGap.load(), 12);
  EXPECT_EQ(m_h.obs->GetFileRecorder()->m_nFrameGap.load(), 12);
  // A negative delay puts both gaps back to 5 and switches the player's gap off, so the flag, not
  // the number, tells whether it applies.
  ASSERT_EQ(m_h.obs->SetHardWareDelay(-1), 0);
  EXPECT_EQ(m_h.obs->GetAccompanyPlayer()->m_nFrameGap.load(), 5);
  EXPECT_FALSE(m_h.obs->GetAccompanyPlayer()->m_bFrameGapOn.load());
  EXPECT_EQ(m_h.obs->GetFileRecorder()->m_nFrameGap.load(), 5);
  // Called directly, this sets the accompaniment player's gap only: 60 / 20 gives 3 there, while
  // the recorder stays at 5.
  ASSERT_EQ(m_h.obs->SetPlayRecordFrameGap(60), 0);
  EXPECT_EQ(m_h.obs->GetAccompanyPlayer()->m_nFrameGap.load(), 3);
  EXPECT_TRUE(m_h.obs->GetAccompanyPlayer()->m_bFrameGapOn.load());
  EXPECT_EQ(m_h.obs->GetFileRecorder()->m_nFrameGap.load(), 5);
}

TEST_F(ObserverPlayersTest, TheStatusTextNamesTheStatesAndTheRecordSwitchesThatAreOn) {
  ASSERT_EQ(m_h.obs->EnableRecordLocalMic(true), 0);
  // A record switch that is off leaves its place empty but keeps its comma, hence "[Mic,,]".
  EXPECT_EQ(std::string(m_h.obs->GetTips()),
            "\nKAccompanyState: None State[EnableSend,EnablePlay]\nKRecordState: None Record[Mic,,]");
  ASSERT_EQ(m_h.obs->EnableRecordRemote(true), 0);
  ASSERT_EQ(m_h.obs->EnableRecordAccompany(true), 0);
  ASSERT_EQ(m_h.obs->StartAccompany(m_wav.c_str(), false, -1, 0, 0, 0), 0);
  ASSERT_EQ(m_h.obs->EnableSrc(0, 0), 0);
  EXPECT_EQ(std::string(m_h.obs->GetTips()),
            "\nKAccompanyState: Start State[DisableSend,EnablePlay]\nKRecordState: None "
            "Record[Mic,Remote,Accompany]");
  m_h.obs->PrintEffectLog();
  // Index 19 is the last of the twenty slots; a free one shows sound id -1 and flag 0.
  EXPECT_TRUE(m_h.logs.Contains("i: 19, soundId: -1, IsUsingFlag: 0"));
  EXPECT_FALSE(m_h.obs->IsHardWareDelayRecordOverFlow());
  ASSERT_EQ(m_h.obs->StartChorusVocalAccompaniment(1), 0);
  ASSERT_EQ(m_h.obs->ChorusVocalBufferNeedReset(), 0);
  EXPECT_TRUE(m_h.obs->GetAccompanyPlayer()->m_bChorusReset.load());
  ASSERT_EQ(m_h.obs->StopPreviewDelayTest(), 0);
  EXPECT_TRUE(m_h.obs->IsPreviewDelayTestEnd());
}

TEST_F(ObserverPlayersTest, TheRecorderWritesTheMicrophoneIntoAFileThatSoxReadsBack) {
  const std::string out = kyz_test::TempPath("observer_record.wav");
  ASSERT_EQ(m_h.obs->StartRecord(out.c_str(), 16000, 1, true, false, false), 0);
  EXPECT_EQ(m_h.obs->GetFileRecorder()->m_nState.load(), PX::CAudioFileRecord::kStateStart);
  Fmt f{};
  // Starting the recorder gives the loopback source the recording's format, although the frames
  // written below are 48 kHz stereo.
  ASSERT_EQ(m_h.obs->GetOutputFormat(PX::eSrcOutLoopback, &f), 0);
  EXPECT_EQ(f.nSampleRate, 16000);
  // The pre-processing node writes 48 kHz stereo frames; the tick hands them to the recorder.
  for (int i = 0; i < 10; ++i) {
    // Each frame has its own level, 1000 to 1009, so a sample read back can be matched to the
    // frame it came from.
    std::vector<int16_t> frame = Constant(1920, static_cast<int16_t>(1000 + i));
    ASSERT_EQ(m_h.obs->WriteData(PX::eSrcOutLoopback, Bytes(frame), 3840, &kStereo48), 0);
    // Ticking after every second frame makes the observer hold two frames between ticks.
    if (i % 2 == 1) m_h.obs->Tick();
  }
  EXPECT_NE(std::string(m_h.obs->GetTips()).find("KRecordState: Start"), std::string::npos);
  ASSERT_EQ(m_h.obs->StopRecord(), 0);
  EXPECT_EQ(kyz_test::RunCommand("soxi -r '" + out + "'").out, "16000\n");
  const std::vector<int16_t> got = kyz_test::ReadWavWithSox(out);
  // Ten frames of 20 ms at 16 kHz mono are 10 * 320 = 3200 samples, so a lost or repeated frame
  // would change the size.
  ASSERT_EQ(got.size(), 3200u);
  // Sample 160 is the middle of the first frame, and 3040 the middle of the last, which covers
  // 2880 to 3199. Both keep clear of the steps between levels.
  EXPECT_NEAR(got[160], 1000, 20);
  EXPECT_NEAR(got[3040], 1009, 20);
  unlink(out.c_str());
}

// A recording that a full disk cut short: the stop passes the recorder's -2 on (the host's 5002)
// rather than 0, and no file is left.
TEST_F(ObserverPlayersTest, TheStopOfARecordingThatCouldNotBeWrittenReportsIt) {
  const std::string out = kyz_test::TempPath("observer_full.wav");
  // Room for a 44-byte WAV header and 1000 bytes of samples, while the ten frames need 6400 bytes,
  // so writing fails partway through.
  kyz_test::ScopedWriteFault full(out, 44 + 1000);
  ASSERT_EQ(m_h.obs->StartRecord(out.c_str(), 16000, 1, true, false, false), 0);
  for (int i = 0; i < 10; ++i) {
    std::vector<int16_t> frame = Constant(1920, static_cast<int16_t>(1000 + i));
    // Handing over a frame still answers 0 with the disk full; the failure comes out at the stop.
    ASSERT_EQ(m_h.obs->WriteData(PX::eSrcOutLoopback, Bytes(frame), 3840, &kStereo48), 0);
    if (i % 2 == 1) m_h.obs->Tick();
  }
  EXPECT_EQ(m_h.obs->StopRecord(), PX::CAudioFileRecord::kErrOpenFile);
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

}  // namespace
