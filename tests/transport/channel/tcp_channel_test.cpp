#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "foundation/fe/xpfe.h"
#include "support/io_task.h"
#include "support/loopback.h"
#include "transport/channel/bi_tcp_channel.h"
#include "transport/support/channel_fixture.h"

using namespace nskyz::av;
using kyztest::IoTask;
using kyztest::Journal;
using kyztest::JournalSink;

namespace {

const u32 kLoopback = htonl(INADDR_LOOPBACK);

// A TCP channel talking to a Python framed peer.
struct TcpChannelFixture : kyztest::ChannelFixture<CBITCPChannel> {
  explicit TcpChannelFixture(const std::string& mode) : ChannelFixture("framed_tcp_server.py", mode) {}
  bool Connect() {
    io.Run([&] { ch->Connect(kLoopback, peer.port()); });
    return j.WaitCount("connect 1", 1);
  }
};

}  // namespace

TEST(TcpChannel, AddressOrPortZeroFailsAtOnceAndARefusedConnectFails) {
  IoTask io;
  Journal j;
  auto* sink = new JournalSink(j);
  CBIIChannel* ch = nullptr;
  ASSERT_TRUE(io.Run([&] {
    EXPECT_EQ(CBITCPChannel::CreateInstance(nullptr), 0);
    ASSERT_EQ(CBITCPChannel::CreateInstance(&ch), 1);
    ch->SetSink(sink);
    ch->Connect(0, 80);
    ch->Connect(kLoopback, 0);
  }));
  EXPECT_EQ(j.Lines(), (std::vector<std::string>{"connect 0", "connect 0"}));
  uint16_t port = 0;
  close(kyztest::ListenLoopback(port));
  ASSERT_TRUE(io.Run([&] { ch->Connect(kLoopback, port); }));
  ASSERT_TRUE(j.WaitCount("connect 0", 3));
  ASSERT_TRUE(io.Run([&] {
    EXPECT_EQ(ch->NativeSocket(), -1);
    ch->Release();
  }));
  sink->Release();
}

TEST(TcpChannel, StreamIsCutIntoPacketsByTheTwoByteHeadAndEchoesComeBack) {
  TcpChannelFixture f("greet");
  ASSERT_TRUE(f.started);
  ASSERT_TRUE(f.Connect());
  ASSERT_TRUE(f.j.WaitCount("recv 0004aabb", 1));
  const u32 id = f.Send(6, 0x7e, 1, 0, 1);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(f.NextPeerLine(), "got 6 00067e7e7e7e");
  ASSERT_TRUE(f.j.WaitCount("recv 00067e7e7e7e", 1));
  std::vector<std::string> recvs;
  for (const auto& l : f.j.Lines())
    if (l.rfind("recv", 0) == 0) recvs.push_back(l);
  EXPECT_EQ(recvs, (std::vector<std::string>{"recv 0005010203", "recv 0004aabb", "recv 00067e7e7e7e"}));
  long long fd = -1;
  f.io.Run([&] { fd = f.ch->NativeSocket(); });
  EXPECT_GE(fd, 0);
}

TEST(TcpChannel, PacketIsSentTriesTimesAnIntervalApartThenTimesOut) {
  TcpChannelFixture f("quiet");
  ASSERT_TRUE(f.started);
  ASSERT_TRUE(f.Connect());
  const u32 id = f.Send(4, 0x11, 3, 2000, 1);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00041111");  // at once

  // 1.999 s later nothing is due: a marker sent now is the next thing the peer sees.
  f.Tick(1999);
  f.Send(4, 0x22, 1, 0, 0);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00042222");
  f.Tick(1);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00041111");  // second send at 2 s
  f.Tick(2000);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00041111");  // third at 4 s
  f.Tick(1999);
  f.Send(4, 0x33, 1, 0, 0);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00043333");
  EXPECT_EQ(f.j.Count("timeout " + std::to_string(id) + " 0"), 0u);
  f.Tick(1);  // 6 s: tries used up
  ASSERT_TRUE(f.j.WaitCount("timeout " + std::to_string(id) + " 0", 1));
  EXPECT_EQ(f.j.Count("timeout " + std::to_string(id) + " 0"), 1u);
  // The markers (report flag 0) disappeared silently.
  u32 left = 99;
  f.io.Run([&] { left = f.ch->PendingCount(); });
  EXPECT_EQ(left, 0u);
  for (const auto& l : f.j.Lines()) EXPECT_TRUE(l.rfind("timeout", 0) != 0 || l == "timeout 1 0") << l;
}

TEST(TcpChannel, APendingRequestLeavesTheLoopIdleAndItsTimerSendsTheRetry) {
  // Waiting for an answer must not keep asking an always-writable socket for write readiness: the
  // loop would fire on every pass (thousands a second) instead of a few times. The peer has sent
  // a packet it never finishes, as a hostile server may: the half-read packet must not spin either.
  TcpChannelFixture f("truncated");
  ASSERT_TRUE(f.started);
  ASSERT_TRUE(f.Connect());
  f.Send(4, 0x11, 3, 2000, 1);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00041111");
  auto fired = [&] {
    uint64_t n = 0;
    f.io.Run([&] { n = xpfe_fired_passes(f.io.task()->GetOwnFevent()); });
    return n;
  };
  const uint64_t before = fired();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const uint64_t passes = fired() - before;
  EXPECT_LE(passes, 60u) << "the IO loop fired " << passes << " times in 1 s with one request pending";
  // The retry comes from the channel's own 1 s timer once the packet is due: nobody calls OnTimer.
  f.clock.Advance(2000);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00041111");
}

TEST(TcpChannel, ARequestFromAnotherThreadIsWrittenByTheCallThatTakesIt) {
  // No loop pass is spent on it: neither a writable event to write it nor one after it went out.
  TcpChannelFixture f("quiet");
  ASSERT_TRUE(f.started);
  ASSERT_TRUE(f.Connect());
  for (int i = 0; i < 3; ++i) f.io.Run([] {});  // the connect's own writable event has come and gone
  auto fired = [&] {
    uint64_t n = 0;
    f.io.Run([&] { n = xpfe_fired_passes(f.io.task()->GetOwnFevent()); });
    return n;
  };
  for (unsigned char fill : {0x21, 0x22}) {
    const uint64_t before = fired();
    u32 id = 0;
    ASSERT_EQ(f.ch->SendData(kyztest::MakePacket(4, fill), 4, id, 2, 100000, 1), 1);  // this thread
    EXPECT_EQ(f.NextPeerLine(), "got 4 0004" + kyztest::HexBytes(&fill, 1) + kyztest::HexBytes(&fill, 1));
    f.io.Run([] {});
    EXPECT_EQ(fired() - before, 0u) << "fill " << int{fill};
  }
}

TEST(TcpChannel, CancelAfterTheFirstSendStopsEverySendAndReport) {
  TcpChannelFixture f("quiet");
  ASSERT_TRUE(f.started);
  ASSERT_TRUE(f.Connect());
  const u32 id = f.Send(4, 0x11, 3, 2000, 1);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00041111");
  int cancelled = 0, again = 9;
  f.io.Run([&] {
    cancelled = f.ch->CancelSend(id);
    again = f.ch->CancelSend(id);
  });
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(again, 0);
  for (int i = 0; i < 4; ++i) f.Tick(2000);
  f.Send(4, 0x22, 1, 0, 0);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00042222");
  for (const auto& l : f.j.Lines()) EXPECT_NE(l.rfind("timeout", 0), 0u) << l;
  // Ids go on counting across cancellations.
  EXPECT_EQ(f.Send(4, 0x44, 1, 0, 0), 3u);
}

TEST(TcpChannel, ForceAllTimeOutReportsFlaggedPacketsWithItsReasonAndClosesTheConnection) {
  TcpChannelFixture f("quiet");
  ASSERT_TRUE(f.started);
  // Queued while not connected: nothing is sent, every packet stays.
  const u32 a = f.Send(4, 1, 3, 1000, 1);
  const u32 b = f.Send(4, 2, 3, 1000, 0);
  const u32 c = f.Send(4, 3, 3, 1000, 1);
  f.io.Run([&] { f.ch->ForceAllTimeOut(5); });
  EXPECT_EQ(f.j.Lines(), (std::vector<std::string>{"timeout " + std::to_string(a) + " 5",
                                                   "timeout " + std::to_string(c) + " 5"}));
  (void)b;

  ASSERT_TRUE(f.Connect());
  f.Send(4, 9, 3, 1000, 1);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00040909");
  f.io.Run([&] { f.ch->ForceAllTimeOut(255); });
  EXPECT_EQ(f.NextPeerLine(), "eof");
  u32 left = 9;
  f.io.Run([&] { left = f.ch->PendingCount(); });
  EXPECT_EQ(left, 0u);
  for (const auto& l : f.j.Lines()) EXPECT_EQ(l.find(" 255"), std::string::npos) << l;
  // A new Connect opens a new connection.
  ASSERT_TRUE(f.Connect());
}

TEST(TcpChannel, PacketsRefusedUnderBackPressureKeepTheirTry) {
  // One try each, as reliable-UDP datagrams are handed over: under back-pressure the framed socket
  // refuses them, and they must still go out once the peer reads again.
  TcpChannelFixture f("stall");
  ASSERT_TRUE(f.started);
  ASSERT_TRUE(f.Connect());
  // A small send buffer keeps the kernel from absorbing the whole burst.
  f.io.Run([&] {
    const int bytes = 16384;
    setsockopt(static_cast<int>(f.ch->NativeSocket()), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  });
  constexpr int kPackets = 60;
  for (int i = 0; i < kPackets; ++i) f.Send(60000, static_cast<unsigned char>(i), 1, 0, 0);
  // Let the loop try to send while the peer reads nothing.
  for (int i = 0; i < 20; ++i) f.io.Run([] {});
  u32 waiting = 0;
  f.io.Run([&] { waiting = f.ch->PendingCount(); });
  ASSERT_GT(waiting, 0u) << "the peer's window took everything; back-pressure was not reached";
  // A second connection releases the stalled peer.
  const int kick = kyztest::ConnectLoopback(f.peer.port());
  int got = 0;
  while (got < kPackets) {
    const std::string line = f.NextPeerLine();
    ASSERT_EQ(line.rfind("got 60000 ", 0), 0u) << line << " after " << got;
    ++got;
  }
  close(kick);
}
