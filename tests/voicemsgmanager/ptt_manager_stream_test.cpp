// Recording with streaming recognition on the manager: the start's checks, the stream cut into
// chunks above 200 bytes for the WebSocket client (the loopback recognition peer) and above 2000
// for the HTTP road after a refused upgrade, the end chunk over one road, and the results.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "config/host_manager.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/mainthread/main_thread_help.h"
#include "support/deep_json.h"
#include "support/log_file_capture.h"
#include "support/thread_test_support.h"
#include "tools/testservice/voice/stream/stream_audio.h"
#include "tools/testservice/voice/stream/stream_peer.h"
#include "voicemsgmanager/ptt_audio_device_linux.h"
#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/ptt_manager.h"
#include "voicemsgmanager/ptt_socket_client.h"
#include "voicemsgmanager/support/voice_rig.h"

namespace {

using nskyz::av::MainThreadHelp;
using nskyz::av::PTTAudioDeviceLinux;
using nskyz::av::PTTManager;
using nskyz::av::PTTSocketClient;
using nskyz::testservice::PeerConnection;
using nskyz::testservice::StreamChunk;
using nskyz::testservice::StreamPeer;
using nskyz::testservice::UpgradeReply;
using ptt_test::VoiceRig;

struct StreamResult {
  int code;
  std::string path, fileId, text;
  int cost;
  bool final;
};
std::mutex g_mu;  // guards g_results
std::vector<StreamResult> g_results;

void StreamDone(int code, const char* path, const char* fileId, const char* text, int cost, bool final) {
  std::lock_guard<std::mutex> g(g_mu);
  g_results.push_back({code, path, fileId, text, cost, final});
}
std::vector<StreamResult> Results() {
  std::lock_guard<std::mutex> g(g_mu);
  return g_results;
}
bool WaitResults(size_t n) {
  for (int i = 0; i < 4000; ++i) {
    if (Results().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct Post {
  std::string url;
  std::string data;
  bool end;
  std::string userData;
};

std::vector<StreamChunk> Chunks(const PeerConnection& c) {
  std::vector<StreamChunk> out;
  for (const auto& f : c.frames) {
    StreamChunk chunk;
    if (f.opcode == 2 && nskyz::testservice::ReadStreamChunk(f.payload, &chunk)) out.push_back(chunk);
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PTTManagerStreamTest : public ::testing::Test {
 protected:
  PTTManagerStreamTest() : m_capture("ptt_manager_stream"), m_manager(&m_handler) {
    {
      std::lock_guard<std::mutex> g(g_mu);
      g_results.clear();
    }
    MainThreadHelp::GetInstance()->InitTreadId();
    while (!MainThreadHelp::GetInstance()->Poll()) {
    }
    EXPECT_TRUE(m_peer.Start());
    auto* settings = nskyz::av::UserConfigManager::GetInstance();
    settings->SetValue(PTTSocketClient::kPortKey, m_peer.port());
    settings->SetValue("Host.Default.Voice", "127.0.0.1");
    nskyz::av::HostManager::GetInstance()->loadHostSettings();
    m_client = PTTSocketClient::Create();
    m_client->SetManualTimer(true);
    m_manager.SetStreamSocketClient(m_client);
    m_manager.SetStreamPost([this](const std::string& url, const unsigned char* data, int length, bool end,
                                   const std::string& userData) {
      std::lock_guard<std::mutex> g(m_postMu);
      m_posts.push_back({url, std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)),
                         end, userData});
    });
    m_handler.SetMediaEngine(&m_room);
    m_manager.Engine().SetDeviceFactory(
        [this] { return PTTAudioDeviceLinux::Create(m_rig.ToMain(), m_rig.thread); });
    m_manager.SetAppInfo("1400089", "player 7");
    m_manager.SetAuthBuffer("auth", 4);
  }
  ~PTTManagerStreamTest() override {
    m_manager.CancelRecord();
    m_rig.Drain();
    m_rig.RunMain();
    m_client->closeSocket();
    m_client->startNetThread();  // a test that never started it still drains its queue
    m_client->RunOnTask([] {});
    m_peer.Stop();
    m_manager.SetStreamSocketClient(nullptr);
    m_client->Release();
    while (!MainThreadHelp::GetInstance()->Poll()) {
    }
    auto* settings = nskyz::av::UserConfigManager::GetInstance();
    settings->SetValue("Host.Default.Voice", "voice.default.kyz-voice.invalid");
    nskyz::av::HostManager::GetInstance()->loadHostSettings();
  }
  std::string Path(const std::string& name) { return m_capture.Root() + "/" + name; }
  int Start(const std::string& path) {
    return m_manager.StartRecordWithStreamingRecognition(path.c_str(), "en-US", "cmn-Hans-CN", &StreamDone);
  }
  void Stop() {
    m_manager.StopRecord();
    m_rig.Drain();
    m_rig.Drain();
  }
  bool WaitHandshake() {
    for (int i = 0; i < 2000 && !m_client->HandshakeDone(); ++i) m_client->RunOnTask([] {});
    return m_client->HandshakeDone();
  }
  std::vector<Post> Posts() {
    std::lock_guard<std::mutex> g(m_postMu);
    return m_posts;
  }

  kyz_test::LogFileCapture m_capture;
  VoiceRig m_rig;
  nskyz::av::PTTInterruptionHandler m_handler;
  ptt_test::CountingMediaEngine m_room;
  PTTManager m_manager;
  StreamPeer m_peer;
  PTTSocketClient* m_client = nullptr;
  std::mutex m_postMu;  // guards m_posts
  std::vector<Post> m_posts;
};

TEST_F(PTTManagerStreamTest, StartChecksReportThroughTheCompletionInOrder) {
  EXPECT_EQ(65536,
            m_manager.StartRecordWithStreamingRecognition(Path("a.silk").c_str(), "en", "en", nullptr));
  EXPECT_EQ(4097, Start(""));
  m_manager.SetAuthBuffer(nullptr, 0);
  EXPECT_EQ(65536, Start(Path("a.silk")));
  m_manager.SetAuthBuffer("auth", 4);
  ASSERT_EQ(0, Start(Path("a.silk")));
  EXPECT_EQ(1003, Start(Path("b.silk"))) << "one session at a time";
  EXPECT_TRUE(m_manager.IsStreaming());
  const auto r = Results();
  ASSERT_EQ(r.size(), 3u);
  const int codes[] = {4097, 32774, 32786};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r[i].code, codes[i]);
    EXPECT_TRUE(r[i].final);
    EXPECT_EQ(r[i].cost, 0);
    EXPECT_EQ(r[i].fileId, "");
  }
  EXPECT_EQ(r[2].path, Path("b.silk"));
}

TEST_F(PTTManagerStreamTest, RequestLineEncodesEveryValueAndLeavesAnEmptyHotWordListOut) {
  EXPECT_EQ(
      m_manager.GetPttSocketConParam("f-1", "en US", "zh")
          .rfind("GET "
                 "/ptt_ws/"
                 "asr_stream?sdkappid=1400089&identifier=player+7&authbuffer=YXV0aA%3D%3D&voice_filename=f-1"
                 "&srclanguage=en+US&translateLanguage=zh&platform=MAC&version=",
                 0),
      0u);
  m_manager.SetPTTHotWorldList("word|5");
  EXPECT_NE(m_manager.GetPttSocketConParam("f-1", "en", "zh")
                .find("&translateLanguage=zh&hotword_list=word%7C5&platform=MAC"),
            std::string::npos);
  EXPECT_EQ(m_manager.GetPttSocketConParam("f-1", "en\r\nX: 1", "zh"), "");
}

TEST_F(PTTManagerStreamTest, TheStreamIsTheVoiceFileCutAbove200BytesWithOneEndChunk) {
  const std::string path = Path("stream.silk");
  ASSERT_EQ(0, Start(path));
  ASSERT_TRUE(WaitHandshake());
  m_peer.WaitConnections(1);
  EXPECT_EQ(m_peer.Connections()[0].Target().rfind("GET /ptt_ws/asr_stream?sdkappid=1400089", 0), 0u);
  m_rig.Drain();
  m_rig.Steps(100);  // 100 records of 6 bytes
  ASSERT_TRUE(m_peer.WaitFrames(0, 3));
  m_peer.SendFrame(1, "{\"event\":\"asr\",\"code\":0,\"text\":\"hel\",\"end\":0}");
  ASSERT_TRUE(WaitResults(1));
  Stop();
  ASSERT_TRUE(m_peer.WaitFrames(0, 4));
  const std::vector<StreamChunk> chunks = Chunks(m_peer.Connections()[0]);
  ASSERT_EQ(chunks.size(), 4u);
  const size_t sizes[] = {201, 204, 204, 0};  // 9 + 32 records, then 34 records twice, then nothing left
  std::string all;
  for (size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].sequence, static_cast<int>(i));
    EXPECT_EQ(chunks[i].end, i == 3 ? 1 : 0);
    EXPECT_EQ(chunks[i].audio.size(), sizes[i]) << i;
    all += chunks[i].audio;
  }
  EXPECT_EQ(all, ReadFile(path)) << "the chunks together are the voice file";
  m_peer.SendFrame(
      1, "{\"event\":\"asr\",\"code\":0,\"text\":\"hello world\",\"end\":1,\"download_url\":\"file-1\"}");
  ASSERT_TRUE(WaitResults(2));
  const auto r = Results();
  EXPECT_EQ(r[0].code, 0);
  EXPECT_EQ(r[0].text, "hel");
  EXPECT_FALSE(r[0].final);
  EXPECT_EQ(r[0].path, path);
  EXPECT_EQ(r[1].code, 0);
  EXPECT_EQ(r[1].text, "hello world");
  EXPECT_EQ(r[1].fileId, "file-1");
  EXPECT_TRUE(r[1].final);
  EXPECT_FALSE(m_manager.IsStreaming());
}

TEST_F(PTTManagerStreamTest, ShortRecordingSendsNoEndChunkAndReports4103) {
  const std::string path = Path("short.silk");
  ASSERT_EQ(0, Start(path));
  ASSERT_TRUE(WaitHandshake());
  m_rig.Drain();
  m_rig.Steps(25);
  Stop();
  ASSERT_TRUE(WaitResults(1));
  const auto r = Results()[0];
  EXPECT_EQ(r.code, 4103);
  EXPECT_TRUE(r.final);
  EXPECT_EQ(r.cost, 0);
  EXPECT_FALSE(m_manager.IsStreaming());
  ASSERT_TRUE(m_peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[0].closed; }));
  for (const StreamChunk& c : Chunks(m_peer.Connections()[0])) EXPECT_EQ(c.end, 0);
}

// A recording that cannot start ends its session with its code: the next start is not refused as
// "running".
TEST_F(PTTManagerStreamTest, ARecordingThatFailsEndsTheSessionAndTheNextStartRuns) {
  const int first = Start("/proc/kyz-no-such-folder/x.silk");
  if (first == 0) {
    ASSERT_TRUE(WaitResults(1));
  }
  ASSERT_FALSE(Results().empty());
  EXPECT_NE(Results()[0].code, 0);
  EXPECT_TRUE(Results()[0].final);
  EXPECT_FALSE(m_manager.IsStreaming());
  ASSERT_EQ(0, Start(Path("after.silk")));
  EXPECT_TRUE(m_manager.IsStreaming());
}

TEST_F(PTTManagerStreamTest, RefusedUpgradeSwitchesTheSessionToPostsStartingAgainAtSequenceZero) {
  m_peer.SetUpgradeReply(UpgradeReply::kMissingAccept);
  const std::string path = Path("switch.silk");
  ASSERT_EQ(0, Start(path));
  for (int i = 0; i < 2000 && !m_client->isWebSocketConnectError(); ++i) m_client->RunOnTask([] {});
  ASSERT_TRUE(m_client->isWebSocketConnectError());
  m_rig.Drain();
  for (int i = 0; i < 14; ++i) m_rig.Steps(25);  // the recorder holds 2 s: half a second at a time
  ASSERT_TRUE(m_manager.IsStreaming());
  ASSERT_FALSE(Posts().empty());
  const Post first = Posts()[0];
  EXPECT_NE(first.url.find("convert_voice_to_text_stream?"), std::string::npos);
  EXPECT_NE(first.url.find("&seq=0&end=0"), std::string::npos) << first.url;
  EXPECT_EQ(first.data.size(), 9u + 6u) << "a fresh magic and the newest record alone";
  EXPECT_EQ(first.data.compare(0, 9, "#!SILK_V3"), 0);
  EXPECT_EQ(m_manager.StreamThreshold(), 2000);
  Stop();
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_TRUE(posts[1].end);
  EXPECT_NE(posts[1].url.find("&seq=1&end=1"), std::string::npos) << posts[1].url;
  EXPECT_NE(posts[1].userData.find("\"convert_voice_to_text_stream\""), std::string::npos);
  EXPECT_FALSE(m_client->isWebSocketConnectError()) << "cleared by the end chunk";
  EXPECT_EQ(Chunks(m_peer.Connections()[0]).size(), 0u) << "nothing went to the socket";

  // The next session connects again, but keeps the HTTP road's threshold until the account is set.
  m_manager.EndStreamingBeforeFinalResult();
  m_peer.SetUpgradeReply(UpgradeReply::kAccept);
  ASSERT_EQ(0, Start(Path("next.silk")));
  ASSERT_TRUE(m_peer.WaitConnections(2));
  ASSERT_TRUE(WaitHandshake());
  m_rig.Drain();
  m_rig.Steps(100);  // 609 bytes: above 200, below 2000
  m_client->RunOnTask([] {});
  EXPECT_EQ(Chunks(m_peer.Connections()[1]).size(), 0u);
  EXPECT_EQ(m_manager.StreamThreshold(), 2000);
  m_manager.CancelRecord();
  m_manager.SetAppInfo("1400089", "player 7");
  EXPECT_EQ(m_manager.StreamThreshold(), 200);
}

TEST_F(PTTManagerStreamTest, CancelEndsTheSessionWithoutACompletion) {
  ASSERT_EQ(0, Start(Path("cancel.silk")));
  ASSERT_TRUE(WaitHandshake());
  m_rig.Drain();
  m_rig.Steps(50);
  EXPECT_EQ(0, m_manager.CancelRecord());
  m_rig.Drain();
  m_rig.Drain();
  EXPECT_FALSE(m_manager.IsStreaming());
  ASSERT_TRUE(m_peer.WaitFor([](const std::vector<PeerConnection>& c) { return c[0].closed; }));
  for (const StreamChunk& c : Chunks(m_peer.Connections()[0])) EXPECT_EQ(c.end, 0);
  EXPECT_TRUE(Results().empty());
}

// Every result the manager hands on: the code, the file id and the text it carries.
TEST_F(PTTManagerStreamTest, ResultsMapToTheCompletionsCodes) {
  ASSERT_EQ(0, Start(Path("map.silk")));
  const std::string deep = kyz_test::DeepJsonObject();
  struct Case {
    int code;
    const char* response;
    int want;
    const char* fileId;
    const char* text;
  } cases[] = {
      {32775, "websocket connect error", 32775, "", ""},
      {0, "not json", 32772, "", ""},
      {0, deep.c_str(), 32772, "", ""},
      {0, "{\"ErrorCode\":8,\"voice_url\":\"f\",\"text\":\"t\"}", 8, "f", "t"},
      {0, "{}", 0, "", ""},
      {0, "", 32770, "", ""},
      {65536, "websocket connect error", 32770, "", ""},
  };
  for (const Case& c : cases) m_manager.HandleStreamTotext("", c.code, "p", c.response, true);
  const auto r = Results();
  ASSERT_EQ(r.size(), std::size(cases));
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].code, cases[i].want) << i;
    EXPECT_EQ(r[i].fileId, cases[i].fileId) << i;
    EXPECT_EQ(r[i].text, cases[i].text) << i;
    EXPECT_EQ(r[i].path, "p");
  }
}

}  // namespace
