// tick_source.h: the millisecond clock that tasks, the main-thread queue and the select loop read.
// Left empty it is the system's monotonic tick count; tests hand in a clock they move themselves.
// Threads: set it before the owner is used from other threads; reading is then lock-free.
#pragma once

#include <cstdint>

#include "foundation/sys/xp_time.h"

namespace nskyz {
namespace av {

struct TickSource {
  using Fn = uint64_t (*)(void* context);
  Fn fn = nullptr;
  void* context = nullptr;

  uint64_t Now() const { return fn ? fn(context) : xp_gettickcount(); }
};

}  // namespace av
}  // namespace nskyz
