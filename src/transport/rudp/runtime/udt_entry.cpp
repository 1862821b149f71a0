#include "transport/rudp/runtime/udt_entry.h"

#include <atomic>
#include <ctime>

#include "transport/rudp/runtime/udt_inside_param.h"
#include "transport/rudp/runtime/v_lock.h"

namespace {

std::atomic<UDTLogFunction> g_logFunction{nullptr};

// Guards the installed tick source, so a new source may be installed while others read the tick.
// Never destroyed: the layer's timer thread still reads the tick while the process exits.
VLock& TickLock() {
  static VLock* const lock = new VLock();
  return *lock;
}
ITickCount* g_tickSource = nullptr;  // guarded by TickLock()

}  // namespace

void LogWrite(int level, const char* module, const char* file, int line, const char* function,
              const char* format, ...) {
  UDTLogFunction fn = g_logFunction.load(std::memory_order_acquire);
  if (!fn) return;
  va_list args;
  va_start(args, format);
  fn(static_cast<UDT_LOG_LEVEL>(level), module, file, line, function, format, args);
  va_end(args);
}

bool UDTLogEnabled() { return g_logFunction.load(std::memory_order_relaxed) != nullptr; }

uint64_t GetXPTickCount() {
  VAutoLock guard(TickLock());
  return g_tickSource ? g_tickSource->GetTickCount() : 0;
}

uint32_t VGetTickCount() { return static_cast<uint32_t>(GetXPTickCount()); }

void VSleep(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

extern "C" {

int32_t GetUDTParam(IUDTParam** out, IUDTParamCallback* cb) {
  if (!out) return 0;
  *out = nullptr;
  CUDTInsideParam* board = CUDTInsideParam::GetInstance();
  board->SetUDTCallback(cb);
  *out = board;
  return 1;
}

int32_t SetLogFunction(UDTLogFunction fn) {
  g_logFunction.store(fn, std::memory_order_release);
  return 1;
}

int32_t SetUDTTickCount(ITickCount* src) {
  VAutoLock guard(TickLock());
  g_tickSource = src;
  return 1;
}

}  // extern "C"
