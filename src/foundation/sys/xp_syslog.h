// xp_syslog.h: the portability layer's own log channel. Lines are built on the logging thread and
// handed to one hook, which the log writer installs once (a second install is refused with 17).
// Threads: every function may be called from any thread; the hook runs on the thread that logs and
// must be safe to call concurrently. Without a hook nothing is formatted.
#pragma once

#include <cstdarg>
#include <cstdint>

enum esyslog_type {
  esyslog_important = 0,
  esyslog_error = 1,
  esyslog_warning = 2,
  esyslog_notice = 3,
  esyslog_debug = 4,
};

// level, tag, source line, finished text, length of the text before the message.
typedef void (*xpsyslog_hook_t)(int level, const char* tag, int line, const char* text, int headerLength);
// Seconds since 1970 from the host's regular clock, shown beside the local time.
typedef int64_t (*xpregulartime_hook_t)();

constexpr int kXpSyslogDefaultThreshold = 4;
constexpr int kXpSyslogBufferBytes = 10247;
constexpr int kXpSyslogTextLimitBytes = 10240;

// Builds and hands one line to the hook when one is installed and level <= threshold; returns level.
int xpsyslog(int level, const char* tag, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The layer's call shape: the caller's tag and source line, e.g. XP_SYSLOG(esyslog_error, "task", "...").
#define XP_SYSLOG(level, tag, ...) xpsyslog((level), (tag), __LINE__, __VA_ARGS__)
// The layer's answer to a null handle: logs "illegal argument!" under `tag` at `line`, sets errno
// to kXpErrInvalidArgument (22) and returns it.
int xpsyslog_illegal_argument(const char* tag, int line);
// The line builder (no threshold test); returns level.
int syslogv(int level, const char* tag, int line, const char* format, va_list args);
// Installs the hook; 17 (errno 17) when one is already installed, which then stays. Null installs nothing.
int syslog_hook(xpsyslog_hook_t hook);
// Installs the regular-time hook under the same rule.
int sysregulartime_hook(xpregulartime_hook_t hook);
int syslog_setlevel(int threshold);
void StopLog();
