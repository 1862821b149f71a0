// Parses arbitrary bytes as one of the top-level messages (chosen by the first byte), and checks
// that whatever parses writes out bytes that parse back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "protocol/im_quality_report/im_quality_report_messages.h"
#include "protocol/kyz_report/kyz_report_messages.h"
#include "protocol/kyzptt_report/kyzptt_report_messages.h"
#include "protocol/node_report/node_report_messages.h"
#include "protocol/putinfo/putinfo_messages.h"
#include "protocol/quality_report/quality_report_messages.h"

namespace {

std::unique_ptr<nskyz::av::MessageLite> Pick(uint8_t selector) {
  switch (selector % 7) {
    case 0:
      return std::make_unique<nskyz::im::cs::longconn::putinfo::RspBody>();
    case 1:
      return std::make_unique<nskyz::im::cs::longconn::putinfo::ReqBody>();
    case 2:
      return std::make_unique<nskyz::av::quality::report::AllReportContent>();
    case 3:
      return std::make_unique<nskyz::av::opensdk::node::report::node_report>();
    case 4:
      return std::make_unique<nskyz::av::quality::report::kyz::KYZFuncReport>();
    case 5:
      return std::make_unique<nskyz::av::quality::report::kyzptt::KYZPTTReport>();
    default:
      return std::make_unique<nskyz::av::im::quality::report::ReqBody>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::unique_ptr<nskyz::av::MessageLite> message = Pick(data[0]);
  if (!message->ParsePartialFromArray(data + 1, static_cast<int>(size - 1))) return 0;
  const std::string first = message->SerializePartialAsString();
  std::unique_ptr<nskyz::av::MessageLite> again(message->New());
  if (!again->ParsePartialFromString(first)) std::abort();
  if (again->SerializePartialAsString() != first) std::abort();
  // A parse into a used message must leave nothing of the old content.
  if (!message->ParsePartialFromString(first) || message->SerializePartialAsString() != first) std::abort();
  return 0;
}
