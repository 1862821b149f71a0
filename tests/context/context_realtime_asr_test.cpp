// Real-time recognition of the room's microphone through the context facade: a host in a room on
// the loopback service speaks a festival sentence into the virtual microphone, StartRealTimeASR
// has the audio control feed the captured blocks to the recognition channel, which sends them as
// SILK batches to the loopback recognition peer; the peer recognises them and its results reach
// the host's room delegate as room event 407 in a later poll. StopRealTimeASR ends the session:
// the stop is reported and nothing more is sent after it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <mutex>
#include <string>
#include <vector>

#include "config/host_manager.h"
#include "context/support/context_room_env.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/mainthread/main_thread_help.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/sched_test_support.h"
#include "tools/testservice/voice/recognizer/festival_speech.h"
#include "tools/testservice/voice/stream/stream_audio.h"
#include "tools/testservice/voice/stream/stream_peer.h"
#include "tools/testservice/voice/stream/stream_recognition.h"
#include "voicemsg/av_asr_channel.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::RecordingDelegate;
using nskyz::testservice::PeerConnection;
using nskyz::testservice::StreamPeer;
using nskyz::testservice::StreamRecognition;

// Keeps the JSON text of every recognition event besides the recorded call.
class AsrDelegate : public RecordingDelegate {
 public:
  // The text is copied under the lock before the base class records the call, so once a call shows
  // up in Calls() its text is already in texts. For this event type data is read as a C string; a
  // null data is passed on to the base class but keeps no text.
  void OnRoomEvent(int type, int subType, void* data) override {
    if (type == nskyz::av::kRoomEventRealTimeASR && data) {
      std::lock_guard<std::mutex> g(m_mu);
      texts.emplace_back(subType, static_cast<const char*>(data));
    }
    RecordingDelegate::OnRoomEvent(type, subType, data);
  }
  std::vector<std::pair<int, std::string>> Texts() {
    std::lock_guard<std::mutex> g(m_mu);
    return texts;
  }

 private:
  std::mutex m_mu;  // guards texts
  std::vector<std::pair<int, std::string>> texts;
};

// The parser's status and error text stay in here: a caller notices malformed JSON through its own
// checks on the fields.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(text.data(), text.data() + text.size(), &v, &errors);
  return v;
}

// Keeps the frames' order and skips other opcodes, because the batch sizes checked below depend on
// position: the first message differs from the rest.
std::vector<std::string> Batches(const PeerConnection& c) {
  std::vector<std::string> out;
  for (const auto& f : c.frames) {
    if (f.opcode == 2) out.push_back(f.payload);
  }
  return out;
}

TEST(ContextRealTimeASR, TheMembersSpeechGoesAsSilkBatchesAndResultsArriveAsRoomEvent407) {
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  ASSERT_GE(ids.size(), 2u);
  const AudioObjectID mic = ids[0];
  std::vector<int16_t> speech;
  std::string error;
  ASSERT_TRUE(nskyz::testservice::SynthesizeSpeech(
      "The little girl found a silver coin under the old bridge.", &speech, &error))
      << error;
  StreamRecognition recognition(StreamRecognition::Road::kRoomChannel);
  StreamPeer peer;
  // Greeting and hook are in place before Start, so even the first connection finds them; the port
  // is read once Start has succeeded.
  peer.SetGreeting({{2, "{\"code\":0}"}});
  peer.SetHook(recognition.Hook());
  ASSERT_TRUE(peer.Start());
  auto* settings = nskyz::av::UserConfigManager::GetInstance();
  settings->SetValue(nskyz::av::AVASRChannel::kDefaultRegionPortKey, peer.port());
  settings->SetValue("Host.Default.Asr", "127.0.0.1");
  // Makes HostManager pick up the loopback host and port just written; it has to come before
  // StartRealTimeASR opens the connection.
  nskyz::av::HostManager::GetInstance()->loadHostSettings();
  // A destructor does the clean-up because a failed ASSERT returns from the test at once. Being
  // declared before env and host, this guard runs after both are gone, while speech and the peer,
  // declared earlier still, are alive until the microphone is silent again.
  struct Restore {
    AudioObjectID mic;
    ~Restore() {
      vad::SetInputSilence(mic);
      nskyz::av::UserConfigManager::GetInstance()->SetValue("Host.Default.Asr",
                                                            "asr.default.kyz-voice.invalid");
      nskyz::av::HostManager::GetInstance()->loadHostSettings();
    }
  } restore{mic};
  ASSERT_TRUE(vad::SetInputMemory(mic, speech.data(), speech.size(), 1, true));

  ContextRoomEnv env;
  AVScopePtr<AsrDelegate> host;
  host.Attach(new AsrDelegate());
  ASSERT_TRUE(env.Start());
  EXPECT_EQ(env.Facade()->StartRealTimeASR("en-US"), 1201) << "no room yet";
  ASSERT_TRUE(env.Enter(host.get()));
  nskyz::av::AVAudioCtrlProxy* audio = env.Facade()->GetAudioCtrl();
  EXPECT_EQ(audio->EnableAudioCaptureDevice(true), 0);
  kyz_test::PollAll();
  ASSERT_EQ(env.Facade()->StartRealTimeASR("en-US"), 0);
  // The start, then results while the sentence plays on.
  ASSERT_TRUE(kyz_test::PollMarked([&] {
    for (const auto& t : host->Texts()) {
      if (t.first == nskyz::av::HBN_ASR_EVENT_RESULT) return true;
    }
    return false;
  })) << recognition.Error()
      << env.Errors();
  const auto texts = host->Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].first, nskyz::av::HBN_ASR_EVENT_START);
  EXPECT_EQ(Parse(texts[0].second)["result"].asInt(), 0);
  // Each result overwrites the one before, so heard ends as the text of the last result in this
  // snapshot; an earlier result with an empty text does not fail the test.
  std::string heard;
  for (const auto& t : texts) {
    if (t.first != nskyz::av::HBN_ASR_EVENT_RESULT) continue;
    const Json::Value v = Parse(t.second);
    EXPECT_EQ(v["result"].asInt(), 0);
    EXPECT_EQ(v["sub_type"].asInt(), 1);
    EXPECT_EQ(v["slice_type"].asInt(), 1);
    EXPECT_TRUE(v["index"].isInt());
    heard = v["voice_text_str"].asString();
  }
  EXPECT_FALSE(heard.empty());
  for (const auto& c : host->Calls()) {
    if (c.what.rfind("event 407", 0) == 0) {
      EXPECT_TRUE(c.onMain && c.inPoll) << c.what;
    }
  }
  // A copy taken while recognition is still running: later frames do not change what is checked
  // here.
  const PeerConnection c = peer.Connections()[0];
  EXPECT_EQ(c.QueryValue("roomid"), ContextRoomEnv::kRoom);
  EXPECT_EQ(c.QueryValue("srclanguage"), "en-US");
  const auto batches = nskyz::testservice::ReadSilkBatches(Batches(c));
  ASSERT_TRUE(batches.ok) << batches.error;
  ASSERT_GE(batches.framesPerMessage.size(), 1u);
  // The first message carries one SILK frame more than those after it: three messages would hold 7
  // + 6 + 6 = 19 frames.
  EXPECT_EQ(batches.framesPerMessage[0], 7);
  for (size_t i = 1; i < batches.framesPerMessage.size(); ++i) EXPECT_EQ(batches.framesPerMessage[i], 6);
  std::printf("[ room asr ] %zu messages, heard \"%s\"\n", batches.framesPerMessage.size(), heard.c_str());

  EXPECT_EQ(env.Facade()->StopRealTimeASR(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] {
    // back() is valid as texts was found non-empty above. Requiring the stop to be the last entry,
    // rather than just present, also means no result has been kept behind it at that moment.
    const auto all = host->Texts();
    return all.back().first == nskyz::av::HBN_ASR_EVENT_STOP;
  }));
  ASSERT_TRUE(peer.WaitFor([](const std::vector<PeerConnection>& all) { return all[0].closed; }));
  // Counted once the peer has seen the connection close, so that frames still on their way at the
  // stop are not taken for frames sent after it.
  const size_t sent = peer.Connections()[0].frames.size();
  for (int i = 0; i < 20; ++i) kyz_test::PollAll();
  EXPECT_EQ(peer.Connections()[0].frames.size(), sent) << "nothing is sent after the stop";
  EXPECT_EQ(peer.Connections().size(), 1u);
  ASSERT_EQ(env.Context()->ExitRoom(), 0);
  kyz_test::PollAll();
}

}  // namespace
