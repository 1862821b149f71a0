#include "config/support/config_test_support.h"

#include "support/command_output.h"
#include "support/sched_test_support.h"

namespace kyz_test {

std::vector<std::string> RunReference(const std::string& script, const std::vector<std::string>& commands) {
  return OutputLines(
      RunCommandOnInput(std::string(KYZ_PYTHON3) + " " + KYZ_TEST_DATA_DIR "/" + script + " batch",
                        JoinLines(commands))
          .out);
}

std::string Hex(const unsigned char* data, size_t length) { return length ? HexOf(data, length) : "-"; }

std::string Hex(const std::string& bytes) {
  return Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Unhex(const std::string& hex) { return BytesOfHex(hex); }

std::string Field(const std::string& line, const std::string& key) {
  const std::string k = key + "=";
  size_t pos = 0;
  while ((pos = line.find(k, pos)) != std::string::npos) {
    if (pos == 0 || line[pos - 1] == ' ') {
      const size_t end = line.find(' ', pos);
      return line.substr(pos + k.size(), end == std::string::npos ? std::string::npos : end - pos - k.size());
    }
    pos += k.size();
  }
  return std::string();
}

}  // namespace kyz_test
