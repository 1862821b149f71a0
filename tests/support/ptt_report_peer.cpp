#include "support/ptt_report_peer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/command_output.h"

namespace kyz_test {

std::map<std::string, std::string> ReadPttReportPacket(const std::string& packet) {
  std::map<std::string, std::string> fields;
  char path[] = "/tmp/kyz_ptt_report_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "no temporary file";
    return fields;
  }
  close(fd);
  std::ofstream(path, std::ios::binary) << packet;
  const std::string cmd = std::string(KYZ_PYTHON3) + " " + KYZ_SOURCE_DIR +
                          "/tools/testservice/report/ptt_report_peer.py --protoc " + KYZ_PROTOC + " " + path;
  const CommandResult r = RunCommand(cmd);
  std::remove(path);
  if (r.exitCode != 0) {
    ADD_FAILURE() << "the service refused the packet: " << cmd;
    return fields;
  }
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

}  // namespace kyz_test
