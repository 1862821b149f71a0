// The echo-canceller and AI noise-suppression nodes with their threads as in the engine: the render
// thread queues far-end frames and the capture thread pushes near-end frames through both nodes
// while the control thread flips the switches, asks for output formats and sets model paths.
// ThreadSanitizer watches the shared state.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "aec/spl/spl_init.h"
#include "aec/support/aec_node_harness.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "support/engine_log_capture.h"

using namespace aec_test;

namespace {

TEST(AecNodeThreadsTest, RenderCaptureAndControlThreadsMeetOnlyWhereTheNodesLock) {
  PyxoWebRtcSpl_Init();
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  kyz_test::EngineLogCapture logs;
  FakeAudioUnit::Install();
  constexpr int kFrames = 300;
  {
    AecGraph g(16000, 1, 16000, 1, true);
    ASSERT_EQ(g.Build(), 0);
    std::atomic<bool> done{false};
    std::thread render([&g] {
      std::vector<int16_t> frame(320);
      for (int i = 0; i < kFrames; ++i) {
        for (int k = 0; k < 320; ++k) frame[k] = static_cast<int16_t>((i * 320 + k) % 2000 - 1000);
        g.farSrc.PushBytes(frame.data(), 640);
      }
    });
    std::thread control([&g, &done] {
      const int rates[] = {16000, 48000, 8000};
      for (int i = 0; !done.load(); ++i) {
        g.aec.EnableANS(i % 2 == 0);
        g.aec.SetExSetParam(i % 3 == 0 ? 0 : 1);
        g.aec.SetOutputFormat(rates[i % 3], i % 2 + 1);
        g.ains->EnableNS(i % 2 == 1);
        g.ains->SetAiNSModelFilePath(i % 2 ? "/models/a.bin" : "/models/b.bin");
        FakeAudioUnit::Get().highQuality = i % 4 != 0;
        std::this_thread::yield();
      }
    });
    std::vector<int16_t> frame(320, 300);
    for (int i = 0; i < kFrames; ++i) g.nearSrc.PushBytes(frame.data(), 640);
    done = true;
    render.join();
    control.join();
    EXPECT_EQ(g.sink.Frames().size(), static_cast<size_t>(kFrames)) << "every near-end frame came out";
    EXPECT_LE(g.aec.FarendQueueCount(), PX::CAecmAec::kMaxFarendQueue);
  }
  FakeAudioUnit::Uninstall();
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
}

}  // namespace
