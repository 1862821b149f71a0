// Entering and leaving a room through the context facade on the loopback service, with the real
// session, room object and engine behind the context.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "context/support/context_room_env.h"
#include "foundation/context/av_context_info.h"
#include "foundation/result/av_result_codes.h"
#include "room/multi/av_room_context_services.h"
#include "room/multi/av_room_operator_manager.h"
#include "tools/testservice/room/room_operator_peer.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::PollMarked;
using ctxtest::RecordingDelegate;
using nskyz::av::AV_ERR_REQUEST_FAIL;
using nskyz::av::IMManager;

constexpr uint32_t kQuit = 0x11;
constexpr uint32_t kPeerData = 0x199;
constexpr uint64_t kPeer = 178;

class ContextRoom : public ::testing::Test {
 protected:
  ContextRoom() { delegate_.Attach(new RecordingDelegate()); }

  // Calls whose line contains `text`.
  int Count(const std::string& text) {
    int n = 0;
    for (const std::string& l : delegate_->Lines()) n += l.find(text) != std::string::npos;
    return n;
  }

  bool Has(const std::string& line) {
    for (const std::string& l : delegate_->Lines())
      if (l == line) return true;
    return false;
  }

  ContextRoomEnv env_;
  AVScopePtr<RecordingDelegate> delegate_;
};

TEST_F(ContextRoom, EntersInALaterPollAndLeaves) {
  ASSERT_TRUE(env_.Start());
  EXPECT_EQ(env_.Facade()->EnterRoom(ContextRoomEnv::kRoom, 1, "auth", 4, delegate_.get()), 0);
  EXPECT_EQ(delegate_->Count(), 0u) << "never inside EnterRoom";
  EXPECT_EQ(env_.Context()->GetRoomState(), 1);
  ASSERT_TRUE(env_.WaitCalls(delegate_.get(), 1));
  const RecordingDelegate::Call entered = delegate_->Calls()[0];
  EXPECT_EQ(entered.what, "enter 0 ");
  EXPECT_TRUE(entered.onMain);
  EXPECT_TRUE(entered.inPoll);
  EXPECT_EQ(env_.Context()->GetRoomState(), 2);
  // The room-operator group of the relation id is joined: its time-out timer runs on a worker task,
  // and messages are filtered by the server's room id.
  EXPECT_NE(IMManager::GetInstance()->GetTimerTask(), nullptr);
  EXPECT_EQ(env_.CountContaining(std::string("roomID:") + ContextRoomEnv::kRoom), 1);
  EXPECT_EQ(IMManager::GetInstance()->GetServerRoomID(), env_.ServerRoomId());
  // The context's nodes of the enter path, in order, among those the room layers add.
  std::vector<int> ours;
  for (int node : env_.Nodes(10000)) {
    for (int want : {10000, 10200, 10300, 10400, 10600, 10700, 10800, 19999})
      if (node == want) ours.push_back(node);
  }
  EXPECT_EQ(ours, (std::vector<int>{10000, 10200, 10300, 10400, 10600, 10700, 10800, 19999}));

  // A second member joins and leaves: each update reaches the delegate, in order, in a poll.
  ASSERT_TRUE(PollMarked([&] { return Has("endpoints 11 1234567"); }));
  env_.Members().Cue(env_.ServerRoomId(), {{1, 0xB2, 0x02, 0}});
  ASSERT_TRUE(PollMarked([&] { return Has("endpoints 1 178"); }))
      << ::testing::PrintToString(delegate_->Lines());
  env_.Members().Cue(env_.ServerRoomId(), {{2, 0xB2, 0, 0}});
  ASSERT_TRUE(PollMarked([&] { return Has("endpoints 2 178"); }))
      << ::testing::PrintToString(delegate_->Lines());
  std::vector<std::string> members;
  for (const RecordingDelegate::Call& c : delegate_->Calls()) {
    if (c.what.rfind("endpoints", 0) != 0) continue;
    members.push_back(c.what);
    EXPECT_TRUE(c.onMain && c.inPoll) << c.what;
  }
  EXPECT_EQ(members,
            (std::vector<std::string>{"endpoints 1 1234567", "endpoints 11 1234567", "endpoints 1 178",
                                      "endpoints 11 178", "endpoints 12 178", "endpoints 2 178"}));

  const size_t before = delegate_->Count();
  EXPECT_EQ(env_.Facade()->ExitRoom(), 0);
  EXPECT_EQ(env_.Context()->GetRoomState(), 3);
  ASSERT_TRUE(env_.WaitCalls(delegate_.get(), before + 1));
  ASSERT_TRUE(PollMarked([&] { return delegate_->Lines().back() == "exit"; }));
  EXPECT_TRUE(delegate_->Calls().back().inPoll);
  EXPECT_TRUE(PollMarked([&] { return env_.Received(kQuit) >= 1; })) << "the server sees the quit";
  // One quit: the channel may send it again before its reply is in (same sequence), but no second
  // quit goes out.
  EXPECT_EQ(env_.Requests(kQuit), 1u);
  EXPECT_EQ(env_.Context()->GetRoomState(), 0);
  EXPECT_EQ(IMManager::GetInstance()->GetTimerTask(), nullptr) << "the group is left";
  nskyz::av::AVCoreRoomMulti* room = nullptr;
  EXPECT_FALSE(env_.Context()->GetAVCoreRoomMulti(&room));
  IDWKSession* session = nullptr;
  EXPECT_FALSE(env_.Context()->GetSession(&session));
  const std::vector<std::string> lines = delegate_->Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "event 100 1") << "the enter timings, before the exit completion";
}

// A quit whose answer is late goes out again on the channel's next whole-second pass, as the same
// request (the exit completes without waiting for the answer): the server sees one quit however
// often it came, and the exit completes once.
TEST_F(ContextRoom, AQuitSentAgainBeforeItsAnswerIsStillOneQuit) {
  ASSERT_TRUE(env_.Start());
  ASSERT_TRUE(env_.Enter(delegate_.get()));
  using nskyz::testservice::RoomServer;
  env_.Room().SetScript(kQuit, RoomServer::Delay(RoomServer::AnswerQuit()));
  EXPECT_EQ(env_.Facade()->ExitRoom(), 0);
  ASSERT_TRUE(PollMarked([&] { return env_.Received(kQuit) >= 2; })) << "the channel sends the quit again";
  EXPECT_EQ(env_.Requests(kQuit), 1u);
  // Each copy gets its answer; the second finds the quit ended.
  EXPECT_GE(env_.Room().ReleaseHeld(), 2u);
  ASSERT_TRUE(PollMarked([&] { return Has("exit"); })) << ::testing::PrintToString(delegate_->Lines());
  ctxtest::SettleMainAndWorker();
  ctxtest::SettleMainAndWorker();
  int exits = 0;
  for (const std::string& l : delegate_->Lines()) exits += l == "exit";
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(env_.Requests(kQuit), 1u) << "no second quit";
  EXPECT_EQ(env_.Context()->GetRoomState(), 0);
}

// Another member's request reaches the host's room delegate as event 6000 within the manager's call,
// and is answered: refused (10005) by default, acted on once the host allows it.
TEST_F(ContextRoom, AnotherMembersRoomOperatorMessagesReachTheDelegateAndItsRequestsAreAnswered) {
  auto peer = std::make_shared<nskyz::testservice::RoomOperatorPeer>(kPeer);
  env_.Room().SetScript(kPeerData, nskyz::testservice::RoomOperatorPeer::Script(peer));
  ASSERT_TRUE(env_.Start());
  ASSERT_TRUE(env_.Enter(delegate_.get()));
  const std::string self = nskyz::av::AVContextInfo::selfIdentifier();
  IMManager* manager = IMManager::GetInstance();

  // Our request to the member: its answer comes back as 6000; behind it the member's own request,
  // which the host has not allowed: it reaches the delegate too and is refused with 10005.
  peer->QueueRequest(4, false, "R-1");
  ASSERT_EQ(manager->sendRoomOperatorBOOL(6, "178", false, std::string(), false, 0), 0);
  // One peer-data message at a time: the next goes once the server has taken the one before.
  const auto carried = [&](int n) {
    return static_cast<int>(nskyz::testservice::PeerDataReceived(env_.Room()).size()) >= n &&
           env_.CountContaining("CDWKC2CDATACallback_OnCallback") >= n;
  };
  ASSERT_TRUE(PollMarked([&] { return Count(" R-1 ") == 1 && carried(2); }))
      << ::testing::PrintToString(delegate_->Lines()) << env_.Errors();
  const Json::Value request = nskyz::testservice::PeerDataReceived(env_.Room())[0];
  // The answer shows the requester as sender, as the request did, and the member's value.
  EXPECT_EQ(Count("event 6000 6 " + request["UUID"].asString() + " " + self + " 178 true 0 true"), 1)
      << ::testing::PrintToString(delegate_->Lines());
  EXPECT_TRUE(Has("event 6000 4 R-1 178 " + self + " false 0 false"))
      << ::testing::PrintToString(delegate_->Lines());
  EXPECT_EQ(manager->PendingCount(), 0u) << "answered";
  Json::Value answer = nskyz::testservice::PeerDataReceived(env_.Room())[1];
  EXPECT_TRUE(answer["isACK"].asBool());
  EXPECT_EQ(answer["Result"].asInt(), AV_ERR_REQUEST_FAIL) << "refused unless the host allows it";
  EXPECT_EQ(answer["UUID"].asString(), "R-1");
  EXPECT_EQ(answer["ReceiverID"].asString(), std::to_string(kPeer));
  EXPECT_EQ(answer["VoiceRoomID"].asUInt(), env_.ServerRoomId());

  // Once allowed, the member's request acts and is answered with 0 and the state asked for.
  ASSERT_EQ(env_.Context()->SetParameter("AllowRoomOperatorRequests", "1"), 0);
  peer->QueueRequest(7, true, "R-2");
  ASSERT_EQ(manager->sendRoomOperatorBOOL(6, "178", false, std::string(), false, 0), 0);
  ASSERT_TRUE(PollMarked([&] { return Count(" R-2 ") == 1 && carried(4); }))
      << ::testing::PrintToString(delegate_->Lines()) << env_.Errors();
  answer = nskyz::testservice::PeerDataReceived(env_.Room())[3];
  EXPECT_EQ(answer["Result"].asInt(), 0);
  EXPECT_EQ(answer["OperateType"].asInt(), 7);
  EXPECT_EQ(answer["UUID"].asString(), "R-2");
  const std::string state = answer["OperateValue"].asBool() ? "true" : "false";
  EXPECT_TRUE(Has("event 6000 7 R-2 178 " + self + " " + state + " 0 false"))
      << ::testing::PrintToString(delegate_->Lines());

  // The message dies with the call: raised off the main thread it is dropped, never queued.
  Json::Value late(Json::objectValue);
  late["UUID"] = "R-3";
  std::thread([&] { nskyz::av::GetAVRoomContextServices()->OnRoomEvent(6000, 9, &late); }).join();
  EXPECT_TRUE(env_.WaitLog("room event 6000 off the main thread dropped"));
  ctxtest::SettleMainAndWorker();
  EXPECT_EQ(Count(" R-3 "), 0);
  EXPECT_EQ(env_.Context()->SetParameter("AllowRoomOperatorRequests", "0"), 0);
}

// A room switch hands the new room's auth buffer and relation id to the facade's speech-recognition
// channel, and stops a recognition that runs (none here: nothing to stop, nothing breaks).
TEST_F(ContextRoom, RoomSwitchHandOffsReachTheRecognitionChannel) {
  ASSERT_TRUE(env_.Start());
  nskyz::av::IAVRoomContextServices* services = nskyz::av::GetAVRoomContextServices();
  ASSERT_NE(services, nullptr);
  services->StopRealTimeASR();
  services->SetASRAuthBuff("auth-2", 6);
  services->SetASRRoomID("room-two");
  nskyz::av::AVASRChannel* channel = env_.Facade()->GetASRChannel();
  EXPECT_EQ(channel->RoomId(), "room-two");
  EXPECT_EQ(channel->AuthBufferLength(), 6u);
  EXPECT_FALSE(channel->Connected());
}

}  // namespace
