// config_test_env.h: a private place for one configuration test: a temporary default log directory
// (the documents directory the XML level files are read from), a temporary current log directory
// (the caches) with the log written there in plain text at every level, and readers of the log
// lines written since the start or the last Mark. The destructor restores the log writer and the
// environment and removes the directories.
#pragma once

#include <string>
#include <vector>

namespace kyz_test {

struct LogLine {
  char level;            // "E", "I", "D", ...
  std::string location;  // "file(line):function"
  std::string message;
};

class ConfigTestEnv {
 public:
  ConfigTestEnv();
  ~ConfigTestEnv();
  ConfigTestEnv(const ConfigTestEnv&) = delete;
  ConfigTestEnv& operator=(const ConfigTestEnv&) = delete;

  const std::string& DocsDir() const { return m_docs; }
  const std::string& LogDir() const { return m_logs; }

  // Lines written since construction or the last Mark.
  std::vector<LogLine> Lines() const;
  std::vector<std::string> Messages() const;
  // Messages that start with the prefix.
  std::vector<std::string> MessagesStartingWith(const std::string& prefix) const;
  int CountContaining(const std::string& text) const;
  void Mark();

  static void WriteFile(const std::string& path, const std::string& bytes);
  static bool ReadFile(const std::string& path, std::string& bytes);
  static bool Exists(const std::string& path);

 private:
  std::string m_root;
  std::string m_docs;
  std::string m_logs;
  std::string m_oldLogDir;
  std::string m_oldXdg;
  bool m_hadXdg = false;
  size_t m_mark = 0;
};

}  // namespace kyz_test
