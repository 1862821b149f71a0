// The room object's moves: a room switch through the loopback application server to a second room
// server, its refusals and every way it fails, the IP redirect a room server pushes, the kick-out,
// the connection check that leaves OC-flagged servers, and the room-type change's refusals.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <list>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "room/support/reference_peer.h"
#include "room/support/room_test_env.h"
#include "room/support/stand_in_context.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/app_server.h"
#include "tools/testservice/app/client_setup.h"
#include "tools/testservice/room/room_audio_routes.h"
#include "tools/testservice/room/room_enter_codec.h"
#include "tools/testservice/room/room_moves.h"

namespace {

using nskyz::av::AV_ERR_EXCLUSIVE_OPERATION;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE;
using nskyz::av::IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE;
using nskyz::av::RoomServerInfo;
using nskyz::testservice::AppRoom;
using nskyz::testservice::HttpRequestRecord;
using nskyz::testservice::RoomServer;
using nskyz::testservice::RoomServerEntry;
using roomtest::StandInContext;

constexpr uint32_t kEnter = 0x109;
constexpr uint32_t kQuit = 0x11;
constexpr uint32_t kRoomType = 0x7B9;
constexpr uint32_t kSecondRoomId = 2002;
constexpr int kSecondRoomType = 3;

RoomServerEntry Loopback(uint16_t port, uint8_t flags = 0x01) {
  RoomServerEntry e;
  e.port = port;
  e.flags = flags;
  return e;
}

RoomServerInfo Server(const char* address, uint16_t port, uint8_t tcp, uint8_t oc) {
  RoomServerInfo s;
  s.ip = inet_addr(address);
  s.port = port;
  s.isTcp = tcp;
  s.isOc = oc;
  return s;
}

// The stand-in context entered into "room-one" through the loopback application server; "room-two"
// is a second room server answering room 2002 of type 3.
class RoomMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.Start());
    nskyz::testservice::PointClientAt(app_);
    second_.SetDefaultScript(RoomServer::AnswerGeneric());
    nskyz::testservice::RoomEnterAnswer answer = nskyz::testservice::MinimalEnterAnswer();
    answer.roomId = kSecondRoomId;
    answer.roomType = kSecondRoomType;
    secondMembers_.Install(answer);
    ASSERT_TRUE(second_.Start());
    AppRoom one;
    one.roomKey = "key-one";
    one.servers = {Loopback(context_.server.TcpPort())};
    app_.SetRoom("room-one", one);
    AppRoom two;
    two.roomKey = "key-two";
    two.servers = {Loopback(second_.TcpPort())};
    app_.SetRoom("room-two", two);
  }
  void TearDown() override { nskyz::testservice::ResetClientSettings(); }

  bool Enter() {
    context_.withAppLogic = true;
    return context_.Enter();
  }
  std::vector<std::string> Lines() { return context_.RoomLines(); }
  bool Has(const std::string& line) { return context_.delegate->journal.Count(line) > 0; }
  bool WaitFor(const std::string& line) {
    return context_.PollUntil([&] { return Has(line); });
  }
  // The lines after the enter's, but the heartbeats' room quality (500).
  std::vector<std::string> After() {
    std::vector<std::string> lines;
    for (const std::string& line : Lines())
      if (line != "enter 0 " && line.rfind("event 500 ", 0) != 0) lines.push_back(line);
    return lines;
  }
  // Accepted, and the session intercepting received audio; the switch goes no further.
  void Prepare(const char* target = "room-two") {
    ASSERT_EQ(0, context_.room->SwitchRoom(target, "auth-two", 8, true));
    EXPECT_TRUE(context_.room->IsSwitching());
    EXPECT_TRUE(context_.session->IsInterceptingReceiveData());
  }
  void ExpectSwitchCleared() {
    EXPECT_FALSE(context_.room->IsSwitching());
    EXPECT_EQ("", context_.room->SwitchingRoomId());
    EXPECT_FALSE(context_.session->IsInterceptingReceiveData());
  }
  size_t Received(RoomServer& server, uint32_t subCmd) {
    size_t n = 0;
    for (const auto& p : server.Received()) n += p.subCmd == subCmd;
    return n;
  }

  // The application server outlives the context, which holds the application-server logic; the
  // second room server stops (after the context) before its member lists go.
  nskyz::testservice::AppServer app_;
  nskyz::testservice::RoomMembers secondMembers_{second_};
  RoomServer second_;
  StandInContext context_;
};

TEST_F(RoomMoves, ASwitchUpdatesTheRecordThenReports1002Before400) {
  nskyz::testservice::RoomAudioRoutes routes(context_.server);
  ASSERT_TRUE(Enter());
  ASSERT_EQ(1u, app_.RequestCount());
  // A route the current room's server confirmed.
  std::list<std::string> send{"17"}, recv{"5"};
  ASSERT_EQ(0, context_.room->SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE(3), send,
                                                  IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE(4), recv, 0));
  ASSERT_TRUE(context_.PollUntil([&] { return Has("event 403 0"); }));
  ASSERT_EQ(0, context_.room->SwitchRoom("room-two", "auth-two", 8, true));
  ASSERT_TRUE(context_.PollUntil([&] { return Received(context_.server, kQuit) == 1; }));
  // The session asks for the target's servers once the current room was left.
  roomtest::Advance(200);
  ASSERT_TRUE(WaitFor("event 400 1 type 3"));
  EXPECT_EQ((std::vector<std::string>{"event 403 0", "event 1002 0 ", "event 400 1 type 3"}), After());
  const HttpRequestRecord ask = app_.Requests()[1];
  EXPECT_EQ(ask.fields.at("tlv.36"), roomtest::Hex("room-two"));
  EXPECT_EQ(ask.fields.at("tlv.15"), roomtest::Hex("auth-two"));
  EXPECT_EQ(1u, Received(second_, kEnter));
  EXPECT_EQ(kSecondRoomId, context_.info->GetRoomId());
  EXPECT_EQ("room-two", context_.info->GetRelationId());
  EXPECT_EQ("auth-two", *context_.info->GetAuthBuffer());
  EXPECT_EQ(kSecondRoomType, context_.info->GetRoomType());
  EXPECT_EQ(kSecondRoomType, context_.room->GetRoomType());
  EXPECT_EQ(kSecondRoomType, context_.filledAbility.back());
  EXPECT_EQ((std::vector<std::string>{"stop", "auth auth-two", "room room-two"}), context_.asr.Lines());
  ExpectSwitchCleared();
  // The routes are back to everybody both ways.
  IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType{};
  IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType{};
  EXPECT_EQ(0, context_.room->GetServerAudioRoute(sendType, send, recvType, recv));
  EXPECT_EQ(2, static_cast<int>(sendType));
  EXPECT_EQ(2, static_cast<int>(recvType));
  EXPECT_TRUE(send.empty());
  EXPECT_TRUE(recv.empty());
  // The new room is now the current one, and the old one can be switched back to.
  EXPECT_EQ(AV_ERR_EXCLUSIVE_OPERATION, context_.room->SwitchRoom("room-two", "", 0, true));
  EXPECT_EQ(0, context_.room->SwitchRoom("room-one", "", 0, true));
}

TEST_F(RoomMoves, SwitchRefusesTheCurrentRoomTheTargetAndBadArguments) {
  ASSERT_TRUE(Enter());
  EXPECT_EQ(AV_ERR_EXCLUSIVE_OPERATION, context_.room->SwitchRoom("room-one", "a", 1, true));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, context_.room->SwitchRoom(nullptr, "a", 1, true));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, context_.room->SwitchRoom("room-two", nullptr, 3, true));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, context_.room->SwitchRoom("room-two", "a", -1, true));
  EXPECT_FALSE(context_.room->IsSwitching());
  Prepare();
  // Refused before the session is asked, though it would take another switch now.
  EXPECT_EQ(AV_ERR_EXCLUSIVE_OPERATION, context_.room->SwitchRoom("room-two", "auth-two", 8, true));
  EXPECT_EQ(1, context_.CountLog("new roomID == switchRoomNewRelationID_"));
}

// How one failure is brought about once the switch was prepared.
struct FailCase {
  const char* name;
  void (*fail)(nskyz::av::AVRoomMultiImpl& room);
  std::vector<std::string> lines;
};

const FailCase kFailures[] = {
    {"AnswerWithAnError",
     [](nskyz::av::AVRoomMultiImpl& room) { room.SwitchRoomRedirect_OnSuccess(10001, nullptr, nullptr, 0); },
     {"event 1002 10001 switch room redirect callback error"}},
    {"AnswerWithoutServers",
     [](nskyz::av::AVRoomMultiImpl& room) { room.SwitchRoomRedirect_OnSuccess(0, nullptr, nullptr, 0); },
     {"event 1002 10005 ERROR. 0x01 switch_room_redirect.int_server_list.size == 0"}},
    {"RequestFailed",
     [](nskyz::av::AVRoomMultiImpl& room) { room.SwitchRoomRedirect_OnError(1005, "request timeout"); },
     {"event 1002 1005 request timeout", "event 1000 0", "event 1001 0"}},
    {"SessionReportedAFailure",
     [](nskyz::av::AVRoomMultiImpl& room) { room.RoomLogic_OnRoomSwitchStatus(2, 0, -1); },
     {"event 1000 0", "event 1002 2 on room switch status callback error", "event 1001 0"}},
    // Only UDP servers after a TCP connection: the session gets no server and refuses.
    {"SessionRefused",
     [](nskyz::av::AVRoomMultiImpl& room) {
       RoomServerInfo udp = Server("127.0.0.1", 9, 0, 0);
       room.SwitchRoomRedirect_OnSuccess(0, nullptr, &udp, 1);
     },
     {"event 1002 1 session room switch return error"}},
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class RoomSwitchFailure : public RoomMoves, public ::testing::WithParamInterface<FailCase> {};

TEST_P(RoomSwitchFailure, ClearsTheSwitchAndTheSameRoomIsAcceptedAgain) {
  ASSERT_TRUE(Enter());
  Prepare();
  GetParam().fail(*context_.room);
  // A redirect back to the current room's servers ends when it has connected.
  ASSERT_TRUE(context_.PollUntil([&] { return After().size() >= GetParam().lines.size(); }));
  context_.Settle();
  EXPECT_EQ(GetParam().lines, After());
  ExpectSwitchCleared();
  // The record still names the current room.
  EXPECT_EQ("room-one", context_.info->GetRelationId());
  EXPECT_EQ(1001u, context_.info->GetRoomId());
  // The session takes the redirected connection as its room, and its late start of the ended
  // switch asks the application server for nothing.
  for (int i = 0; i < 3; ++i) roomtest::Advance(100);
  EXPECT_EQ(1, context_.CountLog("Room Switch start ignored. no switch in progress"));
  context_.Settle();
  EXPECT_EQ(1u, app_.RequestCount());
  EXPECT_EQ(0, context_.room->SwitchRoom("room-two", "auth-two", 8, true));
}

INSTANTIATE_TEST_SUITE_P(Each, RoomSwitchFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(RoomMoves, ASwitchStartWithoutAnApplicationServerLogicEndsTheSwitch) {
  ASSERT_TRUE(context_.Enter());
  Prepare();
  context_.room->RoomLogic_OnRoomSwitchStart();
  EXPECT_EQ((std::vector<std::string>{"event 1002 -1 multi app logic is null"}), After());
  ExpectSwitchCleared();
  EXPECT_EQ(0, context_.room->SwitchRoom("room-two", "auth-two", 8, true));
}

TEST_F(RoomMoves, AnApplicationServerErrorEndsTheSwitchAndTheSameTargetIsAcceptedAgain) {
  ASSERT_TRUE(Enter());
  nskyz::testservice::EnterScript error;
  error.kind = nskyz::testservice::EnterScript::kError;
  error.result = 10001;
  error.message = "busy";
  for (int i = 0; i < 3; ++i) app_.QueueEnterScript(error);
  Prepare();
  roomtest::Advance(200);
  // The series sends again 6.5 s after each refusal and gives up after the third.
  for (int answered = 1; answered <= 3; ++answered) {
    ASSERT_TRUE(
        context_.PollUntil([&] { return context_.CountLog("handleerror, responsetime") >= answered; }));
    if (answered == 3) break;
    EXPECT_FALSE(Has("event 1002 10001 busy"));
    roomtest::Advance(6500);
  }
  ASSERT_TRUE(WaitFor("event 1002 10001 busy"));
  // Back to the current room's servers.
  EXPECT_TRUE(Has("event 1000 0"));
  ExpectSwitchCleared();
  ASSERT_TRUE(WaitFor("event 1001 0"));
  for (int i = 0; i < 3; ++i) roomtest::Advance(100);
  EXPECT_EQ(0, context_.room->SwitchRoom("room-two", "auth-two", 8, true));
}

TEST_F(RoomMoves, ARedirectPushAsksTheApplicationServerThenReconnects) {
  ASSERT_TRUE(Enter());
  nskyz::testservice::RoomMoves moves(context_.server);
  ASSERT_NE(0u, moves.PushIpRedirect(StandInContext::kSelfTinyId, 1001, "token-7"));
  ASSERT_TRUE(context_.PollUntil([&] { return app_.RequestCount() >= 2; }));
  const HttpRequestRecord redirect = app_.Requests()[1];
  EXPECT_EQ(redirect.fields.at("tlv.14"), "02");
  EXPECT_EQ(redirect.fields.at("tlv.15"), roomtest::Hex("token-7"));
  EXPECT_EQ(redirect.fields.at("tlv.36"), roomtest::Hex("room-one"));
  ASSERT_TRUE(WaitFor("event 1001 0"));
  EXPECT_EQ((std::vector<std::string>{"event 1000 0", "event 1001 0"}), After());
  EXPECT_EQ(2u, context_.CountSubCmd(kEnter));
  EXPECT_EQ("key-one", std::string(reinterpret_cast<const char*>(context_.info->GetRoomKey()->data),
                                   context_.info->GetRoomKey()->len));
}

TEST_F(RoomMoves, ARedirectPushWithoutAnApplicationServerLogicIsDropped) {
  ASSERT_TRUE(context_.Enter());
  nskyz::testservice::RoomMoves moves(context_.server);
  ASSERT_NE(0u, moves.PushIpRedirect(StandInContext::kSelfTinyId, 1001, "token-7"));
  ASSERT_TRUE(
      context_.PollUntil([&] { return context_.CountLog("IpRedirect push uRedirectType = 1") == 1; }));
  context_.Settle();
  EXPECT_TRUE(After().empty());
  EXPECT_EQ(0u, app_.RequestCount());
}

TEST_F(RoomMoves, AKickOutSetsTheRoomExitingAndDisconnectsWith10003) {
  ASSERT_TRUE(context_.Enter());
  nskyz::testservice::RoomMoves moves(context_.server);
  ASSERT_NE(0u, moves.KickOut(StandInContext::kSelfTinyId, 1001));
  ASSERT_TRUE(context_.PollUntil([&] { return Has("disconnect 10003 server response error"); }));
  EXPECT_EQ(3, context_.roomState);
  EXPECT_EQ(1, context_.CountLog("ERROR. AV_ERR_SERVER_NO_PERMISSION."));
}

TEST_F(RoomMoves, ConnectionCheckLeavesOCServersAndRedirectsWhenTheCurrentOneIsGone) {
  ASSERT_TRUE(context_.Enter());
  const uint16_t port = context_.server.TcpPort();
  // No OC entry, the current server listed: nothing changes, nothing starts.
  context_.room->EnsureDC(true);
  EXPECT_TRUE(context_.room->HasConnectionCheck());
  EXPECT_FALSE(context_.room->IsRedirectNeeded());
  EXPECT_EQ(1u, context_.info->GetServerInfoList()->size());
  EXPECT_TRUE(context_.room->EnsureConnectionInternal());
  context_.room->EnsureDC(false);
  EXPECT_FALSE(context_.room->HasConnectionCheck());
  context_.room->EnsureDC(false);
  EXPECT_TRUE(After().empty());

  // The current server OC-flagged: it is dropped, the others keep their order, and the room is
  // redirected to what is left.
  RoomServerInfo list[] = {Server("127.0.0.1", port, 1, 1), Server("127.0.0.2", 7, 1, 0),
                           Server("127.0.0.3", 8, 0, 0)};
  context_.info->SetServerInfoList(list, 3);
  context_.room->EnsureDC(true);
  EXPECT_TRUE(context_.room->IsRedirectNeeded());
  const std::vector<RoomServerInfo>& kept = *context_.info->GetServerInfoList();
  ASSERT_EQ(2u, kept.size());
  EXPECT_EQ(7, kept[0].port);
  EXPECT_EQ(8, kept[1].port);
  EXPECT_EQ((std::vector<std::string>{"event 1000 0"}), After());
  // The room's end ends the check.
  context_.DestroyRoom();
  roomtest::Advance(5000);
  EXPECT_EQ(1, context_.CountLog("EnsureDC Room Redirecting"));
}

TEST_F(RoomMoves, EveryServerOCFlaggedLeavesAnEmptyListAndTheFlag) {
  ASSERT_TRUE(context_.Enter());
  RoomServerInfo list[] = {Server("127.0.0.1", 5, 1, 1), Server("127.0.0.2", 6, 0, 1)};
  context_.info->SetServerInfoList(list, 2);
  context_.room->RemoveOCInterfaceFromList();
  EXPECT_TRUE(context_.room->IsRedirectNeeded());
  const std::vector<RoomServerInfo>* kept = context_.info->GetServerInfoList();
  EXPECT_TRUE(kept == nullptr || kept->empty());
}

TEST_F(RoomMoves, EachTickOfTheCheckAsksForServersWhileTheyAreNeededThenReconnects) {
  // The application server names only an OC-flagged server, and another one when redirecting.
  AppRoom one;
  one.roomKey = "key-one";
  one.servers = {Loopback(context_.server.TcpPort(), 0x81)};
  one.redirectServers = {Loopback(context_.server.TcpPort(), 0x01)};
  app_.SetRoom("room-one", one);
  ASSERT_TRUE(Enter());
  ASSERT_EQ(1, context_.info->GetServerInfoList()->at(0).isOc);
  context_.info->SetAuthBuffer("auth-one");
  context_.Logic()->GetRoomInfo()->SetAccType(1);
  // Nothing is left to redirect to: the session refuses, and only the tick asks for servers.
  context_.room->EnsureDC(true);
  context_.Settle();
  EXPECT_TRUE(context_.room->IsRedirectNeeded());
  EXPECT_TRUE(After().empty());
  EXPECT_EQ(1u, app_.RequestCount());
  roomtest::Advance(4900);
  EXPECT_EQ(1u, app_.RequestCount());
  roomtest::Advance(100);
  ASSERT_TRUE(context_.PollUntil([&] { return app_.RequestCount() == 2; }));
  EXPECT_EQ(app_.Requests()[1].fields.at("tlv.14"), "02");
  ASSERT_TRUE(WaitFor("event 1001 0"));
  EXPECT_EQ((std::vector<std::string>{"event 1000 0", "event 1001 0"}), After());
  EXPECT_FALSE(context_.room->IsRedirectNeeded());
  ASSERT_EQ(1u, context_.info->GetServerInfoList()->size());
  EXPECT_EQ(0, context_.info->GetServerInfoList()->at(0).isOc);
  context_.room->EnsureDC(false);
}

TEST_F(RoomMoves, TheConnectionCheckAsksTheApplicationServerOnlyUnderAccessType1) {
  ASSERT_TRUE(Enter());
  context_.info->SetAuthBuffer("auth-one");
  EXPECT_TRUE(context_.room->EnsureDCInternal());
  EXPECT_EQ(1u, app_.RequestCount());
  context_.Logic()->GetRoomInfo()->SetAccType(1);
  EXPECT_FALSE(context_.room->EnsureDCInternal());
  ASSERT_TRUE(context_.PollUntil([&] { return app_.RequestCount() >= 2; }));
  const HttpRequestRecord redirect = app_.Requests()[1];
  EXPECT_EQ(redirect.fields.at("tlv.14"), "02");
  EXPECT_EQ(redirect.fields.at("tlv.15"), roomtest::Hex("auth-one"));
  // The answer's servers replace the list and the room reconnects to them.
  ASSERT_TRUE(WaitFor("event 1001 0"));
  EXPECT_FALSE(context_.room->IsRedirectNeeded());
}

TEST_F(RoomMoves, ARoomTypeChangeIsRefusedWhilePendingAndOffTheMainThread) {
  context_.server.SetScript(kRoomType, RoomServer::Withhold());
  ASSERT_TRUE(context_.Enter());
  AVScopePtr<roomtest::RecordingCompletion> first, second, offMain;
  first.Attach(new roomtest::RecordingCompletion());
  second.Attach(new roomtest::RecordingCompletion());
  offMain.Attach(new roomtest::RecordingCompletion());
  std::thread([&] { context_.room->ChangeRoomType(2, offMain.get()); }).join();
  EXPECT_EQ("1007 not on the main thread", offMain->Line());
  EXPECT_EQ(0u, context_.CountSubCmd(kRoomType));
  context_.room->ChangeRoomType(2, first.get());
  ASSERT_TRUE(context_.PollUntil([&] { return context_.CountSubCmd(kRoomType) == 1; }));
  context_.room->ChangeRoomType(3, second.get());
  EXPECT_EQ("1001 repetitive operation", second->Line());
  EXPECT_EQ("", first->Line());
  EXPECT_EQ(1u, context_.CountSubCmd(kRoomType));
  // The stand-in's role configuration has no "udt_flag": the change carries type 2 and flag 0.
  std::vector<uint8_t> body;
  for (const auto& p : context_.server.Received())
    if (p.subCmd == kRoomType) body = p.body;
  const unsigned char expected[] = {0x9A, 0x02, 0x04, 0x08, 0x02, 0x10, 0x00};
  EXPECT_EQ(roomtest::Hex(expected, sizeof expected), roomtest::Hex(body.data(), body.size()));
}

}  // namespace
