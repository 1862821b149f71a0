// The network receive node ahead of a recording sink, on an engine clock the test moves: packets
// taken only while started, cut to the buffer, stamped with arrival time, user id and receive
// number; the injected ends of stream; the switch that drops received audio; the idle push; the
// status text and the 2 s cap of the receive queue.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/parser/topo.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "packet/net/net_src.h"
#include "packet/support/fec_packets.h"
#include "packet/support/net_test_sinks.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"
#include "support/hex.h"

namespace {

using packet_test::AudioPacket;
using packet_test::Bytes;
using packet_test::Received;
using packet_test::WaitFor;

constexpr int64_t kWallMs = 1700000000000LL;  // the fake clock's wall time

// A receive node and its sink in a graph of their own.
struct SrcGraph {
  SrcGraph() {
    topo.Init();
    PX::CTopoNode* vs = topo.AddParser(&src);
    PX::CTopoNode* vk = topo.AddParser(&sink);
    EXPECT_EQ(0, topo.Link(vs, vk, nullptr, 0));
  }
  ~SrcGraph() {
    sink.OpenGate();
    topo.Stop();
    topo.Uninit();
  }
  int Start() { return topo.Start(); }

  PX::CNetSrc src;
  packet_test::GatedRecordingSink sink;
  PX::CTopo topo;
};

class NetSrcTest : public ::testing::Test {
 protected:
  void TearDown() override { PX::CPYXOEngineStat::GetInstance()->SetRecvNetStream(true); }
  kyz_test::EngineLogCapture log;
  kyz_test::FakeEngineClock clock;
};

TEST_F(NetSrcTest, PacketsBeforeStartAreDroppedWithALogLine) {
  SrcGraph g;
  const Bytes p = AudioPacket(1, 30);
  EXPECT_EQ(0, g.src.Receive(p.data(), static_cast<int>(p.size()), 7, 0));
  EXPECT_EQ(0, g.src.Receive(p.data(), static_cast<int>(p.size())));
  EXPECT_EQ(2u, log.Matching("Not Started CNetSrc::Receive will throw data").size());
  EXPECT_EQ(0u, g.src.GetQueueCount());
}

TEST_F(NetSrcTest, UserPacketsAreStampedAndCutToTheBuffer) {
  SrcGraph g;
  ASSERT_EQ(0, g.Start());
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  const uint64_t uid = (uint64_t{0x22} << 32) | 0x11;
  stat->addDeleteDecChannel(3, true, uid);
  stat->onReportDecodeDelay(0);
  stat->onReportJitterJBBufferMs(uid, 120);
  Bytes big(7000, 0x5A);
  int delay = -1;
  ASSERT_EQ(0, g.src.Receive(big.data(), static_cast<int>(big.size()), 0x11, 0x22, &delay, 777, 9));
  EXPECT_EQ(120, delay) << "the user's playout delay";
  stat->addDeleteDecChannel(3, false, uid);
  const Bytes small = AudioPacket(2, 20);
  ASSERT_EQ(0, g.src.Receive(small.data(), static_cast<int>(small.size()), 0x11, 0x22, &delay, 0));
  EXPECT_EQ(0, delay) << "no channel holds the user";
  ASSERT_TRUE(WaitFor([&] { return g.sink.Got().size() == 2; }));
  const std::vector<Received> got = g.sink.Got();
  EXPECT_EQ(static_cast<size_t>(PX::CNetSrc::kOutputBufBytes), got[0].bytes.size())
      << "7000 bytes cut to 6250";
  EXPECT_EQ(PX::CNetSrc::kFlagsUid, got[0].flags);
  EXPECT_EQ(0x22u, got[0].uidHigh);
  EXPECT_EQ(0x11u, got[0].uidLow);
  EXPECT_EQ(777, got[0].ts2);
  EXPECT_EQ(9u, got[0].udtSeq);
  EXPECT_EQ(kWallMs * 10000, got[0].ts1);
  EXPECT_EQ(static_cast<uint64_t>(kWallMs), got[0].arrivalTs);
  EXPECT_EQ(got[0].key + 1, got[1].key);
  EXPECT_EQ(small, got[1].bytes);
  EXPECT_TRUE(log.Contains("[Info][NetSrc] Receive Frist Packet"));
}

TEST_F(NetSrcTest, InjectedEndsOfStreamCarryTheirUserAsTheTransportSender) {
  SrcGraph g;
  ASSERT_EQ(0, g.Start());
  ASSERT_EQ(0, g.src.ReceiveEOS(5));
  ASSERT_EQ(0, g.src.ReceiveEOS(0x44, 0x33));
  ASSERT_TRUE(WaitFor([&] { return g.sink.Got().size() == 2; }));
  const std::vector<Received> got = g.sink.Got();
  EXPECT_EQ(kyztest::Hex("10 03 41 00 00 00 05 04 00 00 00 01 00"), got[0].bytes);
  EXPECT_EQ(PX::CNetSrc::kFlagsEosSource, got[0].flags);
  EXPECT_EQ(0u, got[0].uidHigh);
  EXPECT_EQ(5u, got[0].uidLow);
  EXPECT_EQ(kyztest::Hex("10 03 40 04 00 00 00 01 00"), got[1].bytes);
  EXPECT_EQ(PX::CNetSrc::kFlagsEosUid, got[1].flags);
  EXPECT_EQ(0x33u, got[1].uidHigh);
  EXPECT_EQ(0x44u, got[1].uidLow);
}

TEST_F(NetSrcTest, UnwantedNetworkAudioDropsOnlyPacketsOfUsers) {
  SrcGraph g;
  ASSERT_EQ(0, g.Start());
  PX::CPYXOEngineStat::GetInstance()->SetRecvNetStream(false);
  const Bytes p = AudioPacket(3, 30);
  EXPECT_EQ(0, g.src.Receive(p.data(), static_cast<int>(p.size()), 1, 2));
  EXPECT_EQ(0, g.src.Receive(p.data(), static_cast<int>(p.size())));
  ASSERT_TRUE(WaitFor([&] { return g.sink.Got().size() == 1; }));
  EXPECT_EQ(PX::CNetSrc::kFlagsNoUid, g.sink.Got()[0].flags) << "the one without user id went through";
}

TEST_F(NetSrcTest, PausedEngineDropsUserPackets) {
  SrcGraph g;
  ASSERT_EQ(0, g.Start());
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::CreateInstance();
  observer->Pause();
  const Bytes p = AudioPacket(3, 30);
  EXPECT_EQ(0, g.src.Receive(p.data(), static_cast<int>(p.size()), 1, 2));
  EXPECT_EQ(0u, g.src.GetQueueCount());
  observer->Resume();
  PX::CPYXODataObserver::DestroyInstance();
}

TEST_F(NetSrcTest, QuietNetworkPushesAnEmptyCallAndKeepsRunning) {
  SrcGraph g;
  EXPECT_EQ(8000, PX::CNetSrc::kIdleTimeoutMs);
  g.src.SetIdleTimeoutMs(5);
  ASSERT_EQ(0, g.Start());
  ASSERT_TRUE(WaitFor([&] { return g.sink.NullCalls() >= 2; }));
  EXPECT_TRUE(log.Contains("[CNetSrc] Waiting data timeout."));
  const Bytes p = AudioPacket(4, 30);
  g.src.Receive(p.data(), static_cast<int>(p.size()), 1, 2);
  ASSERT_TRUE(WaitFor([&] { return g.sink.Got().size() == 1; }));
  g.topo.Stop();
  EXPECT_TRUE(log.Contains("[CNetSrc] Count of timeout -- "));
  EXPECT_TRUE(log.Contains("[CNetSrc] End of Recevie,Revevie 1 packets"));
}

TEST_F(NetSrcTest, ReceiveNumbersRunOnAcrossNodes) {
  SrcGraph a;
  SrcGraph b;
  ASSERT_EQ(0, a.Start());
  ASSERT_EQ(0, b.Start());
  const Bytes p = AudioPacket(5, 30);
  a.src.Receive(p.data(), static_cast<int>(p.size()), 1, 0);
  b.src.Receive(p.data(), static_cast<int>(p.size()), 1, 0);
  a.src.Receive(p.data(), static_cast<int>(p.size()), 1, 0);
  ASSERT_TRUE(WaitFor([&] { return a.sink.Got().size() == 2 && b.sink.Got().size() == 1; }));
  const uint32_t k = a.sink.Got()[0].key;
  EXPECT_EQ(k + 1, b.sink.Got()[0].key);
  EXPECT_EQ(k + 2, a.sink.Got()[1].key);
}

TEST_F(NetSrcTest, StatusTextCountsTheCycle) {
  SrcGraph g;
  ASSERT_EQ(0, g.Start());
  g.src.GetTips();
  const Bytes p = AudioPacket(6, 30);
  for (int i = 0; i < 4; ++i) g.src.Receive(p.data(), static_cast<int>(p.size()), 1, 0);
  ASSERT_TRUE(WaitFor([&] { return g.src.GetReceivedCount() == 4; }));
  clock.AdvanceMs(300);
  EXPECT_EQ(std::string("NetRecv : TotalAudCnt: 4      Last(300 ms)Cycle: 4    \n"), g.src.GetTips());
  EXPECT_EQ(std::string("NetRecv : TotalAudCnt: 4      Last(0 ms)Cycle: 0    \n"), g.src.GetTips());
}

TEST_F(NetSrcTest, StalledGraphKeepsTwoSecondsOfArrivals) {
  SrcGraph g;
  ASSERT_EQ(0, g.Start());
  g.sink.CloseGate();
  const Bytes p = AudioPacket(7, 30);
  g.src.Receive(p.data(), static_cast<int>(p.size()), 1, 0);
  ASSERT_TRUE(WaitFor([&] { return g.sink.Entered() == 1; })) << "the receive thread holds the first";
  for (int k = 1; k <= 30; ++k) {
    clock.AdvanceMs(100);
    g.src.Receive(p.data(), static_cast<int>(p.size()), 1, 0);
  }
  EXPECT_EQ(9u, g.src.GetDroppedCount()) << "those more than 2 s older than the newest";
  EXPECT_EQ(21u, g.src.GetQueueCount());
  EXPECT_TRUE(log.Contains("Receive queue past 2 s"));
  g.sink.OpenGate();
  ASSERT_TRUE(WaitFor([&] { return g.sink.Got().size() == 22; }));
  const std::vector<Received> got = g.sink.Got();
  EXPECT_EQ(kWallMs * 10000 + 1000 * 10000, got[1].ts1) << "the oldest kept arrived at +1 s";
}

}  // namespace
