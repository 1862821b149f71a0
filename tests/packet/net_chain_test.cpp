// Three users' send chains (WAV frames, encoder node on real Opus, packet encoder, FEC encoder,
// network send node) and one receive chain (network receive node, demultiplexer with a sink per
// channel), each pushed by threads of its own. A network sink stands in for the room between them:
// it relays every packet of its user to the receive node as that user, through a seeded table of
// loss, duplication and reordering. Each user's packets must arrive on a channel of their own, in
// the order the relay delivered them (ends of stream stay with the demultiplexer), and hold every
// audio packet not lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/parser/topo.h"
#include "engine/stream/pcm_strm_type.h"
#include "engineos/wave_file.h"
#include "nodes/auto_enc.h"
#include "packet/dmx/dmx.h"
#include "packet/fec/fec_enc_parser.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/fw_enc.h"
#include "packet/net/net_sink.h"
#include "packet/net/net_src.h"
#include "packet/support/fec_packets.h"
#include "packet/support/net_test_sinks.h"
#include "support/command_output.h"
#include "support/engine_log_capture.h"
#include "support/sox_wav.h"
#include "support/speech.h"

namespace {

using packet_test::Bytes;
using packet_test::Received;

constexpr int kRate = 48000;
constexpr int kFrameSamples = kRate / 50;
constexpr int kFrames = 60;  // 1.2 s a user
constexpr int kUsers = 3;
constexpr uint32_t kSeed = 0x40C4A1;
constexpr uint32_t kHigh = 0x77;

// The 20 ms frames of a WAV file that sox wrote from sentence k, read back by the engine's reader.
std::vector<Bytes> WavFrames(int k) {
  const std::vector<int16_t>& speech = kyz_test::SpokenSentence(k, kRate);
  const std::string path = kyz_test::TempPath("net_chain_" + std::to_string(k) + ".wav");
  std::vector<Bytes> frames;
  if (!kyz_test::MakeWav(path, speech, kRate, 1)) return frames;
  PX::CWaveFile file;
  if (file.OpenRead(path.c_str()) == 0) {
    Bytes frame(kFrameSamples * 2);
    while (static_cast<int>(frames.size()) < kFrames &&
           file.Read(frame.data(), static_cast<int>(frame.size())) == static_cast<int>(frame.size()))
      frames.push_back(frame);
    file.Close();
  }
  std::remove(path.c_str());
  return frames;
}

// The room between one user's send node and the receive node: for each packet the seeded table says
// deliver, drop, deliver twice, or hold it back behind the next one.
class LossyRelay : public PX::CNetworkSink {
 public:
  LossyRelay(PX::CNetSrc* dst, uint32_t low, uint32_t seed) : m_pDst(dst), m_nLow(low), m_rng(seed) {}
  int SendNetPacket(const unsigned char* data, int length, int /*sequence*/, unsigned /*timeMs*/) override {
    std::lock_guard<std::mutex> hold(m_mu);
    const Bytes p(data, data + length);
    const unsigned roll = m_rng() % 100;
    if (roll < 5) {
      m_vDropped.push_back(p);
    } else if (roll < 10) {
      Deliver(p);
      Deliver(p);
    } else if (roll < 20 && m_vHeld.empty()) {
      m_vHeld = p;
      return 0;
    } else {
      Deliver(p);
    }
    if (!m_vHeld.empty() && roll >= 20) {
      Deliver(m_vHeld);
      m_vHeld.clear();
    }
    return 0;
  }
  void Flush() {
    std::lock_guard<std::mutex> hold(m_mu);
    if (!m_vHeld.empty()) Deliver(m_vHeld);
    m_vHeld.clear();
  }
  std::vector<Bytes> Delivered() {
    std::lock_guard<std::mutex> hold(m_mu);
    return m_vDelivered;
  }
  std::vector<Bytes> Dropped() {
    std::lock_guard<std::mutex> hold(m_mu);
    return m_vDropped;
  }

 private:
  void Deliver(const Bytes& p) {
    m_vDelivered.push_back(p);
    m_pDst->Receive(p.data(), static_cast<int>(p.size()), m_nLow, kHigh, nullptr, 0, 0);
  }

  PX::CNetSrc* m_pDst;
  uint32_t m_nLow;
  std::mutex m_mu;  // the send thread calls in; the test reads after it stopped
  std::mt19937 m_rng;
  Bytes m_vHeld;
  std::vector<Bytes> m_vDelivered;
  std::vector<Bytes> m_vDropped;
};

// One user's send graph.
struct SendChain {
  SendChain(uint32_t low, PX::CNetworkSink* sink, PX::CParStrmType* pcm)
      : src(pcm, kFrameSamples * 2), id(low, 0) {
    topo.Init();
    PX::CTopoNode* vs = topo.AddParser(&src);
    PX::CTopoNode* ve = topo.AddParser(&enc);
    PX::CTopoNode* vp = topo.AddParser(&packer);
    PX::CTopoNode* vf = topo.AddParser(&fec);
    PX::CTopoNode* vn = topo.AddParser(&net);
    packer.SetInputStrmId(0, &id);
    fec.SetRSPacketRedundance(4, 2, false);
    net.SetSink(sink);
    ok = topo.Link(vs, ve, nullptr, 0) == 0 && topo.Link(ve, vp, nullptr, 0) == 0 &&
         topo.Link(vp, vf, nullptr, 0) == 0 && topo.Link(vf, vn, nullptr, 0) == 0 && topo.Start() == 0;
  }
  ~SendChain() {
    topo.Stop();
    topo.Uninit();
  }

  packet_test::ScriptedSource src;
  PX::CAutoEnc enc;
  PX::CFWEnc packer;
  PX::CFECEncParser fec;
  PX::CNetSink net;
  PX::CParStrmId id;
  PX::CTopo topo;
  bool ok = false;
};

// Packets as "type:sequence", to compare lists readably.
std::vector<std::string> Names(const std::vector<Bytes>& packets) {
  std::vector<std::string> names;
  for (const Bytes& p : packets) {
    pyxo_fmt_info_t info;
    const bool ok = packet_test::Parse(p, &info) == 0;
    names.push_back(ok ? std::to_string(info.type) + ":" + std::to_string(info.seq) : "bad");
  }
  return names;
}

// The packets of a list that are not ends of stream (the demultiplexer keeps those to itself).
std::vector<Bytes> WithoutEos(const std::vector<Bytes>& packets) {
  std::vector<Bytes> out;
  for (const Bytes& p : packets) {
    pyxo_fmt_info_t info;
    if (packet_test::Parse(p, &info) == 0 && pyxo_fmt_is_eos(&info) == 1) continue;
    out.push_back(p);
  }
  return out;
}

// The audio packets (type 0) of a list, by sequence number.
std::vector<int> AudioSeqs(const std::vector<Bytes>& packets) {
  std::vector<int> seqs;
  for (const Bytes& p : packets) {
    pyxo_fmt_info_t info;
    if (packet_test::Parse(p, &info) == 0 && info.type == 0) seqs.push_back(info.seq);
  }
  return seqs;
}

TEST(NetChain, ThreeUsersThroughALossyRoomReachTheirOwnChannelsInOrder) {
  kyz_test::EngineLogCapture quiet;
  PX::CPCMStrmType* pcmRaw = nullptr;
  PX::CPCMStrmType::Create(&pcmRaw, kRate, 1, 16, 200000);
  PX::CRefPtr<PX::CParStrmType> pcm;
  pcm.Attach(pcmRaw);

  // The receive graph.
  PX::CNetSrc netSrc;
  PX::CDmx dmx;
  std::vector<std::unique_ptr<packet_test::GatedRecordingSink>> channels;
  PX::CTopo rx;
  rx.Init();
  PX::CTopoNode* vsrc = rx.AddParser(&netSrc);
  PX::CTopoNode* vdmx = rx.AddParser(&dmx);
  ASSERT_EQ(0, rx.Link(vsrc, vdmx, nullptr, 0));
  for (int i = 0; i < PX::CDmx::kDefaultChannels; ++i) {
    channels.emplace_back(new packet_test::GatedRecordingSink());
    ASSERT_EQ(0, rx.Link(vdmx, i, rx.AddParser(channels.back().get()), 0, nullptr, 0));
  }
  ASSERT_EQ(0, rx.Start());

  std::vector<std::vector<Bytes>> frames;
  std::vector<std::unique_ptr<LossyRelay>> relays;
  std::vector<std::unique_ptr<SendChain>> chains;
  for (int u = 0; u < kUsers; ++u) {
    frames.push_back(WavFrames(u));
    ASSERT_EQ(static_cast<size_t>(kFrames), frames.back().size())
        << "espeak-ng and sox make user " << u << "'s WAV";
    relays.emplace_back(
        new LossyRelay(&netSrc, static_cast<uint32_t>(0x100 + u), kSeed + static_cast<uint32_t>(u)));
    chains.emplace_back(new SendChain(static_cast<uint32_t>(0x100 + u), relays.back().get(), pcm.get()));
    ASSERT_TRUE(chains.back()->ok) << u;
  }
  // Each user's capture thread.
  std::vector<std::thread> capture;
  for (int u = 0; u < kUsers; ++u) {
    capture.emplace_back([&, u] {
      for (int k = 0; k < kFrames; ++k)
        chains[static_cast<size_t>(u)]->src.Push(frames[static_cast<size_t>(u)][static_cast<size_t>(k)], 0,
                                                 static_cast<int64_t>(k + 1) * 200000);
      chains[static_cast<size_t>(u)]->src.Push({}, PX::DATBUF_FLAG_EOS);
    });
  }
  for (std::thread& t : capture) t.join();
  for (auto& c : chains) {
    ASSERT_TRUE(packet_test::WaitFor([&] { return c->net.GetQueueCount() == 0; }));
    c->topo.Stop();
  }
  size_t delivered = 0;
  for (auto& r : relays) {
    r->Flush();
    delivered += r->Delivered().size();
  }
  ASSERT_TRUE(packet_test::WaitFor([&] { return netSrc.GetReceivedCount() == delivered; }));
  rx.Stop();

  std::set<int> used;
  size_t drops = 0;
  size_t duplicates = 0;
  for (int u = 0; u < kUsers; ++u) {
    // An end of stream on a user's own channel only shortens its time-out; it is not passed on.
    const std::vector<Bytes> sent = WithoutEos(relays[static_cast<size_t>(u)]->Delivered());
    ASSERT_FALSE(sent.empty());
    // The channel that holds the user's packets holds nothing else.
    int channel = -1;
    std::vector<Bytes> got;
    for (int i = 0; i < static_cast<int>(channels.size()) && channel < 0; ++i) {
      std::vector<Bytes> packets;
      for (const Received& r : channels[static_cast<size_t>(i)]->Got()) {
        if (r.flags & PX::DATBUF_FLAG_EOS) continue;
        packets.push_back(r.bytes);
        EXPECT_EQ(kHigh, r.uidHigh);
        if (r.uidLow == static_cast<uint32_t>(0x100 + u)) channel = i;
      }
      if (channel == i) got = packets;
    }
    ASSERT_GE(channel, 0) << "user " << u;
    EXPECT_TRUE(used.insert(channel).second) << "a channel of its own";
    EXPECT_EQ(Names(sent), Names(got)) << "user " << u << ": every delivered packet, in the relay's order";
    EXPECT_TRUE(sent == got) << "user " << u << ": byte for byte";
    // Every audio packet the table did not drop came through; numbers run 1, 2, 3, ... as sent.
    std::vector<int> seqs = AudioSeqs(got);
    std::sort(seqs.begin(), seqs.end());
    seqs.erase(std::unique(seqs.begin(), seqs.end()), seqs.end());
    std::vector<int> lost = AudioSeqs(relays[static_cast<size_t>(u)]->Dropped());
    std::vector<int> all = seqs;
    all.insert(all.end(), lost.begin(), lost.end());
    std::sort(all.begin(), all.end());
    ASSERT_FALSE(all.empty());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(static_cast<int>(i) + 1, all[i]) << "user " << u;
    drops += lost.size();
    duplicates += AudioSeqs(got).size() - seqs.size();
  }
  EXPECT_GT(drops, 0u) << "the table lost packets";
  EXPECT_GT(duplicates, 0u) << "and repeated some";
}

}  // namespace
