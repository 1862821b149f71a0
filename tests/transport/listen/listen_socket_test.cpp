// Listening sockets on loopback: the plain socket accepting real connections on its IO task, with a
// lasting or a renewed one-shot registration and a deadline on the loop's own clock; and the SOCKS5
// variant listening through a real dante-server with the BIND command.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/fe/xpfe.h"
#include "support/io_task.h"
#include "support/loopback.h"
#include "support/syslog_capture.h"
#include "transport/listen/listen_socket_factories.h"
#include "transport/listen/xp_socks5_proxy_tcp_listen_socket.h"
#include "transport/listen/xp_tcp_listen_socket.h"
#include "transport/sockets/xp_gobal_proxy_info.h"
#include "transport/sockets/xp_tcp_socket.h"
#include "transport/support/proxy_servers.h"

using namespace nskyz::av;
using kyztest::IoTask;
using kyztest::Journal;

namespace {

const unsigned int kLoopbackIp = htonl(INADDR_LOOPBACK);

// Journals the listener's callbacks ("listen <port>", "accept", "close") and whether each ran on the
// task's thread; accepts in OnAccept and turns each descriptor into a stream whose bytes are journalled.
class ListenOwner : public CXPITCPListenSocketSink, public CXPITCPSocketSink {
 public:
  ListenOwner(Journal& j, CXPTaskBase* task) : m_j(j), m_task(task) {}

  void OnListen(unsigned int ip, unsigned short port, CXPITCPListenSocket* socket) override {
    listenIp = ip;
    listenPort = port;
    acceptBeforeReady = socket->Accept();
    Note("listen");
  }
  void OnAccept(CXPITCPListenSocket* socket) override {
    Note("accept");
    if (!acceptInCallback) return;
    const long long fd = socket->Accept();
    if (fd < 0) {
      m_j.Add("accept failed");
      return;
    }
    const int flags = fcntl(static_cast<int>(fd), F_GETFL, 0);
    if (!(flags & O_NONBLOCK)) m_j.Add("accepted a blocking descriptor");
    auto* s = new CXPTCPSocket();
    s->SetSink(this);
    s->Attach(fd);
    streams.emplace_back(s);
  }
  void OnClose(CXPITCPListenSocket*) override { Note("close"); }

  void OnRecv(CXPITCPSocket* s) override {
    unsigned char buf[256];
    const int n = s->Recv(buf, sizeof buf);
    if (n > 0) m_j.Add("recv " + std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n)));
  }
  void OnSend(CXPITCPSocket*) override {}
  void OnClose(CXPITCPSocket*) override { m_j.Add("stream closed"); }

  std::unique_ptr<CXPITCPListenSocket> listener;
  std::vector<std::unique_ptr<CXPTCPSocket>> streams;
  unsigned int listenIp = 0;
  unsigned short listenPort = 0;
  long long acceptBeforeReady = -2;
  bool acceptInCallback = true;

 private:
  void Note(const std::string& what) {
    if (!m_task->IsCurrentThread()) m_j.Add(what + " off the task thread");
    m_j.Add(what);
  }
  Journal& m_j;
  CXPTaskBase* m_task;
};

class ListenSockets : public ::testing::Test {
 protected:
  void TearDown() override {
    io.Run([this] { owner.reset(); });
    g_GobalProxyInfo = tagXPGobalProxyInfo();
  }
  void MakeOwner() { owner.reset(new ListenOwner(j, io.task())); }
  // Makes sure the loop has run a full select pass after everything done so far.
  void Settle() {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(io.Run([] {}));
  }
  // Sends from the peer and waits until the accepted stream has received it.
  void ExpectBytesReachTheStream(int peer, const std::string& text) {
    ASSERT_TRUE(kyztest::SendAll(peer, text.data(), text.size()));
    EXPECT_TRUE(j.WaitCount("recv " + text, 1));
  }

  // Before io: the task may read it until io has stopped the task.
  kyztest::ManualClock clock;
  IoTask io;
  Journal j;
  std::unique_ptr<ListenOwner> owner;
};

// Takes every descriptor the process may still open under a lowered limit, and gives them and the
// limit back when it goes.
class DescriptorsExhausted {
 public:
  DescriptorsExhausted() {
    getrlimit(RLIMIT_NOFILE, &m_saved);
    const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (next < 0) return;
    close(next);
    rlimit low = m_saved;
    low.rlim_cur = static_cast<rlim_t>(next) + 4;
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) return;
    m_lowered = true;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0 && m_held.size() < 64;)
      m_held.push_back(fd);
    exhausted = errno == EMFILE;
  }
  ~DescriptorsExhausted() {
    for (int fd : m_held) close(fd);
    if (m_lowered) setrlimit(RLIMIT_NOFILE, &m_saved);
  }
  bool exhausted = false;

 private:
  rlimit m_saved{};
  bool m_lowered = false;
  std::vector<int> m_held;
};

}  // namespace

TEST_F(ListenSockets, RunningOutOfDescriptorsPausesAcceptsOnceAndRecovers) {
  ASSERT_TRUE(io.Run([&] {
    xpfe_set_ticksource(io.task()->GetOwnFevent(), TickSource{&kyztest::ManualClock::Read, &clock});
    MakeOwner();
    owner->listener.reset(XPCreateNoneProxyTCPListenSocket());
    owner->listener->SetSink(owner.get());
    ASSERT_EQ(1, owner->listener->Listen(kLoopbackIp, 0, kXPListenNoTimeout, 5));
  }));
  // While descriptors are out, nothing may check a dynamic type for the first time: the
  // sanitizer's check needs a descriptor of its own. A first connection runs the accept path once,
  // and the check of the task's idle turn (a call on it as a counted object) is made here.
  const int first = kyztest::ConnectLoopback(owner->listenPort);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(j.WaitCount("accept", 1));
  ExpectBytesReachTheStream(first, "early");
  CRefCount* task = io.task();
  task->AddRef();
  task->Release();
  kyztest::StartSyslogCapture();
  const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(peer, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(owner->listenPort);
  to.sin_addr.s_addr = kLoopbackIp;
  {
    DescriptorsExhausted full;
    ASSERT_TRUE(full.exhausted);
    ASSERT_EQ(0, connect(peer, reinterpret_cast<sockaddr*>(&to), sizeof to));
    ASSERT_TRUE(j.WaitCount("accept failed", 1));
  }
  // Descriptors are free again, but the pending connection waits out the pause.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(io.Run([] {}));
  EXPECT_EQ(2u, j.Count("accept")) << "the pending connection was offered again at once";
  clock.Advance(CXPTCPListenSocket::kAcceptBackoffMs);
  ASSERT_TRUE(j.WaitCount("accept", 3));
  EXPECT_EQ(1u, j.Count("accept failed"));
  ExpectBytesReachTheStream(peer, "late");
  size_t errors = 0, recovered = 0;
  for (const auto& l : kyztest::CapturedSyslog()) {
    errors += l.level == 1 && l.text.find("no descriptor left") != std::string::npos;
    recovered += l.level == 3 && l.text.find("free again") != std::string::npos;
  }
  EXPECT_EQ(1u, errors);
  EXPECT_EQ(1u, recovered);
  close(peer);
  close(first);
}

TEST_F(ListenSockets, ListensOnAnEphemeralLoopbackPortAndAcceptsARealConnectionOnItsTask) {
  int listened = 0;
  unsigned int nameIp = 0;
  unsigned short namePort = 0;
  ASSERT_TRUE(io.Run([&] {
    MakeOwner();
    owner->listener.reset(XPCreateNoneProxyTCPListenSocket());
    owner->listener->SetSink(owner.get());
    listened = owner->listener->Listen(kLoopbackIp, 0, kXPListenNoTimeout, 5);
    owner->listener->GetSocketName(nameIp, namePort);
  }));
  ASSERT_EQ(1, listened);
  ASSERT_EQ(1u, j.Count("listen"));
  EXPECT_NE(0, owner->listenPort);
  EXPECT_EQ(kLoopbackIp, owner->listenIp);
  EXPECT_EQ(owner->listenPort, namePort);
  EXPECT_EQ(kLoopbackIp, nameIp);
  EXPECT_EQ(-1, owner->acceptBeforeReady);

  const int peer = kyztest::ConnectLoopback(owner->listenPort);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(j.WaitCount("accept", 1));
  ExpectBytesReachTheStream(peer, "hello");
  const unsigned char back[] = {'b', 'a', 'c', 'k'};
  ASSERT_TRUE(io.Run([&] { owner->streams[0]->Send(back, sizeof back); }));
  std::vector<uint8_t> got;
  while (got.size() < 4 && kyztest::RecvSome(peer, got, kyztest::kPeerTimeoutMs)) {
  }
  EXPECT_EQ("back", std::string(got.begin(), got.end()));
  EXPECT_EQ(0u, j.Count("accept off the task thread"));
  EXPECT_EQ(0u, j.Count("listen off the task thread"));
  EXPECT_EQ(0u, j.Count("accepted a blocking descriptor"));
  close(peer);
}

TEST_F(ListenSockets, UnspecifiedAddressIsReportedAsTheHostsLocalAddress) {
  ASSERT_TRUE(io.Run([&] {
    MakeOwner();
    owner->listener.reset(XPCreateTCPListenSocket());
    owner->listener->SetSink(owner.get());
    ASSERT_EQ(1, owner->listener->Listen(0, 0, kXPListenNoTimeout, 5));
  }));
  EXPECT_NE(0u, owner->listenIp);
  EXPECT_NE(0, owner->listenPort);
  const int peer = kyztest::ConnectLoopback(owner->listenPort);
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(j.WaitCount("accept", 1));
  close(peer);
}

TEST_F(ListenSockets, EachOfSeveralConnectionsGivesOneAcceptWithEitherKindOfRegistration) {
  // Lasting (no deadline) and renewed one-shot (a deadline, and 0: one-shot without one).
  for (unsigned int timeoutMs : {kXPListenNoTimeout, 60000u, 0u}) {
    SCOPED_TRACE(timeoutMs);
    Journal local;
    ASSERT_TRUE(io.Run([&] {
      owner.reset(new ListenOwner(local, io.task()));
      owner->listener.reset(XPCreateNoneProxyTCPListenSocket());
      owner->listener->SetSink(owner.get());
      ASSERT_EQ(1, owner->listener->Listen(kLoopbackIp, 0, timeoutMs, 5));
    }));
    std::vector<int> peers;
    for (int i = 0; i < 3; ++i) {
      peers.push_back(kyztest::ConnectLoopback(owner->listenPort));
      ASSERT_GE(peers.back(), 0);
    }
    ASSERT_TRUE(local.WaitCount("accept", 3));
    Settle();
    EXPECT_EQ(3u, local.Count("accept"));
    EXPECT_EQ(0u, local.Count("accept failed"));
    EXPECT_EQ(0u, local.Count("close"));
    // Every accepted stream is live: a byte from each peer arrives.
    for (size_t i = 0; i < peers.size(); ++i) {
      const std::string text = "p" + std::to_string(i);
      ASSERT_TRUE(kyztest::SendAll(peers[i], text.data(), text.size()));
      EXPECT_TRUE(local.WaitCount("recv " + text, 1));
    }
    for (int p : peers) close(p);
    ASSERT_TRUE(io.Run([&] { owner.reset(); }));
  }
}

TEST_F(ListenSockets, FiniteTimeoutEndsTheWaitOnceAfterTheDeadlineWithoutClosingTheSocket) {
  ASSERT_TRUE(io.Run([&] {
    xpfe_set_ticksource(io.task()->GetOwnFevent(), TickSource{&kyztest::ManualClock::Read, &clock});
    MakeOwner();
    owner->listener.reset(XPCreateNoneProxyTCPListenSocket());
    owner->listener->SetSink(owner.get());
    ASSERT_EQ(1, owner->listener->Listen(kLoopbackIp, 0, 1000, 5));
  }));
  // A connection within the deadline renews the wait with a fresh deadline.
  clock.Advance(900);
  const int first = kyztest::ConnectLoopback(owner->listenPort);
  ASSERT_TRUE(j.WaitCount("accept", 1));
  clock.Advance(900);
  Settle();
  EXPECT_EQ(0u, j.Count("close"));
  clock.Advance(100);
  ASSERT_TRUE(j.WaitCount("close", 1));
  clock.Advance(5000);
  Settle();
  EXPECT_EQ(1u, j.Count("close"));
  // No longer waiting: a new connection is not announced, but the socket still holds its port.
  const int late = kyztest::ConnectLoopback(owner->listenPort);
  EXPECT_GE(late, 0);
  Settle();
  EXPECT_EQ(1u, j.Count("accept"));
  unsigned int ip = 0;
  unsigned short port = 0;
  ASSERT_TRUE(io.Run([&] { EXPECT_EQ(1, owner->listener->GetSocketName(ip, port)); }));
  EXPECT_EQ(owner->listenPort, port);
  close(first);
  close(late);
}

TEST_F(ListenSockets, ListenOnAPortInUseFailsWithoutACallback) {
  uint16_t taken = 0;
  const int holder = kyztest::ListenLoopback(taken);
  ASSERT_GE(holder, 0);
  ASSERT_TRUE(io.Run([&] {
    MakeOwner();
    owner->listener.reset(XPCreateNoneProxyTCPListenSocket());
    owner->listener->SetSink(owner.get());
    EXPECT_EQ(0, owner->listener->Listen(kLoopbackIp, taken, kXPListenNoTimeout, 5));
    unsigned int ip = 0;
    unsigned short port = 0;
    EXPECT_EQ(0, owner->listener->GetSocketName(ip, port));
    EXPECT_EQ(-1, owner->listener->Accept());
  }));
  Settle();
  EXPECT_TRUE(j.Lines().empty());
  close(holder);
}

TEST_F(ListenSockets, AttachTakesAListeningDescriptorAndRefusesAnInvalidOne) {
  uint16_t port = 0;
  const int fd = kyztest::ListenLoopback(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(io.Run([&] {
    MakeOwner();
    owner->listener.reset(XPCreateNoneProxyTCPListenSocket());
    owner->listener->SetSink(owner.get());
    EXPECT_EQ(0, owner->listener->Attach(-1, kXPListenNoTimeout));
    EXPECT_EQ(1, owner->listener->Attach(fd, kXPListenNoTimeout));
  }));
  const int peer = kyztest::ConnectLoopback(port);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(j.WaitCount("accept", 1));
  EXPECT_EQ(0u, j.Count("listen"));
  ExpectBytesReachTheStream(peer, "attached");
  close(peer);
}

TEST_F(ListenSockets, ProxyTypesChooseTheVariantAndRefusedSettingsGiveNull) {
  ASSERT_TRUE(io.Run([&] {
    std::unique_ptr<CXPITCPListenSocket> direct(
        XPCreateProxyTCPListenSocket(0, nullptr, 0, nullptr, nullptr));
    std::unique_ptr<CXPITCPListenSocket> http(
        XPCreateProxyTCPListenSocket(1, "127.0.0.1", 8080, nullptr, nullptr));
    std::unique_ptr<CXPITCPListenSocket> socks(XPCreateProxyTCPListenSocket(2, "127.0.0.1", 1080, "u", "p"));
    EXPECT_NE(nullptr, dynamic_cast<CXPTCPListenSocket*>(direct.get()));
    EXPECT_NE(nullptr, dynamic_cast<CXPTCPListenSocket*>(http.get()));
    EXPECT_NE(nullptr, dynamic_cast<CXPSocks5ProxyTCPListenSocket*>(socks.get()));
    EXPECT_EQ(nullptr, XPCreateProxyTCPListenSocket(2, nullptr, 1080, nullptr, nullptr));
    EXPECT_EQ(nullptr, XPCreateProxyTCPListenSocket(2, "127.0.0.1", 0, nullptr, nullptr));
    EXPECT_EQ(nullptr, XPCreateProxyTCPListenSocket(3, "127.0.0.1", 1080, nullptr, nullptr));
    // The SOCKS5 variant cannot take a local descriptor and has nothing to accept before OnAccept.
    EXPECT_EQ(0, socks->Attach(5, kXPListenNoTimeout));
    EXPECT_EQ(-1, socks->Accept());
  }));
}

TEST_F(ListenSockets, Socks5BindThroughDanteListensAtTheProxyAndHandsOverThePeersConnection) {
  kyztest::ProxyDaemon proxy;
  ASSERT_TRUE(proxy.StartDante(""));
  g_GobalProxyInfo = tagXPGobalProxyInfo();
  XPSetGlobalProxyInfo(XPProxyType_Socks5, "127.0.0.1", proxy.port(), nullptr, nullptr);
  ASSERT_TRUE(io.Run([&] {
    MakeOwner();
    owner->listener.reset(XPCreateTCPListenSocket());
    ASSERT_NE(nullptr, dynamic_cast<CXPSocks5ProxyTCPListenSocket*>(owner->listener.get()));
    owner->listener->SetSink(owner.get());
    ASSERT_EQ(1, owner->listener->Listen(0, 0, 20000, 5));
  }));
  ASSERT_TRUE(j.WaitFor([](const std::vector<std::string>& l) { return !l.empty(); }));
  ASSERT_EQ("listen", j.Lines()[0]);
  // The outer address is the proxy's external one, a port other than the proxy's own.
  EXPECT_EQ(kLoopbackIp, owner->listenIp);
  EXPECT_NE(0, owner->listenPort);
  EXPECT_NE(proxy.port(), owner->listenPort);
  EXPECT_EQ(-1, owner->acceptBeforeReady);
  unsigned int ip = 0;
  unsigned short port = 0;
  ASSERT_TRUE(io.Run([&] { EXPECT_EQ(1, owner->listener->GetSocketName(ip, port)); }));
  EXPECT_EQ(owner->listenPort, port);

  // A peer that connects to the outer address reaches us through the proxy.
  const int peer = kyztest::ConnectLoopback(owner->listenPort);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(kyztest::SendAll(peer, "early", 5));  // may travel with the proxy's second reply
  ASSERT_TRUE(j.WaitCount("accept", 1));
  EXPECT_TRUE(j.WaitCount("recv early", 1));
  ExpectBytesReachTheStream(peer, "more");
  const unsigned char back[] = {'b', 'a', 'c', 'k'};
  ASSERT_TRUE(io.Run([&] { owner->streams[0]->Send(back, sizeof back); }));
  std::vector<uint8_t> got;
  while (got.size() < 4 && kyztest::RecvSome(peer, got, kyztest::kPeerTimeoutMs)) {
  }
  EXPECT_EQ("back", std::string(got.begin(), got.end()));
  // One object accepts one connection.
  ASSERT_TRUE(io.Run([&] { EXPECT_EQ(-1, owner->listener->Accept()); }));
  EXPECT_EQ(0u, j.Count("close"));
  EXPECT_EQ(0u, j.Count("accept off the task thread"));
  EXPECT_EQ(0u, j.Count("listen off the task thread"));
  close(peer);
}

TEST_F(ListenSockets, Socks5BindWithoutAPeerClosesOnceAtTheDeadline) {
  kyztest::ProxyDaemon proxy;
  ASSERT_TRUE(proxy.StartDante(""));
  ASSERT_TRUE(io.Run([&] {
    xpfe_set_ticksource(io.task()->GetOwnFevent(), TickSource{&kyztest::ManualClock::Read, &clock});
    MakeOwner();
    owner->listener.reset(
        XPCreateProxyTCPListenSocket(XPProxyType_Socks5, "127.0.0.1", proxy.port(), nullptr, nullptr));
    owner->listener->SetSink(owner.get());
    ASSERT_EQ(1, owner->listener->Listen(0, 0, 3000, 5));
  }));
  ASSERT_TRUE(j.WaitCount("listen", 1));
  clock.Advance(2999);
  Settle();
  EXPECT_EQ(0u, j.Count("close"));
  clock.Advance(1);
  ASSERT_TRUE(j.WaitCount("close", 1));
  clock.Advance(10000);
  Settle();
  EXPECT_EQ(1u, j.Count("close"));
  EXPECT_EQ(0u, j.Count("accept"));
}

TEST_F(ListenSockets, Socks5BindAgainstAClosedProxyPortArrivesAsClose) {
  const kyztest::RefusingPort refusing;
  const uint16_t closed = refusing.Port();
  ASSERT_TRUE(io.Run([&] {
    MakeOwner();
    owner->listener.reset(
        XPCreateProxyTCPListenSocket(XPProxyType_Socks5, "127.0.0.1", closed, nullptr, nullptr));
    owner->listener->SetSink(owner.get());
    EXPECT_EQ(1, owner->listener->Listen(0, 0, 20000, 5));
  }));
  ASSERT_TRUE(j.WaitCount("close", 1));
  Settle();
  EXPECT_EQ(std::vector<std::string>{"close"}, j.Lines());
}
