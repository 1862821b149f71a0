// A host that stops while a service request is unanswered: the room part of the node report, sent
// when the room is left, meets a silent server. After the stop nobody polls the main thread and the
// worker task is stopped, so the request's end could never come back: the stop ends it at once and
// tells the report, and the report the stop itself sends still goes out and ends where its answer
// arrives. The process's leak check at exit sees whatever of them would be left.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "api/support/host_room_env.h"
#include "config/hbn_http_channel.h"
#include "support/sched_test_support.h"

namespace {

using hosttest::HostRoomEnv;
using nskyz::av::HBNHttpChannel;

constexpr const char* kQualityReports = "AVQualityReportSvc.C2S";

size_t SeenOf(nskyz::testservice::AppServer& server, const std::string& service) {
  size_t n = 0;
  for (const auto& r : server.Requests()) {
    auto it = r.fields.find("sso.service");
    if (it != r.fields.end() && it->second == service) ++n;
  }
  return n;
}

TEST(HostStopRequests, AReportUnansweredAtTheStopEndsWithItAndTheStopsOwnReportEndsWithoutAPoll) {
  HostRoomEnv env;
  env.Server().SetServiceSilent(kQualityReports);
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(kyz_test::FlushWorker()) << "the function report is armed on the worker task";
  ASSERT_TRUE(env.Enter());
  env.Context()->GetAudioCtrl()->EnableSpatializer(false, false);  // counted: the stop reports it
  ASSERT_EQ(env.Context()->ExitRoom(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] {
    kyz_test::FlushWorker();
    return env.CountContaining("ReportPartRoomCur. size = ") > 0 && SeenOf(env.Server(), kQualityReports) > 0;
  }));
  EXPECT_GE(HBNHttpChannel::InFlightCount(), 1u) << "the room part waits for its answer";
  EXPECT_EQ(env.CountContaining("ReportRoomCur_OnComplete"), 0);

  ASSERT_EQ(env.Context()->Uninit(), 0);
  EXPECT_EQ(env.CountContaining("ReportRoomCur_OnComplete. ret_code = "), 1) << "told during the stop";
  EXPECT_EQ(env.CountContaining("ReportRoomCur_OnComplete. ret_code = 0."), 0) << "as not delivered";

  // The stop's function report is answered; nothing polls the main thread while it ends.
  const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
  while ((HBNHttpChannel::InFlightCount() != 0 || SeenOf(env.Server(), "FuncReport_c2s") == 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(SeenOf(env.Server(), "FuncReport_c2s"), 1u) << "the stop's own report still goes out";
  EXPECT_EQ(HBNHttpChannel::InFlightCount(), 0u) << "nothing is left waiting for a main thread or worker";
}

}  // namespace
