// The function-usage report of one host run on the loopback service: start, enter, microphone on,
// an accompaniment and a spatializer call, exit and stop. The stop sends the counts as
// "FuncReport_c2s"; the service splits the frame and Debian's python3-protobuf reads the head and
// the report.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/support/host_room_env.h"
#include "report/dwk_quality_statistics.h"
#include "report/report_instance.h"
#include "support/node_report_peer.h"
#include "support/sched_test_support.h"

namespace {

using Fields = std::map<std::string, std::string>;
using hosttest::HostRoomEnv;

std::string BytesOfHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<nskyz::testservice::HttpRequestRecord> FuncReports(nskyz::testservice::AppServer& server) {
  std::vector<nskyz::testservice::HttpRequestRecord> out;
  for (const auto& r : server.Requests()) {
    auto service = r.fields.find("sso.service");
    if (service != r.fields.end() && service->second == "FuncReport_c2s") out.push_back(r);
  }
  return out;
}

std::string At(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? "<absent>" : it->second;
}

TEST(FuncReportHost, TheCountsOfAHostRunArriveAtTheStop) {
  HostRoomEnv env;
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(kyz_test::FlushWorker()) << "the report is armed on the worker task";
  ASSERT_TRUE(env.Enter());
  ASSERT_EQ(env.Context()->GetAudioCtrl()->EnableMic(true), 0);
  IZKWAudioEffectCtrl* effects = env.Context()->GetAudioEffectCtrl();
  EXPECT_NE(effects->StartAccompany("/nonexistent/song.wav", false, 1, 0), 0);
  const int spatializer = env.Context()->GetAudioCtrl()->EnableSpatializer(false, false);
  EXPECT_NE(effects->StartAccompany("/nonexistent/song.wav", false, 1, 0), 0);
  EXPECT_TRUE(FuncReports(env.Server()).empty()) << "nothing is sent before the hour or the stop";

  ASSERT_EQ(env.Context()->ExitRoom(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] {
    kyz_test::FlushWorker();
    return env.Delegate().Count() > 0;
  }));
  ASSERT_EQ(env.Context()->Uninit(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] { return !FuncReports(env.Server()).empty(); }));
  const auto reports = FuncReports(env.Server());
  ASSERT_EQ(reports.size(), 1u);
  const auto& fields = reports[0].fields;
  ASSERT_EQ(fields.count("func.error"), 0u) << fields.at("func.error");
  EXPECT_EQ(fields.at("func.service"), "4");
  EXPECT_EQ(
      At(kyz_test::DecodeReportMessage(BytesOfHex(fields.at("func.head")), "nskyz.av.quality.report.Head"),
         "1"),
      "4");
  const Fields report = kyz_test::DecodeReportMessage(BytesOfHex(fields.at("func.report")),
                                                      "nskyz.av.quality.report.kyz.KYZFuncReport");
  EXPECT_EQ(At(report, "1"), "31343030") << "the app id \"1400\" as bytes";
  EXPECT_EQ(At(report, "3"), "4d6163") << "\"Mac\"";
  EXPECT_EQ(At(report, "4"), "31323334353637") << "the open id";
  EXPECT_EQ(At(report, "6"), "1");
  EXPECT_EQ(At(report, "7"), "");
  EXPECT_EQ(At(report, "8"), "0");
  // The counted functions in byte order of their names; the microphone and the enter are not counted.
  EXPECT_EQ(At(report, "9[0].1"), "EnableSpatializer");
  EXPECT_EQ(At(report, "9[0].5"), "1");
  EXPECT_EQ(At(report, "9[0].4"), spatializer == 0 ? "1" : "0");
  EXPECT_EQ(At(report, "9[1].1"), "StartAccompany");
  EXPECT_EQ(At(report, "9[1].5"), "2");
  EXPECT_EQ(At(report, "9[1].4"), "0") << "a missing file fails";
  EXPECT_EQ(At(report, "9[2]"), "<absent>");
  EXPECT_LE(std::stoul(At(report, "9[1].2")), std::stoul(At(report, "9[1].3"))) << "start before end";
  EXPECT_EQ(fields.at("func.count"), "2");
}

// A voice change the room accepts counts in the room's quality statistics; the plain voice does not.
TEST(FuncReportHost, AVoiceChangeCountsInTheRoomsStatistics) {
  HostRoomEnv env;
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter());
  AVScopePtr<nskyz::av::DWKQualityStatistics> stats =
      nskyz::av::InstanceOf<nskyz::av::DWKQualityStatistics>();
  ASSERT_TRUE(stats);
  IZKWAudioEffectCtrl* effects = env.Context()->GetAudioEffectCtrl();
  EXPECT_EQ(stats->GetManagerReportInfo().dwChangeVoiceTimes, 0u) << "the entry starts the count afresh";
  effects->SetVoiceType(static_cast<IZKW_VOICE_TYPE>(2));
  effects->SetVoiceType(static_cast<IZKW_VOICE_TYPE>(0));
  effects->SetVoiceType(static_cast<IZKW_VOICE_TYPE>(3));
  EXPECT_NE(effects->SetVoiceType(static_cast<IZKW_VOICE_TYPE>(99)), 0) << "refused before the audio control";
  EXPECT_EQ(stats->GetManagerReportInfo().dwChangeVoiceTimes, 2u);
}

}  // namespace
