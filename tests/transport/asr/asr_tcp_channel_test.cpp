/*
 * Drives the ASR TCP channel against a local Python WebSocket server over loopback. The tests call
 * the channel inside io.Run, while its callbacks land in a sink that appends the received bytes
 * under a mutex and logs one line per event in a Journal. The fixture waits on that journal, looks
 * at the stream again after new events, and cuts whole frames off its front. Handshake has to come
 * before any frame is exchanged, because it removes the HTTP reply and leaves the stream starting
 * at a frame boundary.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fe/xpfe.h"
#include "foundation/net/xpsocket.h"
#include "support/io_task.h"
#include "transport/asr/av_asr_tcp_channel.h"
#include "transport/support/python_peer.h"
#include "transport/websocket/web_socket.h"

using namespace nskyz::av;
using kyztest::IoTask;
using kyztest::Journal;
using kyztest::PythonPeer;

namespace {

const u32 kLoopback = htonl(INADDR_LOOPBACK);

// Collects the stream as the channel hands it over, chunk by chunk.
class StreamSink : public CBIIChannelSink {
 public:
  explicit StreamSink(Journal& j) : m_j(j) {}
  void OnConnect(bool ok) override { m_j.Add(ok ? "connect 1" : "connect 0"); }
  // The bytes are stored before "recv" is logged, so a waiter woken by that entry finds them in
  // the stream. The inner block gives up m_mu before the journal is entered, since WaitFor
  // predicates call Stream() and take the same lock.
  void OnRecv(const u8* data, int length) override {
    {
      std::lock_guard<std::mutex> g(m_mu);
      m_stream.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
      m_chunks.push_back(length);
    }
    m_j.Add("recv");
  }
  void OnTimeOut(u32 id, int reason) override {
    m_j.Add("timeout " + std::to_string(id) + " " + std::to_string(reason));
  }
  void OnClose() override { m_j.Add("close"); }

  std::string Stream() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_stream;
  }
  std::vector<int> Chunks() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_chunks;
  }
  // Cuts n bytes off the front and keeps whatever arrived after the caller took its copy, since
  // OnRecv only appends. The chunk list is untouched, so its length keeps growing through a test.
  void Consume(size_t n) {
    std::lock_guard<std::mutex> g(m_mu);
    m_stream.erase(0, n);
  }

 private:
  Journal& m_j;
  std::mutex m_mu;  // guards m_stream and m_chunks
  std::string m_stream;
  std::vector<int> m_chunks;
};

u8* Copy(const void* p, size_t n) {
  auto* b = static_cast<u8*>(malloc(n));
  memcpy(b, p, n);
  return b;
}

}  // namespace

class AsrTcpChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink = new StreamSink(j);
    ASSERT_TRUE(peer.Start("asr_ws_server.py"));
    io.Run([&] {
      ASSERT_EQ(AVASRTcpChannel::CreateInstance(&ch), 1);
      ch->SetSink(sink);
    });
  }
  // This also runs after a SetUp that failed at the peer, when ch is still null, hence the check.
  // The sink needs none because SetUp creates it first. The channel is detached from the sink
  // before either reference is dropped, so no callback can reach a released sink.
  void TearDown() override {
    io.Run([&] {
      if (ch) {
        ch->SetSink(nullptr);
        ch->Release();
      }
    });
    sink->Release();
  }
  // One WebSocket frame or raw bytes, sent once and then dropped silently: the clients' way.
  void SendOnce(const std::string& bytes) {
    io.Run([&] {
      u32 id = 0;
      ch->SendData(Copy(bytes.data(), bytes.size()), static_cast<u32>(bytes.size()), id, 1, 0, 0);
    });
  }
  void SendFrame(int type, const std::string& payload) {
    // A WebSocket header takes at most 14 bytes (2 fixed, 8 of extended length, 4 of mask), so 16
    // spare bytes are enough for any payload.
    std::vector<unsigned char> out(payload.size() + 16);
    const int n = ws.makeFrame(type, reinterpret_cast<const unsigned char*>(payload.data()),
                               static_cast<int>(payload.size()), out.data(), static_cast<int>(out.size()));
    ASSERT_GT(n, 0);
    SendOnce(std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n)));
  }
  // The next whole frame of the received stream.
  WebSocketFrameType NextFrame(std::string& payload) {
    WebSocketFrameType t = INCOMPLETE_FRAME;
    // Each check parses a fresh copy of the whole stream, because a frame may be spread over
    // several chunks. Header and payload are consumed together: an unmasked "hello" takes 2 + 5 =
    // 7 bytes. If the wait ends early, t stays INCOMPLETE_FRAME and the caller's comparison fails.
    j.WaitFor([&](const std::vector<std::string>&) {
      std::string s = sink->Stream();
      int head = 0;
      t = ws.getFrame(reinterpret_cast<unsigned char*>(&s[0]), static_cast<int>(s.size()), payload, head);
      if (t == INCOMPLETE_FRAME) return false;
      sink->Consume(static_cast<size_t>(head) + payload.size());
      return true;
    });
    return t;
  }
  void Handshake() {
    io.Run([&] { ch->Connect(kLoopback, peer.port()); });
    ASSERT_TRUE(j.WaitCount("connect 1", 1));
    std::string key;
    ASSERT_TRUE(WebSocket::makeHandshakeKey(key));
    SendOnce(
        "GET /asr HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
        key + "\r\n\r\n");
    ASSERT_TRUE(j.WaitFor([&](const std::vector<std::string>&) {
      return sink->Stream().find("\r\n\r\n") != std::string::npos;
    }));
    const std::string s = sink->Stream();
    // The 4 covers the blank line that ends the HTTP head. Only the head is consumed below, so
    // frame bytes that arrived along with it stay for NextFrame.
    const size_t end = s.find("\r\n\r\n") + 4;
    ASSERT_EQ(s.rfind("HTTP/1.1 101", 0), 0u) << s;
    EXPECT_TRUE(WebSocket::checkHandshakeAccept(key, s.substr(0, end)));
    sink->Consume(end);
  }

  kyztest::ManualClock clock;  // before io: the channel may read it until the task stops
  IoTask io;
  Journal j;
  StreamSink* sink = nullptr;
  PythonPeer peer;
  AVASRTcpChannel* ch = nullptr;
  WebSocket ws;
};

TEST_F(AsrTcpChannelTest, FramesGoToAWebSocketServerAndRepliesArriveInChunksOfAtMost512) {
  Handshake();
  SendFrame(0x81, "hello");
  std::string payload;
  EXPECT_EQ(NextFrame(payload), TEXT_FRAME);
  EXPECT_EQ(payload, "hello");

  // The reply is 1300 bytes behind a 4-byte header, 1304 in all. At no more than 512 bytes per
  // chunk that needs at least three: 512 + 512 + 280.
  const size_t before = sink->Chunks().size();
  SendFrame(0x81, "burst");
  EXPECT_EQ(NextFrame(payload), BINARY_FRAME);
  ASSERT_EQ(payload.size(), 1300u);
  // The pattern repeats every 251 bytes, which does not line up with 512-byte chunks, so a lost or
  // swapped chunk shows up. Byte 512, for example, must be 10.
  for (size_t i = 0; i < payload.size(); ++i) ASSERT_EQ(static_cast<unsigned char>(payload[i]), i % 251) << i;
  const std::vector<int> chunks = sink->Chunks();
  EXPECT_GE(chunks.size() - before, 3u);
  for (int c : chunks) EXPECT_LE(c, 512);

  // Sent once, then dropped silently on a later pass.
  bool empty = false;
  for (int i = 0; i < 1000 && !empty; ++i) io.Run([&] { empty = ch->PendingCount() == 0; });
  EXPECT_TRUE(empty);
  for (const auto& l : j.Lines()) EXPECT_NE(l.rfind("timeout", 0), 0u) << l;
}

TEST_F(AsrTcpChannelTest, FrameTheSocketTakesInPartKeepsItsRestAndArrivesWhole) {
  Handshake();
  // A small send buffer: a large frame cannot go out in one send.
  io.Run([&] {
    const int small = 4096;
    setsockopt(static_cast<int>(ch->NativeSocket()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  });
  std::string big(600000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7) & 0xFF);
  SendFrame(0x82, big);
  // Queued right behind the large frame. If its bytes cut in before the rest of that frame had
  // gone out, the comparison with big would fail.
  SendFrame(0x81, "after");
  std::string payload;
  ASSERT_EQ(NextFrame(payload), BINARY_FRAME);
  EXPECT_TRUE(payload == big);
  ASSERT_EQ(NextFrame(payload), TEXT_FRAME);
  EXPECT_EQ(payload, "after");
}

TEST_F(AsrTcpChannelTest, ForceAllTimeOutDropsSilentlyAndClosesThenConnectOpensANewConnection) {
  Handshake();
  io.Run([&] {
    u32 id = 0;
    // Queued with a report flag but never due before the drop: reason 255 reports nothing.
    ch->SendData(Copy("x", 1), 1, id, 5, 100000, 1);
    ch->ForceAllTimeOut(255);
    EXPECT_EQ(ch->PendingCount(), 0u);
  });
  std::string line;
  ASSERT_TRUE(peer.Next(line));
  EXPECT_EQ(line, "closed");
  for (const auto& l : j.Lines()) EXPECT_NE(l.rfind("timeout", 0), 0u) << l;
  // Leftover bytes have to go, because the second Handshake expects the stream to start with the
  // HTTP status line.
  sink->Consume(sink->Stream().size());
  Handshake();
  io.Run([&] { ch->Connect(0, 1); });
  ASSERT_TRUE(j.WaitCount("connect 0", 1));
}

TEST_F(AsrTcpChannelTest, APendingFrameLeavesTheLoopIdleAndTheTimerSendsItAgainWhenDue) {
  // With time read from the manual clock, the resend cannot become due until the test advances the
  // clock, however long the test really takes.
  io.Run([&] { ch->SetTickSource(TickSource{&kyztest::ManualClock::Read, &clock}); });
  Handshake();
  std::vector<unsigned char> frame(32);
  const int n = ws.makeFrame(0x81, reinterpret_cast<const unsigned char*>("again"), 5, frame.data(),
                             static_cast<int>(frame.size()));
  ASSERT_GT(n, 0);
  io.Run([&] {
    u32 id = 0;
    ch->SendData(Copy(frame.data(), static_cast<size_t>(n)), static_cast<u32>(n), id, 2, 100000, 1);
  });
  std::string payload;
  ASSERT_EQ(NextFrame(payload), TEXT_FRAME);  // read readiness still serves the reply
  EXPECT_EQ(payload, "again");

  auto fired = [&] {
    uint64_t count = 0;
    io.Run([&] { count = xpfe_fired_passes(io.task()->GetOwnFevent()); });
    return count;
  };
  const uint64_t before = fired();
  // This is a real sleep, and the manual clock stands still meanwhile. Write interest left on for
  // a writable socket would fire again and again here, far beyond the limit of 60.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const uint64_t passes = fired() - before;
  EXPECT_LE(passes, 60u) << "the IO loop fired " << passes << " times in 1 s with one frame pending";

  clock.Advance(100000);  // due: the 10 ms timer asks for write readiness and it goes out again
  ASSERT_EQ(NextFrame(payload), TEXT_FRAME);
  EXPECT_EQ(payload, "again");
  // The second send does not remove the entry at once; it still counts as pending while the clock
  // stands still.
  io.Run([&] { EXPECT_EQ(ch->PendingCount(), 1u); });
}
