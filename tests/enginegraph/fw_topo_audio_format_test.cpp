// The audio format the room's parameters give the graph: a usable one reaches the echo canceller's
// output, one the PCM types cannot carry (what an empty parameter record says) is refused and the
// format before it kept, so the capture path goes on handing out whole frames.
#include "enginegraph/fw_topo.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/support/graph_fakes.h"
#include "support/engine_log_capture.h"

namespace {

struct Format {
  int rate;
  int channels;
};

TEST(FwTopoAudioFormat, AFormatThePcmTypesCannotCarryIsRefusedAndTheFormerKept) {
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  kyz_test::GraphFakes fakes;
  PX::CFWTopo g(0);
  ASSERT_EQ(0, g.Init());
  kyz_test::EngineLogCapture log;
  ASSERT_EQ(0, g.SetAudioFormat(16000, 1));
  EXPECT_TRUE(log.Contains("[CAecmAec]: SetOutputFormat, nSampleRate:16000, nChannels:1"));

  const Format refused[] = {{0, 0}, {0, 1}, {-16000, 1}, {16000, 0}, {16000, 3}, {48000, -2}};
  for (const Format& f : refused) {
    EXPECT_EQ(-1, g.SetAudioFormat(f.rate, f.channels)) << f.rate << " x " << f.channels;
    int rate = 0, channels = 0;
    ASSERT_EQ(0, g.GetAudioFormat(&rate, &channels));
    EXPECT_EQ(16000, rate) << f.rate << " x " << f.channels;
    EXPECT_EQ(1, channels) << f.rate << " x " << f.channels;
  }
  EXPECT_EQ(log.Matching("[CAecmAec]: SetOutputFormat").size(), 1u)
      << "the echo canceller heard none of them";
  EXPECT_EQ(log.Matching("unusable audio format").size(), 6u);

  ASSERT_EQ(0, g.SetAudioFormat(48000, 2));
  EXPECT_TRUE(log.Contains("[CAecmAec]: SetOutputFormat, nSampleRate:48000, nChannels:2"));
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
}

}  // namespace
