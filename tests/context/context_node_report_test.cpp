// The node report on the loopback service: what the context sends as type 2 quality reports and
// how the service sees it (decoded by python3-protobuf): the room part after the exit, with the
// enter path complete and the room's quality fields, and an SDK part a previous run left behind,
// sent at the next start.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "context/support/context_room_env.h"
#include "foundation/log/log_writer.h"
#include "report/av_node_record.h"
#include "report/av_node_report.h"
#include "support/node_report_peer.h"
#include "support/sched_test_support.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::RecordingDelegate;
using nskyz::av::AVNodeReport;
using Fields = std::map<std::string, std::string>;

std::string BytesOfHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Every node report the service received so far, decoded.
std::vector<Fields> NodeReports(nskyz::testservice::AppServer& server) {
  std::vector<Fields> out;
  for (const auto& r : server.Requests()) {
    auto type = r.fields.find("report.type");
    if (type == r.fields.end() || type->second != "2") continue;
    out.push_back(kyz_test::DecodeNodeReport(BytesOfHex(r.fields.at("report.data"))));
  }
  return out;
}

std::string At(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? "<absent>" : it->second;
}

TEST(ContextNodeReport, TheRoomPartReachesTheServiceWhenTheRoomIsLeft) {
  ContextRoomEnv env;
  AVScopePtr<RecordingDelegate> host;
  host.Attach(new RecordingDelegate());
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter(host.get()));
  EXPECT_TRUE(NodeReports(env.Server()).empty()) << "nothing left from an earlier room";
  ASSERT_EQ(env.Context()->ExitRoom(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] { return !NodeReports(env.Server()).empty(); })) << env.Errors();
  const std::vector<Fields> reports = NodeReports(env.Server());
  ASSERT_EQ(reports.size(), 1u);
  const Fields& room = reports[0];
  EXPECT_EQ(At(room, "1.10"), ContextRoomEnv::kSelf);
  EXPECT_EQ(At(room, "4.1"), "10000");
  EXPECT_NE(At(room, "4.2"), "0") << "the enter began";
  EXPECT_NE(At(room, "4.19"), "0") << "and ended";
  EXPECT_EQ(At(room, "4.37"), "0") << "with success";
  EXPECT_NE(At(room, "7.2"), "0") << "the exit began";
  EXPECT_EQ(At(room, "5.6"), "<absent>");
  EXPECT_EQ(At(room, "16"), "{}") << "an entered room reports its quality";
  EXPECT_EQ(At(room, "12"), "{}");
}

TEST(ContextNodeReport, AnSdkPartLeftByAnEarlierRunIsSentAtTheStart) {
  ContextRoomEnv env;
  const std::string dir = LogWriter::GetInstance()->GetLogFileDir();
  ASSERT_FALSE(dir.empty());
  {
    // The earlier run: stopped after its stop path, its SDK part saved but never sent.
    AVNodeReport* earlier = nullptr;
    ASSERT_TRUE(AVNodeReport::CreateInstance(&earlier));
    AVScopePtr<AVNodeReport> hold;
    hold.Attach(earlier);
    earlier->Init(nullptr, dir);
    earlier->SetAppVersion("earlier run");
    ASSERT_TRUE(earlier->Save(AVNodeReport::kSdkCurrent, false));
  }
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(kyz_test::PollMarked([&] { return !NodeReports(env.Server()).empty(); })) << env.Errors();
  const std::vector<Fields> reports = NodeReports(env.Server());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(At(reports[0], "1.13"), "earlier run");
  EXPECT_EQ(At(reports[0], "3.1"), "1000");
  EXPECT_EQ(At(reports[0], "2.2"), "0") << "the SDK part's room is empty";
  EXPECT_EQ(At(reports[0], "12"), "<absent>");
}

}  // namespace
