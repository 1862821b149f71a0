// Entering and leaving a room through the context facade on the loopback service, with the real
// session, room object and engine behind the context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/support/context_room_env.h"
#include "room/multi/av_room_operator_manager.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::PollMarked;
using ctxtest::RecordingDelegate;
using nskyz::av::IMManager;

constexpr uint32_t kQuit = 0x11;

class ContextRoom : public ::testing::Test {
 protected:
  ContextRoom() { delegate_.Attach(new RecordingDelegate()); }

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
  ASSERT_TRUE(PollMarked([&] { return Has("endpoints 1 178"); })) << ::testing::PrintToString(delegate_->Lines());
  env_.Members().Cue(env_.ServerRoomId(), {{2, 0xB2, 0, 0}});
  ASSERT_TRUE(PollMarked([&] { return Has("endpoints 2 178"); })) << ::testing::PrintToString(delegate_->Lines());
  std::vector<std::string> members;
  for (const RecordingDelegate::Call& c : delegate_->Calls()) {
    if (c.what.rfind("endpoints", 0) != 0) continue;
    members.push_back(c.what);
    EXPECT_TRUE(c.onMain && c.inPoll) << c.what;
  }
  EXPECT_EQ(members, (std::vector<std::string>{"endpoints 1 1234567", "endpoints 11 1234567", "endpoints 1 178",
                                               "endpoints 11 178", "endpoints 12 178", "endpoints 2 178"}));

  const size_t before = delegate_->Count();
  EXPECT_EQ(env_.Facade()->ExitRoom(), 0);
  EXPECT_EQ(env_.Context()->GetRoomState(), 3);
  ASSERT_TRUE(env_.WaitCalls(delegate_.get(), before + 1));
  ASSERT_TRUE(PollMarked([&] { return delegate_->Lines().back() == "exit"; }));
  EXPECT_TRUE(delegate_->Calls().back().inPoll);
  EXPECT_TRUE(PollMarked([&] { return env_.Received(kQuit) >= 1; })) << "the server sees the quit";
  EXPECT_EQ(env_.Received(kQuit), 1u);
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

}  // namespace
