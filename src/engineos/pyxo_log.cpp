/*
 * Turns a printf-style call into one prefixed line and routes it to its sinks. PyxoLogPrintfv
 * filters by the process-wide level, formats on the stack and calls the levelled Output of the
 * single CPYXOExtLog, which tries the extended host function and the file first, then falls back
 * to the plain Output. The setters and the output paths share one read/write lock, so a sink is
 * not swapped while a line is being delivered to it.
 */
#include "engineos/pyxo_log.h"

#include <atomic>
#include <cstring>

#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"

namespace {

std::atomic<int> s_log_level{PX::kPyxoDefaultLogLevel};

const char* LevelName(int level) {
  static const char* const kNames[] = {"ERROR", "WARNING", "INFO", "DEBUG"};
  if (level < PYXO_LOG_ERROR) return kNames[0];
  if (level > PYXO_LOG_DEBUG) return kNames[3];
  return kNames[level];
}

// The last path component of file, trailing separators ignored: start and length.
void BaseName(const char* file, const char** start, int* length) {
  if (file == nullptr) {
    *start = "";
    *length = 0;
    return;
  }
  // For "/a/b.cpp/" end drops to 8 and begin stops at 3, giving "b.cpp" with length 5. The result
  // points into file and is not zero-terminated at its length, so callers must use both values.
  size_t end = strlen(file);
  while (end > 0 && file[end - 1] == '/') --end;
  size_t begin = end;
  while (begin > 0 && file[begin - 1] != '/') --begin;
  *start = file + begin;
  *length = static_cast<int>(end - begin);
}

// The console obeys the host's print level: an engine line prints only when a library line of its
// level would.
bool ConsoleTakes(int level) {
  int console = LOG_LEVEL_ERROR;  // the writer's default, before it exists
  if (LogWriter* writer = LogWriter::s_logWriter.load(std::memory_order_acquire))
    writer->GetLogLevel(nullptr, &console);
  // Both sides are on the library's scale here: an engine warning (1) maps to 2, so it prints only
  // if the console level is at least 2.
  return PyxoLevelInLibraryLog(level) <= console;
}

}  // namespace

namespace PX {

void CPYXOLog::Output(const char* text) { pyxo_std_output_string(text); }

// The one-argument call is virtual, so a derived sink that overrides only that form also receives
// levelled lines made through a base pointer.
void CPYXOLog::Output(int /*level*/, const char* /*tag*/, const char* text) { Output(text); }

CPYXOFileLog::CPYXOFileLog(const char* base, int index, const char* ext) { Open(base, index, ext); }

CPYXOFileLog::~CPYXOFileLog() { Close(); }

int CPYXOFileLog::Open(const char* path) {
  Close();
  if (path == nullptr) return -1;
  m_pFile = nskyz::av::util::OpenPrivateFile(path, "wb");
  return m_pFile ? 0 : -1;
}

int CPYXOFileLog::Open(const char* base, int index, const char* ext) {
  if (base == nullptr || ext == nullptr) return -1;
  char path[4096];
  const int n = snprintf(path, sizeof path, "%s_%04d.%s", base, index, ext);
  // A cut name would open a different file, so a path that does not fit is refused.
  if (n < 0 || n >= static_cast<int>(sizeof path)) return -1;
  return Open(path);
}

void CPYXOFileLog::Close() {
  if (m_pFile) fclose(m_pFile);
  // Cleared so that a second Close, or the destructor after it, does not close the same stream
  // twice.
  m_pFile = nullptr;
}

void CPYXOFileLog::Output(const char* text) {
  if (m_pFile == nullptr || text == nullptr) return;
  // The text's own terminating zero is the record separator; one write keeps a record whole.
  fwrite(text, 1, strlen(text) + 1, m_pFile);
  // Flushed per record, so what was logged has left the stdio buffer if the process then dies.
  fflush(m_pFile);
}

CPYXOExtLog& CPYXOExtLog::Instance() {
  static CPYXOExtLog* s_log_impl = new CPYXOExtLog();
  return *s_log_impl;
}

// Taking the write side waits for deliveries in progress, so once this returns the previous
// function is no longer running and gets no more lines from here. A host function must not call
// the setters itself, as its thread already holds the read side.
int CPYXOExtLog::SetTransport(PyxoLogMethod method) {
  m_oLock.AcquireWR();
  m_pLogMethod = method;
  m_oLock.Release();
  return 0;
}

int CPYXOExtLog::SetTransportEx(PyxoLogMethodEx method) {
  m_oLock.AcquireWR();
  m_pLogMethodEx = method;
  m_oLock.Release();
  return 0;
}

int CPYXOExtLog::SetFileLogPath(const char* path) {
  m_oLock.AcquireWR();
  m_boutputToFile = true;
  // Open closes the previous file even when it fails or path is null, so a failure ends file
  // output altogether.
  const bool opened = m_oFileLog.Open(path) == 0;
  if (!opened) m_boutputToFile = false;
  m_oLock.Release();
  if (!opened) {
    char text[kPyxoLogLineBytes];
    snprintf(text, sizeof text, "Error, Create log file failed, %s\n", path ? path : "(null)");
    pyxo_std_output_string(text);
  }
  return 0;
}

void CPYXOExtLog::Output(const char* text) {
  CSysAutoLockRD hold(&m_oLock);
  if (m_pLogMethod || m_boutputToFile) {
    if (m_pLogMethod) m_pLogMethod(text);
    if (m_boutputToFile) m_oFileLog.Output(text);
    return;
  }
  pyxo_std_output_string(text);
}

void CPYXOExtLog::Output(int level, const char* tag, const char* text) {
  m_oLock.AcquireRD();
  if (m_pLogMethodEx || m_boutputToFile) {
    if (m_pLogMethodEx) m_pLogMethodEx(level, tag, text);
    if (m_boutputToFile) m_oFileLog.Output(text);
    m_oLock.Release();
    return;
  }
  const bool toHost = m_pLogMethod != nullptr;
  // Released before Output(text) takes the read side again: a nested read lock can deadlock when a
  // writer queues between the two.
  m_oLock.Release();
  // The plain host function gets the line whatever the console's level; ConsoleTakes matters only
  // when no host function is set.
  if (toHost || ConsoleTakes(level)) Output(text);
}

}  // namespace PX

void PyxoLogPrintfv(int level, const char* file, int line, const char* format, va_list args) {
  if (level > s_log_level.load(std::memory_order_relaxed)) return;
  char text[PX::kPyxoLogLineBytes];
  const char* base;
  int baseLength;
  BaseName(file, &base, &baseLength);
  int n = snprintf(text, sizeof text, "[%s] [%s] [%.*s:%d] $ ", PX::kPyxoLogTag, LevelName(level), baseLength,
                   base, line);
  if (n < 0) return;
  // snprintf returns the wanted length, so a prefix that fills the buffer could put text + n past
  // its end; the message is then skipped. A null format logs the prefix alone.
  if (n < static_cast<int>(sizeof text) - 1 && format != nullptr) {
    vsnprintf(text + n, sizeof text - static_cast<size_t>(n), format, args);
  }
  PX::CPYXOExtLog::Instance().Output(level, PX::kPyxoLogTag, text);
}

void PyxoLogPrintf(int level, const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PyxoLogPrintfv(level, file, line, format, args);
  va_end(args);
}

void PyxoLogSetLevel(int level) { s_log_level.store(level, std::memory_order_relaxed); }

int PYXO_SetLogTransport(PyxoLogMethod method) { return PX::CPYXOExtLog::Instance().SetTransport(method); }

int PYXO_SetLogTransportEx(PyxoLogMethodEx method) {
  return PX::CPYXOExtLog::Instance().SetTransportEx(method);
}

int PYXO_SetFileLogPath(const char* path) { return PX::CPYXOExtLog::Instance().SetFileLogPath(path); }

void pyxo_std_output_string(const char* text) {
  if (text) fputs(text, stderr);
}
