// The whole engine through its main interface: speech from a WAV file through the send graph (the
// real encoder and packet encoder), a network loop back into the receive graph as a remote user
// (the real FEC and packet decoders), and out of the render node into a WAV file, each node hop counted.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/engine.h"
#include "enginegraph/fw_topo.h"
#include "enginegraph/support/graph_fakes.h"
#include "engineos/wave_file.h"
#include "support/speech.h"
#include "tools/testservice/loop/loop_measure.h"

namespace {

using kyz_test::GraphFakes;
using kyz_test::kFakeFrameBytes;

// Hands every packet the network send node's thread sends back to the engine as a packet of one
// remote user, once armed; counts them all.
class LoopSink : public PX::CNetworkSink {
 public:
  LoopSink(PX::CSpeechEngine* engine, unsigned uid) : m_pEngine(engine), m_nUid(uid) {}
  int SendNetPacket(const unsigned char* data, int length, int sequence, unsigned timeMs) override {
    ++sent;
    if (!armed.load()) return 0;
    std::vector<unsigned char> copy(data, data + length);
    int playDelay = 0;
    m_pEngine->ReceiveNetPacket(copy.data(), length, m_nUid, 0, &playDelay, timeMs,
                                static_cast<unsigned>(sequence));
    ++looped;
    return 0;
  }
  std::atomic<int> sent{0};
  std::atomic<int> looped{0};
  std::atomic<bool> armed{false};

 private:
  PX::CSpeechEngine* m_pEngine;
  unsigned m_nUid;
};

TEST(EngineLoop, SpeechGoesRoundTheNetworkLoop) {
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  const std::vector<int16_t>& mono = kyz_test::SpokenSentence(0, 48000);
  ASSERT_FALSE(mono.empty());
  std::vector<int16_t> stereo(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  const std::string in = ::testing::TempDir() + "engine_loop_in.wav";
  const std::string out = ::testing::TempDir() + "engine_loop_out.wav";
  {
    PX::CWaveFile wav;
    PX::WaveFileFormat_t format{2, 48000};
    ASSERT_EQ(0, wav.OpenWrite(in.c_str(), format));
    wav.Write(stereo.data(), static_cast<int>(stereo.size() * 2));
    ASSERT_EQ(0, wav.WriteFinish());
  }

  GraphFakes fakes;
  {
    PX::CEngine holder("", 0);
    void* face = nullptr;
    ASSERT_EQ(0, holder.GetInterface("pyxo_fw", &face));
    PX::CSpeechEngine* engine = static_cast<PX::CSpeechEngine*>(face);
    LoopSink loop(engine, 4242);
    ASSERT_EQ(0, engine->SetNetworkSink(&loop));
    ASSERT_EQ(0, engine->SetUserID(77, 0));
    ASSERT_EQ(0, engine->StartEngine());
    ASSERT_EQ(0, engine->EnableMic(true));
    ASSERT_EQ(0, engine->EnableSpeaker(true));
    ASSERT_TRUE(fakes.cap->OpenWav(in));
    // What the remote user's FEC decoder has passed on.
    auto passed = [&] {
      return static_cast<int>(holder.GetTopo()->GetDecChannel(0)->FECDec()->GetPassedCount());
    };
    // The first frame makes the engine ready (capture, then render); its packet goes out before
    // the loop is armed, as a packet before the ready event would be dropped.
    ASSERT_EQ(1, fakes.cap->PushFrames(1));
    ASSERT_TRUE(kyz_test::WaitUntil([&] { return loop.sent.load() == 1; }));
    ASSERT_EQ(1, fakes.rnd->PullFrames(1));
    ASSERT_TRUE(holder.IsEngineReady());
    loop.armed = true;
    // Each further frame's packet goes round the loop (the send and receive threads) into the
    // remote user's channel (whose first output is the end of stream it starts with) before the
    // render device asks for the next frame.
    int frames = 1;
    while (fakes.cap->PushFrames(1) == 1) {
      ++frames;
      ASSERT_TRUE(kyz_test::WaitUntil([&] { return passed() == frames; })) << frames;
      ASSERT_EQ(1, fakes.rnd->PullFrames(1));
    }
    EXPECT_GT(frames, 50);
    ASSERT_TRUE(fakes.rnd->WriteWav(out));
    PX::CFWTopo* topo = holder.GetTopo();

    // Every frame went down the send path (the echo canceller, noise suppression, pre-processing,
    // aux-in mixer, encoders and FEC encoder keep no counts: one packet a frame at the network send
    // node shows it); the receive path saw every packet after the first.
    EXPECT_EQ(frames, fakes.cap->counters.out.load());
    EXPECT_EQ(frames, static_cast<int>(topo->GetNetSink()->GetSentCount()));
    EXPECT_EQ(frames, loop.sent.load());
    EXPECT_EQ(frames - 1, loop.looped.load());
    EXPECT_EQ(frames - 1, static_cast<int>(topo->GetNetSrc()->GetReceivedCount()));
    // The channel's first output is the end of stream it starts with.
    EXPECT_EQ(frames, passed());
    PX::CJitter* jitter = topo->GetDecChannel(0)->Jitter();
    EXPECT_EQ(4242u, jitter->GetRemoteUid());
    EXPECT_TRUE(jitter->IsPlaying());
    EXPECT_EQ(0u, topo->GetDecChannel(1)->Jitter()->GetRemoteUid());
    // The speech-break detector rated the remote user from its jitter node's records.
    PX::STSpeechBreakStat breaks[40];
    int count = 0;
    EXPECT_TRUE(kyz_test::WaitUntil(
        [&] {
          return topo->GetSpeechBreakInfo_Multi(breaks, 40, &count) == 0 && count == 1 &&
                 breaks[0].uidLow == 4242;
        },
        8000));
    // Every render request got a frame through the mixer and the tee.
    EXPECT_EQ(frames, fakes.rnd->counters.in.load());
    EXPECT_EQ(PX::CDmxCh::kActive, topo->GetDmx()->GetChannel(0)->GetState());
    EXPECT_EQ(4242u, topo->GetDmx()->GetChannel(0)->GetUID());
    EXPECT_EQ(0, engine->StopEngine());
    EXPECT_EQ(1, fakes.cap->counters.stops.load());
    EXPECT_FALSE(holder.IsRunning());
  }

  // What came out is the speech that went in.
  PX::CWaveFile wav;
  ASSERT_EQ(0, wav.OpenRead(out.c_str()));
  std::vector<int16_t> played(static_cast<size_t>(wav.GetDataLength()) / 2);
  ASSERT_GT(wav.Read(played.data(), static_cast<int>(played.size() * 2)), 0);
  const size_t frame = kFakeFrameBytes / 2;
  const kyz_loop::LoopAlignment best = kyz_loop::AlignEnergies(kyz_loop::FrameEnergies(stereo, frame),
                                                               kyz_loop::FrameEnergies(played, frame), 4);
  EXPECT_GE(best.correlation, 0.9);
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
}

}  // namespace
