#include <gtest/gtest.h>

#include <vector>

#include "report/av_node_wrapper.h"
#include "report/av_quality_report.h"
#include "report/av_report_hook_impl.h"
#include "report/dwk_quality_statistics.h"
#include "report/two_second_report.h"
#include "transport/adapter/av_report_hook.h"

namespace {

using nskyz::av::AVNodeWrapper;

std::vector<std::pair<int, int>> Nodes(AVNodeWrapper* w) {
  std::vector<std::pair<int, int>> out;
  for (const auto& n : w->Nodes()) out.emplace_back(n.path, n.node);
  return out;
}

// What reaches the hook lands in the records; a reset clears its path, 0x10000 every path.
TEST(ReportRecords, TheHookFillsTheNodeRecordsAndResetsClearThem) {
  nskyz::av::AVReportHookImpl::InstallOnce();
  AVNodeWrapper* w = nullptr;
  ASSERT_TRUE(AVNodeWrapper::GetInstance(&w));
  w->Clear();
  nskyz::av::AVReportHook::SetNode(1000, 1100, 0);
  w->SetNodeInternal(AVNodeWrapper::kKindNode, 40000, 40300, 7);
  w->SetNodeInternal(AVNodeWrapper::kKindNode + 5, 40000, 40301, 7);  // not a node record
  EXPECT_EQ(Nodes(w), (std::vector<std::pair<int, int>>{{1000, 1100}, {40000, 40300}}));
  nskyz::av::AVReportHook::ResetNode(1000);
  EXPECT_EQ(Nodes(w), (std::vector<std::pair<int, int>>{{40000, 40300}}));
  w->SetNodeInternal(AVNodeWrapper::kKindNode, 1000, 1000, 0);
  w->ResetNodeInternal(AVNodeWrapper::kKindNode, 0x10000);
  EXPECT_TRUE(w->Nodes().empty());

  nskyz::av::AVBasicInfoRecord::tagBasicInfo info;
  info.identifier = "42";
  w->SetNodeInternal(AVNodeWrapper::kKindBasicInfo, &info);
  EXPECT_TRUE(w->HasBasicInfo());
  EXPECT_EQ(w->BasicInfo().identifier, "42");
  w->ResetNodeInternal(AVNodeWrapper::kKindBasicInfo);
  EXPECT_FALSE(w->HasBasicInfo());
  w->Release();

  EXPECT_TRUE(nskyz::av::AVReportHook::WritePBDate("q", 2, "ab", 2));
  EXPECT_FALSE(nskyz::av::AVReportHook::WritePBDate("q", 5, "ab", 2)) << "kinds 1 to 4";
  nskyz::av::AVReportHook::SetConnectInfo(nskyz::av::kConnectServerPort, 8000);
  EXPECT_EQ(nskyz::av::AVReportHookImpl::InstallOnce()->ConnectInfo(nskyz::av::kConnectServerPort), 8000u);
}

// The room session's heartbeat figures reach the statistics and the store through the hook.
TEST(ReportRecords, TheSessionsQualityFiguresLandInTheStatisticsAndTheStore) {
  nskyz::av::AVReportHookImpl::InstallOnce();
  nskyz::av::DWKQualityStatistics* stats = nullptr;
  ASSERT_TRUE(nskyz::av::DWKQualityStatistics::GetInstance(&stats));
  stats->Reset();
  stats->SetReportLevel(2);
  nskyz::av::AVQualityReport* store = nskyz::av::AVQualityReport::GetInstance();
  store->Reset();

  EXPECT_EQ(nskyz::av::AVReportHook::QualityReportLevel(), 2);
  EXPECT_TRUE(nskyz::av::AVReportHook::WithQualityContent(
      [](DWKReportContent::tagDWKSessionReportContent& content) { content.dwUpdateCount = 3; }));
  nskyz::av::AVReportHook::WithQualityContent(
      [](DWKReportContent::tagDWKSessionReportContent& content) { EXPECT_EQ(content.dwUpdateCount, 3u); });
  nskyz::av::AVReportHook::AddQualityCpuSample(150, 900);
  nskyz::av::AVReportHook::AddQualityAudioSample(2000, 0);
  const nskyz::av::DWKQualityStatistics::Sums sums = stats->GetSums();
  EXPECT_EQ(sums.appCpu, 150u);
  EXPECT_EQ(sums.systemCpu, 900u);
  EXPECT_EQ(sums.cpuSamples, 1u);
  EXPECT_EQ(sums.audioSend, 2000);
  EXPECT_EQ(sums.audioRecvCount, 0u) << "only positive values count";

  store->SetUserState(nskyz::av::kUserStateOtherMic, true);
  store->SetUserState(99, true);
  EXPECT_EQ(nskyz::av::AVReportHook::GetUserState(nskyz::av::kUserStateOtherMic), 1);
  EXPECT_EQ(nskyz::av::AVReportHook::GetUserState(nskyz::av::kUserStateOwnMic), 0);
  nskyz::av::AVReportHook::SetAudioArqValue(nskyz::av::kAudioArqMaxReqCnt, 0x0102030405060708ull);
  EXPECT_EQ(store->ArqValues().at(nskyz::av::kAudioArqMaxReqCnt), 0x0102030405060708ull);
  stats->Release();
}

}  // namespace
