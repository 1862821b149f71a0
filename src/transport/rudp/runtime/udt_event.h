// udt_event.h: condition events of the reliable-UDP layer (C-style). Any thread may set, reset or
// wait on an event; timed waits run on the monotonic clock.
#pragma once

#include <pthread.h>

#include <cstdint>

struct event_t {
  uint8_t signalled;
  uint8_t manual_reset;
  pthread_mutex_t mutex;  // guards signalled
  pthread_cond_t cond;
};

// The two arguments of event_create, by name.
constexpr bool kEventAutoReset = false;
constexpr bool kEventManualReset = true;
constexpr bool kEventUnsignalled = false;
constexpr bool kEventSignalled = true;

// Null when the event cannot be made.
event_t* event_create(bool manualReset, bool initialState);
// 0 when signalled (an auto-reset event is cleared by the wait), -1 on error.
int32_t event_wait(event_t* ev);
// 0 when signalled before the deadline, 1 on time-out, -1 on error.
int32_t event_timedwait(event_t* ev, int64_t ms);
int32_t event_set(event_t* ev);
int32_t event_reset(event_t* ev);
void event_destroy(event_t* ev);
