/*
 * Packs two messages into one contiguous byte string. Both are checked for completeness and
 * measured, then a single pointer walks through a buffer sized in advance and writes the parts in
 * order.
 */
#include "protocol/quality_report/usage_report_frame.h"

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {
namespace quality {
namespace report {

namespace {
// Writes the high byte first (300 becomes 00 00 01 2C) and returns the place for the next field.
uint8_t* PutBigEndian32(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
  return p + 4;
}
}  // namespace

bool BuildUsageReportFrame(const Head& head, const ::nskyz::av::MessageLite& report, std::string* frame) {
  frame->clear();
  if (!head.IsInitialized() || !report.IsInitialized()) {
    std::string name = report.GetTypeName();
    KYZ_LOGE("usage report frame: %s is missing required fields", name.c_str());
    return false;
  }
  // ByteSize also stores the sizes that SerializeWithCachedSizesToArray relies on, so both calls
  // have to come before the writing.
  const int head_size = head.ByteSize();
  const int report_size = report.ByteSize();
  // The overhead is 1 start byte, two 4-byte lengths and 1 end byte. A 2-byte head and a 5-byte
  // report make 17 bytes: head at offset 9, report at 11, end mark at 16.
  frame->resize(static_cast<size_t>(head_size) + static_cast<size_t>(report_size) +
                kUsageReportFrameOverheadBytes);
  uint8_t* p = reinterpret_cast<uint8_t*>(&(*frame)[0]);
  *p++ = kUsageReportFrameStart;
  p = PutBigEndian32(static_cast<uint32_t>(head_size), p);
  p = PutBigEndian32(static_cast<uint32_t>(report_size), p);
  p = head.SerializeWithCachedSizesToArray(p);
  p = report.SerializeWithCachedSizesToArray(p);
  *p = kUsageReportFrameEnd;
  return true;
}

}  // namespace report
}  // namespace quality
}  // namespace av
}  // namespace nskyz
