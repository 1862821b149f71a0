// pyxo_log.h: the engine log. Every engine module logs through PyxoLogPrintf; a line goes to the
// host's log functions, to a log file, or to the console (standard error) when neither is set.
// Line: "[PYXO] [<level>] [<file>:<line>] $ <message>", at most 511 characters.
// Threads: every function may be called from any thread. Output holds the read side of the log
// lock and calls the host functions with it held, on the logging thread; replacing a host function
// or the file takes the write side.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "engineos/sys_lock.h"

enum EPyxoLogLevel {
  PYXO_LOG_ERROR = 0,
  PYXO_LOG_WARNING = 1,
  PYXO_LOG_INFO = 2,
  PYXO_LOG_DEBUG = 3,
};

// The library log's level (1 error, 2 info, 3 debug) of an engine line: errors stay errors, warnings
// and news are info (the library log has no warning level), debug is debug.
inline int PyxoLevelInLibraryLog(int level) {
  return level <= PYXO_LOG_ERROR ? 1 : level >= PYXO_LOG_DEBUG ? 3 : 2;
}

// Host log functions: the plain one takes the finished line, the extended one its level and tag too.
typedef void (*PyxoLogMethod)(const char* text);
typedef void (*PyxoLogMethodEx)(int level, const char* tag, const char* text);

namespace PX {

constexpr int kPyxoLogLineBytes = 512;  // a line and its terminating zero
constexpr int kPyxoDefaultLogLevel = PYXO_LOG_INFO;
constexpr const char* kPyxoLogTag = "PYXO";

// A flag as the engine's log lines print it.
inline const char* OnOffCapitalized(bool on) { return on ? "On" : "Off"; }  // "On" / "Off"
inline const char* OnOffLowercase(bool on) { return on ? "on" : "off"; }    // "on" / "off"
inline const char* TrueFalse(bool on) { return on ? "true" : "false"; }
inline const char* YesNo(bool on) { return on ? "Y" : "N"; }

// A log sink. Output(text) writes to the console; Output(level, tag, text) forwards to it.
class CPYXOLog {
 public:
  virtual ~CPYXOLog() = default;
  virtual void Output(const char* text);
  virtual void Output(int level, const char* tag, const char* text);
};

// Appends each text followed by its terminating zero byte, so records are zero-separated (each text
// carries its own line end). Threads: one user at a time (the engine log serialises it).
class CPYXOFileLog : public CPYXOLog {
 public:
  CPYXOFileLog() = default;
  // Opens "<base>_<index:04>.<ext>".
  CPYXOFileLog(const char* base, int index, const char* ext);
  ~CPYXOFileLog() override;
  CPYXOFileLog(const CPYXOFileLog&) = delete;
  CPYXOFileLog& operator=(const CPYXOFileLog&) = delete;

  // Opens the file for writing, truncating it (an open file is closed first); 0 or -1.
  int Open(const char* path);
  int Open(const char* base, int index, const char* ext);
  void Close();
  bool IsOpen() const { return m_pFile != nullptr; }
  void wirteTimeAndThreadHandle() {}

  void Output(const char* text) override;

 private:
  FILE* m_pFile = nullptr;
};

// The engine's log object: host functions, file output and the console fallback.
class CPYXOExtLog : public CPYXOLog {
 public:
  // The one process-wide instance; never destroyed, so logging stays safe during exit.
  static CPYXOExtLog& Instance();

  // Replace the host functions (null clears); 0.
  int SetTransport(PyxoLogMethod method);
  int SetTransportEx(PyxoLogMethodEx method);
  // Turns file output on into `path`, truncating it; when the file cannot be opened file output goes
  // off and the console says so. 0.
  int SetFileLogPath(const char* path);

  // The plain host function and/or the file; the console when neither is set.
  void Output(const char* text) override;
  // The extended host function and/or the file; Output(text) when neither is set.
  void Output(int level, const char* tag, const char* text) override;

 private:
  CPYXOExtLog() = default;

  PyxoLogMethod m_pLogMethod = nullptr;
  PyxoLogMethodEx m_pLogMethodEx = nullptr;
  CPYXOFileLog m_oFileLog;
  bool m_boutputToFile = false;
  // Guards the four members above: read side to output, write side to change them.
  CSysRWLock m_oLock;
};

}  // namespace PX

extern "C" {

// Writes the line when level is not above the process-wide level (2 unless set).
void PyxoLogPrintf(int level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void PyxoLogPrintfv(int level, const char* file, int line, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
void PyxoLogSetLevel(int level);
int PYXO_SetLogTransport(PyxoLogMethod method);
int PYXO_SetLogTransportEx(PyxoLogMethodEx method);
int PYXO_SetFileLogPath(const char* path);
// Writes the text to the console as it is.
void pyxo_std_output_string(const char* text);

}  // extern "C"

#define PYXO_LOG(level, format, ...) PyxoLogPrintf((level), __FILE__, __LINE__, format, ##__VA_ARGS__)
