// node_report_peer.h: a node report (or another report) message seen by a second implementation, Debian's
// python3-protobuf over the generated node_report .proto (tests/support/node_report_peer.py).
// Threads: the test's thread.
#pragma once

#include <map>
#include <string>

namespace kyz_test {

// Present fields by path ("7.13", "11[0].2[1].3.10"; a present sub-message maps to "{}"). With
// `wrapped` the bytes are the quality-report request body around the report, and "type" holds its
// report type. Empty, with a test failure, when the peer refuses the bytes.
std::map<std::string, std::string> DecodeNodeReport(const std::string& bytes, bool wrapped = false);
// The same for another report message by its full name ("nskyz.av.quality.report.AllReportContent",
// "nskyz.av.quality.report.kyz.KYZFuncReport", "nskyz.av.quality.report.Head").
std::map<std::string, std::string> DecodeReportMessage(const std::string& bytes, const std::string& message,
                                                       bool wrapped = false);
// Writes `bytes` to a temporary file, runs `command` with the file's path after it, and reads the
// "path=value" lines it prints. Empty, with a test failure naming `refusal`, when it exits non-zero.
std::map<std::string, std::string> ReadPeerFields(const std::string& bytes, const std::string& command,
                                                  const char* refusal);

}  // namespace kyz_test
