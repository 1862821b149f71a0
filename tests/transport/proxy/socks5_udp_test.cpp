// Datagrams through dante-server's UDP ASSOCIATE relay with the process-wide proxy set.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "foundation/net/xpnet.h"
#include "support/io_task.h"
#include "transport/proxy/proxy_factories.h"
#include "transport/proxy/socks5_proxy_udp_socket.h"
#include "transport/sockets/xp_gobal_proxy_info.h"
#include "transport/support/proxy_servers.h"

using namespace nskyz::av;
using kyztest::IoTask;
using kyztest::Journal;

namespace {

class UdpOwner : public CXPIUDPSocketSink {
 public:
  explicit UdpOwner(Journal& j) : m_j(j) {}
  void OnBind(unsigned char result, unsigned int, unsigned short port, CXPIUDPSocket*) override {
    localPort = port;
    m_j.Add("bind " + std::to_string(result));
  }
  void OnRecv(const unsigned char* data, unsigned int len, unsigned int ip, unsigned short port,
              CXPIUDPSocket*) override {
    char text[16];
    m_j.Add("recv " + std::string(reinterpret_cast<const char*>(data), len) + " from " +
            xpnet_iptostr(ip, text, sizeof text) + ":" + std::to_string(port));
  }
  std::unique_ptr<CXPIUDPSocket> socket;
  unsigned short localPort = 0;

 private:
  Journal& m_j;
};

}  // namespace

TEST(Socks5Udp, DatagramsGoThroughTheRelayAndOnlyTheRelayIsHeard) {
  kyztest::ProxyDaemon proxy;
  ASSERT_TRUE(proxy.StartDante(""));
  kyztest::UdpEcho echo;
  g_GobalProxyInfo = tagXPGobalProxyInfo();
  XPSetGlobalProxyInfo(XPProxyType_Socks5, "127.0.0.1", proxy.port(), nullptr, nullptr);

  IoTask io;
  Journal j;
  UdpOwner owner(j);
  io.Run([&] {
    owner.socket.reset(XPCreateUDPSocket());
    ASSERT_NE(nullptr, owner.socket);
    owner.socket->SetSink(&owner);
    EXPECT_EQ(1, owner.socket->Create(10000, xpnet_strtoip("127.0.0.1"), 0));
  });
  ASSERT_TRUE(j.WaitCount("bind 1", 1));
  ASSERT_NE(0, owner.localPort);

  // A datagram with a well-formed relay header, but from some other socket: it must not be heard.
  const int forger = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(owner.localPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  unsigned char forged[16] = {0, 0, 0, 1, 127, 0, 0, 1};
  forged[8] = static_cast<unsigned char>(echo.port() >> 8);
  forged[9] = static_cast<unsigned char>(echo.port());
  std::memcpy(forged + 10, "forged", 6);
  ASSERT_EQ(16, sendto(forger, forged, sizeof forged, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  // An empty datagram must not close the socket either.
  ASSERT_EQ(0, sendto(forger, forged, 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  close(forger);

  io.Run([&] {
    EXPECT_EQ(5, owner.socket->SendTo("127.0.0.1", echo.port(),
                                      reinterpret_cast<const unsigned char*>("hello"), 5));
  });
  const std::string expected = "recv hello from 127.0.0.1:" + std::to_string(echo.port());
  ASSERT_TRUE(j.WaitCount(expected, 1));
  io.Run([&] {
    EXPECT_EQ(3, owner.socket->SendTo(xpnet_strtoip("127.0.0.1"), echo.port(),
                                      reinterpret_cast<const unsigned char*>("abc"), 3));
  });
  ASSERT_TRUE(j.WaitCount("recv abc from 127.0.0.1:" + std::to_string(echo.port()), 1));
  for (const std::string& line : j.Lines()) EXPECT_EQ(std::string::npos, line.find("forged")) << line;
  io.Run([&] { owner.socket.reset(); });
  g_GobalProxyInfo = tagXPGobalProxyInfo();
}

TEST(Socks5Udp, HeadersOfOutgoingAndIncomingDatagrams) {
  unsigned char out[300];
  ASSERT_EQ(10u, CXPSocks5ProxyUDPSocket::BuildHeader("10.0.0.1", 0x1234, out, sizeof out));
  EXPECT_EQ(0, std::memcmp(out, "\0\0\0\x01\x0a\0\0\x01\x12\x34", 10));
  ASSERT_EQ(4u + 1 + 9 + 2, CXPSocks5ProxyUDPSocket::BuildHeader("host.test", 80, out, sizeof out));
  EXPECT_EQ(0, std::memcmp(out, "\0\0\0\x03\x09host.test\0\x50", 16));
  // The broadcast address goes by its text.
  ASSERT_EQ(4u + 1 + 15 + 2, CXPSocks5ProxyUDPSocket::BuildHeader("255.255.255.255", 1, out, sizeof out));
  EXPECT_EQ(3, out[3]);
  EXPECT_EQ(0u, CXPSocks5ProxyUDPSocket::BuildHeader(std::string(256, 'a').c_str(), 1, out, sizeof out));

  unsigned int ip = 0;
  unsigned short port = 0;
  const unsigned char good[] = {0, 0, 0, 1, 127, 0, 0, 1, 0x00, 0x35, 'x'};
  EXPECT_EQ(10u, CXPSocks5ProxyUDPSocket::ParseHeader(good, sizeof good, ip, port));
  EXPECT_EQ(xpnet_strtoip("127.0.0.1"), ip);
  EXPECT_EQ(53, port);
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  const Case bad[] = {
      {"fragment 1", {0, 0, 1, 1, 127, 0, 0, 1, 0, 53, 'x'}},
      {"reserved set", {0, 1, 0, 1, 127, 0, 0, 1, 0, 53, 'x'}},
      {"domain type", {0, 0, 0, 3, 1, 'a', 0, 53, 'x', 'x', 'x'}},
      {"no payload", {0, 0, 0, 1, 127, 0, 0, 1, 0, 53}},
  };
  for (const Case& c : bad)
    EXPECT_EQ(0u, CXPSocks5ProxyUDPSocket::ParseHeader(c.bytes.data(),
                                                       static_cast<unsigned int>(c.bytes.size()), ip, port))
        << c.name;
}
