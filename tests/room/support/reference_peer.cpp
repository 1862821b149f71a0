/*
 * Pipes a batch of requests into the Python reference script and turns its output lines into a
 * map, with hex helpers for writing binary arguments as text.
 */
#include "room/support/reference_peer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/command_output.h"

namespace roomtest {

std::map<std::string, std::string> RunReference(const std::string& requests) {
  const kyz_test::CommandResult r = kyz_test::RunCommandOnInput(
      std::string(KYZ_PYTHON3) + " " + KYZ_TEST_DATA_DIR + "/app_cmd_reference.py <", requests);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::map<std::string, std::string> answers;
  std::stringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    // Splits at the first space: "a 01 02" stores "01 02" under "a". A line without a space is
    // skipped, and a repeated name keeps its last answer.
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
