// A private place for one signalling test: a temporary documents directory, which is the local
// configuration directory the impairment file is read from, and the log written in plain text at
// every level to a temporary log directory, readable by the test. The destructor restores the log
// writer and the environment and removes the directories.
#pragma once

#include <string>

#include "support/log_file_capture.h"

namespace sigtest {

class SignalTestEnv {
 public:
  SignalTestEnv() = default;
  SignalTestEnv(const SignalTestEnv&) = delete;
  SignalTestEnv& operator=(const SignalTestEnv&) = delete;

  // The directory "injury_config.xml" is read from.
  std::string ConfigDir() const { return m_docs.LibraryDir(); }
  void WriteInjuryFile(const std::string& xml) const;
  // Points the configuration directory at `dir` (made when missing) for the rest of the test.
  void UseConfigDir(const std::string& dir) { m_docs.Set(dir); }
  const std::string& Root() const { return m_log.Root(); }
  // How many log lines written since construction contain `text`.
  int CountLog(const std::string& text) const;

 private:
  kyz_test::LogFileCapture m_log{"signal"};
  kyz_test::ScopedDocumentsDir m_docs{m_log.Root() + "/docs"};
};

}  // namespace sigtest
