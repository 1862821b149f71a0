/*
 * Has an outside Python program decode report bytes and turns its printed lines into a map. The
 * decoders build a command line and pass it to ReadPeerFields, which handles the temporary file,
 * the run and the parsing. Failures are recorded without stopping the test, so callers go on with
 * an empty map.
 */
#include "support/node_report_peer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/command_output.h"

namespace kyz_test {

std::map<std::string, std::string> DecodeNodeReport(const std::string& bytes, bool wrapped) {
  return DecodeReportMessage(bytes, "nskyz.av.opensdk.node.report.node_report", wrapped);
}

std::map<std::string, std::string> DecodeReportMessage(const std::string& bytes, const std::string& message,
                                                       bool wrapped) {
  const std::string cmd = std::string(KYZ_PYTHON3) + " " + KYZ_NODE_REPORT_PEER + " --protoc " + KYZ_PROTOC +
                          " --root " + KYZ_PROTO_ROOT + " --message " + message +
                          (wrapped ? " --wrapped" : "");
  return ReadPeerFields(bytes, cmd, "the peer refused the message");
}

std::map<std::string, std::string> ReadPeerFields(const std::string& bytes, const std::string& command,
                                                  const char* refusal) {
  std::map<std::string, std::string> fields;
  char path[] = "/tmp/kyz_report_peer_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "no temporary file";
    return fields;
  }
  close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(path, std::ios::binary) << bytes;
  const std::string cmd = command + " " + path;
  const CommandResult r = RunCommand(cmd);
  std::remove(path);
  if (r.exitCode != 0) {
    ADD_FAILURE() << refusal << ": " << cmd;
    return fields;
  }
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // Splits at the first equals sign, so a value may contain more: "7.13=a=b" maps "7.13" to
    // "a=b". Lines without one are skipped.
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

}  // namespace kyz_test
