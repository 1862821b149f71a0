/*
 * Drives a real PTTSocketClient against a loopback StreamPeer and checks both ends: the bytes the
 * peer received and the results the client reported. The fixture publishes the peer's port through
 * UserConfigManager, and gives the client a fake clock and a manual timer, so a timeout is reached
 * by advancing the clock rather than by sleeping. Most tests connect first and start the net
 * thread second, which lets them queue chunks while nothing can drain them. Work for the client's
 * thread goes through RunOnTask, and an empty task there serves as a barrier before client state
 * is read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/context/user_config_manager.h"
#include "support/deep_json.h"
#include "support/thread_test_support.h"
#include "tools/testservice/voice/stream/stream_audio.h"
#include "tools/testservice/voice/stream/stream_peer.h"
#include "voicemsgmanager/ptt_socket_client.h"

using nskyz::av::PTTSocketClient;
using nskyz::testservice::ClientFrame;
using nskyz::testservice::PeerConnection;
using nskyz::testservice::StreamChunk;
using nskyz::testservice::StreamPeer;
using nskyz::testservice::UpgradeReply;

namespace {

// WebSocket opcodes; the ping test further down uses 9 and 10 (ping and pong) directly.
constexpr int kText = 1;
constexpr int kBinary = 2;
// Carries neither is_retransmit nor the HTTP version: the client appends both when it builds the
// upgrade request.
constexpr const char* kLine = "GET /ptt_ws/asr_stream?sdkappid=1400089&identifier=player7";
// These two strings come back as userData in OnFinish, which is how the tests tell a partial
// result from a final one.
constexpr const char* kPartial = "{\"request_cmd\":\"convert_voice_to_text_stream_is_runnign\"}";
constexpr const char* kFinal = "{\"request_cmd\":\"convert_voice_to_text_stream\"}";

// The manager's side: every OnFinish, from whichever thread.
class Results : public nskyz::av::IPTTHttpClientEvent {
 public:
  struct Result {
    std::string userData;
    int code;
    std::string requestLine;
    std::string response;
  };
  void OnFinish(const std::string& userData, int code, const std::string& requestLine,
                const std::string& response) override {
    std::lock_guard<std::mutex> g(mu);
    all.push_back({userData, code, requestLine, response});
    cv.notify_all();
  }
  // Succeeds at n or more results, so a test that needs an exact count must also check the size of
  // Get(). Returns false after 20 real seconds; the fake clock has no effect here.
  bool Wait(size_t n) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(20), [&] { return all.size() >= n; });
  }
  // Returns a copy made under the lock, so a test can inspect it while OnFinish may still append
  // from another thread.
  std::vector<Result> Get() {
    std::lock_guard<std::mutex> g(mu);
    return all;
  }

 private:
  std::mutex mu;  // guards all
  std::condition_variable cv;
  std::vector<Result> all;
};

// Frames that are not binary or do not parse are skipped, so a malformed chunk shows up as a short
// list in the caller's size check.
std::vector<StreamChunk> Chunks(const PeerConnection& c) {
  std::vector<StreamChunk> out;
  for (const ClientFrame& f : c.frames) {
    StreamChunk chunk;
    if (f.opcode == kBinary && nskyz::testservice::ReadStreamChunk(f.payload, &chunk)) out.push_back(chunk);
  }
  return out;
}

// Counts connections whose request has been read, leaving out those accepted but still silent.
size_t Requests(const std::vector<PeerConnection>& c) {
  size_t n = 0;
  for (const auto& x : c) n += x.request.empty() ? 0 : 1;
  return n;
}

class PTTSocketClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The peer starts first, so that its port can be stored before a test connects.
    ASSERT_TRUE(peer.Start());
    nskyz::av::UserConfigManager::GetInstance()->SetValue(PTTSocketClient::kPortKey, peer.port());
    client = PTTSocketClient::Create();
    client->SetClock(clock.Source());
    client->SetManualTimer(true);
    client->SetCallback(&results);
  }
  void TearDown() override {
    client->closeSocket();
    // An empty task is run only when the net thread was started; it lets the close be handled
    // before the peer stops and the client is released. The clock and results are fixture members,
    // so they outlive the client's use of them.
    if (started) client->RunOnTask([] {});
    peer.Stop();
    client->Release();
  }
  void Start() {
    started = true;
    client->startNetThread();
  }
  void Connect() { client->connectSocket("127.0.0.1", kLine, kPartial, kFinal); }
  // Connects and waits until the upgrade was accepted.
  void Open() {
    Connect();
    Start();
    ASSERT_TRUE(peer.WaitConnections(1));
    ASSERT_TRUE(WaitHandshake());
  }
  bool WaitHandshake() {
    // Each round passes one empty task through the client's thread, so the loop advances with that
    // thread instead of sleeping. It gives up after 2000 rounds, and the flag is read once more
    // for the result.
    for (int i = 0; i < 2000 && !client->HandshakeDone(); ++i) client->RunOnTask([] {});
    return client->HandshakeDone();
  }
  void Timer() {
    // OnTimer runs as a task on the client's thread, where the rest of its socket work happens,
    // not on the test's thread.
    client->RunOnTask([&] { client->OnTimer(PTTSocketClient::kTimerId); });
  }

  kyz_test::FakeClock clock{700000};
  StreamPeer peer;
  Results results;
  PTTSocketClient* client = nullptr;
  bool started = false;
};

TEST_F(PTTSocketClientTest, UpgradeCarriesTheRequestLineAndMarksEveryLaterAttemptAsARetransmit) {
  Open();
  const std::string first = peer.Connections()[0].request;
  EXPECT_EQ(first,
            std::string(kLine) +
                "&is_retransmit=0 HTTP/1.1\r\nHost:127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
                PTTSocketClient::kDefaultKey + "\r\n\r\n");
  peer.CloseConnection();
  // A connection can be listed before its request has been read, so the wait asks for both the
  // second connection and its text.
  ASSERT_TRUE(peer.WaitFor(
      [](const std::vector<PeerConnection>& c) { return c.size() >= 2 && !c[1].request.empty(); }));
  const PeerConnection again = peer.Connections()[1];
  EXPECT_EQ(again.Target(), std::string(kLine) + "&is_retransmit=1");
  EXPECT_NE(again.request.find(std::string("Sec-WebSocket-Key: ") + PTTSocketClient::kDefaultKey),
            std::string::npos)
      << "the same key on every connection";
}

// A voice host given with its HTTP port (as SetHost takes it): the socket still reaches the machine,
// on the stream port.
TEST_F(PTTSocketClientTest, AVoiceHostWithItsHttpPortIsReachedOnTheStreamPort) {
  client->connectSocket("127.0.0.1:8443", kLine, kPartial, kFinal);
  Start();
  ASSERT_TRUE(peer.WaitConnections(1));
  ASSERT_TRUE(WaitHandshake());
  EXPECT_EQ(peer.Connections()[0].Target(), std::string(kLine) + "&is_retransmit=0");
}

TEST_F(PTTSocketClientTest, ChunksQueuedBeforeTheUpgradeGoFirstInOrderBeforeTheNextChunk) {
  Connect();
  client->setAudioData(0, false, "#!SILK_V3", 9);
  client->setAudioData(1, false, "ab", 2);
  // The net thread has not started, so nothing can take chunks off the queue and the count is
  // exact.
  EXPECT_EQ(client->QueuedChunks(), 2u);
  Start();
  ASSERT_TRUE(WaitHandshake());
  client->setAudioData(2, false, "cde", 3);
  ASSERT_TRUE(peer.WaitFrames(0, 3));
  const PeerConnection c = peer.Connections()[0];
  // The WebSocket standard requires a client to mask its frames; fin set on each shows that a
  // chunk travels as one unfragmented frame.
  for (const ClientFrame& f : c.frames) EXPECT_TRUE(f.masked && f.fin);
  const std::vector<StreamChunk> chunks = Chunks(c);
  ASSERT_EQ(chunks.size(), 3u);
  const char* audio[] = {"#!SILK_V3", "ab", "cde"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(chunks[i].sequence, i);
    EXPECT_EQ(chunks[i].end, 0);
    EXPECT_EQ(chunks[i].audio, audio[i]);
  }
  // Sequences are big-endian 16-bit: 0x0102 comes first as 01.
  client->setAudioData(0x0102, true, "", 0);
  ASSERT_TRUE(peer.WaitFrames(0, 4));
  const std::string last = peer.Connections()[0].frames[3].payload;
  // Sequence 0x0102 gives bytes 01 02, the end flag gives 01, and no audio follows: three bytes in
  // all.
  EXPECT_EQ(last, std::string("\x01\x02\x01", 3));
}

TEST_F(PTTSocketClientTest, EndChunkBeforeAnyUpgradeIsAnsweredAtOnceAndNothingIsSent) {
  Connect();
  client->setAudioData(0, true, "xyz", 3);
  // Start() is not called in this test, so the answer must come without the net thread running.
  ASSERT_TRUE(results.Wait(1));
  const auto r = results.Get()[0];
  EXPECT_EQ(r.userData, kFinal);
  EXPECT_EQ(r.code, 32775);
  EXPECT_EQ(r.response, "websocket connect error");
  EXPECT_EQ(r.requestLine, kLine);
  EXPECT_EQ(client->QueuedChunks(), 0u);
}

TEST_F(PTTSocketClientTest, ReplyWithoutAcceptSetsTheConnectErrorAndStopsReconnecting) {
  peer.SetUpgradeReply(UpgradeReply::kMissingAccept);
  Connect();
  client->setAudioData(0, false, "#!SILK_V3", 9);
  Start();
  ASSERT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return !c.empty() && c[0].closed; }));
  // The peer seeing the close does not mean the client has finished handling it; this task makes
  // the flags below safe to read.
  client->RunOnTask([] {});
  EXPECT_TRUE(client->isWebSocketConnectError());
  EXPECT_EQ(client->LastResultCode(), 30001);
  // Reading the flag clears it, so the first call gives true and the second false. An extra read
  // would swallow the signal.
  EXPECT_TRUE(client->isNeedResetSilkHeader());
  EXPECT_FALSE(client->isNeedResetSilkHeader()) << "read once";
  EXPECT_EQ(client->QueuedChunks(), 0u);
  EXPECT_FALSE(peer.WaitConnections(2, 400));
  client->resetWebSocketConnectError();
  EXPECT_FALSE(client->isWebSocketConnectError());
}

TEST_F(PTTSocketClientTest, ReplyThatIsNotHttpLeadsToAReconnection) {
  // Unlike a reply that lacks the accept header, this one leaves the connect error unset and the
  // client tries again by itself.
  peer.SetUpgradeReply(UpgradeReply::kNotHttp);
  Connect();
  Start();
  ASSERT_TRUE(peer.WaitConnections(2));
  EXPECT_FALSE(client->isWebSocketConnectError());
}

TEST_F(PTTSocketClientTest, SplitReplyIsAcceptedAndTheFrameBehindItIsParsedAtOnce) {
  peer.SetUpgradeReply(UpgradeReply::kSplit);
  peer.SetGreeting(
      {{kText, "{\"event\":\"asr\",\"code\":0,\"text\":\"hello\",\"end\":0,\"download_url\":\"x\"}"}});
  Connect();
  Start();
  ASSERT_TRUE(results.Wait(1));
  const auto r = results.Get()[0];
  EXPECT_EQ(r.userData, kPartial);
  EXPECT_EQ(r.code, 0);
  // With end 0 the result is partial: userData is kPartial and voice_url stays empty although the
  // message had download_url "x". The missing code_msg becomes an empty ErrorInfo.
  EXPECT_EQ(r.response, "{\"ErrorCode\":0,\"ErrorInfo\":\"\",\"text\":\"hello\",\"voice_url\":\"\"}\n");
}

TEST_F(PTTSocketClientTest, ServerMessagesBecomeResultsOnlyForAsrEvents) {
  Open();
  peer.SendFrame(kText, "{\"event\":\"other\",\"code\":7}");
  peer.SendFrame(kText, "not json at all");
  peer.SendFrame(kText, kyz_test::DeepJsonObject());                    // dropped like any unreadable message
  peer.SendFrame(kBinary, "{\"event\":\"asr\",\"code\":0,\"end\":1}");  // binary frames carry nothing
  // Sent last on the same connection, so its result proves the four messages before it were
  // already handled; a count of one then shows they produced nothing. Here end is 1, so userData
  // is kFinal and download_url is passed on as voice_url.
  peer.SendFrame(kText,
                 "{\"event\":\"asr\",\"code\":3,\"code_msg\":\"bad\",\"text\":\"t\",\"end\":1,"
                 "\"download_url\":\"file-9\"}");
  ASSERT_TRUE(results.Wait(1));
  client->RunOnTask([] {});
  const auto all = results.Get();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].userData, kFinal);
  EXPECT_EQ(all[0].code, 3);
  EXPECT_EQ(all[0].response,
            "{\"ErrorCode\":3,\"ErrorInfo\":\"bad\",\"text\":\"t\",\"voice_url\":\"file-9\"}\n");
  EXPECT_EQ(client->LastResultCode(), 3);
}

TEST_F(PTTSocketClientTest, HeartbeatAfterTwoQuietSecondsAndReconnectionAfterFour) {
  Open();
  clock.Advance(2000);
  Timer();  // exactly 2 s: quiet enough
  clock.Advance(100);
  Timer();
  // By now 2100 ms have passed, and at least one heartbeat must have gone out; the test does not
  // tell which of the two timer calls sent it.
  ASSERT_TRUE(peer.WaitFrames(0, 1));
  const ClientFrame hb = peer.Connections()[0].frames[0];
  EXPECT_EQ(hb.opcode, kText);
  EXPECT_EQ(hb.payload, "{\"event\":\"heartbeat\"}\n");
  clock.Advance(2000);  // 4100 ms without a byte from the server
  Timer();
  ASSERT_TRUE(peer.WaitConnections(2));
  EXPECT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[0].closed; }));
}

TEST_F(PTTSocketClientTest, ServerPingIsAnsweredWithAPong) {
  Open();
  // A pong has to repeat the ping's payload, hence the same text under opcode 10.
  peer.SendFrame(9, "ping");
  ASSERT_TRUE(peer.WaitFrames(0, 1));
  const ClientFrame f = peer.Connections()[0].frames[0];
  EXPECT_EQ(f.opcode, 10);
  EXPECT_EQ(f.payload, "ping");
  // An empty ping is 2 bytes: answered without waiting for another frame.
  peer.SendFrame(9, "");
  ASSERT_TRUE(peer.WaitFrames(0, 2));
  const ClientFrame empty = peer.Connections()[0].frames[1];
  EXPECT_EQ(empty.opcode, 10);
  EXPECT_EQ(empty.payload, "");
}

TEST_F(PTTSocketClientTest, NoFinalResultWithinFiveSecondsOfTheEndChunkEndsTheSession) {
  Open();
  client->setAudioData(0, true, "#!SILK_V3", 9);
  ASSERT_TRUE(peer.WaitFrames(0, 1));
  // The limit is exclusive: at 5000 ms the timer reports nothing, and one millisecond later it
  // ends the session with code 65536.
  clock.Advance(5000);
  Timer();
  EXPECT_EQ(results.Get().size(), 0u);
  clock.Advance(1);
  Timer();
  ASSERT_TRUE(results.Wait(1));
  const auto r = results.Get()[0];
  EXPECT_EQ(r.userData, kFinal);
  EXPECT_EQ(r.code, 65536);
  EXPECT_EQ(r.response, "websocket connect error");
  ASSERT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[0].closed; }));
  // Once the final error is reported the session is over, so the closed connection must not be
  // replaced, unlike after a drop in mid-session.
  EXPECT_FALSE(peer.WaitConnections(2, 400));
}

TEST_F(PTTSocketClientTest, FinalErrorStillComesWhileReconnectingAfterTheEndChunk) {
  Open();
  client->setAudioData(0, true, "#!SILK_V3", 9);
  ASSERT_TRUE(peer.WaitFrames(0, 1));
  // The connection goes and every new attempt fails: no timer runs meanwhile.
  peer.SetUpgradeReply(UpgradeReply::kNotHttp);
  peer.CloseConnection();
  ASSERT_TRUE(peer.WaitConnections(2));
  // Timer() is not called here, so the deadline has to be noticed on the reconnection path itself.
  clock.Advance(5001);
  ASSERT_TRUE(results.Wait(1));
  const auto r = results.Get()[0];
  EXPECT_EQ(r.userData, kFinal);
  EXPECT_EQ(r.code, 65536);
}

TEST_F(PTTSocketClientTest, FrameAnnouncingMoreThan64KiBClosesTheConnection) {
  Open();
  // 70000 bytes exceeds 65536. The client drops the connection and then opens a new one, so an
  // oversized frame does not end the session.
  peer.SendFrame(kText, std::string(70000, 'x'));
  ASSERT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[0].closed; }));
  ASSERT_TRUE(peer.WaitConnections(2));
}

TEST_F(PTTSocketClientTest, CloseDropsTheQueueAndAPendingReconnection) {
  peer.SetUpgradeReply(UpgradeReply::kNotHttp);
  Connect();
  client->setAudioData(0, false, "#!SILK_V3", 9);
  Start();
  ASSERT_TRUE(peer.WaitConnections(1));
  client->closeSocket();
  EXPECT_EQ(client->QueuedChunks(), 0u);
  client->RunOnTask([] {});
  // Every connection made before the close ends; a connection's request is read before its end.
  ASSERT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) {
    for (const auto& x : c) {
      if (!x.closed) return false;
    }
    return true;
  }));
  // Requests are compared rather than connections, so one that is accepted but never sends a
  // request does not count as a reconnection.
  const size_t seen = Requests(peer.Connections());
  EXPECT_FALSE(peer.WaitFor([&](const std::vector<PeerConnection>& c) { return Requests(c) > seen; }, 500));
}

}  // namespace
