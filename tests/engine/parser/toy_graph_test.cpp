/*
 * Runs complete toy graphs from source to sink, once against sox as an independent reference and
 * twice under an allocation counter. In the push graphs the test calls PushFrame on the source,
 * and a splitter feeds two sinks through different gains; in the pull chain the test calls
 * PullFrame on the sink and data is fetched from above. The source gets its samples before Build,
 * since the links are made without a given type. The allocation tests first run a few frames to
 * fill the pools and then expect a thousand more to reuse them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parser/topo.h"
#include "engine/support/alloc_counter.h"
#include "engine/support/toy_nodes.h"
#include "engineos/wave_file.h"
#include "support/command_output.h"

namespace {

using kyz_test::RunCommand;
using kyz_test::ToyGain;
using kyz_test::ToySink;
using kyz_test::ToySplitter;
using kyz_test::ToyWavSource;
using PX::CTopo;
using PX::CTopoNode;

std::string WriteWav(const std::string& name, const std::vector<int16_t>& samples, int rate, int channels) {
  const std::string path = kyz_test::TempPath(name);
  PX::CWaveFile wav;
  // The format takes channels before rate, the reverse of this function's parameters; both are
  // plain ints, so the compiler would not notice a swap.
  PX::WaveFileFormat_t format{channels, rate};
  EXPECT_EQ(wav.OpenWrite(path.c_str(), format), 0);
  // Write counts bytes, and a sample has two.
  wav.Write(samples.data(), static_cast<int>(samples.size() * 2));
  wav.Close();
  return path;
}

// source -> gain -> splitter -> (sink A, gain -> sink B), all pushed by the source.
struct PushGraph {
  // The reserve sizes the sinks' sample storage in advance, so that collecting the output does not
  // allocate during a counted run; 0 is enough where nothing is counted.
  PushGraph(float gainA, float gainB, size_t reserve)
      : gain("gain", gainA),
        second("second", gainB),
        sinkA("sinkA", PX::STREAM_MODE_PUSH, reserve),
        sinkB("sinkB", PX::STREAM_MODE_PUSH, reserve) {}

  int Build() {
    topo.Init();
    CTopoNode* s = topo.AddParser(&src);
    CTopoNode* g = topo.AddParser(&gain);
    CTopoNode* sp = topo.AddParser(&split);
    CTopoNode* g2 = topo.AddParser(&second);
    CTopoNode* a = topo.AddParser(&sinkA);
    CTopoNode* b = topo.AddParser(&sinkB);
    // The first failing link skips the remaining ones and Start, and its code is returned.
    int r = topo.Link(s, g, nullptr, 0);
    if (r == 0) r = topo.Link(g, sp, nullptr, 0);
    if (r == 0) r = topo.Link(sp, 0, a, 0, nullptr, 0);
    if (r == 0) r = topo.Link(sp, 1, g2, 0, nullptr, 0);
    if (r == 0) r = topo.Link(g2, b, nullptr, 0);
    return r != 0 ? r : topo.Start();
  }

  ToyWavSource src;
  ToyGain gain;
  ToySplitter split;
  ToyGain second;
  ToySink sinkA;
  ToySink sinkB;
  // Declared last so that it is destroyed first, while the nodes it refers to still exist.
  CTopo topo;
};

TEST(ToyGraphTest, ASoxMadeWavComesOutSampleForSample) {
  const std::string in = kyz_test::TempPath("toy_in.wav");
  // A peak of 0.6 doubled is 1.2 of full scale, so the second branch has to clip, and clipping is
  // compared as well.
  ASSERT_EQ(RunCommand("sox -n -r 16000 -c 1 -b 16 " + in + " synth 1.0 sine 440 vol 0.6").exitCode, 0);
  PushGraph graph(1.0f, 2.0f, 0);
  ASSERT_TRUE(graph.src.Open(in));
  ASSERT_EQ(graph.Build(), 0);
  int frames = 0;
  while (graph.src.PushFrame() == 0) ++frames;
  // One second in 20 ms frames makes 50; the next call finds no data and ends the loop.
  EXPECT_EQ(frames, 50);
  graph.topo.Stop();

  const std::string outA = WriteWav("toy_out_a.wav", graph.sinkA.Samples(), 16000, 1);
  const std::string outB = WriteWav("toy_out_b.wav", graph.sinkB.Samples(), 16000, 1);
  // Comparing raw samples leaves header differences out. In the doubling command below, -D turns
  // off sox's dither, which could otherwise alter samples.
  const auto original = RunCommand("sox " + in + " -t raw -");
  ASSERT_EQ(original.out.size(), 32000u);
  EXPECT_EQ(RunCommand("sox " + outA + " -t raw -").out, original.out) << "unity branch";
  // sox's own doubling (with the same clipping) is the oracle of the second branch.
  EXPECT_EQ(RunCommand("sox " + outB + " -t raw -").out,
            RunCommand("sox -D " + in + " -t raw - vol 2 2>/dev/null").out);
  for (const std::string& f : {in, outA, outB}) remove(f.c_str());
}

std::vector<int16_t> Ramp(size_t n) {
  std::vector<int16_t> v(n);
  // Values run from -10000 to 9999, so even the gain of 1.5 stays below the 16-bit limits.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  return v;
}

TEST(ToyGraphTest, WarmPoolsCarryAThousandPushedFramesWithoutAnAllocation) {
  constexpr int kFrames = 1000;
  constexpr size_t kFrameSamples = 960;  // 20 ms of 48 kHz mono
  PushGraph graph(0.5f, 1.5f, (kFrames + 10) * kFrameSamples);
  graph.src.SetSamples(Ramp(kFrameSamples * 7), 48000, 1);
  graph.src.SetLoop(true);
  ASSERT_EQ(graph.Build(), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(graph.src.PushFrame(), 0);  // warms the pools
  uint64_t allocations = 0;
  {
    kyz_test::AllocCounter counter;
    for (int i = 0; i < kFrames; ++i) {
      // A break is used here because a failing assertion would build its message inside the
      // counted section; a run cut short still shows in the frame counts below.
      if (graph.src.PushFrame() != 0) break;
    }
    // The count is saved before the counter goes out of scope, so the checks that follow run
    // uncounted.
    allocations = counter.Count();
  }
  EXPECT_EQ(allocations, 0u);
  // The three warm-up frames reached the sinks too.
  EXPECT_EQ(graph.sinkA.Frames(), kFrames + 3);
  EXPECT_EQ(graph.sinkB.Frames(), kFrames + 3);
  graph.topo.Stop();
}

TEST(ToyGraphTest, WarmPoolsCarryAThousandPulledFramesWithoutAnAllocation) {
  constexpr int kFrames = 1000;
  // 960 samples per channel, times two channels; the sink's reserve is counted in single samples
  // as well.
  constexpr size_t kFrameSamples = 1920;  // 20 ms of 48 kHz stereo
  kyz_test::ToyPullChain chain(0.9f, 1.1f, (kFrames + 10) * kFrameSamples);
  chain.src.SetSamples(Ramp(kFrameSamples * 5), 48000, 2);
  chain.src.SetLoop(true);
  ASSERT_EQ(chain.Build(), 0);
  // One pull is enough to warm this chain, and it accounts for the extra frame in the final count.
  ASSERT_EQ(chain.sink.PullFrame(), 0);
  uint64_t allocations = 0;
  {
    kyz_test::AllocCounter counter;
    for (int i = 0; i < kFrames; ++i) {
      if (chain.sink.PullFrame() != 0) break;
    }
    allocations = counter.Count();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(chain.sink.Frames(), kFrames + 1);
  chain.topo.Stop();
}

}  // namespace
