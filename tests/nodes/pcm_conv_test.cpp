// The PCM conversion node in a toy graph of the stream framework (source -> PCMConv -> sink, all
// pushed): up-mix after and down-mix before resampling, re-cutting equal formats, the drain at the
// end of a stream, in-band and run-time format changes and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/parser/topo.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/pcm_conv.h"
#include "nodes/support/pcm_toy_nodes.h"
#include "pcm/channel_matrix.h"
#include "pcm/resample.h"
#include "support/engine_log_capture.h"

namespace {

using nodes_test::PcmPushSource;
using nodes_test::PcmSink;
using nodes_test::PcmType;
using PX::CPCMConv;
using Samples = std::vector<int16_t>;

constexpr int kDelayIn = 128;  // the polyphase filters' delay behind the 255 samples of look-ahead

// source -> conv -> sink, linked and started.
struct Graph {
  Graph(int inRate, int inCh, int outRate, int outCh) : src(inRate, inCh), sink(outRate, outCh) {}
  int Build() {
    topo.Init();
    PX::CTopoNode* s = topo.AddParser(&src);
    PX::CTopoNode* c = topo.AddParser(&conv);
    PX::CTopoNode* k = topo.AddParser(&sink);
    int r = topo.Link(s, c, nullptr, 0);
    if (r == 0) r = topo.Link(c, k, nullptr, 0);
    return r != 0 ? r : topo.Start();
  }
  ~Graph() { topo.Stop(); }

  PcmPushSource src;
  CPCMConv conv;
  PcmSink sink;
  PX::CTopo topo;
};

Samples Tone(int rate, int channels, int frames, double hz, double amplitude, int offset = 0) {
  const int n = rate / 50 * frames;
  Samples s(static_cast<size_t>(n) * channels);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double sign = c == 0 ? 1.0 : -0.5;
      s[i * channels + c] =
          static_cast<int16_t>(std::lround(sign * amplitude * std::sin(2 * M_PI * hz * (i + offset) / rate)));
    }
  }
  return s;
}

Samples Slice(const Samples& s, size_t from, size_t n) {
  return Samples(s.begin() + from, s.begin() + from + n);
}

TEST(PcmConv, OffersAndChecksTheSixConversionFormats) {
  CPCMConv conv;
  EXPECT_STREQ(conv.GetParserName(), "PCMConv");
  const int rows[6][2] = {{48000, 2}, {48000, 1}, {16000, 2}, {16000, 1}, {8000, 2}, {8000, 1}};
  for (int i = 0; i < 6; ++i) {
    PX::CParStrmType* t = nullptr;
    ASSERT_EQ(conv.GetInputType(0, i, &t), 0);
    EXPECT_EQ(t->GetDetails()->nSampleRate, rows[i][0]);
    EXPECT_EQ(t->GetDetails()->nChannels, rows[i][1]);
    EXPECT_EQ(t->GetDetails()->nBitsPerSample, 16);
    EXPECT_EQ(t->GetDuration(), 200000);
    EXPECT_EQ(conv.CheckOutputType(t), 0);
    t->Release();
  }
  PX::CParStrmType* t = nullptr;
  EXPECT_EQ(conv.GetOutputType(0, 6, &t), 3);
  EXPECT_EQ(conv.CheckInputType(nullptr), 0);
  EXPECT_EQ(conv.CheckInputType(PcmType(44100, 2).get()), -1);
  EXPECT_EQ(conv.CheckInputType(PcmType(16000, 3).get()), -1);
  PX::CParStrmType* opus = nullptr;
  ASSERT_EQ(PX::CParStrmType::CreateAudio(&opus, PX::TYPE_OPUS, 48000, 2, 16, 200000, 32000), 0);
  EXPECT_EQ(conv.CheckInputType(opus), -1);
  opus->Release();
  PX::ParBufReq_t req{};
  ASSERT_EQ(conv.GetInputBufReq(0, &req), 0);
  EXPECT_EQ(req.nCount, 1);
  EXPECT_EQ(req.nSize, 19200);
  EXPECT_EQ(conv.GetOutputBufReq(1, &req), PX::kFWErrInvalidArgument);
}

TEST(PcmConv, RefusesOutputFormatsOutsideTheTable) {
  CPCMConv conv;
  const int bad = PX::kFWErrInvalidArgument;
  EXPECT_EQ(conv.SetOutputFormat(44100, 2, 200000), bad);
  EXPECT_EQ(conv.SetOutputFormat(16000, 3, 200000), bad);
  EXPECT_EQ(conv.SetOutputFormat(16000, 1, 0), bad);
  EXPECT_EQ(conv.SetOutputFormat(16000, 1, 1000001), bad);
  EXPECT_EQ(conv.SetOutputFormat(16000, 1, 200000), 0);
  EXPECT_EQ(conv.SetOutputFormat(8000, 2, 1000000), 0);
}

// The resampler runs on one channel and the matrix duplicates it; every 640-byte frame in puts
// 3840 bytes into the FIFO, and one frame leaves per frame in. An impulse comes out 128 input
// samples (384 output samples) late: the 255 samples of look-ahead less the filter's centre.
TEST(PcmConv, MonoSixteenToStereoFortyEightUpMixesAfterResampling) {
  Graph g(16000, 1, 48000, 2);
  ASSERT_EQ(g.Build(), 0);
  Samples impulse(320, 0);
  impulse[0] = 30000;
  ASSERT_EQ(g.src.Push(impulse), 0);
  ASSERT_EQ(g.sink.Frames().size(), 1u);
  const Samples quiet(320, 0);
  for (int i = 1; i < 6; ++i) {
    ASSERT_EQ(g.src.Push(quiet), 0);
    ASSERT_EQ(g.sink.Frames().size(), static_cast<size_t>(i + 1));
  }
  for (size_t i = 0; i < g.sink.Frames().size(); ++i) {
    const auto& f = g.sink.Frames()[i];
    EXPECT_EQ(f.samples.size(), 1920u);
    EXPECT_EQ(f.flags & PX::DATBUF_FLAG_CODED, PX::DATBUF_FLAG_CODED);
    EXPECT_EQ(f.ts0, static_cast<int64_t>(i) * 200000);
  }
  const Samples out = g.sink.Samples();
  size_t peak = 0;
  for (size_t j = 0; j < out.size() / 2; ++j) {
    ASSERT_EQ(out[2 * j], out[2 * j + 1]) << j;
    if (std::abs(out[2 * j]) > std::abs(out[2 * peak])) peak = j;
  }
  EXPECT_EQ(peak, static_cast<size_t>(3 * kDelayIn));
  // Each phase sums to one, so the impulse's peak keeps nearly its height.
  EXPECT_GT(out[2 * peak], 28000);
  EXPECT_LE(out[2 * peak], 30000);
}

// The frames are down-mixed before the resampler, which then runs on one channel: the output is
// bit for bit the mono resampling of the down-mix behind the look-ahead.
TEST(PcmConv, StereoFortyEightToMonoSixteenDownMixesFirst) {
  Graph g(48000, 2, 16000, 1);
  ASSERT_EQ(g.Build(), 0);
  const Samples in = Tone(48000, 2, 5, 700, 20000);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(g.src.Push(Slice(in, i * 1920, 1920)), 0);
  ASSERT_EQ(g.sink.Frames().size(), 5u);
  Samples mixed(255 + in.size() / 2, 0);
  chmtx_context_t m;
  ASSERT_EQ(chmtx_init(&m, 2, 1, 16, 16), 0);
  chmtx_process(&m, in.data(), mixed.data() + 255, static_cast<int>(in.size() * 2));
  resample_context_t r;
  ASSERT_EQ(resample_init(&r, 1, 48000, 16000, 16, 16), 0);
  Samples want(1600);
  int remaining = 0;
  ASSERT_EQ(
      resample_process(&r, mixed.data(), static_cast<int>(mixed.size() * 2), &remaining, want.data(), 3200),
      3200);
  EXPECT_EQ(g.sink.Samples(), want);
}

// Equal formats only pass through the FIFO, cut into frames of the output's duration.
TEST(PcmConv, EqualFormatsAreRecutToTheOutputFrame) {
  Graph g(16000, 1, 16000, 1);
  ASSERT_EQ(g.Build(), 0);
  ASSERT_EQ(g.conv.SetOutputFormat(16000, 1, 300000), 0);  // 30 ms frames
  const Samples in = Tone(16000, 1, 6, 440, 10000);
  // A push that leaves less than a frame in the FIFO answers 4 (nothing delivered).
  for (int i = 0; i < 6; ++i) ASSERT_GE(g.src.Push(Slice(in, i * 320, 320)), 0);
  const auto& frames = g.sink.Frames();
  ASSERT_EQ(frames.size(), 4u);  // 120 ms in, four of 30 ms out
  for (const auto& f : frames) EXPECT_EQ(f.samples.size(), 480u);
  EXPECT_EQ(frames[0].flags & PX::DATBUF_FLAG_TYPE_CHANGED, PX::DATBUF_FLAG_TYPE_CHANGED);
  EXPECT_EQ(frames[0].rate, 16000);
  EXPECT_EQ(frames[1].flags & PX::DATBUF_FLAG_TYPE_CHANGED, 0u);
  EXPECT_EQ(g.sink.Samples(), in);
  EXPECT_EQ(frames[1].ts0, 300000);

  // 10 ms frames: two leave per 20 ms frame in.
  Graph h(8000, 2, 8000, 2);
  ASSERT_EQ(h.Build(), 0);
  ASSERT_EQ(h.conv.SetOutputFormat(8000, 2, 100000), 0);
  const Samples st = Tone(8000, 2, 3, 300, 9000);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(h.src.Push(Slice(st, i * 320, 320)), 0);
    EXPECT_EQ(h.sink.Frames().size(), static_cast<size_t>(2 * (i + 1)));
  }
  EXPECT_EQ(h.sink.Samples(), st);
}

// After an end-of-stream frame the resampler's tail leaves as frames padded with silence until
// less than half a frame remains, then one end-of-stream frame; then nothing.
TEST(PcmConv, EndOfStreamDrainsTheTail) {
  Graph g(16000, 1, 48000, 1);
  ASSERT_EQ(g.Build(), 0);
  const Samples in = Tone(16000, 1, 3, 500, 15000);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(g.src.Push(Slice(in, i * 320, 320)), 0);
  ASSERT_EQ(g.sink.Frames().size(), 3u);
  ASSERT_EQ(g.src.PushEos(), 0);
  const auto& frames = g.sink.Frames();
  // The tail is 255 x 3 = 765 samples: one frame of it padded to 960, then the end of stream.
  ASSERT_EQ(frames.size(), 5u);
  const auto& tail = frames[3];
  ASSERT_EQ(tail.samples.size(), 960u);
  for (size_t j = 765; j < 960; ++j) ASSERT_EQ(tail.samples[j], 0) << j;
  EXPECT_NE(tail.samples[100], 0);  // the delayed end of the tone
  EXPECT_EQ(frames[4].flags, PX::DATBUF_FLAG_EOS);
  EXPECT_TRUE(frames[4].samples.empty());
  // All of the tone came out, 384 output samples late.
  const Samples out = g.sink.Samples();
  ASSERT_GE(out.size(), 3 * in.size() + 3 * kDelayIn);
  PX::CDatBuf* buf = nullptr;
  PX::CDatBlk* blk = nullptr;
  ASSERT_EQ(PX::CDatBuf::Create(&buf), 0);
  ASSERT_EQ(PX::CDatBlk::Create(&blk, 19200), 0);
  buf->SetBlk(blk, 0, 19200);
  EXPECT_EQ(g.conv.ProcessOutput(0, buf), 4);
  blk->Release();
  buf->Release();

  // 48 kHz to 8 kHz leaves a tail under half a frame: straight to the end of stream.
  Graph d(48000, 1, 8000, 1);
  ASSERT_EQ(d.Build(), 0);
  const Samples hi = Tone(48000, 1, 2, 500, 15000);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(d.src.Push(Slice(hi, i * 960, 960)), 0);
  ASSERT_EQ(d.src.PushEos(), 0);
  ASSERT_EQ(d.sink.Frames().size(), 3u);
  EXPECT_EQ(d.sink.Frames()[2].flags, PX::DATBUF_FLAG_EOS);
  // The next frame starts a new stream behind fresh look-ahead.
  ASSERT_EQ(d.src.Push(Slice(hi, 0, 960)), 0);
  ASSERT_EQ(d.sink.Frames().size(), 4u);
  EXPECT_EQ(d.sink.Frames()[3].samples.size(), 160u);
}

// Input stereo, output mono then stereo: the down-mix is no longer needed and the resampler works
// on both channels, each keeping its own signal.
TEST(PcmConv, MonoToStereoOutputChangeResamplesBothChannels) {
  Graph g(48000, 2, 16000, 1);
  ASSERT_EQ(g.Build(), 0);
  const Samples in = Tone(48000, 2, 8, 400, 16000);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(g.src.Push(Slice(in, i * 1920, 1920)), 0);
  ASSERT_EQ(g.conv.SetOutputFormat(16000, 2, 200000), 0);
  for (int i = 3; i < 8; ++i) ASSERT_EQ(g.src.Push(Slice(in, i * 1920, 1920)), 0);
  const auto& frames = g.sink.Frames();
  ASSERT_GE(frames.size(), 7u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[i].samples.size(), 320u) << i;
  const auto& first = frames[3];
  EXPECT_EQ(first.flags & PX::DATBUF_FLAG_TYPE_CHANGED, PX::DATBUF_FLAG_TYPE_CHANGED);
  EXPECT_EQ(first.rate, 16000);
  EXPECT_EQ(first.channels, 2);
  for (size_t i = 3; i < frames.size(); ++i) EXPECT_EQ(frames[i].samples.size(), 640u) << i;
  // The last frame: left is the tone, right the tone at -0.5.
  const auto& last = frames.back().samples;
  double l = 0, r = 0, lr = 0;
  for (size_t j = 0; j < last.size() / 2; ++j) {
    l += static_cast<double>(last[2 * j]) * last[2 * j];
    r += static_cast<double>(last[2 * j + 1]) * last[2 * j + 1];
    lr += static_cast<double>(last[2 * j]) * last[2 * j + 1];
  }
  EXPECT_NEAR(std::sqrt(r / l), 0.5, 0.01);
  EXPECT_NEAR(lr / std::sqrt(l * r), -1.0, 0.001);
}

// An input format change travels with the frame that carries it.
TEST(PcmConv, InBandInputFormatChange) {
  Graph g(16000, 1, 48000, 2);
  ASSERT_EQ(g.Build(), 0);
  const Samples mono = Tone(16000, 1, 2, 300, 8000);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(g.src.Push(Slice(mono, i * 320, 320)), 0);
  auto st = PcmType(8000, 2);
  const Samples stereo = Tone(8000, 2, 4, 300, 8000);
  ASSERT_EQ(g.src.Push(Slice(stereo, 0, 320), PX::DATBUF_FLAG_TYPE_CHANGED, st.get()), 0);
  for (int i = 1; i < 4; ++i) ASSERT_EQ(g.src.Push(Slice(stereo, i * 320, 320), 0, st.get()), 0);
  EXPECT_EQ(g.conv.CurrentInType()->GetSampleRate(), 8000);
  EXPECT_EQ(g.conv.CurrentInType()->GetChannels(), 2);
  // 48 kHz stereo frames throughout; the new input starts behind fresh look-ahead.
  for (const auto& f : g.sink.Frames()) EXPECT_EQ(f.samples.size(), 1920u);
  EXPECT_EQ(g.sink.Frames().size(), 6u);
  // A change to a format outside the table is refused with the frame.
  kyz_test::EngineLogCapture log;
  auto odd = PcmType(44100, 2);
  EXPECT_LT(g.src.Push(Samples(1764, 0), PX::DATBUF_FLAG_TYPE_CHANGED, odd.get()), 0);
  EXPECT_TRUE(log.Contains("[ERROR] CPCMConv::HandleInFormatChange unsupported input 44100 Hz x 2"));
  EXPECT_EQ(g.conv.CurrentInType()->GetSampleRate(), 8000);
}

// The control thread changes the output format while frames flow; each change lands between frames.
TEST(PcmConv, OutputFormatChangesFromAnotherThreadLandBetweenFrames) {
  Graph g(16000, 2, 16000, 1);
  ASSERT_EQ(g.Build(), 0);
  const Samples in = Tone(16000, 2, 1, 440, 8000);
  std::thread control([&] {
    for (int i = 0; i < 200; ++i) g.conv.SetOutputFormat(16000, 1 + i % 2, 200000);
  });
  for (int i = 0; i < 200; ++i) ASSERT_GE(g.src.Push(in), 0);
  control.join();
  for (const auto& f : g.sink.Frames()) {
    EXPECT_TRUE(f.samples.size() == 320u || f.samples.size() == 640u) << f.samples.size();
  }
  EXPECT_GE(g.sink.Frames().size(), 150u);
}

TEST(PcmConv, FormatChangesWithoutCurrentTypesAreLoggedAndTheFrameStillPasses) {
  kyz_test::EngineLogCapture log;
  CPCMConv conv;
  ASSERT_EQ(conv.StartParser(), 0);
  PX::CDatBuf* buf = nullptr;
  PX::CDatBlk* blk = nullptr;
  ASSERT_EQ(PX::CDatBuf::Create(&buf), 0);
  ASSERT_EQ(PX::CDatBlk::Create(&blk, 640), 0);
  memset(blk->GetData(), 0, 640);
  buf->SetBlk(blk, 0, 640);
  buf->SetFlags(PX::DATBUF_FLAG_TYPE_CHANGED);
  auto t = PcmType(16000, 1);
  buf->SetStrmType(t.get());
  EXPECT_EQ(conv.ProcessInput(0, buf), 0);
  EXPECT_TRUE(log.Contains("[ERROR] CPCMConv::HandleInFormatChange CurrentInType null ptr"));
  EXPECT_EQ(log.Lines().back().level, 2);
  ASSERT_EQ(conv.SetOutputFormat(8000, 1, 200000), 0);
  buf->SetFlags(0);
  EXPECT_EQ(conv.ProcessInput(0, buf), 0);
  EXPECT_TRUE(log.Contains("[ERROR] CPCMConv::HandleOutFormatChange CurrentInType null ptr"));
  EXPECT_EQ(conv.ProcessInput(0, nullptr), PX::kFWErrNullPointer);
  EXPECT_EQ(conv.StopParser(), 0);
  // Stopped, frames are refused.
  EXPECT_LT(conv.ProcessInput(0, buf), 0);
  blk->Release();
  buf->Release();
}

}  // namespace
