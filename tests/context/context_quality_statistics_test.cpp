// The quality statistics of a room on the loopback service: the exit completion sends them as
// quality report type 1, which the service recognises and Debian's python3-protobuf reads: the
// identity the entry wrote, the exit's result and times, and the library version.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "context/support/context_room_env.h"
#include "foundation/version/version_help.h"
#include "support/node_report_peer.h"
#include "support/sched_test_support.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::RecordingDelegate;
using Fields = std::map<std::string, std::string>;

// Two digits make one byte, so "0aff" gives 0x0a and 0xff; the i + 1 bound drops an odd last
// digit, and std::stoi throws when a pair does not start with a hex digit.
std::string BytesOfHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Each call walks the server's whole request list again, so the result is cumulative and the
// checks inside run once per matching report on every poll.
std::vector<Fields> StatisticsReports(nskyz::testservice::AppServer& server) {
  std::vector<Fields> out;
  for (const auto& r : server.Requests()) {
    auto type = r.fields.find("report.type");
    if (type == r.fields.end() || type->second != "1") continue;
    // These expectations record a failure without stopping the loop, whereas at() throws if the
    // field is missing.
    EXPECT_EQ(r.fields.count("report.error"), 0u);
    EXPECT_EQ(r.fields.at("quality.kind"), "2");
    out.push_back(kyz_test::DecodeReportMessage(BytesOfHex(r.fields.at("report.data")),
                                                "nskyz.av.quality.report.AllReportContent"));
  }
  return out;
}

// The marker keeps a missing field distinct from an empty or "0" value; passed to std::stoul it
// throws.
std::string At(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? "<absent>" : it->second;
}

TEST(ContextQualityStatistics, TheExitSendsTheRoomsStatisticsAsTypeOne) {
  ContextRoomEnv env;
  AVScopePtr<RecordingDelegate> host;
  host.Attach(new RecordingDelegate());
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter(host.get()));
  EXPECT_TRUE(StatisticsReports(env.Server()).empty()) << "nothing before the exit";
  ASSERT_EQ(env.Context()->ExitRoom(), 0);
  // ExitRoom returning 0 does not mean the report has arrived, hence the wait.
  ASSERT_TRUE(kyz_test::PollMarked([&] { return !StatisticsReports(env.Server()).empty(); })) << env.Errors();
  const std::vector<Fields> reports = StatisticsReports(env.Server());
  // Must be fatal, since reports[0] is read next.
  ASSERT_EQ(reports.size(), 1u);
  const Fields& f = reports[0];
  EXPECT_EQ(At(f, "1"), "2");
  EXPECT_EQ(At(f, "2.1"), "Mac_Device");
  EXPECT_EQ(At(f, "2.11"), "1400");
  EXPECT_EQ(At(f, "2.12"), ContextRoomEnv::kSelf);
  EXPECT_EQ(At(f, "2.14"), "7");
  EXPECT_EQ(At(f, "2.15"), "6");
  EXPECT_EQ(At(f, "2.17"), std::to_string(nskyz::av::VersionHelp::GetVersion()));
  EXPECT_EQ(At(f, "3.4"), "1");
  EXPECT_EQ(At(f, "3.9"), "1") << "the room was left";
  EXPECT_EQ(At(f, "3.10"), "121") << "at the host's request";
  EXPECT_LT(std::stoul(At(f, "3.42")), 600000u) << "the exit's milliseconds";
  // "<absent>" would also differ from "0"; parsing 3.11 on the next line is what rules it out.
  EXPECT_NE(At(f, "3.11"), "0") << "the entry's completion";
  EXPECT_GE(std::stoul(At(f, "3.12")), std::stoul(At(f, "3.11")));
  // A section left out would read "<absent>", so "{}" requires it to be present.
  for (const char* section : {"4", "5", "6", "7", "8", "9", "10"}) EXPECT_EQ(At(f, section), "{}") << section;
}

}  // namespace
