/*
 * Plays both device sides of a small graph by hand: the test delivers captured frames and then
 * requests rendered ones, so no sound device sets the pace. Capture runs on its own thread, so
 * each batch is waited for in the FIFO before it is pulled. The audio that comes out must equal
 * the input exactly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/parser/topo.h"
#include "nodes/support/device_test_nodes.h"
#include "nodes/support/render_test_nodes.h"
#include "support/command_output.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

// WAV -> capture node -> FIFO -> render node -> WAV: the capture thread pushes into the FIFO, the
// device side of the render node pulls each frame out of it.
TEST(DeviceToyGraphTest, AWavGoesFromCaptureToRenderSampleForSample) {
  kyz_test::FakeEngineClock clock;
  kyz_test::EngineLogCapture logs;
  nodes_test::FakeCaptureUnit::Install();
  const std::string in = nodes_test::SoxWav("toy_dev_in.wav", 16000, 1, "1.0 sine 300-3000 vol 0.8");
  ASSERT_FALSE(in.empty());
  std::vector<int16_t> samples = kyz_test::ReadWavWithSox(in);
  ASSERT_EQ(samples.size(), 16000u);

  nodes_test::EventRecorder events;
  nodes_test::WavCapture cap;
  nodes_test::ToyFifo fifo(16000, 1);
  nodes_test::MemoryRender rnd(6400);
  cap.SetSamples(samples);
  rnd.SetDevVol(100);
  {
    // The graph is given pointers to nodes declared outside this block, so it goes away before
    // they do.
    PX::CTopo topo;
    topo.Init();
    topo.SetNotify(&events);
    PX::CTopoNode* c = topo.AddParser(&cap);
    PX::CTopoNode* f = topo.AddParser(&fifo);
    PX::CTopoNode* r = topo.AddParser(&rnd);
    ASSERT_EQ(topo.Link(c, f, nullptr, 0), 0);
    ASSERT_EQ(topo.Link(f, r, nullptr, 0), 0);
    EXPECT_TRUE(rnd.IsPullMode());
    ASSERT_EQ(topo.Start(), 0);
    EXPECT_EQ(topo.GetCtx()->GetClock(), &rnd) << "the render node is the graph's clock";
    ASSERT_TRUE(rnd.WaitDevice([](const nodes_test::MemoryRender::Device& d) { return d.started; }));

    // Five rounds of 10 frames cover the input: 16000 samples over 50 frames is 320 samples each,
    // or 20 ms.
    for (int done = 0; done < 50; done += 10) {
      ASSERT_TRUE(cap.Deliver(10));
      // Each round leaves the FIFO empty, so a count of 10 means the whole batch has arrived;
      // requesting earlier could find no frame and fail.
      ASSERT_TRUE(nodes_test::WaitFor([&] { return fifo.Count() == 10; }));
      for (int i = 0; i < 10; ++i) ASSERT_EQ(rnd.Request(), 0) << done + i;
    }
    EXPECT_NE(rnd.Request(), 0) << "nothing left to pull";
    topo.Stop();
    topo.Uninit();
  }
  nodes_test::FakeCaptureUnit::Uninstall();

  const std::string out = kyz_test::TempPath("toy_dev_out.wav");
  ASSERT_TRUE(kyz_test::MakeWav(out, rnd.Snapshot().played, 16000, 1));
  // Comparing raw output leaves the WAV headers out of it, and a missing or extra sample would
  // still show.
  EXPECT_EQ(kyz_test::RunCommand("sox " + out + " -t raw -").out,
            kyz_test::RunCommand("sox " + in + " -t raw -").out);
  EXPECT_EQ(events.Count(1004), 1);
  remove(in.c_str());
  remove(out.c_str());
}

}  // namespace
