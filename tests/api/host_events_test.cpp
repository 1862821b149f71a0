#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/av_audio_ctrl_host_proxy.h"
#include "api/support/host_test_env.h"
#include "api/zkw_audio_ctrl_imp.h"
#include "api/zkw_audio_effect_ctrl_imp.h"
#include "api/zkw_context_imp.h"
#include "config/av_config_value_json.h"
#include "foundation/result/av_result_codes.h"
#include "voicemsg/av_ptt_requests.h"

namespace {

using hosttest::Event;
using hosttest::HostTestEnv;
using nskyz::av::AV_ERR_CONTEXT_NOT_START;
using Value = nskyz::av::Json::Value;

ZKWContextImp* Imp(HostTestEnv& env) { return static_cast<ZKWContextImp*>(env.Context()); }

struct UserCount {
  uint32_t all, acc, proxy;
};
struct Quality {
  uint32_t weight;
  float loss;
  uint32_t delay;
};

Value Object(std::initializer_list<std::pair<const char*, Value>> members) {
  Value v(::Json::objectValue);
  for (const auto& m : members) v[m.first] = m.second;
  return v;
}

// Every room result and internal room event the host hears of, with the exact text it receives.
TEST(HostEvents, RoomResultsAndEventsBecomeTheirHostEventsWithExactTexts) {
  HostTestEnv env;
  ZKWContextImp* imp = Imp(env);
  UserCount counts{5, 3, 1};
  uint32_t streams[1] = {4};
  uint32_t roomType[1] = {2};
  uint32_t sharing[1] = {1003};
  Quality quality{4, 12.5f, 80};
  char notJson[] = "not json";
  char customData[] = "{\"k\":\"v\"}";
  char asr[] = "any text, as it came";
  char switching[] = "switching";
  Value route = Object({{"error_info", "refused"}, {"ErrorCode", 1002}});
  Value chorus = Object({{"error_info", ""}, {"ErrorCode", 0}, {"Accompanier_Openid", "u1"}});
  Value team = Object({{"error_info", "ok"}, {"ErrorCode", 0}, {"teamid", 7}});
  Value age = Object({{"age_detected_result", 730001}, {"result", 0}});
  Value operatorMessage = Object({{"SenderID", "9"}, {"ReceiverID", "12345"}, {"OperateValue", true}});

  struct Row {
    const char* what;
    std::function<void()> raise;
    std::vector<Event> expected;
  };
  const std::vector<Row> rows = {
      {"enter", [&] { imp->OnEnterRoomComplete(0, ""); }, {{1, "{\"error_info\":\"\",\"result\":0}\n"}}},
      {"exit", [&] { imp->OnExitRoomComplete(); }, {{2, "{\"error_info\":\"\",\"result\":0}\n"}}},
      {"disconnect",
       [&] { imp->OnRoomDisconnect(10003, "kicked"); },
       {{3, "{\"error_info\":\"kicked\",\"result\":10003}\n"}}},
      {"members",
       [&] {
         imp->OnEndpointsUpdateInfo(5, {"b", "a"});
       },
       {{4, "{\"event_id\":5,\"user_list\":[\"b\",\"a\"]}\n"}}},
      {"no members",
       [&] { imp->OnEndpointsUpdateInfo(6, {}); },
       {{4, "{\"event_id\":6,\"user_list\":null}\n"}}},
      {"audio issue", [&] { imp->OnDisableAudioIssue(); }, {{22, "{\"reason\":65536}\n"}}},
      {"device state", [&] { imp->OnDeviceStateChangedEvent(1, "\\audio\\mic", true); }, {}},
      {"400",
       [&] { imp->OnRoomEvent(400, 3, roomType); },
       {{21, "{\"error_info\":\"\",\"new_room_type\":2,\"result\":0,\"sub_event_type\":3}\n"}}},
      {"401", [&] { imp->OnRoomEvent(401, 0, sharing); }, {{23, "{\"result\":1003}\n"}}},
      {"402", [&] { imp->OnRoomEvent(402, 0, sharing); }, {{24, "{\"result\":1003}\n"}}},
      {"403",
       [&] { imp->OnRoomEvent(403, 2, &route); },
       {{1091, "{\"error_info\":\"refused\",\"result\":1002,\"sub_type\":2}\n"}}},
      {"404 not JSON", [&] { imp->OnRoomEvent(404, 1, notJson); }, {}},
      {"404", [&] { imp->OnRoomEvent(404, 1, customData); }, {{1092, "{\"k\":\"v\",\"sub_type\":1}\n"}}},
      {"405", [&] { imp->OnRoomEvent(405, 0, nullptr); }, {}},
      {"406",
       [&] { imp->OnRoomEvent(406, 6, &chorus); },
       {{1094,
         "{\n\t\"Accompanier_Openid\" : \"u1\",\n\t\"error_info\" : \"\",\n\t\"result\" : 0,\n\t\"sub_type\" "
         ": 6\n}\n"}}},
      {"407", [&] { imp->OnRoomEvent(407, 0, asr); }, {{1093, "any text, as it came"}}},
      {"408",
       [&] { imp->OnRoomEvent(408, 0, &age); },
       {{1096, "{\n\t\"age_detected_result\" : 730001,\n\t\"result\" : 0\n}\n"}}},
      {"450",
       [&] { imp->OnRoomEvent(450, 0, &counts); },
       {{7, "{\"AccUser\":3,\"AllUser\":5,\"ProxyUser\":1}\n"}}},
      {"451", [&] { imp->OnRoomEvent(451, 0, streams); }, {{8, "{\"AudioStreams\":4}\n"}}},
      {"452",
       [&] { imp->OnRoomEvent(452, 2, &team); },
       {{1095,
         "{\n\t\"error_info\" : \"ok\",\n\t\"result\" : 0,\n\t\"sub_type\" : 2,\n\t\"teamid\" : 7\n}\n"}}},
      {"500",
       [&] { imp->OnRoomEvent(500, 0, &quality); },
       {{1022, "{\"delay\":80,\"loss\":12.5,\"weight\":4}\n"}}},
      {"1000", [&] { imp->OnRoomEvent(1000, 9, nullptr); }, {{11, "{\"error_info\":\"\",\"result\":0}\n"}}},
      {"1001", [&] { imp->OnRoomEvent(1001, 9, nullptr); }, {{12, "{\"error_info\":\"\",\"result\":0}\n"}}},
      {"1002",
       [&] { imp->OnRoomEvent(1002, 1002, switching); },
       {{13, "{\"error_info\":\"switching\",\"result\":1002}\n"}}},
      {"2000", [&] { imp->OnRoomEvent(2000, 0, nullptr); }, {{2000, "{\"error_info\":\"\",\"result\":0}\n"}}},
      {"2001", [&] { imp->OnRoomEvent(2001, 0, nullptr); }, {{6001, "{\n\t\"result\" : 0\n}\n"}}},
      {"2002", [&] { imp->OnRoomEvent(2002, 1004, nullptr); }, {{6002, "{\n\t\"result\" : 1004\n}\n"}}},
      {"6000",
       [&] { imp->OnRoomEvent(6000, 6, &operatorMessage); },
       {{6000,
         "{\n\t\"OperateType\" : 6,\n\t\"OperateValue\" : true,\n\t\"ReceiverID\" : \"12345\",\n"
         "\t\"SenderID\" : \"9\"\n}\n"}}},
      {"unknown", [&] { imp->OnRoomEvent(999, 0, nullptr); }, {}},
  };
  for (const Row& row : rows) {
    row.raise();
    EXPECT_EQ(env.Delegate().Take(), row.expected) << row.what;
  }
  EXPECT_EQ(operatorMessage["OperateType"].asInt(), 6) << "written into the caller's object";

  env.Context()->SetZKWDelegate(nullptr);
  for (const Row& row : rows) row.raise();
  env.Context()->SetZKWDelegate(&env.Delegate());
  EXPECT_EQ(env.Delegate().Count(), 0u) << "no delegate, no events";
}

TEST(HostEvents, DeviceChangesBecomeTheirDetectionEvents) {
  HostTestEnv env;
  auto* audio = static_cast<ZKWAudioCtrlImp*>(env.Context()->GetAudioCtrl());
  struct Row {
    uint32_t type, change;
    bool inUse;
    int expected;  // 0: none
  };
  const std::vector<Row> rows = {{0, 0, false, 1009}, {0, 1, false, 1010}, {0, 2, true, 1008},
                                 {1, 0, false, 1011}, {1, 1, true, 1012},  {1, 2, true, 1013},
                                 {2, 0, false, 0},    {1, 3, false, 0}};
  for (const Row& row : rows) {
    nskyz::av::DetectedDeviceInfo info;
    info.type = row.type;
    info.change = row.change;
    info.inUse = row.inUse;
    info.id = "7";
    info.name = "Mic B";
    ZKWAudioCtrlImp::OnDeviveDetectNotify(info, audio);
    ZKWAudioCtrlImp::OnDeviveDetectNotify(info, nullptr);
    std::vector<Event> expected;
    if (row.expected) {
      expected.push_back(
          {row.expected, std::string("{\"deviceID\":\"7\",\"deviceName\":\"Mic B\",\"error_info\":\"\",") +
                             "\"isNewDevice\":" + (row.change == 0 ? "true" : "false") +
                             ",\"isUsedDevice\":" + (row.inUse ? "true" : "false") + ",\"result\":0}\n"});
    }
    EXPECT_EQ(env.Delegate().Take(), expected) << row.type << "/" << row.change;
  }
  EXPECT_EQ(env.Context()->GetAudioCtrl()->CheckDeviceMuteState(), 0);
  EXPECT_EQ(env.Delegate().Count(), 0u) << "this platform has no mute switch to report (34)";
}

// The audio control as the effect object reaches it: what arrives, and completions it reports later.
class RecordingAudioCtrl : public nskyz::av::AVAudioCtrlHostProxy {
 public:
  int PlayEffect(int soundId, const char* path, bool loop, double pitch, double pan, int volume) override {
    calls.push_back(std::to_string(soundId) + " " + path + " " + (loop ? "loop" : "once") + " " +
                    std::to_string(pitch) + " " + std::to_string(pan) + " " + std::to_string(volume));
    return 0;
  }
  int StartAccompany(const char* path, bool, int, int,
                     nskyz::av::AVAccompanyCompleteCallbackSafe* c) override {
    calls.push_back(std::string("accompany ") + path);
    accompany = c;
    return 0;
  }
  int StartRecordForHardwareDelayTest(nskyz::av::AVAccompanyCompleteCallbackSafe* c) override {
    recordDelay = c;
    return 0;
  }
  int StartPreviewDelayTest(nskyz::av::AVAccompanyCompleteCallbackSafe* c) override {
    previewDelay = c;
    return 0;
  }
  int FetchVoiceChangerList(nskyz::av::AVFetchVoiceChangerListCallbackSafe* c) override {
    voices = c;
    return 0;
  }
  int InitVoiceChanger(const char* path) override {
    calls.push_back(std::string("voice changer '") + path + "'");
    return 0;
  }
  std::vector<std::string> calls;
  nskyz::av::AVAccompanyCompleteCallbackSafe* accompany = nullptr;
  nskyz::av::AVAccompanyCompleteCallbackSafe* recordDelay = nullptr;
  nskyz::av::AVAccompanyCompleteCallbackSafe* previewDelay = nullptr;
  nskyz::av::AVFetchVoiceChangerListCallbackSafe* voices = nullptr;
};

struct InstalledAudioCtrl {
  explicit InstalledAudioCtrl(RecordingAudioCtrl* ctrl) { nskyz::av::AVAudioCtrlHostProxy::Install(ctrl); }
  ~InstalledAudioCtrl() { nskyz::av::AVAudioCtrlHostProxy::Install(nullptr); }
};

TEST(HostEvents, EffectCompletionsBecomeEvents1090To7000) {
  HostTestEnv env;
  RecordingAudioCtrl ctrl;
  InstalledAudioCtrl installed(&ctrl);
  IZKWAudioEffectCtrl* effects = env.Context()->GetAudioEffectCtrl();

  EXPECT_EQ(effects->PlayEffect(3, "/tmp/p.wav", false), 0);
  EXPECT_EQ(effects->PlayEffect(3, "/tmp/p.wav", false, 1.0, 0.0, 100), 0);
  EXPECT_EQ(effects->InitVoiceChanger(nullptr), 0);
  EXPECT_EQ(ctrl.calls,
            (std::vector<std::string>{"3 /tmp/p.wav once 1.000000 0.000000 100",
                                      "3 /tmp/p.wav once 1.000000 0.000000 100", "voice changer ''"}));

  ASSERT_EQ(effects->StartAccompany("/tmp/song.mp3", true, 1, 0), 0);
  ASSERT_EQ(effects->StartRecordForHardwareDelayTest(), 0);
  ASSERT_EQ(effects->StartPreviewDelayTest(), 0);
  ASSERT_EQ(effects->FetchVoiceChangerList(), 0);
  ASSERT_TRUE(ctrl.accompany && ctrl.recordDelay && ctrl.previewDelay && ctrl.voices);
  ctrl.accompany->OnComplete(0, true, "/tmp/song.mp3");
  ctrl.recordDelay->OnComplete(0, true, "/tmp/delay.pcm");
  ctrl.previewDelay->OnComplete(1004, false, "");
  ctrl.voices->OnComplete(0, 2, {"A", "B"});
  ctrl.voices->OnComplete(5, 0, {});
  EXPECT_EQ(env.Delegate().Take(),
            (std::vector<Event>{
                {1090, "{\"file_path\":\"/tmp/song.mp3\",\"is_finished\":true,\"result\":0}\n"},
                {2001, "{\"file_path\":\"/tmp/delay.pcm\",\"is_finished\":true,\"result\":0}\n"},
                {2002, "{\"file_path\":\"\",\"is_finished\":false,\"result\":1004}\n"},
                {7000, "{\"result\":0,\"voice_list\":[\"A\",\"B\"]}\n"},
                {7000, "{\"result\":5,\"voice_list\":null}\n"},
            }));

  nskyz::av::AVAccompanyCompleteCallbackSafe* first = ctrl.accompany;
  ASSERT_EQ(effects->StartAccompany("/tmp/other.mp3", false, 0, 0), 0);
  EXPECT_EQ(ctrl.accompany, first) << "one accompaniment completion, reused";
  env.Context()->SetZKWDelegate(nullptr);
  ctrl.accompany->OnComplete(0, true, "/tmp/other.mp3");
  env.Context()->SetZKWDelegate(&env.Delegate());
  EXPECT_EQ(env.Delegate().Count(), 0u);
}

// A voice-message service that completes every request once, at once, with the texts it was given.
class CompletingPtt : public nskyz::av::AVPTTRequests {
 public:
  int StartRecording(const char* path, RecordCallback cb) override { return cb(0, path), 0; }
  int UploadRecordedFile(const char* path, UploadCallback cb) override { return cb(0, path, "fid"), 0; }
  int DownloadRecordedFile(const char* fileId, const char* path, DownloadCallback cb) override {
    return cb(0, path, fileId, nullptr), 0;
  }
  int PlayRecordedFile(const char* path, int voiceType, PlayCallback cb) override {
    calls.push_back("play " + std::to_string(voiceType));
    return cb(0, path), 0;
  }
  int SpeechToText(const char* fileId, const char* language, const char* translate,
                   SpeechToTextCallback cb) override {
    calls.push_back(std::string("stt ") + language + " " + translate);
    return cb(0, fileId, "hello", "", "hola"), 0;
  }
  int TranslateText(const char*, const char*, const char*, TranslateCallback cb) override {
    cb(0, "bonjour");
    cb(4, nullptr);
    return 0;
  }
  int StartRecordingWithStreamingRecognition(const char* path, const char* language, const char* translate,
                                             StreamingCallback cb) override {
    calls.push_back(std::string("stream ") + language + " " + translate);
    cb(0, path, "", "hel", false);
    cb(0, path, "fid", "hello", true);
    return 0;
  }
  int TextToSpeech(const char*, const char*, const char*, float, TextToSpeechCallback cb) override {
    return cb(0, true, "tts"), 0;
  }
  std::vector<std::string> calls;
};

TEST(HostEvents, VoiceMessageCompletionsBecomeEvents5001To5009) {
  HostTestEnv env;
  CompletingPtt ptt;
  nskyz::av::AVPTTRequests::Install(&ptt);
  IZKWPTT* host = env.Context()->GetPTT();
  EXPECT_EQ(host->StartRecording("/tmp/a.ogg"), 0);
  EXPECT_EQ(host->UploadRecordedFile("/tmp/a.ogg"), 0);
  EXPECT_EQ(host->DownloadRecordedFile("fid", "/tmp/b.ogg"), 0);
  EXPECT_EQ(host->PlayRecordedFile("/tmp/b.ogg"), 0);
  EXPECT_EQ(host->SpeechToText("fid"), 0);
  EXPECT_EQ(host->SpeechToText("fid", "en-US"), 0);
  EXPECT_EQ(host->StartRecordingWithStreamingRecognition("/tmp/c.ogg"), 0);
  EXPECT_EQ(host->TextToSpeech("hi", "v", "en-US", 1.0f), 0);
  EXPECT_EQ(host->TranslateText("hello", "en", "fr"), 0);
  nskyz::av::AVPTTRequests::Install(nullptr);

  EXPECT_EQ(ptt.calls, (std::vector<std::string>{"play 0", "stt cmn-Hans-CN cmn-Hans-CN", "stt en-US en-US",
                                                 "stream cmn-Hans-CN cmn-Hans-CN"}));
  EXPECT_EQ(
      env.Delegate().Take(),
      (std::vector<Event>{
          {5001, "{\"file_path\":\"/tmp/a.ogg\",\"result\":0}\n"},
          {5002, "{\"file_id\":\"fid\",\"file_path\":\"/tmp/a.ogg\",\"result\":0}\n"},
          {5003, "{\"audit_result\":\"\",\"file_id\":\"fid\",\"file_path\":\"/tmp/b.ogg\",\"result\":0}\n"},
          {5004, "{\"file_path\":\"/tmp/b.ogg\",\"result\":0}\n"},
          {5005,
           "{\"audit_result\":\"\",\"file_id\":\"fid\",\"result\":0,\"target_text\":\"hola\",\"text\":"
           "\"hello\"}\n"},
          {5005,
           "{\"audit_result\":\"\",\"file_id\":\"fid\",\"result\":0,\"target_text\":\"hola\",\"text\":"
           "\"hello\"}\n"},
          {5007, "{\"file_id\":\"\",\"file_path\":\"/tmp/c.ogg\",\"result\":0,\"text\":\"hel\"}\n"},
          {5006, "{\"file_id\":\"fid\",\"file_path\":\"/tmp/c.ogg\",\"result\":0,\"text\":\"hello\"}\n"},
          {5008, "{\"file_id\":\"tts\",\"is_blb\":true,\"result\":0}\n"},
          {5009, "{\"result\":0,\"translateText\":\"bonjour\"}\n"},
          {5009, "{\"result\":4}\n"},
      }));
}

TEST(HostEvents, VoiceMessageRequestsWithoutTheServiceAnswerLikeTheProxy) {
  HostTestEnv env;
  IZKWPTT* host = env.Context()->GetPTT();
  EXPECT_EQ(host->StartRecording("/tmp/a.ogg"), AV_ERR_CONTEXT_NOT_START);
  EXPECT_EQ(host->SpeechToText("fid"), AV_ERR_CONTEXT_NOT_START);
  EXPECT_EQ(env.Delegate().Count(), 0u);
}

}  // namespace
