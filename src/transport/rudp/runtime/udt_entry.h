// udt_entry.h: the layer's log hook and tick helpers. The C entry points are declared in udt_interface.h
// and udt_recv_interface.h; the sender's and the receiver's own live beside their classes.
// Threads: all of these may be called from any thread; the tick source is read under the tick lock.
#pragma once

#include <cstdint>

#include "transport/rudp/udt_interface.h"

// Forwards one line to the installed log function; dropped when none is installed.
void LogWrite(int level, const char* module, const char* file, int line, const char* function,
              const char* format, ...) __attribute__((format(printf, 6, 7)));
// True when a log function is installed, so call sites can skip building their arguments.
bool UDTLogEnabled();

// The installed tick source's value in ms, low 32 bits; 0 when no source is installed.
uint32_t VGetTickCount();
// The same, all 64 bits.
uint64_t GetXPTickCount();
void VSleep(uint32_t ms);

#define UDT_LOG(level, module, ...)                                                          \
  do {                                                                                       \
    if (UDTLogEnabled()) LogWrite(level, module, __FILE__, __LINE__, __func__, __VA_ARGS__); \
  } while (0)
