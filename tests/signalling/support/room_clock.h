// The shared hand-moved clock as the tick source of a room record.
#pragma once

#include "foundation/sys/tick_source.h"
#include "support/io_task.h"

namespace sigtest {

using kyztest::ManualClock;
inline nskyz::av::TickSource Ticks(ManualClock& clock) {
  return nskyz::av::TickSource{&ManualClock::Read, &clock};
}

}  // namespace sigtest
