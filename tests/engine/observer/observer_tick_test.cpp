// The data observer's tick on a clock the test moves: late ticks run back to back, steps of the
// wall clock change nothing, pause holds the thread and resume restarts the schedule; the ring-room
// rules of a pull; external capture and render; and push mode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/signal/sigslot.h"
#include "engine/support/observer_harness.h"

namespace {

using kyz_test::Bytes;
using kyz_test::Cb;
using kyz_test::Constant;
using kyz_test::Fmt;
using kyz_test::ObserverHarness;
using kyz_test::Probe;

const Fmt kStereo48{48000, 2, 16};

// Polls the condition (the tick thread wakes within 15 ms); false after a generous limit.
bool WaitFor(const std::function<bool()>& pred) {
  for (int i = 0; i < 5000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

// Moves the clock and waits until the thread has run every tick that is due and waits again.
void AdvanceAndSettle(ObserverHarness& h, int64_t ms, int expectedTicks) {
  h.clock.AdvanceMs(ms);
  h.obs->Activate();
  ASSERT_TRUE(WaitFor([&] { return h.obs->m_nTicks.load() >= expectedTicks && h.obs->IsWaiting(); }));
}

TEST(ObserverTickTest, ATickLoopLateByAHundredMillisecondsRunsFiveTicksBackToBack) {
  ObserverHarness h;
  ASSERT_EQ(h.obs->m_nTicks.load(), 1);  // the first one, at the start
  AdvanceAndSettle(h, 100, 6);
  EXPECT_EQ(h.obs->m_nTicks.load(), 6);
  AdvanceAndSettle(h, 19, 6);
  EXPECT_EQ(h.obs->m_nTicks.load(), 6);
  AdvanceAndSettle(h, 1, 7);
  EXPECT_EQ(h.obs->m_nTicks.load(), 7);
}

TEST(ObserverTickTest, StepsOfTheWallClockNeitherRushNorStallTheTicks) {
  ObserverHarness h;
  h.clock.StepWallUs(3600LL * 1000 * 1000);  // an hour ahead
  AdvanceAndSettle(h, 20, 2);
  EXPECT_EQ(h.obs->m_nTicks.load(), 2);
  h.clock.StepWallUs(-2 * 3600LL * 1000 * 1000);  // an hour behind where it began
  AdvanceAndSettle(h, 20, 3);
  EXPECT_EQ(h.obs->m_nTicks.load(), 3);
}

struct ResumeCounter : public sigslot::has_slots<> {
  void OnResume() { resumes.fetch_add(1); }
  std::atomic<int> resumes{0};
};

TEST(ObserverTickTest, PauseHoldsTheThreadAndResumeStartsTheScheduleAgain) {
  ObserverHarness h;
  ResumeCounter r;
  h.obs->m_sigResume.connect(&r, &ResumeCounter::OnResume);
  ASSERT_EQ(h.obs->Pause(), 0);
  h.obs->Activate();
  ASSERT_TRUE(WaitFor(
      [&] { return h.logs.Contains("Pause DataObserver Thread Success and Dataobserver stop working"); }));
  h.clock.AdvanceMs(1000);
  h.obs->Activate();
  EXPECT_EQ(h.obs->m_nTicks.load(), 1);
  ASSERT_EQ(h.obs->Resume(), 0);
  ASSERT_TRUE(
      WaitFor([&] { return r.resumes.load() == 1 && h.obs->m_nTicks.load() >= 2 && h.obs->IsWaiting(); }));
  EXPECT_TRUE(h.logs.Contains("EndPause DataObserver Thread Success and Dataobserver start working"));
  // The paused second did not pile up fifty ticks: one runs, at the new start.
  EXPECT_EQ(h.obs->m_nTicks.load(), 2);
  // Stop releases a thread that is paused.
  ASSERT_EQ(h.obs->Pause(), 0);
  ASSERT_EQ(h.obs->Stop(), 0);
  EXPECT_FALSE(h.obs->IsEnginePause());
  EXPECT_TRUE(h.logs.Contains("Exit DataObserver Thread Success and Dataobserver stop working"));
  h.obs->m_sigResume.disconnect(&r);
}

TEST(ObserverTickTest, StartAndStopTellWhenThereIsNothingToDo) {
  ObserverHarness h;
  ASSERT_EQ(h.obs->Start(), 0);
  EXPECT_TRUE(h.logs.Contains("[DataObserver] DataObserver is already working"));
  ASSERT_EQ(h.obs->Stop(), 0);
  EXPECT_TRUE(h.logs.Contains("Destroy DataObserver Thread Success and Dataobserver stop working"));
  ASSERT_EQ(h.obs->Stop(), 0);
  EXPECT_TRUE(h.logs.Contains("[DataObserver] DataObserver already exit"));
  EXPECT_EQ(h.obs->Activate(), -1);
  EXPECT_FALSE(h.obs->NeedActivate(PX::eMic));
  ASSERT_EQ(h.obs->Start(), 0);
  EXPECT_TRUE(h.logs.Contains("Create DataObserver Thread Success and Dataobserver start working"));
  Probe p;
  ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<0>, &p, 0), 0);
  EXPECT_FALSE(h.obs->NeedActivate(PX::eMic));
  std::vector<int16_t> frame = Constant(1920, 1);
  ASSERT_EQ(h.obs->WriteData(PX::eMic, Bytes(frame), 3840, &kStereo48), 0);
  EXPECT_TRUE(h.obs->NeedActivate(PX::eMic));
}

TEST(ObserverTickTest, TheThreadsTicksServeTheSourcesInTurn) {
  ObserverHarness h;
  Probe mic, mix;
  mix.Deliver(300, 48000, 2);
  ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<0>, &mic, 0), 0);
  ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<1>, &mix, 0), 0);
  std::vector<int16_t> frame = Constant(1920, 42);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(h.obs->WriteData(PX::eMic, Bytes(frame), 3840, &kStereo48), 0);
  h.obs->m_bServe.store(true);
  AdvanceAndSettle(h, 40, 3);
  h.obs->m_bServe.store(false);
  EXPECT_EQ(mic.calls, 3);  // two frames a tick, as long as there are any
  EXPECT_EQ(mix.calls, 4);
  EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToSend), 4 * 3840);
}

TEST(ObserverTickTest, APullFillsTheSendMixOnlyAsFarAsItsRingHasRoom) {
  ObserverHarness h;
  Probe p;
  p.Deliver(100, 48000, 2);
  ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &p, 0), 0);
  for (int i = 0; i < 6; ++i) h.obs->Tick();
  EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToSend), 46080);  // twelve frames: full
  EXPECT_EQ(p.calls, 12);
  h.obs->Tick();
  EXPECT_EQ(p.calls, 12);  // full: nothing pulled
  std::vector<int16_t> out(1920);
  ASSERT_EQ(h.obs->ReadData(PX::eMixToSend, Bytes(out), 3840, &kStereo48), 0);
  h.obs->Tick();
  EXPECT_EQ(p.calls, 13);  // room for exactly one frame: one pull
  EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToSend), 46080);

  // Frames of 44.1 kHz stereo (3528 bytes) do not divide the ring: the second pull of a tick is
  // cut to what fits.
  Fmt fmt44{44100, 2, 16};
  ASSERT_EQ(h.obs->SetOutputFormat(PX::eMixToSend, &fmt44), 0);
  p.Deliver(100, 44100, 2);
  for (int i = 0; i < 6; ++i) h.obs->Tick();
  ASSERT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToSend), 12 * 3528);
  const int calls = p.calls;
  h.obs->Tick();
  EXPECT_EQ(p.calls, calls + 2);
  EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToSend), 46080);  // 3528 and then 216
}

// What reaches the device side through the shared unit's tick is tested with the device layer (the
// nodes' tests); here the refusals before it.
TEST(ObserverTickTest, ExternalAudioIsRefusedUntilPlaybackRunsInTheMediaPlaybackScene) {
  ObserverHarness h;
  std::vector<int16_t> bytes1000 = Constant(500, 777);
  char* buf = reinterpret_cast<char*>(bytes1000.data());
  EXPECT_EQ(h.obs->ExternalFillCapBuffer(buf, 1000, 48000, 2, 16), -1);
  EXPECT_TRUE(h.logs.Contains("[CPYXODataObserver]SystemPlay Not Ready"));
  h.obs->OnSystemPlayStarted();
  EXPECT_EQ(h.obs->ExternalFillCapBuffer(buf, 1000, 48000, 2, 24), -1);
  EXPECT_TRUE(h.logs.Contains("[ERROR] ExternalFillCapBuffer, buf: "));
  EXPECT_TRUE(h.logs.Contains("len: 1000, bits: 24"));
  EXPECT_EQ(h.obs->ExternalFillCapBuffer(nullptr, 1000, 48000, 2, 16), -1);
  // No shared unit in the media-playback scene here: refused after the source was switched on.
  EXPECT_EQ(h.obs->ExternalFillCapBuffer(buf, 1000, 48000, 2, 16), -1);
  EXPECT_TRUE(h.logs.Contains(" !=  EPYXOScencePlayback"));
  EXPECT_TRUE(h.obs->IsEnableExternalCap()) << "switched on before the scene test";
  // Render: never switched on by itself.
  EXPECT_EQ(h.obs->ExternalPullRndBuffer(buf, 640, 16000, 1, 16), -1);
  EXPECT_FALSE(h.obs->IsEnableExternalRnd());
  ASSERT_EQ(h.obs->EnableExternalRnd(true), 0);
  EXPECT_EQ(h.obs->ExternalPullRndBuffer(buf, 640, 16000, 1, 8), -1);
  EXPECT_TRUE(h.logs.Contains("[ERROR] ExternalPullRndBuffer, buf: "));
}

TEST(ObserverTickTest, PushModeFeedsTheSendMixStraightFromTheHost) {
  ObserverHarness h;
  EXPECT_EQ(h.obs->enableExternPush(PX::eMic, true), -1);  // not a consumer
  EXPECT_FALSE(h.logs.Contains("enable fail"));
  Probe p;
  ASSERT_EQ(h.obs->reg(PX::eMixToPlay, &Cb<0>, &p, 0), 0);
  EXPECT_EQ(h.obs->enableExternPush(PX::eMixToPlay, true), -1);  // it has a callback
  EXPECT_TRUE(h.logs.Contains("enable fail,you should unreg cb of this src,then enable push data"));
  EXPECT_FALSE(h.obs->isenable(PX::eMixToPlay));
  EXPECT_FALSE(h.obs->isenableExternPush(PX::eMixToPlay));

  const Fmt mono16{16000, 1, 16};
  std::vector<int16_t> frame = Constant(320, 4000);
  EXPECT_EQ(h.obs->externPushData(PX::eMixToSend, Bytes(frame), 640, &mono16), -1);
  EXPECT_TRUE(h.logs.Contains("[ERROR] externPushData, buf: "));
  ASSERT_EQ(h.obs->enableExternPush(PX::eMixToSend, true), 0);
  EXPECT_TRUE(h.obs->isenableExternPush(PX::eMixToSend));
  EXPECT_TRUE(h.obs->isenable(PX::eMixToSend));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(h.obs->externPushData(PX::eMixToSend, Bytes(frame), 640, &mono16), 0);
  EXPECT_TRUE(h.logs.Contains(" externPushData first audio frame: (16000,1)"));
  Fmt f{};
  ASSERT_EQ(h.obs->GetOutputFormat(PX::eMixToSend, &f), 0);
  EXPECT_EQ(f.nSampleRate, 16000);
  ASSERT_EQ(h.obs->SetexternPushVolume(PX::eMixToSend, 0.5f), 0);
  std::vector<int16_t> out(1920);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(h.obs->ReadData(PX::eMixToSend, Bytes(out), 3840, &kStereo48), 0);
  EXPECT_NEAR(out[1000], 2000, 40);
  // An empty ring in push mode is the host running late: the source stays on.
  EXPECT_EQ(h.obs->ReadData(PX::eMixToSend, Bytes(out), 3840, &kStereo48), -1);
  EXPECT_TRUE(h.obs->isenable(PX::eMixToSend));
  // More than the ring holds drops the oldest bytes, with a warning.
  for (int i = 0; i < 73; ++i)
    ASSERT_EQ(h.obs->externPushData(PX::eMixToSend, Bytes(frame), 640, &mono16), 0);
  EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToSend), 46080);
  EXPECT_TRUE(h.logs.Contains("[Warning] Ringbuf Is not large,may be drop some data,bufCapacity = 46080"));
  // Switching push off is refused and leaves the source off.
  EXPECT_EQ(h.obs->enableExternPush(PX::eMixToSend, false), -1);
  EXPECT_FALSE(h.obs->isenable(PX::eMixToSend));
}

}  // namespace
