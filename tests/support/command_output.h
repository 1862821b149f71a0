// command_output.h: runs a shell command for a test oracle and captures its standard output.
#pragma once

#include <unistd.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kyz_test {

struct CommandResult {
  int exitCode = -1;
  std::string out;
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string HexOf(const unsigned char* p, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
  }
  return s;
}

inline std::string BytesOfHex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A fresh file name under the test temporary directory.
inline std::string TempPath(const std::string& name) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/kyz_" + std::to_string(getpid()) + "_" + name;
}

// Runs `command` with the path of a temporary file that holds `input` appended (as an argument, or
// after a "<"); the file is removed afterwards. Exit code -1 when the file cannot be made.
inline CommandResult RunCommandOnInput(const std::string& command, const std::string& input) {
  const char* dir = getenv("TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/kyz_input_XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd < 0) return CommandResult();
  close(fd);
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << input;
  }
  CommandResult r = RunCommand(command + " '" + path + "'");
  unlink(path.c_str());
  return r;
}

// One line of text per entry, each ended by a line end.
inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The lines of a command's output, without their line ends.
inline std::vector<std::string> OutputLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace kyz_test
