// The reporting stand-ins: what the room signalling writes reaches whatever the reporting side
// registered for the slots, and the enter-reply margin in wrap-around arithmetic.
#include <gtest/gtest.h>

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/report/av_node_wrapper.h"
#include "signalling/report/dwk_quality_statistics.h"
#include "signalling/report/report_margin_manager.h"
#include "signalling/report/two_second_report.h"
#include "signalling/support/report_recorder.h"

namespace {

using nskyz::av::AVNodeWrapper;
using nskyz::av::DWKQualityStatistics;
using nskyz::av::TwoSecondReport;

// The recorder is installed before the first write, since writes go to whatever is registered for
// the slots.
TEST(ReportStandIns, WritesReachTheRegisteredResidents) {
  sigtest::ReportRecorder& recorder = sigtest::ReportRecorder::Install();
  AVNodeWrapper::ResetNode(10000);
  AVNodeWrapper::SetNode(10000, 10902, 65536);
  DWKQualityStatistics::SetConnectValue(DWKQualityStatistics::kConnectLinkType, 3);
  TwoSecondReport* raw = nullptr;
  // GetInstance hands out a counted reference. Attach takes it over without adding one, and the
  // second reference, fetched into `again`, is released by hand.
  ASSERT_TRUE(TwoSecondReport::GetInstance(&raw));
  AVScopePtr<TwoSecondReport> report;
  report.Attach(raw);
  // The payload contains a zero byte, so its length of 2 is passed explicitly; the expected string
  // below is built with a length for the same reason.
  EXPECT_TRUE(report->WritePBDate("test", 1, "\x1a\x00", 2));

  EXPECT_EQ(std::vector<int>{10000}, recorder.Resets());
  EXPECT_EQ(1u, recorder.CountNode(10000, 10902, 65536));
  EXPECT_EQ(3u, recorder.ConnectInfo().at(DWKQualityStatistics::kConnectLinkType));
  ASSERT_EQ(1u, recorder.Reports().size());
  EXPECT_EQ("test", recorder.Reports()[0].name);
  EXPECT_EQ(1, recorder.Reports()[0].kind);
  EXPECT_EQ(std::string("\x1a\x00", 2), recorder.Reports()[0].bytes);
  // One resident per slot.
  TwoSecondReport* again = nullptr;
  ASSERT_TRUE(TwoSecondReport::GetInstance(&again));
  EXPECT_EQ(report.get(), again);
  again->Release();
}

// The margin object is shared by the whole process, so the test clears it before and after use to
// keep its marks away from other tests.
TEST(ReportStandIns, MarginIsTheHandlingTimeInWrapAroundArithmetic) {
  ReportMarginManager* margin = ReportMarginManager::GetInstance();
  margin->Clear();
  EXPECT_EQ(0u, margin->GetTotalGap());
  margin->Mark109Begin();
  margin->Mark109End();
  margin->Mark01Begin();
  margin->Mark01End();
  // Both spans end right after they begin, so their sum stays far below a second's worth of ticks.
  EXPECT_LT(margin->GetTotalGap(), 1000u);
  margin->Clear();
  margin->Mark109End();  // an end without its beginning
  EXPECT_NE(0u, margin->GetTotalGap());
  margin->Clear();
}

}  // namespace
