// The jitter and decoder nodes with real Opus. First the jitter node alone on a scripted arrival
// table (reordered, duplicated and lost packets) of libopus packets, against libopus decoding the
// same packets in order; then a receive chain in a graph of the stream framework, linked as the
// engine graph links it: speech made by espeak-ng goes through the encoder node, the packet encoder
// (three frames a packet) and the packet decoder into the jitter node and out of the decoder node,
// pulled 20 ms at a time. Both run on a clock the test moves.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/parser/rnd_base.h"
#include "engine/parser/topo.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engine/stream/pcm_strm_type.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/auto_dec.h"
#include "nodes/auto_enc.h"
#include "nodes/jitter/jitter.h"
#include "nodes/support/jitter_frames.h"
#include "nodes/support/pcm_toy_nodes.h"
#include "packet/fw_dec.h"
#include "packet/fw_enc.h"
#include "support/codec_speech.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using nodes_test::CodedFrame;
using nodes_test::MakeFrame;
using nodes_test::MakeOutBuffer;
using nodes_test::RecordingDelegate;
using nodes_test::SamplesOf;

constexpr int kRate = 48000;
constexpr int kFrame = kRate / 50;

// The normalised correlation of win samples of out at start with in at start - lag, taking every
// step-th sample.
double CorrelationAt(const std::vector<int16_t>& in, const std::vector<int16_t>& out, size_t start, int lag,
                     size_t win, size_t step) {
  const long from = static_cast<long>(start) - lag;
  if (from < 0 || static_cast<size_t>(from) + win > in.size()) return -2;
  double xy = 0, xx = 0, yy = 0;
  for (size_t i = 0; i < win; i += step) {
    const double x = in[static_cast<size_t>(from) + i];
    const double y = out[start + i];
    xy += x * y;
    xx += x * x;
    yy += y * y;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : -2;
}

// Over windows of 100 ms of out that carry speech, the best normalised correlation with in. Time
// scaling moves out against in, so the lag is searched over +-maxLag samples for the first window
// and followed from window to window after that. The median over the windows.
double MedianWindowCorrelation(const std::vector<int16_t>& in, const std::vector<int16_t>& out, int maxLag) {
  const size_t win = kRate / 10;
  const int follow = kRate / 20;
  std::vector<double> scores;
  bool found = false;
  int lag = 0;
  for (size_t start = static_cast<size_t>(maxLag); start + win <= out.size(); start += win) {
    double energy = 0;
    for (size_t i = 0; i < win; ++i) energy += static_cast<double>(out[start + i]) * out[start + i];
    if (energy / win < 1000.0 * 1000.0) continue;  // quiet: pauses between words
    const int lo = found ? lag - follow : -maxLag;
    const int hi = found ? lag + follow : maxLag;
    double best = -2;
    int coarse = lo;
    for (int l = lo; l <= hi; l += 4) {
      const double c = CorrelationAt(in, out, start, l, win, 4);
      if (c > best) {
        best = c;
        coarse = l;
      }
    }
    best = -2;
    for (int l = coarse - 4; l <= coarse + 4; ++l) {
      const double c = CorrelationAt(in, out, start, l, win, 1);
      if (c > best) {
        best = c;
        lag = l;
      }
    }
    found = true;
    scores.push_back(best);
  }
  if (scores.empty()) return -1;
  std::sort(scores.begin(), scores.end());
  return scores[scores.size() / 2];
}

std::vector<std::vector<uint8_t>> OpusPackets(const std::vector<int16_t>& pcm) {
  int err = 0;
  OpusEncoder* enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
  EXPECT_NE(nullptr, enc);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(40000));
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> buf(1500);
  for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) {
    const int n = opus_encode(enc, pcm.data() + at, kFrame, buf.data(), static_cast<opus_int32>(buf.size()));
    EXPECT_GT(n, 0);
    packets.emplace_back(buf.begin(), buf.begin() + n);
  }
  opus_encoder_destroy(enc);
  return packets;
}

TEST(JitterWithOpus, ReorderedDuplicatedAndLostPacketsPlayAsLibopusDecodesThem) {
  kyz_test::EngineLogCapture quiet;
  kyz_test::FakeEngineClock clock;
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  const std::vector<int16_t> speech = kyz_test::Speech(kRate, 1);
  ASSERT_GT(speech.size(), static_cast<size_t>(2 * kRate)) << "espeak-ng and sox make the speech";
  const std::vector<std::vector<uint8_t>> packets = OpusPackets(speech);
  const int n = static_cast<int>(packets.size());
  const int lost = n / 2;

  // The reference: libopus decoding the packets in order, concealing the lost one.
  int err = 0;
  OpusDecoder* ref = opus_decoder_create(kRate, 1, &err);
  std::vector<int16_t> reference;
  std::vector<int16_t> frame(kFrame);
  for (int k = 0; k < n; ++k) {
    const int got = k == lost
                        ? opus_decode(ref, nullptr, 0, frame.data(), kFrame, 0)
                        : opus_decode(ref, packets[k].data(), static_cast<opus_int32>(packets[k].size()),
                                      frame.data(), kFrame, 0);
    ASSERT_EQ(kFrame, got);
    reference.insert(reference.end(), frame.begin(), frame.end());
  }
  opus_decoder_destroy(ref);

  // Arrivals, one slot per 20 ms: packet pairs swapped now and then, a duplicate, the loss.
  std::vector<int> order;
  for (int k = 0; k < n; ++k) order.push_back(k);
  for (int k = 10; k + 1 < n; k += 37) std::swap(order[k], order[k + 1]);
  PX::CJitter jitter;
  RecordingDelegate delegate;
  jitter.SetNackSink(&delegate);
  ASSERT_EQ(0, jitter.StartParser());
  std::vector<int16_t> out;
  auto send = [&](int k) {
    CodedFrame f;
    f.seq = static_cast<uint16_t>(k + 1);
    f.ts = static_cast<uint32_t>((k + 1) * kFrame);
    f.rate = kRate;
    f.payload = packets[k];
    ASSERT_EQ(0, jitter.ProcessInput(0, MakeFrame(f).get()));
  };
  for (int slot = 0; slot < n + 20; ++slot) {
    if (slot < n && order[slot] != lost) send(order[slot]);
    if (slot == 30) send(order[29]);  // a duplicate
    PX::CRefPtr<PX::CDatBuf> b = MakeOutBuffer();
    if (jitter.ProcessOutput(0, b.get()) == 0) {
      const std::vector<int16_t> s = SamplesOf(b.get());
      out.insert(out.end(), s.begin(), s.end());
    }
    clock.AdvanceMs(20);
  }
  jitter.StopParser();
  // Everything played (and then concealment until the 25th empty pull), within a few frames of time
  // scaling, and it sounds like the reference.
  EXPECT_GE(out.size(), reference.size() - 5 * kFrame);
  EXPECT_LE(out.size(), reference.size() + 25 * kFrame);
  const double c = MedianWindowCorrelation(reference, out, kRate / 5);
  RecordProperty("median_window_correlation", std::to_string(c));
  EXPECT_GT(c, 0.99) << "the same decoder on the same packets: the same audio, moved by time scaling";
}

// A render stand-in that pulls: it offers 48 kHz mono PCM in pull mode and keeps what it is given.
class PullSink : public PX::CRndBase {
 public:
  PullSink() : CRndBase("PullSink") {}
  int GetInputType(int pin, int index, PX::CParStrmType** out) override {
    if (pin != 0 || !out) return PX::kFWErrInvalidArgument;
    *out = nullptr;
    if (index != 0) return PX::kParNoMoreEntries;
    PX::CPCMStrmType* t = nullptr;
    PX::CPCMStrmType::Create(&t, kRate, 1, 16, 200000);
    *out = t;
    return 0;
  }
  int SetInputType(int, PX::CParStrmType*) override { return 0; }
  int GetInputStreamMode(int pin, int index, int* mode) override {
    if (pin != 0 || !mode) return PX::kFWErrInvalidArgument;
    if (index != 0) return PX::kParNoMoreEntries;
    *mode = PX::STREAM_MODE_PULL;
    return 0;
  }
  int SetInputStreamMode(int, int mode) override {
    return mode == PX::STREAM_MODE_PULL || mode == PX::STREAM_MODE_NONE ? 0 : -1;
  }
  int ProcessInput(int, PX::CDatBuf* buf) override {
    const std::vector<int16_t> s = SamplesOf(buf);
    samples.insert(samples.end(), s.begin(), s.end());
    uint32_t hi = 0, lo = 0;
    buf->GetUID(&hi, &lo);
    uidLow = lo;
    return PX::kParInputHold;
  }
  int GetInputBufReq(int, PX::ParBufReq_t* req) override {
    *req = {1, 3840, 0};
    return 0;
  }
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

  std::vector<int16_t> samples;
  uint32_t uidLow = 0;
};

TEST(ReceiveChain, SpeechThroughEncoderPacketsJitterAndDecoderNodes) {
  kyz_test::EngineLogCapture quiet;
  kyz_test::FakeEngineClock clock;
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  const std::vector<int16_t> speech = kyz_test::Speech(kRate, 1);
  ASSERT_GT(speech.size(), static_cast<size_t>(2 * kRate));

  nodes_test::PcmPushSource src(kRate, 1);
  PX::CAutoEnc enc;
  PX::CFWEnc packer;
  PX::CFWDec unpacker;
  PX::CJitter jitter;
  PX::CAutoDec dec;
  PullSink sink;
  RecordingDelegate delegate;
  jitter.SetNackSink(&delegate);
  PX::CTopo topo;
  topo.Init();
  PX::CTopoNode* vs = topo.AddParser(&src);
  PX::CTopoNode* ve = topo.AddParser(&enc);
  PX::CTopoNode* vp = topo.AddParser(&packer);
  PX::CTopoNode* vu = topo.AddParser(&unpacker);
  PX::CTopoNode* vj = topo.AddParser(&jitter);
  PX::CTopoNode* vd = topo.AddParser(&dec);
  PX::CTopoNode* vk = topo.AddParser(&sink);
  PX::CParStrmId id(0x55AA, 0);
  packer.SetInputStrmId(0, &id);
  packer.SetFramePerPacket(3);
  // In the engine graph's order: the decoder node to the mixer, the jitter node to the decoder node,
  // the send path from its source on, then the packets into the channel and on to the jitter node.
  ASSERT_EQ(0, topo.Link(vd, vk, nullptr, 0));
  ASSERT_EQ(0, topo.Link(vj, vd, nullptr, 0));
  ASSERT_EQ(0, topo.Link(vs, ve, nullptr, 0));
  ASSERT_EQ(0, topo.Link(ve, vp, nullptr, 0));
  ASSERT_EQ(0, topo.Link(vp, vu, nullptr, 0));
  ASSERT_EQ(0, topo.Link(vu, vj, nullptr, 0));
  EXPECT_EQ(0, dec.GetSelectedRow());
  ASSERT_EQ(0, topo.Start());

  const int frames = static_cast<int>(speech.size() / kFrame);
  int played = 0;
  for (int k = 0; k < frames + 20; ++k) {
    if (k < frames) {
      const std::vector<int16_t> f(speech.begin() + k * kFrame, speech.begin() + (k + 1) * kFrame);
      ASSERT_GE(src.Push(f), 0) << k;
    }
    PX::CDatBuf* buf = nullptr;
    ASSERT_EQ(0, vk->GetInputBuffer(0, &buf));
    if (vk->PullInput(0, buf, true) == 0) ++played;
    buf->Release();
    clock.AdvanceMs(20);
  }
  const uint32_t lostSamples = jitter.AdaptiveBuffer()->Stats().lost_samples();
  topo.Stop();
  topo.Uninit();
  // Every frame, then concealment while the 20 pulls after the end run dry.
  EXPECT_GE(played, frames - 5);
  EXPECT_LE(played, frames + 20);
  EXPECT_EQ(0x55AAu, sink.uidLow) << "the sender's id reaches the mixer";
  const double c = MedianWindowCorrelation(speech, sink.samples, kRate / 5);
  RecordProperty("median_window_correlation", std::to_string(c));
  EXPECT_GT(c, 0.95);
  EXPECT_EQ(0u, lostSamples) << "the frames of a packet follow each other without gaps";
}

}  // namespace
