// sys_time.h: the engine's clocks. Wall-clock values (SysGetTimeMS, PYXO_SysGetTickCount,
// SysGetTime100N) are for time stamps only; everything that measures durations or schedules work
// reads the monotonic family (xc_get_timestamp, xc_tick_count), which never steps.
// All of them read one process-wide time source that tests replace to move time by hand; SysSleep
// goes through it too, so a test clock can let a sleep pass without waiting.
// Threads: every function may be called from any thread and takes no lock.
#pragma once

#include <cstdint>

namespace PX {

// Where the engine's clocks come from. A null member falls back to the system's own clock.
struct PyxoTimeSource {
  int64_t (*wallUs)(void* context) = nullptr;       // microseconds since 1970
  int64_t (*monotonicUs)(void* context) = nullptr;  // microseconds on a clock that never steps
  void (*sleepMs)(void* context, uint32_t ms) = nullptr;
  void* context = nullptr;
};

// Installs the source (it must outlive its use); null restores the system clocks. Set it while no
// engine thread runs; readers pick it up without a lock.
void PyxoSetTimeSource(const PyxoTimeSource* source);

}  // namespace PX

extern "C" {

// Sleeps ms milliseconds (or lets the test source's sleep run).
void SysSleep(uint32_t ms);
// Wall clock: seconds * 1000 + microseconds / 1000 rounded half up, wrapping at 32 bits.
uint32_t SysGetTimeMS();
// Wall clock: seconds * 1000 + microseconds / 1000 truncated.
uint64_t PYXO_SysGetTickCount();
// SysGetTimeMS() * 10000, in 100-ns units.
int64_t SysGetTime100N();
// Monotonic microseconds; the _msec and _sec forms divide it.
int64_t xc_get_timestamp();
int64_t xc_get_timestamp_usec();
int64_t xc_get_timestamp_msec();
int64_t xc_get_timestamp_sec();
// Monotonic milliseconds.
uint64_t xc_tick_count();

}  // extern "C"
