// log_writer.h: the process-wide log writer every subsystem logs through.
// Threads: any thread may log and may call every member. Formatting runs on the caller's stack
// without a lock; the file, its size, the scramble buffer and the rate-limit tables are guarded by
// the writer's file lock; path changes and the switch to a new dated file are serialised by its path
// lock (taken before the file lock, never the other way round).
//
// Log files are "DIRUDE_YYYYMMDD.log" in the log directory, rotated to ".1", ".2", ... at the size
// limit. With scrambling on (the default) every line is written as a record: the marker 0x7A 0x7B in
// the clear, then the line's bytes each combined by exclusive or with the scramble key (index i mod 12,
// restarting with every record). The key only obfuscates the format; it protects nothing, so nothing
// secret may be logged.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/sys/xp_lock.h"

// The string headers log through this writer, so only a declaration is taken here.
namespace nskyz {
namespace av {
namespace xp {
class strutf8;
}  // namespace xp
}  // namespace av
}  // namespace nskyz

// Levels: -1 none ("F"), 0 "U", 1 error ("E"), 2 info ("I"), 3 debug ("D"), 4 verbose ("V").
enum LOG_LEVEL {
  LOG_LEVEL_NONE = -1,
  LOG_LEVEL_IMPORTANT = 0,
  LOG_LEVEL_ERROR = 1,
  LOG_LEVEL_INFO = 2,
  LOG_LEVEL_DEBUG = 3,
  LOG_LEVEL_VERBOSE = 4,
};

// The scramble key is a build setting (-DKYZ_LOG_SCRAMBLE_KEY='"..."', 12 printable ASCII
// characters); files are read back with the key they were written with.
#ifndef KYZ_LOG_SCRAMBLE_KEY
#define KYZ_LOG_SCRAMBLE_KEY "kyZ7#qLm@4Wx"
#endif

class LogWriter {
 public:
  static constexpr int kLineBufferBytes = 1024;  // a line is at most 1,023 characters
  static constexpr int kPrefixColumns = 80;      // time|level|thread|tag|location|
  static constexpr int kScrambleKeyBytes = 12;
  static constexpr unsigned char kRecordMarker[2] = {0x7A, 0x7B};
  static constexpr int kMaxRecordTextBytes = 1024;                // longer texts are not written
  static constexpr uint32_t kDefaultMaxFileSizeBytes = 52428800;  // 50 MB
  static constexpr uint32_t kSmallestMaxFileSizeBytes = 5242880;  // 5 MB
  static constexpr int kDefaultMaxFileCount = 3;
  static constexpr const char* kLogFilePrefix = "DIRUDE";
  static constexpr const char* kLogFileExtension = "log";
  static constexpr const char* kLogFilePattern = "DIRUDE_*.log*";

  // Time sources: wall-clock microseconds since 1970 (line times and file dates) and monotonic
  // milliseconds (rate-limited logging). Null restores the system clocks.
  using WallClockFn = int64_t (*)();
  using SteadyClockFn = int64_t (*)();
  static void SetTimeSource(WallClockFn wall, SteadyClockFn steady);

  // The single instance, built on first use. Sets s_logWriter on every call.
  static LogWriter* GetInstance();
  // Null until GetInstance was first called; call sites log only when it is set.
  static std::atomic<LogWriter*> s_logWriter;
  // Number of log files kept in the directory, 1 to 3.
  static std::atomic<int> m_maxLogFileCount;

  virtual ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // True when a line of this level reaches the file or the console; call sites test it first.
  bool IsLevelOn(int level) const {
    return level <= m_fileLevel.load(std::memory_order_relaxed) ||
           level <= m_consoleLevel.load(std::memory_order_relaxed);
  }

  void WriteLog(int level, const char* tag, const char* file, int line, const char* function,
                const char* format, ...) __attribute__((format(printf, 7, 8)));
  void WriteLogArgs(int level, const char* tag, const char* file, int line, const char* function,
                    const char* format, va_list args);
  // A line of `level` in the file whose console print needs printLevel: routine news that keeps its
  // level (and letter) in the file but shows on the console only at a print level that wants it.
  void WriteLogPrintedAt(int level, int printLevel, const char* tag, const char* file, int line,
                         const char* function, const char* format, ...) __attribute__((format(printf, 8, 9)));
  void WriteLogPrintedAtArgs(int level, int printLevel, const char* tag, const char* file, int line,
                             const char* function, const char* format, va_list args);
  // True when a line of `level`, printed from printLevel, reaches the file or the console.
  bool IsLevelOn(int level, int printLevel) const {
    return level <= m_fileLevel.load(std::memory_order_relaxed) ||
           printLevel <= m_consoleLevel.load(std::memory_order_relaxed);
  }
  // The reliable-UDP layer's log function: on s_logWriter when it is set, its lines in the file at
  // their level and on the console from print level info.
  static void LogFunc(int level, const char* tag, const char* file, int line, const char* function,
                      const char* format, va_list args);
  // Writes only every (limit + 1)th call of a call site (key, file, line): the first call is counted
  // and not written.
  void WriteLogByCalledTimes(int level, int limit, int64_t key, const char* tag, const char* file, int line,
                             const char* function, const char* format, ...)
      __attribute__((format(printf, 9, 10)));
  // Writes only when more than periodMs passed since the call site last wrote; the first call of a
  // call site starts its period and is not written.
  void WriteLogByPeriod(int level, int periodMs, int64_t key, const char* tag, const char* file, int line,
                        const char* function, const char* format, ...) __attribute__((format(printf, 9, 10)));

  // AV_ERR_INVALID_ARGUMENT when either level is outside -1..4 (both stay unchanged), else 0. While writing
  // is enabled the file is opened (file level other than -1) or closed (-1).
  int SetLogLevel(int fileLevel, int consoleLevel);
  void GetLogLevel(int* fileLevel, int* consoleLevel) const;
  // Moves logging to `dir` (created 0700 with its missing parents). AV_ERR_INVALID_ARGUMENT for an empty
  // text, or when the directory could not be made and the default directory is used instead; else 0.
  virtual int SetLogPath(const std::string& dir);
  // Opens (on) or closes (off) the file unless the file level is -1; 1.
  virtual int EnableWriteLog(bool on);
  // Routes the portability layer's log channel into this writer (on) or asks the layer to drop the
  // route (off, refused by the layer once a route is installed); sets the layer threshold to 4. 1.
  int EnableWriteXpLog(bool on);
  // 1..4 give 5 MB, 5..50 that many MB, anything else 50 MB.
  void SetMaxFileSize(int megabytes);
  // 1..3 are taken, anything else gives 3.
  void SetMaxFileNum(int count);
  void DisableEncryptLog(bool disable);

  std::string GetLogFilePath() const;
  virtual std::string GetLogFileDir() const;
  // "%s_%04d%02d%02d.%s" of prefix, the local date of `time` (seconds since 1970) and extension.
  static std::string GenLogFileName(time_t time, const char* prefix, const char* extension);
  // ".i"; empty for 0 and for numbers at or above m_maxLogFileCount.
  static std::string GenLogFileSuffix(int i);
  // Closes the file, removes each named file of the log directory, reopens the current file.
  // Names holding a "/" are refused: only files of the log directory are removed.
  void DeleteFiles(const std::vector<std::string>& names);
  void PrintLogToConsole(const char* text, int level);
  // Prints the text as it is (no line prefix) on standard output when the console level lets a line
  // of `level` through; nothing before the writer exists. For the few lines made for the console.
  static void ConsolePrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Account ids as log text: the number in decimal, a string cut to its first 20 characters; a
  // character pointer comes back unchanged. Each call returns its own string.
  static std::string LogTrimUin(uint64_t uin);
  static nskyz::av::xp::strutf8 LogTrimUin(const nskyz::av::xp::strutf8& uin);
  static const char* LogTrimUin(const char* uin) { return uin; }
  // True when log file a is older than b: earlier date first, then higher rotation number first.
  static bool CompareLogName(const std::string& a, const std::string& b);

  // Formats one line as it is written: the 80-character prefix, then the message, cut so the line
  // has at most 1,022 characters; a line end is added unless the message was cut. Returns the length.
  static int FormatLine(char* out, int level, const char* tag, const char* file, int line,
                        const char* function, const char* format, va_list args);
  static const char* ScrambleKey();

  // The default directory: the library's folder under $XDG_STATE_HOME ("~/.local/state/kyz"), made
  // (0700, with its parents) when missing; empty on failure.
  virtual std::string GenDefaultLogDir();
  // Rotates the current file by number and starts it afresh (no banner).
  virtual void RenameFileName();
  // Opens the current file for appending and writes the banner; true when a file is open.
  virtual bool OpenLogFile();
  virtual void CloseLogFile();
  // Removes the oldest files of the log file pattern until m_maxLogFileCount are left.
  virtual void DeleteOldLogFile(const std::string& dir);
  virtual void WriteLogToFile(const char* line, int level);
  // Makes `path` and its missing parents (0700). The path on success; on failure the default
  // directory for a caller's path, or an empty text for the default itself.
  virtual std::string GenLogDir(const std::string& path, bool isDefault);

 private:
  LogWriter();

  // The writer's own notes (directory, file name, rotation failures): printed at console level 2.
  void ConsoleNote(const char* format, ...) __attribute__((format(printf, 2, 3)));
  static int64_t WallMicros();
  static int64_t SteadyMillis();
  static int FormatLineAt(char* out, const struct timeval& now, const struct tm& local, int level,
                          const char* tag, const char* file, int line, const char* function,
                          const char* format, va_list args);
  void WriteLogToFileAt(const char* line, size_t length, int level, const struct tm& local);
  // Caller holds m_pathLock.
  void SetLogPathLocked(const std::string& dir, int* result);
  std::string GenLogFilePath(const std::string& dir, const std::string& name, const struct tm& local);
  // Caller holds m_fileLock.
  // Appends one line (as a record when scrambling) and flushes it; on a failed write (a full disk)
  // cuts the file back to where the record began, so no torn record stays, and notes the failure
  // on the console once until a write succeeds again.
  bool AppendLocked(const char* text, size_t length);
  // The writer's own failures: printed at console level 1, never to its file.
  void NoteError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool OpenLogFileLocked(bool banner);
  void CloseLogFileLocked();
  void RenameFileNameLocked();
  bool PassesRateLimit(bool byPeriod, int amount, int64_t key, const char* file, int line);

  std::atomic<int> m_fileLevel{LOG_LEVEL_INFO};
  std::atomic<int> m_consoleLevel{LOG_LEVEL_ERROR};
  std::atomic<bool> m_writeEnabled{false};
  std::atomic<bool> m_scramble{true};
  std::atomic<uint32_t> m_maxFileSize{kDefaultMaxFileSizeBytes};
  // The local date (yyyymmdd) of the current file name; written under m_pathLock.
  std::atomic<int> m_fileDate{0};
  // Set when the directory text is at most one character; written under m_pathLock.
  std::atomic<bool> m_dirTooShort{false};
  // Mirrors m_file != null so that a writer without file skips the locks.
  std::atomic<bool> m_fileOpen{false};

  // Serialises SetLogPath, EnableWriteLog, SetLogLevel's open/close and the date switch.
  nskyz::av::CXPLock m_pathLock;
  // Guards m_file, m_fileSize, m_scrambleBuffer, the rate tables; m_logDir and m_logFilePath are
  // written holding both locks and read holding either.
  mutable nskyz::av::CXPLock m_fileLock;
  std::string m_logDir;
  std::string m_logFilePath;
  FILE* m_file = nullptr;
  uint64_t m_fileSize = 0;
  bool m_writeFailing = false;  // the last append failed; its note is printed
  unsigned char m_scrambleBuffer[kMaxRecordTextBytes + 8];
  std::unordered_map<std::string, int> m_calledTimes;
  std::unordered_map<std::string, int64_t> m_lastPeriodMs;
};

// The portability layer's log route: writes the layer's finished text at level 1 with the layer's
// tag as tag and function and "XPLOG" as file.
void log_writer_syslog_hook(int level, const char* tag, int line, const char* text, int headerLength);

// Call-site helper: skips the call entirely while the writer does not exist.
#define KYZ_LOG(level, format, ...)                                                               \
  do {                                                                                            \
    LogWriter* kyz_lw_ = LogWriter::s_logWriter.load(std::memory_order_acquire);                  \
    if (kyz_lw_ && kyz_lw_->IsLevelOn(level))                                                     \
      kyz_lw_->WriteLog((level), "KYZ", __FILE__, __LINE__, __FUNCTION__, format, ##__VA_ARGS__); \
  } while (0)
// A routine line the file keeps at the error level, printed on the console from print level info.
#define KYZ_LOGE_ROUTINE(format, ...)                                                                      \
  do {                                                                                                     \
    LogWriter* kyz_lw_ = LogWriter::s_logWriter.load(std::memory_order_acquire);                           \
    if (kyz_lw_ && kyz_lw_->IsLevelOn(LOG_LEVEL_ERROR, LOG_LEVEL_INFO))                                    \
      kyz_lw_->WriteLogPrintedAt(LOG_LEVEL_ERROR, LOG_LEVEL_INFO, "KYZ", __FILE__, __LINE__, __FUNCTION__, \
                                 format, ##__VA_ARGS__);                                                   \
  } while (0)
#define KYZ_LOGE(format, ...) KYZ_LOG(LOG_LEVEL_ERROR, format, ##__VA_ARGS__)
#define KYZ_LOGI(format, ...) KYZ_LOG(LOG_LEVEL_INFO, format, ##__VA_ARGS__)
#define KYZ_LOGD(format, ...) KYZ_LOG(LOG_LEVEL_DEBUG, format, ##__VA_ARGS__)
#define KYZ_LOGV(format, ...) KYZ_LOG(LOG_LEVEL_VERBOSE, format, ##__VA_ARGS__)
