#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "foundation/net/xpnet.h"
#include "support/io_task.h"
#include "transport/sockets/xp_gobal_proxy_info.h"
#include "transport/sockets/xp_udp_socket.h"

using namespace nskyz::av;
using kyztest::IoTask;
using kyztest::Journal;

namespace {

class UdpSink : public CXPIUDPSocketSink {
 public:
  explicit UdpSink(Journal& j) : m_j(j) {}
  void OnBind(unsigned char result, unsigned int ip, unsigned short port, CXPIUDPSocket*) override {
    boundIp = ip;
    boundPort = port;
    m_j.Add("bind " + std::to_string(result));
  }
  void OnRecv(const unsigned char* data, unsigned int len, unsigned int ip, unsigned short port,
              CXPIUDPSocket*) override {
    fromIp = ip;
    fromPort = port;
    m_j.Add("recv " + std::string(reinterpret_cast<const char*>(data), len));
  }
  unsigned int boundIp = 0, fromIp = 0;
  unsigned short boundPort = 0, fromPort = 0;

 private:
  Journal& m_j;
};

// A plain peer socket on loopback.
struct Peer {
  Peer() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Peer() { close(fd); }
  void SendTo(uint16_t to, const std::string& text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(to);
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  int fd;
  uint16_t port;
};

}  // namespace

TEST(UdpSockets, AnyAddressBindReportsTheLocalAddressAndTheChosenPort) {
  IoTask io;
  Journal j;
  UdpSink sink(j);
  std::unique_ptr<CXPIUDPSocket> s;
  ASSERT_TRUE(io.Run([&] {
    s.reset(XPCreateProxyUDPSocket(1, "", 0, "", ""));  // an HTTP proxy carries no UDP: direct
    ASSERT_TRUE(s);
    s->SetSink(&sink);
    EXPECT_EQ(s->Create(5000, 0, 0), 1);
  }));
  EXPECT_EQ(j.Lines(), std::vector<std::string>{"bind 1"});
  EXPECT_NE(sink.boundPort, 0);
  EXPECT_EQ(sink.boundIp, xpnet_getlocalip() ? xpnet_getlocalip() : 0u);
  unsigned int ip = 1;
  unsigned short port = 0;
  ASSERT_TRUE(io.Run([&] { s->GetSocketName(ip, port); }));
  EXPECT_EQ(ip, 0u);  // the recorded address stays the unspecified one
  EXPECT_EQ(port, sink.boundPort);
  ASSERT_TRUE(io.Run([&] { s.reset(); }));
}

TEST(UdpSockets, DatagramsArriveWithSourceEmptyOnesAreIgnoredAndReceiveErrorsRebindThePort) {
  IoTask io;
  Journal j;
  UdpSink sink(j);
  Peer peer;
  std::unique_ptr<CXPIUDPSocket> s;
  ASSERT_TRUE(io.Run([&] {
    s.reset(XPCreateUDPSocket());
    s->SetSink(&sink);
    ASSERT_EQ(s->Create(5000, htonl(INADDR_LOOPBACK), 0), 1);
  }));
  const uint16_t port = sink.boundPort;
  peer.SendTo(port, "");
  peer.SendTo(port, "one");
  ASSERT_TRUE(j.WaitCount("recv one", 1));
  EXPECT_EQ(sink.fromIp, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(sink.fromPort, peer.port);

  // A receive that fails: the descriptor number now names an unconnected TCP socket, which polls as
  // hung up and fails every receive.
  ASSERT_TRUE(io.Run([&] {
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    dup2(tcp, static_cast<int>(s->NativeSocket()));
    close(tcp);
  }));
  // Each Run is at least one turn of the loop; the repair happens on the first turn after the fault.
  bool rebound = false;
  for (int turn = 0; turn < 1000 && !rebound; ++turn) {
    ASSERT_TRUE(io.Run([&] {
      unsigned int ip = 0;
      unsigned short p = 0;
      rebound = s->NativeSocket() >= 0 && s->GetSocketName(ip, p) && p == port;
    }));
  }
  ASSERT_TRUE(rebound);
  peer.SendTo(port, "two");
  ASSERT_TRUE(j.WaitCount("recv two", 1));
  EXPECT_EQ(j.Count("bind 1"), 1u);  // the repair sends no new bind
  ASSERT_TRUE(io.Run([&] { s.reset(); }));
}

TEST(UdpSockets, DatagramWaitsWhileNoSinkIsSet) {
  IoTask io;
  Journal j;
  UdpSink sink(j);
  Peer peer;
  std::unique_ptr<CXPIUDPSocket> s;
  unsigned int ip = 0;
  unsigned short port = 0;
  ASSERT_TRUE(io.Run([&] {
    s.reset(XPCreateNoneProxyUDPSocket());
    ASSERT_EQ(s->Create(5000, htonl(INADDR_LOOPBACK), 0), 1);
    s->GetSocketName(ip, port);
  }));
  peer.SendTo(port, "kept");
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(io.Run([] {}));
  EXPECT_TRUE(j.Lines().empty());
  ASSERT_TRUE(io.Run([&] { s->SetSink(&sink); }));
  ASSERT_TRUE(j.WaitCount("recv kept", 1));
  ASSERT_TRUE(io.Run([&] {
    const unsigned char b[3] = {'a', 'b', 'c'};
    EXPECT_EQ(s->SendTo("127.0.0.1", peer.port, b, 3), 3);
    EXPECT_EQ(s->SendTo(htonl(INADDR_LOOPBACK), 0, b, 3), 0);
    s.reset();
  }));
  char buf[8];
  pollfd p{peer.fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kyztest::kEventWaitMs), 1);
  EXPECT_EQ(recv(peer.fd, buf, sizeof buf, 0), 3);
}
