// The room type the server grants or pushes, through the role change it starts (the ability change
// 0x1B9 to the loopback room server) and the events it raises; the redirect of a broken connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room/support/stand_in_context.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_enter_codec.h"

namespace {

using nskyz::testservice::RoomServer;
using roomtest::StandInContext;

constexpr uint32_t kChangeAbility = 0x1B9;

// RoomLines is read at once here, so a test that expects lines from asynchronous work calls
// WaitLines or Settle first.
std::vector<std::string> Lines(StandInContext& context) { return context.RoomLines(); }
bool WaitLines(StandInContext& context, size_t n) { return context.WaitRoomLines(n); }

// Scripts the reply to the role change. The body is the same for success and failure, so the
// result code alone decides how the change ends: 0 lets it succeed, -3 makes it fail.
void AnswerAbility(StandInContext& context, int32_t result) {
  context.server.SetScript(
      kChangeAbility,
      RoomServer::AnswerGeneric(result, nskyz::testservice::EncodeChangeAbilityReplyBody(false, {}, {})));
}

TEST(RoomType, AGrantedTypeChangesTheRoleBeforeTheEnterCompletes) {
  StandInContext context;
  nskyz::testservice::RoomEnterAnswer answer = nskyz::testservice::MinimalEnterAnswer();
  answer.roomType = 2;
  context.server.SetScript(0x109, RoomServer::AnswerEnter(answer));
  AnswerAbility(context, 0);
  ASSERT_TRUE(context.Make(1));
  context.EnterRoom();
  // The enter completion and event 400 both arrive asynchronously, so the test waits for two lines
  // before it compares their order.
  ASSERT_TRUE(WaitLines(context, 2));
  EXPECT_EQ((std::vector<std::string>{"enter 0 ", "event 400 1 type 2"}), context.delegate->calls.Lines());
  // One request shows that the granted type started a single role change, although the type then
  // appears in both the info record and the room.
  EXPECT_EQ(1u, context.CountSubCmd(kChangeAbility));
  EXPECT_EQ((std::vector<int>{2, 2}), context.filledAbility);
  EXPECT_EQ(2, context.info->GetRoomType());
  EXPECT_EQ(2, context.room->GetRoomType());
}

// The server accepts the enter but refuses the role change. The delegate then gets code 1 with
// "unknown error" instead of the server's -3, and event 400 still names the granted type 2.
TEST(RoomType, ADeferredEnterWhoseRoleChangeFailedCompletesWithTheFailure) {
  StandInContext context;
  nskyz::testservice::RoomEnterAnswer answer = nskyz::testservice::MinimalEnterAnswer();
  answer.roomType = 2;
  context.server.SetScript(0x109, RoomServer::AnswerEnter(answer));
  AnswerAbility(context, -3);
  ASSERT_TRUE(context.Make(1));
  context.EnterRoom();
  ASSERT_TRUE(WaitLines(context, 2));
  EXPECT_EQ((std::vector<std::string>{"enter 1 unknown error", "event 400 1 type 2"}),
            context.delegate->calls.Lines());
  // The session keeps the type it entered with.
  EXPECT_EQ(1, context.room->GetRoomType());
}

TEST(RoomType, APushedTypeOfZeroChangesNothing) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  context.fanOut->RoomLogic_OnRoomTypeChanged(1, 0);
  // The test expects no event, so there is no line to wait for. Settling first gives a wrongly
  // raised event the chance to show up.
  context.Settle();
  EXPECT_EQ((std::vector<std::string>{"enter 0 "}), Lines(context));
  EXPECT_EQ(1, context.info->GetRoomType());
}

// One push of type 3 raises two events: 400 with 2 when the type is announced, then 400 with 3
// once the role change has been answered.
TEST(RoomType, APushedTypeIsAnnouncedThenAppliedAfterTheRoleChange) {
  StandInContext context;
  AnswerAbility(context, 0);
  ASSERT_TRUE(context.Enter());
  context.fanOut->RoomLogic_OnRoomTypeChanged(1, 3);
  ASSERT_TRUE(WaitLines(context, 3));
  EXPECT_EQ((std::vector<std::string>{"enter 0 ", "event 400 2 type 3", "event 400 3 type 3"}),
            Lines(context));
  EXPECT_EQ(3, context.room->GetRoomType());
  EXPECT_EQ(context.session->GetTarnRoleType(), context.room->GetRoleType());
}

TEST(RoomType, ASecondRoleChangeWhileOneIsPendingIsRepetitive) {
  StandInContext context;
  // Without an answer the first change stays pending, which is the state the second call has to
  // meet.
  context.server.SetScript(kChangeAbility, RoomServer::Withhold());
  ASSERT_TRUE(context.Enter());
  AVScopePtr<roomtest::RecordingCompletion> first, second;
  first.Attach(new roomtest::RecordingCompletion());
  second.Attach(new roomtest::RecordingCompletion());
  context.room->ChangeRoleByRoomType(3, first.get());
  context.room->ChangeRoleByRoomType(3, second.get());
  EXPECT_EQ("1001 repetitive operation", second->Line());
  // The refusal must reach the second completion alone. An empty line shows that the first one is
  // still waiting.
  EXPECT_EQ("", first->Line());
  // A redirect answers the pending change instead of dropping it.
  context.room->AVRoomIPRedirectInternal(false);
  EXPECT_EQ("65536 unknown error", first->Line());
  EXPECT_EQ("event 1000 0", Lines(context).back());
}

}  // namespace
