// The room object's server audio route against the loopback room server, which reads each route
// request (0x187) and answers, refuses or withholds it: the request's fields per route type, the
// route result (event 403) and the confirmed route, one request at a time, the access type that
// may not change routes, and the re-sync the room logic asks for after a redirect, re-sent after
// every heartbeat until the server takes it or ten re-sends have failed.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "room/support/room_test_env.h"
#include "room/support/stand_in_context.h"
#include "signalling/commands/cs0x187_0x188.h"
#include "tools/testservice/room/room_audio_routes.h"

namespace {

using nskyz::av::AV_ERR_HAS_IN_THE_STATE;
using nskyz::av::AV_ERR_SERVER_NO_PERMISSION;
using nskyz::av::IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE;
using nskyz::av::IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE;
using nskyz::testservice::RoomAudioRoutes;
using roomtest::StandInContext;
using Answer = RoomAudioRoutes::Answer;
using Strings = std::list<std::string>;

constexpr uint64_t kSelf = StandInContext::kSelfTinyId;

std::string Members(const RoomAudioRoutes::Side& side) {
  std::string out;
  for (const RoomAudioRoutes::Member& m : side.members)
    out += (out.empty() ? "" : ",") + std::to_string(m.tinyId) + "/" + std::to_string(m.flag);
  return out;
}

// "all flag members" of one side.
std::string SideText(const RoomAudioRoutes::Side& side) {
  return std::to_string(side.all) + " " + std::to_string(side.flag) + " " + Members(side);
}

std::string Join(const Strings& ids) {
  std::string out;
  for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
  return out;
}

class RoomAudioRoute : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(context.Enter()); }

  int Set(int sendType, Strings send, int recvType, Strings recv, int subEvent = 0) {
    return context.room->SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE(sendType), send,
                                             IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE(recvType), recv, subEvent);
  }
  // "send type|ids recv type|ids" of the confirmed route.
  std::string Confirmed() {
    IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType{};
    IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType{};
    Strings send{"stale"};
    Strings recv{"stale"};
    EXPECT_EQ(0, context.room->GetServerAudioRoute(sendType, send, recvType, recv));
    return std::to_string(sendType) + "|" + Join(send) + " " + std::to_string(recvType) + "|" + Join(recv);
  }
  bool WaitRequests(size_t n) {
    return context.PollUntil([&] { return routes.Requests().size() >= n; });
  }
  bool WaitEvents(size_t n) {
    return context.PollUntil([&] { return context.delegate->jsonEvents.Lines().size() >= n; });
  }
  std::string LastEvent() {
    const std::vector<std::string> lines = context.delegate->jsonEvents.Lines();
    return lines.empty() ? "" : lines.back();
  }
  // One heartbeat on the moved clock, and what it set off.
  void Heartbeat() {
    roomtest::Advance(2000);
    context.Settle();
  }
  size_t Completions() { return static_cast<size_t>(context.CountLog("Audio Route Callback result")); }

  StandInContext context;
  RoomAudioRoutes routes{context.server};
};

TEST_F(RoomAudioRoute, TheServerReadsEachRouteTypeAndTheAcceptedRouteIsConfirmed) {
  struct Case {
    int sendType;
    Strings send;
    int recvType;
    Strings recv;
    std::string sendSide;  // all flag members
    std::string recvSide;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {4, {"17", "18"}, 2, {}, "0 2 17/2,18/2", "2 0 "},
      {1, {"17"}, 3, {"5"}, "1 0 ", "0 1 5/1"},
      {3, {"9"}, 4, {"6", "7"}, "0 1 9/1", "0 2 6/2,7/2"},
      {2, {}, 1, {}, "2 0 ", "1 0 "},
      {4, {"17", "x9"}, 2, {}, "0 2 17/2", "2 0 "},  // a text that is no tiny id is left out
  };
  // clang-format on
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sendSide + " / " + c.recvSide);
    Strings send = c.send;
    Strings recv = c.recv;
    ASSERT_EQ(0, context.room->SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE(c.sendType), send,
                                                   IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE(c.recvType), recv, 0));
    EXPECT_TRUE(send.empty() && recv.empty()) << "the lists are taken over";
    ++n;
    ASSERT_TRUE(WaitRequests(n));
    const RoomAudioRoutes::Request r = routes.Requests().back();
    EXPECT_EQ(kSelf, r.source);
    EXPECT_EQ(c.sendSide, SideText(r.send));
    EXPECT_EQ(c.recvSide, SideText(r.recv));
    ASSERT_TRUE(WaitEvents(n));
    EXPECT_EQ("403 0 {\"ErrorCode\":0,\"error_info\":\"\"}", LastEvent());
    EXPECT_EQ(std::to_string(c.sendType) + "|" + Join(c.send) + " " + std::to_string(c.recvType) + "|" +
                  Join(c.recv),
              Confirmed());
  }
}

TEST_F(RoomAudioRoute, OneRequestAtATimeAndAFailureKeepsTheConfirmedRoute) {
  ASSERT_EQ(0, Set(4, {"17"}, 2, {}));
  ASSERT_TRUE(WaitEvents(1));
  ASSERT_EQ("4|17 2|", Confirmed());

  routes.SetAnswer(Answer::kRefuse, 7);
  ASSERT_EQ(0, Set(1, {}, 1, {}));
  EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, Set(2, {}, 2, {})) << "while the first is in flight";
  ASSERT_TRUE(WaitEvents(2));
  // A refusal comes from the room logic as a failed command.
  EXPECT_EQ("403 0 {\"ErrorCode\":10001,\"error_info\":\"Server's response is empty\"}", LastEvent());
  EXPECT_EQ("4|17 2|", Confirmed());
  EXPECT_EQ(2u, routes.Requests().size()) << "the refused call sent nothing";

  // Withheld: the room logic gives up after its tries and the state is unknown.
  // The network task stamps each try as it sends it: each move of the clock waits for the try it
  // brings, so the clock never runs ahead of a loaded network task.
  routes.SetAnswer(Answer::kWithhold);
  ASSERT_EQ(0, Set(3, {"5"}, 2, {}));
  EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, Set(2, {}, 2, {}));
  ASSERT_TRUE(WaitRequests(3));
  for (uint32_t sent = 1; sent < Cs0x187_0x188::kTryCount; ++sent) {
    roomtest::Advance(tagCsCmdDataSend::kDefaultResendIntervalMs);
    ASSERT_TRUE(WaitRequests(3 + sent)) << "try " << sent + 1;
  }
  roomtest::Advance(tagCsCmdDataSend::kDefaultResendIntervalMs);
  ASSERT_TRUE(WaitEvents(3));
  EXPECT_EQ(2u + Cs0x187_0x188::kTryCount, routes.Requests().size());
  EXPECT_EQ(
      "403 0 {\"ErrorCode\":1005,\"error_info\":\"Audio Route request timeout,the Server audio route "
      "state is unknown\"}",
      LastEvent());
  EXPECT_EQ("4|17 2|", Confirmed());
  routes.SetAnswer(Answer::kAccept);
  EXPECT_EQ(0, Set(2, {}, 2, {})) << "the failure ended the request";
  ASSERT_TRUE(WaitEvents(4));
  EXPECT_EQ("2| 2|", Confirmed());
}

TEST_F(RoomAudioRoute, TheChorusRoutesLeaveTheConfirmedRouteAndTheHostUntold) {
  ASSERT_EQ(0, Set(3, {"5"}, 2, {}));
  ASSERT_TRUE(WaitEvents(1));
  for (int subEvent : {2, 3}) {
    const size_t completions = Completions();
    ASSERT_EQ(0, Set(4, {"17"}, 2, {}, subEvent));
    ASSERT_TRUE(context.PollUntil([&] { return Completions() > completions; }));
    context.Settle();
    EXPECT_EQ("0 2 17/2", SideText(routes.Requests().back().send));
    EXPECT_EQ("3|5 2|", Confirmed()) << "sub-event " << subEvent;
  }
  EXPECT_EQ(1u, context.delegate->journal.Count("event 403 0")) << "the chorus's results are its own";
}

TEST_F(RoomAudioRoute, NotOnTheOcAccessConnection) {
  context.Logic()->GetRoomInfo()->SetAccType(1);
  EXPECT_EQ(AV_ERR_SERVER_NO_PERMISSION, Set(2, {}, 2, {}));
  context.Settle();
  EXPECT_TRUE(routes.Requests().empty());
  context.Logic()->GetRoomInfo()->SetAccType(0);
  EXPECT_EQ(0, Set(2, {}, 2, {}));
  EXPECT_TRUE(WaitEvents(1));
}

TEST_F(RoomAudioRoute, AReSyncIsReSentEachHeartbeatUntilTheServerTakesIt) {
  ASSERT_EQ(0, Set(4, {"17", "18"}, 2, {}));
  ASSERT_TRUE(WaitEvents(1));
  routes.SetAnswer(Answer::kRefuse, 3);
  context.fanOut->RoomLogic_OnNeedSyncAudioBanRequest();  // as the session relays it after a redirect
  context.Settle();
  EXPECT_EQ(1u, routes.Requests().size()) << "nothing is sent at once";
  EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, Set(2, {}, 2, {}));

  for (size_t beat = 1; beat <= 3; ++beat) {
    const size_t completions = Completions();
    Heartbeat();
    ASSERT_TRUE(WaitRequests(1 + beat));
    ASSERT_TRUE(context.PollUntil([&] { return Completions() > completions; }));
    const RoomAudioRoutes::Request r = routes.Requests().back();
    EXPECT_EQ("0 2 17/2,18/2", SideText(r.send)) << "the last requested route again";
    EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, Set(2, {}, 2, {}));
  }
  EXPECT_EQ(1u, context.delegate->jsonEvents.Lines().size()) << "the host hears nothing of re-sends";

  routes.SetAnswer(Answer::kAccept);
  const size_t completions = Completions();
  Heartbeat();
  ASSERT_TRUE(context.PollUntil([&] { return Completions() > completions; }));
  context.Settle();
  const size_t sent = routes.Requests().size();
  Heartbeat();
  EXPECT_EQ(sent, routes.Requests().size()) << "a success ends the re-sync";
  EXPECT_EQ(1u, context.delegate->jsonEvents.Lines().size());
  EXPECT_EQ(0, Set(2, {}, 2, {}));
  ASSERT_TRUE(WaitEvents(2));
}

TEST_F(RoomAudioRoute, ARedirectedRoomGetsTheRouteAgainAtTheNextHeartbeat) {
  ASSERT_EQ(0, Set(4, {"17", "18"}, 2, {}));
  ASSERT_TRUE(WaitEvents(1));
  context.room->AVRoomIPRedirectInternal(false);
  const char* const resync = "RoomLogic_OnNeedSyncAudioBanRequest  reset retry count.";
  // The redirect's steps alternate: what the loopback server answers (waited for), and the short
  // waits the proxy keeps on the moved clock before it quits the first room and swaps the rooms.
  auto reach = [&](const char* line) {
    return context.PollUntil([&] { return context.CountLog(line) > 0; });
  };
  ASSERT_TRUE(reach("Room Redirect Success!"));
  roomtest::Advance(CDWKRoomLogicProxy::kRedirectWaitMs);
  ASSERT_TRUE(reach("Room Redirect Origin room quit room callback"));
  roomtest::Advance(CDWKRoomLogicProxy::kRedirectWaitMs);
  ASSERT_TRUE(reach(resync));
  context.Settle();
  ASSERT_EQ(1, context.CountLog(resync)) << "the redirected connection asked for the route";
  EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, Set(2, {}, 2, {}));
  const size_t sent = routes.Requests().size();
  const size_t completions = Completions();
  Heartbeat();
  ASSERT_TRUE(context.PollUntil([&] { return Completions() > completions; }));
  ASSERT_GT(routes.Requests().size(), sent);
  EXPECT_EQ("0 2 17/2,18/2", SideText(routes.Requests().back().send));
  EXPECT_EQ(1u, context.delegate->jsonEvents.Lines().size());
  EXPECT_EQ(0, Set(2, {}, 2, {})) << "the re-sync ended with the server's answer";
  ASSERT_TRUE(WaitEvents(2));
}

TEST_F(RoomAudioRoute, AReSyncGivesUpAfterTenFailedReSendsWithTheLastError) {
  ASSERT_EQ(0, Set(4, {"17"}, 2, {}));
  ASSERT_TRUE(WaitEvents(1));
  routes.SetAnswer(Answer::kRefuse, 9);
  context.fanOut->RoomLogic_OnNeedSyncAudioBanRequest();
  context.Settle();
  for (int beat = 1; beat <= nskyz::av::AVRoomMultiImpl::kRouteResyncAttempts; ++beat) {
    const size_t completions = Completions();
    Heartbeat();
    ASSERT_TRUE(context.PollUntil([&] { return Completions() > completions; })) << "beat " << beat;
    if (beat < nskyz::av::AVRoomMultiImpl::kRouteResyncAttempts) {
      EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, Set(2, {}, 2, {}));
    }
  }
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ("403 0 {\"ErrorCode\":10001,\"error_info\":\"Server's response is empty\"}", LastEvent());
  EXPECT_EQ("4|17 2|", Confirmed()) << "still the last route the server took";
  const size_t sent = routes.Requests().size();
  EXPECT_EQ(1u + nskyz::av::AVRoomMultiImpl::kRouteResyncAttempts, sent);
  Heartbeat();
  EXPECT_EQ(sent, routes.Requests().size()) << "no more re-sends";
  routes.SetAnswer(Answer::kAccept);
  EXPECT_EQ(0, Set(2, {}, 2, {})) << "the host may ask again";
  ASSERT_TRUE(WaitEvents(3));
}

TEST_F(RoomAudioRoute, WithoutRoomLogicTheRequestFailsAsRoomNotExist) {
  context.server.SetScript(0x11, nskyz::testservice::RoomServer::AnswerQuit());
  context.session->Close(0, nullptr);
  ASSERT_TRUE(context.PollUntil([&] { return !context.Logic(); }));
  EXPECT_EQ(0, Set(2, {}, 2, {}));
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ("403 0 {\"ErrorCode\":1202,\"error_info\":\"room not exist\"}", LastEvent());
  EXPECT_EQ(0, Set(2, {}, 2, {})) << "nothing left in flight";
}

}  // namespace
