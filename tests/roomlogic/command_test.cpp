// The room logic's in-room commands against the loopback server: what the room logic adds before a
// job sends, the job per event id of the peer data, the team id rules of the game report and the
// team change, the ability change without a session, and where the completions run.
#include <gtest/gtest.h>
#include <json/json.h>

#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "roomlogic/support/room_logic_rig.h"
#include "support/deep_json.h"
#include "tools/testservice/room/room_command_answers.h"
#include "tools/testservice/room/room_server.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using nskyz::testservice::RoomServer;
using rltest::Journal;
using rltest::RoomLogicRig;

class GameReportRecorder : public IDWKGameReportCallback {
 public:
  void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply, int32_t x, int32_t y, int32_t z,
                  uint32_t range) override {
    thread = std::this_thread::get_id();
    // One line holds the whole outcome, for example "result 0 reply 1,2,3 40"; "none" in place of
    // "reply" means that the reply pointer was null.
    journal.Add("result " + std::to_string(result) + (reply != nullptr ? " reply " : " none ") +
                std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + " " +
                std::to_string(range));
  }
  Journal journal;
  std::thread::id thread;
};

class MicRecorder : public IDWKReportMicStatusCallback {
 public:
  void OnCallback(EDWKCALLBACK_RESULT result, bool micStatus) override {
    thread = std::this_thread::get_id();
    journal.Add("result " + std::to_string(result) + " mic " + std::to_string(micStatus ? 1 : 0));
  }
  Journal journal;
  std::thread::id thread;
};

class AbilityRecorder : public IDWKChangeAVAbilityCallback {
 public:
  void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply*) override {
    journal.Add("result " + std::to_string(result));
  }
  Journal journal;
};

class C2CRecorder : public IDWKC2CDATACallback {
 public:
  void OnCallback(int eventId, EDWKCALLBACK_RESULT result, int, const std::string&) override {
    journal.Add("event " + std::to_string(eventId) + " result " + std::to_string(result));
  }
  Journal journal;
};

// The JSON text the last 0x199 request carried.
Json::Value SentJson(RoomLogicRig& rig) {
  // A body that does not parse gives a null value, and the JSON reader's errors are dropped, so a
  // caller has to check isObject() before it looks at members.
  access::GroupVideoBodyReq body;
  const std::vector<uint8_t> bytes = rig.LastOf(0x199).body;
  Json::Value root;
  if (!body.ParseFromString(std::string(bytes.begin(), bytes.end()))) return root;
  const std::string text = body.c2c_signal_transfer_req().payload();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  return root;
}

class CommandTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps gtest from running the test body, so each test of this fixture can
  // rely on being in the room.
  void SetUp() override {
    rig_.server.SetDefaultScript(nskyz::testservice::AnswerRoomCommands(0));
    ASSERT_TRUE(rig_.CreateWithServer());
    ASSERT_TRUE(rig_.Enter());
  }
  RoomLogicRig rig_;
};

TEST_F(CommandTest, AGameReportWithoutATeamIsAnsweredAtOnceAndNotSent) {
  auto callback = rltest::New<GameReportRecorder>();
  // The call returns false although the callback has run with result 0: false means that nothing
  // was sent, not that the callback is still to come. The journal is read without polling first to
  // show this.
  EXPECT_FALSE(rig_.logic->GameReport(1, 2, 3, 40, callback.get()));
  EXPECT_EQ((std::vector<std::string>{"result 0 none 1,2,3 40"}), callback->journal.Lines());
  // Lets pending work finish before counting, so that a report sent late would still be noticed.
  ASSERT_TRUE(rig_.Settle());
  EXPECT_EQ(0u, rig_.CountSubCmd(0x12B));

  rig_.logic->SetTeamId(5);
  EXPECT_EQ(5, rig_.logic->GetTeamId());
  EXPECT_TRUE(rig_.logic->GameReport(1, 2, 3, 40, callback.get()));
  ASSERT_TRUE(rig_.WaitForSubCmd(0x12B, 1));
  // The same recorder already holds the "none" line of the first report, so the new line is
  // counted instead of comparing the whole journal.
  ASSERT_TRUE(rig_.PollUntil([&] { return callback->journal.Count("result 0 reply 1,2,3 40") == 1; }));
  EXPECT_EQ(std::this_thread::get_id(), callback->thread);
}

TEST_F(CommandTest, CompletionsRunInPollOnTheMainThread) {
  auto mic = rltest::New<MicRecorder>();
  ASSERT_TRUE(rig_.logic->ReportMicStatus(true, mic.get()));
  ASSERT_TRUE(rig_.WaitForSubCmd(0x403, 1));
  // The status handed to the callback does not echo the argument: true went in and mic 0 is
  // expected back.
  ASSERT_TRUE(rig_.PollUntil([&] { return mic->journal.Count("result 0 mic 0") == 1; }));
  EXPECT_EQ(std::this_thread::get_id(), mic->thread);
}

TEST_F(CommandTest, PeerDataHasOneJobPerEventId) {
  // With no answer to 0x199 the first two jobs stay pending, which the refusal of the third call
  // depends on.
  rig_.server.SetScript(0x199, RoomServer::Withhold());
  std::list<uint64_t> receivers{77};
  auto one = rltest::New<C2CRecorder>();
  auto two = rltest::New<C2CRecorder>();
  EXPECT_TRUE(rig_.logic->SendC2Cdata(1, nskyz::av::KYZ_AV_C2C_DATA_TO_RECEIVERS, receivers, "a", one.get()));
  EXPECT_TRUE(rig_.logic->SendC2Cdata(2, nskyz::av::KYZ_AV_C2C_DATA_TO_RECEIVERS, receivers, "b", two.get()));
  // Event 1's job still waits for its reply: the same job refuses another.
  EXPECT_FALSE(
      rig_.logic->SendC2Cdata(1, nskyz::av::KYZ_AV_C2C_DATA_TO_RECEIVERS, receivers, "c", one.get()));
  // Each callback object carries the event id of its own send. The refused call passed the first
  // one again with id 1, so that id is unchanged.
  EXPECT_EQ(1, one->m_nEventId);
  EXPECT_EQ(2, two->m_nEventId);
  ASSERT_TRUE(rig_.WaitForSubCmd(0x199, 2));
}

TEST_F(CommandTest, PeerDataIsAJsonObjectWithTheEventId) {
  // Must outlive the cases, which keep only its c_str() pointer.
  const std::string deep = kyz_test::DeepJson();
  struct Case {
    const char* data;
    const char* message;  // null: the data's own object
  } cases[] = {
      {"hello", "hello"}, {"{\"a\":1}", nullptr},
      {"[1,2]", "[1,2]"},                                // JSON, but no object to add the id to
      {"7", "7"},         {deep.c_str(), deep.c_str()},  // nested past the reader's limit: carried as text
  };
  std::list<uint64_t> receivers{77};
  int eventId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // A fresh id for each case, 11 to 15, so that a job still waiting under an earlier id cannot
    // refuse this send.
    ++eventId;
    // Counted before the send: waiting for one more ensures that SentJson reads this case's
    // request and not the one before.
    const size_t sent = rig_.CountSubCmd(0x199);
    auto callback = rltest::New<C2CRecorder>();
    ASSERT_TRUE(rig_.logic->SendC2Cdata(eventId, nskyz::av::KYZ_AV_C2C_DATA_TO_ALL, receivers, c.data,
                                        callback.get()));
    ASSERT_TRUE(rig_.WaitForSubCmd(0x199, sent + 1));
    const Json::Value sent_json = SentJson(rig_);
    ASSERT_TRUE(sent_json.isObject());
    EXPECT_EQ(eventId, sent_json["eventID"].asInt());
    if (c.message != nullptr) {
      EXPECT_EQ(c.message, sent_json["message"].asString());
      // Text is wrapped in an object with exactly two members, eventID and message.
      EXPECT_EQ(2u, sent_json.size());
    } else {
      // An object is not wrapped: its own member a stays at the top level beside eventID.
      EXPECT_EQ(1, sent_json["a"].asInt());
    }
  }
}

TEST(CommandWithoutProcessorTest, ChangeTeamIdIsRefusedButTheIdIsKept) {
  RoomLogicRig rig;
  ASSERT_TRUE(rig.CreateWithServer());
  // The rig has not entered a room, so the change is refused, but the id is stored all the same. A
  // caller cannot take false to mean that the team id is as before.
  EXPECT_FALSE(rig.logic->ChangeTeamID(9, nullptr));
  EXPECT_EQ(9, rig.logic->GetTeamId());
  EXPECT_EQ(1, rig.CountLog("ChangeTeamID :9"));
}

TEST(CommandWithoutSessionTest, AbilityChangeForRoomTypeMinusOneStillGoesOut) {
  RoomLogicRig rig;
  rig.server.SetDefaultScript(nskyz::testservice::AnswerRoomCommands(0));
  ASSERT_TRUE(rig.CreateWithServer());
  // The session is gone before the ability change.
  rig.session.reset();
  ASSERT_TRUE(rig.Enter());
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  auto callback = rltest::New<AbilityRecorder>();
  ASSERT_TRUE(rig.logic->ChangeAVAbility(option.Get(), -1, callback.get()));
  ASSERT_TRUE(rig.WaitForSubCmd(0x1B9, 1));
  EXPECT_EQ(1, rig.CountLog("Trigger ChangeAVAbility roomType=-1 roleType="));
  EXPECT_EQ(1u, rig.sink->journal.Count("ability"));
  ASSERT_TRUE(rig.PollUntil([&] { return callback->journal.Count("result 0") == 1; }));
}

TEST_F(CommandTest, AbilityChangeTakesTheRoleTypeOfTheSessionsRoomType) {
  rig_.session->roomType = 4;
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  ASSERT_TRUE(rig_.logic->ChangeAVAbility(option.Get(), -1, nullptr));
  // The role type is written into the caller's own option object. The -1 passed in makes the
  // session's room type count: 4 is looked up once, as the journal shows, and gives 104.
  EXPECT_EQ(104u, option->generalLimit.dwGeneralRoleType);
  EXPECT_EQ((std::vector<std::string>{"role 4 1"}), rig_.session->journal.Lines());
  // The null callback does not stop the command from being sent.
  ASSERT_TRUE(rig_.WaitForSubCmd(0x1B9, 1));
}

}  // namespace
