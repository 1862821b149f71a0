// Connections through real proxies on loopback with the process-wide proxy set: tinyproxy for HTTP
// CONNECT (with Basic credentials after a 407), dante-server for SOCKS5 CONNECT and UDP ASSOCIATE,
// microsocks with a user and password. A hand-made HTTP proxy covers replies split or followed by
// tunnel bytes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "foundation/fe/xpfe.h"
#include "foundation/net/xpnet.h"
#include "support/io_task.h"
#include "support/loopback.h"
#include "support/syslog_capture.h"
#include "support/unresolvable_host.h"
#include "transport/proxy/http_proxy_tcp_cnn_socket.h"
#include "transport/proxy/proxy_factories.h"
#include "transport/proxy/sock5_proxy_tcp.h"
#include "transport/proxy/socks5_proxy_udp_socket.h"
#include "transport/sockets/xp_gobal_proxy_info.h"
#include "transport/sockets/xp_tcp_socket.h"
#include "transport/support/proxy_servers.h"

using namespace nskyz::av;
using kyztest::IoTask;
using kyztest::Journal;

namespace {

void SetProxy(unsigned char type, uint16_t port, const char* user, const char* password) {
  g_GobalProxyInfo = tagXPGobalProxyInfo();
  XPSetGlobalProxyInfo(type, "127.0.0.1", port, user, password);
}

// Connects through the process-wide proxy; on success the tunnel becomes a stream socket whose
// received bytes are journalled as "recv <text>".
class TunnelOwner : public CXPITCPCnnSocketSink, public CXPITCPSocketSink {
 public:
  explicit TunnelOwner(Journal& j) : m_j(j) {}
  int Start(const char* host, uint16_t port, unsigned int timeoutMs = 10000) {
    connector.reset(XPCreateCnnTCPSocket());
    if (!connector) return -1;
    connector->SetSink(this);
    return connector->Connect(host, port, timeoutMs);
  }
  void OnConnected(unsigned char result, CXPITCPCnnSocket* socket, unsigned char) override {
    m_j.Add("connected " + std::to_string(result));
    if (result) {
      const long long fd = socket->Detach();
      stream.reset(new CXPTCPSocket());
      stream->SetSink(this);
      stream->Attach(fd);
    }
    connector.reset();
  }
  void OnRecv(CXPITCPSocket* s) override {
    unsigned char buf[256];
    const int n = s->Recv(buf, sizeof buf);
    if (n > 0) {
      m_received.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
      m_j.Add("recv " + m_received);
    }
  }
  void OnSend(CXPITCPSocket*) override {}
  void OnClose(CXPITCPSocket*) override { m_j.Add("closed"); }

  std::unique_ptr<CXPITCPCnnSocket> connector;
  std::unique_ptr<CXPTCPSocket> stream;

 private:
  Journal& m_j;
  std::string m_received;
};

class ProxyTunnel : public ::testing::Test {
 protected:
  void TearDown() override {
    io.Run([this] { owner.reset(); });
    g_GobalProxyInfo = tagXPGobalProxyInfo();
  }
  // Connects to the echo through the set proxy and checks a round trip.
  void ExpectEchoThroughProxy(uint16_t echoPort) {
    io.Run([&] {
      owner.reset(new TunnelOwner(j));
      EXPECT_EQ(1, owner->Start("127.0.0.1", echoPort));
    });
    ASSERT_TRUE(j.WaitFor([](const std::vector<std::string>& l) { return !l.empty(); }));
    ASSERT_EQ("connected 1", j.Lines()[0]);
    io.Run([&] { owner->stream->Send(reinterpret_cast<const unsigned char*>("ping"), 4); });
    EXPECT_TRUE(j.WaitCount("recv ping", 1));
  }
  // `failures`: the failures journalled so far, this one included.
  void ExpectConnectFails(uint16_t port, size_t failures = 1) {
    io.Run([&] {
      owner.reset(new TunnelOwner(j));
      EXPECT_EQ(1, owner->Start("127.0.0.1", port));
    });
    EXPECT_TRUE(j.WaitCount("connected 0", failures));
  }

  IoTask io;
  Journal j;
  std::unique_ptr<TunnelOwner> owner;
};

// Error-level lines of the readiness table about a descriptor registered twice.
size_t ReregistrationErrors() {
  size_t n = 0;
  for (const auto& l : kyztest::CapturedSyslog())
    if (l.level == 1 && l.text.find("aready existed") != std::string::npos) ++n;
  return n;
}

}  // namespace

TEST_F(ProxyTunnel, HttpConnectThroughTinyproxyWithBasicCredentialsAfterA407) {
  kyztest::ProxyDaemon proxy;
  ASSERT_TRUE(proxy.StartTinyproxy("kyzuser", "s3cret"));
  kyztest::TcpEcho echo;
  SetProxy(XPProxyType_Http, proxy.port(), "kyzuser", "s3cret");
  kyztest::StartSyslogCapture();
  ExpectEchoThroughProxy(echo.port());
  EXPECT_EQ(0u, ReregistrationErrors()) << "each step's renewed wait is expected, not an error";
}

TEST_F(ProxyTunnel, HttpConnectFailsOnA407WithoutUserOrWithAWrongPassword) {
  kyztest::ProxyDaemon proxy;
  ASSERT_TRUE(proxy.StartTinyproxy("kyzuser", "s3cret"));
  kyztest::TcpEcho echo;
  SetProxy(XPProxyType_Http, proxy.port(), nullptr, nullptr);
  ExpectConnectFails(echo.port());
  SetProxy(XPProxyType_Http, proxy.port(), "kyzuser", "wrong");
  ExpectConnectFails(echo.port(), 2);
  EXPECT_EQ(0u, j.Count("connected 1"));
}

TEST_F(ProxyTunnel, HttpConnectThroughTinyproxyWithoutCredentials) {
  kyztest::ProxyDaemon proxy;
  ASSERT_TRUE(proxy.StartTinyproxy("", ""));
  kyztest::TcpEcho echo;
  SetProxy(XPProxyType_Http, proxy.port(), nullptr, nullptr);
  ExpectEchoThroughProxy(echo.port());
}

TEST_F(ProxyTunnel, Socks5ConnectThroughDante) {
  kyztest::ProxyDaemon proxy;
  ASSERT_TRUE(proxy.StartDante(""));
  kyztest::TcpEcho echo;
  SetProxy(XPProxyType_Socks5, proxy.port(), nullptr, nullptr);
  ExpectEchoThroughProxy(echo.port());
}

TEST_F(ProxyTunnel, Socks5ConnectThroughMicrosocksWithUserAndPassword) {
  kyztest::ProxyDaemon proxy;
  ASSERT_TRUE(proxy.StartMicrosocks("kyzuser", "s3cret"));
  kyztest::TcpEcho echo;
  SetProxy(XPProxyType_Socks5, proxy.port(), "kyzuser", "s3cret");
  kyztest::StartSyslogCapture();
  ExpectEchoThroughProxy(echo.port());
  EXPECT_EQ(0u, ReregistrationErrors()) << "each step's renewed wait is expected, not an error";
}

TEST_F(ProxyTunnel, Socks5ConnectFailsWithAWrongPasswordOrWithoutCredentials) {
  kyztest::ProxyDaemon proxy;
  ASSERT_TRUE(proxy.StartMicrosocks("kyzuser", "s3cret"));
  kyztest::TcpEcho echo;
  SetProxy(XPProxyType_Socks5, proxy.port(), "kyzuser", "wrong");
  ExpectConnectFails(echo.port());
  // Without a user only "no authentication" is offered, which this proxy refuses.
  SetProxy(XPProxyType_Socks5, proxy.port(), nullptr, nullptr);
  ExpectConnectFails(echo.port(), 2);
  EXPECT_EQ(0u, j.Count("connected 1"));
}

TEST_F(ProxyTunnel, Socks5ConnectToAnUnresolvableProxyFailsInsideConnect) {
  g_GobalProxyInfo = tagXPGobalProxyInfo();
  XPSetGlobalProxyInfo(XPProxyType_Socks5, kyz_test::kUnresolvableHost, 1080, nullptr, nullptr);
  io.Run([&] {
    owner.reset(new TunnelOwner(j));
    EXPECT_EQ(1, owner->Start("127.0.0.1", 9));
    EXPECT_EQ(1u, j.Count("connected 0"));
  });
}

// A hand-made HTTP proxy: answers each connection with the given replies, in separate sends.
class FakeHttpProxy {
 public:
  explicit FakeHttpProxy(std::vector<std::vector<std::string>> perConnection) {
    m_listen = kyztest::ListenLoopback(m_port);
    m_thread = std::thread([this, perConnection] {
      for (const auto& sends : perConnection) {
        const int fd = kyztest::AcceptWithin(m_listen, kyztest::kPeerTimeoutMs);
        if (fd < 0) return;
        std::vector<uint8_t> in;
        while (std::string(in.begin(), in.end()).find("\r\n\r\n") == std::string::npos &&
               kyztest::RecvSome(fd, in, kyztest::kPeerTimeoutMs)) {
        }
        requests.push_back(std::string(in.begin(), in.end()));
        for (const auto& s : sends) {
          kyztest::SendAll(fd, s.data(), s.size());
          usleep(20000);  // separate segments; the client must cope either way
        }
        // Keep the tunnel open until the client has read it.
        std::vector<uint8_t> rest;
        kyztest::RecvSome(fd, rest, 2000);
        close(fd);
      }
    });
  }
  ~FakeHttpProxy() {
    Join();
    close(m_listen);
  }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  uint16_t port() const { return m_port; }
  std::vector<std::string> requests;

 private:
  int m_listen = -1;
  uint16_t m_port = 0;
  std::thread m_thread;
};

TEST_F(ProxyTunnel, HttpConnectReadsTheReplyToItsBlankLineAndKeepsTunnelBytes) {
  FakeHttpProxy proxy({{"HTTP/1.1 200 Connection", " established\r\nX-A: b\r\n", "\r\nBANNER"}});
  SetProxy(XPProxyType_Http, proxy.port(), nullptr, nullptr);
  io.Run([&] {
    owner.reset(new TunnelOwner(j));
    EXPECT_EQ(1, owner->Start("example.test", 443));
  });
  ASSERT_TRUE(j.WaitCount("connected 1", 1));
  EXPECT_TRUE(j.WaitCount("recv BANNER", 1));
  io.Run([&] { owner.reset(); });
}

TEST_F(ProxyTunnel, HttpConnectSendsBasicCredentialsOnASecondConnection) {
  FakeHttpProxy proxy({{"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"},
                       {"HTTP/1.1 200 OK\r\n\r\n"}});
  SetProxy(XPProxyType_Http, proxy.port(), "user", "pass");
  io.Run([&] {
    owner.reset(new TunnelOwner(j));
    EXPECT_EQ(1, owner->Start("10.0.0.1", 5000));
  });
  ASSERT_TRUE(j.WaitCount("connected 1", 1));
  io.Run([&] { owner.reset(); });
  proxy.Join();
  ASSERT_EQ(2u, proxy.requests.size());
  EXPECT_EQ(std::string::npos, proxy.requests[0].find("Proxy-Authorization"));
  EXPECT_EQ(0u, proxy.requests[0].find("CONNECT 10.0.0.1:5000 HTTP/1.1\r\nHost: 10.0.0.1:5000\r\n"));
  // base64("user:pass")
  EXPECT_NE(std::string::npos, proxy.requests[1].find("\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n"));
}

// True when the bytes of the thread's stack just below the caller hold the text: what earlier,
// deeper calls on this thread left there.
__attribute__((noinline)) bool StackBelowHolds(const std::string& text) {
  volatile unsigned char below[32768];
  std::string seen(sizeof below, '\0');
  for (size_t i = 0; i < sizeof below; ++i) seen[i] = static_cast<char>(below[i]);
  return seen.find(text) != std::string::npos;
}

// Connects, and when connected looks at the stack the exchange ran on for the credentials.
class CredentialScanner : public TunnelOwner {
 public:
  CredentialScanner(Journal& j, std::vector<std::string> secrets) : TunnelOwner(j), m_secrets(secrets) {}
  void OnConnected(unsigned char result, CXPITCPCnnSocket* socket, unsigned char closed) override {
    for (const auto& s : m_secrets) leftOnStack += StackBelowHolds(s) ? 1 : 0;
    TunnelOwner::OnConnected(result, socket, closed);
  }
  int leftOnStack = 0;

 private:
  std::vector<std::string> m_secrets;
};

TEST_F(ProxyTunnel, HttpConnectLeavesNoCopyOfTheCredentialsBehind) {
  FakeHttpProxy proxy({{"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"}, {"HTTP/1.1 200 OK\r\n\r\n"}});
  SetProxy(XPProxyType_Http, proxy.port(), "kyzuser", "Sw0rdf1sh-9q");
  // base64("kyzuser:Sw0rdf1sh-9q") and the Basic field as sent
  const std::string encoded = "a3l6dXNlcjpTdzByZGYxc2gtOXE=";
  // A long target puts the credentials deep into any formatting buffer, past what later calls
  // overwrite.
  const std::string target = std::string(300, 'h') + ".test";
  CredentialScanner* scanner = nullptr;
  io.Run([&] {
    scanner = new CredentialScanner(j, {"kyzuser:Sw0rdf1sh", encoded});
    owner.reset(scanner);
    EXPECT_EQ(1, owner->Start(target.c_str(), 5000));
  });
  ASSERT_TRUE(j.WaitCount("connected 1", 1));
  int left = -1;
  io.Run([&] { left = scanner->leftOnStack; });
  EXPECT_EQ(0, left) << "a copy of the credentials stayed on the stack";
  io.Run([&] { owner.reset(); });
  proxy.Join();
  ASSERT_EQ(2u, proxy.requests.size());
  EXPECT_NE(std::string::npos, proxy.requests[1].find("Proxy-Authorization: Basic " + encoded + "\r\n"));
}

// Bytes waiting in the descriptors the IO task watches.
int UnreadOnTask(IoTask& io) {
  int unread = 0;
  io.Run([&] {
    xpfe* table = io.task()->GetOwnFevent();
    for (uint32_t i = 0; i < table->items.size(); ++i) {
      int n = 0;
      if (ioctl(static_cast<int>(table->items[i].fd), FIONREAD, &n) == 0) unread += n;
    }
  });
  return unread;
}

// Waits until what was sent on fd has reached the task's side and the task has read it.
bool WaitTaken(IoTask& io, int fd) {
  for (int i = 0; i < kyztest::kPeerTimeoutMs; ++i) {
    int unacked = 0;
    if (ioctl(fd, SIOCOUTQ, &unacked) == 0 && unacked == 0 && UnreadOnTask(io) == 0) return true;
    usleep(1000);
  }
  return false;
}

// A proxy that answers a byte at a time while the task's clock moves: the connect keeps the one
// deadline it started with, however often the proxy hands it something.
class TricklingProxy : public ProxyTunnel {
 protected:
  struct Step {
    uint64_t advanceMs;  // clock moved before the bytes go out
    std::string bytes;
    size_t readAfter;  // request bytes the client sends in answer
  };
  void ExpectOneDeadline(unsigned char type, size_t firstRequestBytes, const std::vector<Step>& steps) {
    kyztest::ManualClock clock;  // outlives the task that reads it
    uint16_t port = 0;
    const int listener = kyztest::ListenLoopback(port);
    ASSERT_GE(listener, 0);
    SetProxy(type, port, nullptr, nullptr);
    io.Run([&] {
      xpfe_set_ticksource(io.task()->GetOwnFevent(), TickSource{&kyztest::ManualClock::Read, &clock});
      owner.reset(new TunnelOwner(j));
      EXPECT_EQ(1, owner->Start("10.0.0.1", 443, 5000));
    });
    const int fd = kyztest::AcceptWithin(listener, kyztest::kPeerTimeoutMs);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> in;
    while (in.size() < firstRequestBytes && kyztest::RecvSome(fd, in, kyztest::kPeerTimeoutMs)) {
    }
    uint64_t elapsed = 0;
    for (const Step& step : steps) {
      clock.Advance(step.advanceMs);
      elapsed += step.advanceMs;
      ASSERT_TRUE(kyztest::SendAll(fd, step.bytes.data(), step.bytes.size()));
      ASSERT_TRUE(WaitTaken(io, fd));
      in.clear();
      while (in.size() < step.readAfter && kyztest::RecvSome(fd, in, kyztest::kPeerTimeoutMs)) {
      }
      EXPECT_TRUE(j.Lines().empty()) << "reported after " << elapsed << " ms";
    }
    ASSERT_EQ(elapsed, 4999u);
    clock.Advance(1);
    EXPECT_TRUE(j.WaitCount("connected 0", 1)) << "the deadline moved";
    io.Run([&] { owner.reset(); });
    close(fd);
    close(listener);
  }
};

TEST_F(TricklingProxy, HttpConnectKeepsOneDeadline) {
  // The request ends with its blank line; the status line then comes in pieces.
  const size_t request = strlen(
      "CONNECT 10.0.0.1:443 HTTP/1.1\r\nHost: 10.0.0.1:443\r\nAccept: */*\r\nContent-Type: text/html\r\n"
      "Proxy-Connection: Keep-Alive\r\nContent-length: 0\r\n\r\n");
  ExpectOneDeadline(XPProxyType_Http, request, {{3000, "HTTP/1.1 2", 0}, {1999, "0", 0}});
}

TEST_F(TricklingProxy, Socks5ConnectKeepsOneDeadline) {
  // Method choice in two pieces, then the first byte of the reply to the CONNECT request.
  ExpectOneDeadline(XPProxyType_Socks5, 3,
                    {{3000, std::string(1, '\x05'), 0},
                     {1000, std::string(1, '\x00'), 10},
                     {999, std::string(1, '\x05'), 0}});
}

TEST_F(ProxyTunnel, Socks5ConnectTakesABoundAddressOfEveryTypeAndNoTunnelByte) {
  // RFC 1928 section 6: the bound address is typed like any other; what follows belongs to the tunnel.
  const std::string replies[] = {
      std::string("\x05\x00\x00\x04\x20\x01\x0d\xb8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x04\x38",
                  22),
      std::string("\x05\x00\x00\x03\x0dproxy.example\x1f\x90", 20)};
  size_t connected = 0;
  for (const std::string& reply : replies) {
    uint16_t port = 0;
    const int listener = kyztest::ListenLoopback(port);
    ASSERT_GE(listener, 0);
    std::thread proxy([&] {
      const int fd = kyztest::AcceptWithin(listener, kyztest::kPeerTimeoutMs);
      if (fd < 0) return;
      std::vector<uint8_t> in;
      while (in.size() < 3 && kyztest::RecvSome(fd, in, kyztest::kPeerTimeoutMs)) {
      }
      kyztest::SendAll(fd, "\x05\x00", 2);
      in.clear();
      while (in.size() < 10 && kyztest::RecvSome(fd, in, kyztest::kPeerTimeoutMs)) {
      }
      const std::string answer = reply + "BANNER";
      kyztest::SendAll(fd, answer.data(), answer.size());
      kyztest::RecvSome(fd, in, 2000);  // open until the client has read the tunnel
      close(fd);
    });
    SetProxy(XPProxyType_Socks5, port, nullptr, nullptr);
    io.Run([&] {
      owner.reset(new TunnelOwner(j));
      EXPECT_EQ(1, owner->Start("10.0.0.1", 443));
    });
    EXPECT_TRUE(j.WaitCount("connected 1", ++connected));
    EXPECT_TRUE(j.WaitCount("recv BANNER", connected));
    io.Run([&] { owner.reset(); });
    proxy.join();
    close(listener);
  }
}

TEST_F(ProxyTunnel, HttpConnectFailsOnAForbiddenReply) {
  FakeHttpProxy proxy({{"HTTP/1.1 403 Forbidden\r\n\r\n"}});
  SetProxy(XPProxyType_Http, proxy.port(), "user", "pass");
  ExpectConnectFails(443);
  io.Run([&] { owner.reset(); });
  proxy.Join();
  EXPECT_EQ(1u, proxy.requests.size());
}

TEST(HttpProxyConnector, RefusesTargetsThatWouldInjectIntoTheRequest) {
  IoTask io;
  io.Run([] {
    CXPHttpProxyTCPCnnSocket s;
    ASSERT_EQ(1, s.SetProxyInfo("127.0.0.1", 1, nullptr, nullptr));
    for (const char* bad : {"", "a b", "host\r\nX-Evil: 1", "host\n", "a\tb"}) {
      EXPECT_EQ(0, s.Connect(bad, 80, 1000)) << bad;
    }
    EXPECT_EQ(0, s.Connect("host", 0, 1000));
    EXPECT_EQ(0, s.Connect("host", 80, 0));
    EXPECT_EQ(0, s.SetProxyInfo(nullptr, 1, nullptr, nullptr));
    EXPECT_EQ(0, s.SetProxyInfo("h", 0, nullptr, nullptr));
  });
  struct Case {
    const char* reply;
    unsigned int code;
  };
  for (const Case& c :
       {Case{"HTTP/1.1 200 OK\r\n", 200}, Case{"HTTP/1.0 407\r\n", 407}, Case{"HTTP/1.1 403 Forbidden", 403},
        Case{"garbage", 0}, Case{"HTTP/1.1 2x0 OK", 0}}) {
    EXPECT_EQ(c.code,
              CXPHttpProxyTCPCnnSocket::GetReplyCode(c.reply, static_cast<unsigned int>(strlen(c.reply))))
        << c.reply;
  }
}
