// The whole engine on the virtual device, stepped by hand: the device's capture and render
// callbacks run on this thread, the engine's own threads (capture, render, network send and
// receive) beside it, with the loop sink handing each sent packet back as a remote user's. After a
// second of warm-up, neither this thread (the device callbacks) nor the engine's capture and render
// threads may touch the heap: once clean, once over a lossy loop with FEC and retransmission.
// Echo cancellation stays on, so the far-end branch of the render side runs too. A failure names
// the thread; KYZ_ALLOC_TRACE=<part of its name> prints where it allocates.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/engine.h"
#include "enginegraph/fw_topo.h"
#include "engineos/pyxo_log.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/alloc/alloc_counter.h"
#include "support/speech.h"
#include "tools/testservice/loop/loop_sink.h"

namespace {

constexpr int kRate = 48000;
constexpr uint32_t kPeriodsPerSecond = 100;  // the virtual device's 10 ms period

// About 5 s of speech, looped by the virtual microphone.
std::vector<int16_t> Speech() {
  std::vector<int16_t> speech;
  for (int k = 0; speech.size() < static_cast<size_t>(5 * kRate); k = (k + 1) % kyz_test::kSentenceCount) {
    const std::vector<int16_t>& s = kyz_test::SpokenSentence(k, kRate);
    if (s.empty()) return {};
    speech.insert(speech.end(), s.begin(), s.end());
  }
  return speech;
}

// Steps the device one period at a time, giving the engine's threads a period of wall time each,
// so that they keep up as they would beside a real device.
void StepPeriods(uint32_t periods) {
  for (uint32_t i = 0; i < periods; ++i) {
    ASSERT_TRUE(vad::Step(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The engine's threads carry the name of their class; the audio device threads are the capture
// and render bases' (and the device layer's units).
bool IsDeviceThread(const std::string& name) {
  return name.find("Cap") != std::string::npos || name.find("Rnd") != std::string::npos ||
         name.find("Render") != std::string::npos || name.find("AudioUnit") != std::string::npos;
}

struct Case {
  const char* name;
  kyz_loop::Impairment impairment;
  bool protect;
};

// What runs while the counter is armed, with the engine's topology: the steady state steps the
// device; a format switch also reconfigures the capture side from a control thread of its own.
// Each arms and disarms the counter itself.
using ArmedRun = void (*)(PX::CFWTopo* topo, kyz_loop::CLoopSink* loop);

void SteadyRun(PX::CFWTopo*, kyz_loop::CLoopSink*) {
  kyz_alloc::Arm();
  StepPeriods(8 * kPeriodsPerSecond);
  kyz_alloc::Disarm();
}

// The preferred format goes to 16 kHz and back to 48 kHz twice: the capture side meets a format
// change in its stream each time, and its nodes set up for it on the capture thread. The control
// calls come from a thread of their own, made before the counter was armed (making one allocates).
void FormatSwitchRun(PX::CFWTopo* topo, kyz_loop::CLoopSink*) {
  std::atomic<int> request{0};  // the rate to set, -1 to finish
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::thread control([&] {
    for (;;) {
      const int rate = request.exchange(0);
      if (rate < 0) return;
      if (rate == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (topo->SetAudioFormat(rate, 1) != 0) failures.fetch_add(1);
      done.store(true);
    }
  });
  kyz_alloc::Arm();
  for (int k = 0; k < 4; ++k) {
    done.store(false);
    request.store(k % 2 == 0 ? 16000 : 48000);
    while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    StepPeriods(2 * kPeriodsPerSecond);
  }
  kyz_alloc::Disarm();
  request.store(-1);
  control.join();
  EXPECT_EQ(0, failures.load());
}
// The remote speaker goes quiet for two seconds (nothing arrives) and comes back, twice: the
// receive side conceals, drops the stream from the mix and takes it up again.
void GapAndReturnRun(PX::CFWTopo*, kyz_loop::CLoopSink* loop) {
  kyz_alloc::Arm();
  for (int k = 0; k < 2; ++k) {
    StepPeriods(2 * kPeriodsPerSecond);
    loop->Arm(false);
    StepPeriods(2 * kPeriodsPerSecond);
    loop->Arm(true);
  }
  StepPeriods(2 * kPeriodsPerSecond);
  kyz_alloc::Disarm();
}

// Runs the engine over the loop, warms up for a second, then counts the heap per thread while
// `run` goes on; fails on any allocation of this thread or of a device thread.
void ExpectNoDeviceThreadHeap(const Case& c, ArmedRun run) {
  const std::vector<int16_t> speech = Speech();
  ASSERT_FALSE(speech.empty());
  PyxoLogSetLevel(-1);
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  vad::Reset();
  vad::SetClockMode(vad::ClockMode::kManual);
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  ASSERT_GE(ids.size(), 2u);
  // Speech with a second of silence in it, looped: the sender's silence and the receiver's
  // concealment and format changes come round too.
  std::vector<int16_t> input(speech.begin(), speech.begin() + 2 * kRate);
  input.insert(input.end(), static_cast<size_t>(kRate), 0);
  input.insert(input.end(), speech.begin() + 2 * kRate, speech.end());
  ASSERT_TRUE(vad::SetInputMemory(ids[0], input.data(), input.size(), 1, true));
  ASSERT_TRUE(vad::SetOutputDiscard(ids[1]));
  std::vector<kyz_alloc::ThreadAllocations> seen;
  long self = kyz_alloc::CurrentTid();
  uint64_t looped = 0;
  {
    PX::CEngine holder("", 0);
    void* face = nullptr;
    ASSERT_EQ(0, holder.GetInterface("pyxo_fw", &face));
    PX::CSpeechEngine* engine = static_cast<PX::CSpeechEngine*>(face);
    kyz_loop::CLoopSink loop(engine, 4242, 0, c.impairment);
    ASSERT_EQ(0, engine->SetNetworkSink(&loop));
    ASSERT_EQ(0, engine->SetUserID(77, 0));
    PX::CFWTopo* topo = holder.GetTopo();
    if (c.protect) {
      ASSERT_EQ(0, engine->SetRSPacketRedundance(4, 2, false));
      ASSERT_EQ(0, topo->RegisterARQFunc(&kyz_loop::CLoopSink::OnArqRequest, &loop));
      ASSERT_EQ(0, topo->EnablePyxoArq(true));
      topo->SetRttValue(static_cast<unsigned>(2 * c.impairment.delayMs));
    }
    loop.Start();
    ASSERT_EQ(0, engine->StartEngine());
    ASSERT_EQ(0, engine->EnableMic(true));
    ASSERT_EQ(0, engine->EnableSpeaker(true));
    for (int i = 0; i < 500 && !holder.IsEngineReady(); ++i) StepPeriods(1);
    ASSERT_TRUE(holder.IsEngineReady());
    loop.Arm(true);
    StepPeriods(kPeriodsPerSecond);  // warm-up: the first second may set things up
    run(topo, &loop);
    seen = kyz_alloc::Snapshot();
    loop.Arm(false);
    looped = static_cast<uint64_t>(loop.Counts().delivered);
    EXPECT_EQ(0, engine->StopEngine());
    loop.Stop();
  }
  vad::Reset();
  EXPECT_GT(looped, 100u) << "the loop carried too little to mean anything";
  for (const kyz_alloc::ThreadAllocations& t : seen) {
    std::printf("%s: thread %ld \"%s\" allocated %llu times\n", c.name, t.tid, t.name.c_str(),
                static_cast<unsigned long long>(t.count));
    if (t.tid == self) {
      EXPECT_EQ(0u, t.count) << "the device callbacks (this thread) allocated";
    } else if (IsDeviceThread(t.name)) {
      EXPECT_EQ(0u, t.count) << "device thread \"" << t.name << "\" allocated";
    }
  }
}

class DeviceThreadAllocation : public ::testing::TestWithParam<Case> {};

TEST_P(DeviceThreadAllocation, NoHeapOnTheDeviceThreadsAfterWarmUp) {
  ExpectNoDeviceThreadHeap(GetParam(), SteadyRun);
}

TEST(DeviceThreadAllocationGap, ARemoteSpeakersGapAndReturnSetNothingUpOnTheDeviceThreads) {
  ExpectNoDeviceThreadHeap(Case{"gap", {0.0, 0, 0, 1}, false}, GapAndReturnRun);
}

// The encoder and the capture processing keep their states across rates: a switch re-initialises
// them in memory they already hold.
TEST(DeviceThreadAllocationFormat, FormatSwitchesSetNothingUpOnTheDeviceThreads) {
  ExpectNoDeviceThreadHeap(Case{"switch", {0.0, 0, 0, 1}, false}, FormatSwitchRun);
}

INSTANTIATE_TEST_SUITE_P(Loops, DeviceThreadAllocation,
                         ::testing::Values(Case{"clean", {0.0, 0, 0, 1}, false},
                                           Case{"lossy", {0.05, 40, 20, 20240611}, true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
