/*
 * Checks that static calls on AVReportHook reach the report singletons once
 * AVReportHookImpl::InstallOnce has run. Each test installs the hook, clears node or quality
 * state, calls through the hook and then reads the result from the object behind it. Those
 * singletons outlive a test, so the resets have to come before the calls whose results are
 * compared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "report/av_node_wrapper.h"
#include "report/av_quality_report.h"
#include "report/av_report_hook_impl.h"
#include "report/dwk_quality_statistics.h"
#include "report/report_margin_manager.h"
#include "report/two_second_report.h"
#include "transport/reporthook/av_report_hook.h"

namespace {

using nskyz::av::AVNodeRecord;
using nskyz::av::AVNodeWrapper;

// What reaches the hook lands in the node timing store and the margin marks; the other values in
// the records kept beside the hook.
TEST(ReportRecords, TheHookFillsTheNodeStoreAndTheMarks) {
  nskyz::av::AVReportHookImpl::InstallOnce();
  AVNodeWrapper* w = nullptr;
  ASSERT_TRUE(AVNodeWrapper::GetInstance(&w));
  w->ResetNodeInternal(AVNodeRecord::kResetAllPaths);
  w->SetNodeInternal(1000, 1000, 0);
  nskyz::av::AVReportHook::SetNode(1000, 1100, 0);
  // Node numbers map to slots: 1100 is read back as node[1] and 1101 as node[2], whose retCode is
  // the third argument, 7.
  nskyz::av::AVReportHook::SetNode(1000, 1101, 7);
  AVNodeRecord::tagPathInfoStartContext start;
  w->GetNodeInternal(&start);
  EXPECT_NE(start.node[1].time, 0u);
  EXPECT_EQ(start.node[2].retCode, 7);
  nskyz::av::AVReportHook::ResetNode(1000);
  w->GetNodeInternal(&start);
  EXPECT_EQ(start.node[0].time, 0u);
  w->Release();

  uint64_t tick = 100;
  ReportMarginManager* marks = ReportMarginManager::GetInstance();
  marks->SetTickSource(nskyz::av::TickSource{[](void* t) { return *static_cast<uint64_t*>(t); }, &tick});
  // The two marks overlap and both gaps count in full: mark 01 runs from 100 to 130 and mark 109
  // from 100 to 150, so the total is 30 + 50 = 80.
  nskyz::av::AVReportHook::Mark01Begin();
  nskyz::av::AVReportHook::Mark109Begin();
  tick = 130;
  nskyz::av::AVReportHook::Mark01End();
  tick = 150;
  nskyz::av::AVReportHook::Mark109End();
  EXPECT_EQ(marks->GetTotalGap(), 80u);
  // The tick source holds the address of the local tick, so it is replaced before that variable
  // goes out of scope.
  marks->SetTickSource(nskyz::av::TickSource());

  // The two-second writer is inert until it has a level of 2, a folder and a buffer.
  EXPECT_FALSE(nskyz::av::AVReportHook::WritePBDate("q", 2, "ab", 2));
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
  store->ResetAll();
  store->ResetQualityInfo();

  EXPECT_EQ(nskyz::av::AVReportHook::QualityReportLevel(), 2);
  EXPECT_TRUE(nskyz::av::AVReportHook::WithQualityContent(
      [](DWKReportContent::tagDWKSessionReportContent& content) { content.dwUpdateCount = 3; }));
  // This second visit sees the 3 stored by the first, so both calls work on the same content.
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

  store->SetUserState(nskyz::av::AVQualityReport::OTHER_MIC_ON, true);
  // Event 99 must not disturb the two states read next: the other mic stays 1 and the own mic 0.
  store->SetUserState(static_cast<nskyz::av::AVQualityReport::tagReportUserEvent>(99), true);
  EXPECT_EQ(nskyz::av::AVReportHook::GetUserState(nskyz::av::kUserStateOtherMic), 1);
  EXPECT_EQ(nskyz::av::AVReportHook::GetUserState(nskyz::av::kUserStateOwnMic), 0);
  // Eight different bytes make a truncated or reordered 64-bit value show up in the comparison.
  nskyz::av::AVReportHook::SetAudioArqValue(nskyz::av::kAudioArqMaxReqCnt, 0x0102030405060708ull);
  EXPECT_EQ(store->GetAudioArq()[nskyz::av::kAudioArqMaxReqCnt], 0x0102030405060708ull);
  stats->Release();
}

}  // namespace
