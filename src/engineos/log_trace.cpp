/*
 * Builds trace texts in fixed-size buffers and sends them to the engine log at info level; the
 * [DEBUG] and [ERROR] marks are only part of the text. The two scoped traces take a start time
 * when built and compare the elapsed time with their threshold in the destructor. LogElement
 * instead grows one line through Append, which alone advances the length, and its destructor
 * prints the line if print() has not yet run.
 */
#include "engineos/log_trace.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"

namespace {

// Shared by all threads; the atomic increment in Enter gives each trace its own number, starting
// at 1.
std::atomic<unsigned long> gid{0};

const char* OrNA(const char* s) { return s ? s : "N/A"; }

int ElapsedMs(uint64_t startMs) { return static_cast<int>(xc_tick_count() - startMs); }

}  // namespace

namespace PX {

LogTrace::LogTrace(const char* func, const char* file, int line, int thresholdMs, const char* format, ...)
    : m_thresholdMs(thresholdMs) {
  if (format != nullptr) {
    char args[kTraceTextBytes];
    va_list ap;
    va_start(ap, format);
    vsnprintf(args, sizeof args, format, ap);
    va_end(ap);
    // Long texts are cut at the record's size on purpose.
    if (snprintf(m_szText, sizeof m_szText, "%s(%s) %s %d", OrNA(func), args, OrNA(file), line) < 0)
      m_szText[0] = 0;
  } else {
    snprintf(m_szText, sizeof m_szText, "%s() %s %d", OrNA(func), OrNA(file), line);
  }
  Enter();
}

// No int exceeds INT_MAX, so the destructor's threshold test fails and the exit line is marked
// [DEBUG].
LogTrace::LogTrace(const char* text) : m_thresholdMs(INT_MAX) {
  snprintf(m_szText, sizeof m_szText, "%s", text ? text : "");
  Enter();
}

// Both constructors call this last, because the entry line prints m_szText. The id and start time
// set here are used again by the destructor, so the entry and exit lines can be paired.
void LogTrace::Enter() {
  m_id = ++gid;
  m_startMs = xc_tick_count();
  PYXO_LOG(PYXO_LOG_INFO, "[DEBUG] LogTrace[%p--%lu]: entry %s", static_cast<const void*>(this), m_id,
           m_szText);
}

LogTrace::~LogTrace() {
  const int elapsed = ElapsedMs(m_startMs);
  // The comparison is strict: with a threshold of 100, an exit after 100 ms is marked [DEBUG] and
  // one after 101 ms [ERROR].
  if (elapsed > m_thresholdMs) {
    PYXO_LOG(PYXO_LOG_INFO, "[ERROR] LogTrace[%p--%lu]: exit [%d ms] %s", static_cast<const void*>(this),
             m_id, elapsed, m_szText);
  } else {
    PYXO_LOG(PYXO_LOG_INFO, "[DEBUG] LogTrace[%p--%lu]: exit [%d ms] %s", static_cast<const void*>(this),
             m_id, elapsed, m_szText);
  }
}

RuntimeTrace::RuntimeTrace(const char* func, const char* /*file*/, int /*line*/, int thresholdMs)
    : m_startMs(xc_tick_count()), m_thresholdMs(thresholdMs) {
  snprintf(m_szFunc, sizeof m_szFunc, "%s", OrNA(func));
}

RuntimeTrace::~RuntimeTrace() {
  const int elapsed = ElapsedMs(m_startMs);
  if (elapsed > m_thresholdMs) PYXO_LOG(PYXO_LOG_INFO, "[DEBUG] Runtime %s() %dms", m_szFunc, elapsed);
}

LogElement::LogElement(int type, int index, const void* pointer, const char* name)
    : m_type(type), m_startMs(xc_tick_count()) {
  m_szText[0] = '\0';
  const char* n = name ? name : "null";
  if (type == 0) {
    Append("%d PM %p|M|%s", index, pointer, n);
  } else if (type == 1) {
    Append("%d PF %p|F|%s", index, pointer, n);
  } else {
    Append("%d unknow %p|?|%s", index, pointer, n);
  }
}

LogElement::~LogElement() {
  if (!m_bPrinted) print();
}

// A piece that gets cut still returns 0; -1 means there was no room beforehand or formatting
// failed. At length 500 a 20-character piece stores 11 characters, the length becomes 511, and the
// next call returns -1.
int LogElement::Append(const char* format, ...) {
  const int room = kTraceTextBytes - 1 - m_length;
  if (room <= 0) return -1;
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(m_szText + m_length, static_cast<size_t>(room) + 1, format, ap);
  va_end(ap);
  if (n < 0) return -1;
  // vsnprintf returns the length it wanted, not what it stored, so the step is capped at room to
  // keep m_length on the terminating zero.
  m_length += n < room ? n : room;
  return 0;
}

// With type 1, an int named rate holding 5 becomes " rate|5"; other types put the address and |V|
// before the name.
int LogElement::add_v_head(const void* pointer, const char* name) {
  const char* n = name ? name : "null";
  return m_type == 1 ? Append(" %s", n) : Append(" %p|V|%s", pointer, n);
}

int LogElement::add(const bool* value, const char* name) {
  return AddValue(value, name, [this](bool v) { return Append("|%s", v ? "true" : "false"); });
}

int LogElement::add(const char* value, const char* name) {
  return AddValue(value, name, [this](char v) { return Append("|%d", v); });
}

int LogElement::add(char* const* value, const char* name) {
  // The cast selects the const overload; without it the call would resolve to this same function
  // and recurse without end.
  return add(const_cast<const char* const*>(value), name);
}

int LogElement::add(const char* const* value, const char* name) {
  return AddValue(value, name, [this](const char* v) { return Append("|'%s'", v ? v : "null"); });
}

int LogElement::add(const unsigned char* value, const char* name) {
  return AddValue(value, name, [this](unsigned v) { return Append("|%u", v); });
}

int LogElement::add(const int* value, const char* name) {
  return AddValue(value, name, [this](int v) { return Append("|%d", v); });
}

int LogElement::add(const unsigned int* value, const char* name) {
  return AddValue(value, name, [this](unsigned v) { return Append("|%u", v); });
}

int LogElement::add(const short* value, const char* name) {
  return AddValue(value, name, [this](int v) { return Append("|%d", v); });
}

int LogElement::add(const unsigned short* value, const char* name) {
  return AddValue(value, name, [this](unsigned v) { return Append("|%u", v); });
}

int LogElement::add(const double* value, const char* name) {
  return AddValue(value, name, [this](double v) { return Append("|%e", v); });
}

int LogElement::add(const float* value, const char* name) {
  return AddValue(value, name, [this](double v) { return Append("|%f", v); });
}

int LogElement::add(const unsigned long* value, const char* name) {
  return AddValue(value, name, [this](unsigned long v) { return Append("|%lu", v); });
}

void LogElement::print() {
  if (m_bPrinted) return;
  m_bPrinted = true;
  // The time runs from construction to this call, and is left out when the text is already full.
  if (m_type == 1) Append(" %dms", ElapsedMs(m_startMs));
  PYXO_LOG(PYXO_LOG_INFO, "%s", m_szText);
}

}  // namespace PX
