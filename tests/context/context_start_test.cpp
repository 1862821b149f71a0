/*
 * Exercises the context's start and stop: the checks that refuse a start, the timing of the
 * completion callback, and what a stop leaves behind. The context is one object for the whole
 * process, so the fixture returns it to stopped after each test, and tests that need a first start
 * skip themselves when one has already been made. A first start passes through kStarting and
 * completes in a later poll; a restart completes inside Start. Completions are read from recording
 * objects, while node records, log lines and the test server's requests show the work behind them.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "audioctrl/av_audio_ctrl_impl.h"
#include "context/av_context_impl.h"
#include "context/av_context_start.h"
#include "context/support/context_test_env.h"
#include "context/support/node_records.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "ids/av_config_extension.h"
#include "platform/audio/virtual_audio_device.h"
#include "session/base/av_context_services.h"
#include "support/thread_test_support.h"
#include "tools/testservice/app/tarn_service.h"

namespace {

using ctxtest::ContextTestEnv;
using ctxtest::PollMarked;
using ctxtest::RecordingCompletion;
using nskyz::av::AV_ERR_HAS_IN_THE_STATE;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
using nskyz::av::AV_ERR_REPETITIVE_OPERATION;
using nskyz::av::AVContext;
using nskyz::av::AVContextImpl;
using nskyz::av::AVContextStart;

// A set of values that passes CheckStartParam, for tests to spoil afterwards. The identifier also
// becomes open_id, so a test that clears it later clears both.
AVContext::StartParam Param(const std::string& identifier = "1234567") {
  AVContext::StartParam p;
  p.sdk_app_id = 1400;
  p.account_type = "0";
  p.app_id_at3rd = "1400";
  p.identifier = identifier;
  p.open_id = identifier;
  return p;
}

AVScopePtr<RecordingCompletion> NewCompletion() {
  AVScopePtr<RecordingCompletion> c;
  c.Attach(new RecordingCompletion());
  return c;
}

std::vector<int> NodesOf(int path) { return ctxtest::RecordedNodes(path); }

// Stays negative until the node has recorded a result, which is why callers poll for >= 0 before
// they check the value.
int64_t ResultOf(int path, int node) { return ctxtest::NodeResult(path, node); }

TEST(ContextStartChecks, StatesAndParametersGiveTheirCodesAndTexts) {
  struct Row {
    uint32_t state;
    int code;
    std::string text;
  };
  // State 0 lets the start go on and leaves the text untouched; 1 and 2 are refused with their own
  // codes; 7 is no known state and falls to 65536.
  for (const Row& row : std::vector<Row>{{0, 0, "kept"},
                                         {1, 1001, "AVContext starting"},
                                         {2, 1003, "AVContext start already"},
                                         {7, 65536, "unknown error"}}) {
    // Set afresh for each row, so a text left from the row before cannot pass.
    std::string text = "kept";
    EXPECT_EQ(AVContextStart::CheckState(static_cast<AVContext::State>(row.state), text), row.code)
        << row.state;
    EXPECT_EQ(text, row.text) << row.state;
  }

  AVContext::StartParam p = Param();
  std::string text;
  EXPECT_EQ(AVContextStart::CheckStartParam(p, text), 0);
  // Two fields are bad at once to show the order: sdk_app_id is checked before account_type.
  p.sdk_app_id = 0;
  p.account_type.clear();
  EXPECT_EQ(AVContextStart::CheckStartParam(p, text), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(text, "invalid sdk_app_id") << "the first failing check wins";
  p = Param();
  p.account_type.clear();
  EXPECT_EQ(AVContextStart::CheckStartParam(p, text), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(text, "invalid account_type");
  p = Param();
  p.app_id_at3rd.clear();
  EXPECT_EQ(AVContextStart::CheckStartParam(p, text), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(text, "invalid app_id_at3rd");
  p = Param();
  p.identifier.clear();
  p.open_id.clear();
  EXPECT_EQ(AVContextStart::CheckStartParam(p, text), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(text, "invalid identifier");
}

class ContextStart : public ::testing::Test {
 protected:
  ContextStart() : ctx_(AVContextImpl::GetInstance()) {}
  // Runs before env_ is destroyed, so tasks still queued by the stop finish while the environment
  // is there. Stop is skipped when the context is already stopped, as a second one just returns
  // AV_ERR_HAS_IN_THE_STATE.
  ~ContextStart() override {
    if (ctx_->GetState() != AVContext::kStopped) ctx_->Stop();
    ctxtest::SettleMainAndWorker();
  }
  bool WaitStarted() {
    return PollMarked([&] { return ctx_->GetState() == AVContext::kStarted; });
  }

  // Declared before ctx_ and therefore built first: the context may be made by GetInstance in the
  // constructor, and that has to find the test environment in place.
  ContextTestEnv env_;
  AVContextImpl* ctx_;
};

// The return code is the sole answer here, unlike a start in the wrong state or off the main
// thread, which also runs the completion.
TEST_F(ContextStart, BadIdentifiersAreRefusedWithoutACallback) {
  for (const std::string id : {"0", "", "abc"}) {
    AVScopePtr<RecordingCompletion> done = NewCompletion();
    EXPECT_EQ(ctx_->Start(Param(id), done.get()), AV_ERR_INVALID_ARGUMENT) << id;
    EXPECT_EQ(done->Count(), 0u) << id;
    EXPECT_EQ(ctx_->GetState(), AVContext::kStopped) << id;
  }
}

TEST_F(ContextStart, AStartOffTheMainThreadAnswers1007ThroughItsCallback) {
  AVScopePtr<RecordingCompletion> done = NewCompletion();
  int code = 0;
  // join() is the only wait and nothing is polled, so the completion has to come without help from
  // the main thread.
  std::thread([&] { code = ctx_->Start(Param(), done.get()); }).join();
  EXPECT_EQ(code, AV_ERR_NOT_ON_MAIN_THREAD);
  ASSERT_EQ(done->Count(), 1u);
  EXPECT_EQ(done->At(0).result, AV_ERR_NOT_ON_MAIN_THREAD);
  EXPECT_EQ(done->At(0).message, "not on the main thread");
  EXPECT_EQ(ctx_->GetState(), AVContext::kStopped);
}

// The first start reads the local configuration on the worker task and is started in a later poll;
// the role configuration comes in the background; starts meanwhile and afterwards are refused with
// their codes; Stop and Start again completes inside the call and requests nothing.
TEST_F(ContextStart, TheFirstStartCompletesInALaterPollAndARestartInsideTheCall) {
  // Once a start has created the sequencer, later starts complete inside the call, and the
  // kStarting phase checked below would not be seen.
  if (ctx_->HasStartSequencer())
    GTEST_SKIP() << "needs the process's first start; ctest runs it in a process of its own";
  AVScopePtr<RecordingCompletion> first = NewCompletion();
  EXPECT_EQ(ctx_->Start(Param(), first.get()), 0);
  EXPECT_EQ(ctx_->GetState(), AVContext::kStarting);
  EXPECT_EQ(first->Count(), 0u) << "never inside the call";
  EXPECT_EQ(nskyz::av::AVAudioCtrlImpl::LiveCount(), 1) << "the starting context has its audio control";
  EXPECT_NE(ctx_->GetAVAudioDeviceMgr(), nullptr);
  EXPECT_EQ(ctx_->GetAVCoreAudioCtrl(), nullptr) << "handed out only once started";

  // A completion of its own keeps the refusal apart from the first start: early hears 1001 at
  // once, while first stays silent until its start is done.
  AVScopePtr<RecordingCompletion> early = NewCompletion();
  EXPECT_EQ(ctx_->Start(Param(), early.get()), AV_ERR_REPETITIVE_OPERATION);
  ASSERT_EQ(early->Count(), 1u) << "before the call returns";
  EXPECT_EQ(early->At(0).result, AV_ERR_REPETITIVE_OPERATION);
  EXPECT_EQ(early->At(0).message, "AVContext starting");

  ASSERT_TRUE(WaitStarted());
  ASSERT_EQ(first->Count(), 1u);
  EXPECT_EQ(first->At(0).result, 0);
  EXPECT_EQ(first->At(0).message, "");
  EXPECT_TRUE(first->At(0).onMain);
  EXPECT_TRUE(first->At(0).inPoll);
  EXPECT_EQ(nskyz::av::AVContextInfo::selfTinyId(), 1234567u);
  EXPECT_NE(ctx_->GetAVCoreAudioCtrl(), nullptr);
  EXPECT_EQ(nskyz::av::util::GetAVContextState(), 2) << "the foundation's hooks see the context";
  nskyz::av::AVCoreAudioCtrl* acquired = nskyz::av::util::AcquireAVCoreAudioCtrl();
  ASSERT_NE(acquired, nullptr);
  EXPECT_EQ(acquired, ctx_->GetAVCoreAudioCtrl());
  // Acquire hands out a reference the caller has to give back; the pointer from ctx_'s own getter
  // is used without a Release.
  acquired->Release();

  AVScopePtr<RecordingCompletion> late = NewCompletion();
  EXPECT_EQ(ctx_->Start(Param(), late.get()), AV_ERR_HAS_IN_THE_STATE);
  ASSERT_EQ(late->Count(), 1u);
  EXPECT_EQ(late->At(0).message, "AVContext start already");

  // The role configuration's download, in the background.
  ASSERT_TRUE(PollMarked([&] { return env_.RequestsTo("/tarn") >= 1; }));
  ASSERT_TRUE(PollMarked([&] { return ResultOf(1000, 1200) >= 0; }));
  EXPECT_EQ(ResultOf(1000, 1200), 0) << "a full update (0x0101) records 0";
  ASSERT_TRUE(PollMarked([&] { return env_.CountContaining("OnCountDownComplete complete:result=0") > 0; }));
  // The latch completes on whichever of the two exchanges ends first; the other (a request of its
  // own to the service) may still be on its way then.
  ASSERT_TRUE(PollMarked([&] { return env_.CountContaining("OnRequestComplet complete") > 0; }));
  // A further round of queued work gives a second completion the chance to show up before the
  // count is held to 1.
  ctxtest::SettleMainAndWorker();
  EXPECT_EQ(env_.CountContaining("OnCountDownComplete complete"), 1) << "the latch completes once";
  EXPECT_EQ(env_.RequestsTo("/tarn"), 1u);
  EXPECT_EQ(env_.ServiceRequests(nskyz::av::AVConfigExtension::kServiceCommand), 1u);
  EXPECT_EQ(env_.CountContaining("OnRequestComplet complete:result=0"), 1) << "the exchange ended too";

  EXPECT_EQ(ctx_->Stop(), 0);
  EXPECT_EQ(ctx_->GetState(), AVContext::kStopped);
  EXPECT_EQ(nskyz::av::AVAudioCtrlImpl::LiveCount(), 0);
  EXPECT_EQ(ctx_->GetAVAudioDeviceMgr(), nullptr);
  EXPECT_EQ(ctx_->Stop(), AV_ERR_HAS_IN_THE_STATE);
  EXPECT_EQ(NodesOf(40000), (std::vector<int>{})) << "the device release outside an exit opens no path";
  EXPECT_EQ(NodesOf(50000), (std::vector<int>{50000, 59999}));

  // The stop's node report may still be on its way to the service; the restart must request no
  // configuration again.
  const size_t roleRequests = env_.RequestsTo("/tarn");
  const size_t extensionRequests = env_.ServiceRequests(nskyz::av::AVConfigExtension::kServiceCommand);
  AVScopePtr<RecordingCompletion> again = NewCompletion();
  EXPECT_EQ(ctx_->Start(Param(), again.get()), 0);
  ASSERT_EQ(again->Count(), 1u) << "inside the call";
  EXPECT_EQ(again->At(0).result, 0);
  EXPECT_EQ(again->At(0).message, "");
  EXPECT_EQ(ctx_->GetState(), AVContext::kStarted);
  ctxtest::SettleMainAndWorker();
  std::string paths;
  for (const auto& r : env_.Server().Requests()) paths += " " + r.target;
  EXPECT_EQ(env_.RequestsTo("/tarn"), roleRequests) << "no role configuration again:" << paths;
  EXPECT_EQ(env_.ServiceRequests(nskyz::av::AVConfigExtension::kServiceCommand), extensionRequests)
      << "no configuration extension again:" << paths;

  // The restart's records start afresh: its start and end; the device manager made again outside a
  // room records nothing.
  EXPECT_EQ(NodesOf(1000), (std::vector<int>{1000, 1999}));
  EXPECT_EQ(NodesOf(10000), (std::vector<int>{}));
}

TEST_F(ContextStart, AStopDuringTheStartDropsTheCallbackAndTheLateCompletion) {
  if (ctx_->HasStartSequencer())
    GTEST_SKIP() << "needs the process's first start; ctest runs it in a process of its own";
  AVScopePtr<RecordingCompletion> done = NewCompletion();
  EXPECT_EQ(ctx_->Start(Param(), done.get()), 0);
  // No poll has run since Start, so the context is still starting and its completion is still
  // pending; the stop has to cancel both.
  EXPECT_EQ(ctx_->Stop(), 0);
  EXPECT_EQ(ctx_->GetState(), AVContext::kStopped);
  EXPECT_EQ(ctx_->Stop(), AV_ERR_HAS_IN_THE_STATE);
  ctxtest::SettleMainAndWorker();
  EXPECT_EQ(done->Count(), 0u);

  // The next start completes inside the call; the read the stop cut short comes in afterwards,
  // once the worker task runs again, and changes nothing.
  AVScopePtr<RecordingCompletion> again = NewCompletion();
  // The start that was cut short already counts as the process's first one, so this one takes the
  // short way although nothing ever completed before it.
  EXPECT_EQ(ctx_->Start(Param(), again.get()), 0);
  EXPECT_EQ(again->Count(), 1u);
  ctxtest::SettleMainAndWorker();
  ctxtest::SettleMainAndWorker();
  EXPECT_EQ(done->Count(), 0u) << "the first start's callback never runs";
  EXPECT_EQ(again->Count(), 1u);
  EXPECT_EQ(ctx_->GetState(), AVContext::kStarted);
}

// A host that stops the context from inside a callback of the poll gets its stop, and the running
// poll goes on with the queue.
TEST_F(ContextStart, AStopMadeInsideThePollDoesNotPollAgain) {
  AVScopePtr<RecordingCompletion> done = NewCompletion();
  ASSERT_EQ(ctx_->Start(Param(), done.get()), 0);
  ASSERT_TRUE(PollMarked([&] { return ctx_->GetState() == AVContext::kStarted; }));
  // Initial values that no expected outcome shares, so a task that never ran fails the checks.
  int stopped = -1;
  int inner = -1;
  bool after = false;
  nskyz::av::MainThreadHelp::GetInstance()->PushTask(kyz_test::MakeVoidCall([&] {
    // The nested Poll returns 0x10000 at once and leaves the queue alone. The second task, queued
    // behind this one, still has to run after Stop, in the same outer loop.
    inner = ctx_->Poll();
    stopped = ctx_->Stop();
  }));
  nskyz::av::MainThreadHelp::GetInstance()->PushTask(kyz_test::MakeVoidCall([&] { after = true; }));
  while (ctx_->Poll() != 0) {
  }
  EXPECT_EQ(inner, 0x10000) << "left to the running poll";
  EXPECT_EQ(stopped, 0);
  EXPECT_TRUE(after);
  EXPECT_EQ(ctx_->GetState(), AVContext::kStopped);
}

TEST_F(ContextStart, ASilentServiceDelaysNothing) {
  env_.Server().QueueAnswer("/", nskyz::testservice::HttpAnswer::Silence());
  if (ctx_->HasStartSequencer())
    GTEST_SKIP() << "needs the process's first start; ctest runs it in a process of its own";
  // Set before Start, so the background download meets the silence from its first request.
  env_.Server().SetAnswer(nskyz::testservice::kTarnPath, nskyz::testservice::HttpAnswer::Silence());
  AVScopePtr<RecordingCompletion> done = NewCompletion();
  EXPECT_EQ(ctx_->Start(Param(), done.get()), 0);
  ASSERT_TRUE(WaitStarted());
  EXPECT_EQ(done->Count(), 1u);
  EXPECT_EQ(ResultOf(1000, 1200), -1) << "the role configuration has not answered";
}

// An exit that cancelled a request parked during the start is told once, not at every later start.
TEST_F(ContextStart, ACancelledParkedRequestHearsItsExitOnce) {
  if (ctx_->HasStartSequencer())
    GTEST_SKIP() << "needs the process's first start; ctest runs it in a process of its own";
  AVScopePtr<ctxtest::RecordingDelegate> parked;
  parked.Attach(new ctxtest::RecordingDelegate());
  // A reference into the context itself: writing these fields puts it in the state an exit leaves
  // when it cancels a parked enter.
  AVContextImpl::EnterRoomRetry& retry = ctx_->GetEnterRoomRetry();
  retry.delegate = parked.get();
  retry.retryStatus = AVContextImpl::kRetryCancelledByExit;
  AVScopePtr<RecordingCompletion> done = NewCompletion();
  ASSERT_EQ(ctx_->Start(Param(), done.get()), 0);
  ASSERT_TRUE(WaitStarted());
  EXPECT_EQ(parked->Lines(), (std::vector<std::string>{"exit"}));
  ASSERT_EQ(ctx_->Stop(), 0);
  // A restart completes inside the call, so the lines can be compared without a wait.
  ASSERT_EQ(ctx_->Start(Param(), done.get()), 0);
  EXPECT_EQ(parked->Lines(), (std::vector<std::string>{"exit"}));
}

TEST(ContextVirtualDevice, EveryDeviceOfTheExactNameIsSwitchedOff) {
  if (AVContextImpl::Exists())
    GTEST_SKIP() << "the check runs when the context is made; ctest runs this in a process of its own";
  // The context made here makes the shared tasks: they must take the tests' task clock.
  kyz_test::InitSchedTestProcess();
  vad::Reset();
  vad::DeviceConfig d;
  d.outputChannels = 2;
  d.name = "VIMB Audio Device";
  const AudioObjectID a = vad::AddDevice(d);
  const AudioObjectID b = vad::AddDevice(d);
  // The longer name begins with the exact one, so device c must stay on: a prefix comparison would
  // switch it off too.
  d.name = "VIMB Audio Device2";
  const AudioObjectID c = vad::AddDevice(d);
  AVContextImpl::GetInstance();  // the check runs once, when the context is made
  for (const auto& [id, on] :
       std::vector<std::pair<AudioObjectID, bool>>{{a, false}, {b, false}, {c, true}}) {
    vad::DeviceInfo info;
    ASSERT_TRUE(vad::GetDeviceInfo(id, &info));
    EXPECT_EQ(info.config.switchedOn, on) << info.config.name << " " << id;
  }
  vad::FlushNotifications();
}

TEST(ContextServices, TheLowerLayersReachTheContextOnceItIsMade) {
  kyz_test::InitSchedTestProcess();
  AVContextImpl* ctx = AVContextImpl::GetInstance();
  EXPECT_EQ(nskyz::av::GetAVContextServices(), ctx);
  EXPECT_EQ(nskyz::av::util::GetAVCoreContext(), ctx);
  EXPECT_EQ(nskyz::av::GetContextParameter("RecvMixStreamCount"), "");
  EXPECT_FALSE(nskyz::av::util::IsStringOpenID());
  ctx->SetStringOpenID(true);
  EXPECT_TRUE(nskyz::av::util::IsStringOpenID());
  // Put back, as the flag lives in the process-wide context and the check for false above would
  // fail on a second run in this process.
  ctx->SetStringOpenID(false);
}

}  // namespace
