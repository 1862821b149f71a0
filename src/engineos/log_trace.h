// log_trace.h: scoped trace records of the engine log. LogTrace logs an entry and an exit line with
// the time spent (an "[ERROR]" exit past its threshold); RuntimeTrace logs only when its scope took
// longer than its threshold; LogElement builds one line of typed key/value pairs and prints it once.
// Texts hold at most 511 characters; times come from the engine's monotonic clock.
// Threads: each object lives on one thread's stack; the id counter is shared and atomic.
#pragma once

#include <cstdint>

namespace PX {

constexpr int kTraceTextBytes = 512;

class LogTrace {
 public:
  // "%s(%s) %s %d" of function, formatted arguments, file and line ("%s() %s %d" without a format).
  LogTrace(const char* func, const char* file, int line, int thresholdMs, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  // The text as it is, with no threshold (the exit line is never an error).
  explicit LogTrace(const char* text);
  ~LogTrace();
  LogTrace(const LogTrace&) = delete;
  LogTrace& operator=(const LogTrace&) = delete;

  const char* GetText() const { return m_szText; }
  unsigned long GetId() const { return m_id; }

 private:
  void Enter();

  char m_szText[kTraceTextBytes];
  uint64_t m_startMs;
  int m_thresholdMs;
  unsigned long m_id;
};

class RuntimeTrace {
 public:
  RuntimeTrace(const char* func, const char* file, int line, int thresholdMs);
  ~RuntimeTrace();
  RuntimeTrace(const RuntimeTrace&) = delete;
  RuntimeTrace& operator=(const RuntimeTrace&) = delete;

 private:
  char m_szFunc[kTraceTextBytes];
  uint64_t m_startMs;
  int m_thresholdMs;
};

class LogElement {
 public:
  // Type 0 "M", type 1 "F" (adds the elapsed time when printed), others "?".
  LogElement(int type, int index, const void* pointer, const char* name);
  ~LogElement();
  LogElement(const LogElement&) = delete;
  LogElement& operator=(const LogElement&) = delete;

  // Appends " %s" (type 1) or " %p|V|%s"; -1 when the text is full.
  int add_v_head(const void* pointer, const char* name);
  // The head, then the value ("|true", "|%d", "|'%s'", ...); nothing after the head for a null
  // value. -1 when the text is full.
  int add(const bool* value, const char* name);
  int add(const char* value, const char* name);   // a single char, as a number
  int add(char* const* value, const char* name);  // a C string ("null" when it is null)
  int add(const char* const* value, const char* name);
  int add(const unsigned char* value, const char* name);
  int add(const int* value, const char* name);
  int add(const unsigned int* value, const char* name);
  int add(const short* value, const char* name);
  int add(const unsigned short* value, const char* name);
  int add(const double* value, const char* name);
  int add(const float* value, const char* name);
  int add(const unsigned long* value, const char* name);
  // Logs the text at level 2; only the first call prints.
  void print();

  const char* GetText() const { return m_szText; }

 private:
  int Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The head, then the value's text when there is a value.
  template <typename T, typename Text>
  int AddValue(const T* value, const char* name, Text text) {
    if (add_v_head(value, name) != 0) return -1;
    return value ? text(*value) : 0;
  }

  int m_type;
  char m_szText[kTraceTextBytes];
  int m_length = 0;
  uint64_t m_startMs;
  bool m_bPrinted = false;
};

}  // namespace PX
