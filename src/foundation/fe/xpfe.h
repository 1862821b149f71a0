// xpfe.h: the readiness table of one IO task: up to 64 watched descriptors, each with the events
// wanted, a callback, a release function, a user value and an optional deadline. xpfe_loop waits at
// most 1 ms for any of them and calls the callbacks of those that fired.
// Threads: a table belongs to one thread; registration, the loop and every callback run there, and
// nothing is locked. The first xpfe_loop binds the table to its thread; debug builds stop a later
// registration from any other thread. Built on poll(), so descriptors of any number are serviced; deadlines
// are on the monotonic tick clock, so a step of the wall clock neither stalls nor fires them.
#pragma once

#include <cstdint>

#include "foundation/stl/xp_barray.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_thread_check.h"

namespace nskyz {
namespace av {

// Event bits.
constexpr uint32_t kFeTimeout = 1;
constexpr uint32_t kFeRead = 2;
constexpr uint32_t kFeWrite = 4;
constexpr uint32_t kFeError = 8;

constexpr uint32_t kFeMaxDescriptors = 64;
constexpr int kFeWaitMs = 1;              // the longest wait of one loop pass
constexpr int kFeFailedWaitPauseMs = 10;  // pause after a failed wait

struct xpfe;
typedef void (*xpfe_callback)(xpfe* table, long long fd, uint32_t events, void* user);
typedef void (*xpfe_release)(xpfe* table, long long fd, void* user);

struct feitem {
  long long fd;         // the key; the table is sorted by it
  uint32_t events;      // still watched (read/write bits); 0 means the entry is finished
  uint32_t persistent;  // read/write bits that stay watched after they fire
  xpfe_callback callback;
  xpfe_release release;  // may be null
  void* user;
  uint64_t deadlineTick;  // tick count at which the entry times out; 0 when it has none
  uint64_t seq;           // from a process-wide counter, one per add
};

struct xpfe {
  xp::barray<feitem, long long, kFeMaxDescriptors> items;
  TickSource clock;
  CXPOwnerThread owner;      // the thread of the first loop
  int wakeFd = -1;           // also waited on, so that queued work ends a wait; never dispatched
  uint64_t firedPasses = 0;  // passes in which some entry fired; a busy-looping socket shows here
};

xpfe* xpfe_alloc();
void xpfe_free(xpfe* table);
// Tests hand the table a clock of their own; the default is the monotonic tick count.
void xpfe_set_ticksource(xpfe* table, TickSource clock);

// 0; 22 for events 0 or a bad table/descriptor/callback, 17 when the descriptor is registered
// already, 12 when the table is full. errno is set to the same value.
int xpfe_add(xpfe* table, long long fd, uint32_t events, uint32_t persistent, xpfe_callback callback,
             void* user, xpfe_release release);
// A one-shot entry; timeoutMs non-zero gives it a deadline of now + timeoutMs.
int xpfe_addonce(xpfe* table, long long fd, uint32_t events, xpfe_callback callback, void* user,
                 uint32_t timeoutMs, xpfe_release release);
// Adds events; 9 when the descriptor is not registered.
int xpfe_set(xpfe* table, long long fd, uint32_t events);
// Removes events; the entry is erased and released when none remain. 9 when not registered.
int xpfe_unset(xpfe* table, long long fd, uint32_t events);
bool xpfe_is_added(xpfe* table, long long fd);
uint32_t xpfe_fdsize(xpfe* table);
// Empties the table without calling any release function.
void xpfe_clearup(xpfe* table);
// One wait of at most 1 ms and the dispatch; the number of entries that fired.
int xpfe_loop(xpfe* table);
// The same with a wait of at most waitMs (0: only what is ready now). A table without entries
// returns 0 at once. `woken`, when given, tells whether the wake-up descriptor ended the wait.
int xpfe_loop_wait(xpfe* table, int waitMs, bool* woken = nullptr);
// The longest wait (at most boundMs) after which an entry's deadline has passed; entries on a
// handed-in clock, which moves unannounced, are looked at again after kFeWaitMs.
int xpfe_wait_bound(xpfe* table, int boundMs);
// A descriptor the wait also watches (-1: none), so that whoever makes it readable ends the wait.
// The loop never reads it; its owner drains it.
void xpfe_set_wakeup(xpfe* table, int fd);
// The count of loop passes in which at least one entry fired (read on the table's thread).
uint64_t xpfe_fired_passes(xpfe* table);

}  // namespace av
}  // namespace nskyz
