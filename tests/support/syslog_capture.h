// Captures the portability layer's log lines in tests. The layer accepts one hook per process, so
// every test installs the same capturing hook and reads what arrived after its own mark.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/sys/xp_syslog.h"

namespace kyztest {

struct SyslogLine {
  int level;
  std::string tag;
  int line;
  std::string text;
  int header;
};

// Never destroyed: the hook stays installed, and threads stopped at exit still log through it.
inline std::mutex& SyslogMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
inline std::vector<SyslogLine>& SyslogLines() {
  static std::vector<SyslogLine>* lines = new std::vector<SyslogLine>;
  return *lines;
}
inline void SyslogCaptureHook(int level, const char* tag, int line, const char* text, int header) {
  std::lock_guard<std::mutex> g(SyslogMutex());
  SyslogLines().push_back({level, tag ? tag : "", line, text, header});
}
// Installs the capture (once per process) and clears what was captured so far.
inline void StartSyslogCapture() {
  syslog_hook(SyslogCaptureHook);
  syslog_setlevel(kXpSyslogDefaultThreshold);
  std::lock_guard<std::mutex> g(SyslogMutex());
  SyslogLines().clear();
}
inline std::vector<SyslogLine> CapturedSyslog() {
  std::lock_guard<std::mutex> g(SyslogMutex());
  return SyslogLines();
}

}  // namespace kyztest
