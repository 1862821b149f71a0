// Recording with streaming recognition, end to end: a sentence spoken by festival plays into the
// virtual microphone (its periods run by the test), the real recorder and SILK codec make the voice
// file, the manager streams it over the WebSocket client to the loopback peer, which decodes it with
// the library's decoder and recognises it with pocketsphinx as it comes. The host's completion
// queues each result for the main thread, so results reach the host in its Poll calls: partial
// texts while the microphone still plays the sentence, then the final text, whose word error rate
// is printed. Once over the WebSocket, once over streamed posts after the peer refused the upgrade.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "config/host_manager.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/mainthread/main_thread_help.h"
#include "platform/audio/virtual_audio_device.h"
#include "platform/http/url_settings.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/https_server.h"
#include "tools/testservice/voice/recognizer/festival_speech.h"
#include "tools/testservice/voice/recognizer/word_error_rate.h"
#include "tools/testservice/voice/stream/stream_peer.h"
#include "tools/testservice/voice/stream/stream_post_service.h"
#include "tools/testservice/voice/stream/stream_recognition.h"
#include "voicemsgaudio/voice_thread_helper.h"
#include "voicemsgmanager/ptt_audio_device_linux.h"
#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/ptt_main_thread.h"
#include "voicemsgmanager/ptt_manager.h"
#include "voicemsgmanager/ptt_socket_client.h"

namespace {

using nskyz::av::MainThreadHelp;
using nskyz::av::PTTManager;
using nskyz::av::PTTSocketClient;
using nskyz::testservice::StreamPeer;
using nskyz::testservice::StreamRecognition;

constexpr const char* kSentence = "The little girl found a silver coin under the old bridge.";
constexpr int kRate = 16000;
constexpr int kPeriod = 320;  // 20 ms
// The recogniser's texts: pocketsphinx under the sanitizers on a machine loaded on every core can
// take longer than the generous wait; the bound only turns a hang into a failure.
constexpr std::chrono::seconds kRecogniserWait{120};

struct HostResult {
  int code;
  std::string fileId, text;
  bool final;
  bool duringSpeech;
};
std::vector<HostResult> g_host;  // main thread only
bool g_speaking = false;         // main thread only

void StreamDone(int code, const char*, const char* fileId, const char* text, int, bool final) {
  HostResult r{code, fileId, text, final, false};
  nskyz::av::PostToHostMainThread([r]() mutable {
    r.duringSpeech = g_speaking;
    g_host.push_back(r);
  });
}

AudioObjectID Mic() {
  for (AudioObjectID id : vad::DeviceIds()) {
    vad::DeviceInfo info;
    if (vad::GetDeviceInfo(id, &info) && info.config.name == vad::kDefaultInputName) return id;
  }
  return 0;
}

struct SessionOutcome {
  size_t partialsWhileSpeaking = 0;
  HostResult last{};
  std::string peerError;
  std::vector<std::string> posts;
};

// One recording of the sentence with streaming recognition; the road is the WebSocket unless the
// peer refuses the upgrade, when the session goes on over streamed posts to `posts` (null: none).
void RunSession(bool refuseUpgrade, SessionOutcome* out) {
  kyz_test::LogFileCapture capture("stream_recognition");
  kyz_test::InitSchedTestProcess();
  MainThreadHelp::GetInstance()->InitTreadId();
  while (!MainThreadHelp::GetInstance()->Poll()) {
  }
  g_host.clear();
  std::vector<int16_t> speech;
  std::string error;
  ASSERT_TRUE(nskyz::testservice::SynthesizeSpeech(kSentence, &speech, &error)) << error;
  const size_t speechPeriods = speech.size() / kPeriod;
  std::vector<int16_t> mic(speech);
  mic.resize(mic.size() + kRate, 0);  // a second of silence after the sentence

  StreamRecognition recognition(StreamRecognition::Road::kVoiceMessageStream);
  StreamPeer peer;
  peer.SetHook(recognition.Hook());
  if (refuseUpgrade) peer.SetUpgradeReply(nskyz::testservice::UpgradeReply::kMissingAccept);
  ASSERT_TRUE(peer.Start());
  nskyz::testservice::HttpsServer https;
  nskyz::testservice::StreamPostService posts(https);
  ASSERT_TRUE(https.Start());
  nskyz::platform::UrlSettings::SetTrustedRootsPem(https.RootPem());
  auto* settings = nskyz::av::UserConfigManager::GetInstance();
  auto* hosts = nskyz::av::HostManager::GetInstance();
  settings->SetValue(PTTSocketClient::kPortKey, peer.port());
  // The region whose speech host (the posts) differs from its socket host (the WebSocket).
  settings->SetValue("Host.Overseas.Voice", "127.0.0.1");
  settings->SetValue("Host.SG.Speech", https.HostPort());
  hosts->loadHostSettings();
  ASSERT_EQ(hosts->setRegion("SG"), 0);

  vad::Reset();
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetPeriod(kPeriod, kRate);
  ASSERT_TRUE(vad::SetInputMemory(Mic(), mic.data(), mic.size(), 1, false));
  auto thread = std::make_shared<nskyz::av::VoiceThread>();
  auto drain = [&] {
    for (int round = 0; round < 2; ++round) {
      std::promise<void> done;
      ASSERT_TRUE(thread->Post([&] { done.set_value(); }));
      ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(20)));
    }
  };
  auto poll = [] {
    while (!MainThreadHelp::GetInstance()->Poll()) {
    }
  };

  PTTSocketClient* client = PTTSocketClient::Create();
  {
    nskyz::av::PTTInterruptionHandler handler;
    PTTManager manager(&handler);
    manager.SetStreamSocketClient(client);
    manager.Engine().SetDeviceFactory([&] {
      return nskyz::av::PTTAudioDeviceLinux::Create(
          [](std::function<void()> task) { nskyz::av::PostToHostMainThread(std::move(task)); }, thread);
    });
    manager.SetAppInfo("1400089", "player7");
    manager.SetAuthBuffer("auth", 4);
    const std::string path = capture.Root() + "/streamed.silk";
    ASSERT_EQ(0, manager.StartRecordWithStreamingRecognition(path.c_str(), "en-US", "en-US", &StreamDone));
    for (int i = 0; i < 2000 && !client->HandshakeDone() && !client->isWebSocketConnectError(); ++i)
      client->RunOnTask([] {});
    ASSERT_EQ(client->isWebSocketConnectError(), refuseUpgrade);
    drain();
    g_speaking = true;
    const size_t periods = mic.size() / kPeriod;
    for (size_t i = 0; i < periods; ++i) {
      if (i == speechPeriods) g_speaking = false;
      // Three quarters into the sentence the player holds until a partial text has reached the host
      // (on the WebSocket road), so what "while speaking" means does not depend on the machine's pace.
      if (!refuseUpgrade && i == speechPeriods * 3 / 4) {
        ASSERT_TRUE(kyz_test::PollUntil(
            [] {
              for (const HostResult& r : g_host) {
                if (!r.final && !r.text.empty()) return true;
              }
              return false;
            },
            kRecogniserWait))
            << recognition.Error();
      }
      ASSERT_TRUE(vad::Step(1));
      drain();
      poll();
    }
    g_speaking = false;
    manager.StopRecord();
    drain();
    ASSERT_TRUE(kyz_test::PollUntil([] { return !g_host.empty() && g_host.back().final; }, kRecogniserWait))
        << recognition.Error() << posts.Error();
    drain();
    poll();
  }
  client->closeSocket();
  client->RunOnTask([] {});
  peer.Stop();
  https.Stop();
  client->Release();
  thread.reset();
  vad::Reset();
  nskyz::platform::UrlSettings::SetTrustedRootsPem("");
  hosts->setRegion("DEFAULT");
  settings->ClearValue("Host.Overseas.Voice");
  settings->ClearValue("Host.SG.Speech");
  hosts->loadHostSettings();

  for (const HostResult& r : g_host) {
    if (!r.final && r.duringSpeech && !r.text.empty()) ++out->partialsWhileSpeaking;
  }
  out->last = g_host.back();
  out->peerError = recognition.Error() + posts.Error();
  out->posts = posts.Posts();
}

TEST(StreamingRecognitionEndToEnd, PartialTextsReachTheHostWhileThePlayerSpeaksThenTheFinalText) {
  SessionOutcome s;
  ASSERT_NO_FATAL_FAILURE(RunSession(false, &s));
  const auto wer = nskyz::testservice::CountWordErrors(kSentence, s.last.text);
  std::printf(
      "[ websocket ] %zu partial texts while speaking, final \"%s\", WER %.1f %% (%zu of %zu words)\n",
      s.partialsWhileSpeaking, s.last.text.c_str(), wer.Percent(), wer.errors, wer.words);
  EXPECT_EQ(s.peerError, "");
  EXPECT_TRUE(s.posts.empty());
  EXPECT_GE(s.partialsWhileSpeaking, 1u);
  EXPECT_EQ(s.last.code, 0);
  EXPECT_EQ(s.last.fileId, "stream-0");
  EXPECT_LE(wer.Percent(), 50.0) << s.last.text;
}

// The peer refuses the upgrade: the session goes on as streamed posts of about a second each,
// from sequence 0, and the final text comes back in the end post's reply. The switch starts the
// posted voice file afresh with the newest record, so the words spoken before the first post are
// not in it: the bound is looser than the WebSocket road's.
TEST(StreamingRecognitionEndToEnd, RefusedUpgradeStreamsTheSentenceOverPostsInstead) {
  SessionOutcome s;
  ASSERT_NO_FATAL_FAILURE(RunSession(true, &s));
  const auto wer = nskyz::testservice::CountWordErrors(kSentence, s.last.text);
  std::printf("[ posts ] %zu posts, %zu partial texts while speaking, final \"%s\", WER %.1f %%\n",
              s.posts.size(), s.partialsWhileSpeaking, s.last.text.c_str(), wer.Percent());
  EXPECT_EQ(s.peerError, "");
  ASSERT_GE(s.posts.size(), 2u);
  EXPECT_NE(s.posts[0].find(" 0 0 "), std::string::npos) << s.posts[0];
  EXPECT_NE(s.posts.back().find(" 1 "), std::string::npos) << s.posts.back();
  EXPECT_EQ(s.last.code, 0);
  EXPECT_EQ(s.last.fileId.rfind("stream-", 0), 0u);
  EXPECT_LE(wer.Percent(), 75.0) << s.last.text;
  EXPECT_NE(s.last.text.find("bridge"), std::string::npos) << "the sentence's end is heard";
}

}  // namespace
