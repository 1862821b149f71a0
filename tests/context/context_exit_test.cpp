// Leaving a room: ExitRoom's codes, a room lost while entered, and Stop with a room still entered
// (the exit waited for, or released after the wait's bound on the context's clock).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "context/support/context_room_env.h"
#include "foundation/context/av_context_info.h"
#include "foundation/result/av_result_codes.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_moves.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::PollMarked;
using ctxtest::RecordingDelegate;
using nskyz::av::AV_ERR_HAS_IN_THE_STATE;
using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
using nskyz::av::AV_ERR_REPETITIVE_OPERATION;

class ContextExit : public ::testing::Test {
 protected:
  ContextExit() { host_.Attach(new RecordingDelegate()); }
  nskyz::av::AVContextImpl* Ctx() { return env_.Context(); }

  ContextRoomEnv env_;
  AVScopePtr<RecordingDelegate> host_;
};

TEST_F(ContextExit, ExitRoomAnswersWithTheStatesCodes) {
  EXPECT_EQ(Ctx()->ExitRoom(), AV_ERR_HAS_IN_THE_STATE) << "before the start";
  ASSERT_TRUE(env_.Start());
  int offMain = 0;
  std::thread([&] { offMain = Ctx()->ExitRoom(); }).join();
  EXPECT_EQ(offMain, AV_ERR_NOT_ON_MAIN_THREAD);
  EXPECT_EQ(env_.Facade()->ExitRoom(), AV_ERR_HAS_IN_THE_STATE) << "no room";
  ASSERT_TRUE(env_.Enter(host_.get()));
  EXPECT_EQ(env_.Facade()->ExitRoom(), 0);
  EXPECT_EQ(env_.Facade()->ExitRoom(), AV_ERR_REPETITIVE_OPERATION) << "being left";
  ASSERT_TRUE(PollMarked([&] { return host_->Lines().back() == "exit"; }));
  EXPECT_EQ(env_.Facade()->ExitRoom(), AV_ERR_HAS_IN_THE_STATE) << "left";
}

// The room refuses the member (the service's verdict on its heartbeat): the host hears the room's
// code and text, the room is none, and a later ExitRoom finds nothing to leave.
TEST_F(ContextExit, ALostRoomReachesTheHostAsADisconnect) {
  ASSERT_TRUE(env_.Start());
  ASSERT_TRUE(env_.Enter(host_.get()));
  const size_t before = host_->Count();
  std::thread([&] {
    Ctx()->GetSessionSinkMgr()->RoomLogic_OnServerRefused(0x116, static_cast<EDWKCSRET_CODE>(1000));
  }).join();
  ASSERT_TRUE(PollMarked([&] { return Ctx()->GetRoomState() == 0 && host_->Count() > before; }));
  ASSERT_TRUE(PollMarked([&] { return host_->Lines().back().rfind("disconnect", 0) == 0; }));
  EXPECT_EQ(host_->Lines().back(), "disconnect 10007 room dissolved because of overuse");
  EXPECT_TRUE(host_->Calls().back().inPoll);
  EXPECT_EQ(env_.Facade()->ExitRoom(), AV_ERR_HAS_IN_THE_STATE);
}

// The room server kicks the member out: the session and the room object end the room, and the
// context's exit road tells the host the room's code and text; the room is none afterwards.
TEST_F(ContextExit, AKickOutByTheRoomServerReachesTheHostAsADisconnect) {
  ASSERT_TRUE(env_.Start());
  ASSERT_TRUE(env_.Enter(host_.get()));
  const size_t before = host_->Count();
  nskyz::testservice::RoomMoves moves(env_.Room());
  ASSERT_NE(moves.KickOut(nskyz::av::AVContextInfo::selfTinyId(), env_.ServerRoomId()), 0u)
      << "the room server knows the member by the tiny id the context entered with";
  ASSERT_TRUE(PollMarked([&] {
    ctxtest::FlushWorker();
    return Ctx()->GetRoomState() == 0 && host_->Count() > before &&
           host_->Lines().back().rfind("disconnect", 0) == 0;
  })) << ::testing::PrintToString(host_->Lines());
  // The room's own early events may come first; the exit road ends with these two.
  const std::vector<std::string> lines = host_->Lines();
  ASSERT_GE(lines.size(), before + 2);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"event 100 1", "disconnect 10003 server response error"}));
  size_t disconnects = 0;
  for (const std::string& l : lines) disconnects += l.rfind("disconnect", 0) == 0;
  EXPECT_EQ(disconnects, 1u);
  EXPECT_TRUE(host_->Calls().back().onMain);
  EXPECT_EQ(env_.CountContaining("ERROR. AV_ERR_SERVER_NO_PERMISSION."), 1);
  nskyz::av::AVCoreRoomMulti* room = nullptr;
  EXPECT_FALSE(Ctx()->GetAVCoreRoomMulti(&room)) << "the room core is released";
  EXPECT_EQ(env_.Facade()->ExitRoom(), AV_ERR_HAS_IN_THE_STATE);
  // A later enter is a fresh one.
  AVScopePtr<RecordingDelegate> next;
  next.Attach(new RecordingDelegate());
  ASSERT_TRUE(env_.Enter(next.get()));
  ASSERT_EQ(env_.Facade()->ExitRoom(), 0);
  ASSERT_TRUE(PollMarked([&] { return next->Lines().back() == "exit"; }));
}

TEST_F(ContextExit, StopWithARoomEnteredReturnsAfterTheExitCompletion) {
  ASSERT_TRUE(env_.Start());
  ASSERT_TRUE(env_.Enter(host_.get()));
  EXPECT_EQ(env_.Facade()->Stop(), 0);
  EXPECT_EQ(Ctx()->GetRoomState(), 0);
  EXPECT_EQ(Ctx()->GetState(), 0);
  ASSERT_FALSE(host_->Lines().empty());
  EXPECT_EQ(host_->Lines().back(), "exit") << "the completion came during Stop's wait";
}

// A context clock that moves 100 ms at every read.
std::atomic<uint64_t> g_now{1000};
uint64_t ReadFastClock(void*) { return g_now.fetch_add(100) + 100; }

// An exit that does not come within 5 s of the context's clock: Stop releases the room and the host
// hears the exit end with 1005.
TEST_F(ContextExit, StopReleasesARoomThatDoesNotLeaveInTime) {
  ASSERT_TRUE(env_.Start());
  ASSERT_TRUE(env_.Enter(host_.get()));
  // The worker task, which sends the quit, is held until the room is released.
  kyz_test::Latch release;
  kyz_test::Latch holding;
  nskyz::av::CXPTaskBase* worker = kyz_test::WorkerTask();
  ASSERT_NE(worker, nullptr);
  nskyz::av::CXPTaskBase::PushTask(worker, kyz_test::MakeVoidCall([&] {
                                     holding.CountDown();
                                     release.Wait();
                                   }));
  ASSERT_TRUE(holding.Wait());
  std::thread opener([&] {
    while (Ctx()->GetRoomState() != 0) std::this_thread::yield();
    release.CountDown();
  });
  Ctx()->SetTickSource(nskyz::av::TickSource{&ReadFastClock, nullptr});
  const uint64_t start = g_now.load();
  EXPECT_EQ(env_.Facade()->Stop(), 0);
  opener.join();
  Ctx()->SetTickSource(nskyz::av::TickSource());
  worker->Release();
  EXPECT_GE(g_now.load() - start, 5000u);
  EXPECT_LT(g_now.load() - start, 5300u) << "released at the bound, not later";
  EXPECT_EQ(Ctx()->GetRoomState(), 0);
  ASSERT_TRUE(PollMarked([&] { return host_->Lines().back().rfind("disconnect", 0) == 0; }));
  EXPECT_EQ(host_->Lines().back(), "disconnect 1005 exit room timeout");
  nskyz::av::AVCoreRoomMulti* room = nullptr;
  EXPECT_FALSE(Ctx()->GetAVCoreRoomMulti(&room)) << "the room core is released";
}

}  // namespace
