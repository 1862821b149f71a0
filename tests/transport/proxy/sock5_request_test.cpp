#include <gtest/gtest.h>

#include <cstring>

#include "foundation/net/xpnet.h"
#include "transport/proxy/sock5_proxy_tcp.h"

using nskyz::av::CXPSock5ProxyTCP;

TEST(Socks5Request, NamesTheDestinationAsRfc1928Says) {
  unsigned char out[300];
  ASSERT_EQ(10u, CXPSock5ProxyTCP::BuildRequest(1, "10.0.0.1", 443, 0, out, sizeof out));
  EXPECT_EQ(0, std::memcmp(out, "\x05\x01\x00\x01\x0a\x00\x00\x01\x01\xbb", 10));
  ASSERT_EQ(7u + 8, CXPSock5ProxyTCP::BuildRequest(1, "host.tst", 80, 0, out, sizeof out));
  EXPECT_EQ(0, std::memcmp(out, "\x05\x01\x00\x03\x08host.tst\x00\x50", 15));
  ASSERT_EQ(10u, CXPSock5ProxyTCP::BuildRequest(2, nullptr, 0, xpnet_strtoip("1.2.3.4"), out, sizeof out));
  EXPECT_EQ(0, std::memcmp(out, "\x05\x02\x00\x01\x01\x02\x03\x04\x00\x00", 10));
  ASSERT_EQ(10u, CXPSock5ProxyTCP::BuildRequest(3, nullptr, 5000, 0, out, sizeof out));
  EXPECT_EQ(0, std::memcmp(out, "\x05\x03\x00\x01\x00\x00\x00\x00\x13\x88", 10));
  EXPECT_EQ(0u, CXPSock5ProxyTCP::BuildRequest(1, std::string(256, 'h').c_str(), 1, 0, out, sizeof out));
  EXPECT_EQ(0u, CXPSock5ProxyTCP::BuildRequest(4, "h", 1, 0, out, sizeof out));
}

TEST(Socks5Request, RepliesOtherThanSuccessWithAnIpv4AddressFail) {
  unsigned int ip = 0;
  unsigned short port = 0;
  const unsigned char ok[10] = {5, 0, 0, 1, 127, 0, 0, 1, 0x1f, 0x90};
  ASSERT_EQ(1, CXPSock5ProxyTCP::ExtractRequestReply(ok, 10, ip, port));
  EXPECT_EQ(xpnet_strtoip("127.0.0.1"), ip);
  EXPECT_EQ(8080, port);
  const unsigned char refused[10] = {5, 5, 0, 1, 0, 0, 0, 0, 0, 0};
  const unsigned char ipv6[10] = {5, 0, 0, 4, 0, 0, 0, 0, 0, 0};
  const unsigned char v4[10] = {4, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, CXPSock5ProxyTCP::ExtractRequestReply(refused, 10, ip, port));
  EXPECT_EQ(0, CXPSock5ProxyTCP::ExtractRequestReply(ipv6, 10, ip, port));
  EXPECT_EQ(0, CXPSock5ProxyTCP::ExtractRequestReply(v4, 10, ip, port));
  EXPECT_EQ(0, CXPSock5ProxyTCP::ExtractRequestReply(ok, 9, ip, port));
}
