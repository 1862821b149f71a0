// net_clock.h: the wall-clock times the network receive side stamps and compares: milliseconds
// since 1970 as a 64-bit number, and the same in 100-ns units (the arrival time stamps of received
// packets). 64 bits, so that differences never meet a wrap.
// Threads: any thread.
#pragma once

#include <cstdint>

#include "engineos/sys_time.h"

namespace PX {

inline int64_t NetWallMs() { return static_cast<int64_t>(PYXO_SysGetTickCount()); }
inline int64_t NetWall100N() { return NetWallMs() * 10000; }

}  // namespace PX
