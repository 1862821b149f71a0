// Every room entry asks the network diagnosis whether to look at the network, telling it whether the
// entry failed on the network; the room logic asks for a trace of each room server it connects to.
// The service's flags are off here, so both are refused and say so in the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/support/context_room_env.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::PollMarked;
using ctxtest::RecordingDelegate;
using nskyz::testservice::EnterScript;
using nskyz::testservice::kAppServiceName;

constexpr uint64_t kResendMs = 6500;

TEST(ContextNetDiagnose, EntriesAskForADiagnosisAndRoomServersForATrace) {
  ContextRoomEnv env;
  ASSERT_TRUE(env.Start());

  AVScopePtr<RecordingDelegate> entered;
  entered.Attach(new RecordingDelegate());
  ASSERT_TRUE(env.Enter(entered.get())) << ::testing::PrintToString(entered->Lines());
  EXPECT_TRUE(
      env.WaitLog("DoSSONetDiagnose start failded: SSODiagnoseRuning false  IsFlagOn:false  timeGap:"));
  EXPECT_TRUE(env.WaitLog("s connectTimeOut:false "));
  EXPECT_TRUE(env.WaitLog("    DoInterfaceTrace start failded: IsFlagOn:false  timeGap:"));
  ASSERT_EQ(env.Facade()->ExitRoom(), 0);
  ASSERT_TRUE(PollMarked([&] { return entered->Lines().back() == "exit"; }));

  // A request the application server fails ends as 7004: the diagnosis hears of a network failure.
  for (int i = 0; i < 3; ++i) env.ScriptAppAnswer(EnterScript::kError, 50, "e50");
  AVScopePtr<RecordingDelegate> failed;
  failed.Attach(new RecordingDelegate());
  const size_t asked = env.ServiceRequests(kAppServiceName);
  env.Context()->EnterRoom(failed.get(), ContextRoomEnv::Param());
  for (size_t send = 1; send <= 3; ++send) {
    ASSERT_TRUE(PollMarked([&] { return env.ServiceRequests(kAppServiceName) >= asked + send; }));
    if (send == 3) break;
    ctxtest::SettleMainAndWorker();
    kyz_test::SharedTaskClock().Advance(kResendMs);
    ctxtest::SettleMainAndWorker();
  }
  ASSERT_TRUE(env.WaitCalls(failed.get(), 1));
  EXPECT_EQ(failed->Lines(), (std::vector<std::string>{"enter 7004 e50"}));
  EXPECT_TRUE(env.WaitLog("s connectTimeOut:ture "));
}

}  // namespace
