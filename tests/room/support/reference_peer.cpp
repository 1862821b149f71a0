#include "room/support/reference_peer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/command_output.h"

namespace roomtest {

std::map<std::string, std::string> RunReference(const std::string& requests) {
  char path[] = "/tmp/kyz_room_ref_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  close(fd);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << requests;
  }
  const kyz_test::CommandResult r = kyz_test::RunCommand(std::string(KYZ_PYTHON3) + " " + KYZ_TEST_DATA_DIR +
                                                         "/app_cmd_reference.py < " + path);
  unlink(path);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::map<std::string, std::string> answers;
  std::stringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) answers[line.substr(0, space)] = line.substr(space + 1);
  }
  return answers;
}

std::string Hex(const unsigned char* data, size_t length) {
  return data ? kyz_test::HexOf(data, length) : "";
}

std::string Hex(const std::string& bytes) {
  return Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace roomtest
