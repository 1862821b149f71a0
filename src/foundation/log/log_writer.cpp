/*
 * Turns log calls into lines of fixed columns and sends them to a dated file, to stdout or to
 * both, each with its own level threshold. A call is tested against the levels, formatted into a
 * stack buffer, then handed to WriteLogToFileAt, which changes file when the date changes, appends
 * under m_fileLock and rotates by size, and to PrintLogToConsole. Changes of level, path or date
 * hold m_pathLock and take m_fileLock after it; the reverse order could deadlock. Helpers ending
 * in Locked expect m_fileLock to be held, except SetLogPathLocked, which expects m_pathLock and
 * takes the other itself.
 */
#include "foundation/log/log_writer.h"

#include <errno.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "foundation/file/file.h"
#include "foundation/file/file_util.h"
#include "foundation/file/xpio.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/str/strutf8.h"
#include "foundation/sys/xp_syslog.h"
#include "foundation/sys/xp_thread.h"
#include "foundation/sys/xp_time.h"

// Set by GetInstance and cleared by the destructor. LogFunc, ConsolePrintf and the syslog hook
// read it without creating a writer, so their lines are dropped while it is null.
std::atomic<LogWriter*> LogWriter::s_logWriter{nullptr};
std::atomic<int> LogWriter::m_maxLogFileCount{LogWriter::kDefaultMaxFileCount};

namespace {
constexpr int kMaxLineChars = LogWriter::kLineBufferBytes - 2;  // room for the line end
constexpr size_t kLogDirBufferBytes = 512;                      // longer directories are refused
constexpr mode_t kLogDirMode = 0700;                            // logs hold account ids
constexpr int kBannerStars = 144;
constexpr size_t kDatedNameChars = 19;  // "DIRUDE_YYYYMMDD.log"
constexpr size_t kUinTextChars = 20;
constexpr uint64_t kMegabyte = 1048576;

// Runs at compile time inside the static_assert below, so a key of the wrong length or with a
// control character stops the build.
constexpr bool IsPrintableKey(const char* key, int n) {
  for (int i = 0; i < n; ++i) {
    if (key[i] < 0x20 || key[i] > 0x7E) return false;
  }
  return key[n] == '\0';
}
constexpr char kScrambleKey[] = KYZ_LOG_SCRAMBLE_KEY;
static_assert(sizeof(kScrambleKey) == LogWriter::kScrambleKeyBytes + 1 &&
                  IsPrintableKey(kScrambleKey, LogWriter::kScrambleKeyBytes),
              "the log scramble key is 12 printable ASCII characters");

// Replacement clocks set by SetTimeSource; while one is null, the system's clock is read.
std::atomic<LogWriter::WallClockFn> g_wallClock{nullptr};
std::atomic<LogWriter::SteadyClockFn> g_steadyClock{nullptr};

// The table starts at level -1, hence the index level + 1: level 1 gives 'E' and level 4 gives
// 'V'.
char LevelLetter(int level) {
  static const char kLetters[] = {'F', 'U', 'E', 'I', 'D', 'V'};
  if (level < -1 || level > 4) return '?';
  return kLetters[level + 1];
}

// A lower number is more urgent: with threshold 2, level 1 passes and level 3 does not.
bool Passes(int level, int threshold) { return level <= threshold; }

// Returns a pointer into text, not a copy: "src/a.cpp" with '/' gives "a.cpp", and "Box::Run" with
// ':' gives "Run".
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

// Packs the date into one comparable number: 2 January 2031 becomes 20310102. tm_year counts from
// 1900 and tm_mon from 0.
int DateKey(const struct tm& local) {
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

void ToLocal(int64_t micros, struct timeval* tv, struct tm* local) {
  tv->tv_sec = static_cast<time_t>(micros / 1000000);
  tv->tv_usec = static_cast<suseconds_t>(micros % 1000000);
  // Division truncates towards zero, so a time before 1970 leaves a negative remainder: -1500000
  // splits into -1 s and -500000 us, corrected here to -2 s and 500000 us.
  if (tv->tv_usec < 0) {
    tv->tv_usec += 1000000;
    tv->tv_sec -= 1;
  }
  // The calendar changes only with the second; each thread keeps its last conversion.
  thread_local time_t cachedSecond = -1;
  thread_local struct tm cachedLocal;
  if (tv->tv_sec != cachedSecond) {
    time_t secs = tv->tv_sec;
    localtime_r(&secs, &cachedLocal);
    cachedSecond = secs;
  }
  *local = cachedLocal;
}

// Writes exactly two digits and no terminator, for v of 0 or more; 7 becomes "07".
void Put2(char* out, int v) {
  out[0] = static_cast<char>('0' + (v / 10) % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

// The thread column: the low 32 bits of the thread handle in decimal, cut to 5 digits.
const char* ThreadColumn() {
  // Formatted once per thread and then reused; an empty first character means it is not made yet.
  // The full number is kept here, and PutColumn does the cutting: 1234567 shows as 12345.
  thread_local char column[16] = {};
  if (!column[0]) {
    std::snprintf(column, sizeof column, "%" PRIu32, xpthread_selfid());
  }
  return column;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates one directory level unless it is there already.
bool MakeLogDirLevel(const std::string& path) {
  if (IsDirectory(path)) return true;
  if (mkdir(path.c_str(), kLogDirMode) == 0) return true;
  // Another thread or process may create the directory between the test and mkdir. The second test
  // turns down an ordinary file that has the same name.
  return errno == EEXIST && IsDirectory(path);
}

// Accepts a non-empty name without a slash, which keeps DeleteFiles inside the log directory; no
// date is looked for.
bool IsDatedName(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

}  // namespace

// Passing null for a clock brings the system's one back.
void LogWriter::SetTimeSource(WallClockFn wall, SteadyClockFn steady) {
  g_wallClock.store(wall, std::memory_order_release);
  g_steadyClock.store(steady, std::memory_order_release);
}

int64_t LogWriter::WallMicros() {
  if (WallClockFn fn = g_wallClock.load(std::memory_order_acquire)) return fn();
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

int64_t LogWriter::SteadyMillis() {
  if (SteadyClockFn fn = g_steadyClock.load(std::memory_order_acquire)) return fn();
  return static_cast<int64_t>(xp_gettickcount());
}

const char* LogWriter::ScrambleKey() { return kScrambleKey; }

// Never destroyed: the process's tasks log while the exit handlers run (every line is flushed as
// it is written, so nothing waits for a close).
LogWriter* LogWriter::GetInstance() {
  // The language builds a local static once even if several threads arrive together. Later calls
  // store the same pointer again.
  static LogWriter* instance = new LogWriter();
  s_logWriter.store(instance, std::memory_order_release);
  return instance;
}

// Works out the directory and the dated path but opens no file; that is left to SetLogLevel,
// EnableWriteLog or SetLogPath.
LogWriter::LogWriter() {
  // The marker is written once for the life of the buffer; AppendLocked fills in only the bytes
  // behind it.
  std::memcpy(m_scrambleBuffer, kRecordMarker, sizeof kRecordMarker);
  struct timeval tv;
  struct tm local;
  ToLocal(WallMicros(), &tv, &local);
  std::string dir = GenDefaultLogDir();
  std::string path = GenLogFilePath(dir, std::string(), local);
  ConsoleNote("logFileName: %s", nskyz::av::xp::io::CFile::GetFileName(path.c_str()).c_str());
  m_logDir = dir;
  m_logFilePath = path;
  // An empty directory or a bare "/" counts as too short; WriteLogToFileAt then tries the default
  // directory at the next line for an open file.
  m_dirTooShort.store(dir.size() <= 1);
  m_fileDate.store(DateKey(local));
}

LogWriter::~LogWriter() {
  // Cleared before the file is closed, so that calls coming through the static entry points from
  // here on find no writer and return.
  s_logWriter.store(nullptr, std::memory_order_release);
  m_writeEnabled.store(false);
  nskyz::av::CXPLockGuard lock(m_fileLock);
  CloseLogFileLocked();
}

int LogWriter::FormatLine(char* out, int level, const char* tag, const char* file, int line,
                          const char* function, const char* format, va_list args) {
  struct timeval tv;
  struct tm local;
  ToLocal(WallMicros(), &tv, &local);
  return FormatLineAt(out, tv, local, level, tag, file, line, function, format, args);
}

// Needs a buffer of kLineBufferBytes and returns the length without the terminator. The time comes
// from the caller, so the date printed in the line and the date that selects the file are taken
// from the same instant.
int LogWriter::FormatLineAt(char* out, const struct timeval& tv, const struct tm& local, int level,
                            const char* tag, const char* file, int line, const char* function,
                            const char* format, va_list args) {
  // The blanks matter for out[5], between the day and the hour, which no later statement fills.
  std::memset(out, ' ', kLineBufferBytes - 1);
  out[kLineBufferBytes - 1] = '\0';

  // time: "%m/%d %H:%M:%S.mmm" is 18 characters
  Put2(out, local.tm_mon + 1);
  out[2] = '/';
  Put2(out + 3, local.tm_mday);
  Put2(out + 6, local.tm_hour);
  out[8] = ':';
  Put2(out + 9, local.tm_min);
  out[11] = ':';
  Put2(out + 12, local.tm_sec);
  out[14] = '.';
  const int millis = static_cast<int>(tv.tv_usec / 1000);
  // 45678 microseconds are 45 ms, written as '0' and then "45".
  out[15] = static_cast<char>('0' + millis / 100);
  Put2(out + 16, millis % 100);
  out[18] = '|';
  out[19] = LevelLetter(level);
  out[20] = '|';
  PutColumn(out + 21, ThreadColumn(), 5);
  out[26] = '|';
  PutColumn(out + 27, tag ? tag : "", 7);
  out[34] = '|';
  char location[128];
  std::snprintf(location, sizeof location, "%s(%d):%s", AfterLast(file, '/'), line, AfterLast(function, ':'));
  PutColumn(out + 35, location, 44);
  out[79] = '|';

  int room = kMaxLineChars - kPrefixColumns;
  // vsnprintf returns the length the whole message would have had, which is how a cut is noticed.
  // A negative result is a formatting error; the line then keeps its columns and has no message.
  int wanted = std::vsnprintf(out + kPrefixColumns, room + 1, format ? format : "", args);
  if (wanted < 0) wanted = 0;
  int len = kPrefixColumns + (wanted > room ? room : wanted);
  bool cut = wanted > room;
  // A cut line gets no line end: it fills exactly kMaxLineChars, and the decoder recognises a cut
  // record by that length. A complete line gains at most one character, which with the terminator
  // still fits the buffer.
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

void LogWriter::WriteLogArgs(int level, const char* tag, const char* file, int line, const char* function,
                             const char* format, va_list args) {
  int consoleLevel = m_consoleLevel.load(std::memory_order_relaxed);
  // Tested before the clock is read and the text formatted, so a line that nobody wants costs two
  // atomic loads.
  if (!Passes(level, m_fileLevel.load(std::memory_order_relaxed)) && !Passes(level, consoleLevel)) {
    return;
  }
  struct timeval tv;
  struct tm local;
  ToLocal(WallMicros(), &tv, &local);
  char buffer[kLineBufferBytes];
  int len = FormatLineAt(buffer, tv, local, level, tag, file, line, function, format, args);
  // Both sinks test the level again themselves, so a line wanted by just one of them does not
  // reach the other.
  WriteLogToFileAt(buffer, static_cast<size_t>(len), level, local);
  PrintLogToConsole(buffer, level);
}

void LogWriter::WriteLogPrintedAt(int level, int printLevel, const char* tag, const char* file, int line,
                                  const char* function, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogPrintedAtArgs(level, printLevel, tag, file, line, function, format, args);
  va_end(args);
}

// Uses level for the file and for the letter in the line, and printLevel only to decide about the
// console. An error line printed at info level therefore still shows its 'E'.
void LogWriter::WriteLogPrintedAtArgs(int level, int printLevel, const char* tag, const char* file, int line,
                                      const char* function, const char* format, va_list args) {
  const bool toFile = Passes(level, m_fileLevel.load(std::memory_order_relaxed));
  const bool toConsole = Passes(printLevel, m_consoleLevel.load(std::memory_order_relaxed));
  if (!toFile && !toConsole) return;
  struct timeval tv;
  struct tm local;
  ToLocal(WallMicros(), &tv, &local);
  char buffer[kLineBufferBytes];
  const int len = FormatLineAt(buffer, tv, local, level, tag, file, line, function, format, args);
  WriteLogToFileAt(buffer, static_cast<size_t>(len), level, local);
  if (toConsole) PrintLogToConsole(buffer, printLevel);
}

void LogWriter::LogFunc(int level, const char* tag, const char* file, int line, const char* function,
                        const char* format, va_list args) {
  // The layer writes its routine trace at level 1: the file keeps the level, the console shows such
  // lines from print level info on.
  LogWriter* writer = s_logWriter.load(std::memory_order_acquire);
  if (writer)
    writer->WriteLogPrintedAtArgs(level, level < LOG_LEVEL_INFO ? LOG_LEVEL_INFO : level, tag, file, line,
                                  function, format, args);
}

bool LogWriter::PassesRateLimit(bool byPeriod, int amount, int64_t key, const char* file, int line) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%" PRId64, key);
  char lineText[16];
  std::snprintf(lineText, sizeof lineText, "%d", line);
  std::string site = std::string(prefix) + (file ? file : "") + lineText;

  // The file lock also guards the two site maps.
  nskyz::av::CXPLockGuard lock(m_fileLock);
  if (!byPeriod) {
    auto it = m_calledTimes.find(site);
    if (it == m_calledTimes.end()) {
      m_calledTimes.emplace(std::move(site), 1);
      return false;
    }
    // With amount 3 the calls count 1, 2, 3, 4; the 4th exceeds 3, passes and resets to 0, so the
    // 8th and 12th pass next.
    if (++it->second > amount) {
      it->second = 0;
      return true;
    }
    return false;
  }
  int64_t now = SteadyMillis();
  auto it = m_lastPeriodMs.find(site);
  if (it == m_lastPeriodMs.end()) {
    m_lastPeriodMs.emplace(std::move(site), now);
    return false;
  }
  // The comparison is strict: with amount 1000, a call 1000 ms after the last one that passed is
  // held back and one at 1001 ms passes. SteadyMillis is used so that setting the wall clock has
  // no effect.
  if (now - it->second > amount) {
    it->second = now;
    return true;
  }
  return false;
}

void LogWriter::WriteLogByCalledTimes(int level, int limit, int64_t key, const char* tag, const char* file,
                                      int line, const char* function, const char* format, ...) {
  // A line that no level lets through is not even counted.
  if (!Passes(level, m_fileLevel.load(std::memory_order_relaxed)) &&
      !Passes(level, m_consoleLevel.load(std::memory_order_relaxed))) {
    return;
  }
  // PassesRateLimit has released m_fileLock by the time it returns. Holding it over WriteLogArgs
  // would reverse the lock order, since that call may take m_pathLock.
  if (!PassesRateLimit(false, limit, key, file, line)) return;
  va_list args;
  va_start(args, format);
  WriteLogArgs(level, tag, file, line, function, format, args);
  va_end(args);
}

void LogWriter::WriteLogByPeriod(int level, int periodMs, int64_t key, const char* tag, const char* file,
                                 int line, const char* function, const char* format, ...) {
  if (!Passes(level, m_fileLevel.load(std::memory_order_relaxed)) &&
      !Passes(level, m_consoleLevel.load(std::memory_order_relaxed))) {
    return;
  }
  if (!PassesRateLimit(true, periodMs, key, file, line)) return;
  va_list args;
  va_start(args, format);
  WriteLogArgs(level, tag, file, line, function, format, args);
  va_end(args);
}

// Goes to the console only and takes no log lock, so it can be used in the constructor and by
// helpers that already hold m_fileLock.
void LogWriter::ConsoleNote(const char* format, ...) {
  if (!Passes(LOG_LEVEL_INFO, m_consoleLevel.load(std::memory_order_relaxed))) return;
  char text[kLineBufferBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  PrintLogToConsole(text, LOG_LEVEL_INFO);
}

void LogWriter::PrintLogToConsole(const char* text, int level) {
  if (!text || !Passes(level, m_consoleLevel.load(std::memory_order_relaxed))) return;
  size_t n = std::strlen(text);
  // One stdio call per line, so that lines of several threads do not interleave.
  if (n > 0 && text[n - 1] == '\n') {
    std::fputs(text, stdout);
  } else {
    // Reached by notes and by cut lines, neither of which need end in a line end.
    std::printf("%s\n", text);
  }
}

// Prints the text as given, without columns and without adding a line end.
void LogWriter::ConsolePrintf(int level, const char* format, ...) {
  LogWriter* writer = s_logWriter.load(std::memory_order_acquire);
  if (!writer || !Passes(level, writer->m_consoleLevel.load(std::memory_order_relaxed))) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

int LogWriter::SetLogLevel(int fileLevel, int consoleLevel) {
  if (fileLevel < -1 || fileLevel > 4 || consoleLevel < -1 || consoleLevel > 4)
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  // Held over both stores and the open or close, so a path or date switch on another thread cannot
  // fall in between.
  nskyz::av::CXPLockGuard pathLock(m_pathLock);
  m_fileLevel.store(fileLevel, std::memory_order_relaxed);
  m_consoleLevel.store(consoleLevel, std::memory_order_relaxed);
  // The file is opened when writing is enabled and the file level is not LOG_LEVEL_NONE. Whichever
  // of SetLogLevel and EnableWriteLog completes the pair opens it.
  if (m_writeEnabled.load()) {
    nskyz::av::CXPLockGuard lock(m_fileLock);
    if (fileLevel != LOG_LEVEL_NONE) {
      OpenLogFileLocked(true);
    } else {
      CloseLogFileLocked();
    }
  }
  return 0;
}

void LogWriter::GetLogLevel(int* fileLevel, int* consoleLevel) const {
  if (fileLevel) *fileLevel = m_fileLevel.load(std::memory_order_relaxed);
  if (consoleLevel) *consoleLevel = m_consoleLevel.load(std::memory_order_relaxed);
}

int LogWriter::EnableWriteLog(bool on) {
  nskyz::av::CXPLockGuard pathLock(m_pathLock);
  // Stored even when the file level is LOG_LEVEL_NONE, so that a later SetLogLevel knows to open
  // the file.
  m_writeEnabled.store(on);
  if (m_fileLevel.load() != LOG_LEVEL_NONE) {
    nskyz::av::CXPLockGuard lock(m_fileLock);
    if (on) {
      OpenLogFileLocked(true);
    } else {
      CloseLogFileLocked();
    }
  }
  // Returns 1 in every case, unlike SetLogLevel and SetLogPath, where 0 means success.
  return 1;
}

int LogWriter::SetLogPath(const std::string& dir) {
  if (dir.empty()) return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  nskyz::av::CXPLockGuard pathLock(m_pathLock);
  int result = 0;
  SetLogPathLocked(dir, &result);
  return result;
}

// Call with m_pathLock held and m_fileLock free: the steps below take m_fileLock themselves, one
// after another. result may be null.
void LogWriter::SetLogPathLocked(const std::string& dir, int* result) {
  const bool active = m_writeEnabled.load() && m_fileLevel.load() != LOG_LEVEL_NONE;
  // The old file has to be closed first, because OpenLogFileLocked returns at once while a file is
  // open and would leave the old one in use.
  if (active) CloseLogFile();
  std::string made = GenLogDir(dir, false);
  struct timeval tv;
  struct tm local;
  ToLocal(WallMicros(), &tv, &local);
  std::string path = GenLogFilePath(made, std::string(), local);
  {
    // Directory and path change under one hold of the lock, because DeleteFiles relies on the two
    // belonging together.
    nskyz::av::CXPLockGuard lock(m_fileLock);
    m_logDir = made;
    m_logFilePath = path;
  }
  m_dirTooShort.store(made.size() <= 1);
  m_fileDate.store(DateKey(local));
  if (active) OpenLogFile();
  // GenLogDir may have fallen back to the default directory. The writer then uses that one, and
  // the error tells the caller that it is not the directory asked for.
  if (result) *result = made == dir ? 0 : nskyz::av::AV_ERR_INVALID_ARGUMENT;
}

// An empty name selects the dated name for local; another name is appended unchanged.
std::string LogWriter::GenLogFilePath(const std::string& dir, const std::string& name,
                                      const struct tm& local) {
  // Without a directory there is no file: an empty path is never opened.
  if (dir.empty()) return std::string();
  std::string path = dir;
  if (path.back() != '/') path += '/';
  if (name.empty()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s_%04d%02d%02d.%s", kLogFilePrefix, local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, kLogFileExtension);
    path += buf;
  } else {
    path += name;
  }
  return path;
}

std::string LogWriter::GenLogFileName(time_t time, const char* prefix, const char* extension) {
  struct tm local;
  localtime_r(&time, &local);
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s_%04d%02d%02d.%s", prefix ? prefix : "", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, extension ? extension : "");
  return buf;
}

// With a limit of 3, indexes 1 and 2 give ".1" and ".2"; 0 and 3 give an empty suffix, which
// stands for the current file.
std::string LogWriter::GenLogFileSuffix(int i) {
  if (i <= 0 || i >= m_maxLogFileCount.load()) return std::string();
  return "." + std::to_string(i);
}

std::string LogWriter::GetLogFilePath() const {
  nskyz::av::CXPLockGuard lock(m_fileLock);
  return m_logFilePath;
}

std::string LogWriter::GetLogFileDir() const {
  nskyz::av::CXPLockGuard lock(m_fileLock);
  return m_logDir;
}

std::string LogWriter::GenDefaultLogDir() {
  // Where a Linux user looks for an application's logs: its folder under $XDG_STATE_HOME.
  std::string docs = nskyz::av::util::GetLibraryStateDir();
  ConsoleNote("LogWriter logDir = %s.", docs.c_str());
  if (docs.empty()) return std::string();
  return GenLogDir(docs, true);
}

std::string LogWriter::GenLogDir(const std::string& path, bool isDefault) {
  bool ok = !path.empty() && path.size() < kLogDirBufferBytes;
  // Creates the parents in order: "/a/b" makes "/a" here and "/a/b" after the loop. Starting at 1
  // skips the leading slash, which would give an empty path.
  for (size_t i = 1; ok && i < path.size(); ++i) {
    if (path[i] == '/' || path[i] == '\\') ok = MakeLogDirLevel(path.substr(0, i));
  }
  if (ok) ok = MakeLogDirLevel(path);
  if (ok) return path;
  // The default directory itself has no fallback; returning empty for it stops GenLogDir and
  // GenDefaultLogDir from calling each other endlessly.
  return isDefault ? std::string() : GenDefaultLogDir();
}

bool LogWriter::OpenLogFile() {
  nskyz::av::CXPLockGuard lock(m_fileLock);
  return OpenLogFileLocked(true);
}

// Does nothing when a file is already open, so repeated enabling writes no second banner. Rotation
// passes false because the new file continues the same run.
bool LogWriter::OpenLogFileLocked(bool banner) {
  if (m_file) return true;
  m_file = nskyz::av::util::OpenPrivateFile(m_logFilePath.c_str(), "ab");
  if (!m_file) return false;
  m_fileOpen.store(true);
  struct stat st;
  // The file is opened for appending and may already hold earlier lines. Its size has to be read
  // before the banner, which AppendLocked adds to it.
  m_fileSize = fstat(fileno(m_file), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  DeleteOldLogFile(m_logDir);
  if (banner) {
    std::string stars = "\n" + std::string(kBannerStars, '*') + "\n";
    AppendLocked(stars.data(), stars.size());
    char start[64];
    int n = std::snprintf(start, sizeof start, "Start to print log. Process ID[%d]\n",
                          static_cast<int>(getpid()));
    AppendLocked(start, static_cast<size_t>(n));
  }
  return true;
}

void LogWriter::CloseLogFile() {
  nskyz::av::CXPLockGuard lock(m_fileLock);
  CloseLogFileLocked();
}

void LogWriter::CloseLogFileLocked() {
  if (!m_file) return;
  std::fclose(m_file);
  m_file = nullptr;
  // Lets WriteLogToFileAt turn lines away without a lock; a thread already past that test checks
  // m_file again under the lock.
  m_fileOpen.store(false);
}

// Appends one record and returns false when no file is open, the text is empty or it exceeds
// kMaxRecordTextBytes. That limit must hold before the copy into m_scrambleBuffer, which all
// threads share under m_fileLock.
bool LogWriter::AppendLocked(const char* text, size_t length) {
  if (!m_file || length == 0 || length > static_cast<size_t>(kMaxRecordTextBytes)) return false;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t total = length;
  if (m_scramble.load(std::memory_order_relaxed)) {
    // The marker stays in the first two bytes of the buffer.
    const unsigned char* key = reinterpret_cast<const unsigned char*>(kScrambleKey);
    unsigned char* out = m_scrambleBuffer + 2;
    // The key starts again with every record, so each can be decoded by itself; byte 12 of the
    // text uses key[0] again.
    for (size_t i = 0, k = 0; i < length; ++i) {
      out[i] = static_cast<unsigned char>(text[i]) ^ key[k];
      if (++k == kScrambleKeyBytes) k = 0;
    }
    bytes = m_scrambleBuffer;
    // The two marker bytes count towards the file size as well.
    total = length + 2;
  }
  // Every append is flushed, so the stream holds nothing and the end is where this record begins.
  // A full disk: the part of the record that landed would run into the next record for a reader,
  // so it is taken back; the game goes on without this line.
  if (nskyz::av::util::AppendWhole(m_file, bytes, total)) {
    m_fileSize += total;
    // m_writeFailing limits the notes to one when a run of failures begins and one when it ends: a
    // hundred failed lines in a row are reported once.
    if (m_writeFailing) {
      m_writeFailing = false;
      NoteError("LogWriter|writing again: %s", m_logFilePath.c_str());
    }
    return true;
  }
  // Saved at once, because the calls that follow may change errno.
  const int error = errno;
  if (!m_writeFailing) {
    m_writeFailing = true;
    NoteError("LogWriter|write error! path=%s errno=%d (%s)", m_logFilePath.c_str(), error,
              std::strerror(error));
  }
  return false;
}

// Writes to the console only: AppendLocked calls it with m_fileLock held, and a file write from
// here would come back into AppendLocked.
void LogWriter::NoteError(const char* format, ...) {
  char text[kLineBufferBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  PrintLogToConsole(text, LOG_LEVEL_ERROR);
}

void LogWriter::WriteLogToFile(const char* line, int level) {
  if (!line) return;
  struct timeval tv;
  struct tm local;
  ToLocal(WallMicros(), &tv, &local);
  WriteLogToFileAt(line, std::strlen(line), level, local);
}

void LogWriter::WriteLogToFileAt(const char* line, size_t length, int level, const struct tm& local) {
  // A quick test without a lock; m_file is tested again below once the lock is held.
  if (!m_fileOpen.load(std::memory_order_acquire)) return;
  if (!Passes(level, m_fileLevel.load(std::memory_order_relaxed))) return;
  const int today = DateKey(local);
  if (today != m_fileDate.load(std::memory_order_acquire) || m_dirTooShort.load()) {
    // One thread switches to the new dated file; those that wait find the switch done.
    nskyz::av::CXPLockGuard pathLock(m_pathLock);
    // Tested again under the lock, since another thread may have made the switch while this one
    // waited. m_fileLock is not held yet, because GetLogFileDir and SetLogPathLocked take it.
    const bool changed = today != m_fileDate.load();
    if (changed || m_dirTooShort.load()) {
      std::string dir = GetLogFileDir();
      if (dir.size() <= 1) dir = GenDefaultLogDir();
      if (!dir.empty()) {
        SetLogPathLocked(dir, nullptr);
      } else {
        // No usable directory: keep the open file rather than retry on every line.
        m_fileDate.store(today);
        m_dirTooShort.store(false);
      }
    }
  }
  nskyz::av::CXPLockGuard lock(m_fileLock);
  if (!m_file) return;
  AppendLocked(line, length);
  // Checked after the append, so the file can pass the limit by its last record before it is
  // rotated.
  if (m_fileSize > m_maxFileSize.load(std::memory_order_relaxed)) RenameFileNameLocked();
}

void LogWriter::RenameFileName() {
  nskyz::av::CXPLockGuard lock(m_fileLock);
  RenameFileNameLocked();
}

// Shifts the files of the current path by one number and starts a new one. With a count of 3, ".2"
// is removed, ".1" becomes ".2", the current file becomes ".1" and an empty file is opened. With a
// count of 1 the current file itself is removed.
void LogWriter::RenameFileNameLocked() {
  using nskyz::av::xp::io::CFile;
  CloseLogFileLocked();
  const int count = m_maxLogFileCount.load();
  const std::string& path = m_logFilePath;
  std::string last = path + GenLogFileSuffix(count - 1);
  if (CFile::IsExisted(last.c_str()) && !CFile::Remove(last.c_str())) {
    ConsoleNote("LogWriter|remove error! path= %s", last.c_str());
  }
  // Runs from the highest number down, so that each target name has been vacated before a file
  // moves onto it.
  for (int i = count - 1; i >= 1; --i) {
    std::string from = path + GenLogFileSuffix(i - 1);
    std::string to = path + GenLogFileSuffix(i);
    if (CFile::IsExisted(from.c_str()) && !CFile::Move(from.c_str(), to.c_str())) {
      ConsoleNote("LogWriter|rename error! path=%s", from.c_str());
    }
  }
  OpenLogFileLocked(false);
  // Starts at zero even if a failed rename left the old contents in place; the next attempt then
  // waits for another m_maxFileSize bytes and is not repeated at every line.
  m_fileSize = 0;
}

void LogWriter::DeleteOldLogFile(const std::string& dir) {
  std::string base = dir;
  if (base.empty() || base.back() != '/') base += '/';
  std::vector<std::string> names;
  nskyz::av::util::FindFiles(names, base, kLogFilePattern);
  // Numbered files count too, so the limit covers the whole directory and not each day; at least
  // one file is kept.
  const size_t keep = static_cast<size_t>(std::max(1, m_maxLogFileCount.load()));
  if (names.size() <= keep) return;
  std::sort(names.begin(), names.end(), CompareLogName);
  // The names are sorted oldest first: with 5 names and keep 3, indexes 0 and 1 are removed.
  for (size_t i = 0; i + keep < names.size(); ++i) {
    std::string full = base + names[i];
    if (std::remove(full.c_str()) != 0) ConsoleNote("LogWriter|remove error! path= %s", names[i].c_str());
  }
}

// Sorts oldest first. The date decides as text; within one day the suffixes run backwards, since a
// higher number is older: ".log.2", ".log.1", ".log".
bool LogWriter::CompareLogName(const std::string& a, const std::string& b) {
  std::string aHead = a.substr(0, kDatedNameChars), bHead = b.substr(0, kDatedNameChars);
  if (aHead != bHead) return aHead < bHead;
  std::string aRest = a.size() > kDatedNameChars ? a.substr(kDatedNameChars) : std::string();
  std::string bRest = b.size() > kDatedNameChars ? b.substr(kDatedNameChars) : std::string();
  return aRest > bRest;
}

void LogWriter::DeleteFiles(const std::vector<std::string>& names) {
  using nskyz::av::xp::io::CFile;
  // Held from the close to the reopening, so no line is written in between.
  nskyz::av::CXPLockGuard lock(m_fileLock);
  const bool wasOpen = m_file != nullptr;
  // The current file may be among the names; closing it first lets the reopening below create it
  // anew.
  CloseLogFileLocked();
  std::string base = m_logDir;
  if (!base.empty() && base.back() != '/') base += '/';
  for (const std::string& name : names) {
    if (base.empty() || !IsDatedName(name) || name == "." || name == "..") continue;
    std::string full = base + name;
    if (CFile::IsExisted(full.c_str())) CFile::Remove(full.c_str());
  }
  if (!wasOpen) return;
  m_file = nskyz::av::util::OpenPrivateFile(m_logFilePath.c_str(), "ab");
  if (!m_file) return;
  m_fileOpen.store(true);
  struct stat st;
  // Zero if the current file was deleted above, otherwise the size it already had.
  m_fileSize = fstat(fileno(m_file), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Sizes from 1 to 4 are raised to the smallest limit, 5 to 50 are taken as given (10 gives
// 10485760 bytes), and anything else, zero and negative included, selects the default.
void LogWriter::SetMaxFileSize(int megabytes) {
  uint32_t bytes;
  if (megabytes >= 1 && megabytes <= 4) {
    bytes = kSmallestMaxFileSizeBytes;
    m_maxFileSize.store(bytes);
    KYZ_LOGI("too small to support, m_maxLogFileSize has been set to %d.", static_cast<int>(bytes));
  } else if (megabytes >= 5 && megabytes <= 50) {
    bytes = static_cast<uint32_t>(megabytes * kMegabyte);
    m_maxFileSize.store(bytes);
    KYZ_LOGI("m_maxLogFileSize has been set to %d.", static_cast<int>(bytes));
  } else {
    bytes = kDefaultMaxFileSizeBytes;
    m_maxFileSize.store(bytes);
    KYZ_LOGI("too large to support or illegal input, m_maxLogFileSize has been set to %d.",
             static_cast<int>(bytes));
  }
}

// The count includes the current file, so 1 keeps no older ones. A new limit takes effect when a
// file is next opened or rotated.
void LogWriter::SetMaxFileNum(int count) {
  if (count >= 1 && count <= kDefaultMaxFileCount) {
    m_maxLogFileCount.store(count);
    KYZ_LOGI("m_maxLogFileCount has been set to %d.", count);
  } else {
    m_maxLogFileCount.store(kDefaultMaxFileCount);
    KYZ_LOGI("too large to support or illegal input, m_maxLogFileCount has been set to %d.",
             kDefaultMaxFileCount);
  }
}

void LogWriter::DisableEncryptLog(bool disable) {
  // The flag has the opposite sense of the argument. Records already written stay as they are, and
  // the decoder tells the two kinds apart by the marker.
  m_scramble.store(!disable);
  KYZ_LOGI("DisableEncryptLog:%d", disable ? 1 : 0);
}

int LogWriter::EnableWriteXpLog(bool on) {
  // The layer keeps the first hook it was given; asking it to drop the route is refused then.
  syslog_hook(on ? log_writer_syslog_hook : nullptr);
  // Set whether the hook is being turned on or off.
  syslog_setlevel(kXpSyslogDefaultThreshold);
  return 1;
}

// Gives the whole number in decimal; the largest 64-bit value has 20 digits, the length at which
// the text overload cuts.
std::string LogWriter::LogTrimUin(uint64_t uin) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(uin));
  return buf;
}

nskyz::av::xp::strutf8 LogWriter::LogTrimUin(const nskyz::av::xp::strutf8& uin) {
  if (uin.length() <= kUinTextChars) return uin;
  return nskyz::av::xp::strutf8(uin.c_str(), static_cast<unsigned int>(kUinTextChars));
}

void log_writer_syslog_hook(int level, const char* tag, int line, const char* text, int headerLength) {
  (void)level;
  (void)headerLength;
  LogWriter* writer = LogWriter::s_logWriter.load(std::memory_order_acquire);
  if (!writer) return;
  // Each line is logged as an error, whatever level it came with. The text is passed as an
  // argument to "%s", so percent signs in it are not read as formats.
  writer->WriteLog(LOG_LEVEL_ERROR, tag, "XPLOG", line, tag, "%s", text ? text : "");
}
