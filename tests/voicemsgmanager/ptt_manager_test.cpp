#include "voicemsgmanager/ptt_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "support/log_file_capture.h"
#include "voicemsgmanager/ptt_audio_device_linux.h"
#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/support/voice_rig.h"

namespace {

using nskyz::av::MainThreadHelp;
using nskyz::av::PTTAudioDeviceLinux;
using nskyz::av::PTTManager;
using ptt_test::DoneList;
using ptt_test::FileExists;
using ptt_test::VoiceRig;

// The manager on the Linux device over the virtual microphone and speaker; the test's thread is
// the host's main thread and stands in for the worker task too.
class PTTManagerTest : public ::testing::Test {
 protected:
  PTTManagerTest() : m_capture("ptt_manager"), m_manager(&m_handler) {
    ptt_test::ClearDone();
    MainThreadHelp::GetInstance()->InitTreadId();
    while (!MainThreadHelp::GetInstance()->Poll()) {
    }
    m_handler.SetMediaEngine(&m_room);
    m_manager.Engine().SetDeviceFactory(
        [this] { return PTTAudioDeviceLinux::Create(m_rig.ToMain(), m_rig.thread); });
    m_manager.SetAppInfo("1400089", "player7");
  }
  ~PTTManagerTest() override {
    m_rig.Drain();
    m_rig.RunMain();
    while (!MainThreadHelp::GetInstance()->Poll()) {
    }
  }
  std::string Path(const std::string& name) { return m_capture.Root() + "/" + name; }
  void PlaySteps(int periods) {
    for (int i = 0; i < periods; ++i) m_rig.Steps(1);
  }

  kyz_test::LogFileCapture m_capture;
  VoiceRig m_rig;
  nskyz::av::PTTInterruptionHandler m_handler;
  ptt_test::CountingMediaEngine m_room;
  PTTManager m_manager;
};

TEST_F(PTTManagerTest, ARecordingPausesTheRoomOnceAndResumesItOnce) {
  const std::string path = Path("one.silk");
  ASSERT_EQ(0, m_manager.StartRecord(path, &ptt_test::RecordDone));
  EXPECT_TRUE(m_manager.IsRecording());
  EXPECT_EQ(1, m_room.pauses);
  m_rig.Drain();
  m_rig.Steps(50);  // two half-second buffers: 50 records, one second
  EXPECT_EQ(0, m_manager.StopRecord());
  m_rig.Drain();
  m_rig.Drain();
  EXPECT_EQ((std::vector<std::string>{"record 0 " + path}), DoneList());
  EXPECT_EQ(1, m_room.resumes);
  EXPECT_EQ(0, m_handler.PauseCount());
  EXPECT_EQ(1000, m_manager.GetVoiceFileDuration(path));
  EXPECT_EQ(9 + 50 * 6, m_manager.GetVoiceFileSize(path));
  EXPECT_EQ(4104, m_manager.StopRecord());
}

TEST_F(PTTManagerTest, ShortAndCancelledRecordingsLeaveNoFile) {
  const std::string shortPath = Path("short.silk");
  ASSERT_EQ(0, m_manager.StartRecord(shortPath, &ptt_test::RecordDone));
  m_rig.Drain();
  m_rig.Steps(25);
  m_manager.StopRecord();
  m_rig.Drain();
  m_rig.Drain();
  EXPECT_EQ((std::vector<std::string>{"record 4103 " + shortPath}), DoneList());
  EXPECT_FALSE(FileExists(shortPath));

  const std::string cancelled = Path("cancel.silk");
  ASSERT_EQ(0, m_manager.StartRecord(cancelled, &ptt_test::RecordDone));
  m_rig.Drain();
  m_rig.Steps(75);
  EXPECT_EQ(0, m_manager.PauseRecording());
  EXPECT_EQ(1003, m_manager.PauseRecording());
  EXPECT_EQ(0, m_manager.ResumeRecording());
  EXPECT_EQ(0, m_manager.CancelRecord());
  m_rig.Drain();
  m_rig.Drain();
  EXPECT_EQ(1u, DoneList().size()) << "no completion for a cancel";
  EXPECT_FALSE(FileExists(cancelled));
  EXPECT_EQ(2, m_room.pauses);
  EXPECT_EQ(2, m_room.resumes);
}

TEST_F(PTTManagerTest, TheMaximumTimeStopsTheRecordingInALaterPoll) {
  m_manager.SetMaxMessageLength(1999);  // whole seconds: one
  const std::string path = Path("max.silk");
  ASSERT_EQ(0, m_manager.StartRecord(path, &ptt_test::RecordDone));
  m_rig.Drain();
  m_rig.Steps(50);  // the 50th record reaches the maximum on the voice thread
  m_rig.Drain();
  EXPECT_TRUE(DoneList().empty()) << "nothing stops before the main thread runs";
  EXPECT_TRUE(m_manager.IsRecording());
  while (!MainThreadHelp::GetInstance()->Poll()) {
  }
  m_rig.Drain();
  m_rig.Drain();
  EXPECT_EQ((std::vector<std::string>{"record 0 " + path}), DoneList());
  EXPECT_FALSE(m_manager.IsRecording());
  EXPECT_EQ(1000, m_manager.GetVoiceFileDuration(path));
}

TEST_F(PTTManagerTest, OnTheMainThreadTheMaximumTimeStopsAtOnce) {
  ASSERT_EQ(0, m_manager.StartRecord(Path("now.silk"), &ptt_test::RecordDone));
  m_manager.OnCaptureMaxTime(true, Path("now.silk"), 58000);
  m_rig.Drain();
  m_rig.Drain();
  EXPECT_EQ(1u, DoneList().size());
  EXPECT_FALSE(m_manager.IsRecording());
}

TEST_F(PTTManagerTest, PlayingIsRefusedWhileRecordingAndPlaysOtherwise) {
  const std::string voice = Path("voice.silk");
  VoiceRig::WriteVoiceFile(voice, 5);
  ASSERT_EQ(0, m_manager.StartRecord(Path("rec.silk"), &ptt_test::RecordDone));
  EXPECT_EQ(20481, m_manager.StartPlay(voice, 0, 0, &ptt_test::PlayDone));
  EXPECT_EQ((std::vector<std::string>{"play 20481 " + voice}), DoneList()) << "at once";
  EXPECT_EQ(1, m_handler.PauseCount()) << "the room is not paused for the refused playback";
  m_manager.CancelRecord();
  m_rig.Drain();
  m_rig.Drain();

  ptt_test::ClearDone();
  EXPECT_EQ(20484, m_manager.StartPlay(Path("none.silk"), 0, 0, &ptt_test::PlayDone));
  EXPECT_EQ((std::vector<std::string>{"play 20484 " + Path("none.silk")}), DoneList());
  EXPECT_EQ(0, m_handler.PauseCount()) << "a failed start undoes its pause";

  ASSERT_EQ(0, m_manager.StartPlay(voice, 0, 0, &ptt_test::PlayDone));
  EXPECT_EQ(1, m_handler.PauseCount());
  m_rig.Drain();
  PlaySteps(20);
  m_rig.RunMain();  // the end of a playback comes through the main thread
  EXPECT_EQ("play 0 " + voice, DoneList().back());
  EXPECT_EQ(0, m_handler.PauseCount());
  EXPECT_EQ(m_room.pauses.load(), m_room.resumes.load());
}

TEST_F(PTTManagerTest, ARecordingStartStopsAPlayback) {
  const std::string voice = Path("long.silk");
  VoiceRig::WriteVoiceFile(voice, 500);
  ASSERT_EQ(0, m_manager.StartPlay(voice, 0, 0, &ptt_test::PlayDone));
  m_rig.Drain();
  PlaySteps(3);
  ASSERT_EQ(0, m_manager.StartRecord(Path("r.silk"), &ptt_test::RecordDone));
  m_rig.Drain();
  m_rig.RunMain();
  EXPECT_EQ((std::vector<std::string>{"play 0 " + voice}), DoneList());
  EXPECT_EQ(1, m_room.pauses) << "the recording found the room paused already";
  EXPECT_EQ(1, m_handler.PauseCount());
  m_manager.CancelRecord();
  m_rig.Drain();
  m_rig.Drain();
  EXPECT_EQ(0, m_handler.PauseCount());
  EXPECT_EQ(1, m_room.resumes);
}

TEST_F(PTTManagerTest, SettingsAndLanguage) {
  EXPECT_EQ(58000, m_manager.MaxMessageLength());
  EXPECT_EQ("cmn-Hans-CN", m_manager.SourceLanguage());
  EXPECT_EQ(-1, m_manager.SetPTTSourceLanguage(nullptr));
  EXPECT_EQ("cmn-Hans-CN", m_manager.SourceLanguage());
  EXPECT_EQ(0, m_manager.SetPTTSourceLanguage("en-US"));
  EXPECT_EQ(-1, m_manager.SetPTTSourceLanguage(nullptr));
  EXPECT_EQ("en-US", m_manager.SourceLanguage());
  EXPECT_EQ(0, m_manager.GetRecordingLevel());
  EXPECT_EQ(100, m_manager.GetPlayingGain());
  m_manager.SetAuthBuffer("ab\0c", 4);
  EXPECT_EQ(std::string("ab\0c", 4), m_manager.AppInfo().authBuffer);
  const std::string url = m_manager.getUrl("https://ptt.example/", "get_voice_upload_url");
  EXPECT_NE(std::string::npos,
            url.find("?sdkappid=1400089&accounttype=&authbuffer=YWIAYw%3D%3D&identifier=player7"
                     "&appidat3rd=1400089&apn=1"))
      << url;
  EXPECT_NE(std::string::npos, url.find("&usehttps=1")) << url;
}

}  // namespace
