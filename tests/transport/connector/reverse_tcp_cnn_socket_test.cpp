// The reverse connector: answers from other threads are moved to the socket's task, answers with a
// stale cookie, second answers and answers for a destroyed socket are dropped with their descriptor
// closed, and the cookies come from an unpredictable source.
#include "transport/connector/xp_reverse_tcp_cnn_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/sys/xp_thread.h"
#include "support/io_task.h"

using namespace nskyz::av;
using kyztest::IoTask;
using kyztest::Journal;

namespace {

// Remembers the requests; answers only when the test says so, or at once inside the request.
class RecordingCreater : public CXPIReverseTcpSocketCreater {
 public:
  void CreatReverseTcpSocket(uint64_t address, unsigned int cookie, CXPIReverseTcpSocketCreaterSink* sink,
                             unsigned int timeoutMs) override {
    std::lock_guard<std::mutex> g(mu);
    addresses.push_back(address);
    cookies.push_back(cookie);
    lastSink = sink;
    lastTimeoutMs = timeoutMs;
    if (answerInside) sink->OnCreatReverseTcpSocket(0, -1, 0, 0, cookie);
  }
  void CancelReverseTcpSocket(unsigned int cookie) override {
    std::lock_guard<std::mutex> g(mu);
    cancelled.push_back(cookie);
  }

  std::mutex mu;  // guards everything below
  std::vector<uint64_t> addresses;
  std::vector<unsigned int> cookies;
  std::vector<unsigned int> cancelled;
  CXPIReverseTcpSocketCreaterSink* lastSink = nullptr;
  unsigned int lastTimeoutMs = 0;
  bool answerInside = false;
};

class SocketOwner : public CXPITCPCnnSocketSink {
 public:
  SocketOwner(Journal& j, CXPTaskBase* task) : m_j(j), m_task(task) {}
  void OnConnected(unsigned char result, CXPITCPCnnSocket* socket, unsigned char closed) override {
    if (result) fd = socket->Detach();  // before the journal line the test waits for
    m_j.Add(std::string(m_task->IsCurrentThread() ? "" : "off-task ") + "connected " +
            std::to_string(result) + " " + std::to_string(closed));
  }
  std::unique_ptr<CXPITCPCnnSocket> socket;
  long long fd = -1;

 private:
  Journal& m_j;
  CXPTaskBase* m_task;
};

// True when the peer of `fd` has been closed (end of stream within the wait).
bool PeerClosed(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, kyztest::kEventWaitMs) != 1) return false;
  char c;
  return recv(fd, &c, 1, 0) == 0;
}

void AnswerFromAnotherThread(CXPIReverseTcpSocketCreaterSink* sink, unsigned char result, long long fd,
                             unsigned int cookie) {
  std::thread([=] { sink->OnCreatReverseTcpSocket(result, fd, 0, 0, cookie); }).join();
}

class ReverseTcpCnnSocket : public ::testing::Test {
 protected:
  void TearDown() override {
    io.Run([this] { owner.reset(); });
  }
  void MakeSocket(CXPIReverseTcpSocketCreater* c) {
    owner.reset(new SocketOwner(j, io.task()));
    owner->socket.reset(XPCreateReverseCnnTCPSocket(c, io.task()));
    owner->socket->SetSink(owner.get());
  }
  void Settle() {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(io.Run([] {}));
  }
  CXPIReverseTcpSocketCreaterSink* Sink() {
    std::lock_guard<std::mutex> g(creator.mu);
    return creator.lastSink;
  }
  unsigned int Cookie() {
    std::lock_guard<std::mutex> g(creator.mu);
    return creator.cookies.back();
  }

  IoTask io;
  Journal j;
  RecordingCreater creator;
  std::unique_ptr<SocketOwner> owner;
};

}  // namespace

TEST_F(ReverseTcpCnnSocket, ForeignAnswerIsQueuedToTheTaskAndHandsOverTheDescriptor) {
  ASSERT_TRUE(io.Run([&] {
    MakeSocket(&creator);
    ASSERT_EQ(1, owner->socket->Connect("10.1.2.3", 4321, 2500));
  }));
  {
    std::lock_guard<std::mutex> g(creator.mu);
    ASSERT_EQ(1u, creator.addresses.size());
    in_addr a{};
    inet_pton(AF_INET, "10.1.2.3", &a);
    EXPECT_EQ(XPReverseTcpAddress(a.s_addr, 4321), creator.addresses[0]);
    EXPECT_EQ(0x0000'10E1'0302'010Aull, creator.addresses[0]);  // port 4321 above 10.1.2.3 in network order
    EXPECT_EQ(2500u, creator.lastTimeoutMs);
  }
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  AnswerFromAnotherThread(Sink(), 1, pair[0], Cookie());
  ASSERT_TRUE(j.WaitCount("connected 1 0", 1));
  EXPECT_EQ(0u, j.Count("off-task connected 1 0"));
  EXPECT_EQ(pair[0], owner->fd);
  // A second answer for the same request is not a second completion, and its descriptor is closed.
  int other[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, other));
  AnswerFromAnotherThread(Sink(), 1, other[0], Cookie());
  EXPECT_TRUE(PeerClosed(other[1]));
  Settle();
  EXPECT_EQ(std::vector<std::string>{"connected 1 0"}, j.Lines());
  close(pair[0]);
  close(pair[1]);
  close(other[1]);
}

TEST_F(ReverseTcpCnnSocket, StaleCookieIsIgnoredAndAMissingDescriptorIsAFailure) {
  ASSERT_TRUE(io.Run([&] {
    MakeSocket(&creator);
    ASSERT_EQ(1, owner->socket->Connect("127.0.0.1", 80, 1000));
  }));
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  AnswerFromAnotherThread(Sink(), 1, pair[0], Cookie() + 1);
  EXPECT_TRUE(PeerClosed(pair[1]));
  Settle();
  EXPECT_TRUE(j.Lines().empty());
  // Answered on the task thread itself: handled at once, no queue.
  ASSERT_TRUE(io.Run([&] {
    Sink()->OnCreatReverseTcpSocket(1, -1, 0, 0, Cookie());
    EXPECT_EQ(1u, j.Count("connected 0 0"));
    EXPECT_EQ(-1, owner->socket->Detach());
  }));
  close(pair[1]);
}

TEST_F(ReverseTcpCnnSocket, AnswerGivenInsideConnectArrivesAfterConnectHasReturned) {
  creator.answerInside = true;
  ASSERT_TRUE(io.Run([&] {
    MakeSocket(&creator);
    ASSERT_EQ(1, owner->socket->Connect("127.0.0.1", 80, 1000));
    EXPECT_TRUE(j.Lines().empty());
  }));
  EXPECT_TRUE(j.WaitCount("connected 0 0", 1));
}

TEST_F(ReverseTcpCnnSocket, AnswerForASocketDestroyedMeanwhileIsDroppedAndItsDescriptorClosed) {
  ASSERT_TRUE(io.Run([&] {
    MakeSocket(&creator);
    ASSERT_EQ(1, owner->socket->Connect("127.0.0.1", 80, 1000));
  }));
  const unsigned int cookie = Cookie();
  // Hold the task so the answer is queued behind the call that destroys the socket.
  std::mutex mu;
  std::condition_variable cv;
  bool running = false;
  bool answered = false;
  std::thread holder([&] {
    io.Run([&] {
      std::unique_lock<std::mutex> g(mu);
      running = true;
      cv.notify_all();
      cv.wait(g, [&] { return answered; });
      owner->socket.reset();
    });
  });
  {
    std::unique_lock<std::mutex> g(mu);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::milliseconds(kyztest::kEventWaitMs), [&] { return running; }));
  }
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  AnswerFromAnotherThread(Sink(), 1, pair[0], cookie);
  {
    std::lock_guard<std::mutex> g(mu);
    answered = true;
    cv.notify_all();
  }
  holder.join();
  EXPECT_TRUE(PeerClosed(pair[1]));
  Settle();
  EXPECT_TRUE(j.Lines().empty());
  std::lock_guard<std::mutex> g(creator.mu);
  EXPECT_EQ(std::vector<unsigned int>{cookie}, creator.cancelled);
  close(pair[1]);
}

TEST_F(ReverseTcpCnnSocket, EachRequestGetsAFreshUnpredictableCookie) {
  ASSERT_TRUE(io.Run([&] {
    MakeSocket(&creator);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(1, owner->socket->Connect("127.0.0.1", 80, 1000));
  }));
  std::lock_guard<std::mutex> g(creator.mu);
  bool aboveSmallRange = false;
  for (size_t i = 0; i < creator.cookies.size(); ++i) {
    if (i > 0) {
      EXPECT_NE(creator.cookies[i - 1], creator.cookies[i]);
    }
    // A 15-bit generator would never leave 0..32767; 32 random bits do almost surely.
    if (creator.cookies[i] > 32767) aboveSmallRange = true;
  }
  EXPECT_TRUE(aboveSmallRange);
}

TEST_F(ReverseTcpCnnSocket, ConnectWithoutACreatorRefusesInsteadOfWaitingForEver) {
  ASSERT_TRUE(io.Run([&] {
    MakeSocket(nullptr);
    EXPECT_EQ(0, owner->socket->Connect("127.0.0.1", 80, 1000));
  }));
  Settle();
  EXPECT_TRUE(j.Lines().empty());
}
