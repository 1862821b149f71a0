#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/hex.h"
#include "support/io_task.h"
#include "support/loopback.h"
#include "support/syslog_capture.h"
#include "transport/sockets/xp_combine_tcp_socket.h"

using namespace nskyz::av;
using kyztest::IoTask;
using kyztest::Journal;

namespace {

// Two-byte big-endian total length, as the room-server framing.
unsigned char Len16(const unsigned char* d, unsigned int len, unsigned int& total) {
  if (len < 2) return 0;
  total = (static_cast<unsigned int>(d[0]) << 8) | d[1];
  return 1;
}
// Four-byte big-endian total length, for packets past 64 KiB.
unsigned char Len32(const unsigned char* d, unsigned int len, unsigned int& total) {
  if (len < 4) return 0;
  total = (static_cast<unsigned int>(d[0]) << 24) | (static_cast<unsigned int>(d[1]) << 16) |
          (static_cast<unsigned int>(d[2]) << 8) | d[3];
  return 1;
}

std::string Hex(const unsigned char* d, unsigned int n) {
  static const char* k = "0123456789abcdef";
  std::string s;
  for (unsigned int i = 0; i < n; ++i) {
    s += k[d[i] >> 4];
    s += k[d[i] & 15];
  }
  return s;
}

class Sink : public CXPICombineTCPSocketSink {
 public:
  explicit Sink(Journal& j) : m_j(j) {}
  void OnRecv(const unsigned char* d, unsigned int n, CXPICombineTCPSocket*) override {
    lastLen = n;
    lastBodyOk = true;
    for (unsigned int i = 4; i < n && n > 16 && lastBodyOk; ++i) {
      lastBodyOk = d[i] == static_cast<unsigned char>(i);
      if (!lastBodyOk) firstBad = i;
    }
    m_j.Add(n <= 16 ? "recv " + Hex(d, n) : "recv " + std::to_string(n) + " bytes");
  }
  void OnSend(CXPICombineTCPSocket*) override { m_j.Add("send"); }
  void OnClose(CXPICombineTCPSocket*) override { m_j.Add("close"); }
  unsigned int lastLen = 0;
  unsigned int firstBad = 0;
  bool lastBodyOk = false;

 private:
  Journal& m_j;
};

// A framed socket on the task, attached to one end of a loopback connection.
struct Fixture {
  Fixture(unsigned int head, XPGetPacketLenFn fn, unsigned int max, bool withLock = false) : sink(j) {
    listener = kyztest::ListenLoopback(port);
    // A small receive window on the peer, set before the handshake, keeps big sends from fitting at once.
    peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(peer, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int served = kyztest::AcceptWithin(listener, kyztest::kPeerTimeoutMs);
    io.Run([&] {
      s.reset(new CXPCombineTCPSocket(withLock));
      s->SetSink(&sink);
      s->SetCombineInfo(head, fn, max);
      s->Attach(served);
    });
  }
  ~Fixture() {
    io.Run([&] { s.reset(); });
    close(peer);
    close(listener);
  }
  IoTask io;
  Journal j;
  Sink sink;
  std::unique_ptr<CXPCombineTCPSocket> s;
  uint16_t port = 0;
  int listener = -1;
  int peer = -1;
};

std::vector<unsigned char> Packet32(uint32_t total) {
  std::vector<unsigned char> p(total);
  p[0] = static_cast<unsigned char>(total >> 24);
  p[1] = static_cast<unsigned char>(total >> 16);
  p[2] = static_cast<unsigned char>(total >> 8);
  p[3] = static_cast<unsigned char>(total);
  for (uint32_t i = 4; i < total; ++i) p[i] = static_cast<unsigned char>(i);
  return p;
}

}  // namespace

TEST(FramedTcpSocket, CombineInfoRejectsAHeadOutsideOneToTheMaximum) {
  IoTask io;
  io.Run([&] {
    CXPCombineTCPSocket s(false);
    EXPECT_EQ(s.SetCombineInfo(0, Len16, 5120), 0);
    EXPECT_EQ(s.SetCombineInfo(5121, Len16, 5120), 0);
    EXPECT_EQ(s.SetCombineInfo(2, nullptr, 5120), 0);
    EXPECT_EQ(s.SetCombineInfo(2, Len16, 5120), 1);
  });
}

TEST(FramedTcpSocket, TwoPacketsInOneSegmentArriveAsTwoWholePackets) {
  Fixture f(2, Len16, 5120);
  const unsigned char stream[] = {0x00, 0x05, 0x01, 0x02, 0x03, 0x00, 0x04, 0xAA, 0xBB};
  ASSERT_TRUE(kyztest::SendAll(f.peer, stream, sizeof stream));
  ASSERT_TRUE(f.j.WaitCount("recv 0004aabb", 1));
  const auto lines = f.j.Lines();
  std::vector<std::string> recvs;
  for (const auto& l : lines)
    if (l.rfind("recv", 0) == 0) recvs.push_back(l);
  EXPECT_EQ(recvs, (std::vector<std::string>{"recv 0005010203", "recv 0004aabb"}));
}

TEST(FramedTcpSocket, PacketSplitAcrossSegmentsAndAHeadOnlyPacket) {
  Fixture f(2, Len16, 5120);
  const unsigned char a[] = {0x00};
  const unsigned char b[] = {0x04, 0x11};
  const unsigned char c[] = {0x22, 0x00, 0x02};
  ASSERT_TRUE(kyztest::SendAll(f.peer, a, 1));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.io.Run([] {}));
  ASSERT_TRUE(kyztest::SendAll(f.peer, b, 2));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.io.Run([] {}));
  ASSERT_TRUE(kyztest::SendAll(f.peer, c, 3));
  ASSERT_TRUE(f.j.WaitCount("recv 0002", 1));
  EXPECT_EQ(f.j.Count("recv 00041122"), 1u);
}

TEST(FramedTcpSocket, PacketLargerThanTheBufferGrowsItAndArrivesWhole) {
  Fixture f(4, Len32, 5120);
  const auto p = Packet32(70000);
  ASSERT_TRUE(kyztest::SendAll(f.peer, p.data(), p.size()));
  ASSERT_TRUE(f.j.WaitCount("recv 70000 bytes", 1));
  EXPECT_TRUE(f.sink.lastBodyOk);
}

TEST(FramedTcpSocket, LengthAtTheLimitIsAcceptedAndPastItCloses) {
  {
    Fixture f(4, Len32, 5120);
    const auto p = Packet32(CXPCombineTCPSocket::MAX_PACKET_LEN - 1);
    ASSERT_TRUE(kyztest::SendAll(f.peer, p.data(), p.size()));
    ASSERT_TRUE(f.j.WaitCount("recv 1048575 bytes", 1));
    EXPECT_TRUE(f.sink.lastBodyOk) << f.sink.firstBad;
  }
  {
    Fixture f(4, Len32, 5120);
    const unsigned char head[] = {0x00, 0x10, 0x00, 0x00};  // 1048576
    ASSERT_TRUE(kyztest::SendAll(f.peer, head, 4));
    ASSERT_TRUE(f.j.WaitCount("close", 1));
  }
  {
    Fixture f(2, Len16, 5120);
    const unsigned char head[] = {0x00, 0x01};  // shorter than its own head
    ASSERT_TRUE(kyztest::SendAll(f.peer, head, 2));
    ASSERT_TRUE(f.j.WaitCount("close", 1));
    for (const auto& l : f.j.Lines()) EXPECT_NE(l.rfind("recv", 0), 0u) << l;
  }
}

TEST(FramedTcpSocket, PendingRestRefusesTheNextSendUntilFlushedThenOnSendAllowsIt) {
  // The maximum covers the big packet, so its partial send does not raise the send buffer.
  Fixture f(4, Len32, CXPCombineTCPSocket::MAX_PACKET_LEN - 1);
  const auto big = Packet32(CXPCombineTCPSocket::MAX_PACKET_LEN - 1);
  const auto small = Packet32(8);
  unsigned int first = 0, second = 0;
  bool pending = false;
  size_t sendsBefore = 0;
  ASSERT_TRUE(f.io.Run([&] {
    sendsBefore = f.j.Count("send");
    f.s->SetSendBufferSize(4096);
    first = f.s->Send(big.data(), static_cast<unsigned int>(big.size()));
    pending = f.s->HasPendingSend();
    second = f.s->Send(small.data(), 8);
  }));
  EXPECT_EQ(first, big.size());
  ASSERT_TRUE(pending) << "the peer did not read, so a megabyte cannot have left at once";
  EXPECT_EQ(second, 0u);
  // The peer drains; the rest goes out on writable events and then the sink hears OnSend.
  std::vector<uint8_t> got;
  while (got.size() < big.size()) ASSERT_TRUE(kyztest::RecvSome(f.peer, got, kyztest::kPeerTimeoutMs));
  EXPECT_TRUE(std::equal(big.begin(), big.end(), got.begin()));
  ASSERT_TRUE(f.j.WaitCount("send", sendsBefore + 1));
  unsigned int third = 0;
  ASSERT_TRUE(f.io.Run([&] { third = f.s->Send(small.data(), 8); }));
  EXPECT_EQ(third, 8u);
  got.clear();
  while (got.size() < 8) ASSERT_TRUE(kyztest::RecvSome(f.peer, got, kyztest::kPeerTimeoutMs));
  EXPECT_TRUE(std::equal(small.begin(), small.end(), got.begin()));
}

TEST(FramedTcpSocket, MultiThreadVariantFlushesALargeSendFromAnotherThreadToASlowReader) {
  Fixture f(4, Len32, CXPCombineTCPSocket::MAX_PACKET_LEN - 1, true);
  const auto big = Packet32(200 * 1024);
  size_t sendsBefore = 0;
  ASSERT_TRUE(f.io.Run([&] {
    sendsBefore = f.j.Count("send");
    f.s->SetSendBufferSize(4096);
  }));
  kyztest::StartSyslogCapture();
  unsigned int sent = 0;
  bool pending = false;
  std::thread other([&] {
    sent = f.s->Send(big.data(), static_cast<unsigned int>(big.size()));
    pending = f.s->HasPendingSend();
  });
  other.join();
  EXPECT_EQ(sent, big.size());
  EXPECT_TRUE(pending) << "the peer did not read, so 200 KB cannot have left at once";
  // The peer reads a little at a time; the rest follows on the task's writable events.
  std::vector<uint8_t> got;
  while (got.size() < big.size())
    ASSERT_TRUE(kyztest::RecvSome(f.peer, got, kyztest::kPeerTimeoutMs)) << got.size();
  EXPECT_TRUE(std::equal(big.begin(), big.end(), got.begin()));
  ASSERT_TRUE(f.j.WaitCount("send", sendsBefore + 1));
  for (const auto& l : kyztest::CapturedSyslog())
    EXPECT_EQ(std::string::npos, l.text.find("off the socket's task")) << l.text;
}

TEST(FramedTcpSocket, SendRefusesDataThatDisagreesWithTheLengthFunction) {
  Fixture f(2, Len16, 5120);
  const unsigned char wrong[] = {0x00, 0x05, 0x01, 0x02};
  const unsigned char right[] = {0x00, 0x04, 0x01, 0x02};
  unsigned int a = 9, b = 0;
  ASSERT_TRUE(f.io.Run([&] {
    a = f.s->Send(wrong, sizeof wrong);
    b = f.s->Send(right, sizeof right);
  }));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 4u);
}

// The owner may raise the maximum after the buffers were made for a smaller one; the buffers made
// then must not be taken for the new size.
TEST(FramedTcpSocket, RaisingTheMaximumAfterAPacketKeepsLargerPacketsInBounds) {
  Fixture f(4, Len32, 16);
  const auto small = Packet32(8);
  ASSERT_TRUE(kyztest::SendAll(f.peer, small.data(), small.size()));
  ASSERT_TRUE(f.j.WaitCount("recv 0000000804050607", 1));
  ASSERT_TRUE(f.io.Run([&] { EXPECT_EQ(f.s->SetCombineInfo(4, Len32, 5120), 1); }));
  const auto big = Packet32(3000);
  ASSERT_TRUE(kyztest::SendAll(f.peer, big.data(), big.size()));
  ASSERT_TRUE(f.j.WaitCount("recv 3000 bytes", 1));
  EXPECT_TRUE(f.sink.lastBodyOk) << f.sink.firstBad;
}

TEST(FramedTcpSocket, RaisingTheMaximumAfterAPartialSendKeepsTheNextRestInBounds) {
  Fixture f(4, Len32, 64);
  const auto small = Packet32(60);
  size_t sendsBefore = 0;
  size_t smallSent = 0;
  bool pending = false;
  ASSERT_TRUE(f.io.Run([&] {
    sendsBefore = f.j.Count("send");
    f.s->SetSendBufferSize(4096);
    // Fill the connection until a packet goes out only in part: the pending buffer is made then.
    while (smallSent < 100000 && !pending) {
      ASSERT_EQ(f.s->Send(small.data(), 60), 60u);
      ++smallSent;
      pending = f.s->HasPendingSend();
    }
  }));
  ASSERT_TRUE(pending);
  // The peer drains everything; the sink hears OnSend once the rest is out.
  std::vector<uint8_t> got;
  while (!f.j.WaitCount("send", sendsBefore + 1, 50)) ASSERT_TRUE(kyztest::RecvSome(f.peer, got, 1000));
  const auto big = Packet32(200000);
  unsigned int sent = 0;
  bool bigPending = false;
  ASSERT_TRUE(f.io.Run([&] {
    EXPECT_EQ(f.s->SetCombineInfo(4, Len32, 300000), 1);
    sent = f.s->Send(big.data(), static_cast<unsigned int>(big.size()));
    bigPending = f.s->HasPendingSend();
  }));
  EXPECT_EQ(sent, big.size());
  ASSERT_TRUE(bigPending) << "the peer did not read, so 200000 bytes cannot have left at once";
  // Everything the peer reads after the small packets is the big one, whole.
  const size_t smallBytes = smallSent * 60;
  while (got.size() < smallBytes + big.size())
    ASSERT_TRUE(kyztest::RecvSome(f.peer, got, kyztest::kPeerTimeoutMs));
  EXPECT_TRUE(std::equal(big.begin(), big.end(), got.begin() + static_cast<long>(smallBytes)));
}
