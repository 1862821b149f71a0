// config_test_env.h: a private place for one configuration test: a temporary default log directory
// (the documents directory the XML level files are read from), a temporary current log directory
// (the caches) with the log written there in plain text at every level, and readers of the log
// lines written since the start or the last Mark. The destructor restores the log writer and the
// environment and removes the directories.
#pragma once

#include <string>
#include <vector>

#include "support/log_file_capture.h"

namespace kyz_test {

class ConfigTestEnv {
 public:
  ConfigTestEnv() = default;
  ConfigTestEnv(const ConfigTestEnv&) = delete;
  ConfigTestEnv& operator=(const ConfigTestEnv&) = delete;

  const std::string& DocsDir() const { return m_docs.Dir(); }
  // The library's settings folder, where the XML level files are read.
  std::string SettingsDir() const { return m_docs.LibraryDir(); }
  const std::string& LogDir() const { return m_log.LogDir(); }

  // Lines written since construction or the last Mark.
  std::vector<LogLine> Lines() const { return m_log.Lines(); }
  std::vector<std::string> Messages() const;
  // Messages that start with the prefix.
  std::vector<std::string> MessagesStartingWith(const std::string& prefix) const;
  int CountContaining(const std::string& text) const;
  void Mark() { m_log.Mark(); }

  static void WriteFile(const std::string& path, const std::string& bytes);
  static bool ReadFile(const std::string& path, std::string& bytes);
  static bool Exists(const std::string& path);

 private:
  LogFileCapture m_log{"config"};
  ScopedDocumentsDir m_docs{m_log.Root() + "/docs"};
};

}  // namespace kyz_test
