#include <gtest/gtest.h>

#include <vector>

#include "report/av_node_wrapper.h"
#include "report/av_report_hook_impl.h"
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

}  // namespace
