// ptt_report_peer.h: a voice-message usage-report packet as the service reads it: Debian's
// python3-protobuf over the loopback service's .proto of the report
// (tools/testservice/report/ptt_report_peer.py).
// Threads: the test's thread.
#pragma once

#include <map>
#include <string>

namespace kyz_test {

// Every present field by path ("head.service_type", "report.app_id", "report.tasks[0].file_id"),
// bytes as text. Empty, with a test failure, when the peer refuses the packet.
std::map<std::string, std::string> ReadPttReportPacket(const std::string& packet);

}  // namespace kyz_test
