// log_writer.h: the process-wide log writer every subsystem logs through.
// Threads: any thread may log; formatting runs on the caller's stack without a lock.
// This slice formats lines and prints them to the console; log files come with the file layer.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>

// Levels: -1 none ("F"), 0 "U", 1 error ("E"), 2 info ("I"), 3 debug ("D"), 4 verbose ("V").
enum LOG_LEVEL {
  LOG_LEVEL_NONE = -1,
  LOG_LEVEL_IMPORTANT = 0,
  LOG_LEVEL_ERROR = 1,
  LOG_LEVEL_INFO = 2,
  LOG_LEVEL_DEBUG = 3,
  LOG_LEVEL_VERBOSE = 4,
};

class LogWriter {
 public:
  static constexpr int kLineBufferBytes = 1024;  // a line is at most 1,023 characters
  static constexpr int kPrefixColumns = 80;      // time|level|thread|tag|location|

  // The single instance, built on first use. Sets s_logWriter.
  static LogWriter* GetInstance();
  // Null until GetInstance was first called; call sites log only when it is set.
  static std::atomic<LogWriter*> s_logWriter;

  void WriteLog(int level, const char* tag, const char* file, int line, const char* function,
                const char* format, ...) __attribute__((format(printf, 7, 8)));
  void WriteLogArgs(int level, const char* tag, const char* file, int line, const char* function,
                    const char* format, va_list args);

  // 1004 when either level is outside -1..4 (both stay unchanged), else 0.
  int SetLogLevel(int fileLevel, int consoleLevel);
  void GetLogLevel(int* fileLevel, int* consoleLevel) const;

  // Formats one line as it is written: the 80-character prefix, then the message, cut so the line
  // has at most 1,022 characters; a line end is added unless the message was cut. Returns the length.
  static int FormatLine(char* out, int level, const char* tag, const char* file, int line,
                        const char* function, const char* format, va_list args);

 private:
  LogWriter() = default;
  void PrintLogToConsole(const char* text, int level);

  std::atomic<int> m_fileLevel{LOG_LEVEL_INFO};
  std::atomic<int> m_consoleLevel{LOG_LEVEL_ERROR};
};

// Call-site helper: skips the call entirely while the writer does not exist.
#define KYZ_LOG(level, format, ...)                                                          \
  do {                                                                                       \
    LogWriter* kyz_lw_ = LogWriter::s_logWriter.load(std::memory_order_acquire);             \
    if (kyz_lw_) kyz_lw_->WriteLog((level), "KYZ", __FILE__, __LINE__, __FUNCTION__, format, \
                                   ##__VA_ARGS__);                                           \
  } while (0)
#define KYZ_LOGE(format, ...) KYZ_LOG(LOG_LEVEL_ERROR, format, ##__VA_ARGS__)
#define KYZ_LOGI(format, ...) KYZ_LOG(LOG_LEVEL_INFO, format, ##__VA_ARGS__)
#define KYZ_LOGD(format, ...) KYZ_LOG(LOG_LEVEL_DEBUG, format, ##__VA_ARGS__)
#define KYZ_LOGV(format, ...) KYZ_LOG(LOG_LEVEL_VERBOSE, format, ##__VA_ARGS__)
