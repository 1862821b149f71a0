#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "support/disk_faults.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "voicemsg/av_ptt_proxy.h"
#include "voicemsgmanager/ptt_audio_device_linux.h"
#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/ptt_main_thread.h"
#include "voicemsgmanager/ptt_manager.h"
#include "voicemsgmanager/support/voice_rig.h"

namespace {

using nskyz::av::AVPTTProxy;
using nskyz::av::MainThreadHelp;
using nskyz::av::PTTManager;
using ptt_test::DoneList;
using ptt_test::FileExists;
using ptt_test::VoiceRig;

// Waits for a condition that another thread makes true, bounded by seconds.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void PollAll() {
  while (!MainThreadHelp::GetInstance()->Poll()) {
  }
}

// The host's proxy on the process's manager, over the Linux device on the virtual device; the
// device's main-thread events go through the Poll queue, the proxy's starts and stops through the
// worker task.
class PTTProxyRoadTest : public ::testing::Test {
 protected:
  PTTProxyRoadTest() : m_capture("ptt_proxy_road") {
    kyz_test::InitSchedTestProcess();
    MainThreadHelp::GetInstance()->InitTreadId();
    PollAll();
    ptt_test::ClearDone();
    PTTManager::GetInstance()->Engine().SetDeviceFactory(
        [this] { return nskyz::av::PTTAudioDeviceLinux::Create(nullptr, m_rig.thread); });
    nskyz::av::PTTInterruptionHandler::getInstance()->SetMediaEngine(&m_room);
    m_ptt->start();
    m_ptt->SetAppInfo("1400089", "player7");
  }
  ~PTTProxyRoadTest() override {
    m_ptt->stop();
    m_rig.Drain();
    PollAll();
    nskyz::av::PTTInterruptionHandler::getInstance()->SetMediaEngine(nullptr);
    PTTManager::GetInstance()->Engine().SetDeviceFactory(nullptr);
  }
  std::string Path(const std::string& name) { return m_capture.Root() + "/" + name; }
  // The worker task has run what was posted to it, and the voice thread what that posted.
  void DrainWorker() {
    nskyz::av::CXPTaskShared worker(0);
    ASSERT_TRUE(kyz_test::RunOn(worker.GetTask(), [] {}));
    m_rig.Drain();
  }
  void WaitRecording(bool on) {
    DrainWorker();
    ASSERT_TRUE(WaitFor([on] { return PTTManager::GetInstance()->IsRecording() == on; }));
    m_rig.Drain();
  }

  kyz_test::LogFileCapture m_capture;
  VoiceRig m_rig;
  ptt_test::CountingMediaEngine m_room;
  AVPTTProxy* m_ptt = AVPTTProxy::GetInstance();
};

TEST_F(PTTProxyRoadTest, ARecordingsResultReachesTheHostInALaterPoll) {
  const std::string path = Path("host.silk");
  ASSERT_EQ(0, m_ptt->StartRecording(path.c_str(), &ptt_test::RecordDone));
  WaitRecording(true);
  EXPECT_EQ(1, m_room.pauses);
  EXPECT_EQ(0, m_ptt->PauseRecording());
  EXPECT_EQ(1003, m_ptt->PauseRecording());
  EXPECT_EQ(0, m_ptt->ResumeRecording());
  m_rig.Steps(50);
  ASSERT_EQ(0, m_ptt->StopRecording());
  WaitRecording(false);
  ASSERT_TRUE(WaitFor([this] { return !m_ptt->IsRecordingState(); }));
  EXPECT_TRUE(DoneList().empty()) << "the result waits for the host's Poll";
  PollAll();
  EXPECT_EQ((std::vector<std::string>{"record 0 " + path}), DoneList());
  EXPECT_EQ(1000, m_ptt->GetVoiceFileDuration(path.c_str()));
  EXPECT_EQ(9 + 50 * 6, m_ptt->GetFileSize(path.c_str()));
  EXPECT_EQ(1, m_room.resumes);
  EXPECT_EQ(4104, m_ptt->StopRecording());
}

// A recording the disk cannot hold: the host hears 4101, never 0, and no file is left to upload.
TEST_F(PTTProxyRoadTest, ARecordingOnAFullDiskReachesTheHostAs4101) {
  const std::string path = Path("full.silk");
  kyz_test::ScopedWriteFault full(path, 9 + 20 * 6);
  ASSERT_EQ(0, m_ptt->StartRecording(path.c_str(), &ptt_test::RecordDone));
  WaitRecording(true);
  m_rig.Steps(60);
  ASSERT_EQ(0, m_ptt->StopRecording());
  WaitRecording(false);
  ASSERT_TRUE(WaitFor([this] { return !m_ptt->IsRecordingState(); }));
  PollAll();
  EXPECT_EQ((std::vector<std::string>{"record 4101 " + path}), DoneList());
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(0, m_ptt->GetFileSize(path.c_str()));
  EXPECT_EQ(m_room.pauses.load(), m_room.resumes.load());
}

// A FIFO without writer as the host's path: every road answers at once, the recording with 4101
// in the host's next Poll, and the level query after it is not held up.
TEST_F(PTTProxyRoadTest, AFifoPathIsRefusedOnEveryRoadWithoutBlocking) {
  const std::string fifo = Path("fifo.silk");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  int size = -1;
  int duration = -1;
  EXPECT_TRUE(kyz_test::ReturnsWithin([&] { size = m_ptt->GetFileSize(fifo.c_str()); }, fifo));
  EXPECT_TRUE(kyz_test::ReturnsWithin([&] { duration = m_ptt->GetVoiceFileDuration(fifo.c_str()); }, fifo));
  EXPECT_EQ(0, size);
  EXPECT_EQ(0, duration);
  int started = -1;
  int level = -1;
  EXPECT_TRUE(kyz_test::ReturnsWithin(
      [&] {
        started = m_ptt->StartRecording(fifo.c_str(), &ptt_test::RecordDone);
        DrainWorker();
        level = m_ptt->GetRecordingLevel();
      },
      fifo));
  EXPECT_EQ(0, started) << "the start itself runs on the worker task";
  EXPECT_EQ(0, level);
  PollAll();
  EXPECT_EQ((std::vector<std::string>{"record 4101 " + fifo}), DoneList());
  EXPECT_FALSE(m_ptt->IsRecordingState());
  EXPECT_EQ(m_room.pauses.load(), m_room.resumes.load());
}

TEST_F(PTTProxyRoadTest, ACancelledRecordingTellsTheHostNothing) {
  const std::string path = Path("cancel.silk");
  ASSERT_EQ(0, m_ptt->StartRecording(path.c_str(), &ptt_test::RecordDone));
  WaitRecording(true);
  m_rig.Steps(50);
  EXPECT_EQ(0, m_ptt->CancelRecording());
  WaitRecording(false);
  PollAll();
  EXPECT_TRUE(DoneList().empty());
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(m_ptt->IsRecordingState());
  EXPECT_EQ(4104, m_ptt->CancelRecording());
  EXPECT_EQ(m_room.pauses.load(), m_room.resumes.load());
}

TEST_F(PTTProxyRoadTest, APlaybackEndsInsideThePollThatCarriesItsEnd) {
  const std::string voice = Path("voice.silk");
  VoiceRig::WriteVoiceFile(voice, 5);
  EXPECT_EQ(nskyz::av::AV_ERR_INVALID_ARGUMENT,
            m_ptt->PlayRecordedFile(voice.c_str(), 13, &ptt_test::PlayDone));
  EXPECT_EQ(nskyz::av::AV_ERR_PLUGIN_NOT_AVAILABLE,
            m_ptt->PlayRecordedFile(voice.c_str(), 5, &ptt_test::PlayDone));
  EXPECT_FALSE(m_ptt->IsPlayingState());
  EXPECT_EQ(nskyz::av::AV_ERR_VOICE_PLAY_NOT_START, m_ptt->StopPlayFile());

  ASSERT_EQ(0, m_ptt->PlayRecordedFile(voice.c_str(), 0, &ptt_test::PlayDone));
  EXPECT_TRUE(m_ptt->IsPlayingState());
  DrainWorker();
  EXPECT_EQ(1, m_room.pauses);
  for (int i = 0; i < 20; ++i) m_rig.Steps(1);
  EXPECT_TRUE(DoneList().empty());
  PollAll();
  EXPECT_EQ((std::vector<std::string>{"play 0 " + voice}), DoneList());
  EXPECT_FALSE(m_ptt->IsPlayingState());
  EXPECT_EQ(1, m_room.resumes);
}

TEST_F(PTTProxyRoadTest, SettingsReachTheManagerWithinTheirRanges) {
  PTTManager* manager = PTTManager::GetInstance();
  m_ptt->SetStreamingRecTimeOut(1);
  EXPECT_EQ(2, manager->StreamingRecTimeOut());
  m_ptt->SetStreamingRecTimeOut(31);
  EXPECT_EQ(30, manager->StreamingRecTimeOut());
  EXPECT_EQ(1004, m_ptt->SetMaxMessageLength(999));
  EXPECT_EQ(1004, m_ptt->SetMaxMessageLength(180001));
  EXPECT_EQ(0, m_ptt->SetMaxMessageLength(1000));
  EXPECT_EQ(1000, manager->MaxMessageLength());
  m_ptt->SetMaxMessageLength(58000);
  EXPECT_EQ(0, m_ptt->SetRecordingGain(250));
  EXPECT_EQ(200, manager->GetRecordingGain());
  EXPECT_EQ(0, m_ptt->SetPlayingGain(-3));
  EXPECT_EQ(0, manager->GetPlayingGain());
  EXPECT_EQ(0, m_ptt->SetPTTHotWorldList("word|5"));
  EXPECT_EQ("word|5", manager->HotWorldList());
  EXPECT_EQ(0, m_ptt->ApplyAuthBuffer("abc", 3));
  EXPECT_EQ("abc", manager->AppInfo().authBuffer);

  // A minimum record time of -5 acts as 0: half a second is then kept.
  m_ptt->SetMinRecordTime(-5);
  const std::string path = Path("tiny.silk");
  ASSERT_EQ(0, m_ptt->StartRecording(path.c_str(), &ptt_test::RecordDone));
  WaitRecording(true);
  m_rig.Steps(25);
  m_ptt->StopRecording();
  WaitRecording(false);
  PollAll();
  EXPECT_EQ((std::vector<std::string>{"record 0 " + path}), DoneList());
  m_ptt->SetMinRecordTime(1000);

  m_ptt->stop();
  EXPECT_EQ(0, m_ptt->GetFileSize(path.c_str())) << "a stopped proxy answers 0, not a code";
  EXPECT_EQ(0, m_ptt->GetVoiceFileDuration(path.c_str()));
  EXPECT_EQ("", manager->AppInfo().appId);
  EXPECT_EQ("", manager->AppInfo().authBuffer);
  EXPECT_EQ(100, manager->GetRecordingGain());
  m_ptt->start();
}

TEST(PTTMainThreadTest, OnTheMainThreadAtOnceElsewhereInALaterPoll) {
  kyz_test::InitSchedTestProcess();
  MainThreadHelp::GetInstance()->InitTreadId();
  PollAll();
  std::atomic<int> ran{0};
  nskyz::av::RunOnHostMainThread([&] { ++ran; });
  EXPECT_EQ(1, ran);
  std::thread([&] { nskyz::av::RunOnHostMainThread([&] { ++ran; }); }).join();
  EXPECT_EQ(1, ran);
  PollAll();
  EXPECT_EQ(2, ran);
}

}  // namespace
