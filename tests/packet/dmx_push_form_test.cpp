// The demultiplexer pushes only its channels with something pending. Its former form took a buffer
// for every push pin after each packet and asked the pin for output; that loop is kept here verbatim
// as the oracle. Two graphs, one per form, take the same varied packet sequences (several users, more
// users than channels, ends of stream, undecodable packets, the idle call, long silences) and must
// leave the same trace: every emitted buffer and every event, in order, and the same statistics.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/parser/topo.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "packet/dmx/dmx.h"
#include "packet/support/fec_packets.h"
#include "packet/support/packet_toy_nodes.h"
#include "packet/support/trace_events.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using packet_test::AudioPacket;
using packet_test::Bytes;
using packet_test::Trace;
using packet_test::TraceEvents;
using packet_test::TraceSink;

constexpr int64_t kBaseMs = 1700000000000LL;
constexpr uint32_t kHigh = 10;

// The former form: the vertex's generic push loop over every output pin after an input it accepts.
class EveryPinDmx : public PX::CDmx {
 public:
  int GetParserFlags() override { return PX::PARSER_FLAG_SELF_DRIVEN; }  // the loop below pushes
  int SetParserNotify(PX::CParserNotify* notify) override {
    m_pVertex = notify;
    return CDmx::SetParserNotify(nullptr);  // the new form's own push stays off
  }
  int SetOutputStreamMode(int pin, int mode) override {
    const int r = CDmx::SetOutputStreamMode(pin, mode);
    if (pin >= 0 && pin < kMaxChannels) m_aMode[pin] = r == 0 ? mode : PX::STREAM_MODE_NONE;
    return r;
  }
  int ProcessInput(int pin, PX::CDatBuf* buf) override {
    const int r = CDmx::ProcessInput(pin, buf);
    if (r < 0 || r == PX::kParInputHold) return r;
    ProcessPushOutputs();
    return r;
  }

 private:
  static constexpr int kMaxRounds = 1024;
  // Verbatim from the vertex (its link's mode and pools read through the vertex's buffer call).
  int ProcessPushOutputs() {
    int r = 0;
    int outputs = 0;
    GetOutputCount(&outputs);
    for (int i = 0; i < outputs; ++i) {
      if (m_aMode[i] != PX::STREAM_MODE_PUSH) continue;
      for (int round = 0;; ++round) {
        if (round == kMaxRounds) {
          r = -1;
          break;
        }
        PX::CDatBuf* buf = nullptr;
        if (m_pVertex->GetOutputBuffer(i, &buf) != 0) {
          if (buf) buf->Release();
          break;
        }
        const int q = ProcessOutput(i, buf);
        if (q < 0 || q == PX::kParOutputNeedInput) {
          r = q;
        } else {
          r = m_pVertex->NotifyBuffer(i, buf) | r;
        }
        buf->Release();
        if (q != PX::kParOutputMore) break;
      }
    }
    return r;
  }

  PX::CParserNotify* m_pVertex = nullptr;
  int m_aMode[kMaxChannels] = {};
};

// A received buffer as its flags, length and time stamps.
std::string BufferLine(int channel, PX::CDatBuf* buf) {
  return "ch" + std::to_string(channel) + ":" + std::to_string(buf->GetFlags()) + ":" +
         std::to_string(buf->GetLen()) + ":" + std::to_string(buf->GetTS0()) + ":" +
         std::to_string(buf->GetTS1());
}

// A source, a demultiplexer of either form with channels sinks (the last pin left unlinked).
struct Graph {
  Graph(std::unique_ptr<PX::CDmx> d, int channels, int linked)
      : src(packet_test::PacketStreamType().get(), 2560), dmx(std::move(d)), events(&trace) {
    topo.Init();
    dmx->SetStrmCnt(channels);
    dmx->SetRRStatNotify(&events);
    PX::CTopoNode* vs = topo.AddParser(&src);
    PX::CTopoNode* vd = topo.AddParser(dmx.get());
    ok = topo.Link(vs, vd, nullptr, 0) == 0;
    for (int i = 0; i < linked; ++i) {
      sinks.emplace_back(new TraceSink(i, &trace, &BufferLine));
      ok = ok && topo.Link(vd, i, topo.AddParser(sinks.back().get()), 0, nullptr, 0) == 0;
    }
    topo.SetNotify(&events);
    ok = ok && topo.Start() == 0;
  }
  ~Graph() {
    topo.Stop();
    topo.Uninit();
  }
  Trace trace;
  packet_test::ScriptedSource src;
  std::unique_ptr<PX::CDmx> dmx;
  TraceEvents events;
  std::vector<std::unique_ptr<TraceSink>> sinks;
  PX::CTopo topo;
  bool ok = false;
};

std::string Stat(PX::CDmx& dmx) {
  PX::DmxStat_t st;
  dmx.GetStat(&st);
  std::string out = std::to_string(st.nErrPkt) + "," + std::to_string(st.nOutOfCh) + "," +
                    std::to_string(st.nPreempt) + "," + std::to_string(st.nPurge) + "," +
                    std::to_string(st.nIdleCh) + "," + std::to_string(dmx.GetCurChannel());
  for (const auto& ch : st.ch) out += "," + std::to_string(ch.uid) + ":" + std::to_string(ch.state);
  for (int ms : st.nLevelMs) out += "," + std::to_string(ms);
  return out;
}

TEST(DmxPushForm, PendingChannelsOnlyMatchesThePushOfEveryPin) {
  kyz_test::EngineLogCapture quiet;
  kyz_test::FakeEngineClock clock{kBaseMs * 1000};
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  PX::CPYXOEngineStat::GetInstance()->onReportTargetJitterMs((uint64_t{kHigh} << 32) | 3, 120);
  struct Shape {
    int channels;
    int linked;
    int users;
  };
  for (const Shape shape : {Shape{6, 6, 4}, Shape{3, 3, 7}, Shape{6, 5, 9}, Shape{1, 1, 3}}) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE("channels " + std::to_string(shape.channels) + " users " + std::to_string(shape.users) +
                   " seed " + std::to_string(seed));
      Graph now(std::make_unique<PX::CDmx>(), shape.channels, shape.linked);
      Graph before(std::make_unique<EveryPinDmx>(), shape.channels, shape.linked);
      ASSERT_TRUE(now.ok && before.ok);
      std::mt19937 rng(seed);
      int64_t ms = 0;
      uint16_t seq = 0;
      size_t emitted = 0;
      for (int step = 0; step < 400; ++step) {
        const uint32_t kind = rng() % 100;
        ms += kind < 3 ? 5000 + rng() % 4000 : rng() % (kind < 20 ? 1200 : 60);
        clock.SetWallUs((kBaseMs + ms) * 1000);
        const uint32_t user = 1 + rng() % static_cast<uint32_t>(shape.users);
        ++seq;
        for (Graph* g : {&now, &before}) {
          g->trace.clear();
          if (kind < 8) {
            g->src.NotifyBuffer(0, nullptr);
            continue;
          }
          Bytes bytes = AudioPacket(seq, 20, static_cast<uint32_t>(ms), user);
          uint32_t flags = 0x2308;
          if (kind < 16) bytes = packet_test::EosPacket(0x03, user, static_cast<uint32_t>(ms));
          if (kind == 16) bytes = Bytes{0xF3};
          if (kind == 17) flags = 0x8;  // no transport sender
          const int64_t at = (kBaseMs + ms) * 10000;
          g->src.Push(bytes, flags, seq, [at, user](PX::CDatBuf* b) {
            b->SetTS1(at);
            b->SetUID(kHigh, user);
          });
        }
        ASSERT_EQ(before.trace, now.trace) << "step " << step << " at " << ms << " ms";
        ASSERT_EQ(Stat(*before.dmx), Stat(*now.dmx)) << "step " << step;
        emitted += now.trace.size();
      }
      EXPECT_GT(emitted, 100u) << "the sequence reached the channels";
    }
  }
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
}

}  // namespace
