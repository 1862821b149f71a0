// Speaker age detection through the host's interface in an entered room: the room session's audio
// logic registers the detector with the real engine's data observer, the microphone frames reach it
// through the observer's data callback, and the verdict reaches the host as event 1096.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "age/av_audio_age_detected.h"
#include "api/support/host_room_env.h"
#include "engine/observer/pyxo_data_observer.h"
#include "foundation/result/av_result_codes.h"
#include "support/age/fake_hjt_core.h"

namespace {

using hosttest::Event;
using hosttest::HostRoomEnv;
using kyz_test::FakeHJTCore;
using nskyz::av::AV_ERR_PLUGIN_NOT_AVAILABLE;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::AVAudioAgeDetected;

constexpr int kFrameBytes = 640;

AVAudioAgeDetected* Detector() { return AVAudioAgeDetected::GetInstance(); }

class AgeHost : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeHJTCore::Get().Reset();
    FakeHJTCore::Get().Register();
    ASSERT_TRUE(Detector()->RebindLibraryForTest());
    ASSERT_TRUE(m_env.Start());
  }
  void TearDown() override {
    FakeHJTCore::Get().ReleaseRun();
    m_env.Context()->EnableAgeDectection(false);
    FakeHJTCore::Get().Unregister();
  }

  // Writes 20 ms microphone frames into the engine's observer until the detector has a full
  // buffer and has started its detection. A detection that needs no model run can end, and switch
  // detection off, before the status is looked at again: its verdict, delivered by this thread's own
  // poll, shows that it started.
  bool FillUntilDetecting(const std::vector<int16_t>& frame) {
    PX::CPYXODataObserver* observer = PX::CPYXODataObserver::GetDataObServerInstance();
    if (!observer) return false;
    CPYXODataInterface::audio_param mono16{16000, 1, 16};
    uint32_t written = 0;
    const bool full = kyz_test::PollMarked([&] {
      if (Detector()->GetStatus() == AVAudioAgeDetected::kStatusDetecting || !AgeEvents().empty())
        return true;
      // A full observer ring refuses the frame, which is written again on the next turn.
      if (observer->WriteData(PX::eMic, reinterpret_cast<const unsigned char*>(frame.data()), kFrameBytes,
                              &mono16) == 0) {
        ++written;
      }
      return false;
    });
    if (!full) {
      ADD_FAILURE() << "frames written " << written << ", buffered " << Detector()->GetBufferedBytes()
                    << ", status " << Detector()->GetStatus();
    }
    return full;
  }
  std::vector<Event> AgeEvents() {
    std::vector<Event> out;
    for (const Event& e : m_env.Delegate().Events()) {
      if (e.id == IZKW_EVENTID_AGE_DETECTED) out.push_back(e);
    }
    return out;
  }

  HostRoomEnv m_env;
};

TEST_F(AgeHost, SilenceReachesTheHostOnceAsNoVoiceAndDetectionSwitchesItselfOff) {
  IZKWContext* context = m_env.Context();
  // Without a room the room check answers first, library or not.
  FakeHJTCore::Get().Unregister();
  ASSERT_FALSE(Detector()->RebindLibraryForTest());
  EXPECT_EQ(context->EnableAgeDectection(true), AV_ERR_ROOM_NOT_EXIST);
  ASSERT_TRUE(m_env.Enter());
  EXPECT_EQ(context->EnableAgeDectection(true), AV_ERR_PLUGIN_NOT_AVAILABLE);
  FakeHJTCore::Get().Register();
  ASSERT_TRUE(Detector()->RebindLibraryForTest());

  EXPECT_EQ(context->InitAgeDectection("first.model", "second.model"), 0);
  ASSERT_EQ(context->EnableAgeDectection(true), 0);
  ASSERT_TRUE(FillUntilDetecting(std::vector<int16_t>(kFrameBytes / 2, 0)));
  ASSERT_TRUE(kyz_test::PollMarked([&] {
    kyz_test::FlushWorker();
    return !AgeEvents().empty();
  }));
  kyz_test::SettleMainAndWorker();
  const std::vector<Event> events = AgeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text, "{\n\t\"age_detected_result\" : 0,\n\t\"result\" : 730004\n}\n");
  EXPECT_TRUE(events[0].onMain);
  EXPECT_EQ(Detector()->GetStatus(), AVAudioAgeDetected::kStatusIdle);
  EXPECT_EQ(Detector()->GetBufferedBytes(), 0u);
  EXPECT_EQ(FakeHJTCore::Get().runs, 0) << "no voice, no model run";
}

TEST_F(AgeHost, ScoresBecomeTheVerdictAndDisablingDuringADetectionDropsIt) {
  IZKWContext* context = m_env.Context();
  ASSERT_TRUE(m_env.Enter());
  ASSERT_EQ(context->InitAgeDectection("first.model", "second.model"), 0);
  std::vector<int16_t> loud(kFrameBytes / 2);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = static_cast<int16_t>(i % 2 ? 6000 : -6000);

  // The host switches detection off while the model runs: its verdict never reaches the host.
  FakeHJTCore& hjt = FakeHJTCore::Get();
  hjt.holdRuns = true;
  ASSERT_EQ(context->EnableAgeDectection(true), 0);
  ASSERT_TRUE(FillUntilDetecting(loud));
  ASSERT_TRUE(hjt.WaitRunStarted());
  EXPECT_EQ(context->EnableAgeDectection(false), 0);
  EXPECT_EQ(Detector()->GetStatus(), AVAudioAgeDetected::kStatusIdle);
  hjt.ReleaseRun();
  ASSERT_TRUE(kyz_test::PollMarked([&] {
    kyz_test::FlushWorker();
    return m_env.CountContaining("OnAgeDetected callback nResult=1, m_AgeDectectedStatus=0") > 0;
  }));
  kyz_test::SettleMainAndWorker();
  EXPECT_TRUE(AgeEvents().empty());

  // A new enabling detects again; the model's model files arrive in the host's order.
  hjt.Reset();
  hjt.scores.assign(1, kyz_test::FakeHJTScores{{0.4f, 0.4f, 0.2f}});
  ASSERT_EQ(context->EnableAgeDectection(true), 0);
  ASSERT_TRUE(FillUntilDetecting(loud));
  ASSERT_TRUE(kyz_test::PollMarked([&] {
    kyz_test::FlushWorker();
    return !AgeEvents().empty();
  }));
  kyz_test::SettleMainAndWorker();
  const std::vector<Event> events = AgeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text, "{\n\t\"age_detected_result\" : 730001,\n\t\"result\" : 0\n}\n");
  EXPECT_EQ(hjt.modelFile0, "first.model");
  EXPECT_EQ(hjt.modelFile1, "second.model");
}

}  // namespace
