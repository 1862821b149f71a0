// What the application server's answers to the enter command reach the host as, scripted on the
// loopback service, and a series it never answers; after each failure the room is none and a retry
// enters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/support/context_room_env.h"
#include "foundation/result/av_result_codes.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::PollMarked;
using ctxtest::RecordingDelegate;
using nskyz::av::AV_ERR_TIMEOUT;
using nskyz::testservice::EnterScript;
using nskyz::testservice::kAppServiceName;

constexpr uint64_t kResendMs = 6500;

TEST(ContextAppAnswers, EachAnswerReachesTheHostWithItsCodeAndTheRoomIsNone) {
  ContextRoomEnv env;
  ASSERT_TRUE(env.Start());
  struct Row {
    EnterScript::Kind kind;
    uint32_t result;
    std::string message;
    std::string line;
  };
  const std::vector<Row> rows = {
      {EnterScript::kError, 79, "bad auth", "enter 1004 bad auth"},
      {EnterScript::kError, 80, "e80", "enter 7006 e80"},
      {EnterScript::kError, 27, "e27", "enter 7006 e27"},
      {EnterScript::kError, 28, "e28", "enter 7006 e28"},
      {EnterScript::kError, 33, "e33", "enter 7006 e33"},
      {EnterScript::kError, 34, "e34", "enter 7006 e34"},
      {EnterScript::kError, 88, "e88", "enter 7005 e88"},
      {EnterScript::kError, 89, "e89", "enter 7012 e89"},
      {EnterScript::kError, 50, "e50", "enter 7004 e50"},
      {EnterScript::kError, 50, "", "enter 7004 server response error"},
      {EnterScript::kZeroServers, 0, "", "enter 10004 request room server address failed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Every send of the series (three) gets the row's answer.
    for (int i = 0; i < 3; ++i) env.ScriptAppAnswer(row.kind, row.result, row.message);
    AVScopePtr<RecordingDelegate> d;
    d.Attach(new RecordingDelegate());
    const size_t asked = env.ServiceRequests(kAppServiceName);
    env.Context()->EnterRoom(d.get(), ContextRoomEnv::Param());
    EXPECT_EQ(d->Count(), 0u) << "a server's answer reaches the delegate later, never inside EnterRoom";
    for (size_t send = 1; send <= 3; ++send) {
      ASSERT_TRUE(PollMarked([&] { return env.ServiceRequests(kAppServiceName) >= asked + send; }));
      if (send == 3) break;
      ctxtest::SettleMainAndWorker();
      kyz_test::SharedTaskClock().Advance(kResendMs);
      ctxtest::SettleMainAndWorker();
    }
    ASSERT_TRUE(env.WaitCalls(d.get(), 1));
    EXPECT_EQ(d->Lines(), (std::vector<std::string>{row.line}));
    EXPECT_TRUE(d->Calls()[0].onMain);
    EXPECT_EQ(env.Context()->GetRoomState(), 0);
    EXPECT_EQ(env.Context()->GetEnterErrorCode(), static_cast<int>(row.result));

    AVScopePtr<RecordingDelegate> retry;
    retry.Attach(new RecordingDelegate());
    ASSERT_TRUE(env.Enter(retry.get())) << ::testing::PrintToString(retry->Lines());
    ASSERT_EQ(env.Facade()->ExitRoom(), 0);
    ASSERT_TRUE(PollMarked([&] { return retry->Lines().back() == "exit"; }));
  }
}

// The server holds every send of the series back; once the task clock passes the last send's wait,
// the series ends as a time-out without servers: 10004 "request timeout", never inside EnterRoom.
TEST(ContextAppAnswers, ASeriesTheServerNeverAnswersEndsAsARequestTimeout) {
  ContextRoomEnv env;
  ASSERT_TRUE(env.Start());
  for (int i = 0; i < 3; ++i) env.ScriptAppAnswer(EnterScript::kNothing);
  AVScopePtr<RecordingDelegate> d;
  d.Attach(new RecordingDelegate());
  const size_t asked = env.ServiceRequests(kAppServiceName);
  env.Context()->EnterRoom(d.get(), ContextRoomEnv::Param());
  for (size_t send = 1; send <= 3; ++send) {
    ASSERT_TRUE(PollMarked([&] { return env.ServiceRequests(kAppServiceName) >= asked + send; }));
    ctxtest::SettleMainAndWorker();
    EXPECT_EQ(d->Count(), 0u) << "held back: nothing to tell before the series' time is up";
    EXPECT_EQ(env.Context()->GetRoomState(), 1);
    kyz_test::SharedTaskClock().Advance(kResendMs);
    ctxtest::SettleMainAndWorker();
  }
  ASSERT_TRUE(env.WaitCalls(d.get(), 1));
  EXPECT_EQ(d->Lines(), (std::vector<std::string>{"enter 10004 request timeout"}));
  EXPECT_TRUE(d->Calls()[0].onMain);
  EXPECT_EQ(env.Context()->GetRoomState(), 0);
  EXPECT_EQ(env.Context()->GetEnterErrorCode(), AV_ERR_TIMEOUT);
  EXPECT_EQ(env.CountContaining("ERROR. AV_ERR_TIMEOUT. ret_code = 1005."), 1);
  EXPECT_EQ(env.ServiceRequests(kAppServiceName), asked + 3) << "no fourth send";

  AVScopePtr<RecordingDelegate> retry;
  retry.Attach(new RecordingDelegate());
  ASSERT_TRUE(env.Enter(retry.get())) << ::testing::PrintToString(retry->Lines());
  ASSERT_EQ(env.Facade()->ExitRoom(), 0);
  ASSERT_TRUE(PollMarked([&] { return retry->Lines().back() == "exit"; }));
}

}  // namespace
