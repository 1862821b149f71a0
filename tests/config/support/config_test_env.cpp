#include "config/support/config_test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace kyz_test {

std::vector<std::string> ConfigTestEnv::Messages() const {
  std::vector<std::string> out;
  for (const LogLine& line : Lines()) out.push_back(line.message);
  return out;
}

std::vector<std::string> ConfigTestEnv::MessagesStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& m : Messages()) {
    if (m.compare(0, prefix.size(), prefix) == 0) out.push_back(m);
  }
  return out;
}

int ConfigTestEnv::CountContaining(const std::string& text) const {
  int n = 0;
  for (const std::string& m : Messages()) {
    if (m.find(text) != std::string::npos) ++n;
  }
  return n;
}

void ConfigTestEnv::WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "could not write " << path;
}

bool ConfigTestEnv::ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return true;
}

bool ConfigTestEnv::Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace kyz_test
