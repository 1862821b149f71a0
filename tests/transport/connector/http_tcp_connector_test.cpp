// The multi-address connector against real loopback listeners: a refused or silent first address
// falls back to the next, names of one address make one attempt, a list that all fails gives one
// failure, the process-wide proxy is used through a real dante-server, and a reverse connect is
// answered on the connector's task.
#include "transport/connector/http_tcp_connector.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fe/xpfe.h"
#include "foundation/sys/xp_thread.h"
#include "support/io_task.h"
#include "support/loopback.h"
#include "support/unresolvable_host.h"
#include "transport/sockets/xp_gobal_proxy_info.h"
#include "transport/support/proxy_servers.h"

using namespace nskyz::av;
using kyztest::IoTask;
using kyztest::Journal;

namespace {

sockaddr_in Address(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

// A listener on one loopback address and port, so that another loopback address on the same port
// refuses.
int ListenOn(const char* ip, uint16_t& port, int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Address(ip, port);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

std::string PeerOf(long long fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&a), &len) != 0) return "none";
  char text[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

xpstl::list<xp::strutf8> Hosts(std::initializer_list<const char*> names) {
  xpstl::list<xp::strutf8> l;
  for (const char* n : names) l.push_back(xp::strutf8(n));
  return l;
}

// Journals "connected <result> <peer>" and keeps the descriptors it was given.
class ConnectorOwner : public CHttpTCPConnectorSink {
 public:
  ConnectorOwner(Journal& j, CXPTaskBase* task) : m_j(j), m_task(task) {}
  ~ConnectorOwner() override {
    for (long long fd : fds) close(static_cast<int>(fd));
  }
  void OnConnected(unsigned char result, long long fd) override {
    if (!m_task->IsCurrentThread()) m_j.Add("completion off the task thread");
    threadId = xpthread_selfid64();
    if (fd >= 0) fds.push_back(fd);
    m_j.Add("connected " + std::to_string(result) + " " + (fd >= 0 ? PeerOf(fd) : std::to_string(fd)));
  }

  std::unique_ptr<CHttpTCPConnector> connector;
  std::vector<long long> fds;
  std::atomic<uint64_t> threadId{0};

 private:
  Journal& m_j;
  CXPTaskBase* m_task;
};

class HttpTcpConnector : public ::testing::Test {
 protected:
  void TearDown() override {
    io.Run([this] { owner.reset(); });
    g_GobalProxyInfo = tagXPGobalProxyInfo();
  }
  void MakeConnector(unsigned char useProxy, unsigned char useReverse) {
    owner.reset(new ConnectorOwner(j, io.task()));
    owner->connector.reset(new CHttpTCPConnector(7, useProxy, useReverse));
    owner->connector->SetSink(owner.get());
    owner->connector->SetTask(io.task());
  }
  void Settle() {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(io.Run([] {}));
  }

  // Before io: the task may read it until io has stopped the task.
  kyztest::ManualClock clock;
  IoTask io;
  Journal j;
  std::unique_ptr<ConnectorOwner> owner;
};

}  // namespace

TEST_F(HttpTcpConnector, RefusedFirstAddressFallsBackToTheListeningOne) {
  uint16_t port = 0;
  const int listener = ListenOn("127.0.0.1", port, 5);
  ASSERT_GE(listener, 0);
  int started = -1;
  ASSERT_TRUE(io.Run([&] {
    MakeConnector(0, 0);
    // Nothing listens on 127.0.0.2 at that port: the first attempt is refused.
    started = owner->connector->Connect(Hosts({"127.0.0.2", "127.0.0.1"}), port, 5000);
  }));
  ASSERT_EQ(1, started);
  const std::string expected = "connected 1 127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(j.WaitCount(expected, 1));
  const int served = kyztest::AcceptWithin(listener, kyztest::kPeerTimeoutMs);
  EXPECT_GE(served, 0);
  Settle();
  EXPECT_EQ(std::vector<std::string>{expected}, j.Lines());
  // The handed-over descriptor is a live stream.
  ASSERT_TRUE(kyztest::SendAll(served, "x", 1));
  char c = 0;
  EXPECT_EQ(1, recv(static_cast<int>(owner->fds[0]), &c, 1, 0));
  xp::strutf8 current;
  ASSERT_TRUE(io.Run([&] { EXPECT_EQ(1, owner->connector->GetCurConnectIP(current)); }));
  EXPECT_STREQ("127.0.0.1", current.c_str());
  close(served);
  close(listener);
}

TEST_F(HttpTcpConnector, SilentFirstAddressTimesOutOnTheLoopClockThenTheNextConnects) {
  uint16_t port = 0;
  const int good = ListenOn("127.0.0.1", port, 5);
  ASSERT_GE(good, 0);
  // A listener with a full accept queue on another address drops further handshakes.
  uint16_t samePort = port;
  const int silent = ListenOn("127.0.0.3", samePort, 0);
  ASSERT_GE(silent, 0);
  std::vector<int> fillers;
  sockaddr_in a = Address("127.0.0.3", port);
  for (int i = 0; i < 3; ++i) {
    const int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(f);
  }
  ASSERT_TRUE(io.Run([&] {
    xpfe_set_ticksource(io.task()->GetOwnFevent(), TickSource{&kyztest::ManualClock::Read, &clock});
    MakeConnector(0, 0);
    ASSERT_EQ(1, owner->connector->Connect(Hosts({"127.0.0.3", "127.0.0.1"}), port, 3000));
  }));
  Settle();
  if (!j.Lines().empty()) GTEST_SKIP() << "the platform completed the handshake: " << j.Lines()[0];
  clock.Advance(2999);
  Settle();
  EXPECT_TRUE(j.Lines().empty());
  clock.Advance(1);
  const std::string expected = "connected 1 127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(j.WaitCount(expected, 1));
  Settle();
  EXPECT_EQ(std::vector<std::string>{expected}, j.Lines());
  for (int f : fillers) close(f);
  close(silent);
  close(good);
}

TEST_F(HttpTcpConnector, NamesOfOneAddressMakeOneAttemptAndTheListIsConsumedFromTheFront) {
  uint16_t port = 0;
  const int listener = ListenOn("127.0.0.1", port, 5);
  ASSERT_GE(listener, 0);
  xp::strutf8 ip;
  ASSERT_TRUE(io.Run([&] {
    MakeConnector(0, 0);
    // Both texts resolve to 127.0.0.1; the third is another address.
    ASSERT_EQ(1, owner->connector->Connect(Hosts({"127.0.0.1", "0x7f000001", "127.0.0.4"}), port, 5000));
    ASSERT_EQ(1, owner->connector->GetCurConnectIP(ip));
    EXPECT_STREQ("127.0.0.1", ip.c_str());
    ASSERT_EQ(1, owner->connector->GetNextConnectIP(ip));
    EXPECT_STREQ("127.0.0.4", ip.c_str());
    EXPECT_EQ(0, owner->connector->GetNextConnectIP(ip));
    EXPECT_EQ(0, owner->connector->GetCurConnectIP(ip));
    EXPECT_EQ(0, owner->connector->ReConnect());
  }));
  ASSERT_TRUE(j.WaitFor([](const std::vector<std::string>& l) { return !l.empty(); }));
  // The attempt under way completes to its sink all the same.
  EXPECT_EQ("connected 1 127.0.0.1:" + std::to_string(port), j.Lines()[0]);
  close(listener);
}

TEST_F(HttpTcpConnector, EveryAddressFailingGivesOneFailureAndReConnectStartsAgain) {
  uint16_t port = kyztest::FreeLoopbackPort(true);
  int started = -1;
  ASSERT_TRUE(io.Run([&] {
    MakeConnector(0, 0);
    started =
        owner->connector->Connect(Hosts({"127.0.0.5", "127.0.0.6", kyz_test::kUnresolvableHost}), port, 5000);
  }));
  if (started == 1) {
    ASSERT_TRUE(j.WaitCount("connected 0 -1", 1));
    Settle();
    EXPECT_EQ(std::vector<std::string>{"connected 0 -1"}, j.Lines());
  } else {
    // Refused at once by the platform: no attempt was under way, so no callback.
    EXPECT_EQ(0, started);
    Settle();
    EXPECT_TRUE(j.Lines().empty());
  }
  ASSERT_TRUE(io.Run([&] { EXPECT_EQ(0, owner->connector->ReConnect()); }));

  // With a listener now on the port, a fresh list connects, and ReConnect connects again from the
  // current address.
  uint16_t same = port;
  const int listener = ListenOn("127.0.0.1", same, 5);
  ASSERT_GE(listener, 0);
  ASSERT_TRUE(io.Run([&] { EXPECT_EQ(1, owner->connector->Connect("127.0.0.1", port, 0)); }));
  const std::string expected = "connected 1 127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(j.WaitCount(expected, 1));
  ASSERT_TRUE(io.Run([&] { EXPECT_EQ(1, owner->connector->ReConnect()); }));
  ASSERT_TRUE(j.WaitCount(expected, 2));
  close(listener);
}

TEST_F(HttpTcpConnector, RefusesAnEmptyListPortZeroAndAnUnresolvableSingleHost) {
  ASSERT_TRUE(io.Run([&] {
    MakeConnector(0, 0);
    EXPECT_EQ(0, owner->connector->Connect(xpstl::list<xp::strutf8>(), 80, 5000));
    EXPECT_EQ(0, owner->connector->Connect(Hosts({"127.0.0.1"}), 0, 5000));
    EXPECT_EQ(0, owner->connector->Connect("127.0.0.1", 0, 5000));
    EXPECT_EQ(0, owner->connector->Connect("", 80, 5000));
    EXPECT_EQ(0, owner->connector->Connect(nullptr, 80, 5000));
    EXPECT_EQ(0, owner->connector->Connect(kyz_test::kUnresolvableHost, 80, 5000));
    EXPECT_EQ(0, owner->connector->Connect(Hosts({kyz_test::kUnresolvableHost}), 80, 5000));
  }));
  Settle();
  EXPECT_TRUE(j.Lines().empty());
}

TEST_F(HttpTcpConnector, UsesTheProcessWideProxyWhenAskedTo) {
  kyztest::ProxyDaemon proxy;
  ASSERT_TRUE(proxy.StartDante(""));
  kyztest::TcpEcho echo;
  g_GobalProxyInfo = tagXPGobalProxyInfo();
  XPSetGlobalProxyInfo(XPProxyType_Socks5, "127.0.0.1", proxy.port(), nullptr, nullptr);
  ASSERT_TRUE(io.Run([&] {
    MakeConnector(1, 0);
    ASSERT_EQ(1, owner->connector->Connect("127.0.0.1", echo.port(), 10000));
  }));
  // The tunnel's peer is the proxy, and bytes come back through it from the echo.
  const std::string expected = "connected 1 127.0.0.1:" + std::to_string(proxy.port());
  ASSERT_TRUE(j.WaitCount(expected, 1));
  const int fd = static_cast<int>(owner->fds[0]);
  ASSERT_TRUE(kyztest::SendAll(fd, "via", 3));
  std::vector<uint8_t> got;
  while (got.size() < 3 && kyztest::RecvSome(fd, got, kyztest::kPeerTimeoutMs)) {
  }
  EXPECT_EQ("via", std::string(got.begin(), got.end()));
}

TEST_F(HttpTcpConnector, AttemptsThatFailInsideTheConnectorsConnectCountAsFailingAtOnce) {
  // A SOCKS5 connector reports an unresolvable proxy from inside its Connect.
  g_GobalProxyInfo = tagXPGobalProxyInfo();
  XPSetGlobalProxyInfo(XPProxyType_Socks5, kyz_test::kUnresolvableHost, 1080, nullptr, nullptr);
  ASSERT_TRUE(io.Run([&] {
    MakeConnector(1, 0);
    EXPECT_EQ(0, owner->connector->Connect(Hosts({"127.0.0.1", "127.0.0.2"}), 9, 5000));
  }));
  Settle();
  EXPECT_TRUE(j.Lines().empty());
}

namespace {

// Makes each reverse connection on a thread of its own: connects to the asked address and answers
// from that thread.
class ThreadedCreater : public CXPIReverseTcpSocketCreater {
 public:
  ~ThreadedCreater() {
    for (auto& t : m_threads) t.join();
  }
  void CreatReverseTcpSocket(uint64_t address, unsigned int cookie, CXPIReverseTcpSocketCreaterSink* sink,
                             unsigned int timeoutMs) override {
    lastAddress = address;
    lastTimeoutMs = timeoutMs;
    m_threads.emplace_back([this, address, cookie, sink] {
      creatorThreadId = xpthread_selfid64();
      const unsigned int ip = static_cast<unsigned int>(address & 0xFFFFFFFFu);
      const unsigned short port = static_cast<unsigned short>(address >> 32);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = ip;
      a.sin_port = htons(port);
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        sink->OnCreatReverseTcpSocket(0, -1, ip, port, cookie);
        return;
      }
      sink->OnCreatReverseTcpSocket(1, fd, ip, port, cookie);
    });
  }
  void CancelReverseTcpSocket(unsigned int) override {}

  uint64_t lastAddress = 0;
  unsigned int lastTimeoutMs = 0;
  std::atomic<uint64_t> creatorThreadId{0};

 private:
  std::vector<std::thread> m_threads;
};

}  // namespace

TEST_F(HttpTcpConnector, ReverseConnectIsAnsweredFromAnotherThreadAndCompletesOnTheTask) {
  uint16_t port = 0;
  const int listener = ListenOn("127.0.0.1", port, 5);
  ASSERT_GE(listener, 0);
  ThreadedCreater creator;
  uint64_t taskThreadId = 0;
  ASSERT_TRUE(io.Run([&] {
    taskThreadId = xpthread_selfid64();
    MakeConnector(0, 1);
    owner->connector->SetReverseTcpSocketCreater(&creator);
    ASSERT_EQ(1, owner->connector->Connect("127.0.0.1", port, 4000));
  }));
  const std::string expected = "connected 1 127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(j.WaitCount(expected, 1));
  EXPECT_EQ(0u, j.Count("completion off the task thread"));
  EXPECT_EQ(taskThreadId, owner->threadId.load());
  EXPECT_NE(taskThreadId, creator.creatorThreadId.load());
  EXPECT_EQ(XPReverseTcpAddress(htonl(INADDR_LOOPBACK), port), creator.lastAddress);
  EXPECT_EQ(4000u, creator.lastTimeoutMs);
  ASSERT_TRUE(io.Run([&] { owner.reset(); }));
  close(listener);
}
