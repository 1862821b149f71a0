/*
 * Builds the command for the packet-decoding script and leaves running it and parsing its output
 * to the shared ReadPeerFields.
 */
#include "support/ptt_report_peer.h"

#include "support/node_report_peer.h"

namespace kyz_test {

std::map<std::string, std::string> ReadPttReportPacket(const std::string& packet) {
  const std::string cmd = std::string(KYZ_PYTHON3) + " " + KYZ_SOURCE_DIR +
                          "/tools/testservice/report/ptt_report_peer.py --protoc " + KYZ_PROTOC;
  return ReadPeerFields(packet, cmd, "the service refused the packet");
}

}  // namespace kyz_test
