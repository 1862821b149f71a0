// A remote speaker's return after the jitter node reset (25 empty pulls) meets the format its
// decoder was made for: the node starts that decoder, its play-out buffer and its scratch afresh in
// the memory they hold, instead of making them again on the receive thread. Real Opus frames, so
// the node makes its own decoder; the frames and output buffers are made before counting.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <cstdint>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "nodes/jitter/jitter.h"
#include "nodes/support/jitter_frames.h"
#include "support/alloc/alloc_counter.h"
#include "support/fake_engine_clock.h"

namespace {

using nodes_test::CodedFrame;

constexpr int kRate = 48000;
constexpr int kFrame = kRate / 50;

uint64_t Mine() {
  const long self = kyz_alloc::CurrentTid();
  for (const kyz_alloc::ThreadAllocations& t : kyz_alloc::Snapshot()) {
    if (t.tid == self) return t.count;
  }
  return 0;
}

TEST(JitterReturnAlloc, AStreamsReturnInItsFormatMakesNoDecoderAgain) {
  PyxoLogSetLevel(-1);  // no log line is kept (a capture would allocate for it)
  kyz_test::FakeEngineClock clock;
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  int err = 0;
  OpusEncoder* enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
  ASSERT_NE(nullptr, enc);
  std::vector<PX::CRefPtr<PX::CDatBuf>> frames;
  for (uint16_t seq = 1; seq <= 40; ++seq) {
    std::vector<int16_t> pcm(kFrame);
    for (int i = 0; i < kFrame; ++i) pcm[i] = static_cast<int16_t>(((i + seq * kFrame) % 96) * 200 - 9600);
    std::vector<uint8_t> coded(1500);
    const int n = opus_encode(enc, pcm.data(), kFrame, coded.data(), static_cast<opus_int32>(coded.size()));
    ASSERT_GT(n, 0);
    coded.resize(static_cast<size_t>(n));
    CodedFrame f;
    f.seq = seq;
    f.ts = static_cast<uint32_t>(seq) * kFrame;
    f.payload = coded;
    f.rate = kRate;
    f.captureMs = 1000 + seq * 20u;
    frames.push_back(nodes_test::MakeFrame(f));
  }
  opus_encoder_destroy(enc);
  std::vector<PX::CRefPtr<PX::CDatBuf>> outs;
  for (int i = 0; i < 200; ++i) outs.push_back(nodes_test::MakeOutBuffer());
  size_t out = 0;
  PX::CJitter jitter;
  ASSERT_EQ(0, jitter.StartParser());
  auto pull = [&] {
    const int r = jitter.ProcessOutput(0, outs[out++ % outs.size()].get());
    clock.AdvanceMs(20);
    return r;
  };
  // The first talk spurt sets the node up; everything played, 25 empty pulls reset it.
  for (size_t i = 0; i < 10; ++i) ASSERT_EQ(0, jitter.ProcessInput(0, frames[i].get()));
  for (int i = 0; i < 60 && jitter.GetDecoderRow() >= 0; ++i) pull();
  ASSERT_EQ(-1, jitter.GetDecoderRow()) << "the node reset";
  // The speaker comes back in the same format.
  kyz_alloc::Arm();
  for (size_t i = 10; i < 20; ++i) jitter.ProcessInput(0, frames[i].get());
  for (int i = 0; i < 10; ++i) pull();
  kyz_alloc::Disarm();
  EXPECT_EQ(0u, Mine()) << "allocations at the return";
  EXPECT_GE(jitter.GetDecoderRow(), 0) << "the stream was taken up again";
  jitter.StopParser();
}

}  // namespace
