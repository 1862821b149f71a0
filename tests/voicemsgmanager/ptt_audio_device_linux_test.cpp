#include "voicemsgmanager/ptt_audio_device_linux.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "support/log_file_capture.h"
#include "voicemsgmanager/support/voice_rig.h"

namespace {

using nskyz::av::AudioPTTInfo;
using nskyz::av::PTTAudioDeviceLinux;
using ptt_test::SinkLog;
using ptt_test::VoiceRig;

class PTTAudioDeviceLinuxTest : public ::testing::Test {
 protected:
  PTTAudioDeviceLinuxTest() : m_capture("ptt_device") {}
  kyz_test::LogFileCapture m_capture;
  VoiceRig m_rig;
};

TEST_F(PTTAudioDeviceLinuxTest, HalfASecondOfCaptureGives25RecordsAndOneEnd) {
  SinkLog sink;
  std::unique_ptr<PTTAudioDeviceLinux> device(PTTAudioDeviceLinux::Create(m_rig.ToMain(), m_rig.thread));
  AudioPTTInfo info;
  info.sink = &sink;
  ASSERT_EQ(0, device->Init(nskyz::av::kStremModeRecord, &info));
  ASSERT_EQ(0, device->SetInGain(100));
  ASSERT_EQ(0, device->StartRecording());
  m_rig.Drain();
  m_rig.Steps(25);
  EXPECT_EQ(25, sink.Records());
  ASSERT_EQ(0, device->StopRecording());
  m_rig.Drain();
  m_rig.Drain();
  m_rig.RunMain();
  EXPECT_EQ((std::vector<std::string>{"captureOK 0 false"}), sink.Events());
}

TEST_F(PTTAudioDeviceLinuxTest, AMissingFileIsReportedAfterAStartThatAnswered0) {
  SinkLog sink;
  std::unique_ptr<PTTAudioDeviceLinux> device(PTTAudioDeviceLinux::Create(m_rig.ToMain(), m_rig.thread));
  AudioPTTInfo info;
  info.sink = &sink;
  device->Init(nskyz::av::kStremModePlay, &info);
  EXPECT_EQ(0, device->StartPlayback("/nonexistent/x.silk", 0, 0));
  m_rig.Drain();
  m_rig.RunMain();
  EXPECT_EQ((std::vector<std::string>{"playOK /nonexistent/x.silk false true 20484"}), sink.Events());
}

TEST_F(PTTAudioDeviceLinuxTest, LeftOutOperationsAnswerNotImplemented) {
  std::unique_ptr<PTTAudioDeviceLinux> device(PTTAudioDeviceLinux::Create(m_rig.ToMain(), m_rig.thread));
  EXPECT_EQ(nskyz::av::AV_ERR_NOT_IMPLEMENTED, device->PauseRecording());
  EXPECT_EQ(nskyz::av::AV_ERR_NOT_IMPLEMENTED, device->ResumeRecording());
  EXPECT_EQ(nskyz::av::AV_ERR_NOT_IMPLEMENTED, device->StopRecording(true));
  EXPECT_NE(std::string::npos, m_capture.Text().find("AV_ERR_NOT_IMPLEMENTED PauseRecording"));
  int level = -7;
  EXPECT_EQ(0, device->GetDynamicInVol(&level));
  EXPECT_EQ(0, level);
}

TEST_F(PTTAudioDeviceLinuxTest, EventsBeforeInitAreDropped) {
  std::unique_ptr<PTTAudioDeviceLinux> device(PTTAudioDeviceLinux::Create(m_rig.ToMain(), m_rig.thread));
  device->StartRecording();
  m_rig.Drain();
  m_rig.Steps(25);
  device->StopRecording();
  device->StartPlayback("/nonexistent/y.silk", 0, 0);
  m_rig.Drain();
  m_rig.RunMain();
  SinkLog sink;  // connected only now: nothing earlier reaches it
  AudioPTTInfo info;
  info.sink = &sink;
  device->Init(nskyz::av::kStremModeRecord, &info);
  m_rig.Drain();
  m_rig.RunMain();
  EXPECT_EQ(0, sink.Records());
  EXPECT_TRUE(sink.Events().empty());
}

}  // namespace
