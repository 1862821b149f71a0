/*
 * Checks what the context facade answers directly and what it delivers to the host's delegate
 * later. Bad Start arguments come back as the return value, while EnterRoom returns 0 even for a
 * refusal and reports it to the delegate in a later poll. Callbacks raised on another thread, and
 * the exit completion even from the main thread, also wait for a poll. The callback tests first
 * install a recording delegate through a refused EnterRoom, so their counts start at one.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <string>
#include <thread>
#include <vector>

#include "context/av_context_impl.h"
#include "context/av_context_proxy.h"
#include "context/support/context_test_env.h"
#include "foundation/context/av_context_info.h"
#include "foundation/result/av_result_codes.h"

namespace {

using ctxtest::PollMarked;
using ctxtest::RecordingDelegate;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::AVContextProxy;

class ContextFacade : public ::testing::Test {
 protected:
  ContextFacade() : facade_(AVContextProxy::CreateInstance()) { delegate_.Attach(new RecordingDelegate()); }
  // The first settle lets work left by Stop run while the facade still exists; the second does the
  // same after its destruction, while delegate_ and env_ are still alive, since members go only
  // after this body.
  ~ContextFacade() override {
    facade_->Stop();
    ctxtest::SettleMainAndWorker();
    AVContextProxy::DestroyInstance();
    ctxtest::SettleMainAndWorker();
  }
  // Makes the delegate the host's room delegate (the context is stopped: its enter answers 1101).
  void SetDelegate() {
    // The return value says nothing of the refusal; only the delegate hears it. This call stays
    // first in the delegate's record, so callers count from 1.
    EXPECT_EQ(facade_->EnterRoom("room", 1, "auth", 4, delegate_.get()), 0);
    ASSERT_TRUE(PollMarked([&] { return delegate_->Count() == 1; }));
    EXPECT_EQ(delegate_->Lines(), (std::vector<std::string>{"enter 1101 AVContext did not start"}));
    delegate_->Calls();
  }

  // Declared first, so it exists before the constructor calls CreateInstance and is destroyed
  // last.
  ctxtest::ContextTestEnv env_;
  AVContextProxy* facade_;
  AVScopePtr<RecordingDelegate> delegate_;
};

TEST_F(ContextFacade, StartChecksTheOpenIdAndTheAppId) {
  EXPECT_EQ(facade_->Start("1400", std::string(128, '1').c_str()), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(facade_->Start("1400", ""), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(facade_->Start("1400", nullptr), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(facade_->Start(nullptr, "1234567"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(facade_->GetState(), 0);
  // The length is allowed, as the string mode test below shows; the value is what fails. The
  // largest 64-bit number has 20 digits, and the 17 digits used next fit.
  const std::string longest(127, '7');
  EXPECT_EQ(facade_->Start("1400", longest.c_str()), AV_ERR_INVALID_ARGUMENT)
      << "a number beyond 64 bits is no tiny id";
  const std::string numeric = "12345678901234567";
  EXPECT_EQ(facade_->Start("1400", numeric.c_str()), 0);
  EXPECT_NE(facade_->GetState(), 0) << "starting (or, after an earlier start of the process, started)";
  EXPECT_EQ(nskyz::av::AVContextInfo::selfIdentifier(), numeric) << "the tiny id text of a numeric open id";
  ASSERT_TRUE(PollMarked([&] { return facade_->GetState() == 2; }));
}

// In string-open-id mode any text of 1 to 127 characters is an open id: its tiny id is its hash.
TEST_F(ContextFacade, AStringOpenIdOf127CharactersStarts) {
  nskyz::av::AVContextImpl::GetInstance()->SetStringOpenID(true);
  const std::string longest(127, 'x');
  EXPECT_EQ(facade_->Start("1400", longest.c_str()), 0);
  // The hash itself is not pinned; the checks only rule out the raw text and a zero id.
  EXPECT_NE(nskyz::av::AVContextInfo::selfIdentifier(), longest);
  EXPECT_NE(nskyz::av::AVContextInfo::selfIdentifier(), "0");
  ASSERT_TRUE(PollMarked([&] { return facade_->GetState() == 2; }));
  nskyz::av::AVContextImpl::GetInstance()->SetStringOpenID(false);
}

TEST_F(ContextFacade, EnterRoomReportsBadArgumentsInTheNextPoll) {
  const std::string auth(512, 'a');
  struct Row {
    const char* roomId;
    const char* buffer;
    int length;
  };
  // Each row breaks one argument and keeps the others valid: length 0, length 512, null buffer,
  // empty room, null room. The buffer really holds 512 bytes, so only the limit refuses the second
  // row.
  for (const Row& row : std::vector<Row>{{"room", auth.c_str(), 0},
                                         {"room", auth.c_str(), 512},
                                         {"room", nullptr, 4},
                                         {"", auth.c_str(), 4},
                                         {nullptr, auth.c_str(), 4}}) {
    const size_t before = delegate_->Count();
    EXPECT_EQ(facade_->EnterRoom(row.roomId, 1, row.buffer, row.length, delegate_.get()), 0);
    EXPECT_EQ(delegate_->Count(), before) << "never inside the call";
    ASSERT_TRUE(PollMarked([&] { return delegate_->Count() == before + 1; }));
    EXPECT_EQ(delegate_->Calls().back().what, "enter 1004 invalid argument");
    EXPECT_TRUE(delegate_->Calls().back().inPoll);
  }
  // 511 bytes pass the check and reach the context, which is not started.
  EXPECT_EQ(facade_->EnterRoom("room", 1, auth.c_str(), 511, delegate_.get()), 0);
  // The five rows left one completion each, so this is the sixth. Code 1101 instead of 1004 shows
  // that the arguments were accepted.
  ASSERT_TRUE(PollMarked([&] { return delegate_->Count() == 6; }));
  EXPECT_EQ(delegate_->Calls().back().what, "enter 1101 AVContext did not start");
}

TEST_F(ContextFacade, RoomCallbacksBeforeTheFirstEnterRoomReachNobody) {
  facade_->OnRoomEvent(2001, 0, nullptr);
  facade_->OnExitRoomComplete();
  // Drains both callbacks while no delegate is set; one still queued could otherwise reach the
  // delegate installed next and raise the count above 1.
  ctxtest::SettleMainAndWorker();
  SetDelegate();
  EXPECT_EQ(delegate_->Count(), 1u);
}

TEST_F(ContextFacade, RoomCallbacksFromAnotherThreadReachTheDelegateOnTheMainThreadInAPoll) {
  SetDelegate();
  std::thread([&] {
    facade_->OnEnterRoomComplete(0, "");
    facade_->OnExitRoomComplete();
    facade_->OnRoomDisconnect(10007, "kicked");
    facade_->OnEndpointsUpdateInfo(3, {"alice", "bob"});
    facade_->OnDeviceStateChangedEvent(1, "mic", true);
    facade_->OnRoomEvent(2000, 0, nullptr);
    facade_->OnDisableAudioIssue();
  }).join();
  // All seven calls have returned by now, so an unchanged count shows that none ran on the calling
  // thread. The poll then brings 1 + 7 = 8.
  EXPECT_EQ(delegate_->Count(), 1u);
  ASSERT_TRUE(PollMarked([&] { return delegate_->Count() == 8; }));
  const std::vector<RecordingDelegate::Call> calls = delegate_->Calls();
  std::vector<std::string> lines;
  // Starts at 1 to skip the refusal recorded by SetDelegate.
  for (size_t i = 1; i < calls.size(); ++i) {
    lines.push_back(calls[i].what);
    EXPECT_TRUE(calls[i].onMain) << calls[i].what;
    EXPECT_TRUE(calls[i].inPoll) << calls[i].what;
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{"enter 0 ", "exit", "disconnect 10007 kicked", "endpoints 3 alice bob",
                                      "device 1 mic on", "event 2000 0", "audio issue"}));
}

TEST_F(ContextFacade, AnExitRaisedOnTheMainThreadArrivesInTheNextPoll) {
  SetDelegate();
  facade_->OnRoomEvent(2000, 0, nullptr);
  EXPECT_EQ(delegate_->Count(), 2u) << "other callbacks raised on the main thread run at once";
  facade_->OnExitRoomComplete();
  EXPECT_EQ(delegate_->Count(), 2u);
  ASSERT_TRUE(PollMarked([&] { return delegate_->Count() == 3; }));
  EXPECT_EQ(delegate_->Calls().back().what, "exit");
  EXPECT_TRUE(delegate_->Calls().back().inPoll);
}

TEST_F(ContextFacade, ChorusSubTypesArePassedOnAsTheHostKnowsThem) {
  SetDelegate();
  Json::Value value(Json::objectValue);
  // Starts at 0 so that the overwrite shows: the facade writes the result into the caller's own
  // value before OnRoomEvent returns.
  value["ErrorCode"] = 0;
  facade_->OnRoomEvent(406, 10, &value);
  EXPECT_EQ(value["ErrorCode"].asInt(), AV_ERR_ROOM_NOT_EXIST)
      << "the accompaniment stop's result, without a room";
  // For event 406, sub type 11 reaches the host as 6 and 12 as 10, while 10 and 3 pass unchanged.
  // Event 405 keeps its 11, so the mapping depends on the event type too. No poll is needed, as
  // these are raised on the main thread.
  facade_->OnRoomEvent(406, 11, nullptr);
  facade_->OnRoomEvent(406, 12, nullptr);
  facade_->OnRoomEvent(406, 3, nullptr);
  facade_->OnRoomEvent(405, 11, nullptr);
  EXPECT_EQ(delegate_->Lines(),
            (std::vector<std::string>{"enter 1101 AVContext did not start", "event 406 10", "event 406 6",
                                      "event 406 10", "event 406 3", "event 405 11"}));
}

}  // namespace
