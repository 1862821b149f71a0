// log_file_capture.h: a private temporary folder for one test, with the foundation's log written
// into its "logs" folder in plain text at every level while the object lives, and readers of what
// was written since construction or the last Mark. The destructor restores the log writer (levels,
// scrambling, folder) and removes the folder. ScopedDocumentsDir points the documents directory,
// where the local configuration files are read from, at a folder for its own life.
// Threads: the test's thread; the log itself may be written from any thread meanwhile.
#pragma once

#include <string>
#include <vector>

namespace kyz_test {

struct LogLine {
  char level;            // "E", "I", "D", ...
  std::string location;  // "file(line):function"
  std::string message;
};

class LogFileCapture {
 public:
  // The folder is "/tmp/kyz_<tag>_XXXXXX".
  explicit LogFileCapture(const std::string& tag);
  ~LogFileCapture();
  LogFileCapture(const LogFileCapture&) = delete;
  LogFileCapture& operator=(const LogFileCapture&) = delete;

  const std::string& Root() const { return m_root; }
  const std::string& LogDir() const { return m_logs; }

  // The log text written since construction or the last Mark, prefixes included.
  std::string Text() const;
  // The lines of Text() that carry the log's line prefix.
  std::vector<LogLine> Lines() const;
  void Mark();

 private:
  std::string m_root;
  std::string m_logs;
  std::string m_oldLogDir;
  size_t m_mark = 0;
};

// XDG_DOCUMENTS_DIR set to a folder (made when missing), and XDG_STATE_HOME and XDG_CONFIG_HOME to
// its "xdg" folder, while it lives; the old values come back.
class ScopedDocumentsDir {
 public:
  explicit ScopedDocumentsDir(const std::string& dir);
  ~ScopedDocumentsDir();
  ScopedDocumentsDir(const ScopedDocumentsDir&) = delete;
  ScopedDocumentsDir& operator=(const ScopedDocumentsDir&) = delete;

  const std::string& Dir() const { return m_dir; }
  // The library's log and settings folder the variables give: Dir() + "/xdg/kyz".
  std::string LibraryDir() const { return m_dir + "/xdg/kyz"; }
  // Points the variables at another folder (made when missing).
  void Set(const std::string& dir);

 private:
  struct Old {
    const char* name;
    std::string value;
    bool had;
  };
  std::string m_dir;
  std::vector<Old> m_olds;
};

}  // namespace kyz_test
