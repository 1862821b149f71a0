/*
 * Divides the monotonic clock to milliseconds and keeps the low 32 bits.
 */
#include "packet/net/arq_tick_count.h"

#include "engineos/sys_time.h"

extern "C" uint32_t arq_gettickcount() { return static_cast<uint32_t>(xc_get_timestamp() / 1000); }
