// qos_clock.h: the millisecond tick of the receive statistics; tests hand in a clock they move.
// Threads: set the clock before the statistics are used; reading is lock-free.
#pragma once

#include <cstdint>

#include "foundation/sys/tick_source.h"

namespace nskyz {
namespace av {

// The system's tick, or the clock set last (an empty source restores the system's).
uint32_t VJV_GetTickCount();
void SetQosTickSource(TickSource clock);

}  // namespace av
}  // namespace nskyz
