#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "foundation/fe/xpfe.h"
#include "support/io_task.h"
#include "support/loopback.h"
#include "transport/sockets/xp_gobal_proxy_info.h"
#include "transport/sockets/xp_tcp_cnn_socket.h"
#include "transport/sockets/xp_tcp_socket.h"

using namespace nskyz::av;
using kyztest::IoTask;
using kyztest::Journal;

namespace {

// Records connector outcomes; on success moves the descriptor into a stream socket.
class Owner : public CXPITCPCnnSocketSink, public CXPITCPSocketSink {
 public:
  explicit Owner(Journal& j) : m_j(j) {}
  void OnConnected(unsigned char result, CXPITCPCnnSocket* socket, unsigned char closed) override {
    m_j.Add("connected " + std::to_string(result) + " " + std::to_string(closed));
    if (result) {
      const long long fd = socket->Detach();
      if (fd >= 0) {
        stream.reset(new CXPTCPSocket());
        stream->SetSink(this);
        stream->Attach(fd);
      }
    }
    connector.reset();
  }
  void OnRecv(CXPITCPSocket* s) override {
    unsigned char buf[64];
    const int n = s->Recv(buf, sizeof buf);
    if (n > 0) m_j.Add("recv " + std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n)));
    if (destroyInRecv) stream.reset();
  }
  void OnSend(CXPITCPSocket*) override { m_j.Add("send"); }
  void OnClose(CXPITCPSocket*) override { m_j.Add("close"); }

  std::unique_ptr<CXPITCPCnnSocket> connector;
  std::unique_ptr<CXPTCPSocket> stream;
  bool destroyInRecv = false;

 private:
  Journal& m_j;
};

}  // namespace

TEST(TcpSockets, ConnectorHandsOverAStreamThatCarriesBytesBothWaysAndReportsPeerClose) {
  IoTask io;
  Journal j;
  Owner owner(j);
  uint16_t port = 0;
  const int listener = kyztest::ListenLoopback(port);
  ASSERT_GE(listener, 0);
  int started = 0;
  ASSERT_TRUE(io.Run([&] {
    owner.connector.reset(XPCreateNoneProxyCnnTCPSocket());
    owner.connector->SetSink(&owner);
    started = owner.connector->Connect("127.0.0.1", port, 5000);
  }));
  ASSERT_EQ(started, 1);
  const int peer = kyztest::AcceptWithin(listener, kyztest::kPeerTimeoutMs);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(j.WaitCount("connected 1 0", 1));

  ASSERT_TRUE(io.Run([&] { owner.stream->Send(reinterpret_cast<const unsigned char*>("ping"), 4); }));
  std::vector<uint8_t> got;
  while (got.size() < 4) ASSERT_TRUE(kyztest::RecvSome(peer, got, kyztest::kPeerTimeoutMs));
  EXPECT_EQ(std::string(got.begin(), got.end()), "ping");
  ASSERT_TRUE(j.WaitCount("send", 1));

  ASSERT_TRUE(kyztest::SendAll(peer, "pong", 4));
  ASSERT_TRUE(j.WaitCount("recv pong", 1));
  close(peer);
  ASSERT_TRUE(j.WaitCount("close", 1));
  // A few more turns of the loop: the close is reported once.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(io.Run([] {}));
  EXPECT_EQ(j.Count("close"), 1u);
  EXPECT_EQ(j.Count("connected 1 0"), 1u);
  ASSERT_TRUE(io.Run([&] {
    EXPECT_EQ(owner.stream->NativeSocket(), -1);
    owner.stream.reset();
  }));
  close(listener);
}

TEST(TcpSockets, RefusedConnectIsReportedOnceAsAFailure) {
  IoTask io;
  Journal j;
  Owner owner(j);
  const kyztest::RefusingPort refusing;
  const uint16_t port = refusing.Port();
  int started = 0;
  ASSERT_TRUE(io.Run([&] {
    owner.connector.reset(XPCreateCnnTCPSocket());
    owner.connector->SetSink(&owner);
    started = owner.connector->Connect("127.0.0.1", port, 5000);
  }));
  if (started == 0) {
    // Refused at once by the platform: no callback follows.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(io.Run([] {}));
    EXPECT_TRUE(j.Lines().empty());
    return;
  }
  ASSERT_TRUE(j.WaitCount("connected 0 1", 1));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(io.Run([] {}));
  EXPECT_EQ(j.Lines(), std::vector<std::string>{"connected 0 1"});
}

TEST(TcpSockets, RefusedConnectLeftAliveStillReportsOnlyOnce) {
  // The owner keeps the connector after the failure, so the same dispatch's writable step reaches it.
  IoTask io;
  Journal j;
  struct Keeper : CXPITCPCnnSocketSink {
    Journal* j;
    void OnConnected(unsigned char result, CXPITCPCnnSocket*, unsigned char closed) override {
      j->Add("connected " + std::to_string(result) + " " + std::to_string(closed));
    }
  } keeper;
  keeper.j = &j;
  std::unique_ptr<CXPITCPCnnSocket> c;
  const kyztest::RefusingPort refusing;
  const uint16_t port = refusing.Port();
  int started = 0;
  ASSERT_TRUE(io.Run([&] {
    c.reset(XPCreateNoneProxyCnnTCPSocket());
    c->SetSink(&keeper);
    started = c->Connect("127.0.0.1", port, 5000);
  }));
  if (started) {
    ASSERT_TRUE(j.WaitCount("connected 0 1", 1));
  }
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(io.Run([] {}));
  EXPECT_EQ(j.Count("connected 1 0"), 0u);
  EXPECT_LE(j.Lines().size(), 1u);
  ASSERT_TRUE(io.Run([&] { c.reset(); }));
}

TEST(TcpSockets, ConnectThatNeverCompletesTimesOutOnTheLoopClock) {
  kyztest::ManualClock clock;  // outlives the task that reads it
  IoTask io;
  Journal j;
  Owner owner(j);
  // A listener with a full accept queue drops further handshakes, so the next connect hangs.
  uint16_t port = 0;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    const int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(f);
  }
  ASSERT_TRUE(io.Run([&] {
    xpfe_set_ticksource(io.task()->GetOwnFevent(), TickSource{&kyztest::ManualClock::Read, &clock});
    owner.connector.reset(XPCreateNoneProxyCnnTCPSocket());
    owner.connector->SetSink(&owner);
    ASSERT_EQ(owner.connector->Connect("127.0.0.1", port, 3000), 1);
  }));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(io.Run([] {}));
  if (!j.Lines().empty()) GTEST_SKIP() << "the platform completed the handshake: " << j.Lines()[0];
  clock.Advance(2999);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(io.Run([] {}));
  EXPECT_TRUE(j.Lines().empty());
  clock.Advance(1);
  ASSERT_TRUE(j.WaitCount("connected 0 0", 1));
  ASSERT_TRUE(io.Run([] {}));  // the callback has returned before the owner goes
  for (int f : fillers) close(f);
  close(listener);
}

TEST(TcpSockets, SocketDestroyedInsideItsOwnReadGetsNothingMoreFromThatDispatch) {
  IoTask io;
  Journal j;
  Owner owner(j);
  owner.destroyInRecv = true;
  uint16_t port = 0;
  const int listener = kyztest::ListenLoopback(port);
  const int client = kyztest::ConnectLoopback(port);
  const int served = kyztest::AcceptWithin(listener, kyztest::kPeerTimeoutMs);
  ASSERT_GE(served, 0);
  // Bytes already waiting: the first dispatch sees readable and writable together.
  ASSERT_TRUE(kyztest::SendAll(client, "hi", 2));
  pollfd p{served, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kyztest::kPeerTimeoutMs), 1);
  ASSERT_TRUE(io.Run([&] {
    owner.stream.reset(new CXPTCPSocket());
    owner.stream->SetSink(&owner);
    owner.stream->Attach(served);
  }));
  ASSERT_TRUE(j.WaitCount("recv hi", 1));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(io.Run([] {}));
  EXPECT_EQ(j.Lines(), std::vector<std::string>{"recv hi"});
  close(client);
  close(listener);
}

TEST(TcpSockets, SocketsWithoutADescriptorRefuse) {
  IoTask io;
  ASSERT_TRUE(io.Run([&] {
    CXPTCPSocket s;
    unsigned char b[2] = {1, 2};
    EXPECT_EQ(s.Send(b, 2), -1);
    EXPECT_EQ(s.Recv(b, 2), -1);
    EXPECT_EQ(s.GetUnReadDataLen(), 0u);
    EXPECT_EQ(s.SelectEvent(FESOCKET_EVENT_READWRITE, 0), 0);
    EXPECT_EQ(s.SetNoDelay(1), 0);
    EXPECT_EQ(s.Detach(), -1);
    EXPECT_EQ(s.Close(), 0);
  }));
  EXPECT_EQ(XPCreateProxyCnnTCPSocket(7, "h", 1, "", ""), nullptr);
  XPSetGlobalProxyInfo(0, "proxy.example", 8080, "u", "");
  unsigned char type = 9;
  const char* host = nullptr;
  const char* password = nullptr;
  unsigned short port = 0;
  XPGetGlobalProxyInfo(type, &host, &port, nullptr, &password);
  EXPECT_EQ(type, 0);
  EXPECT_STREQ(host, "proxy.example");
  EXPECT_EQ(port, 8080);
  EXPECT_STREQ(password, "");
  XPSetGlobalProxyInfo(0, nullptr, 0, nullptr, nullptr);
  XPGetGlobalProxyInfo(type, &host, nullptr, nullptr, nullptr);
  EXPECT_STREQ(host, "proxy.example");  // an empty text leaves the stored one
}
