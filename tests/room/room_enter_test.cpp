// The room object enters and leaves a room of the loopback room server through its session, with
// the stand-in context: the completion and its codes for each reply, the exit completions, and
// nothing after Destroy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "room/support/room_test_env.h"
#include "room/support/stand_in_context.h"
#include "signalling/enter/cs0x109_0x10a.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_enter_codec.h"

namespace {

using nskyz::av::AV_ERR_REPETITIVE_OPERATION;
using nskyz::testservice::MinimalEnterAnswer;
using nskyz::testservice::RoomServer;
using roomtest::StandInContext;

// Sub-commands as they appear in the server's received packets, used to find and count the enter
// and quit requests.
constexpr uint32_t kEnter = 0x109;
constexpr uint32_t kQuit = 0x11;

std::vector<std::string> Lines(StandInContext& context) { return context.RoomLines(); }
// Tests assert on this before they read Lines(context)[0], because indexing an empty vector would
// be undefined behaviour.
bool WaitLines(StandInContext& context, size_t n) { return context.WaitRoomLines(n); }

// The enter's two timing nodes: request sent, reply taken.
std::vector<int> EnterNodes() {
  std::vector<int> out;
  // Keeps the recorded order and leaves out other nodes, so a comparison also checks that the
  // request came before the reply.
  for (int node : roomtest::Reports().Nodes())
    if (node == 10900 || node == 11000) out.push_back(node);
  return out;
}

TEST(RoomEnter, AnAcceptedEnterCompletesWithZeroAfterTheEngineBarrier) {
  // The report store is shared by the tests of this process, so the nodes of an earlier enter
  // would otherwise be counted here.
  roomtest::Reports().Clear();
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  EXPECT_EQ((std::vector<int>{10900, 11000}), EnterNodes());
  // The space after the 0 stays because the text that follows it is empty.
  EXPECT_EQ((std::vector<std::string>{"enter 0 "}), Lines(context));
  EXPECT_EQ(1001u, context.room->GetRoomId());
  EXPECT_TRUE(context.info->IsConnected());
  EXPECT_EQ(0u, context.info->GetConnectErrorCode());
  EXPECT_EQ(1u, context.CountSubCmd(kEnter));
  EXPECT_EQ(1, context.room->GetRoomType());
  EXPECT_EQ(1, context.CountLog("OnRequestCallback: OK! relation_id = room-one"));
}

TEST(RoomEnter, ARefusedEnterClosesTheSessionAndCompletesWith10005) {
  StandInContext context;
  // The server's own code, -101, does not reach the host as the result; the completion carries
  // 10005.
  context.server.SetScript(kEnter, RoomServer::AnswerEnter(MinimalEnterAnswer(), -101));
  ASSERT_TRUE(context.Make());
  context.EnterRoom();
  ASSERT_TRUE(WaitLines(context, 1));
  const std::string line = Lines(context)[0];
  // A find result of 0 means that the line starts with the code; the text after it is left open.
  EXPECT_EQ(0u, line.find("enter 10005 ")) << line;
  EXPECT_FALSE(context.info->IsConnected());
  // The recorded connect error tells the two failures apart: 3 for a refusal, 4 for a time-out.
  EXPECT_EQ(3u, context.info->GetConnectErrorCode());
  // Polled, as the session may still be closing when the completion arrives.
  EXPECT_TRUE(context.PollUntil([&] { return !context.Logic(); }));
}

TEST(RoomEnter, AServerThatNeverAnswersEndsInARequestTimeout) {
  StandInContext context;
  // A closed connection ends in the same time-out code as a silent server, here without moving the
  // clock.
  context.server.SetScript(kEnter, RoomServer::CloseConnection());
  ASSERT_TRUE(context.Make());
  context.EnterRoom();
  ASSERT_TRUE(WaitLines(context, 1));
  EXPECT_EQ("enter 1005 request timeout", Lines(context)[0]);
  EXPECT_EQ(4u, context.info->GetConnectErrorCode());
}

TEST(RoomEnter, ASilentServerEndsInARequestTimeoutOnTheMovedClock) {
  StandInContext context;
  context.server.SetScript(kEnter, RoomServer::Withhold());
  ASSERT_TRUE(context.Make());
  context.EnterRoom();
  ASSERT_TRUE(context.PollUntil([&] { return context.CountSubCmd(kEnter) >= 1; }));
  roomtest::Settle();
  // One unanswered try is not yet a failure.
  EXPECT_TRUE(Lines(context).empty());
  // The request's resends and its time-out run on the worker clock, and the network task stamps
  // each try when it sends it: every move of the clock waits for the try it is due to bring, so
  // the clock never runs ahead of a loaded network task.
  using Cs0x109_0x10A::kResendIntervalMs;
  using Cs0x109_0x10A::kTryCount;
  // EnterRoom made the first try, so the loop brings tries 2 to kTryCount. With three tries, for
  // example, it would run twice, and the move after it would be the one that ends the request.
  for (size_t sent = 1; sent < kTryCount; ++sent) {
    roomtest::Advance(kResendIntervalMs);
    ASSERT_TRUE(context.PollUntil([&] { return context.CountSubCmd(kEnter) > sent; })) << "try " << sent + 1;
    EXPECT_TRUE(Lines(context).empty()) << "not before the last try";
  }
  // This move brings no further try: it lets the last one expire, and the count below stays at
  // kTryCount.
  roomtest::Advance(kResendIntervalMs);
  ASSERT_TRUE(WaitLines(context, 1));
  EXPECT_EQ(kTryCount, context.CountSubCmd(kEnter));
  EXPECT_EQ((std::vector<std::string>{"enter 1005 request timeout"}), Lines(context));
  EXPECT_EQ(4u, context.info->GetConnectErrorCode());
  EXPECT_TRUE(context.PollUntil([&] { return !context.Logic(); }));
}

// The reply's outcome as the room-request adapter delivers it, on a made room object.
struct ReplyCase {
  int result;      // EDWKCALLBACK_RESULT
  int returnCode;  // -1: no reply record
  std::string message;
  std::string expected;
  uint32_t connectError;
};

class RoomEnterReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(RoomEnterReply, EachOutcomeReachesTheDelegateOnce) {
  const ReplyCase& c = GetParam();
  StandInContext context;
  ASSERT_TRUE(context.Make());
  // Marks an enter as under way. In states 0 and 3 the same callback is dropped, as a later test
  // shows.
  context.roomState = 1;
  AVScopePtr<tagCsCmdDataReply> reply;
  // Only -1 leaves the reply null, so -1 itself cannot be tested as a code from the server.
  if (c.returnCode >= 0 || c.returnCode < -1) {
    reply.Attach(new tagCsCmdDataReply(0x10A));
    reply->dwResult = static_cast<uint32_t>(c.returnCode);
    reply->strErrMsg = c.message.c_str();
  }
  context.room->OnRoomRequestCallback(static_cast<EDWKCALLBACK_RESULT>(c.result), reply.get(), 1001, false, 0,
                                      1);
  ASSERT_TRUE(WaitLines(context, 1));
  EXPECT_EQ((std::vector<std::string>{c.expected}), Lines(context));
  EXPECT_EQ(c.connectError, context.info->GetConnectErrorCode());
}

// Success without a record counts the same as a record with code 0. Result -1 gives 10005, while
// -2 and the unlisted 7 both end as a time-out, so an unknown result falls to the time-out side.
INSTANTIATE_TEST_SUITE_P(
    Table, RoomEnterReply,
    ::testing::Values(ReplyCase{0, -1, "", "enter 0 ", 0}, ReplyCase{0, 0, "", "enter 0 ", 0},
                      ReplyCase{-1, -1, "",
                                "enter 10005 connect room server response error, mostly arguments wrong.", 3},
                      ReplyCase{-2, -1, "", "enter 1005 request timeout", 4},
                      ReplyCase{7, -1, "", "enter 1005 request timeout", 4}));

TEST(RoomEnter, AMappedRefusalCarriesTheServerTextAndTheCommand) {
  StandInContext context;
  ASSERT_TRUE(context.Make());
  context.roomState = 1;
  AVScopePtr<tagCsCmdDataReply> reply;
  reply.Attach(new tagCsCmdDataReply(0x10A));
  // The field is unsigned, so -5 is stored as 4294967291 and has to be read back as signed.
  reply->dwResult = static_cast<uint32_t>(-5);
  reply->strErrMsg = "no such room";
  // The callback reports success because a reply did arrive; the code inside the reply is what
  // makes the enter fail.
  context.room->OnRoomRequestCallback(EDWKCALLBACK_SUCCESS, reply.get(), 0, false, 0, 1);
  ASSERT_TRUE(WaitLines(context, 1));
  const std::string line = Lines(context)[0];
  EXPECT_EQ(0u, line.find("enter 10005 ")) << line;
  EXPECT_NE(std::string::npos, line.find("(0x109_0x10A)")) << line;
  EXPECT_NE(std::string::npos, line.find("no such room")) << line;
}

TEST(RoomEnter, AReplyWhileExitingOrWithoutAnEnterIsDropped) {
  for (int state : {0, 3}) {
    StandInContext context;
    ASSERT_TRUE(context.Make());
    context.roomState = state;
    context.room->OnRoomRequestCallback(EDWKCALLBACK_TIMEOUT, nullptr, 0, false, 0, 1);
    // There is no line to wait for, so pending work is run to its end before the list is checked
    // for being empty.
    context.Settle();
    EXPECT_TRUE(Lines(context).empty()) << state;
    EXPECT_EQ(0u, context.info->GetConnectErrorCode()) << state;
  }
}

TEST(RoomEnter, AnAacCodecWithoutItsPlugInCompletesWith7014) {
  StandInContext context;
  // Keyed by room type, and the room here has type 1. It is set before Make so that the room finds
  // it when it enters.
  context.codecByRoomType[1] = 4106;
  ASSERT_TRUE(context.Make());
  context.EnterRoom();
  ASSERT_TRUE(WaitLines(context, 1));
  EXPECT_EQ("enter 7014 fail to use AAC Codec due to libkyzfdkaac library load failure", Lines(context)[0]);
  // The session stays in the room.
  ASSERT_TRUE(context.Logic());
  // Unlike a refused enter, this failure concerns only the codec, so the session is not closed.
  EXPECT_EQ(EDWKROOM_IN_ROOM, context.Logic()->GetRoomState());
}

TEST(RoomEnter, EnterWhileTheRoomLogicIsBusyAnswersAtOnce) {
  const std::pair<EDWKROOM_STATE, std::string> cases[] = {
      {EDWKROOM_QUITTING, "enter 1002 exclusive operation"},
      {EDWKROOM_IN_ROOM, "enter 1003 just in the state"},
      {EDWKROOM_REQUESTING, "enter 1001 repetitive operation"}};
  for (const auto& c : cases) {
    StandInContext context;
    ASSERT_TRUE(context.Enter());
    // The state is forced only for the one call and then put back, so the context ends with the
    // state its session really has.
    const EDWKROOM_STATE before = context.Logic()->GetRoomState();
    context.Logic()->SetRoomState(c.first);
    context.room->EnterRoom();
    // The first line is the completed enter from context.Enter(), so the answer to the second call
    // is line two.
    ASSERT_TRUE(WaitLines(context, 2));
    EXPECT_EQ(c.second, Lines(context).back());
    context.Logic()->SetRoomState(before);
  }
}

TEST(RoomExit, ExitZeroCompletesTheExitAndQuitsTheRoom) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  EXPECT_EQ(0, context.room->ExitRoom(0));
  // Read without waiting: the exit is reported before ExitRoom returns. The quit request travels
  // to the server, so that one is waited for.
  EXPECT_EQ("exit", Lines(context).back());
  EXPECT_EQ(0u, context.info->GetExitResult());
  EXPECT_TRUE(context.server.WaitFor([](const std::vector<nskyz::testservice::RoomPacket>& packets,
                                        const std::vector<nskyz::testservice::RoomPeerEvent>&) {
    for (const auto& p : packets)
      if (p.subCmd == kQuit) return true;
    return false;
  }));
}

TEST(RoomExit, ALostRoomIsReportedAsADisconnectWithItsText) {
  const std::pair<int, std::string> cases[] = {
      {10007, "disconnect 10007 room dissolved because of overuse"},
      {10003, "disconnect 10003 server response error"},
      {1005, "disconnect 1005 waiting timeout, please check your network"},
      {42, "disconnect 42 unknown error"}};
  for (const auto& c : cases) {
    StandInContext context;
    ASSERT_TRUE(context.Enter());
    // A reason other than 0 is reported as a disconnect in place of the plain exit, yet the call
    // itself still returns 0.
    EXPECT_EQ(0, context.room->ExitRoom(c.first));
    EXPECT_EQ(c.second, Lines(context).back());
    // The stored exit result is coarser than the reason: 1005 gives 1, the unknown 42 gives 0, and
    // both 10007 and 10003 give 2.
    EXPECT_EQ(c.first == 1005 ? 1u : (c.first == 42 ? 0u : 2u), context.info->GetExitResult());
  }
}

TEST(RoomExit, ExitWhileQuittingAnswers1001AndReportsNothing) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  context.Logic()->SetRoomState(EDWKROOM_QUITTING);
  EXPECT_EQ(AV_ERR_REPETITIVE_OPERATION, context.room->ExitRoom(0));
  // The only line is still the one from entering; the refusal is told through the return value
  // alone.
  EXPECT_EQ((std::vector<std::string>{"enter 0 "}), Lines(context));
  context.Logic()->SetRoomState(EDWKROOM_IN_ROOM);
}

TEST(RoomLife, AfterDestroyNoNotificationReachesAHandler) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  EXPECT_TRUE(context.room->IsInited());
  context.room->Destroy();
  EXPECT_FALSE(context.room->IsInited());
  EXPECT_EQ(1, context.clears);
  // Tried both ways, through the fan-out and straight on the room, so neither path may still lead
  // to the delegate.
  context.fanOut->RoomLogic_OnRoomUserUpdate(3, 1, 0);
  context.fanOut->RoomLogic_OnConnectResume();
  context.room->RoomLogic_OnRoomUserUpdate(3, 1, 0);
  // A notification posted to a task would show up late, so the queues are run out before the lines
  // are compared.
  context.Settle();
  EXPECT_EQ((std::vector<std::string>{"enter 0 "}), Lines(context));
}

}  // namespace
