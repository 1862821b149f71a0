#include "foundation/log/log_writer.h"

#include <pthread.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

std::atomic<LogWriter*> LogWriter::s_logWriter{nullptr};

namespace {

constexpr int kErrInvalidArgument = 1004;
constexpr int kMaxLineChars = LogWriter::kLineBufferBytes - 2;  // room for the line end

char LevelLetter(int level) {
  static const char kLetters[] = {'F', 'U', 'E', 'I', 'D', 'V'};
  if (level < -1 || level > 4) return '?';
  return kLetters[level + 1];
}

bool Passes(int level, int threshold) { return level <= threshold; }

const char* AfterLast(const char* text, char sep) {
  if (!text) return "";
  const char* p = std::strrchr(text, sep);
  return p ? p + 1 : text;
}

// Copies src into dst cut to width characters or padded with spaces.
void PutColumn(char* dst, const char* src, int width) {
  int n = 0;
  for (; n < width && src[n]; ++n) dst[n] = src[n];
  for (; n < width; ++n) dst[n] = ' ';
}

}  // namespace

LogWriter* LogWriter::GetInstance() {
  static LogWriter instance;
  s_logWriter.store(&instance, std::memory_order_release);
  return &instance;
}

int LogWriter::FormatLine(char* out, int level, const char* tag, const char* file, int line,
                          const char* function, const char* format, va_list args) {
  std::memset(out, ' ', kLineBufferBytes - 1);
  out[kLineBufferBytes - 1] = '\0';

  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm local;
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &local);
  char col[64];
  // time: "%m/%d %H:%M:%S.mmm" is 18 characters
  std::snprintf(col, sizeof col, "%02d/%02d %02d:%02d:%02d.%03d", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  PutColumn(out, col, 18);
  out[18] = '|';
  out[19] = LevelLetter(level);
  out[20] = '|';
  std::snprintf(col, sizeof col, "%lu",
                static_cast<unsigned long>(static_cast<uint32_t>(pthread_self())));
  PutColumn(out + 21, col, 5);
  out[26] = '|';
  PutColumn(out + 27, tag ? tag : "", 7);
  out[34] = '|';
  char location[128];
  std::snprintf(location, sizeof location, "%s(%d):%s", AfterLast(file, '/'), line,
                AfterLast(function, ':'));
  PutColumn(out + 35, location, 44);
  out[79] = '|';

  int room = kMaxLineChars - kPrefixColumns;
  int wanted = std::vsnprintf(out + kPrefixColumns, room + 1, format ? format : "", args);
  if (wanted < 0) wanted = 0;
  int len = kPrefixColumns + (wanted > room ? room : wanted);
  bool cut = wanted > room;
  if (!cut && (len == 0 || out[len - 1] != '\n')) out[len++] = '\n';
  out[len] = '\0';
  return len;
}

void LogWriter::WriteLog(int level, const char* tag, const char* file, int line, const char* function,
                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogArgs(level, tag, file, line, function, format, args);
  va_end(args);
}

void LogWriter::WriteLogArgs(int level, const char* tag, const char* file, int line,
                             const char* function, const char* format, va_list args) {
  int consoleLevel = m_consoleLevel.load(std::memory_order_relaxed);
  if (!Passes(level, m_fileLevel.load(std::memory_order_relaxed)) && !Passes(level, consoleLevel)) {
    return;
  }
  char buffer[kLineBufferBytes];
  FormatLine(buffer, level, tag, file, line, function, format, args);
  PrintLogToConsole(buffer, level);
}

void LogWriter::PrintLogToConsole(const char* text, int level) {
  if (!Passes(level, m_consoleLevel.load(std::memory_order_relaxed))) return;
  std::fputs(text, stdout);
  size_t n = std::strlen(text);
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stdout);
}

int LogWriter::SetLogLevel(int fileLevel, int consoleLevel) {
  if (fileLevel < -1 || fileLevel > 4 || consoleLevel < -1 || consoleLevel > 4) return kErrInvalidArgument;
  m_fileLevel.store(fileLevel, std::memory_order_relaxed);
  m_consoleLevel.store(consoleLevel, std::memory_order_relaxed);
  return 0;
}

void LogWriter::GetLogLevel(int* fileLevel, int* consoleLevel) const {
  if (fileLevel) *fileLevel = m_fileLevel.load(std::memory_order_relaxed);
  if (consoleLevel) *consoleLevel = m_consoleLevel.load(std::memory_order_relaxed);
}
