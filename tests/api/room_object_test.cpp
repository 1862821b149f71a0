#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "api/support/host_test_env.h"
#include "api/zkw_room_multi_imp.h"
#include "context/av_context_proxy.h"
#include "foundation/result/av_result_codes.h"

namespace {

using hosttest::Event;
using hosttest::HostTestEnv;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_REPETITIVE_OPERATION;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;

using Rows = char[12][128];

TEST(RoomObject, RouteRowsReachTheFacadeInReverseAndComeBackCappedByTheCount) {
  Rows rows = {};
  std::strcpy(rows[0], "A");
  std::strcpy(rows[1], "B");
  std::strcpy(rows[2], "C");
  EXPECT_EQ(ZKWRoomMultiImp::RowsToList(rows, 3), (std::list<std::string>{"C", "B", "A"}));
  EXPECT_TRUE(ZKWRoomMultiImp::RowsToList(rows, 0).empty());
  EXPECT_TRUE(ZKWRoomMultiImp::RowsToList(nullptr, 3).empty());
  std::memset(rows[3], 'x', sizeof rows[3]);  // no NUL: read no further than the row
  EXPECT_EQ(ZKWRoomMultiImp::RowsToList(rows, 4).front(), std::string(128, 'x'));

  Rows out;
  std::memset(out, '#', sizeof out);
  const std::list<std::string> five = {"u1", "u2", "u3", "u4", "u5"};
  EXPECT_EQ(ZKWRoomMultiImp::ListToRows(five, out, 2), 5);
  EXPECT_STREQ(out[0], "u1");
  EXPECT_STREQ(out[1], "u2");
  EXPECT_EQ(out[2][0], '#') << "rows past the count on entry stay untouched";

  std::memset(out, '#', sizeof out);
  const std::list<std::string> withLong = {"u1", std::string(128, 'L'), "u3"};
  EXPECT_EQ(ZKWRoomMultiImp::ListToRows(withLong, out, 3), 3);
  EXPECT_STREQ(out[0], "u1");
  EXPECT_EQ(out[1][0], '#') << "a 128-character id leaves its row untouched";
  EXPECT_STREQ(out[2], "u3");

  std::list<std::string> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back("m" + std::to_string(i));
  EXPECT_EQ(ZKWRoomMultiImp::ListToRows(eleven, out, 12), 10);
}

TEST(RoomObject, OutsideARoomTheRoomAnswersNothingAndTheTypeChangeFailsInALaterPoll) {
  HostTestEnv env;
  ASSERT_EQ(env.Context()->Init("1400", "12345"), 0);
  ASSERT_TRUE(
      kyz_test::PollMarked([] { return nskyz::av::AVContextProxy::CreateInstance()->GetState() == 2; }));
  env.Delegate().Take();
  IZKWRoom* room = env.Context()->GetRoom();

  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(room->GetRoomID(buffer, 16), 0);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(room->GetRoomID(nullptr, 16), 0);
  EXPECT_STREQ(room->GetQualityTips(), "");
  EXPECT_EQ(room->GetRoomType(), 0);
  Rows rows = {};
  int count = 2;
  EXPECT_EQ(room->GetCurrentSendAudioRoute(rows, &count), 0);
  EXPECT_EQ(count, 0);
  count = 2;
  EXPECT_EQ(room->GetCurrentRecvAudioRoute(nullptr, &count), 0);
  EXPECT_EQ(count, 0);

  EXPECT_EQ(room->ChangeRoomType(IZKW_ROOM_TYPE_STANDARD), 0);
  EXPECT_EQ(env.Delegate().Count(), 0u) << "not inside the call";
  ASSERT_TRUE(kyz_test::PollMarked([&] { return env.Delegate().Count() == 1; }));
  const std::vector<Event> events = env.Delegate().Take();
  EXPECT_EQ(events, (std::vector<Event>{
                        {21, "{\"error_info\":\"room not exist\",\"result\":1201,\"sub_event_type\":4}\n"}}));
  EXPECT_TRUE(events[0].onMain && events[0].inPoll);

  env.Context()->SetZKWDelegate(nullptr);
  EXPECT_EQ(room->ChangeRoomType(IZKW_ROOM_TYPE_STANDARD), 0);
  kyz_test::PollAll();
  env.Context()->SetZKWDelegate(&env.Delegate());
  EXPECT_EQ(env.Delegate().Count(), 0u) << "no delegate: the completion is dropped";
}

TEST(RoomObject, TheRoomManagerRefusesTheOwnIdFirstAndAnyoneOutsideARoom) {
  HostTestEnv env;
  ASSERT_EQ(env.Context()->Init("1400", "12345"), 0);
  IZKWRoomManager* manager = env.Context()->GetRoomManager();
  EXPECT_EQ(manager->EnableMic(false, "12345"), AV_ERR_INVALID_ARGUMENT)
      << "the own id, before the room check";
  EXPECT_EQ(manager->GetSpeakerState("12345"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(manager->EnableMic(false, nullptr), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(manager->EnableMic(false, "67890"), AV_ERR_ROOM_NOT_EXIST);
  EXPECT_EQ(manager->EnableMic(true, "ALL"), AV_ERR_ROOM_NOT_EXIST)
      << "the room check comes before the ALL check";
  EXPECT_EQ(manager->ForbidUserOperation(true, "67890"), AV_ERR_ROOM_NOT_EXIST);
  EXPECT_GE(env.CountContaining("can not send Room Manager message to self"), 2);
}

TEST(RoomObject, VolumeTrackingReportsAtOnceThenOncePerPeriodOnTheMovedClock) {
  HostTestEnv env;
  ASSERT_EQ(env.Context()->Init("1400", "12345"), 0);
  IZKWAudioCtrl* audio = env.Context()->GetAudioCtrl();
  EXPECT_EQ(audio->TrackingVolume(0.0f), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(audio->TrackingVolume(-1.0f), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(env.Delegate().Count(), 0u);

  EXPECT_EQ(audio->TrackingVolume(0.5f), 0);
  EXPECT_EQ(env.Delegate().Take(), (std::vector<Event>{{1020, ""}}))
      << "one report inside the call, empty outside a room";
  EXPECT_EQ(audio->TrackingVolume(1.0f), AV_ERR_REPETITIVE_OPERATION);

  auto advance = [&](uint64_t ms) {
    kyz_test::SharedTaskClock().Advance(ms);
    kyz_test::FlushWorker();
    kyz_test::PollAll();
  };
  advance(499);
  EXPECT_EQ(env.Delegate().Count(), 0u);
  advance(1);
  EXPECT_EQ(env.Delegate().Take(), (std::vector<Event>{{1020, ""}}));
  advance(500);
  EXPECT_EQ(env.Delegate().Take(), (std::vector<Event>{{1020, ""}})) << "the first period stays";

  EXPECT_EQ(audio->StopTrackingVolume(), 0);
  advance(1000);
  EXPECT_EQ(env.Delegate().Count(), 0u);
  EXPECT_EQ(audio->StopTrackingVolume(), 0);
}

}  // namespace
