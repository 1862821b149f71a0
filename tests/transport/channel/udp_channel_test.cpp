#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "foundation/net/xpsocket.h"
#include "support/io_task.h"
#include "transport/channel/bi_udp_channel.h"
#include "transport/support/channel_fixture.h"

using namespace nskyz::av;
using kyztest::IoTask;
using kyztest::Journal;
using kyztest::JournalSink;
using kyztest::MakePacket;

namespace {

const u32 kLoopback = htonl(INADDR_LOOPBACK);

struct UdpChannelFixture : kyztest::ChannelFixture<CBIUDPChannel> {
  explicit UdpChannelFixture(const std::string& mode = "echo") : ChannelFixture("udp_peer.py", mode) {}
  void Connect() {
    io.Run([&] { ch->Connect(kLoopback, peer.port()); });
  }
  uint16_t LocalPort() {
    uint16_t port = 0;
    io.Run([&] { xpsocket_getsockname(ch->NativeSocket(), nullptr, &port); });
    return port;
  }
  // The channel's descriptor number now names /dev/null, so the send fails with ENOTSOCK. Both happen
  // in one task call, before the loop could notice the broken descriptor by itself.
  void BreakAndSend(unsigned char fill, u32 tries, u32 interval) {
    io.Run([&] {
      const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
      dup2(devnull, static_cast<int>(ch->NativeSocket()));
      close(devnull);
      u32 id = 0;
      ch->SendData(MakePacket(4, fill), 4, id, tries, interval, 0);
    });
  }
};

}  // namespace

TEST(UdpChannel, PacketsQueuedBeforeTheBindGoOutOnceItArrivesAndRepliesComeBack) {
  UdpChannelFixture f;
  ASSERT_TRUE(f.started);
  EXPECT_EQ(f.Send(5, 0x41, 1, 0, 0), 1u);
  EXPECT_EQ(f.Send(5, 0x42, 1, 0, 0), 2u);
  f.Connect();
  EXPECT_EQ(f.j.Lines().front(), "connect 1");
  EXPECT_EQ(f.NextPeerLine(), "got 5 0005414141");
  EXPECT_EQ(f.NextPeerLine(), "got 5 0005424242");
  ASSERT_TRUE(f.j.WaitCount("recv 0005424242", 1));
  EXPECT_EQ(f.j.Count("recv 0005414141"), 1u);
}

TEST(UdpChannel, ZeroAddressOrPortFailsTheConnect) {
  UdpChannelFixture f;
  f.io.Run([&] {
    f.ch->Connect(0, 9);
    f.ch->Connect(kLoopback, 0);
  });
  EXPECT_EQ(f.j.Lines(), (std::vector<std::string>{"connect 0", "connect 0"}));
  long long fd = 0;
  f.io.Run([&] { fd = f.ch->NativeSocket(); });
  EXPECT_EQ(fd, -1);
}

TEST(UdpChannel, PacketIsSentAgainEachIntervalAndTimesOutAfterItsTries) {
  UdpChannelFixture f("quiet");
  ASSERT_TRUE(f.started);
  f.Connect();
  const u32 id = f.Send(4, 0x11, 2, 3000, 1);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00041111");
  f.Tick(2999);
  f.Send(4, 0x22, 1, 0, 0);  // a marker: nothing was due before it
  EXPECT_EQ(f.NextPeerLine(), "got 4 00042222");
  f.Tick(1);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00041111");
  f.Tick(2999);
  EXPECT_EQ(f.j.Count("timeout " + std::to_string(id) + " 0"), 0u);
  f.Tick(1);
  EXPECT_EQ(f.j.Count("timeout " + std::to_string(id) + " 0"), 1u);
  u32 left = 9;
  f.io.Run([&] { left = f.ch->PendingCount(); });
  EXPECT_EQ(left, 0u);
}

TEST(UdpChannel, DatagramsFromAForeignSourceAreDropped) {
  UdpChannelFixture f;
  ASSERT_TRUE(f.started);
  f.Connect();
  const uint16_t local = f.LocalPort();
  ASSERT_NE(local, 0);
  const int foreign = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = kLoopback;
  to.sin_port = htons(local);
  const unsigned char spoof[] = {0x00, 0x04, 0xEE, 0xEE};
  ASSERT_EQ(sendto(foreign, spoof, sizeof spoof, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
  f.Send(4, 0x33, 1, 0, 0);
  ASSERT_TRUE(f.j.WaitCount("recv 00043333", 1));
  EXPECT_EQ(f.j.Count("recv 0004eeee"), 0u);
  close(foreign);
}

TEST(UdpChannel, SocketErrorRecreatesTheSocketOnceASecondAndReportsAReconnect) {
  UdpChannelFixture f("quiet");
  ASSERT_TRUE(f.started);
  f.Connect();
  ASSERT_EQ(f.j.Count("connect 1"), 1u);
  f.Send(4, 0x01, 1, 0, 0);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00040101");

  f.BreakAndSend(0x55, 3, 1000);
  EXPECT_EQ(f.j.Count("connect 1"), 2u);
  // The failed try is followed by one send for each try left, in a row, on the new socket.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.NextPeerLine(), "got 4 00045555");
  f.Send(4, 0x02, 1, 0, 0);
  EXPECT_EQ(f.NextPeerLine(), "got 4 00040202");

  // A second failure within a second only logs.
  f.clock.Advance(500);
  f.BreakAndSend(0x66, 1, 0);
  EXPECT_EQ(f.j.Count("connect 1"), 2u);

  // Another error (a datagram too long) uses the try and re-creates nothing.
  f.clock.Advance(5000);
  f.io.Run([&] { f.ch->ForceAllTimeOut(255); });
  f.Connect();
  const size_t connects = f.j.Count("connect 1");
  const u32 big = f.Send(65535, 0x77, 1, 0, 1);
  EXPECT_EQ(f.j.Count("connect 1"), connects);
  f.Tick(0);
  EXPECT_EQ(f.j.Count("timeout " + std::to_string(big) + " 0"), 1u);
}
