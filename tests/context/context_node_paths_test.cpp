// A context that starts, enters a room on the loopback service, leaves it and stops writes the
// timing lines of its paths; the layers below report their steps in an order the paths accept.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "context/support/context_room_env.h"
#include "context/support/node_records.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::PollMarked;
using ctxtest::RecordingDelegate;

// The three lines of a path's print ("Time", "TimeConsuming", "RetCode"), by kind.
std::map<std::string, std::string> PathLines(const std::vector<std::string>& messages,
                                             const std::string& name) {
  const std::string head = "AVNODERECORD AVNODERECORD " + name + ". ";
  std::map<std::string, std::string> out;
  for (const std::string& m : messages) {
    if (m.rfind(head, 0) != 0) continue;
    const std::string rest = m.substr(head.size());
    out[rest.substr(0, rest.find('.'))] = m;
  }
  return out;
}

// The "label = value" pairs of a TimeConsuming line, in order.
std::vector<std::pair<std::string, int>> Durations(const std::string& line) {
  std::vector<std::pair<std::string, int>> out;
  const std::regex pair("([a-z_]+) = +(-?[0-9]+)");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), pair); it != std::sregex_iterator(); ++it)
    out.emplace_back((*it)[1].str(), std::stoi((*it)[2].str()));
  return out;
}

constexpr int kPlausibleMs = 60000;  // a loopback start, entry or stop takes far less

TEST(ContextNodePaths, StartEnterExitAndStopPrintTheirPathsWithPlausibleDurations) {
  ContextRoomEnv env;
  AVScopePtr<RecordingDelegate> delegate;
  delegate.Attach(new RecordingDelegate());
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter(delegate.get())) << env.Errors();
  ASSERT_EQ(delegate->Lines().front(), "enter 0 ");
  const size_t before = delegate->Count();
  ASSERT_EQ(env.Facade()->ExitRoom(), 0);
  ASSERT_TRUE(env.WaitCalls(delegate.get(), before + 1));
  ASSERT_TRUE(PollMarked([&] { return delegate->Lines().back() == "exit"; }));
  ASSERT_EQ(env.Facade()->Stop(), 0);
  ctxtest::SettleMainAndWorker();

  const std::vector<std::string> messages = env.Messages();
  struct Row {
    std::string name;
    size_t values;
    bool allMeasured;  // every stretch of the path is reported here
  };
  for (const Row& row : {Row{"PathStartContext(1000)", 4, false}, Row{"PathEnterRoom(10000)", 9, false},
                         Row{"PathExitRoom(40000)", 6, false}, Row{"PathStopContext(50000)", 1, true}}) {
    SCOPED_TRACE(row.name);
    const std::map<std::string, std::string> lines = PathLines(messages, row.name);
    ASSERT_EQ(lines.size(), 3u) << env.Errors();
    ASSERT_EQ(lines.count("Time"), 1u);
    ASSERT_EQ(lines.count("RetCode"), 1u);
    const std::vector<std::pair<std::string, int>> values = Durations(lines.at("TimeConsuming"));
    ASSERT_EQ(values.size(), row.values) << lines.at("TimeConsuming");
    EXPECT_EQ(values[0].first, "total");
    EXPECT_GE(values[0].second, 0) << lines.at("TimeConsuming");
    EXPECT_LE(values[0].second, kPlausibleMs);
    for (const auto& v : values) {
      EXPECT_GE(v.second, -1) << v.first;
      EXPECT_LE(v.second, kPlausibleMs) << v.first;
    }
    EXPECT_NE(lines.at("RetCode").find(" start = 0, "), std::string::npos) << lines.at("RetCode");
    EXPECT_NE(lines.at("RetCode").find(" end = 0."), std::string::npos) << lines.at("RetCode");
  }

  // The entry's stages are all reported, each after the one it waits for: every stretch is measured.
  const std::vector<std::pair<std::string, int>> enter =
      Durations(PathLines(messages, "PathEnterRoom(10000)").at("TimeConsuming"));
  for (const auto& v : enter) EXPECT_GE(v.second, 0) << v.first;
  EXPECT_EQ(env.CountContaining("Record failedly"), 0) << env.Errors();
  EXPECT_EQ(env.CountContaining("Record repeatedly"), 0) << env.Errors();
  // The quit stage and the core release of the exit.
  const std::vector<std::pair<std::string, int>> exit =
      Durations(PathLines(messages, "PathExitRoom(40000)").at("TimeConsuming"));
  EXPECT_GE(exit[1].second, 0) << "request_exit_room";
  EXPECT_GE(exit[5].second, 0) << "uninit_ulmkit_core";
  // The exit completion reads the entry's summary, which logs its times.
  EXPECT_EQ(env.CountContaining("AVNODERECORD enterroom_start = "), 1);
  EXPECT_EQ(env.CountContaining("AVNODERECORD enterroom_request_enter_room_end = "), 1);
}

}  // namespace
