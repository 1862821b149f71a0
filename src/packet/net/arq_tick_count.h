// arq_tick_count.h: the clock of the retransmission requests: milliseconds of the monotonic clock as
// an unsigned 32-bit value (differences are taken modulo 2^32).
// Threads: any thread.
#pragma once

#include <cstdint>

extern "C" uint32_t arq_gettickcount();
