// The enter road's edge cases: refusals inside EnterRoom (and through the facade in the next poll),
// parking during the start and during an exit, an exit overtaking the attempt, a stale engine
// barrier, and the room calls held until the enter completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "context/support/context_room_env.h"
#include "foundation/result/av_result_codes.h"
#include "tools/testservice/app/tarn_service.h"
#include "tools/testservice/room/room_enter_codec.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::PollMarked;
using ctxtest::RecordingDelegate;
using nskyz::av::AV_ERR_HAS_IN_THE_STATE;
using nskyz::av::AVContextImpl;
using nskyz::testservice::EnterScript;

AVScopePtr<RecordingDelegate> NewDelegate() {
  AVScopePtr<RecordingDelegate> d;
  d.Attach(new RecordingDelegate());
  return d;
}

class EnterCases : public ::testing::Test {
 protected:
  AVContextImpl* Ctx() { return env_.Context(); }
  // Leaves whatever room is entered or being entered and waits for the exit completion.
  void Leave(RecordingDelegate* delegate) {
    const size_t before = delegate->Count();
    ASSERT_EQ(Ctx()->ExitRoom(), 0);
    // Waits for the exit itself: a room event of the enter (such as 2000) may still come in between.
    std::vector<std::string> lines;
    ASSERT_TRUE(PollMarked([&] {
      lines = delegate->Lines();
      return std::find(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), "exit") !=
             lines.end();
    }));
    std::string all;
    for (const std::string& l : lines) all += l + "; ";
    EXPECT_EQ(lines.back(), "exit") << all;
    EXPECT_NE(std::find(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), "event 100 1"),
              lines.end())
        << "event 100 after the exit request: " << all;
    EXPECT_EQ(Ctx()->GetRoomState(), 0);
  }
  // Whether an enter request reached the application server after the first `before` requests.
  bool WaitForEnterRequest(size_t before) {
    for (size_t n = before + 1; env_.Server().WaitForRequests(n, 20000); ++n) {
      const std::vector<nskyz::testservice::HttpRequestRecord> requests = env_.Server().Requests();
      for (size_t i = before; i < requests.size(); ++i)
        if (requests[i].fields.count("enter.script")) return true;
    }
    return false;
  }
  bool EnterDirect(RecordingDelegate* delegate, const std::string& room = ContextRoomEnv::kRoom,
                   int type = 1) {
    Ctx()->EnterRoom(delegate, ContextRoomEnv::Param(room, type));
    const bool entered = env_.WaitCalls(delegate, 1) && delegate->Lines()[0] == "enter 0 ";
    if (!entered) ADD_FAILURE() << ::testing::PrintToString(delegate->Lines()) << env_.Errors();
    return entered;
  }

  ContextRoomEnv env_;
};

// Refusals reach the context's delegate inside EnterRoom, the room left as it was.
TEST_F(EnterCases, RefusalsComeInsideEnterRoom) {
  AVScopePtr<RecordingDelegate> stopped = NewDelegate();
  Ctx()->EnterRoom(stopped.get(), ContextRoomEnv::Param());
  EXPECT_EQ(stopped->Lines(), (std::vector<std::string>{"enter 1101 AVContext did not start"}));

  ASSERT_TRUE(env_.Start());
  AVScopePtr<RecordingDelegate> offMain = NewDelegate();
  std::thread([&] { Ctx()->EnterRoom(offMain.get(), ContextRoomEnv::Param()); }).join();
  EXPECT_EQ(offMain->Lines(), (std::vector<std::string>{"enter 1007 not on the main thread"}));

  AVScopePtr<RecordingDelegate> first = NewDelegate();
  Ctx()->EnterRoom(first.get(), ContextRoomEnv::Param());
  ASSERT_EQ(Ctx()->GetRoomState(), 1);
  AVScopePtr<RecordingDelegate> entering = NewDelegate();
  Ctx()->EnterRoom(entering.get(), ContextRoomEnv::Param());
  EXPECT_EQ(entering->Lines(), (std::vector<std::string>{"enter 1001 repetitive operation"}));
  ASSERT_TRUE(env_.WaitCalls(first.get(), 1));
  ASSERT_EQ(first->Lines()[0], "enter 0 ");

  struct Row {
    std::string room;
    int type;
    std::string line;
  };
  for (const Row& row : std::vector<Row>{{ContextRoomEnv::kRoom, 1, "enter 1003 just in the state"},
                                         {ContextRoomEnv::kRoom, 2, "enter 7007 already in other room"},
                                         {"room-two", 1, "enter 7007 already in other room"}}) {
    AVScopePtr<RecordingDelegate> d = NewDelegate();
    Ctx()->EnterRoom(d.get(), ContextRoomEnv::Param(row.room, row.type));
    EXPECT_EQ(d->Lines(), (std::vector<std::string>{row.line})) << row.room << " " << row.type;
    EXPECT_FALSE(d->Calls()[0].inPoll);
    EXPECT_EQ(Ctx()->GetRoomState(), 2);
  }
  size_t enters = 0;
  for (const std::string& l : first->Lines()) enters += l.rfind("enter", 0) == 0;
  EXPECT_EQ(enters, 1u) << "the entered room's delegate hears nothing of the refusals";
  Leave(first.get());
}

// Through the facade the host hears a refusal in the next poll, never inside the call.
TEST_F(EnterCases, TheFacadeBringsARefusalToTheHostInTheNextPoll) {
  ASSERT_TRUE(env_.Start());
  AVScopePtr<RecordingDelegate> host = NewDelegate();
  ASSERT_TRUE(env_.Enter(host.get()));
  EXPECT_EQ(env_.Facade()->EnterRoom(ContextRoomEnv::kRoom, 1, "auth", 4, host.get()), 0);
  const size_t before = host->Count();
  ASSERT_TRUE(PollMarked([&] {
    for (const std::string& l : host->Lines())
      if (l == "enter 1003 just in the state") return true;
    return false;
  }));
  for (const RecordingDelegate::Call& c : host->Calls()) {
    if (c.what == "enter 1003 just in the state") {
      EXPECT_TRUE(c.inPoll);
    }
  }
  EXPECT_GE(host->Count(), before);
  Leave(host.get());
}

// A request made while the room is being left waits and enters with its own delegate right after
// the exit completion.
TEST_F(EnterCases, ARequestDuringAnExitEntersRightAfterIt) {
  ASSERT_TRUE(env_.Start());
  AVScopePtr<RecordingDelegate> first = NewDelegate();
  ASSERT_TRUE(EnterDirect(first.get()));
  ASSERT_EQ(Ctx()->ExitRoom(), 0);
  AVScopePtr<RecordingDelegate> parked = NewDelegate();
  Ctx()->EnterRoom(parked.get(), ContextRoomEnv::Param());
  EXPECT_EQ(parked->Count(), 0u);
  AVScopePtr<RecordingDelegate> second = NewDelegate();
  Ctx()->EnterRoom(second.get(), ContextRoomEnv::Param());
  EXPECT_EQ(second->Lines(), (std::vector<std::string>{"enter 1001 repetitive operation"}));
  ASSERT_TRUE(env_.WaitCalls(parked.get(), 1));
  EXPECT_EQ(first->Lines().back(), "exit");
  EXPECT_EQ(parked->Lines()[0], "enter 0 ");
  EXPECT_EQ(Ctx()->GetEnterRoomRetry().retryStatus, AVContextImpl::kRetryResumedAfterExit);
  Leave(parked.get());
}

// An exit while the application server holds its answer back: the exit completion only, and the
// next attempt enters.
TEST_F(EnterCases, AnExitBeforeTheServersAnswerGivesOnlyTheExitCompletion) {
  ASSERT_TRUE(env_.Start());
  env_.ScriptAppAnswer(EnterScript::kNothing);
  AVScopePtr<RecordingDelegate> left = NewDelegate();
  const size_t before = env_.Server().RequestCount();
  Ctx()->EnterRoom(left.get(), ContextRoomEnv::Param());
  // The exit comes once the enter request took the silent script; sooner, the script would be left
  // to silence the next enter.
  ASSERT_TRUE(WaitForEnterRequest(before));
  EXPECT_EQ(Ctx()->ExitRoom(), 0);
  ASSERT_TRUE(env_.WaitCalls(left.get(), 2));
  ctxtest::SettleMainAndWorker();
  EXPECT_EQ(left->Lines(), (std::vector<std::string>{"event 100 1", "exit"}));
  AVScopePtr<RecordingDelegate> next = NewDelegate();
  ASSERT_TRUE(EnterDirect(next.get()));
  Leave(next.get());
  EXPECT_EQ(left->Count(), 2u);
}

// Enter, exit, enter: the first attempt's barrier completes behind the engine after the second
// attempt began, and is ignored; the second enters once.
TEST_F(EnterCases, AStaleBarrierIsIgnored) {
  ASSERT_TRUE(env_.Start());
  AVScopePtr<RecordingDelegate> first = NewDelegate();
  AVScopePtr<RecordingDelegate> second = NewDelegate();
  {
    ContextRoomEnv::EngineBlock block;
    Ctx()->EnterRoom(first.get(), ContextRoomEnv::Param());
    const int firstAttempt = Ctx()->GetEnterSequence();
    ASSERT_TRUE(env_.WaitLog("the completion waits behind the engine")) << env_.Errors();
    ASSERT_EQ(Ctx()->ExitRoom(), 0);
    ASSERT_TRUE(env_.WaitCalls(first.get(), 2));
    Ctx()->EnterRoom(second.get(), ContextRoomEnv::Param());
    EXPECT_NE(Ctx()->GetEnterSequence(), firstAttempt);
    EXPECT_EQ(Ctx()->GetRoomState(), 1);
  }
  ASSERT_TRUE(env_.WaitCalls(second.get(), 1));
  ctxtest::SettleMainAndWorker();
  EXPECT_EQ(first->Lines(), (std::vector<std::string>{"event 100 1", "exit"}));
  EXPECT_EQ(second->Lines()[0], "enter 0 ");
  size_t enters = 0;
  for (const std::string& l : second->Lines()) enters += l.rfind("enter", 0) == 0;
  EXPECT_EQ(enters, 1u);
  Leave(second.get());
}

// Member updates and room events that come while the completion waits behind the engine reach the
// delegate after it, in their order.
TEST_F(EnterCases, CallsBeforeTheCompletionFollowItInOrder) {
  ASSERT_TRUE(env_.Start());
  AVScopePtr<RecordingDelegate> d = NewDelegate();
  {
    ContextRoomEnv::EngineBlock block;
    Ctx()->EnterRoom(d.get(), ContextRoomEnv::Param());
    ASSERT_TRUE(env_.WaitLog("the completion waits behind the engine")) << env_.Errors();
    std::thread([&] {
      Ctx()->OnEndpointsUpdateInfo(3, {"alice"});
      Ctx()->OnRoomEvent(2001, 0, nullptr);
      Ctx()->OnEndpointsUpdateInfo(4, {"alice"});
    }).join();
    ctxtest::SettleMainAndWorker();
    EXPECT_EQ(d->Count(), 0u);
  }
  ASSERT_TRUE(env_.WaitCalls(d.get(), 4));
  std::vector<std::string> lines;
  for (const std::string& l : d->Lines())
    if (l.find("1234567") == std::string::npos && l != "event 2000 0" && l != "audio issue")
      lines.push_back(l);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"enter 0 ", "endpoints 3 alice", "event 2001 0", "endpoints 4 alice"}));
  EXPECT_EQ(d->Lines()[0], "enter 0 ");
  EXPECT_EQ(Ctx()->GetMemberCounter(0), 0) << "alice came and went";
  // Once entered an update goes on at once.
  Ctx()->OnEndpointsUpdateInfo(5, {"bob"});
  EXPECT_EQ(d->Lines().back(), "endpoints 5 bob");
  EXPECT_EQ(Ctx()->GetMemberCounter(1), 1);
  Leave(d.get());
}

// The process's first start: a request during it is parked, a second refused at once, the first
// replayed once started.
TEST_F(EnterCases, ARequestDuringTheFirstStartIsReplayedOnceStarted) {
  if (Ctx()->HasStartSequencer())
    GTEST_SKIP() << "needs the process's first start; ctest runs it in a process of its own";
  ASSERT_EQ(env_.Facade()->Start("1400", ContextRoomEnv::kSelf), 0);
  ASSERT_EQ(Ctx()->GetState(), 1);
  AVScopePtr<RecordingDelegate> parked = NewDelegate();
  Ctx()->EnterRoom(parked.get(), ContextRoomEnv::Param());
  AVScopePtr<RecordingDelegate> second = NewDelegate();
  Ctx()->EnterRoom(second.get(), ContextRoomEnv::Param());
  EXPECT_EQ(parked->Count(), 0u);
  EXPECT_EQ(second->Lines(), (std::vector<std::string>{"enter 1001 repetitive operation"}));
  ASSERT_TRUE(env_.WaitCalls(parked.get(), 1));
  EXPECT_EQ(parked->Lines()[0], "enter 0 ");
  EXPECT_EQ(Ctx()->GetEnterRoomRetry().retryStatus, AVContextImpl::kRetryResumedAfterStart);
  Leave(parked.get());
}

// A start that fails gives the parked request the start's code.
TEST_F(EnterCases, AFailedFirstStartGivesTheParkedRequestItsCode) {
  if (Ctx()->HasStartSequencer())
    GTEST_SKIP() << "needs the process's first start; ctest runs it in a process of its own";
  ASSERT_EQ(env_.Facade()->Start("1400", ContextRoomEnv::kSelf), 0);
  AVScopePtr<RecordingDelegate> parked = NewDelegate();
  Ctx()->EnterRoom(parked.get(), ContextRoomEnv::Param());
  // The local configuration's read failing, as the start delegate would report it.
  Ctx()->Start_OnComplete(7777, "read failed");
  EXPECT_EQ(parked->Lines(), (std::vector<std::string>{"enter 7777 read failed"}));
  EXPECT_EQ(Ctx()->GetState(), 0);
  ctxtest::SettleMainAndWorker();
  EXPECT_EQ(parked->Count(), 1u) << "the real completion arriving later is ignored";
}

// An exit during the first start cancels the parked request; the start tells it its exit once.
TEST_F(EnterCases, AnExitDuringTheFirstStartGivesOneExitCompletion) {
  if (Ctx()->HasStartSequencer())
    GTEST_SKIP() << "needs the process's first start; ctest runs it in a process of its own";
  ASSERT_EQ(env_.Facade()->Start("1400", ContextRoomEnv::kSelf), 0);
  AVScopePtr<RecordingDelegate> parked = NewDelegate();
  Ctx()->EnterRoom(parked.get(), ContextRoomEnv::Param());
  EXPECT_EQ(Ctx()->ExitRoom(), AV_ERR_HAS_IN_THE_STATE);
  ASSERT_TRUE(PollMarked([&] { return Ctx()->GetState() == 2; }));
  ctxtest::SettleMainAndWorker();
  EXPECT_EQ(parked->Lines(), (std::vector<std::string>{"exit"}));
  EXPECT_EQ(Ctx()->GetRoomState(), 0);
}

// Holds the role configuration download's answer until opened (or the test ends).
class DownloadGate {
 public:
  ~DownloadGate() { Open(); }
  void Open() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
};

// The process's first start, with the role download still out when the room is entered. The
// built-in roles of room type 2 use an AAC codec that this build cannot load; the service's roles
// do not. The enter asks for and checks the codec of the service's roles instead of failing with
// 7014 on the built-in ones.
TEST_F(EnterCases, AnEnterDuringTheRoleDownloadUsesTheDownloadedRoles) {
  if (Ctx()->HasStartSequencer())
    GTEST_SKIP() << "needs the process's first start; ctest runs it in a process of its own";
  DownloadGate gate;
  env_.Server().SetHandler(nskyz::testservice::kTarnPath, [&gate](nskyz::testservice::HttpRequestRecord&) {
    gate.Wait();
    return nskyz::testservice::HttpAnswer::Respond(200, nskyz::testservice::SampleTarnDocument(3));
  });
  nskyz::testservice::RoomEnterAnswer answer = nskyz::testservice::MinimalEnterAnswer();
  answer.roomType = 2;
  env_.Members().Install(answer);
  ASSERT_TRUE(env_.Start());

  AVScopePtr<RecordingDelegate> d = NewDelegate();
  Ctx()->EnterRoom(d.get(), ContextRoomEnv::Param(ContextRoomEnv::kRoom, 2));
  // Whichever comes first: a completion of the enter, or the enter holding back for the download.
  ASSERT_TRUE(PollMarked([&] {
    ctxtest::FlushWorker();
    return d->Count() > 0 || env_.CountContaining("waits for the role configuration update") > 0;
  }));
  EXPECT_EQ(d->Count(), 0u) << ::testing::PrintToString(d->Lines());
  EXPECT_EQ(env_.Requests(0x109), 0u) << "no enter request before the download's answer";
  gate.Open();
  ASSERT_TRUE(env_.WaitCalls(d.get(), 1));
  EXPECT_EQ(d->Lines()[0], "enter 0 ") << env_.Errors();
  Leave(d.get());
}

}  // namespace
