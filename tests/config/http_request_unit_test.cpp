#include "config/http_request_unit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/hbn_http_channel.h"
#include "config/support/config_test_env.h"
#include "config/support/config_test_support.h"
#include "config/support/loopback_service.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "support/sched_test_support.h"
#include "transport/adapter/av_call_back_adapter2.h"

namespace {

using kyz_test::LoopbackService;
using nskyz::av::AV_ERR_UNKNOWN;
using nskyz::av::AVCallback;
using nskyz::av::AVCallBackAdapter2;
using nskyz::av::CBIBuffer;
using nskyz::av::CHttpRequestUnit;
using nskyz::av::HBNHttpChannel;
using nskyz::av::IMultiVideoCsCmdCallback;
using nskyz::av::MultiVideoCsCmdCallback;
using nskyz::testservice::HttpAnswer;

using Caller = kyz_test::RecordingCallback;
using Reporter = kyz_test::RecordingAVCallback;

// Owner of a holder adapter, to see that a holder forwards only while its owner lives.
class Owner : public AVObject {
 public:
  void HttpReqeustUnit_OnComplete(AVScopePtr<CHttpRequestUnit> unit) { calls.push_back(unit.get()); }
  std::vector<CHttpRequestUnit*> calls;
};

class RequestUnitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.Started()); }
  void TearDown() override { kyz_test::SettleMainAndWorker(); }
  std::string Url(const std::string& path = "/") { return "https://" + service_.AppHost() + path; }
  LoopbackService service_;
};

TEST_F(RequestUnitTest, ReportTimeOutCompletesThroughAdapter2OnTheWorkerTask) {
  service_.Server().SetAnswer("/silent", HttpAnswer::Silence());
  auto* reporter = new Reporter();
  AVScopePtr<CHttpRequestUnit> unit;
  unit.Attach(new CHttpRequestUnit(nullptr, new AVCallBackAdapter2(reporter)));
  unit->SetRequestTimeout(1000);
  unit->SetRequestTimeout(0);  // ignored
  const std::string payload = "report";
  unit->Request(reinterpret_cast<const unsigned char*>(payload.data()), 6, 10, Url("/silent"));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return reporter->Count() == 1; }));
  const auto item = reporter->At(0);
  EXPECT_EQ(item.result, AV_ERR_UNKNOWN);
  EXPECT_EQ(item.message, "http request failed(im_code=70010603)");
  EXPECT_TRUE(item.onWorker);
  ASSERT_EQ(service_.Seen().size(), 1u);
  EXPECT_EQ(service_.Seen()[0].timeoutSeconds, 1.0) << "a time-out of 0 keeps the one set before";
  unit.reset();
  reporter->Release();
}

TEST_F(RequestUnitTest, AbortWhilePendingAndRedirectReportAFailureNotSuccess) {
  service_.Server().SetAnswer("/silent", HttpAnswer::Silence());
  auto* caller = new Caller();
  AVScopePtr<CHttpRequestUnit> unit;
  unit.Attach(new CHttpRequestUnit(nullptr, new IMultiVideoCsCmdCallback(caller, 0, 0)));
  unit->Request(reinterpret_cast<const unsigned char*>("x"), 1, 2, Url("/silent"));
  ASSERT_TRUE(service_.Server().WaitForRequests(1, 20000));
  std::thread([&] { unit->AbortInternal(); }).join();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return caller->Count() == 1; }));
  EXPECT_EQ(caller->At(0).code, 70010000);
  EXPECT_EQ(caller->At(0).message, "http request failed");
  EXPECT_TRUE(caller->At(0).onMain);
  unit->Abort();
  nskyz::av::xp::strutf16 url("https://elsewhere/");
  unit->OnRedirected(nullptr, url);
  kyz_test::PollAll();
  EXPECT_EQ(caller->Count(), 1u) << "the callback is used once";

  unit.Attach(new CHttpRequestUnit(nullptr, new IMultiVideoCsCmdCallback(caller, 0, 0)));
  unit->OnRedirected(nullptr, url);
  ASSERT_EQ(caller->Count(), 2u);
  EXPECT_EQ(caller->At(1).code, 70010000);
  EXPECT_EQ(caller->At(1).message, "http request failed");
  unit.reset();
  caller->Release();
}

TEST_F(RequestUnitTest, AClientThatCannotStartCompletesWithAnErrorOnTheWorkerTask) {
  auto* reporter = new Reporter();
  auto* channel = new HBNHttpChannel();
  channel->makeHttpRequest(reinterpret_cast<const unsigned char*>("x"), 1, "", 3,
                           new AVCallBackAdapter2(reporter));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return reporter->Count() == 1; }));
  EXPECT_EQ(reporter->At(0).result, AV_ERR_UNKNOWN);
  EXPECT_EQ(reporter->At(0).message, "http request failed(im_code=70010601)");
  EXPECT_TRUE(reporter->At(0).onWorker);
  kyz_test::PollAll();
  reporter->Release();
}

TEST_F(RequestUnitTest, UndecodableAnswerIsLoggedAsHex) {
  service_.Server().SetAnswer("/junk", HttpAnswer::Respond(200, "not sso"));
  kyz_test::ConfigTestEnv log;
  auto* caller = new Caller();
  auto* channel = new HBNHttpChannel();
  channel->makeHttpRequest(reinterpret_cast<const unsigned char*>("x"), 1, Url("/junk"), 0,
                           new IMultiVideoCsCmdCallback(caller, 0, 0));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return caller->Count() == 1; }));
  EXPECT_EQ(caller->At(0).code, 70010000);
  EXPECT_TRUE(
      (log.CountContaining("OnDownloadComplete succ but decodeerr, uContentSize=7, http_request_id=0x") > 0));
  EXPECT_TRUE((log.CountContaining("Content Data:0X 6E 6F 74 20 73 73 6F") > 0));
  EXPECT_EQ(CHttpRequestUnit::OnGetHexString(reinterpret_cast<const unsigned char*>("\x01\xAB"), 2),
            "0X 01 AB");
  EXPECT_EQ(CHttpRequestUnit::OnGetHexString(nullptr, 3), "");
  EXPECT_EQ(CHttpRequestUnit::OnGetHexString(reinterpret_cast<const unsigned char*>("a"), 0), "");
  caller->Release();
}

TEST(RequestUnitHolder, ForwardsOnlyWhileItsOwnerLives) {
  auto* owner = new Owner();
  auto* holder = new nskyz::av::CHttpReqeustUnitHolderCallBack<Owner>();
  holder->SetAdapterHost(owner);
  holder->OnComplete(AVScopePtr<CHttpRequestUnit>());
  EXPECT_EQ(owner->calls.size(), 1u);
  owner->Release();
  holder->OnComplete(AVScopePtr<CHttpRequestUnit>());  // reaches nothing, touches nothing
  holder->Release();
}

}  // namespace
