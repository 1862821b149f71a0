#include "config/support/config_test_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/log/log_writer.h"

namespace kyz_test {

namespace {

std::string Trim(const std::string& s) {
  const size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

}  // namespace

ConfigTestEnv::ConfigTestEnv() {
  char pattern[] = "/tmp/kyz_config_XXXXXX";
  if (!mkdtemp(pattern)) {
    ADD_FAILURE() << "no temporary directory";
    return;
  }
  m_root = pattern;
  m_docs = m_root + "/docs";
  m_logs = m_root + "/logs";
  mkdir(m_docs.c_str(), 0700);
  if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR")) {
    m_hadXdg = true;
    m_oldXdg = xdg;
  }
  setenv("XDG_DOCUMENTS_DIR", m_docs.c_str(), 1);

  LogWriter* writer = LogWriter::GetInstance();
  writer->EnableWriteLog(false);
  m_oldLogDir = writer->GetLogFileDir();
  writer->SetLogLevel(LOG_LEVEL_VERBOSE, LOG_LEVEL_NONE);
  writer->DisableEncryptLog(true);
  if (writer->SetLogPath(m_logs) != 0) ADD_FAILURE() << "log path not taken";
  writer->EnableWriteLog(true);
}

ConfigTestEnv::~ConfigTestEnv() {
  LogWriter* writer = LogWriter::GetInstance();
  writer->EnableWriteLog(false);
  writer->DisableEncryptLog(false);
  writer->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_ERROR);
  if (!m_oldLogDir.empty()) writer->SetLogPath(m_oldLogDir);
  if (m_hadXdg) {
    setenv("XDG_DOCUMENTS_DIR", m_oldXdg.c_str(), 1);
  } else {
    unsetenv("XDG_DOCUMENTS_DIR");
  }
  if (!m_root.empty()) {
    const std::string cmd = "rm -rf '" + m_root + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << m_root;
  }
}

std::vector<LogLine> ConfigTestEnv::Lines() const {
  std::string text;
  ReadFile(LogWriter::GetInstance()->GetLogFilePath(), text);
  std::vector<LogLine> lines;
  if (m_mark >= text.size()) return lines;
  std::stringstream stream(text.substr(m_mark));
  for (std::string line; std::getline(stream, line);) {
    if (line.size() < static_cast<size_t>(LogWriter::kPrefixColumns) || line[79] != '|' || line[18] != '|')
      continue;
    lines.push_back({line[19], Trim(line.substr(35, 44)), line.substr(LogWriter::kPrefixColumns)});
  }
  return lines;
}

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

void ConfigTestEnv::Mark() {
  std::string text;
  ReadFile(LogWriter::GetInstance()->GetLogFilePath(), text);
  m_mark = text.size();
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
