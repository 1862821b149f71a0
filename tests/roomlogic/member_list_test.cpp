// The member list behind a room logic in the room, fed by the loopback server's member pushes and
// member-list replies: merging in sequence, the 5 s gap, refusals that name the local user, the
// full list, the join order and its first ten, fetch failures, the stopped list, and two clients
// that see each other come and go through the server's own member lists.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/singleton/xp_task_manager.h"
#include "roomlogic/support/room_logic_rig.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_enter_codec.h"
#include "tools/testservice/room/room_member_list.h"
#include "tools/testservice/room/room_members.h"

namespace {

using nskyz::testservice::EncodeMemberPushBody;
using nskyz::testservice::RoomMember;
using nskyz::testservice::RoomMemberChange;
using nskyz::testservice::RoomServer;
using rltest::kSelfTinyId;
using rltest::RoomLogicRig;

constexpr uint16_t kMemberPush = 0x19;
constexpr uint32_t kFetch = 0x0B;
constexpr uint16_t kJoin = 1, kLeave = 2, kUpdate = 3, kDelUser = 4, kDelRoom = 5;

RoomMemberChange Change(uint16_t kind, uint64_t tinyId, uint8_t flag = 0x02) {
  return RoomMemberChange{kind, tinyId, flag, 0};
}

class MemberListTest : public ::testing::Test {
 protected:
  // In the room with the list {self, 11} at update sequence `seq`, taken from a fetch.
  void InRoomWithList(uint32_t seq) {
    ASSERT_TRUE(rig_.CreateWithServer());
    rig_.server.SetScript(kFetch, nskyz::testservice::AnswerMemberFetch(
                                      0, seq, {RoomMember{kSelfTinyId, 0x02, 0}, RoomMember{11, 0x02, 0}}));
    ASSERT_TRUE(rig_.Enter());
    ASSERT_TRUE(rig_.logic->SetFetchAllUserInfoTimer(600000, 0));
    // The position event is the last of the full list's.
    ASSERT_TRUE(rig_.sink->journal.WaitCount("pos self,11", 1));
    EXPECT_EQ(1u, rig_.sink->journal.Count("join 11,self"));
    rig_.server.SetScript(kFetch, RoomServer::Withhold());
    Clear();
  }
  uint32_t PushMembers(uint32_t seq, const std::vector<RoomMemberChange>& changes) {
    return rig_.Push(kMemberPush, EncodeMemberPushBody(seq, changes));
  }
  // The member lines journalled since the last Clear, once the pushes so far were handled.
  std::vector<std::string> Events() {
    EXPECT_TRUE(rig_.Settle());
    std::vector<std::string> lines;
    const std::vector<std::string> all = rig_.sink->journal.Lines();
    for (size_t i = m_mark; i < all.size(); ++i) lines.push_back(all[i]);
    return lines;
  }
  void Clear() { m_mark = rig_.sink->journal.Lines().size(); }
  uint32_t LastFetchSeq() {
    const std::vector<uint8_t> b = rig_.LastOf(kFetch).body;
    return b.size() == 4 ? static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3] : 0xFFFFFFFFu;
  }

  RoomLogicRig rig_;
  size_t m_mark = 0;
};

TEST_F(MemberListTest, PushesMergeInSequenceAndTheLaterOneWaitsForTheGap) {
  InRoomWithList(4);
  PushMembers(5, {Change(kJoin, 12)});
  EXPECT_EQ((std::vector<std::string>{"join 12", "pos self,11,12"}), Events());
  Clear();
  const uint32_t seven = PushMembers(7, {Change(kJoin, 14)});
  EXPECT_TRUE(Events().empty());
  // Waiting pushes are acknowledged.
  EXPECT_EQ(1u, rig_.AcksOf(seven));
  PushMembers(6, {Change(kJoin, 13)});
  EXPECT_EQ((std::vector<std::string>{"join 13", "pos self,11,12,13", "join 14", "pos self,11,12,13,14"}),
            Events());
  EXPECT_EQ(5u, rig_.logic->GetUserCount());
  // A push not above the last sequence is acknowledged and ignored.
  Clear();
  const uint32_t old = PushMembers(6, {Change(kJoin, 15)});
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(1u, rig_.AcksOf(old));
}

TEST_F(MemberListTest, AGapOpenFiveSecondsDropsTheKeptPushesAndFetchesTheList) {
  InRoomWithList(4);
  const size_t fetches = rig_.CountSubCmd(kFetch);
  PushMembers(6, {Change(kJoin, 13)});
  EXPECT_TRUE(Events().empty());
  rig_.Advance(4999);
  ASSERT_TRUE(rig_.Settle());
  EXPECT_EQ(fetches, rig_.CountSubCmd(kFetch));
  // The server has nothing new: the fetch ends, the kept push is gone.
  rig_.server.SetScript(kFetch, nskyz::testservice::AnswerMemberFetch(-15, 4, {}));
  rig_.Advance(1);
  ASSERT_TRUE(rig_.WaitForSubCmd(kFetch, fetches + 1));
  EXPECT_EQ(4u, LastFetchSeq());
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.CountLog("FetchAll OK, No UserInfo Changed") == 1; }));
  PushMembers(5, {Change(kJoin, 12)});
  EXPECT_EQ((std::vector<std::string>{"join 12", "pos self,11,12"}), Events());
}

TEST_F(MemberListTest, PushesKeptAheadOfTheSequenceAreCapped) {
  InRoomWithList(4);
  const size_t cap = CDWKUserInfoMgr::kMaxPendingPushes;
  uint32_t last = 0;
  for (uint32_t i = 0; i < cap + 2; ++i) last = PushMembers(10 + i, {Change(kJoin, 100 + i)});
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(2, rig_.CountLog("pushes wait already"));
  // The pushes not kept are acknowledged all the same: the fetch after the gap brings them.
  EXPECT_EQ(1u, rig_.AcksOf(last));
}

TEST_F(MemberListTest, APushRemovingTheLocalUserIsRefusedAndNotAcknowledged) {
  struct Case {
    uint16_t kind;
    const char* refused;
  } cases[] = {{kDelRoom, "refused 0x5 -10"}, {kDelUser, "refused 0x4 -11"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    RoomLogicRig rig;
    ASSERT_TRUE(rig.CreateWithServer());
    ASSERT_TRUE(rig.Enter());
    const uint32_t seq =
        rig.Push(kMemberPush, EncodeMemberPushBody(1, {Change(kJoin, 12), Change(c.kind, kSelfTinyId)}));
    ASSERT_TRUE(rig.Settle());
    EXPECT_EQ(1u, rig.sink->journal.Count(c.refused));
    EXPECT_EQ(0u, rig.AcksOf(seq));
    EXPECT_EQ(0u, rig.logic->GetUserCount());
  }
}

TEST_F(MemberListTest, LeavingKeepsTheLocalUserAndAnUpdateAddsAMissingMemberAtTheEnd) {
  InRoomWithList(4);
  PushMembers(5, {Change(kLeave, kSelfTinyId), Change(kLeave, 11)});
  EXPECT_EQ((std::vector<std::string>{"delete 11", "pos self"}), Events());
  tagDWKUserInfo* self = nullptr;
  ASSERT_TRUE(rig_.logic->QueryUserInfo(kSelfTinyId, &self));
  self->Release();
  Clear();
  const int asserts = rig_.CountLog("AV_ASSERT_NO_MESSAGE");
  PushMembers(6, {Change(kJoin, 12), Change(kUpdate, 99, 0x01)});
  EXPECT_EQ((std::vector<std::string>{"join 12,99", "pos self,12,99"}), Events());
  EXPECT_EQ(asserts + 1, rig_.CountLog("AV_ASSERT_NO_MESSAGE"));
  // An update of a member present moves it to the end of the join order.
  Clear();
  PushMembers(7, {Change(kUpdate, 12, 0x12)});
  EXPECT_EQ((std::vector<std::string>{"update 12", "pos self,99,12"}), Events());
}

TEST_F(MemberListTest, AnEqualFullListRaisesNothingAndAReorderedOneOnlyPositions) {
  InRoomWithList(4);
  rig_.logic->ResetAllUserInfo({tagUserInfo{kSelfTinyId, 0x02, 0, 0, 0}, tagUserInfo{11, 0x02, 0, 0, 0}});
  EXPECT_TRUE(Events().empty());
  rig_.logic->ResetAllUserInfo({tagUserInfo{11, 0x02, 0, 0, 0}, tagUserInfo{kSelfTinyId, 0x02, 0, 0, 0}});
  EXPECT_EQ((std::vector<std::string>{"pos 11,self"}), Events());
  // A full list without the local user changes nothing.
  Clear();
  rig_.logic->ResetAllUserInfo({tagUserInfo{11, 0x02, 0, 0, 0}});
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(2u, rig_.logic->GetUserCount());
  EXPECT_EQ(1, rig_.CountLog("SelfUin is not found in CDWKUserInfoMgr::InternalResetAll()"));
}

TEST_F(MemberListTest, ElevenJoinsGiveTheFirstTenPositions) {
  InRoomWithList(4);
  for (uint32_t i = 0; i < 11; ++i) PushMembers(5 + i, {Change(kJoin, 100 + i)});
  const std::vector<std::string> events = Events();
  ASSERT_EQ(22u, events.size());
  EXPECT_EQ("pos self,11,100,101,102,103,104,105,106,107", events.back());
  EXPECT_EQ("join 110", events[20]);
  EXPECT_EQ(13u, rig_.logic->GetUserCount());
}

TEST_F(MemberListTest, ThreeFetchTimeOutsInARowClearTheList) {
  InRoomWithList(4);
  for (int failure = 1; failure <= 3; ++failure) {
    SCOPED_TRACE(failure);
    const size_t before = rig_.CountSubCmd(kFetch);
    if (failure == 1) {
      ASSERT_TRUE(rig_.logic->SetFetchAllUserInfoTimer(600000, 3));
    } else {
      // The next fetch starts once the last one has timed out.
      ASSERT_TRUE(rig_.PollUntil([&] { return rig_.logic->FetchAllUserInfo(); }));
    }
    // The withheld fetch is sent three times, a second apart, then times out.
    for (size_t tryCount = 1; tryCount <= 3; ++tryCount) {
      ASSERT_TRUE(rig_.WaitForSubCmd(kFetch, before + tryCount));
      rig_.Advance(1000);
    }
    if (failure < 3) {
      EXPECT_EQ(2u, rig_.logic->GetUserCount());
    }
  }
  ASSERT_TRUE(rig_.sink->journal.WaitCount("pos null", 1));
  EXPECT_EQ(0u, rig_.logic->GetUserCount());
  EXPECT_EQ(1u, rig_.sink->journal.Count("delete 11,self"));
}

TEST_F(MemberListTest, AStoppedListRefusesPushesAndFetches) {
  InRoomWithList(4);
  ASSERT_TRUE(rig_.logic->SetFetchAllUserInfoTimer(0, 0));
  nskyz::av::CXPTaskShared worker(nskyz::av::XPTaskManager::kDefault);
  ASSERT_TRUE(kyz_test::FlushTask(worker.GetTask()));
  const uint32_t seq = PushMembers(5, {Change(kJoin, 12)});
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(0u, rig_.AcksOf(seq));
  EXPECT_FALSE(rig_.logic->FetchAllUserInfo());
}

TEST_F(MemberListTest, TheFetchCompletesOnTheNetworkTask) {
  InRoomWithList(4);
  // The join of the fetched list was raised inside the fetch's completion.
  EXPECT_NE(std::this_thread::get_id(), rig_.sink->JoinThread());
  EXPECT_EQ(0u, LastFetchSeq());
}

TEST(MemberServerTest, TwoClientsSeeEachOtherComeAndGo) {
  RoomLogicRig first;
  nskyz::testservice::RoomMembers members(first.server);
  // The server's scripts use the member lists: the server stops before they go.
  struct StopServer {
    RoomServer& server;
    ~StopServer() { server.Stop(); }
  } stop{first.server};
  nskyz::testservice::RoomEnterAnswer answer = nskyz::testservice::MinimalEnterAnswer();
  members.Install(answer);
  ASSERT_TRUE(first.server.Start());
  ASSERT_TRUE(first.Create({rltest::Loopback(first.server.TcpPort())}));
  ASSERT_TRUE(first.Enter());
  ASSERT_TRUE(first.logic->SetFetchAllUserInfoTimer(600000, 0));
  ASSERT_TRUE(first.sink->journal.WaitCount("join self", 1));

  // The second client: its own session and tiny id, the same server and room.
  AVScopePtr<rltest::FakeSession> secondSession;
  secondSession.Attach(new rltest::FakeSession(77));
  auto secondSink = rltest::New<rltest::RecordingRoomSink>();
  auto secondRequest = rltest::New<rltest::RequestRecorder>();
  AVScopePtr<CDWKRoomLogic> second;
  second.Attach(new CDWKRoomLogic());
  second->SetTickSource(kyz_test::SharedTaskClock().Source());
  tagRoomSvrInfo server = rltest::Loopback(first.server.TcpPort());
  const uint8_t sig[] = {1};
  ASSERT_TRUE(second->Create(rltest::kRoomId, &server, 1, sig, 1, secondSession->Proxy(), secondSink.get()));
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  second->SetRoomState(EDWKROOM_REQUESTING);
  ASSERT_TRUE(second->Request(option.Get(), secondRequest.get(), 0, 1));
  ASSERT_TRUE(first.PollUntil([&] { return second->GetRoomState() == EDWKROOM_IN_ROOM; }));
  ASSERT_TRUE(second->SetFetchAllUserInfoTimer(600000, 0));

  ASSERT_TRUE(first.sink->journal.WaitCount("join 77", 1));
  // The second's fetched list names the first (the tiny id the journal calls "self").
  EXPECT_TRUE(secondSink->journal.WaitCount("join 77,self", 1));
  EXPECT_EQ(2u, first.logic->GetUserCount());
  EXPECT_EQ(2u, members.Seq(rltest::kRoomId));

  ASSERT_TRUE(second->Quit(QUIT_REASON_NORMAL, nullptr));
  ASSERT_TRUE(first.sink->journal.WaitCount("delete 77", 1));
  EXPECT_EQ(1u, first.logic->GetUserCount());
  ASSERT_TRUE(first.PollUntil([&] { return second->GetRoomState() == EDWKROOM_NONE; }));
  second->Destroy();
  AVWeakPtr<CDWKRoomLogic> weak = second->GetWeakPtr<CDWKRoomLogic>();
  second.reset();
  ASSERT_TRUE(first.PollUntil([&] {
    AVScopePtr<CDWKRoomLogic> alive;
    return !weak.GetScopePtr(alive);
  }));
}

}  // namespace
