// Room-operator messages against a scripted peer: the test plays member 178, whose messages arrive
// as peer data stamped with a server time the test sets; what the local member 161 sends is caught
// at the room object, what it applies at an audio control of the test's, what the host hears at the
// context's room event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "foundation/result/av_result_codes.h"
#include "room/multi/av_room_context_services.h"
#include "room/multi/av_room_operator_manager.h"
#include "room/multi/av_room_operator_poll_callback.h"
#include "room/support/room_test_env.h"
#include "room/support/scripted_room.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "support/thread_test_support.h"

namespace {

using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
using nskyz::av::AV_ERR_REQUEST_FAIL;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::AV_ERR_TIMEOUT;
using nskyz::av::IMManager;
using nskyz::av::KYZ_C2CDATA;
using ::testing::_;
using ::testing::NiceMock;

constexpr uint64_t kSelf = 161;
constexpr uint64_t kPeer = 178;
constexpr uint32_t kServerRoom = 5555;

Json::Value Parse(const std::string& text) {
  Json::Value v;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  reader->parse(text.data(), text.data() + text.size(), &v, &errors);
  return v;
}

std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// The local audio: its four switches, the forbid flag and the calls made, as "capture 0", "forbid 1".
class FakeAudio : public nskyz::av::AVCoreAudioCtrl {
 public:
  int EnableAudioCaptureDevice(bool on) override { return Set(capture, "capture", on); }
  int EnableAudioPlayDevice(bool on) override { return Set(play, "play", on); }
  int EnableAudioSend(bool on) override { return Set(send, "send", on); }
  int EnableAudioRecv(bool on) override { return Set(recv, "recv", on); }
  bool IsAudioCaptureDeviceEnabled() override {
    calls.push_back("ask capture");
    return capture;
  }
  bool IsAudioPlayDeviceEnabled() override {
    calls.push_back("ask play");
    return play;
  }
  bool IsAudioSendEnabled() override {
    calls.push_back("ask send");
    return send;
  }
  bool IsAudioRecvEnabled() override {
    calls.push_back("ask recv");
    return recv;
  }
  bool getForbidOperator() override { return forbid; }
  void setForbidOperator(bool f) override { forbid = f; }
  void ForceSyncMicState() override {}
  void CheckAudioMicState() override {}
  int StartChorusVocalAccompaniment(const std::string&) override { return 0; }
  int StopChorusVocalAccompaniment() override { return 0; }
  // The calls that change something.
  std::vector<std::string> Switches() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("ask", 0) != 0) out.push_back(c);
    return out;
  }

  bool capture = true, play = true, send = true, recv = true, forbid = false;
  std::vector<std::string> calls;

 protected:
  ~FakeAudio() override = default;

 private:
  int Set(bool& state, const char* name, bool on) {
    // The room's own switches act whatever the flag says; the test checks it is cleared meanwhile.
    calls.push_back(std::string(name) + (on ? " 1" : " 0") + (forbid ? " under forbid" : ""));
    state = on;
    return 0;
  }
};

// The context's side: event 6000 as "6000 <type> <compact message>".
class OperatorContext : public nskyz::av::IAVRoomContextServices {
 public:
  void AddSessionSink(IDWKSessionSink*) override {}
  void RemoveSessionSink(IDWKSessionSink*) override {}
  int GetRoomState() override { return 2; }
  void SetRoomState(int) override {}
  int GetCodecTypeFromRoomType(int) override { return 0; }
  std::map<std::string, int> GetRoleInfoByRoomType(int) override { return {}; }
  std::string GetRoleNameByRoomType(int) override { return ""; }
  void FillAVAbility(int) override {}
  bool RequestOpenID(const std::vector<uint64_t>&, nskyz::av::IOpenIDCallback*, void*, uint32_t&) override {
    return false;
  }
  void RemoveOpenIDUsers(const std::vector<uint64_t>&) override {}
  void ClearOpenIDs() override {}
  bool ReadQualityStatistics(nskyz::av::StatisticsParam&) override { return false; }
  void OnRoomEvent(int eventId, int subType, void* data) override {
    events.push_back(*static_cast<const Json::Value*>(data));
    eventLines.push_back(std::to_string(eventId) + " " + std::to_string(subType));
  }
  std::vector<Json::Value> events;
  std::vector<std::string> eventLines;
};

struct Sent {
  int id;
  uint32_t flag;
  std::list<uint64_t> receivers;
  Json::Value message;
};

class RoomOperatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    room.Attach(new NiceMock<roomtest::ScriptedRoom>());
    audio.Attach(new FakeAudio());
    hooks.Script().room = room.get();
    hooks.Script().audio = audio.get();
    ON_CALL(*room, SendC2CData(_, _, _, _))
        .WillByDefault([this](int id, nskyz::av::KYZ_AV_C2C_DATA_FLAG flag, std::list<uint64_t>& to,
                              const std::string& text) {
          sent.push_back(Sent{id, flag, to, Parse(text)});
          return sendResult;
        });
    nskyz::av::AVContextStartParam param;
    param.identifier = std::to_string(kSelf);
    nskyz::av::AVContextInfoInternal::SetStartParam(param);
    nskyz::av::AVContextInfoInternal::SetSelfTinyId(kSelf);
    nskyz::av::SetAVRoomContextServices(&context);
    manager = IMManager::GetInstance();
    manager->SetTickSource(clock.Source());
    manager->SetAllowRemoteOperation(true);
    manager->SetServerRoomID(kServerRoom);
    ASSERT_EQ(0, manager->EnterGroup("room-a"));
  }
  void TearDown() override {
    manager->QuiteGroup();
    manager->SetAllowRemoteOperation(false);
    manager->SetTickSource(nskyz::av::TickSource());
    kyz_test::SettleMainAndWorker();
    nskyz::av::SetAVRoomContextServices(nullptr);
    hooks.Script() = roomtest::ContextScript();
    room.reset();
    audio.reset();
  }

  // A request of the peer's, as the peer's manager writes it.
  static Json::Value Request(int type, bool value, const std::string& uuid) {
    Json::Value m(Json::objectValue);
    m["OperateType"] = type;
    m["SenderID"] = std::to_string(kPeer);
    m["ReceiverID"] = std::to_string(kSelf);
    m["OperateValue"] = value;
    m["VoiceRoomID"] = kServerRoom;
    m["Result"] = 0;
    m["isACK"] = false;
    m["UUID"] = uuid;
    return m;
  }
  // The peer's answer to a request we sent.
  static Json::Value Answer(const Json::Value& request, bool value) {
    Json::Value m = request;
    m["SenderID"] = std::to_string(kPeer);
    m["ReceiverID"] = std::to_string(kSelf);
    m["OperateValue"] = value;
    m["isACK"] = true;
    return m;
  }
  // Hands `message` in as received peer data from `sender`, then lets the main thread run.
  void Receive(const Json::Value& message, uint64_t stamp, uint64_t sender = kPeer, uint32_t flag = 1,
               std::vector<uint64_t> receivers = {kSelf}) {
    KYZ_C2CDATA data;
    data.flag = flag;
    data.u64SrcUin = sender;
    data.dstUins = receivers;
    data.u64Value5 = stamp;
    Json::Value copy = message;
    if (copy.isObject()) copy["eventID"] = 1;
    data.data = Compact(copy);
    manager->OnRecC2CMessage(data, copy);
    kyz_test::PollAll();
  }
  std::vector<Json::Value> TakeEvents() {
    std::vector<Json::Value> out;
    out.swap(context.events);
    context.eventLines.clear();
    return out;
  }

  roomtest::ContextHooks hooks;
  AVScopePtr<NiceMock<roomtest::ScriptedRoom>> room;
  AVScopePtr<FakeAudio> audio;
  OperatorContext context;
  kyz_test::FakeClock clock{1000000};
  IMManager* manager = nullptr;
  std::vector<Sent> sent;
  int sendResult = 0;
};

// Every operate type's action at the receiver and the acknowledgement it sends back.
TEST_F(RoomOperatorTest, EachOperateTypeActsAndIsAcknowledged) {
  struct Case {
    int type;
    bool value;
    bool sendOn;  // the local send stream before the request (for the state queries)
    std::vector<std::string> switches;
    bool answered;
    bool forbidAfter;
  };
  const Case cases[] = {
      {0, false, true, {"capture 0"}, false, false},
      {0, true, true, {}, true, false},
      {1, false, true, {"play 0"}, false, false},
      {1, true, true, {"play 1"}, true, false},
      {2, false, true, {"send 0"}, false, false},
      {2, true, true, {}, true, false},
      {3, false, true, {"recv 0"}, false, false},
      {3, true, true, {"recv 1"}, true, false},
      {4, false, true, {"capture 0", "send 0"}, false, false},
      {4, true, true, {}, true, false},
      {5, false, true, {"play 0", "recv 0"}, false, false},
      {5, true, true, {"play 1", "recv 1"}, true, false},
      {6, true, true, {}, true, false},
      {6, true, false, {}, false, false},
      {7, true, true, {}, true, false},
      {8, true, true, {}, true, true},
      {8, false, true, {}, false, false},
  };
  uint64_t stamp = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " value " + std::to_string(c.value));
    audio->calls.clear();
    audio->send = c.sendOn;
    audio->capture = audio->play = audio->recv = true;
    audio->forbid = false;
    sent.clear();
    const std::string uuid = "U-" + std::to_string(stamp);
    Receive(Request(c.type, c.value, uuid), ++stamp);
    EXPECT_EQ(c.switches, audio->Switches());
    EXPECT_EQ(c.forbidAfter, audio->forbid);
    ASSERT_EQ(1u, sent.size());
    const Sent& ack = sent[0];
    EXPECT_EQ(1, ack.id);
    EXPECT_EQ(1u, ack.flag);
    EXPECT_EQ(std::list<uint64_t>{kPeer}, ack.receivers);
    EXPECT_EQ(c.type, ack.message["OperateType"].asInt());
    EXPECT_EQ("161", ack.message["SenderID"].asString());
    EXPECT_EQ("178", ack.message["ReceiverID"].asString());
    EXPECT_EQ(c.answered, ack.message["OperateValue"].asBool());
    EXPECT_EQ(kServerRoom, ack.message["VoiceRoomID"].asUInt());
    EXPECT_EQ(0, ack.message["Result"].asInt());
    EXPECT_TRUE(ack.message["isACK"].asBool());
    EXPECT_EQ(uuid, ack.message["UUID"].asString());
    EXPECT_FALSE(ack.message.isMember("TimeStamp")) << "the stamp is not sent";
    const std::vector<Json::Value> events = TakeEvents();
    ASSERT_EQ(1u, events.size()) << "the request reaches the host";
    EXPECT_FALSE(events[0]["isACK"].asBool());
    EXPECT_EQ(stamp, events[0]["TimeStamp"].asUInt64());
  }
  // The mic state is the send stream's, the capture device asked only while it is on.
  audio->calls.clear();
  audio->send = false;
  Receive(Request(6, true, "U-mic"), ++stamp);
  EXPECT_EQ(std::vector<std::string>{"ask send"}, audio->calls);
}

TEST_F(RoomOperatorTest, RequestsActWhileTheLocalMemberIsForbidden) {
  audio->forbid = true;
  Receive(Request(0, false, "U-1"), 10);
  EXPECT_EQ(std::vector<std::string>{"capture 0"}, audio->Switches()) << "acts with the flag cleared";
  EXPECT_TRUE(audio->forbid) << "and the flag is back";
}

// Off by default: the request reaches the host, is answered 10005 and changes nothing.
TEST_F(RoomOperatorTest, NotAllowedRequestsAreRefusedAndShownToTheHost) {
  manager->SetAllowRemoteOperation(false);
  for (int type : {0, 5, 6, 8}) {
    sent.clear();
    Receive(Request(type, false, "U-" + std::to_string(type)), 50 + type);
    EXPECT_TRUE(audio->calls.empty()) << type;
    EXPECT_FALSE(audio->forbid) << type;
    ASSERT_EQ(1u, sent.size()) << type;
    EXPECT_EQ(AV_ERR_REQUEST_FAIL, sent[0].message["Result"].asInt()) << type;
    EXPECT_TRUE(sent[0].message["isACK"].asBool()) << type;
    const std::vector<Json::Value> events = TakeEvents();
    ASSERT_EQ(1u, events.size()) << type;
    EXPECT_EQ(type, events[0]["OperateType"].asInt());
  }
}

TEST_F(RoomOperatorTest, ARequestIsAnsweredOnceAndItsTimeOutIsReportedOtherwise) {
  ASSERT_EQ(0, manager->sendRoomOperatorBOOL(6, "178", true, "", false, 0));
  ASSERT_EQ(1u, sent.size());
  const Json::Value request = sent[0].message;
  EXPECT_EQ(36u, request["UUID"].asString().size());
  EXPECT_FALSE(request["isACK"].asBool());
  EXPECT_EQ(std::list<uint64_t>{kPeer}, sent[0].receivers);
  EXPECT_EQ(1u, manager->PendingCount());
  Receive(Answer(request, false), 20);
  std::vector<Json::Value> events = TakeEvents();
  ASSERT_EQ(1u, events.size());
  EXPECT_TRUE(events[0]["isACK"].asBool());
  EXPECT_FALSE(events[0]["OperateValue"].asBool());
  EXPECT_EQ("161", events[0]["SenderID"].asString()) << "the requester shows as sender";
  EXPECT_EQ("178", events[0]["ReceiverID"].asString());
  EXPECT_EQ(0u, manager->PendingCount());
  Receive(Answer(request, false), 21);
  EXPECT_TRUE(TakeEvents().empty()) << "a second answer is dropped";

  // No answer: after more than 4000 ms the host hears 1005; a late answer is dropped.
  ASSERT_EQ(0, manager->sendRoomOperatorBOOL(1, "178", false, "", false, 0));
  const Json::Value second = sent.back().message;
  clock.Advance(4000);
  manager->CheckTimeOutRookie();
  kyz_test::PollAll();
  EXPECT_TRUE(TakeEvents().empty());
  clock.Advance(1);
  manager->OnTimer(IMManager::kTimeOutTimerId);
  kyz_test::PollAll();
  events = TakeEvents();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(AV_ERR_TIMEOUT, events[0]["Result"].asInt());
  EXPECT_TRUE(events[0]["isACK"].asBool());
  EXPECT_EQ(second["UUID"], events[0]["UUID"]);
  EXPECT_EQ(0u, manager->PendingCount());
  Receive(Answer(second, false), 22);
  EXPECT_TRUE(TakeEvents().empty());
}

// The time-out timer runs on the worker task, moved by the shared tasks' clock.
TEST_F(RoomOperatorTest, TheTimeOutTimerFiresOnTheWorker) {
  kyz_test::SettleMainAndWorker();
  ASSERT_EQ(0, manager->sendRoomOperatorBOOL(3, "178", true, "", false, 0));
  clock.Advance(4500);
  kyz_test::SharedTaskClock().Advance(1000);
  kyz_test::SettleMainAndWorker();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return !context.events.empty(); }));
  EXPECT_EQ(AV_ERR_TIMEOUT, TakeEvents()[0]["Result"].asInt());
}

TEST_F(RoomOperatorTest, RequestsToAllAreNotKeptPending) {
  ASSERT_EQ(0, manager->sendRoomOperatorBOOL(4, "ALL", false, "", false, 0));
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(2u, sent[0].flag);
  EXPECT_EQ("ALL", sent[0].message["ReceiverID"].asString());
  EXPECT_EQ(0u, manager->PendingCount());
  Json::Value answer = Answer(sent[0].message, false);
  Receive(answer, 30);
  clock.Advance(10000);
  manager->CheckTimeOutRookie();
  kyz_test::PollAll();
  EXPECT_TRUE(TakeEvents().empty());
  // A request the peer sends to everybody acts here too.
  Json::Value all = Request(1, false, "U-all");
  all["ReceiverID"] = "ALL";
  Receive(all, 31, kPeer, 2, {});
  EXPECT_EQ(std::vector<std::string>{"play 0"}, audio->Switches());
}

TEST_F(RoomOperatorTest, RepeatedAndMalformedRequestsAreDroppedUnanswered) {
  Receive(Request(0, false, "U-a"), 500);
  ASSERT_EQ(1u, sent.size());
  Receive(Request(0, false, "U-b"), 500);
  Receive(Request(0, false, "U-c"), 499);
  EXPECT_EQ(1u, sent.size()) << "a stamp not later than the last of its type: 7016";
  Receive(Request(1, false, "U-d"), 500);
  EXPECT_EQ(2u, sent.size()) << "another type with the same stamp is taken";
  Json::Value noBool = Request(2, false, "U-e");
  noBool["OperateValue"] = 0;
  Receive(noBool, 600);
  Json::Value noValue = Request(3, false, "U-f");
  noValue.removeMember("OperateValue");
  Receive(noValue, 601);
  EXPECT_EQ(2u, sent.size()) << "1004: no bool value";
  Receive(Request(2, false, "U-g"), 600);
  EXPECT_EQ(2u, sent.size()) << "the dropped request still wrote its stamp";
  EXPECT_EQ((std::vector<std::string>{"capture 0", "play 0"}), audio->Switches());
  TakeEvents();
  // A type without a slot: no action, delivered and answered.
  audio->calls.clear();
  Receive(Request(9, true, "U-h"), 700);
  Receive(Request(-1, true, "U-i"), 700);
  EXPECT_EQ(4u, sent.size());
  EXPECT_TRUE(audio->calls.empty());
  EXPECT_EQ(2u, TakeEvents().size());
}

// The sender and receiver filter runs before any look into the text; then the fields are checked.
TEST_F(RoomOperatorTest, MessagesNotForMeOrFromMeOrFailingTheChecksAreDropped) {
  kyz_test::LogFileCapture log("operator");
  Json::Value notAnObject(Json::arrayValue);
  Receive(notAnObject, 1, kSelf);
  Receive(notAnObject, 2, kPeer, 1, {999});
  Receive(notAnObject, 3, kPeer, 3, {kSelf});
  int fromMe = 0, notForMe = 0;
  for (const kyz_test::LogLine& line : log.Lines()) {
    fromMe += line.message.find("message is from myself") != std::string::npos;
    notForMe += line.message.find("message is not send to me") != std::string::npos;
  }
  EXPECT_EQ(1, fromMe);
  EXPECT_EQ(2, notForMe);
  struct Case {
    const char* name;
    const char* key;
    Json::Value value;
  };
  const Case cases[] = {
      {"sender differs from the carrier", "SenderID", "179"},
      {"sender as a number", "SenderID", Json::UInt64(kPeer)},
      {"for another member", "ReceiverID", "180"},
      {"another room", "VoiceRoomID", kServerRoom + 1},
      {"room as text", "VoiceRoomID", "5555"},
      {"isACK missing", "isACK", Json::Value()},
      {"isACK as number", "isACK", 0},
      {"type as text", "OperateType", "1"},
  };
  uint64_t stamp = 900;
  for (const Case& c : cases) {
    Json::Value m = Request(1, false, "U-x");
    if (c.value.isNull())
      m.removeMember(c.key);
    else
      m[c.key] = c.value;
    Receive(m, ++stamp);
    EXPECT_TRUE(sent.empty()) << c.name;
    EXPECT_TRUE(audio->calls.empty()) << c.name;
    EXPECT_TRUE(TakeEvents().empty()) << c.name;
  }
  Receive(Request(1, false, "U-x"), ++stamp);
  EXPECT_EQ(1u, sent.size()) << "the same request, well formed, is taken";
}

TEST_F(RoomOperatorTest, AFailedSendReachesTheHostAndLeavesNothingPending) {
  sendResult = 1201;
  ASSERT_EQ(0, manager->sendRoomOperatorBOOL(5, "178", true, "", false, 0));
  EXPECT_EQ(0u, manager->PendingCount());
  EXPECT_TRUE(context.events.empty()) << "reported in a later poll";
  kyz_test::PollAll();
  std::vector<Json::Value> events = TakeEvents();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(AV_ERR_ROOM_NOT_EXIST, events[0]["Result"].asInt());
  EXPECT_TRUE(events[0]["isACK"].asBool());
  clock.Advance(5000);
  manager->CheckTimeOutRookie();
  kyz_test::PollAll();
  EXPECT_TRUE(TakeEvents().empty()) << "no time-out follows";
}

TEST_F(RoomOperatorTest, OffTheMainThreadItRefuses) {
  int sendCode = 0, enterCode = 0;
  std::thread other([&] {
    sendCode = manager->sendRoomOperatorBOOL(0, "178", false, "", false, 0);
    enterCode = manager->EnterGroup("room-b");
  });
  other.join();
  EXPECT_EQ(AV_ERR_NOT_ON_MAIN_THREAD, sendCode);
  EXPECT_EQ(AV_ERR_NOT_ON_MAIN_THREAD, enterCode);
  EXPECT_TRUE(sent.empty());
}

TEST_F(RoomOperatorTest, EnteringAGroupForgetsThePreviousRoom) {
  ASSERT_EQ(0, manager->sendRoomOperatorBOOL(0, "178", false, "", false, 0));
  Receive(Request(2, false, "U-1"), 800);
  ASSERT_EQ(0, manager->EnterGroup("room-b"));
  EXPECT_EQ(0u, manager->PendingCount());
  sent.clear();
  Receive(Request(2, false, "U-2"), 800);
  EXPECT_EQ(1u, sent.size()) << "the stamps of the previous room are gone";
}

}  // namespace
