// The function-usage report's counts and frame: first calls, successes, the byte order of the
// names, the frame read back by Debian's python3-protobuf, and the ticks that send nothing (no
// counts, no user id) and yet start the hour afresh. The send at the stop is held in the host run
// of the api tests.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/context/av_context_info.h"
#include "foundation/sys/xp_time.h"
#include "report/av_func_report_proxy.h"
#include "report/support/fake_channel.h"
#include "report/support/node_test_support.h"
#include "support/node_report_peer.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AVContextInfoInternal;
using nskyz::av::AVContextStartParam;
using nskyz::av::AVFuncReportProxy;
using Fields = std::map<std::string, std::string>;

uint32_t BigEndian(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

std::string At(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? "<absent>" : it->second;
}

class FuncReportTest : public reporttest::NodeLogTest {
 protected:
  void SetUp() override {
    NodeLogTest::SetUp();
    kyz_test::InitSchedTestProcess();
    channel_ = reporttest::InstallFakeChannel();
    SetIdentity("1400", "99887766");
    report_ = AVFuncReportProxy::GetInstance();
    report_->AsyInit();
    ASSERT_TRUE(kyz_test::FlushTask(Task()));
    ASSERT_TRUE(report_->Entries().empty());
  }
  void TearDown() override {
    SetIdentity("", "");
    report_->AsyInit();  // the next test starts with an empty map
    kyz_test::FlushTask(Task());
    NodeLogTest::TearDown();
  }
  static void SetIdentity(const std::string& appId, const std::string& identifier) {
    AVContextStartParam param;
    param.app_id_at3rd = appId;
    param.identifier = identifier;
    AVContextInfoInternal::SetStartParam(param);
  }
  static nskyz::av::CXPTaskBase* Task() { return AVFuncReportProxy::GetInstance()->GetTimerTask(); }
  // One hour on the shared tasks' clock, and the tick it brings.
  void OneHour() {
    kyz_test::SharedTaskClock().Advance(AVFuncReportProxy::kPeriodMs);
    ASSERT_TRUE(kyz_test::FlushTask(Task()));
  }

  AVFuncReportProxy* report_ = nullptr;
  reporttest::FakeChannel* channel_ = nullptr;
};

TEST_F(FuncReportTest, CallsAreCountedPerNameAndFramedInByteOrder) {
  const uint32_t before = static_cast<uint32_t>(xp_time());
  for (const char* name : {"StartAccompany", "SetServerAudioRoute", "EnableSpatializer", "SendCustomData",
                           "SetRangeAudioTeamID", "SetPTTHotWorldList"}) {
    report_->updateKYZFuncReportMap(name, false);
  }
  EXPECT_EQ(Count("logReportError: do not find the function in KYZFuncReportMap"), 6);
  report_->updateKYZFuncReportMap("StartAccompany", true);
  report_->updateKYZFuncReportMap("StartAccompany", true);
  EXPECT_EQ(Count("logReportError: do not find the function in KYZFuncReportMap"), 6) << "only first calls";
  const nskyz::av::kyzFuncStruct accompany = report_->Entries().at("StartAccompany");
  EXPECT_EQ(accompany.callCount, 3);
  EXPECT_EQ(accompany.successCount, 2);
  EXPECT_GE(accompany.startTime, before);

  std::string frame;
  ASSERT_TRUE(report_->BuildFrame(&frame));
  ASSERT_GE(frame.size(), 10u);
  EXPECT_EQ(frame.front(), '(');
  EXPECT_EQ(frame.back(), ')');
  const uint32_t headSize = BigEndian(frame, 1);
  const uint32_t bodySize = BigEndian(frame, 5);
  ASSERT_EQ(frame.size(), headSize + bodySize + 10u);
  EXPECT_EQ(frame.substr(9, headSize), std::string("\x08\x04", 2)) << "service type 4";
  const Fields body = kyz_test::DecodeReportMessage(frame.substr(9 + headSize, bodySize),
                                                    "nskyz.av.quality.report.kyz.KYZFuncReport");
  EXPECT_EQ(At(body, "1"), "31343030");
  EXPECT_EQ(At(body, "4"), "3939383837373636");
  EXPECT_EQ(At(body, "3"), "4d6163");
  EXPECT_EQ(At(body, "2").substr(0, 22), "4d61635f4465766963655f") << "\"Mac_Device_\" and the version";
  EXPECT_EQ(At(body, "6"), "1");
  EXPECT_EQ(At(body, "7"), "") << "present and empty";
  EXPECT_EQ(At(body, "8"), "0");
  EXPECT_EQ(At(body, "10"), "<absent>");
  const char* const order[] = {"EnableSpatializer",   "SendCustomData",      "SetPTTHotWorldList",
                               "SetRangeAudioTeamID", "SetServerAudioRoute", "StartAccompany"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(At(body, "9[" + std::to_string(i) + "].1"), order[i]);
  EXPECT_EQ(At(body, "9[5].5"), "3");
  EXPECT_EQ(At(body, "9[5].4"), "2");
  EXPECT_EQ(At(body, "9[0].5"), "1");
  EXPECT_EQ(At(body, "9[0].4"), "0");
  EXPECT_GE(std::stoul(At(body, "9[5].3")), std::stoul(At(body, "9[5].2"))) << "ends at the report";
  EXPECT_EQ(At(body, "9[6]"), "<absent>");
  EXPECT_EQ(Count("api report:function name = StartAccompany call_cnt = 3, success_cnt = 2"), 1);
}

TEST_F(FuncReportTest, ATickWithoutCountsOrUserIdSendsNothingAndStartsTheHourAfresh) {
  OneHour();
  EXPECT_EQ(Count("kyzFuncReport OnTimer 1022"), 1);
  EXPECT_EQ(Count("no api data need to be reported!"), 1);

  report_->updateKYZFuncReportMap("StartAccompany", true);
  SetIdentity("1400", "");
  OneHour();
  EXPECT_EQ(Count("kyzFuncReport OnTimer 1022"), 2);
  EXPECT_EQ(Count("Api report basic infomation not complete,please init first!"), 1);
  EXPECT_EQ(Count("api report upload quited due to incomplete basic information"), 1);
  EXPECT_TRUE(report_->Entries().empty()) << "the hour's counts are dropped";

  // At the stop the counts of incomplete basic information stay until the next start.
  report_->updateKYZFuncReportMap("EnableSpatializer", true);
  report_->AsyUnInit();
  EXPECT_EQ(report_->Entries().size(), 1u);
  OneHour();
  EXPECT_EQ(Count("kyzFuncReport OnTimer 1022"), 2) << "the stop killed the timer";
  report_->AsyInit();
  report_->AsyInit();
  ASSERT_TRUE(kyz_test::FlushTask(Task()));
  EXPECT_TRUE(report_->Entries().empty()) << "a start empties the map";
  OneHour();
  EXPECT_EQ(Count("kyzFuncReport OnTimer 1022"), 3) << "two starts leave one timer";
}

TEST_F(FuncReportTest, AStopSendsWhatWasCountedAndNothingWhenNothingWas) {
  report_->AsyUnInit();
  EXPECT_TRUE(channel_->FuncReports().empty());
  report_->updateKYZFuncReportMap("SendCustomData", true);
  std::string expected;
  ASSERT_TRUE(report_->BuildFrame(&expected));
  report_->AsyUnInit();
  const std::vector<std::string> sent = channel_->FuncReports();
  ASSERT_EQ(sent.size(), 1u);
  // The same report as the frame built just before, but for the end time read when it was made.
  const auto body = [](const std::string& frame) {
    Fields f = kyz_test::DecodeReportMessage(frame.substr(9 + BigEndian(frame, 1), BigEndian(frame, 5)),
                                             "nskyz.av.quality.report.kyz.KYZFuncReport");
    f.erase("9[0].3");
    return f;
  };
  EXPECT_EQ(body(sent[0]), body(expected));
  EXPECT_EQ(At(body(sent[0]), "9[0].1"), "SendCustomData");
  EXPECT_TRUE(report_->Entries().empty());
  report_->AsyUnInit();
  EXPECT_EQ(channel_->FuncReports().size(), 1u) << "the second stop had nothing to send";
}

}  // namespace
