// The node report on the loopback service: what the context sends as type 2 quality reports and
// how the service sees it (decoded by python3-protobuf): the room part after the exit, with the
// enter path complete and the room's quality fields, and an SDK part a previous run left behind,
// sent at the next start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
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

// A second member joins; each heartbeat saves the room part with the board's figures, and the exit
// sends it. The figures are printed for the reader and held to what a silent two-member room can
// give.
TEST(ContextNodeReport, ATwoMemberRoomFillsTheBoardWithPlausibleFigures) {
  ContextRoomEnv env;
  AVScopePtr<RecordingDelegate> host;
  host.Attach(new RecordingDelegate());
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter(host.get()));
  env.Members().Cue(env.ServerRoomId(), {{1, 0xB2, 0x02, 0}});
  // Our microphone goes on and sends; both members' microphone events gate the audio sums.
  EXPECT_EQ(env.Facade()->GetAudioCtrl()->EnableAudioCaptureDevice(true), 0);
  EXPECT_EQ(env.Facade()->GetAudioCtrl()->EnableAudioSend(true), 0);
  env.Context()->OnEndpointsUpdateInfo(5, {ContextRoomEnv::kSelf});
  env.Context()->OnEndpointsUpdateInfo(5, {"178"});
  kyz_test::PollAll();
  const std::string backup =
      LogWriter::GetInstance()->GetLogFileDir() + "/node_report_seried_data_part_room.dat";
  for (int beat = 0; beat < 3; ++beat) {
    const size_t hellos = env.Received(0x115);
    kyz_test::SharedTaskClock().Advance(2000);
    ctxtest::SettleMainAndWorker();
    ASSERT_TRUE(kyz_test::PollMarked([&] { return env.Received(0x115) > hellos; })) << env.Errors();
  }
  ASSERT_TRUE(kyz_test::PollMarked([&] { return access(backup.c_str(), F_OK) == 0; }))
      << "the heartbeats save the room part";
  ASSERT_EQ(env.Context()->ExitRoom(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] { return !NodeReports(env.Server()).empty(); })) << env.Errors();
  const Fields room = NodeReports(env.Server()).back();
  std::printf(
      "room part: enter %s ms, send bit rate %s kbit/s (audio sent %s, %s ms), receive bit rate %s "
      "kbit/s (audio received %s, %s ms), send speed %s, rtt %s, members reported %s, agc %s, "
      "not in sync %s/%s\n",
      std::to_string(std::stoull(At(room, "4.19")) - std::stoull(At(room, "4.2"))).c_str(),
      At(room, "12.1").c_str(), At(room, "12.2").c_str(), At(room, "12.3").c_str(), At(room, "13.1").c_str(),
      At(room, "13.2").c_str(), At(room, "13.3").c_str(), At(room, "10.1.7").c_str(),
      At(room, "10.1.4").c_str(), At(room, "11[0].1").c_str(), At(room, "16.1").c_str(),
      At(room, "15.2").c_str(), At(room, "15.1").c_str());
  const auto number = [&](const std::string& key) { return std::stoull(At(room, key)); };
  EXPECT_LE(number("12.1"), 512u) << "a voice stream's bit rate";
  EXPECT_LE(number("13.1"), 512u);
  EXPECT_LE(number("12.2"), 1u);
  EXPECT_LE(number("13.2"), 1u);
  EXPECT_LE(number("12.3"), 3u * 2000u) << "at most one 2 s share per heartbeat";
  EXPECT_EQ(number("16.1"), 0xFFFFFFFFull) << "nothing sets the AGC values";
  EXPECT_LE(number("15.2"), 3u * 4u) << "at most four sync samples per check";
  EXPECT_LT(number("4.19") - number("4.2"), 60000u) << "the enter took less than a minute";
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
