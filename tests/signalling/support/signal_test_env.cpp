#include "signalling/support/signal_test_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/log/log_writer.h"

namespace sigtest {

SignalTestEnv::SignalTestEnv() {
  char pattern[] = "/tmp/kyz_signal_XXXXXX";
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

SignalTestEnv::~SignalTestEnv() {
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

void SignalTestEnv::WriteInjuryFile(const std::string& xml) const {
  std::ofstream out(m_docs + "/injury_config.xml", std::ios::binary | std::ios::trunc);
  out << xml;
}

void SignalTestEnv::UseConfigDir(const std::string& dir) {
  const std::string cmd = "mkdir -p '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not make " << dir;
  m_docs = dir;
  setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
}

int SignalTestEnv::CountLog(const std::string& text) const {
  std::ifstream in(LogWriter::GetInstance()->GetLogFilePath(), std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  int n = 0;
  for (std::string line; std::getline(all, line);) n += line.find(text) != std::string::npos;
  return n;
}

}  // namespace sigtest
