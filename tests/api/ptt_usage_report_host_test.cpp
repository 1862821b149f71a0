// The voice-message usage report of one host run on the loopback service: tasks finished while the
// context runs travel at the stop through the HTTPS signalling channel as the voice-message report
// service; the service keeps the packet and Debian's python3-protobuf reads it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/support/host_test_env.h"
#include "context/av_context_proxy.h"
#include "support/ptt_report_peer.h"
#include "support/sched_test_support.h"
#include "voicemsg/av_ptt_poll_callback.h"

namespace {

std::string BytesOfHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<nskyz::testservice::HttpRequestRecord> PttReports(nskyz::testservice::AppServer& server) {
  std::vector<nskyz::testservice::HttpRequestRecord> out;
  for (const auto& r : server.Requests()) {
    auto service = r.fields.find("sso.service");
    if (service != r.fields.end() && service->second == "QualityReport_c2s.pb2dc") out.push_back(r);
  }
  return out;
}

std::string At(const std::map<std::string, std::string>& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? "<absent>" : it->second;
}

TEST(PttUsageReportHost, TheTasksOfAHostRunArriveAtTheStop) {
  hosttest::HostTestEnv env;
  ASSERT_EQ(env.Context()->Init("1400", "1234567"), 0);
  ASSERT_TRUE(
      kyz_test::PollMarked([] { return nskyz::av::AVContextProxy::CreateInstance()->GetState() == 2; }));
  ASSERT_TRUE(kyz_test::FlushWorker()) << "the report is armed on the worker task";
  // Three tasks end on a transfer thread, as the manager reports them.
  std::thread([] {
    nskyz::av::OnTranslateTextComplete(0, "bonjour", 210);
    nskyz::av::OnTextToSpeechComplete(30001, false, "", 320);
    nskyz::av::OnSpeech2TextComplete(0, "https://store/v1", "hello", "", "", 900);
  }).join();
  kyz_test::PollAll();
  EXPECT_TRUE(PttReports(env.Server()).empty()) << "three tasks wait for the stop";

  ASSERT_EQ(env.Context()->Uninit(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] { return !PttReports(env.Server()).empty(); }));
  const auto reports = PttReports(env.Server());
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_EQ(reports[0].fields.count("ptt.error"), 0u) << reports[0].fields.at("ptt.error");
  const auto f = kyz_test::ReadPttReportPacket(BytesOfHex(reports[0].fields.at("ptt.packet")));
  EXPECT_EQ(At(f, "head.service_type"), "4");
  EXPECT_EQ(At(f, "report.os_type"), "Mac");
  EXPECT_EQ(At(f, "report.identifier"), "1234567");
  EXPECT_EQ(At(f, "report.tasks[0].task_type"), "5");
  EXPECT_EQ(At(f, "report.tasks[0].cost_ms"), "210");
  EXPECT_EQ(At(f, "report.tasks[1].task_type"), "6");
  EXPECT_EQ(At(f, "report.tasks[1].result_code"), "30001")
      << "the code as the task ended, not as the host saw it";
  EXPECT_EQ(At(f, "report.tasks[2].task_type"), "3");
  EXPECT_EQ(At(f, "report.tasks[2].file_id"), "https://store/v1");
  EXPECT_EQ(At(f, "report.tasks[2].storage_cost_ms"), "0");
  EXPECT_EQ(At(f, "report.tasks[3].task_type"), "<absent>");
}

}  // namespace
