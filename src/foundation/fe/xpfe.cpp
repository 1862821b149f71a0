/*
 * Turns poll() results into callbacks for a table of entries keyed by descriptor. AddEntry puts
 * entries in, set and unset change the bits they wait for, and a loop pass first collects what
 * fired and only then dispatches it, looking each descriptor up again because a callback may
 * change the table. An entry whose events reach 0 is finished and leaves through EraseAndRelease,
 * which hands its user value to the release function.
 */
#include "foundation/fe/xpfe.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "foundation/sys/xp_syslog.h"
#include "foundation/sys/xp_time.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kErrBadDescriptor = 9;
constexpr int kErrNoMemory = 12;
constexpr int kErrExists = 17;
constexpr int kErrInvalid = 22;

std::atomic<uint64_t> g_feSeq{0};

int Fail(int code) {
  errno = code;
  return code;
}

// On failure the release function is not called and the user value stays with the caller;
// CFEventPump::Register relies on this to free its wrapper.
int AddEntry(xpfe* table, long long fd, uint32_t events, uint32_t persistent, xpfe_callback callback,
             void* user, uint32_t timeoutMs, xpfe_release release, const char* illegalText) {
  // Events of 0 are refused because 0 marks a finished entry.
  if (!table || fd < 0 || !callback || events == 0) {
    XP_SYSLOG(esyslog_error, "fevent", "%s", illegalText);
    return Fail(kErrInvalid);
  }
  KYZ_DCHECK_OWNER_THREAD(table->owner.OnOwner(), "xpfe_add");
  if (table->items.find(fd) != table->items.end()) {
    XP_SYSLOG(esyslog_error, "fevent", "file aready existed!");
    return Fail(kErrExists);
  }
  feitem item{};
  item.fd = fd;
  item.events = events;
  item.persistent = persistent;
  item.callback = callback;
  item.release = release;
  item.user = user;
  // With the clock at 5000, a timeout of 200 gives the deadline 5200; a timeout of 0 stores 0,
  // which means no deadline.
  item.deadlineTick = timeoutMs ? table->clock.Now() + timeoutMs : 0;
  // Tells an entry from a later one on the same descriptor. Relaxed order is enough, since only
  // the distinct number matters.
  item.seq = g_feSeq.fetch_add(1, std::memory_order_relaxed) + 1;
  if (table->items.insert(item) == table->items.end()) {
    XP_SYSLOG(esyslog_error, "fevent", "out of memory!");
    return Fail(kErrNoMemory);
  }
  return 0;
}

void EraseAndRelease(xpfe* table, long long fd) {
  feitem* it = table->items.find(fd);
  if (it == table->items.end()) return;
  // Copied because the erase invalidates what the pointer refers to. The release runs last, so it
  // already sees a table without this entry.
  const feitem gone = *it;
  table->items.erase(fd);
  if (gone.release) gone.release(table, gone.fd, gone.user);
}

}  // namespace

xpfe* xpfe_alloc() { return new (std::nothrow) xpfe(); }

// Calls no release function, so entries that own something must be released first, as the
// CFEventPump destructor does.
void xpfe_free(xpfe* table) { delete table; }

void xpfe_set_ticksource(xpfe* table, TickSource clock) {
  if (table) table->clock = clock;
}

int xpfe_add(xpfe* table, long long fd, uint32_t events, uint32_t persistent, xpfe_callback callback,
             void* user, xpfe_release release) {
  return AddEntry(table, fd, events, persistent, callback, user, 0, release, "add illegal argument!");
}

int xpfe_addonce(xpfe* table, long long fd, uint32_t events, xpfe_callback callback, void* user,
                 uint32_t timeoutMs, xpfe_release release) {
  // Persistent 0 makes each read or write bit one-shot by itself: an entry waiting for both (6)
  // that turns readable keeps 4, and stays in the table with its deadline until that is used up
  // too.
  return AddEntry(table, fd, events, 0, callback, user, timeoutMs, release, "addonce illegal argument!");
}

int xpfe_set(xpfe* table, long long fd, uint32_t events) {
  if (!table) return Fail(kErrInvalid);
  KYZ_DCHECK_OWNER_THREAD(table->owner.OnOwner(), "xpfe_set");
  feitem* it = table->items.find(fd);
  if (it == table->items.end()) {
    XP_SYSLOG(esyslog_error, "fevent", "file not found!");
    return Fail(kErrBadDescriptor);
  }
  // The persistent mask is left alone, so a bit added here is dropped after firing unless the add
  // had named it persistent.
  it->events |= events;
  return 0;
}

int xpfe_unset(xpfe* table, long long fd, uint32_t events) {
  if (!table) return Fail(kErrInvalid);
  KYZ_DCHECK_OWNER_THREAD(table->owner.OnOwner(), "xpfe_unset");
  feitem* it = table->items.find(fd);
  if (it == table->items.end()) return Fail(kErrBadDescriptor);
  it->events &= ~events;
  // Clearing the last bit inside the entry's own callback releases the user value before that
  // callback returns.
  if (it->events == 0) EraseAndRelease(table, fd);
  return 0;
}

bool xpfe_is_added(xpfe* table, long long fd) { return table && table->items.find(fd) != table->items.end(); }

uint32_t xpfe_fdsize(xpfe* table) { return table ? table->items.size() : 0; }

void xpfe_clearup(xpfe* table) {
  if (!table) return;
  while (table->items.size() > 0) table->items.erase(table->items.begin()->fd);
}

void xpfe_set_wakeup(xpfe* table, int fd) {
  if (table) table->wakeFd = fd;
}

int xpfe_wait_bound(xpfe* table, int boundMs) {
  if (!table || boundMs <= 0) return boundMs < 0 ? 0 : boundMs;
  const uint32_t n = table->items.size();
  bool anyDeadline = false;
  uint64_t earliest = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t d = table->items[i].deadlineTick;
    if (d == 0) continue;
    if (!anyDeadline || d < earliest) earliest = d;
    anyDeadline = true;
  }
  if (!anyDeadline) return boundMs;
  // A handed-in clock cannot be converted into a poll timeout, so the wait is cut to kFeWaitMs
  // whenever a deadline exists.
  if (table->clock.fn) return boundMs < kFeWaitMs ? boundMs : kFeWaitMs;
  const uint64_t now = table->clock.Now();
  if (earliest <= now) return 0;
  // Compared in 64 bits before narrowing, so a distant deadline cannot be truncated. At tick 1000
  // with a bound of 100, a deadline of 1030 gives 30 and one of 1500 gives 100.
  return earliest - now < static_cast<uint64_t>(boundMs) ? static_cast<int>(earliest - now) : boundMs;
}

uint64_t xpfe_fired_passes(xpfe* table) { return table ? table->firedPasses : 0; }

int xpfe_loop(xpfe* table) { return xpfe_loop_wait(table, kFeWaitMs); }

int xpfe_loop_wait(xpfe* table, int waitMs, bool* woken) {
  if (woken) *woken = false;
  if (!table) return 0;
  KYZ_DCHECK_BIND_THREAD(table->owner, "xpfe_loop");
  if (table->items.size() == 0) return 0;

  // poll() takes every descriptor number, unlike select's FD_SETSIZE-bounded sets. The wake-up
  // descriptor, when there is one, comes after the entries.
  pollfd fds[kFeMaxDescriptors + 1];
  // Slot i of fds belongs to items[i]. That pairing holds only while the table is unchanged, so no
  // callback may run before the results are collected.
  const uint32_t n = table->items.size();
  for (uint32_t i = 0; i < n; ++i) {
    const feitem& item = table->items[i];
    fds[i].fd = static_cast<int>(item.fd);
    fds[i].events = POLLPRI;  // the exceptional-condition set covers every entry
    if (item.events & kFeRead) fds[i].events |= POLLIN;
    if (item.events & kFeWrite) fds[i].events |= POLLOUT;
    fds[i].revents = 0;
  }

  uint32_t watched = n;
  // Left out of a pass that does not wait, in which case woken stays false.
  if (table->wakeFd >= 0 && waitMs > 0) fds[watched++] = pollfd{table->wakeFd, POLLIN, 0};

  const int rc = poll(fds, watched, waitMs < 0 ? 0 : waitMs);
  // A failed wait, interruption by a signal included, ends the pass without dispatching or
  // checking deadlines. The pause keeps a repeated failure from spinning the caller.
  if (rc < 0) {
    kyz_xp_msleep(kFeFailedWaitPauseMs);
    return 0;
  }
  // Read after the wait: a wait that lasted until a deadline fires it in this pass.
  const uint64_t now = table->clock.Now();
  if (woken && watched > n) *woken = (fds[n].revents & POLLIN) != 0;

  // Holds descriptors rather than indexes or pointers, because callbacks can add and remove
  // entries and so shift the array.
  struct Fired {
    long long fd;
    uint32_t mask;
  };
  Fired fired[kFeMaxDescriptors];
  uint32_t firedCount = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const feitem& item = table->items[i];
    const short re = fds[i].revents;
    uint32_t mask = 0;
    if (re & POLLNVAL) {
      mask |= kFeError;  // closed behind the table's back
    } else {
      // As select does: a hang-up or a pending socket error reads as readable and writable.
      if ((item.events & kFeRead) && (re & (POLLIN | POLLHUP | POLLERR))) mask |= kFeRead;
      if ((item.events & kFeWrite) && (re & (POLLOUT | POLLHUP | POLLERR))) mask |= kFeWrite;
      if (re & POLLPRI) mask |= kFeError;
    }
    // Readiness wins over the deadline: an entry that is readable when its time runs out reports
    // the read, not a timeout.
    if (mask == 0 && item.deadlineTick != 0 && now >= item.deadlineTick) mask = kFeTimeout;
    if (mask) fired[firedCount++] = Fired{item.fd, mask};
  }

  if (firedCount > 0) ++table->firedPasses;
  // Fired entries are dispatched in descriptor order; a callback may change the table.
  for (uint32_t i = 0; i < firedCount; ++i) {
    feitem* it = table->items.find(fired[i].fd);
    // A callback earlier in this pass may have removed the entry.
    if (it == table->items.end()) continue;
    // Bits unset by an earlier callback are dropped; timeout and error pass even though they are
    // not among the watched bits.
    const uint32_t mask = fired[i].mask & (it->events | kFeTimeout | kFeError);
    if (mask & (kFeTimeout | kFeError)) {
      // A timeout or error finishes even a persistent entry. The bits are cleared before the call,
      // so a callback can keep the entry by setting events again.
      it->events = 0;
    } else {
      // With events 6, persistent 2 and both bits fired, only write (4) is removed and the entry
      // goes on watching read (2).
      it->events &= ~(mask & (kFeRead | kFeWrite) & ~it->persistent);
    }
    // The call uses a copy, since the callback may erase or move the entry.
    const feitem call = *it;
    call.callback(table, call.fd, mask, call.user);
    it = table->items.find(fired[i].fd);
    // The same descriptor re-added by the callback is a new entry and stays.
    if (it != table->items.end() && it->seq == call.seq && it->events == 0) EraseAndRelease(table, call.fd);
  }
  // Counts what the wait found, including entries removed by an earlier callback before their
  // turn.
  return static_cast<int>(firedCount);
}

}  // namespace av
}  // namespace nskyz
