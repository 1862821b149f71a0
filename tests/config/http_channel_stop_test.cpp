// A service request still unanswered when the host stops: after the stop nobody polls the main thread
// and the worker task is stopped, so its end could never come back. The stop ends it at once, without
// waiting for the server, and nothing of it stays alive (the process's leak check at exit sees the
// unit, its HTTPS client and its URL session; the tests see the channel and the callback).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "config/hbn_http_channel.h"
#include "config/support/loopback_service.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "support/sched_test_support.h"
#include "transport/adapter/av_call_back_adapter2.h"

namespace {

using kyz_test::LoopbackService;
using nskyz::av::AV_ERR_UNKNOWN;
using nskyz::av::AVCallBackAdapter2;
using nskyz::av::CXPTaskBase;
using nskyz::av::HBNHttpChannel;
using nskyz::av::IMultiVideoCsCmdCallback;
using nskyz::av::SingletonObjectManager;
using nskyz::testservice::HttpAnswer;

using Caller = kyz_test::RecordingCallback;
using Reporter = kyz_test::RecordingAVCallback;

// The references held on a counted object besides the caller's one.
template <class T>
int OthersHolding(T* object) {
  const int count = object->AddRef();
  object->Release();
  return count - 2;
}

class HttpChannelStop : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    ASSERT_TRUE(service_.Started());
    worker_ = kyz_test::WorkerTask();
    ASSERT_NE(worker_, nullptr);
    worker_->Start();
  }
  void TearDown() override {
    nskyz::av::MainThreadHelp::GetInstance()->SetPolled(true);
    worker_->Start();
    worker_->Release();
    kyz_test::SettleMainAndWorker();
  }
  std::string Url(const std::string& path) { return "https://" + service_.AppHost() + path; }
  // No path: no URL, so the request fails before it goes out.
  void Send(HBNHttpChannel* channel, const std::string& path, IMultiVideoCsCmdCallback* callback) {
    const std::string url = path.empty() ? std::string() : Url(path);
    channel->makeHttpRequest(reinterpret_cast<const unsigned char*>("x"), 1, url, 3, callback);
  }

  LoopbackService service_;
  CXPTaskBase* worker_ = nullptr;
};

TEST_F(HttpChannelStop, RequestsInFlightAtTheStopEndAtOnceAndTheirCallbacksAreToldOnTheMainThread) {
  service_.Server().SetAnswer("/silent", HttpAnswer::Silence());
  auto* reporter = new Reporter();
  auto* caller = new Caller();
  Send(new HBNHttpChannel(), "/silent", new AVCallBackAdapter2(reporter));
  Send(new HBNHttpChannel(), "/silent", new IMultiVideoCsCmdCallback(caller, 0, 0));
  ASSERT_TRUE(service_.Server().WaitForRequests(2, 20000));
  EXPECT_EQ(HBNHttpChannel::InFlightCount(), 2u);

  // The host's stop: the worker task first, then what is in flight, on the main thread.
  worker_->Stop();
  HBNHttpChannel::CancelAll();
  EXPECT_EQ(HBNHttpChannel::InFlightCount(), 0u);
  ASSERT_EQ(reporter->Count(), 1u) << "told during the stop, not in a later poll";
  EXPECT_EQ(reporter->At(0).result, AV_ERR_UNKNOWN);
  EXPECT_EQ(reporter->At(0).message, "http request failed(im_code=70010000)");
  EXPECT_TRUE(reporter->At(0).onMain);
  EXPECT_FALSE(reporter->At(0).inPoll);
  ASSERT_EQ(caller->Count(), 1u);
  EXPECT_EQ(caller->At(0).code, 70010000);
  EXPECT_EQ(caller->At(0).message, "http request failed");
  EXPECT_TRUE(caller->At(0).onMain);
  EXPECT_EQ(OthersHolding(reporter), 0) << "the report's adapter is gone";
  EXPECT_EQ(OthersHolding(caller), 0) << "the request's wrapper is gone";

  HBNHttpChannel::CancelAll();  // a second stop finds nothing
  EXPECT_EQ(reporter->Count(), 1u);
  reporter->Release();
  caller->Release();
}

TEST_F(HttpChannelStop, NothingOfACancelledRequestReachesItsCallbackAfterANewStart) {
  // The worker task runs again as after a new start: the cancelled transfer's own end, and anything
  // queued for the request before, reach nobody.
  service_.Server().SetAnswer("/silent", HttpAnswer::Silence());
  auto* reporter = new Reporter();
  Send(new HBNHttpChannel(), "/silent", new AVCallBackAdapter2(reporter));
  ASSERT_TRUE(service_.Server().WaitForRequests(1, 20000));
  worker_->Stop();
  HBNHttpChannel::CancelAll();
  worker_->Start();
  kyz_test::SettleMainAndWorker();
  EXPECT_EQ(reporter->Count(), 1u);
  EXPECT_EQ(OthersHolding(reporter), 0);
  reporter->Release();
}

TEST_F(HttpChannelStop, ARequestSentAfterTheStopEndsWhereItsAnswerArrives) {
  // The stop's own reports go out after what was in flight has been ended; nobody polls the main
  // thread and the worker task is stopped when their answers come.
  service_.Server().SetAnswer("/late", HttpAnswer::Respond(200, "not sso"));
  worker_->Stop();
  HBNHttpChannel::CancelAll();
  nskyz::av::MainThreadHelp::GetInstance()->SetPolled(false);
  auto* reporter = new Reporter();
  Send(new HBNHttpChannel(), "/late", new AVCallBackAdapter2(reporter));
  // Waited for without a poll: the end comes on the network thread.
  const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
  while ((HBNHttpChannel::InFlightCount() != 0 || OthersHolding(reporter) != 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(HBNHttpChannel::InFlightCount(), 0u);
  EXPECT_EQ(OthersHolding(reporter), 0) << "the report's adapter is gone";
  ASSERT_EQ(reporter->Count(), 1u);
  EXPECT_EQ(reporter->At(0).message, "http request failed(im_code=70010000)")
      << "the answer is no SSO packet";
  EXPECT_FALSE(reporter->At(0).onMain);
  reporter->Release();
}

TEST_F(HttpChannelStop, ARequestThatCannotGoOutEndsAtOnceWhileTheWorkerIsStopped) {
  auto* reporter = new Reporter();
  worker_->Stop();
  Send(new HBNHttpChannel(), "", new AVCallBackAdapter2(reporter));
  EXPECT_EQ(HBNHttpChannel::InFlightCount(), 0u);
  ASSERT_EQ(reporter->Count(), 1u) << "not queued for the stopped worker task";
  EXPECT_EQ(reporter->At(0).message, "http request failed(im_code=70010601)");
  EXPECT_TRUE(reporter->At(0).onMain);
  EXPECT_EQ(OthersHolding(reporter), 0);
  reporter->Release();
}

TEST_F(HttpChannelStop, WhileTheProcessUnloadsARequestEndsOnTheThreadThatMakesIt) {
  // Neither schedule is left: nothing may be queued to threads that will not run it.
  auto* reporter = new Reporter();
  SingletonObjectManager::currentState(SingletonObjectManager::kStateDestroyed);
  std::thread([&] { Send(new HBNHttpChannel(), "", new AVCallBackAdapter2(reporter)); }).join();
  SingletonObjectManager::currentState(SingletonObjectManager::kStateCreated);
  EXPECT_EQ(HBNHttpChannel::InFlightCount(), 0u);
  ASSERT_EQ(reporter->Count(), 1u);
  EXPECT_FALSE(reporter->At(0).onMain);
  EXPECT_EQ(OthersHolding(reporter), 0);
  reporter->Release();
}

}  // namespace
