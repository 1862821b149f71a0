// The receive demultiplexer with six channels, each linked to a sink, fed by a scripted source on an
// engine clock the test moves. One scenario runs as a table: every step is a packet (or the receive
// thread's empty call) at a time, and the trace it leaves: engine events 3000, receiver-report
// listener calls 3002 and what each channel emits, in the order they happen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/parser/topo.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "foundation/result/av_result_codes.h"
#include "packet/dmx/dmx.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/support/fec_packets.h"
#include "packet/support/packet_toy_nodes.h"
#include "packet/support/trace_events.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using packet_test::AudioPacket;
using packet_test::Bytes;

constexpr int64_t kBaseMs = 1700000000000LL;  // the fake clock's wall time
constexpr uint32_t kHigh = 10;                // every user's high id word

using packet_test::Trace;
using packet_test::TraceEvents;
using packet_test::TraceSink;

// A received buffer as an end of stream (with or without bytes) or a packet with its time stamp.
std::string BufferLine(int channel, PX::CDatBuf* buf) {
  const std::string ch = "ch" + std::to_string(channel);
  if (buf->GetFlags() & PX::DATBUF_FLAG_EOS) return ch + ":eos" + (buf->GetLen() == 0 ? "" : "+bytes");
  return ch + ":pkt" + std::to_string(buf->GetTS0());
}

uint64_t Uid(uint32_t low) { return (uint64_t{kHigh} << 32) | low; }

class DmxGraph : public ::testing::Test {
 protected:
  static constexpr int kChannels = 6;

  DmxGraph() : src(packet_test::PacketStreamType().get(), 2560), events(&trace) {}
  void SetUp() override {
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
    topo.Init();
    dmx.SetRRStatNotify(&events);
    PX::CTopoNode* vs = topo.AddParser(&src);
    PX::CTopoNode* vd = topo.AddParser(&dmx);
    ASSERT_EQ(0, topo.Link(vs, vd, nullptr, 0));
    for (int i = 0; i < kChannels; ++i) {
      sinks.emplace_back(new TraceSink(i, &trace, &BufferLine));
      ASSERT_EQ(0, topo.Link(vd, i, topo.AddParser(sinks.back().get()), 0, nullptr, 0));
    }
    topo.SetNotify(&events);
    ASSERT_EQ(0, topo.Start());
  }
  void TearDown() override {
    topo.Stop();
    topo.Uninit();
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  }
  void At(int64_t ms) { clock.SetWallUs((kBaseMs + ms) * 1000); }
  // A packet of the user (low id word) sent at ms.
  void Packet(int64_t ms, uint32_t user, uint16_t seq, bool eos = false) {
    At(ms);
    Bytes bytes = AudioPacket(seq, 20, static_cast<uint32_t>(ms), user);
    if (eos) bytes = packet_test::EosPacket(0x03, user, static_cast<uint32_t>(ms));  // no sequence number
    src.Push(bytes, 0x2308, seq, [ms, user](PX::CDatBuf* b) {
      b->SetTS1((kBaseMs + ms) * 10000);
      b->SetUID(kHigh, user);
    });
  }
  // The receive thread's call after a quiet spell, at ms.
  void Idle(int64_t ms) {
    At(ms);
    src.NotifyBuffer(0, nullptr);
  }

  kyz_test::EngineLogCapture log;
  kyz_test::FakeEngineClock clock{kBaseMs * 1000};
  Trace trace;
  packet_test::ScriptedSource src;
  PX::CDmx dmx;
  TraceEvents events;
  std::vector<std::unique_ptr<TraceSink>> sinks;
  PX::CTopo topo;
};

struct Step {
  int64_t ms;
  uint32_t user;  // 0: the receive thread's empty call
  uint16_t seq;
  bool eos;
  Trace want;
};

TEST_F(DmxGraph, SixUsersTakeoverPurgeReturnAndReleaseAfterEndOfStream) {
  PX::CPYXOEngineStat::GetInstance()->onReportTargetJitterMs(Uid(4), 100);
  const std::vector<Step> steps = {
      // The first packet: its channel emits an end of stream and the packet, every other one an end of
      // stream.
      {0,
       1,
       1,
       false,
       {"ev3000:1:1", "ch0:eos", "ch0:pkt1", "ch1:eos", "ch2:eos", "ch3:eos", "ch4:eos", "ch5:eos"}},
      {20, 2, 1, false, {"ev3000:2:1", "ch1:pkt1"}},
      {40, 3, 1, false, {"ev3000:3:1", "ch2:pkt1"}},
      {60, 4, 1, false, {"ev3000:4:1", "ch3:pkt1"}},
      {80, 5, 1, false, {"ev3000:5:1", "ch4:pkt1"}},
      {100, 6, 1, false, {"ev3000:6:1", "ch5:pkt1"}},
      {200, 7, 1, false, {}},  // every channel heard within a second: dropped
      {1000, 2, 2, false, {"ch1:pkt2"}},
      {1000, 3, 2, false, {"ch2:pkt2"}},
      {1000, 4, 2, false, {"ch3:pkt2"}},
      {1000, 5, 2, false, {"ch4:pkt2"}},
      {1000, 6, 2, false, {"ch5:pkt2"}},
      {1000, 7, 2, false, {}},  // user 1 silent exactly 1 s: still dropped
      // Silent just over a second: user 7 takes over user 1's channel, end of stream first.
      {1001, 7, 3, false, {"ev3000:1:0", "rr3002:1:10", "ev3000:7:1", "ch0:eos", "ch0:pkt3"}},
      {1001, 1, 2, true, {}},  // an end of stream of a user without a channel goes nowhere
      // 5 s of silence: users 2 to 6 lose their channels, whose decode channels get an end of stream.
      {6001,
       0,
       0,
       false,
       {"ev3000:2:0", "rr3002:2:10", "ev3000:3:0", "rr3002:3:10", "ev3000:4:0", "rr3002:4:10", "ev3000:5:0",
        "rr3002:5:10", "ev3000:6:0", "rr3002:6:10", "ch1:eos", "ch2:eos", "ch3:eos", "ch4:eos", "ch5:eos"}},
      // 8 s of total silence: the receive thread's empty call purges the last active channel.
      {9001, 0, 0, false, {"ev3000:7:0", "rr3002:7:10", "ch0:eos"}},
      // No free channel left: a returning user gets its own idle channel back, without another end of stream.
      {9500, 3, 3, false, {"ev3000:3:1", "ch2:pkt3"}},
      {10000, 4, 3, false, {"ev3000:4:1", "ch3:pkt3"}},
      // User 4 ends its stream with a target delay of 100 ms: released 300 ms after its last packet.
      {10020, 4, 4, true, {}},
      {10300, 0, 0, false, {}},
      {10301, 0, 0, false, {"ev3000:4:0", "rr3002:4:10", "ch3:eos"}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    trace.clear();
    if (s.user == 0) {
      Idle(s.ms);
    } else {
      Packet(s.ms, s.user, s.seq, s.eos);
    }
    EXPECT_EQ(s.want, trace) << "step " << i << " at " << s.ms << " ms";
  }
  PX::DmxStat_t st;
  ASSERT_EQ(0, dmx.GetStat(&st));
  EXPECT_EQ(2, st.nOutOfCh);
  EXPECT_EQ(1, st.nPreempt);
  EXPECT_EQ(7, st.nPurge);
  EXPECT_EQ(5, st.nIdleCh);
  EXPECT_EQ(0, st.nErrPkt);
  EXPECT_EQ(Uid(3), st.ch[2].uid);
  EXPECT_EQ(PX::CDmxCh::kActive, st.ch[2].state);
  EXPECT_EQ(PX::CDmxCh::kIdle, st.ch[3].state);
  EXPECT_EQ(Uid(4), st.ch[3].uid) << "an idle channel keeps its user id";
  EXPECT_EQ(-1, dmx.GetCurChannel()) << "the last packet was an end of stream";
  EXPECT_TRUE(log.Contains("SetDelayResetEOSTime, 4700"));
  EXPECT_TRUE(log.Contains("PurgeChannels ,DelayEOSTime: 4700"));
  EXPECT_TRUE(log.Contains(" Dmx -- Channel Changed [" + std::to_string(Uid(7)) + "] [Enter]"));
}

TEST_F(DmxGraph, EndOfStreamClearsTheUsersSendingFlagUntilANewerPacket) {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  Packet(0, 1, 1);
  EXPECT_TRUE(stat->IsDecChannelSending(Uid(1)));
  Packet(20, 1, 2, true);
  EXPECT_FALSE(stat->IsDecChannelSending(Uid(1)));
  EXPECT_EQ(20u, stat->getAudioLastEOSTimestamp(1, kHigh));
  EXPECT_TRUE(log.Contains("EOS packet, Ts: 20, Sn: 65535."));
  Packet(10, 1, 3);
  EXPECT_FALSE(stat->IsDecChannelSending(Uid(1))) << "an older time stamp";
  Packet(40, 1, 4);
  EXPECT_TRUE(stat->IsDecChannelSending(Uid(1)));
}

TEST_F(DmxGraph, PacketsWithoutTheTransportSenderOrUnreadableAreDropped) {
  const Bytes p = AudioPacket(1, 20, 0, 0x2222);
  // The header claims source id 0x2222, but the transport named no sender.
  src.Push(p, 0x8, 1, [](PX::CDatBuf* b) { b->SetTS1(kBaseMs * 10000); });
  src.Push(Bytes{0xF3}, 0x2308, 2, [](PX::CDatBuf* b) { b->SetUID(kHigh, 1); });
  EXPECT_TRUE(trace.empty());
  PX::DmxStat_t st;
  dmx.GetStat(&st);
  EXPECT_EQ(2, st.nErrPkt);
  EXPECT_EQ(PX::CDmxCh::kFree, st.ch[0].state);
  EXPECT_TRUE(log.Contains("Packet without the transport's sender id dropped, source id 8738"));
}

TEST_F(DmxGraph, OccupancyLevelsAccumulateTheTimeSpentAtEach) {
  // Started at 0 ms with six idle channels: level 19 - 6 = 13.
  Packet(250, 1, 1);  // five idle: level 14
  Packet(400, 2, 1);  // four idle: level 15
  PX::DmxStat_t st;
  dmx.GetStat(&st);
  EXPECT_EQ(250, st.nLevelMs[13]);
  EXPECT_EQ(150, st.nLevelMs[14]);
  EXPECT_EQ(0, st.nLevelMs[15]) << "the current level is booked when it is left";
  EXPECT_EQ(4, st.nIdleCh);
}

TEST(Dmx, EndOfStreamOfAnUnknownUserAnswersSixAndOthersFive) {
  kyz_test::EngineLogCapture quiet;
  PX::CDmx dmx;
  dmx.StartParser();
  Bytes eos = {0x10, 0x03, 0x40, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00};
  PX::CRefPtr<PX::CDatBuf> b = packet_test::BufferOf(eos);
  b->SetFlags(0x308);
  b->SetUID(0, 9);
  EXPECT_EQ(6, dmx.ProcessInput(0, b.get()));
  PX::CRefPtr<PX::CDatBuf> a = packet_test::BufferOf(AudioPacket(1, 10));
  a->SetFlags(0x2308);
  a->SetUID(0, 9);
  EXPECT_EQ(5, dmx.ProcessInput(0, a.get()));
  EXPECT_EQ(0, dmx.GetCurChannel());
  EXPECT_EQ(5, dmx.ProcessInput(0, b.get())) << "its own channel: released later";
  EXPECT_EQ(-1, dmx.GetCurChannel());
  EXPECT_EQ(PX::kFWErrInvalidArgument, dmx.ProcessInput(1, a.get()));
  int n = 0;
  dmx.GetOutputCount(&n);
  EXPECT_EQ(6, n);
  EXPECT_EQ(0, dmx.SetStrmCnt(20));
  dmx.GetOutputCount(&n);
  EXPECT_EQ(20, n);
  EXPECT_EQ(-1, dmx.SetStrmCnt(22)) << "more channels than a vertex has pins";
  dmx.StopParser();
}

}  // namespace
