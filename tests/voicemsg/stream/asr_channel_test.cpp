/*
 * Drives the speech recognition channel against a WebSocket peer on loopback and checks both ends:
 * the bytes the peer recorded and the room events the host's delegate received. The channel works
 * on its own task, and its events arrive only while the test polls the main thread, so tests wait
 * through WaitEvents; an empty RunOnTask lets work queued earlier go first. Keep-alive runs by
 * hand on a fake clock, while reconnection delays pass in real time. The tests at the end take the
 * event text and the host cache alone, without a peer.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/hash/base64.h"
#include "foundation/mainthread/main_thread_help.h"
#include "support/deep_json.h"
#include "support/sched_test_support.h"
#include "support/thread_test_support.h"
#include "tools/testservice/voice/stream/stream_audio.h"
#include "tools/testservice/voice/stream/stream_peer.h"
#include "voicemsg/av_asr_channel.h"
#include "voicemsg/hasr_poll_callback.h"
#include "voicemsgmanager/speech_host_cache.h"

using nskyz::av::AVASRChannel;
using nskyz::av::CBIBuffer;
using nskyz::av::HASRPollCallback;
using nskyz::testservice::ClientFrame;
using nskyz::testservice::PeerConnection;
using nskyz::testservice::StreamPeer;
using nskyz::testservice::UpgradeReply;

namespace {

// Frame opcodes of the WebSocket protocol (RFC 6455). The peer's records keep control frames such
// as pong beside the data frames, so tests filter by opcode.
constexpr int kText = 1;
constexpr int kBinary = 2;
constexpr int kPing = 9;
constexpr int kPong = 10;

// The room delegate of the host: keeps every room event it is given, on the main thread.
class EventSink : public nskyz::av::IAVCoreRoomMultiDelegate {
 public:
  struct Event {
    int type;
    int sub;
    std::string text;
  };
  void OnEnterRoomComplete(int, const std::string&) override {}
  void OnExitRoomComplete() override {}
  void OnRoomDisconnect(int, const std::string&) override {}
  void OnEndpointsUpdateInfo(int, const std::vector<std::string>&) override {}
  void OnDeviceStateChangedEvent(int, const std::string&, bool) override {}
  void OnRoomEvent(int type, int sub, void* data) override {
    // Once false it stays false, so a single event on another thread is still visible at the end
    // of the test.
    onMain = onMain && nskyz::av::MainThreadHelp::GetInstance()->IsMainThread();
    // Reads the data as a NUL-terminated string and copies it into the event, which therefore does
    // not depend on the pointer after the call.
    events.push_back({type, sub, static_cast<const char*>(data)});
  }
  void OnDisableAudioIssue() override {}

  std::vector<Event> events;  // main thread only
  bool onMain = true;
};

Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(text.data(), text.data() + text.size(), &v, &errors);
  return v;
}

// 20 ms of a 440 Hz tone at the rate and channel count given.
CBIBuffer Tone(int rate, int channels, int block) {
  // A fiftieth of a second: 960 frames at 48000 Hz, 882 at 44100, 160 at 8000.
  const int frames = rate / 50;
  std::vector<int16_t> pcm(static_cast<size_t>(frames * channels));
  for (int i = 0; i < frames; ++i) {
    // Time runs on from block to block. 20 ms hold 8.8 periods of 440 Hz, so restarting at zero
    // would put a jump at every joint and disturb the energy check.
    const double t = static_cast<double>(block * frames + i) / rate;
    const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
    for (int c = 0; c < channels; ++c) pcm[static_cast<size_t>(i * channels + c)] = s;
  }
  CBIBuffer b;
  // The length is in bytes, two per sample: a stereo block at 48000 Hz is 960 * 2 * 2 = 3840.
  b.CopyFrom(reinterpret_cast<const unsigned char*>(pcm.data()), static_cast<uint32_t>(pcm.size() * 2));
  return b;
}

// A TCP port on 127.0.0.1 where nothing listens.
uint16_t ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port lets the system choose a free one, which getsockname then reads back. The
  // socket never listens and is closed, so a connection to that port is refused.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

// Leaves out pings and pongs, so callers count audio messages only.
std::vector<std::string> BinaryPayloads(const PeerConnection& c) {
  std::vector<std::string> out;
  for (const ClientFrame& f : c.frames) {
    if (f.opcode == kBinary) out.push_back(f.payload);
  }
  return out;
}

class ASRChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    nskyz::av::MainThreadHelp::GetInstance()->InitTreadId();
    nskyz::av::AVContextStartParam start;
    start.app_id_at3rd = "1400089";
    // The space here, the space and '&' in the room and the '+' in the buffer are characters a
    // query string cannot carry as they are; the request test relies on them.
    start.open_id = "player 7";
    nskyz::av::AVContextInfoInternal::SetStartParam(start);
    ASSERT_TRUE(peer.Start());
    // The peer picks its port when it starts, so the setting can only be written afterwards.
    SetPort(peer.port());
    sink = new EventSink();
    channel = AVASRChannel::Create();
    // The clock, the manual keep-alive, the delegate and the account values are all in place
    // before the net thread starts.
    channel->SetClock(clock.Source());
    channel->SetManualKeepAlive(true);
    channel->setCallBack(sink);
    channel->setRoomid("room 9&x");
    channel->setAuthBuffer("auth+buffer", 11);
    channel->startNetThread();
  }
  void TearDown() override {
    // Null when the test has released the channel itself.
    if (channel) {
      channel->Close();
      // Lets the close take effect on the channel's task before the peer goes away.
      channel->RunOnTask([] {});
    }
    peer.Stop();
    if (channel) channel->Release();
    // A reconnection still queued holds the channel until it has run; its result sink then goes
    // on the main thread.
    EXPECT_TRUE(kyz_test::PollUntil([] { return AVASRChannel::LiveCount() == 0; }));
    Poll();
    // Last, because events still waiting for the main thread are delivered to the sink by the Poll
    // before this.
    sink->Release();
  }
  // The setting belongs to the process, not to the channel, so SetUp writes it anew for each test.
  static void SetPort(int port) {
    nskyz::av::UserConfigManager::GetInstance()->SetValue(AVASRChannel::kDefaultRegionPortKey, port);
  }
  static void Poll() {
    for (int i = 0; i < 3; ++i) nskyz::av::MainThreadHelp::GetInstance()->Poll();
  }
  // Polls until the delegate has n events.
  bool WaitEvents(size_t n) {
    return kyz_test::PollUntil([&] { return sink->events.size() >= n; });
  }
  // Connects and waits for the accepted upgrade and the service's first reply.
  void Open() {
    // Set before Connect, so the good reply is ready when the upgrade is accepted. The start event
    // it causes is events[0]; tests that call Open find their own events from index 1 on.
    peer.SetGreeting({{kBinary, "{\"code\":0}"}});
    channel->Connect("127.0.0.1", "en-US");
    ASSERT_TRUE(WaitEvents(1));
    ASSERT_EQ(sink->events[0].sub, nskyz::av::HBN_ASR_EVENT_START);
    ASSERT_EQ(Parse(sink->events[0].text)["result"].asInt(), 0);
  }
  void Timer() {
    // Runs the check on the channel's task, where it sees the time of the fake clock. Nothing
    // happens between two calls, however long the test takes.
    channel->RunOnTask([&] { channel->OnTimer(AVASRChannel::kKeepAliveTimerId); });
  }
  void Feed(int rate, int channels, int blocks) {
    // The block number keeps the tone continuous within one Feed; a second Feed starts it again at
    // zero.
    for (int i = 0; i < blocks; ++i) channel->SendAudioData(Tone(rate, channels, i), rate, channels);
  }

  kyz_test::FakeClock clock{500000};
  StreamPeer peer;
  EventSink* sink = nullptr;
  AVASRChannel* channel = nullptr;
};

TEST_F(ASRChannelTest, UpgradeRequestCarriesEveryValuePercentEncodedInItsOrder) {
  Open();
  const PeerConnection c = peer.Connections()[0];
  // 19 is the length of "Sec-WebSocket-Key: " and 36 that of a UUID in text form.
  const std::string key = c.request.substr(c.request.find("Sec-WebSocket-Key: ") + 19, 36);
  EXPECT_EQ(c.request.rfind("GET /realtime/asr?sdkappid=1400089&identifier=player+7&authbuffer=", 0), 0u)
      << c.request;
  // The voice file name is the same id as the key header, so both are checked against one value.
  EXPECT_NE(c.request.find("&voice_filename=" + key +
                           "&srclanguage=en-US&translateLanguage=cmn-Hans-CN"
                           "&platform=MAC&version="),
            std::string::npos)
      << c.request;
  // In "room 9&x" the space becomes '+' and the '&' becomes %26. A bare '&' would end the value
  // and start another parameter. The blank line closing the pattern shows that no further header
  // follows the key.
  EXPECT_NE(c.request.find("&roomid=room+9%26x HTTP/1.1\r\nHost:127.0.0.1\r\nConnection: Upgrade\r\n"
                           "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
                           key + "\r\n\r\n"),
            std::string::npos)
      << c.request;
  EXPECT_EQ(c.QueryValue("roomid"), "room 9&x");
  // The key is the connection id: a UUID, not a Base64 nonce.
  EXPECT_EQ(key.size(), 36u);
  EXPECT_EQ(key[8], '-');
  char b64[64];
  int cap = sizeof b64;
  // 11 bytes make four groups of three, the last one padded, so the Base64 text has 16 characters
  // and fits the buffer easily.
  ASSERT_EQ(YB_base64_encode(reinterpret_cast<const unsigned char*>("auth+buffer"), 11, b64, &cap), 0);
  EXPECT_EQ(c.QueryValue("authbuffer"), std::string(b64));
}

TEST_F(ASRChannelTest, RequestValueWithALineBreakIsRefusedBeforeAnyConnection) {
  // Written into the request as it stands, this value would end the line and add a header of its
  // own. The channel reports a failed start with 1004, and the short wait at the end shows that it
  // did not connect.
  channel->setRoomid("room\r\nX-Injected: 1");
  channel->Connect("127.0.0.1", "en-US");
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(sink->events[0].sub, nskyz::av::HBN_ASR_EVENT_START);
  EXPECT_EQ(Parse(sink->events[0].text)["result"].asInt(), 1004);
  EXPECT_FALSE(peer.WaitConnections(1, 300));
}

// The stream of each connection is a voice file: the magic once, then 20 ms records, seven in the
// first message and six in each later one; every client frame is masked.
struct FeedCase {
  int rate;
  int channels;
  int blocks;
  // Adds up to `blocks`, since each 20 ms block fed in becomes one 20 ms record: 19 = 7 + 6 + 6.
  std::vector<int> framesPerMessage;
};

class ASRChannelFeedTest : public ASRChannelTest, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(ASRChannelFeedTest, MicrophoneBlocksBecomeSilkBatchesOfSevenThenSix) {
  const FeedCase& p = GetParam();
  Open();
  Feed(p.rate, p.channels, p.blocks);
  const size_t messages = p.framesPerMessage.size();
  ASSERT_TRUE(peer.WaitFor(
      [&](const std::vector<PeerConnection>& c) { return BinaryPayloads(c[0]).size() >= messages; }));
  // Lets the rest of the fed audio pass through the channel before the snapshot below.
  channel->RunOnTask([] {});
  const PeerConnection c = peer.Connections()[0];
  for (const ClientFrame& f : c.frames) {
    EXPECT_TRUE(f.masked);
    EXPECT_TRUE(f.fin);
  }
  const auto batches = nskyz::testservice::ReadSilkBatches(BinaryPayloads(c));
  ASSERT_TRUE(batches.ok) << batches.error;
  EXPECT_EQ(batches.framesPerMessage, p.framesPerMessage);
  std::vector<int16_t> pcm;
  ASSERT_TRUE(nskyz::testservice::DecodeSilk(batches.packets, &pcm));
  int frames = 0;
  for (int n : p.framesPerMessage) frames += n;
  // 320 samples are 20 ms at 16 kHz mono, so whatever the input rate and channel count, 19 blocks
  // must decode to 6080 samples.
  EXPECT_EQ(pcm.size(), static_cast<size_t>(frames) * 320u);
  // The tone comes back: the decoded energy after the codec's start is near the input's.
  double e = 0;
  // Skips the first 1600 samples, five records or 100 ms, where the codec is still settling.
  for (size_t i = 1600; i < pcm.size(); ++i) e += static_cast<double>(pcm[i]) * pcm[i];
  const double rms = std::sqrt(e / static_cast<double>(pcm.size() - 1600));
  // A sine of amplitude 8000 has an RMS of about 5657, so the accepted span is roughly 2828 to
  // 8485: wide enough for a lossy codec, yet it rules out silence and heavy distortion.
  EXPECT_GT(rms, 8000 / std::sqrt(2.0) * 0.5);
  EXPECT_LT(rms, 8000 / std::sqrt(2.0) * 1.5);
}

// Per block, 960 stereo frames and 882 mono frames shrink to 320, 320 stay as they are, and 160
// double.
INSTANTIATE_TEST_SUITE_P(Rates, ASRChannelFeedTest,
                         ::testing::Values(FeedCase{48000, 2, 19, {7, 6, 6}}, FeedCase{16000, 1, 13, {7, 6}},
                                           // Upsampled: the work buffer grows by the rate ratio.
                                           FeedCase{8000, 1, 13, {7, 6}}, FeedCase{44100, 1, 19, {7, 6, 6}}));

TEST_F(ASRChannelTest, AudioBeforeTheUpgradeIsDropped) {
  // The reply comes in three pieces; the service's first reply rides on the last one.
  peer.SetUpgradeReply(UpgradeReply::kSplit);
  peer.SetGreeting({{kBinary, "{\"code\":0}"}});
  channel->Connect("127.0.0.1", "en-US");
  Feed(16000, 1, 10);  // queued behind the attempt: no upgrade is accepted yet
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(Parse(sink->events[0].text)["result"].asInt(), 0);
  // Exactly one first batch. Had the ten early blocks been kept, the 17 together would have made a
  // message of seven and another of six, or audio from before the upgrade would sit in the first.
  Feed(16000, 1, 7);
  ASSERT_TRUE(
      peer.WaitFor([](const std::vector<PeerConnection>& c) { return BinaryPayloads(c[0]).size() >= 1; }));
  const auto batches = nskyz::testservice::ReadSilkBatches(BinaryPayloads(peer.Connections()[0]));
  ASSERT_TRUE(batches.ok) << batches.error;
  EXPECT_EQ(batches.framesPerMessage, std::vector<int>{7});
}

TEST_F(ASRChannelTest, ResultsReachTheDelegateAsRoomEvent407InALaterPoll) {
  Open();
  // "start_time" is not among the members handed on, as the expected object below shows.
  peer.SendFrame(kBinary,
                 "{\"code\":0,\"result\":{\"slice_type\":1,\"index\":4,\"voice_text_str\":\"hello there\","
                 "\"start_time\":10}}");
  // An index that is a string is left out of the event; it is not converted.
  peer.SendFrame(kBinary,
                 "{\"code\":0,\"result\":{\"slice_type\":2,\"index\":\"5\",\"voice_text_str\":\"x\"}}");
  // The code is good but the result is no object, so the event carries just its two integers.
  peer.SendFrame(kBinary, "{\"code\":0,\"result\":\"not an object\"}");
  peer.SendFrame(kBinary, kyz_test::DeepJsonObject());             // unreadable: nothing
  peer.SendFrame(kBinary, "{\"code\":0}");                         // no result: nothing
  peer.SendFrame(kText, "{\"code\":0,\"result\":{\"index\":9}}");  // text frames carry nothing
  // The start from Open and the three readable results above.
  ASSERT_TRUE(WaitEvents(4));
  ASSERT_EQ(sink->events.size(), 4u);
  EXPECT_TRUE(sink->onMain);
  for (const auto& e : sink->events) EXPECT_EQ(e.type, 407);
  // Compared as parsed values, so the order of the members does not matter.
  Json::Value want(Json::objectValue);
  want["index"] = 4;
  want["result"] = 0;
  want["slice_type"] = 1;
  want["sub_type"] = 1;
  want["voice_text_str"] = "hello there";
  EXPECT_EQ(sink->events[1].sub, 1);
  EXPECT_EQ(Parse(sink->events[1].text), want) << sink->events[1].text;
  EXPECT_NE(sink->events[1].text.find('\n'), std::string::npos) << "styled form";
  Json::Value noIndex(Json::objectValue);
  noIndex["result"] = 0;
  noIndex["slice_type"] = 2;
  noIndex["sub_type"] = 1;
  noIndex["voice_text_str"] = "x";
  EXPECT_EQ(Parse(sink->events[2].text), noIndex);
  Json::Value bare(Json::objectValue);
  bare["result"] = 0;
  bare["sub_type"] = 1;
  EXPECT_EQ(Parse(sink->events[3].text), bare);
}

TEST_F(ASRChannelTest, SecondStartWhileConnectedReports1003AndKeepsTheConnection) {
  Open();
  // Refused as a second start, but its language is kept; the reconnection below makes that
  // visible.
  channel->Connect("127.0.0.1", "fr-FR");
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ(sink->events[1].sub, nskyz::av::HBN_ASR_EVENT_START);
  const Json::Value v = Parse(sink->events[1].text);
  EXPECT_EQ(v["result"].asInt(), 1003);
  EXPECT_EQ(v["error_info"].asString(), "tcp connect already start");
  EXPECT_TRUE(channel->Connected());
  // The new language is used from the next connection on.
  peer.CloseConnection();
  // A connection is listed before its request has arrived, so the predicate waits for the text
  // too. The size is tested first, which keeps c[1] in range.
  ASSERT_TRUE(peer.WaitFor(
      [](const std::vector<PeerConnection>& c) { return c.size() >= 2 && !c[1].request.empty(); }));
  EXPECT_EQ(peer.Connections()[1].QueryValue("srclanguage"), "fr-FR");
}

TEST_F(ASRChannelTest, ServerPingIsAnsweredWithAnEmptyPong) {
  Open();
  // An empty ping is 2 bytes: answered without waiting for another frame.
  peer.SendFrame(kPing, "");
  ASSERT_TRUE(peer.WaitFrames(0, 1));
  const ClientFrame f = peer.Connections()[0].frames[0];
  EXPECT_EQ(f.opcode, kPong);
  // Client frames must be masked even when there is no payload to mask.
  EXPECT_TRUE(f.masked);
  EXPECT_TRUE(f.payload.empty());
}

// Fatal service codes end the session without a reconnection.
struct FatalCase {
  // The code the service sends, then the result and error text the delegate is given for it.
  int code;
  int reported;
  const char* info;
};

class ASRChannelFatalTest : public ASRChannelTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(ASRChannelFatalTest, ServiceCodeEndsTheSessionWithItsStartFailure) {
  Open();
  peer.SendFrame(kBinary, "{\"code\":" + std::to_string(GetParam().code) + "}");
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ(sink->events[1].sub, nskyz::av::HBN_ASR_EVENT_START);
  const Json::Value v = Parse(sink->events[1].text);
  EXPECT_EQ(v["result"].asInt(), GetParam().reported);
  EXPECT_EQ(v["error_info"].asString(), GetParam().info);
  EXPECT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[0].closed; }));
  // A spent budget is what keeps the closed connection from being tried again; the wait after this
  // confirms it from the peer's side.
  EXPECT_EQ(channel->ReconnectBudget(), 0);
  EXPECT_FALSE(peer.WaitConnections(2, 300));
}

INSTANTIATE_TEST_SUITE_P(Codes, ASRChannelFatalTest,
                         ::testing::Values(FatalCase{111, 7006, "authbuffer check failed"},
                                           FatalCase{110, 7012, "server not opened."},
                                           FatalCase{120, 1004, "Language parameter error"}));

TEST_F(ASRChannelTest, Code112ReconnectsUntilTheBudgetIsSpentThenStopsWithItsCode) {
  Open();
  peer.SendFrame(kBinary, "{\"code\":5}");  // unknown: the connection stays
  peer.SendFrame(kBinary, "{\"code\":112}");
  ASSERT_TRUE(peer.WaitConnections(2));
  EXPECT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[0].closed; }));
  // Until the second request has arrived the upgrade is not done, and the next frame could not
  // reach the channel as a reply.
  ASSERT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return !c[1].request.empty(); }));
  // A later success is silent: the start was reported once for this Connect.
  peer.SendFrame(kBinary, "{\"code\":0}");
  bool restored = false;
  for (int i = 0; i < 4000 && !restored; ++i) {
    // Restored means one below the constant here. The loop gives it up to 4000 * 5 ms = 20 s, as
    // the silent success leaves no event to wait for.
    restored = channel->ReconnectBudget() == AVASRChannel::kReconnectBudget - 1;
    if (!restored) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(restored) << "the first good reply of the new connection restores the budget";
  // With one attempt left, the next 112 uses it up: the channel reports a stop instead of opening
  // a third connection.
  channel->SetReconnectBudget(1);
  peer.SendFrame(kBinary, "{\"code\":112}");
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ(sink->events[1].sub, nskyz::av::HBN_ASR_EVENT_STOP);
  // The result stays 0 for this stop; the service's code appears only in the error text.
  Json::Value want(Json::objectValue);
  want["error_info"] = "ASR error code:112";
  want["result"] = 0;
  want["sub_type"] = 2;
  EXPECT_EQ(Parse(sink->events[1].text), want);
  EXPECT_FALSE(peer.WaitConnections(3, 300));
}

TEST_F(ASRChannelTest, FirstConnectThatFailsReportsStart7004WithoutReconnecting) {
  // Overrides the port SetUp wrote and must come before Connect.
  SetPort(ClosedPort());
  channel->Connect("127.0.0.1", "en-US");
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(sink->events[0].sub, nskyz::av::HBN_ASR_EVENT_START);
  EXPECT_EQ(Parse(sink->events[0].text)["result"].asInt(), 7004);
  EXPECT_EQ(Parse(sink->events[0].text)["error_info"].asString(), "");
}

// Replies the channel does not accept as an upgrade lead to a new attempt, at most one per 2 s.
class ASRChannelUpgradeTest : public ASRChannelTest, public ::testing::WithParamInterface<UpgradeReply> {};

TEST_P(ASRChannelUpgradeTest, RejectedUpgradeReconnects) {
  peer.SetUpgradeReply(GetParam());
  channel->Connect("127.0.0.1", "en-US");
  // The first attempt, a retry at once and another about 2 s later, so this wait takes real time.
  ASSERT_TRUE(peer.WaitConnections(3));
  EXPECT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[0].closed && c[1].closed; }));
  EXPECT_GT(channel->ReconnectBudget(), 0);
  Poll();
  // While attempts remain, a rejected upgrade is not reported to the delegate, neither as a failed
  // start nor as a stop.
  EXPECT_TRUE(sink->events.empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, ASRChannelUpgradeTest,
                         ::testing::Values(UpgradeReply::kMissingAccept, UpgradeReply::kNotHttp,
                                           // Capped at 64 KiB: the header never ends.
                                           UpgradeReply::kEndlessHeader));

TEST_F(ASRChannelTest, KeepAlivePingsAfterTwoQuietSecondsAndReconnectsAfterFive) {
  Open();
  // 1500 ms are under the two seconds, so this check sends nothing and the first frame the peer
  // sees is the ping of the next one.
  clock.Advance(1500);
  Timer();
  clock.Advance(600);  // 2100 ms since the upgrade request and the reply
  Timer();
  ASSERT_TRUE(peer.WaitFrames(0, 1));
  EXPECT_EQ(peer.Connections()[0].frames[0].opcode, kPing);
  // A reply the delegate sees, so the test knows the channel has read it.
  peer.SendFrame(kBinary, "{\"code\":0,\"result\":{\"index\":1}}");
  ASSERT_TRUE(WaitEvents(2));
  clock.Advance(1000);
  Timer();  // a reply came and the ping went out within 2 s: quiet
  EXPECT_FALSE(peer.WaitFrames(0, 2, 200));
  // 1000 + 5200 = 6200 ms since the last reply, past the five seconds, so the channel reconnects
  // where it would otherwise ping.
  clock.Advance(5200);
  Timer();
  ASSERT_TRUE(peer.WaitConnections(2));
  EXPECT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[0].closed; }));
}

TEST_F(ASRChannelTest, CloseDropsAQueuedReconnectionAndNothingIsSentAfter) {
  peer.SetUpgradeReply(UpgradeReply::kMissingAccept);
  channel->Connect("127.0.0.1", "en-US");
  // The first retry follows at once, the next one 2 s later: close while it waits.
  ASSERT_TRUE(peer.WaitConnections(2));
  ASSERT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[1].closed; }));
  channel->Close();
  // From here on a retry would succeed, so one that slipped through Close would show as a third
  // connection that stays open.
  peer.SetUpgradeReply(UpgradeReply::kAccept);
  Feed(16000, 1, 20);
  // Longer than the 2 s gap between retries; a shorter wait would pass before the queued one was
  // due.
  EXPECT_FALSE(peer.WaitConnections(3, 3000));
  EXPECT_EQ(channel->ReconnectBudget(), 0);
}

// Found by the fuzz target: a queued reconnection held its channel, so a channel its owner let go
// stayed alive and went on reconnecting.
TEST_F(ASRChannelTest, ReleasedChannelTakesNoQueuedReconnection) {
  peer.SetUpgradeReply(UpgradeReply::kMissingAccept);
  channel->Connect("127.0.0.1", "en-US");
  // The first retry follows at once, the next one 2 s later: release while it waits.
  ASSERT_TRUE(peer.WaitConnections(2));
  ASSERT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[1].closed; }));
  // Gives the work already queued on the channel's task its turn before the owner lets go.
  channel->RunOnTask([] {});
  channel->Release();
  // Keeps TearDown from closing and releasing the channel a second time.
  channel = nullptr;
  EXPECT_TRUE(kyz_test::PollUntil([] { return AVASRChannel::LiveCount() == 0; }));
  peer.SetUpgradeReply(UpgradeReply::kAccept);
  EXPECT_FALSE(peer.WaitConnections(3, 2500));
}

TEST_F(ASRChannelTest, CloseOfAnOpenConnectionReportsStopAndSendsNothingMore) {
  Open();
  channel->Close();
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ(sink->events[1].sub, nskyz::av::HBN_ASR_EVENT_STOP);
  EXPECT_EQ(Parse(sink->events[1].text)["error_info"].asString(), "");
  // 20 blocks would fill three messages (7 + 6 + 6 = 19), so audio still being sent would reach
  // the peer.
  Feed(16000, 1, 20);
  channel->RunOnTask([] {});
  ASSERT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[0].closed; }));
  EXPECT_TRUE(BinaryPayloads(peer.Connections()[0]).empty());
  EXPECT_FALSE(channel->Connected());
}

// What the peer may send that would pin the connection or grow its buffer without end.
struct ProtocolCase {
  // Also becomes the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // A std::string because frames can contain zero bytes, at which a C string would end.
  std::string bytes;
};

class ASRChannelProtocolTest : public ASRChannelTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(ASRChannelProtocolTest, ProtocolErrorClosesTheConnectionAndReconnects) {
  Open();
  peer.SendRaw(GetParam().bytes);
  ASSERT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[0].closed; }));
  // Unlike the fatal service codes, a broken frame costs only the connection; the session goes on
  // over a new one.
  ASSERT_TRUE(peer.WaitConnections(2));
}

std::string Oversized() {
  // 0x82 is a final binary frame, and the length 0x7f says that a 64-bit length follows. For 2^30
  // the loop writes it high byte first as 00 00 00 00 40 00 00 00. Only two bytes of payload come
  // after it, so the channel has to act on the announced length without waiting for the data.
  std::string f = "\x82\x7f";
  const uint64_t n = 1ull << 30;
  for (int i = 7; i >= 0; --i) f += static_cast<char>((n >> (8 * i)) & 0xFF);
  return f + "xx";
}

// 70000 bytes exceed 64 KiB = 65536. 0x02 is a binary frame without the final bit, and 0x83 is a
// final frame of opcode 3, which the protocol reserves. The literals are split after the length
// byte because a hex escape would take the following "a", "b" and "c" as further digits.
INSTANTIATE_TEST_SUITE_P(
    Frames, ASRChannelProtocolTest,
    ::testing::Values(ProtocolCase{"announced1GiB", Oversized()},
                      ProtocolCase{"over64KiB", StreamPeer::Frame(kBinary, std::string(70000, 'x'))},
                      ProtocolCase{"fragmented", std::string("\x02\x03"
                                                             "abc",
                                                             5)},
                      ProtocolCase{"reservedOpcode", std::string("\x83\x02"
                                                                 "ab",
                                                                 4)}),
    [](const ::testing::TestParamInfo<ProtocolCase>& i) { return std::string(i.param.name); });

TEST(ASRResultText, EventsOtherThanResultsCarryTheirInformation) {
  // The result text passed along with these events is valid, yet none of it may appear in what
  // comes out.
  struct Case {
    int event;
    int code;
    const char* info;
  } cases[] = {
      {0, 0, ""}, {0, 7004, ""}, {2, 0, "ASR error code:112"}, {0, 1003, "tcp connect already start"}};
  for (const Case& c : cases) {
    const Json::Value v =
        Parse(HASRPollCallback::MakeEventText(c.event, c.code, "{\"result\":{\"index\":1}}", c.info));
    Json::Value want(Json::objectValue);
    want["error_info"] = c.info;
    want["result"] = c.code;
    want["sub_type"] = c.event;
    EXPECT_EQ(v, want) << c.event << " " << c.code;
  }
  // A result that does not parse keeps only the two integers.
  for (const std::string& unread : {std::string("not json"), kyz_test::DeepJsonObject()}) {
    const Json::Value v = Parse(HASRPollCallback::MakeEventText(1, 0, unread, ""));
    EXPECT_EQ(v.getMemberNames(), (std::vector<std::string>{"result", "sub_type"}));
  }
}

// The recognition hosts are resolved per name and looked up again once their entry expires.
int g_lookups = 0;
int FakeLookup(const char* host, xpnet_hostaddrs* out, int*) {
  ++g_lookups;
  // Reports success without filling in an address: a name that resolves to nothing, as opposed to
  // a failed call.
  if (std::string(host) == "nowhere.invalid") return 0;
  out->count = 1;
  out->addrs[0] = std::string(host) == "a.example" ? 0x0100007F : 0x0200007F;
  return 0;
}

TEST(SpeechHostCache, ResolvesPerHostAndAgainAfterExpiry) {
  nskyz::av::SpeechHostCache cache;
  kyz_test::FakeClock clock(1000);
  cache.SetClock(clock.Source());
  cache.SetLookup(&FakeLookup);
  g_lookups = 0;
  bool fresh = false;
  EXPECT_EQ(cache.Resolve("a.example", &fresh).addrs[0], 0x0100007Fu);
  EXPECT_TRUE(fresh);
  EXPECT_EQ(cache.Resolve("a.example", &fresh).addrs[0], 0x0100007Fu);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(cache.Resolve("b.example", &fresh).addrs[0], 0x0200007Fu) << "a second host is its own entry";
  // Three calls but two lookups: the repeated one was answered from its entry.
  EXPECT_EQ(g_lookups, 2);
  // Advances by exactly the expiry time, so an entry of that age already counts as expired.
  clock.Advance(nskyz::av::SpeechHostCache::kDefaultExpiryMs);
  cache.Resolve("a.example", &fresh);
  EXPECT_TRUE(fresh);
  EXPECT_EQ(g_lookups, 3);
  // Nothing found is not kept: the next attempt looks again.
  EXPECT_EQ(cache.Resolve("nowhere.invalid").count, 0u);
  EXPECT_EQ(cache.Resolve("nowhere.invalid").count, 0u);
  // Both attempts at the empty name add a lookup to the three so far.
  EXPECT_EQ(g_lookups, 5);
}

}  // namespace
