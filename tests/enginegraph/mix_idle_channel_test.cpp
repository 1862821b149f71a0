// The mixer's channels ask the engine graph's decode channel before they pull: a jitter node with
// nothing to give leaves the channel's gap without a walk up the graph. Two receive graphs, linked
// as the engine graph links its decode channels to the mixer, run one script of real Opus packets
// side by side on one fake clock: in one the mixer's channels have the decode channels as their
// sources, in the other they have none and pull every frame through the graph. Every step must
// give the same mixed frame, the same log lines and the same state in every node: channels that
// stay busy, one that never hears anything, ones that go idle by an end of stream or by running
// dry, are reset, come back with the same or another user (in bursts), switch format, wait for more
// after a lone packet, and a stop and start of the graph between.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/parser/jitter_nack_delegate.h"
#include "engine/parser/rnd_base.h"
#include "engine/parser/topo.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engine/stream/pcm_strm_type.h"
#include "enginegraph/fw_dec_channel.h"
#include "enginegraph/fw_topo.h"
#include "enginegraph/support/graph_fakes.h"
#include "foundation/result/av_result_codes.h"
#include "support/codec_speech.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

constexpr int kChannels = 4;
constexpr int kSteps = 420;

// Pulls 48 kHz stereo from the mixer as the render node does and keeps the last frame.
class MixSink : public PX::CRndBase {
 public:
  MixSink() : CRndBase("MixSink") {}
  int HandleProperty(PX::CPropertyParam*) override { return 0; }
  int GetInputType(int pin, int index, PX::CParStrmType** out) override {
    if (pin != 0 || !out) return PX::kFWErrInvalidArgument;
    *out = nullptr;
    if (index != 0) return PX::kParNoMoreEntries;
    PX::CPCMStrmType* t = nullptr;
    PX::CPCMStrmType::Create(&t, 48000, 2, 16, 200000);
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
    uint8_t* data = nullptr;
    int len = 0;
    buf->GetBuf(&data, &len);
    bytes.assign(data, data + (data ? len : 0));
    flags = buf->GetFlags();
    PX::CParStrmType* t = buf->PeekStrmType();
    typeRate = t ? t->GetDetails()->nSampleRate : 0;
    return PX::kParInputHold;
  }
  int GetInputBufReq(int, PX::ParBufReq_t* req) override {
    *req = {1, 15360, 0};
    return 0;
  }
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

  std::vector<uint8_t> bytes;
  uint32_t flags = 0;
  int typeRate = 0;
};

// The network side's stand-in: pushes coded frames into the jitter nodes, one output each.
class PacketSource : public PX::CParserBase {
 public:
  PacketSource() : CParserBase("PacketSource") {}
  int Push(int pin, PX::CDatBuf* buf) { return GetParserNotify()->NotifyBuffer(pin, buf); }
  int HandleProperty(PX::CPropertyParam*) override { return 0; }
  int GetParserFlags() override { return PX::PARSER_FLAG_SOURCE | PX::PARSER_FLAG_SELF_DRIVEN; }
  int GetInputCount(int* count) override {
    *count = 0;
    return 0;
  }
  int GetOutputCount(int* count) override {
    *count = kChannels;
    return 0;
  }
  int GetInputType(int, int, PX::CParStrmType**) override { return -1; }
  int SetInputType(int, PX::CParStrmType*) override { return -1; }
  int GetOutputType(int, int, PX::CParStrmType** out) override {
    *out = nullptr;
    return PX::kParNoMoreEntries;
  }
  int SetOutputType(int, PX::CParStrmType*) override { return 0; }
  int GetOutputStreamMode(int, int index, int* mode) override {
    *mode = index == 0 ? PX::STREAM_MODE_PUSH : PX::STREAM_MODE_NONE;
    return index == 0 ? 0 : PX::kParNoMoreEntries;
  }
  int SetOutputStreamMode(int, int mode) override {
    return mode == PX::STREAM_MODE_PUSH || mode == PX::STREAM_MODE_NONE ? 0 : -1;
  }
  int ProcessInput(int, PX::CDatBuf*) override { return -1; }
  int ProcessOutput(int, PX::CDatBuf*) override { return -1; }
  int GetInputBufReq(int, PX::ParBufReq_t*) override { return -1; }
  int GetOutputBufReq(int, PX::ParBufReq_t* req) override {
    *req = {1, 512, 0};
    return 0;
  }
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }
};

class Delegate : public PX::IJitterNackDelegate {
 public:
  int JitterUpdateVolume(uint64_t uid) override {
    record << "volume " << uid << ";";
    return 80;
  }
  int JitterBufferEmptyCallBack(uint32_t low, uint32_t high) override {
    record << "empty " << high << ":" << low << ";";
    return 0;
  }
  int UpdateLastDecodedPacketCallBack(uint32_t seq, uint32_t ts, uint32_t low, uint32_t high) override {
    record << "decoded " << seq << " " << ts << " " << high << ":" << low << ";";
    return 0;
  }
  std::ostringstream record;
};

// A decode channel as the mixer's source, counting the pulls it spared.
class CountingSource : public PX::IMixChannelSource {
 public:
  explicit CountingSource(const PX::CFWDecChannel* ch) : m_pChannel(ch) {}
  bool HasNothingToGive() const override {
    const bool nothing = m_pChannel->HasNothingToGive();
    if (nothing) ++spared;
    return nothing;
  }
  mutable int spared = 0;

 private:
  const PX::CFWDecChannel* m_pChannel;
};

// The mixer with kChannels decode channels (jitter and decoder node each), linked in the engine
// graph's order, and a pulling sink.
struct Graph {
  explicit Graph(bool withSources) {
    mix.SetStrmCnt(kChannels);
    mix.EnableMixMute(false);
    topo.Init();
    PX::CTopoNode* m = topo.AddParser(&mix);
    sinkVertex = topo.AddParser(&sink);
    sourceVertex = topo.AddParser(&source);
    EXPECT_EQ(0, topo.Link(m, 0, sinkVertex, 0, nullptr, 0));
    for (int i = 0; i < kChannels; ++i) {
      channels.push_back(std::make_unique<PX::CFWDecChannel>());
      PX::CFWDecChannel* ch = channels.back().get();
      ch->CreateParsers();
      jitterVertex.push_back(topo.AddParser(ch->Jitter()));
      decVertex.push_back(topo.AddParser(ch->AutoDec()));
      EXPECT_EQ(0, topo.Link(decVertex.back(), 0, m, i, nullptr, 0));
      EXPECT_EQ(0, topo.Link(jitterVertex.back(), 0, decVertex.back(), 0, nullptr, 0));
      EXPECT_EQ(0, topo.Link(sourceVertex, i, jitterVertex.back(), 0, nullptr, 0));
      ch->Jitter()->SetNackSink(&delegate);
      sources.push_back(std::make_unique<CountingSource>(ch));
      if (withSources) mix.SetChannelSource(i, sources.back().get());
    }
    mixVertex = m;
    // Their time-outs and buffering tell the delegate.
    channels[2]->Jitter()->EnablePyxoArq(true);
    channels[3]->Jitter()->EnablePyxoArq(true);
  }
  ~Graph() {
    topo.Stop();
    topo.Uninit();
  }
  int Pull() {
    PX::CDatBuf* buf = nullptr;
    EXPECT_EQ(0, sinkVertex->GetInputBuffer(0, &buf));
    sink.bytes.clear();
    sink.flags = 0;
    sink.typeRate = -1;
    const int r = sinkVertex->PullInput(0, buf, true);
    buf->Release();
    return r;
  }
  int Spared() const {
    int n = 0;
    for (const auto& s : sources) n += s->spared;
    return n;
  }

  PX::CMix mix;
  MixSink sink;
  PacketSource source;
  Delegate delegate;
  PX::CTopo topo;
  PX::CTopoNode* sinkVertex = nullptr;
  PX::CTopoNode* sourceVertex = nullptr;
  PX::CTopoNode* mixVertex = nullptr;
  std::vector<std::unique_ptr<PX::CFWDecChannel>> channels;
  std::vector<std::unique_ptr<CountingSource>> sources;
  std::vector<PX::CTopoNode*> jitterVertex;
  std::vector<PX::CTopoNode*> decVertex;
};

int FreeBlocks(const PX::CTopoNode::Link_t* link) {
  if (!link || !link->pBlkAlloc || !link->pBufAlloc) return -1;
  return link->pBlkAlloc->GetRef()->GetFreeCount() * 1000 + link->pBufAlloc->GetRef()->GetFreeCount();
}

// Everything a step may have changed, as text.
std::string StateOf(Graph& g, int pullResult) {
  std::ostringstream s;
  s << "pull " << pullResult << " flags " << g.sink.flags << " type " << g.sink.typeRate << " len "
    << g.sink.bytes.size() << " sum ";
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : g.sink.bytes) h = (h ^ b) * 1099511628211ull;
  s << h << "\nmix " << g.mix.GetMixSampleRate() << "/" << g.mix.GetMixChannels() << " out "
    << g.mix.GetOutSampleRate() << "/" << g.mix.GetOutChannels() << " err " << g.mix.GetError() << "\n";
  for (int i = 0; i < kChannels; ++i) {
    PX::CMixChannel* mc = g.mix.GetChannel(i);
    int rate = 0, ch = 0;
    const int held = mc->GetInputFormat(&rate, &ch);
    s << "channel " << i << " gap " << mc->IsInGap() << " uid " << mc->GetUid() << " in " << rate << "/" << ch
      << " held " << held << " index " << mc->GetIndex() << "\n";
    PX::CJitter* j = g.channels[static_cast<size_t>(i)]->Jitter();
    s << " jitter nothing " << j->HasNothingToGive() << " sbidle " << j->IsSpeechBreakIdle() << " uid "
      << j->GetRemoteUid() << " vol " << j->GetVolume() << " playing " << j->IsPlaying() << " row "
      << j->GetDecoderRow() << " ms " << j->GetCurrentBufferSizeMs() << " peak "
      << j->GetDecMaxVolume_12sNum() << " arq " << j->GetMaxArqDelayMs() << " frames "
      << j->FrameList().Count();
    if (PX::CJbmPcmAdaptiveBuffer* a = j->AdaptiveBuffer()) {
      auto& st = a->Stats();
      s << " apb " << a->IsInitialised() << " " << a->GetFullFrames() << " " << a->GetPendingSamples() << " "
        << st.preemptive_samples() << " " << st.accelerate_samples() << " " << st.expanded_voice_samples()
        << " " << st.expanded_pcm_samples() << " " << st.discarded_samples() << " " << st.lost_samples();
    }
    PX::CAutoDec* d = g.channels[static_cast<size_t>(i)]->AutoDec();
    s << "\n dec row " << d->GetSelectedRow() << " err " << d->GetError() << " codec "
      << d->GetCodecDecodeError() << " in " << (d->CurrentInType() ? d->CurrentInType()->GetSampleRate() : 0)
      << " out " << (d->CurrentOutType() ? d->CurrentOutType()->GetSampleRate() : 0) << "\n pools "
      << FreeBlocks(g.mixVertex->GetInputLink(i)) << " "
      << FreeBlocks(g.decVertex[static_cast<size_t>(i)]->GetInputLink(0)) << "\n";
  }
  s << "delegate " << g.delegate.record.str() << "\n";
  return s.str();
}

// The log lines since the last call, with addresses masked (each graph has its own nodes).
std::string TakeLines(kyz_test::EngineLogCapture& log) {
  static const std::regex address("(0x)+[0-9a-fA-F]+");
  std::string out;
  for (const auto& l : log.Lines())
    out += std::to_string(l.level) + " " + std::regex_replace(l.text, address, "@") + "\n";
  log.Clear();
  return out;
}

struct Packets {
  std::vector<std::vector<uint8_t>> at16k;  // 16 kHz mono
  std::vector<std::vector<uint8_t>> at48k;  // 48 kHz mono
};

std::vector<std::vector<uint8_t>> Encode(int rate) {
  const kyz_test::Pcm speech = kyz_test::Speech(rate, 1);
  std::vector<std::vector<uint8_t>> out;
  int err = 0;
  OpusEncoder* e = opus_encoder_create(rate, 1, OPUS_APPLICATION_VOIP, &err);
  if (!e) return out;
  opus_encoder_ctl(e, OPUS_SET_BITRATE(24000));
  const int frame = rate / 50;
  for (size_t at = 0; at + static_cast<size_t>(frame) <= speech.size(); at += static_cast<size_t>(frame)) {
    uint8_t coded[400];
    const int n = opus_encode(e, &speech[at], frame, coded, sizeof coded);
    out.emplace_back(coded, coded + (n > 0 ? n : 0));
  }
  opus_encoder_destroy(e);
  return out;
}

// A coded frame as the packet decoder node hands it to the jitter node.
PX::CRefPtr<PX::CDatBuf> CodedFrame(const std::vector<uint8_t>& payload, int rate, uint16_t seq,
                                    uint64_t uid) {
  PX::CDatBuf* raw = nullptr;
  PX::CDatBuf::Create(&raw);
  PX::CRefPtr<PX::CDatBuf> buf;
  buf.Attach(raw);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, static_cast<int>(payload.size()));
  std::copy(payload.begin(), payload.end(), blk->GetData());
  buf->SetBlk(blk, 0, static_cast<int>(payload.size()));
  blk->Release();
  PX::CParStrmType* type = nullptr;
  PX::CParStrmType::CreateAudio(&type, 4129, rate, 1, 16, 200000, 24000);
  buf->SetStrmType(type);
  type->Release();
  const uint32_t ts = static_cast<uint32_t>(seq) * static_cast<uint32_t>(rate / 50);
  buf->SetFlags(0x238C);
  buf->SetUID(static_cast<uint32_t>(uid >> 32), static_cast<uint32_t>(uid));
  buf->SetFramenum(1, seq);
  buf->SetEncTS(ts);
  buf->SetTS0(static_cast<int64_t>(ts) * 10000000 / rate);
  return buf;
}

PX::CRefPtr<PX::CDatBuf> EndOfStream(uint64_t uid) {
  PX::CDatBuf* raw = nullptr;
  PX::CDatBuf::Create(&raw);
  PX::CRefPtr<PX::CDatBuf> buf;
  buf.Attach(raw);
  buf->SetFlags(PX::DATBUF_FLAG_EOS);
  buf->SetUID(static_cast<uint32_t>(uid >> 32), static_cast<uint32_t>(uid));
  return buf;
}

// What a channel hears at a step: a packet of a user at a rate, an end of stream, or nothing.
struct Arrival {
  uint64_t uid = 0;
  int rate = 0;  // 0: nothing; -1: end of stream
  int packets = 1;
};

Arrival ScriptFor(int channel, int k) {
  const uint64_t a = 0x100000001ull, b = 0x200000002ull, c = 0x300000003ull, d = 0x400000004ull,
                 e = 0x500000005ull;
  switch (channel) {
    case 0:  // busy throughout, now and then two packets in one step
      return k < 380 ? Arrival{a, 16000, k % 50 == 7 ? 2 : 1} : Arrival{};
    case 1:  // idle, busy, an end of stream, idle, another user, dry, back at 48 kHz
      if (k >= 40 && k < 120) return {b, 16000};
      if (k == 120) return {b, -1};
      if (k >= 200 && k < 250) return {c, 16000};
      if (k >= 330 && k < 370) return {c, 48000};
      return {};
    case 2:  // busy, dry (a time-out), the same user again in bursts, an end of stream
      if (k >= 10 && k < 80) return {d, 16000};
      if (k >= 150 && k < 220 && k % 3 == 0) return {d, 16000, 3};
      if (k == 220) return {d, -1};
      return {};
    default:  // one lone packet late on: it waits for more, plays, and runs dry
      return k == 300 ? Arrival{e, 16000} : Arrival{};
  }
}

TEST(MixIdleChannel, PullsSparedForIdleChannelsLeaveEveryResultAndStateAsTheFullPull) {
  kyz_test::EngineLogCapture log;
  kyz_test::FakeEngineClock clock;
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  Packets packets{Encode(16000), Encode(48000)};
  ASSERT_GT(packets.at16k.size(), 100u) << "espeak-ng and sox make the speech";
  ASSERT_GT(packets.at48k.size(), 100u);

  Graph spared(true);
  Graph full(false);
  ASSERT_EQ(0, spared.topo.Start());
  ASSERT_EQ(0, full.topo.Start());
  log.Clear();
  uint16_t seq[kChannels] = {};
  int checked = 0;
  int loud = 0;
  for (int k = 0; k < kSteps; ++k) {
    SCOPED_TRACE("step " + std::to_string(k));
    // The inputs of the step, the same into both graphs.
    std::vector<std::pair<int, PX::CRefPtr<PX::CDatBuf>>> in;
    for (int i = 0; i < kChannels; ++i) {
      const Arrival arr = ScriptFor(i, k);
      if (arr.rate == -1) {
        in.emplace_back(i, EndOfStream(arr.uid));
        seq[i] = 0;
      }
      if (arr.rate <= 0) continue;
      for (int c = 0; c < arr.packets; ++c) {
        const auto& list = arr.rate == 16000 ? packets.at16k : packets.at48k;
        ++seq[i];
        in.emplace_back(i, CodedFrame(list[seq[i] % list.size()], arr.rate, seq[i], arr.uid));
      }
    }
    std::string states[2];
    std::string lines[2];
    Graph* graphs[2] = {&spared, &full};
    for (int w = 0; w < 2; ++w) {
      Graph& g = *graphs[w];
      if (k == 160) {  // the engine's jitter reset: a busy, an idle and a dry channel
        for (int i : {0, 1, 3}) g.channels[static_cast<size_t>(i)]->Jitter()->Reset();
      }
      if (k == 270) {  // the graph stops and starts again
        g.topo.Stop();
        g.topo.Start();
      }
      for (auto& [i, buf] : in) {
        PX::CRefPtr<PX::CDatBuf> copy;
        PX::CDatBuf* raw = nullptr;
        PX::CDatBuf::Create(&raw);
        copy.Attach(raw);
        buf->CopyTo(copy.get());
        g.source.Push(i, copy.get());
      }
      const int r = g.Pull();
      if (k % 10 == 5) {  // the speech-break detector's read
        for (auto& ch : g.channels) {
          PX::STSB_JitterStat st{};
          PX::St_SB_PlcNum plc{};
          int ms = 0;
          ch->Jitter()->ReadSpeechBreak(&st, &plc, &ms, true);
          g.delegate.record << "sb " << st.nLongBreakCount << " " << st.nUid << " " << st.nPeakLevel << " "
                            << st.nPlcRunCount << " " << st.nPlcBlockCount << " " << st.nBitRate << " "
                            << plc.nBurstCount << " " << plc.nConcealed10ms << " " << ms << ";";
        }
      }
      states[w] = StateOf(g, r);
      lines[w] = TakeLines(log);
    }
    ASSERT_EQ(states[1], states[0]);
    ASSERT_EQ(lines[1], lines[0]);
    ++checked;
    int peak = 0;
    for (size_t b = 0; b + 1 < spared.sink.bytes.size(); b += 2) {
      const int v = static_cast<int16_t>(spared.sink.bytes[b] | spared.sink.bytes[b + 1] << 8);
      peak = std::max(peak, std::abs(v));
    }
    if (peak > 1000) ++loud;
    clock.AdvanceMs(20);
  }
  EXPECT_EQ(kSteps, checked);
  EXPECT_GT(loud, kSteps / 2) << "the mix carries the speech";
  // The script ran through what it is about: frames were mixed, users came and went, and most
  // idle pulls were spared.
  EXPECT_EQ(0, full.Spared());
  EXPECT_GT(spared.Spared(), kSteps);
  EXPECT_NE(std::string::npos, full.delegate.record.str().find("empty 4:4"));
}

// The engine graph gives every mixer channel its decode channel as the source.
TEST(MixIdleChannel, EngineGraphMakesEachDecodeChannelItsMixerChannelsSource) {
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  ASSERT_EQ(0, PX::CPYXOEngineStat::GetInstance()->setRecvMixStrmCnt(5));
  {
    kyz_test::GraphFakes fakes;
    PX::CFWTopo g(0);
    ASSERT_EQ(0, g.Init());
    ASSERT_EQ(5, g.GetDecChannelCount());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g.GetDecChannel(i), g.GetMix()->GetChannel(i)->GetSource()) << i;
  }
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
}

}  // namespace
