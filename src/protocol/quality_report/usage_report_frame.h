// usage_report_frame.h: the frame around the two usage reports (function usage and voice-message
// tasks): 0x28, the big-endian lengths of head and report, the head, the report, 0x29.
// Threads: a plain function; the messages must not change while it runs.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/base/message_lite.h"
#include "protocol/quality_report/quality_report_messages.h"

namespace nskyz {
namespace av {
namespace quality {
namespace report {

constexpr uint8_t kUsageReportFrameStart = 0x28;
constexpr uint8_t kUsageReportFrameEnd = 0x29;
constexpr int kUsageReportFrameOverheadBytes = 10;
constexpr int kUsageReportServiceType = 4;  // `service_type` of the Head of both usage reports

// Writes the frame of `head` and `report` into *frame (replacing its content). False, with a log
// line and *frame empty, when the report lacks a required field.
bool BuildUsageReportFrame(const Head& head, const ::nskyz::av::MessageLite& report, std::string* frame);

}  // namespace report
}  // namespace quality
}  // namespace av
}  // namespace nskyz
