/*
 * Checks two wrappers placed around a serialized report. The first group frames a head and a
 * report message into one byte string and expects a refusal when a required field is missing. The
 * second group runs a converter that puts the report's bytes inside a request body, then parses
 * the result back or compares it with hand-built wire bytes. One helper fills a report of known
 * size; another turns the converter's raw output array into an owning value that the converter
 * tests start from.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "protocol/im_quality_report/im_quality_report.h"
#include "protocol/im_quality_report/im_quality_report_messages.h"
#include "protocol/kyz_report/kyz_report_messages.h"
#include "protocol/kyzptt_report/kyzptt_report_messages.h"
#include "protocol/node_report/node_report_messages.h"
#include "protocol/quality_report/usage_report_frame.h"
#include "support/wire_bytes.h"

namespace {

using kyz_test::Bytes;
using kyz_test::Hex;
using kyz_test::Varint;
namespace quality = nskyz::av::quality::report;
namespace kyz = nskyz::av::quality::report::kyz;
namespace ptt = nskyz::av::quality::report::kyzptt;
namespace wrapper = nskyz::av::im::quality::report;
namespace node = nskyz::av::opensdk::node::report;

// The values are chosen for their encoded size: 3+3+5+5+3 bytes for the five strings, 2 for the
// network type, 2 each for the empty field 7 and the zero field 8, and 5 for the nested func
// entry, 30 in all. Changing a value breaks the offsets checked by the frame test.
void FillThirtyByteReport(kyz::KYZFuncReport* report) {
  report->set_app_id("a");
  report->set_os_version("b");
  report->set_platform("Mac");
  report->set_user_id("uid");
  report->set_sdk_version("1");
  report->set_network_type(1);
  report->set_field_7("");
  report->set_field_8(0);
  report->add_funcs()->set_func_name("x");
}

TEST(UsageReportFrame, HeadAndReportAreFramedWithBigEndianLengths) {
  quality::Head head;
  ASSERT_TRUE(quality::ServiceType_IsValid(quality::kUsageReportServiceType));
  head.set_service_type(quality::kUsageReportServiceType);
  kyz::KYZFuncReport report;
  FillThirtyByteReport(&report);
  ASSERT_EQ(head.ByteSize(), 2);
  ASSERT_EQ(report.ByteSize(), 30);

  std::string frame;
  ASSERT_TRUE(quality::BuildUsageReportFrame(head, report, &frame));
  // 42 is one start byte, two 4-byte lengths, the 2-byte head, the 30-byte report and one end
  // byte.
  ASSERT_EQ(frame.size(), 42u);
  EXPECT_EQ(frame.substr(0, 9), Bytes({0x28, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x1e}));
  EXPECT_EQ(frame.substr(9, 2), Bytes({0x08, 0x04}));
  EXPECT_EQ(frame.substr(11, 30), report.SerializeAsString());
  EXPECT_EQ(static_cast<unsigned char>(frame[41]), 0x29);
}

TEST(UsageReportFrame, ReportMissingARequiredFieldIsNotFramed) {
  quality::Head head;
  head.set_service_type(quality::kUsageReportServiceType);
  kyz::KYZFuncReport report;
  FillThirtyByteReport(&report);
  report.add_funcs();  // no func_name
  // Stale content proves that a refused report also clears the output string.
  std::string frame = "stale";
  EXPECT_FALSE(quality::BuildUsageReportFrame(head, report, &frame));
  EXPECT_TRUE(frame.empty());

  ptt::KYZPTTReport tasks;
  // SetHasField marks presence without storing a value, so the required-field check passes while
  // each field still holds its default.
  for (int number = 1; number <= 7; ++number) tasks.SetHasField(number);
  ptt::PttTask* task = tasks.add_tasks();
  for (int number = 1; number <= 11; ++number) task->SetHasField(number);
  ASSERT_TRUE(quality::BuildUsageReportFrame(head, tasks, &frame));
  // The empty required bytes fields 10 and 11 go out as a tag and a zero length each.
  const std::string task_bytes = task->SerializeAsString();
  EXPECT_EQ(task_bytes.substr(task_bytes.size() - 4), Bytes({0x52, 0x00, 0x5a, 0x00}));
  EXPECT_EQ(frame.size(), static_cast<size_t>(2 + tasks.ByteSize() + 10));
}

// Owns the array the converter hands out and frees it with delete[]. Check that length is positive
// before calling bytes(), since it starts at -1.
struct Converted {
  std::unique_ptr<unsigned char[]> data;
  int length = -1;
  std::string bytes() const { return std::string(reinterpret_cast<const char*>(data.get()), length); }
};

Converted Convert(const std::string& report, int type) {
  nskyz::av::IMQualityReport converter;
  unsigned char* out = nullptr;
  Converted c;
  converter.convertToIMQualityReportData(report, type, 5, 6, 7, &out, c.length);
  c.data.reset(out);
  return c;
}

TEST(IMQualityReport, WrapsTheReportWithFixedPlatformDescription) {
  std::srand(11);
  Converted c = Convert("abc", 1);
  ASSERT_GT(c.length, 0);
  wrapper::ReqBody body;
  ASSERT_TRUE(body.ParseFromArray(c.data.get(), c.length));
  const std::string common = Bytes({0x0a, 0x0a, 0x08, 0x02, 0x12, 0x00, 0x1a, 0x00, 0x22, 0x00, 0x2a,
                                    0x00, 0x12, 0x04, 0x08, 0x02, 0x12, 0x00, 0x1a, 0x02, 0x08, 0x05});
  // The sequence number can't be written in advance, so it is read back from the parsed body and
  // encoded again as field 4. The 0x16 after tag 0x2a is the 22-byte size of common.
  const std::string expected = Bytes({0x08, 0x05, 0x10, 0x06, 0x18, 0x07, 0x20}) + Varint(body.seq()) +
                               Bytes({0x2a, 0x16}) + common +
                               Bytes({0x32, 0x07, 0x08, 0x01, 0x12, 0x03, 'a', 'b', 'c'});
  EXPECT_EQ(Hex(c.bytes()), Hex(expected));
  EXPECT_EQ(body.content().data(), "abc");
  EXPECT_EQ(body.common_info().device().device_type(), 2);
}

TEST(IMQualityReport, EmptyReportStillCarriesDataAndRequestsDifferInSeq) {
  std::srand(11);
  // The seed is set once for both calls; seeding again between them could give both requests the
  // same seq.
  Converted first = Convert("", 2);
  Converted second = Convert("", 2);
  wrapper::ReqBody a, b;
  ASSERT_TRUE(a.ParseFromArray(first.data.get(), first.length));
  ASSERT_TRUE(b.ParseFromArray(second.data.get(), second.length));
  EXPECT_TRUE(a.content().has_data());
  EXPECT_EQ(a.content().data(), "");
  EXPECT_EQ(a.content().report_type(), 2u);
  EXPECT_NE(a.seq(), b.seq());
  // With seq made equal, the comparison below shows that nothing else differs between the two
  // requests.
  b.set_seq(a.seq());
  EXPECT_EQ(a.SerializeAsString(), b.SerializeAsString());
}

TEST(IMQualityReport, CarriesANodeReportUnchanged) {
  node::node_report report;
  report.mutable_path_stop_context()->set_path_id(50000);
  // 65536 needs 17 bits, so a value narrowed to 16 bits on the way would come back as 0.
  report.mutable_path_stop_context()->set_start_ret(65536);
  report.add_video_recv_info()->set_tiny_id(9);
  const std::string bytes = report.SerializeAsString();
  Converted c = Convert(bytes, 2);
  wrapper::ReqBody body;
  ASSERT_TRUE(body.ParseFromArray(c.data.get(), c.length));
  node::node_report back;
  ASSERT_TRUE(back.ParseFromString(body.content().data()));
  EXPECT_EQ(back.path_stop_context().start_ret(), 65536u);
  EXPECT_EQ(back.video_recv_info(0).tiny_id(), 9u);
  EXPECT_EQ(back.video_recv_info(0).channels_size(), 0);
  EXPECT_EQ(back.GetTypeName(), "nskyz.av.opensdk.node.report.node_report");
}

}  // namespace
