// The send and receive halves of the packet path in one toy graph: 20 ms frames of a speech WAV
// (espeak-ng, made 48 kHz by sox) go through the encoder node on real Opus, the packet encoder and
// the packet decoder; libopus itself decodes the frames that come out, and the audio must match
// the input once aligned for the codec's delay.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/parser/topo.h"
#include "engine/stream/pcm_strm_type.h"
#include "engineos/wave_file.h"
#include "nodes/auto_enc.h"
#include "packet/fw_dec.h"
#include "packet/fw_enc.h"
#include "packet/support/packet_toy_nodes.h"
#include "support/command_output.h"
#include "support/engine_log_capture.h"

namespace {

using packet_test::Bytes;
using packet_test::Received;

constexpr int kRate = 48000;
constexpr int kFrameSamples = kRate / 50;
constexpr int kFrame100n = 200000;
constexpr uint64_t kLocalUid = 0x0000AB0000C0FFEEull;
constexpr int kMaxDelaySamples = kFrameSamples;  // Opus delays 48 kHz audio by 312 samples

// The speech, as sox wrote it into a WAV file and the engine's WAV reader reads it back.
std::vector<int16_t> SpeechWav() {
  const std::string spoken = kyz_test::TempPath("packet_graph_espeak.wav");
  const std::string wav = kyz_test::TempPath("packet_graph_speech.wav");
  const std::string cmd =
      "espeak-ng -w '" + spoken +
      "' 'Voice packets travel through the graph, twenty milliseconds at a time.' && sox -D -R '" + spoken +
      "' -r 48000 -b 16 -e signed-integer -c 1 '" + wav + "' 2>/dev/null";
  if (kyz_test::RunCommand(cmd).exitCode != 0) return {};
  std::vector<int16_t> pcm;
  PX::CWaveFile file;
  if (file.OpenRead(wav.c_str()) == 0) {
    std::vector<int16_t> chunk(kFrameSamples);
    for (;;) {
      const int n = file.Read(chunk.data(), kFrameSamples * 2);
      if (n <= 0) break;
      pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + n / 2);
    }
    file.Close();
  }
  std::remove(spoken.c_str());
  std::remove(wav.c_str());
  pcm.resize(pcm.size() - pcm.size() % kFrameSamples);
  return pcm;
}

// The best normalised correlation of out against in over the delays 0 to kMaxDelaySamples, and the
// delay that gives it.
double AlignedCorrelation(const std::vector<int16_t>& in, const std::vector<int16_t>& out, int* delay) {
  double best = -1.0;
  for (int lag = 0; lag <= kMaxDelaySamples; ++lag) {
    const size_t n = std::min(in.size(), out.size() - static_cast<size_t>(lag));
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < n; ++i) {
      const double x = in[i];
      const double y = out[i + static_cast<size_t>(lag)];
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    if (c > best) {
      best = c;
      *delay = lag;
    }
  }
  return best;
}

TEST(PacketGraph, SpeechThroughEncoderPacketiserAndDepacketiserDecodesBackWithLibopus) {
  kyz_test::EngineLogCapture quiet;
  const std::vector<int16_t> speech = SpeechWav();
  ASSERT_GT(speech.size(), static_cast<size_t>(50 * kFrameSamples)) << "espeak-ng and sox make the input";

  PX::CPCMStrmType* pcm = nullptr;
  PX::CPCMStrmType::Create(&pcm, kRate, 1, 16, kFrame100n);
  PX::CRefPtr<PX::CParStrmType> pcmType;
  pcmType.Attach(pcm);
  packet_test::ScriptedSource src(pcmType.get(), kFrameSamples * 2);
  PX::CAutoEnc enc;
  PX::CFWEnc packer;
  PX::CFWDec unpacker;
  packet_test::RecordingSink sink(packet_test::CodedType(4129, kRate, 1).get());
  PX::CTopo topo;
  topo.Init();
  PX::CTopoNode* vs = topo.AddParser(&src);
  PX::CTopoNode* ve = topo.AddParser(&enc);
  PX::CTopoNode* vp = topo.AddParser(&packer);
  PX::CTopoNode* vu = topo.AddParser(&unpacker);
  PX::CTopoNode* vk = topo.AddParser(&sink);
  PX::CParStrmId id(kLocalUid, 0);
  packer.SetInputStrmId(0, &id);
  packer.SetFramePerPacket(3);
  ASSERT_EQ(0, topo.Link(vs, ve, nullptr, 0));
  ASSERT_EQ(0, topo.Link(ve, vp, nullptr, 0));
  ASSERT_EQ(0, topo.Link(vp, vu, nullptr, 0));
  ASSERT_EQ(0, topo.Link(vu, vk, nullptr, 0));
  ASSERT_EQ(0, topo.Start());

  const int frames = static_cast<int>(speech.size() / kFrameSamples);
  for (int k = 0; k < frames; ++k) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(speech.data() + k * kFrameSamples);
    const Bytes bytes(p, p + kFrameSamples * 2);
    ASSERT_GE(src.Push(bytes, 0, static_cast<int64_t>(k + 1) * kFrame100n), 0) << k;
  }
  ASSERT_GE(src.Push({}, PX::DATBUF_FLAG_EOS), 0);
  topo.Stop();

  const std::vector<Received>& got = sink.Got();
  ASSERT_EQ(static_cast<size_t>(frames) + 1, got.size());
  EXPECT_EQ(PX::DATBUF_FLAG_EOS, got.back().flags);
  OpusDecoder* dec = nullptr;
  int err = 0;
  dec = opus_decoder_create(kRate, 1, &err);
  ASSERT_NE(nullptr, dec);
  std::vector<int16_t> decoded;
  std::vector<int16_t> pcmOut(kFrameSamples);
  int packets = 1;
  for (int k = 0; k < frames; ++k) {
    const Received& f = got[static_cast<size_t>(k)];
    EXPECT_EQ(static_cast<int64_t>(k + 1) * kFrame100n, f.ts0) << k;
    EXPECT_EQ(static_cast<uint32_t>(kLocalUid), f.uidLow) << k;
    EXPECT_EQ(0u, f.uidHigh) << "only the low word travels in the header";
    EXPECT_EQ(4129, f.codec) << k;
    EXPECT_EQ(kRate, f.rate) << k;
    EXPECT_EQ(1, f.channels) << k;
    EXPECT_EQ(0x238Cu, f.flags) << k;
    // Frames of one packet share its sequence number; packets are numbered one apart.
    if (k > 0 && f.seq != got[static_cast<size_t>(k) - 1].seq) {
      EXPECT_EQ(static_cast<uint16_t>(got[static_cast<size_t>(k) - 1].seq + 1), f.seq) << k;
      ++packets;
    }
    const int n = opus_decode(dec, f.bytes.data(), static_cast<opus_int32>(f.bytes.size()), pcmOut.data(),
                              kFrameSamples, 0);
    ASSERT_EQ(kFrameSamples, n) << k;
    decoded.insert(decoded.end(), pcmOut.begin(), pcmOut.end());
  }
  opus_decoder_destroy(dec);
  // Three frames a packet, but for the property announcement that flushed the second packet early.
  EXPECT_LE(packets, frames / 3 + 2);
  EXPECT_GE(packets, frames / 3);

  int delay = -1;
  const double c = AlignedCorrelation(speech, decoded, &delay);
  RecordProperty("correlation", std::to_string(c));
  RecordProperty("delay_samples", delay);
  EXPECT_GE(c, 0.9) << "delay " << delay;
  topo.Uninit();
}

}  // namespace
