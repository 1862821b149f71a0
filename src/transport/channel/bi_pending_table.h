// bi_pending_table.h: the pending-packet table a request channel shares with other threads: ids,
// tries, intervals and due times, on a clock the channel can be handed. The records live in a list
// kept in id order; a removed record waits in a free list for the next packet, so that a channel
// carrying a steady stream of datagrams stops touching the heap once it has held as many as it
// ever does.
// Threads: every method may be called from any thread; the lock guards the list, the free list and
// the id counter. A sending pass calls its send callback without that lock (so callers queueing or
// cancelling packets never wait for a socket), one pass at a time; the callback must not call back
// into the channel's sink.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "transport/channel/bi_i_channel.h"

namespace nskyz {
namespace av {

class CBIPendingTable {
 public:
  // What the send callback of a pass did with one due packet.
  enum SendOutcome {
    kSent,     // went out: one try used, due again one interval later
    kFailed,   // the send failed: one try used, due again one interval later
    kRefused,  // not taken now (back-pressure): no try used
  };
  // What the pass does after an outcome.
  enum PassRule {
    kStopAtFailure,   // TCP: a failed or refused send ends the pass
    kContinueAlways,  // UDP: every due packet gets its send
  };
  // Records kept for reuse at most; more in the free list go back to the heap.
  static constexpr u32 kMaxFreeRecords = 256;
  // Records made with the table: a backlog of this many packets (a lagging network task on a
  // loaded machine) takes none from the heap on the task that queues them.
  static constexpr u32 kRecordsMadeAtStart = 32;

  CBIPendingTable();
  ~CBIPendingTable();
  CBIPendingTable(const CBIPendingTable&) = delete;
  CBIPendingTable& operator=(const CBIPendingTable&) = delete;

  void SetTickSource(TickSource clock) { m_clock = clock; }
  uint64_t NowMs() const { return m_clock.Now(); }
  u32 NowSeconds() const { return static_cast<u32>(m_clock.Now() / 1000); }

  // Takes over `data`; the new id (1, 2, 3, ... per table).
  u32 Add(u8* data, u32 length, u32 tries, u32 interval, u8 bCallTimeOut);
  bool Cancel(u32 id);
  // Empties the table; the ids to report (bCallTimeOut set, reason not 255), ascending.
  std::vector<u32> TakeAll(int reason);
  void Clear();
  bool AnyDue();
  bool Empty();
  u32 Size();
  // Records waiting in the free list.
  u32 FreeCount();

  // One sending pass in ascending id order. `send(ctx, record)` is called for each due packet with
  // tries left; exhausted due packets are removed and, with bCallTimeOut, noted in `timedOut`.
  // `logTimeOut` is called for each noted one. Returns whether packets remain.
  template <class Ctx>
  bool Pass(Ctx* ctx, SendOutcome (*send)(Ctx*, tagsenddata&), PassRule rule, std::vector<u32>& timedOut,
            void (*logTimeOut)(Ctx*, const tagsenddata&) = nullptr);

 private:
  struct Entry {
    u32 id = 0;
    tagsenddata rec;
    Entry* prev = nullptr;
    Entry* next = nullptr;
    // Being sent by a pass, outside the lock: a cancel leaves the record to the pass.
    bool sending = false;
    // Taken out of the table while being sent; the pass frees it after the send.
    bool dropped = false;
  };

  Entry* NewEntryLocked() KYZ_REQUIRES(m_lock);
  // Unlinks `e`, frees its data and keeps the record for reuse.
  void RemoveLocked(Entry* e) KYZ_REQUIRES(m_lock);
  // A record taken out while a pass sends it: counted out now, freed by the pass.
  void DropLocked(Entry* e) KYZ_REQUIRES(m_lock);

  TickSource m_clock;
  CXPLock m_passLock;  // one sending pass at a time, so that sends keep id order
  CXPLock m_lock;
  Entry* m_head KYZ_GUARDED_BY(m_lock) = nullptr;
  Entry* m_tail KYZ_GUARDED_BY(m_lock) = nullptr;
  u32 m_size KYZ_GUARDED_BY(m_lock) = 0;  // records not dropped
  Entry* m_free KYZ_GUARDED_BY(m_lock) = nullptr;
  u32 m_freeCount KYZ_GUARDED_BY(m_lock) = 0;
  u32 m_lastId KYZ_GUARDED_BY(m_lock) = 0;
};

template <class Ctx>
bool CBIPendingTable::Pass(Ctx* ctx, SendOutcome (*send)(Ctx*, tagsenddata&), PassRule rule,
                           std::vector<u32>& timedOut, void (*logTimeOut)(Ctx*, const tagsenddata&)) {
  const u32 now = NowSeconds();
  CXPLockGuard pass(m_passLock);
  m_lock.Lock();
  Entry* e = m_head;
  while (e != nullptr) {
    tagsenddata& rec = e->rec;
    if (rec.nextTime > now) {
      e = e->next;
      continue;
    }
    if (rec.tries == 0) {
      if (rec.bCallTimeOut) {
        if (logTimeOut) logTimeOut(ctx, rec);
        timedOut.push_back(e->id);
      }
      Entry* next = e->next;
      RemoveLocked(e);
      e = next;
      continue;
    }
    // Sent without the lock: the record stays linked and its fields are the pass's until it is
    // marked idle again; new packets are only appended after it.
    e->sending = true;
    m_lock.Unlock();
    const SendOutcome outcome = send(ctx, rec);
    m_lock.Lock();
    e->sending = false;
    Entry* next = e->next;
    if (outcome != kRefused) {
      rec.tries -= 1;
      rec.nextTime = now + rec.interval / 1000;
    }
    if (e->dropped) RemoveLocked(e);
    if (outcome == kRefused || (outcome == kFailed && rule == kStopAtFailure)) break;
    e = next;
  }
  const bool remain = m_size != 0;
  m_lock.Unlock();
  return remain;
}

}  // namespace av
}  // namespace nskyz
