// The C room delegate's routes: every internal room event, with the C function it reaches and the
// text built for it, read by the C host; the gates of onRoomEvent and roomQualityCallback; the
// completions of the C host's requests.
#include <gtest/gtest.h>

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/bridge/audio_data_callback_cs.h"
#include "api/bridge/av_callback_csharp.h"
#include "api/bridge/av_room_multi_delegate_csharp.h"
#include "api/bridge/c_host_records.h"
#include "kyz/kyz_c_bridge.h"

namespace {

using bridgetest::Lines;
using nskyz::av::AVRoomMultiDelegateCSharp;

// Event 500 receives this struct through an untyped pointer, so the order and 4-byte size of its
// fields are an agreement with the reader: {4, 12.5f, 80} has to come out as "quality 4 12.5 80".
struct QualityRecord {
  int32_t weight;
  float loss;
  int32_t delay;
};

Json::Value Object(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value v(Json::objectValue);
  for (const auto& m : members) v[m.first] = m.second;
  return v;
}

// One raised event and the complete list of lines the C host must have recorded for it. An empty
// list is a demand too: nothing at all may arrive.
struct Row {
  const char* name;
  std::function<void(AVRoomMultiDelegateCSharp*)> raise;
  std::vector<std::string> expected;
};

class CBridgeRoutes : public ::testing::Test {
 protected:
  // chost_init takes the constructing thread as the host's main thread and drops the records an
  // earlier test left.
  CBridgeRoutes() : delegate_(new AVRoomMultiDelegateCSharp()) { chost_init(); }
  ~CBridgeRoutes() override {
    // Destroy comes first: it withdraws the functions chost_register gave, so the delegate is
    // released when no callback into the C host is left.
    DIRUDE_AVContext_Destroy();
    delegate_->Release();
  }

  // The lambdas that capture this hand out addresses of fixture members, so the rows must not
  // outlive the fixture. Texts are compared byte for byte, including whether the JSON is indented
  // or on one line. For 2002 the sub type 1004 moves into "result" and the second argument is 0,
  // whereas 1002, 403 and 404 pass their sub type on as that argument.
  std::vector<Row> Rows() {
    return {
        {"450 counts",
         [this](auto* d) { d->OnRoomEvent(450, 0, counts_); },
         {"event 7 0 {\"AccUser\":3,\"AllUser\":5,\"ProxyUser\":1}\n"}},
        {"451 streams",
         [this](auto* d) { d->OnRoomEvent(451, 0, streams_); },
         {"event 8 0 {\"AudioStreams\":6}\n"}},
        {"2002 system audio off",
         [](auto* d) { d->OnRoomEvent(2002, 1004, nullptr); },
         {"event 6002 0 {\n\t\"result\" : 1004\n}\n"}},
        {"2001 system audio on",
         [](auto* d) { d->OnRoomEvent(2001, 0, nullptr); },
         {"event 6001 0 {\n\t\"result\" : 0\n}\n"}},
        {"1000 redirect", [](auto* d) { d->OnRoomEvent(1000, 0, nullptr); }, {"event 11 0 (null)"}},
        {"1001 reconnected", [](auto* d) { d->OnRoomEvent(1001, 0, nullptr); }, {"event 12 0 (null)"}},
        {"1002 switch",
         [](auto* d) { d->OnRoomEvent(1002, 5, const_cast<char*>("room-two")); },
         {"event 13 5 room-two"}},
        {"400 sub 3", [this](auto* d) { d->OnRoomEvent(400, 3, roomType_); }, {"room_event 2"}},
        {"400 sub 1", [this](auto* d) { d->OnRoomEvent(400, 1, roomType_); }, {}},
        {"400 sub 4", [this](auto* d) { d->OnRoomEvent(400, 4, roomType_); }, {}},
        {"401", [this](auto* d) { d->OnRoomEvent(401, 0, roomType_); }, {}},
        {"402", [this](auto* d) { d->OnRoomEvent(402, 0, roomType_); }, {}},
        {"405", [](auto* d) { d->OnRoomEvent(405, 0, nullptr); }, {}},
        {"406", [this](auto* d) { d->OnRoomEvent(406, 11, &chorus_); }, {}},
        {"403 route",
         [this](auto* d) { d->OnRoomEvent(403, 2, &route_); },
         {"event 1091 2 {\n\t\"ErrorCode\" : 0,\n\t\"error_info\" : \"ok\"\n}\n"}},
        {"404 custom data",
         [](auto* d) { d->OnRoomEvent(404, 7, const_cast<char*>("{\"a\":1}")); },
         {"event 1092 7 {\"a\":1}"}},
        {"407 asr",
         [](auto* d) { d->OnRoomEvent(407, 0, const_cast<char*>("asr text")); },
         {"event 1093 0 asr text"}},
        {"408 age",
         [this](auto* d) { d->OnRoomEvent(408, 0, &age_); },
         {"event 1096 0 {\n\t\"age_detected_result\" : 730001,\n\t\"result\" : 0\n}\n"}},
        {"452 team",
         [this](auto* d) { d->OnRoomEvent(452, 0, &team_); },
         {"event 1095 0 {\"error_info\":\"team set\",\"result\":0,\"teamid\":9}\n"}},
        {"500 quality", [this](auto* d) { d->OnRoomEvent(500, 0, &quality_); }, {"quality 4 12.5 80"}},
        {"2000 engine ready", [](auto* d) { d->OnRoomEvent(2000, 0, nullptr); }, {"engine_ready"}},
        {"6000 operator",
         [this](auto* d) { d->OnRoomEvent(6000, 3, &operator_); },
         {"event 6000 3 {\n\t\"SenderID\" : \"178\",\n\t\"isACK\" : true\n}\n"}},
        {"9999 unknown", [](auto* d) { d->OnRoomEvent(9999, 0, nullptr); }, {}},
    };
  }

  AVRoomMultiDelegateCSharp* delegate_;
  // The array order is not the order of the text: element 0 becomes AllUser 5, element 1 AccUser 3
  // and element 2 ProxyUser 1. Three different values let a swapped index show.
  uint32_t counts_[3] = {5, 3, 1};
  uint32_t streams_[1] = {6};
  uint32_t roomType_[1] = {2};
  QualityRecord quality_{4, 12.5f, 80};
  Json::Value chorus_ = Object({{"ErrorCode", 0}, {"error_info", ""}, {"Accompanier_Openid", "178"}});
  Json::Value route_ = Object({{"ErrorCode", 0}, {"error_info", "ok"}});
  Json::Value age_ = Object({{"age_detected_result", 730001}, {"result", 0}});
  // ErrorCode goes in and "result" comes out: the expected text for 452 renames that key and keeps
  // the other two.
  Json::Value team_ = Object({{"error_info", "team set"}, {"ErrorCode", 0}, {"teamid", 9}});
  Json::Value operator_ = Object({{"SenderID", "178"}, {"isACK", true}});
};

TEST_F(CBridgeRoutes, EveryInternalRoomEventReachesItsCFunctionWithItsText) {
  chost_register(CHOST_NONE);
  for (const Row& row : Rows()) {
    row.raise(delegate_);
    // Nothing polls between the raise and this line, so the C function must have run before
    // OnRoomEvent returned. Lines() also forgets what it read, which keeps a surplus call from
    // being blamed on the next row.
    EXPECT_EQ(Lines(), row.expected) << row.name;
  }
  EXPECT_EQ(team_["teamid"].asInt(), 9) << "the data is read, not changed";
  EXPECT_FALSE(operator_.isMember("OperateType")) << "the sub type goes as the second argument instead";
}

TEST_F(CBridgeRoutes, WithoutOnRoomEventNoRoomEventArrivesWhileTheOtherCallbacksDo) {
  // Only event 400 with sub type 3 reaches the function left out here, yet every row is then
  // expected to stay silent, those for event, quality and engine_ready as well: this one function
  // is the gate for OnRoomEvent as a whole.
  chost_register(CHOST_ROOM_EVENT);
  for (const Row& row : Rows()) {
    row.raise(delegate_);
    EXPECT_EQ(Lines(), std::vector<std::string>{}) << row.name;
  }
  // These six calls do not pass through OnRoomEvent, so the gate must not touch them. Their lines
  // are read together at the end, which also checks their order.
  delegate_->OnEnterRoomComplete(0, "");
  delegate_->OnEndpointsUpdateInfo(1, {"178", "1234567"});
  delegate_->OnDeviceStateChangedEvent(1, "dev-1", true);
  delegate_->OnRoomDisconnect(1201, "room not exist");
  delegate_->OnDisableAudioIssue();
  delegate_->OnExitRoomComplete();
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"enter 0 ", "endpoints 1 2 178,1234567", "device 1 dev-1 1",
                                      "disconnect 1201 room not exist", "disable 2000 65536 0", "exit"}));
}

TEST_F(CBridgeRoutes, MissingFunctionsDropTheirCallsAndDestroySilencesAll) {
  chost_register(CHOST_QUALITY);
  delegate_->OnRoomEvent(500, 0, &quality_);
  EXPECT_EQ(Lines(), std::vector<std::string>{}) << "500 without roomQualityCallback reaches nothing else";

  // Registering again replaces all ten functions: the quality function is back and the event
  // function is gone. The three room events below all end in the event function, so the endpoints
  // line is the only one left.
  chost_register(CHOST_EVENT);
  delegate_->OnRoomEvent(450, 0, counts_);
  delegate_->OnRoomEvent(1000, 0, nullptr);
  delegate_->OnRoomEvent(403, 0, &route_);
  delegate_->OnEndpointsUpdateInfo(4, {});
  EXPECT_EQ(Lines(), std::vector<std::string>{"endpoints 4 0 "}) << "an empty member list still arrives";

  // All ten functions are put back before Destroy, so the silence that follows can come from
  // Destroy alone and not from a gap in the registration.
  chost_register(CHOST_NONE);
  EXPECT_EQ(DIRUDE_AVContext_Destroy(), 0);
  delegate_->OnEnterRoomComplete(0, "");
  delegate_->OnExitRoomComplete();
  delegate_->OnEndpointsUpdateInfo(1, {"178"});
  delegate_->OnRoomEvent(450, 0, counts_);
  delegate_->OnDisableAudioIssue();
  EXPECT_EQ(Lines(), std::vector<std::string>{});
}

// The C function pointers carry no user data, so what they receive is gathered in a global, which
// the test clears before each half.
std::vector<std::string> g_completions;
void OnVoiceList(int result, const char* json) {
  g_completions.push_back(std::to_string(result) + " " + json);
}
void OnChangeRoomType(int result, const char* message) {
  g_completions.push_back(std::to_string(result) + " " + message);
}
void OnAccompany(int result, bool finished, const char* path) {
  g_completions.push_back(std::to_string(result) + " " + std::to_string(finished) + " " + path);
}

TEST(CBridgeCompletions, EachCallsItsCFunctionWithTheCompletionsValues) {
  g_completions.clear();
  auto* voices = new nskyz::av::AVFetchVoiceChangerListCompleteCSharp(&OnVoiceList);
  voices->OnComplete(0, 2, {"A", "B"});
  // The 7 does not show in the expected text: the list comes from the names alone, and with no
  // names it is written as null and not as [].
  voices->OnComplete(0, 7, {});
  voices->Release();
  nskyz::av::AVCallback* change = nullptr;
  nskyz::av::AVCallbackCSharp::CreateInstance(&OnChangeRoomType, &change);
  ASSERT_NE(change, nullptr);
  change->OnComplete(1004, "invalid argument");
  change->Release();
  auto* accompany = new nskyz::av::AVAccompanyCompleteCallbackCSharp(&OnAccompany);
  accompany->OnComplete(0, true, "/tmp/song.mp3");
  accompany->Release();
  EXPECT_EQ(g_completions, (std::vector<std::string>{"0 {\"result\":0,\"voice_list\":[\"A\",\"B\"]}\n",
                                                     "0 {\"result\":0,\"voice_list\":null}\n",
                                                     "1004 invalid argument", "0 1 /tmp/song.mp3"}));

  // Without a function each drops its completion.
  g_completions.clear();
  auto* noVoices = new nskyz::av::AVFetchVoiceChangerListCompleteCSharp(nullptr);
  noVoices->OnComplete(0, 1, {"A"});
  noVoices->Release();
  nskyz::av::AVCallbackCSharp::CreateInstance(nullptr, &change);
  change->OnComplete(0, "");
  change->Release();
  auto* noAccompany = new nskyz::av::AVAccompanyCompleteCallbackCSharp(nullptr);
  noAccompany->OnComplete(0, true, "x");
  noAccompany->Release();
  EXPECT_TRUE(g_completions.empty());
}

// Keeps the arguments of one call. The field order differs from OnAudio's parameters, so the
// braced list in OnAudio must follow this struct: the time stamp moves behind the length.
struct Frame {
  int type, rate, channels, bits, length;
  uint64_t timeStamp;
  void* data;
};
std::vector<Frame> g_frames;
void OnAudio(int type, uint64_t timeStamp, int rate, int channels, int bits, int length, void* data) {
  g_frames.push_back({type, rate, channels, bits, length, timeStamp, data});
}

TEST(CBridgeAudioData, AFrameIsSpreadIntoTheSevenArgumentsAndANullFrameCallsNothing) {
  g_frames.clear();
  AudioDataCallbackCs* holder = AudioDataCallbackCs::Instance();
  EXPECT_EQ(AudioDataCallbackCs::m_audioDataCallback.load(), holder);
  EXPECT_EQ(AudioDataCallbackCs::Instance(), holder) << "one holder for the process";
  holder->Set(&OnAudio);
  int16_t samples[960] = {};
  // 960 samples of 2 bytes make 1920 bytes, which at 48000 Hz and 2 channels is 480 samples per
  // channel or 10 ms. The time stamp needs more than 32 bits, so a narrowing on the way would be
  // seen.
  nskyz::av::KYZAudioFrame frame{samples, sizeof samples, 48000, 2, 0x123456789ull, 16};
  AudioDataCallbackCshap(AUDIO_DATA_TYPE_PLAY, &frame, holder);
  AudioDataCallbackCshap(AUDIO_DATA_TYPE_MIC, nullptr, holder);
  AudioDataCallbackCshap(AUDIO_DATA_TYPE_MIC, &frame, nullptr);
  // Takes the function out again: the next call must be dropped, and the process-wide holder keeps
  // no pointer to OnAudio for later tests.
  holder->Set(nullptr);
  AudioDataCallbackCshap(AUDIO_DATA_TYPE_MIC, &frame, holder);
  // Of the four calls only the first has a frame, a holder and a function.
  ASSERT_EQ(g_frames.size(), 1u);
  EXPECT_EQ(g_frames[0].type, AUDIO_DATA_TYPE_PLAY);
  EXPECT_EQ(g_frames[0].timeStamp, 0x123456789ull);
  EXPECT_EQ(g_frames[0].rate, 48000);
  EXPECT_EQ(g_frames[0].channels, 2);
  EXPECT_EQ(g_frames[0].bits, 16);
  EXPECT_EQ(g_frames[0].length, static_cast<int>(sizeof samples));
  EXPECT_EQ(g_frames[0].data, samples);
}

}  // namespace
