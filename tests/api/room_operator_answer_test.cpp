// Room-operator messages through the public interface with a second member the loopback room
// server plays: the member's answer to the host's request, and the member's own request, reach the
// host as event 6000 in a poll; the host's advanced parameter decides whether requests act.
#include <gtest/gtest.h>

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "api/support/host_room_env.h"
#include "foundation/result/av_result_codes.h"
#include "support/sched_test_support.h"
#include "support/thread_test_support.h"
#include "tools/testservice/room/room_operator_peer.h"

namespace {

using hosttest::Event;
using hosttest::HostRoomEnv;
using nskyz::av::AV_ERR_REQUEST_FAIL;

constexpr uint32_t kPeerData = 0x199;
constexpr int kRoomOperatorEvent = 6000;

class RoomOperatorAnswer : public ::testing::Test {
 protected:
  RoomOperatorAnswer() : peer_(std::make_shared<nskyz::testservice::RoomOperatorPeer>(178)) {
    env_.Room().SetScript(kPeerData, nskyz::testservice::RoomOperatorPeer::Script(peer_));
  }
  ~RoomOperatorAnswer() override { env_.Context()->SetAdvanceParams("AllowRoomOperatorRequests", "0"); }

  // Polls until `n` room-operator events came and `sent` messages were taken by the server; the
  // events, in order.
  std::vector<Event> WaitOperatorEvents(size_t n, int sent) {
    std::vector<Event> events;
    const bool done = kyz_test::PollMarked([&] {
      kyz_test::FlushWorker();
      for (const Event& e : env_.Delegate().Take())
        if (e.id == kRoomOperatorEvent) events.push_back(e);
      return events.size() >= n &&
             static_cast<int>(nskyz::testservice::PeerDataReceived(env_.Room()).size()) >= sent &&
             env_.CountContaining("CDWKC2CDATACallback_OnCallback") >= sent;
    });
    EXPECT_TRUE(done) << events.size() << " events";
    return events;
  }

  HostRoomEnv env_;
  std::shared_ptr<nskyz::testservice::RoomOperatorPeer> peer_;
};

TEST_F(RoomOperatorAnswer, TheOtherMembersAnswerAndRequestReachTheHostAsEvent6000) {
  ASSERT_TRUE(env_.Start());
  ASSERT_TRUE(env_.Enter());
  IZKWRoomManager* manager = env_.Context()->GetRoomManager();
  peer_->QueueRequest(5, false, "R-1");
  EXPECT_EQ(manager->GetMicState("178"), 0);
  const std::vector<Event> events = WaitOperatorEvents(2, 2);
  ASSERT_EQ(events.size(), 2u);
  const std::string uuid = nskyz::testservice::PeerDataReceived(env_.Room())[0]["UUID"].asString();
  ASSERT_FALSE(uuid.empty());

  // The answer: the request's fields as the host sent them, the member's value and result 0.
  const Json::Value answer = hosttest::ParseJson(events[0].text);
  EXPECT_TRUE(events[0].onMain && events[0].inPoll);
  EXPECT_EQ(answer["OperateType"].asInt(), 6) << events[0].text;
  EXPECT_TRUE(answer["isACK"].asBool());
  EXPECT_EQ(answer["Result"].asInt(), 0);
  EXPECT_TRUE(answer["OperateValue"].asBool());
  EXPECT_EQ(answer["UUID"].asString(), uuid);
  EXPECT_EQ(answer["SenderID"].asString(), HostRoomEnv::kSelf);
  EXPECT_EQ(answer["ReceiverID"].asString(), "178");
  EXPECT_NE(events[0].text.find('\n'), std::string::npos) << "styled text";

  // The member's request, not allowed by default: the host hears it and it is refused.
  const Json::Value request = hosttest::ParseJson(events[1].text);
  EXPECT_EQ(request["OperateType"].asInt(), 5) << events[1].text;
  EXPECT_FALSE(request["isACK"].asBool());
  EXPECT_EQ(request["UUID"].asString(), "R-1");
  EXPECT_EQ(request["SenderID"].asString(), "178");
  const Json::Value refusal = nskyz::testservice::PeerDataReceived(env_.Room())[1];
  EXPECT_EQ(refusal["UUID"].asString(), "R-1");
  EXPECT_EQ(refusal["Result"].asInt(), AV_ERR_REQUEST_FAIL);
}

TEST_F(RoomOperatorAnswer, TheHostsParameterLetsTheMembersRequestAct) {
  ASSERT_TRUE(env_.Start());
  ASSERT_TRUE(env_.Enter());
  IZKWAudioCtrl* audio = env_.Context()->GetAudioCtrl();
  ASSERT_EQ(audio->EnableSpeaker(true), 0);
  ASSERT_TRUE(audio->IsAudioPlayDeviceEnabled());
  ASSERT_EQ(env_.Context()->SetAdvanceParams("AllowRoomOperatorRequests", "1"), 0);
  // The member asks to turn the speaker off, behind its answer to a request of the host.
  peer_->QueueRequest(5, false, "R-2");
  EXPECT_EQ(env_.Context()->GetRoomManager()->GetSpeakerState("178"), 0);
  const std::vector<Event> events = WaitOperatorEvents(2, 2);
  ASSERT_EQ(events.size(), 2u);
  const Json::Value answer = nskyz::testservice::PeerDataReceived(env_.Room())[1];
  EXPECT_EQ(answer["UUID"].asString(), "R-2");
  EXPECT_EQ(answer["Result"].asInt(), 0) << "allowed";
  EXPECT_FALSE(audio->IsAudioPlayDeviceEnabled()) << "the request acted";
}

}  // namespace
