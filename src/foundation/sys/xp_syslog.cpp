/*
 * Builds one log line in a stack buffer and passes it to an installed hook. xpsyslog filters by
 * hook and threshold, then syslogv writes the header (times, tick count, level, thread, tag and
 * line) and the message behind it. The hook pointers and the threshold are atomics, so logging
 * takes no lock here. The text belongs to the logging call's stack frame, so a hook that needs it
 * later must copy it.
 */
#include "foundation/sys/xp_syslog.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/sys/thread_local_storage_posix.h"
#include "foundation/sys/xp_result.h"
#include "foundation/sys/xp_thread.h"
#include "foundation/sys/xp_time.h"

namespace {

std::atomic<xpsyslog_hook_t> g_hook{nullptr};
std::atomic<xpregulartime_hook_t> g_regularTimeHook{nullptr};
std::atomic<int> g_threshold{kXpSyslogDefaultThreshold};

const char* LevelText(int level) {
  static const char* const kTexts[] = {"[important   ]", "[error   ]", "[warning ]", "[notice  ]",
                                       "[debug   ]"};
  // Levels outside the table are clamped: -1 reads as important, 9 as debug.
  if (level < 0) return kTexts[0];
  if (level > 4) return kTexts[4];
  return kTexts[level];
}

// Appends within the text limit; the length never passes it.
void Append(char* buf, int* len, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(char* buf, int* len, const char* format, ...) {
  if (*len >= kXpSyslogTextLimitBytes) return;
  va_list args;
  va_start(args, format);
  // The size includes one byte for the terminating zero. vsnprintf returns the length the full
  // text would have had, so the sum below can pass the limit: from 10230, a piece of 50 gives
  // 10280, which is cut to 10240.
  int n = vsnprintf(buf + *len, static_cast<size_t>(kXpSyslogTextLimitBytes - *len + 1), format, args);
  va_end(args);
  if (n < 0) return;
  *len += n;
  if (*len > kXpSyslogTextLimitBytes) *len = kXpSyslogTextLimitBytes;
}

void AppendTime(char* buf, int* len, time_t t) {
  struct tm local;
  if (!localtime_r(&t, &local)) return;
  char text[64];
  size_t n = strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%S]", &local);
  if (n > 0) Append(buf, len, "%s", text);
}

// Where to put "..." when the text is cut at cut: back over a multi-byte character the cut split.
int CutPosition(const char* buf, int cut) {
  // A UTF-8 character has at most four bytes, so a split one has its lead within the last three.
  // With a cut at 10240, a three-byte lead at 10239 needs 3 bytes but has 1, so the cut moves to
  // 10239; a lead at 10237 is complete and the cut stays.
  for (int back = 1; back <= 3 && cut - back >= 0; ++back) {
    unsigned char c = static_cast<unsigned char>(buf[cut - back]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte: keep looking for the lead
    int need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return need > back ? cut - back : cut;
  }
  return cut;
}

}  // namespace

int syslogv(int level, const char* tag, int line, const char* format, va_list args) {
  xpsyslog_hook_t hook = g_hook.load(std::memory_order_acquire);
  if (!hook) return level;
  char buf[kXpSyslogBufferBytes];
  std::memset(buf, 0, sizeof buf);
  int len = 0;
  AppendTime(buf, &len, time(nullptr));
  if (xpregulartime_hook_t regular = g_regularTimeHook.load(std::memory_order_acquire)) {
    AppendTime(buf, &len, static_cast<time_t>(regular()));
  }
  Append(buf, &len, "[%" PRIu64 "]", xp_gettickcount());
  Append(buf, &len, "%s", LevelText(level));
  const char* name = static_cast<const char*>(xpthread_getname());
  Append(buf, &len, "[%s:%d][%s:%d]: ", name ? name : "unnamed thread",
         static_cast<int32_t>(xpthread_selfid()), tag ? tag : "", line);
  const int header = len;
  if (format && len < kXpSyslogTextLimitBytes) {
    va_list copy;
    // The arguments are read through a copy, which leaves the caller's list unread.
    va_copy(copy, args);
    int n = vsnprintf(buf + len, static_cast<size_t>(kXpSyslogTextLimitBytes - len + 1), format, copy);
    va_end(copy);
    if (n > 0 && len + n > kXpSyslogTextLimitBytes) {
      int at = CutPosition(buf, kXpSyslogTextLimitBytes);
      // Four bytes cover the dots and the terminating zero. At the latest position, 10240, they
      // end at 10243, inside the 10247-byte buffer; a message that exactly reaches the limit gets
      // no dots.
      std::memcpy(buf + at, "...", 4);
    }
  }
  hook(level, tag, line, buf, header);
  return level;
}

int xpsyslog(int level, const char* tag, int line, const char* format, ...) {
  // Tested before any formatting, so a dropped line costs two atomic loads at most. A threshold of
  // 1 lets levels 0 and 1 through.
  if (!g_hook.load(std::memory_order_acquire) || level > g_threshold.load(std::memory_order_relaxed)) {
    return level;
  }
  va_list args;
  va_start(args, format);
  syslogv(level, tag, line, format, args);
  va_end(args);
  return level;
}

int xpsyslog_illegal_argument(const char* tag, int line) {
  xpsyslog(esyslog_error, tag, line, "illegal argument!");
  // Set after the logging, which may itself change errno.
  errno = kXpErrInvalidArgument;
  return kXpErrInvalidArgument;
}

int syslog_hook(xpsyslog_hook_t hook) {
  if (!hook) return g_hook.load() ? (errno = kXpErrExists, kXpErrExists) : kXpOk;
  xpsyslog_hook_t expected = nullptr;
  // The exchange succeeds only from null, so of two threads installing at once one wins and the
  // other gets 17, even with the same hook.
  if (!g_hook.compare_exchange_strong(expected, hook)) {
    errno = kXpErrExists;
    return kXpErrExists;
  }
  return kXpOk;
}

int sysregulartime_hook(xpregulartime_hook_t hook) {
  if (!hook) return g_regularTimeHook.load() ? (errno = kXpErrExists, kXpErrExists) : kXpOk;
  xpregulartime_hook_t expected = nullptr;
  if (!g_regularTimeHook.compare_exchange_strong(expected, hook)) {
    errno = kXpErrExists;
    return kXpErrExists;
  }
  return kXpOk;
}

int syslog_setlevel(int threshold) {
  g_threshold.store(threshold, std::memory_order_relaxed);
  return kXpOk;
}

void StopLog() {}
