#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

TEST(Socks5Request, RepliesOtherThanSuccessOrOfAnotherLengthFail) {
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

TEST(Socks5Request, RepliesNameTheirBoundAddressByItsType) {
  struct Case {
    std::string reply;
    unsigned int length;  // what the first five bytes announce
    const char* ip;       // nullptr: no IPv4 address
    unsigned short port;
  };
  auto bytes = [](const char* text, size_t n) { return std::string(text, n); };
  const std::string v6 =
      bytes("\x05\x00\x00\x04\x20\x01\x0d\xb8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x04\x38", 22);
  const std::string mapped =
      bytes("\x05\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\x0a\x01\x02\x03\x00\x50", 22);
  const std::string name = bytes("\x05\x00\x00\x03\x0dproxy.example\x1f\x90", 20);
  const std::string dotted = bytes(
      "\x05\x00\x00\x03\x08"
      "10.1.2.3"
      "\x00\x16",
      15);
  const std::string empty = bytes("\x05\x00\x00\x03\x00\x00\x07", 7);
  for (const Case& c :
       {Case{v6, 22, nullptr, 1080}, Case{mapped, 22, "10.1.2.3", 80}, Case{name, 20, nullptr, 8080},
        Case{dotted, 15, "10.1.2.3", 22}, Case{empty, 7, nullptr, 7}}) {
    const auto* reply = reinterpret_cast<const unsigned char*>(c.reply.data());
    const auto len = static_cast<unsigned int>(c.reply.size());
    ASSERT_EQ(c.length, len);
    EXPECT_EQ(c.length, CXPSock5ProxyTCP::ReplyLength(reply, CXPSock5ProxyTCP::kReplyHeadBytes));
    unsigned int ip = 1;
    unsigned short port = 0;
    ASSERT_EQ(1, CXPSock5ProxyTCP::ExtractRequestReply(reply, len, ip, port));
    EXPECT_EQ(c.ip ? xpnet_strtoip(c.ip) : 0u, ip);
    EXPECT_EQ(c.port, port);
    EXPECT_EQ(0, CXPSock5ProxyTCP::ExtractRequestReply(reply, len - 1, ip, port));
  }
  const unsigned char unknown[10] = {5, 0, 0, 2, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0u, CXPSock5ProxyTCP::ReplyLength(unknown, 10));
  EXPECT_EQ(0u, CXPSock5ProxyTCP::ReplyLength(unknown, 4));
}
