// bi_pending_table.h: the pending-packet table a request channel shares with other threads: ids,
// tries, intervals and due times, on a clock the channel can be handed.
// Threads: every method may be called from any thread; the lock guards the map and the id counter.
// The sending pass runs on the channel's task; its send callback runs under the lock and must not
// call back into the channel's sink.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/stl/xpstl_map.h"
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

  // One sending pass in ascending id order. `send(ctx, record)` is called for each due packet with
  // tries left; exhausted due packets are removed and, with bCallTimeOut, noted in `timedOut`.
  // `logTimeOut` is called for each noted one. Returns whether packets remain.
  template <class Ctx>
  bool Pass(Ctx* ctx, SendOutcome (*send)(Ctx*, tagsenddata&), PassRule rule, std::vector<u32>& timedOut,
            void (*logTimeOut)(Ctx*, const tagsenddata&) = nullptr);

 private:
  TickSource m_clock;
  CXPLock m_lock;
  xpstl::map<u32, tagsenddata*> m_table KYZ_GUARDED_BY(m_lock);
  u32 m_lastId KYZ_GUARDED_BY(m_lock) = 0;
};

template <class Ctx>
bool CBIPendingTable::Pass(Ctx* ctx, SendOutcome (*send)(Ctx*, tagsenddata&), PassRule rule,
                           std::vector<u32>& timedOut, void (*logTimeOut)(Ctx*, const tagsenddata&)) {
  const u32 now = NowSeconds();
  CXPLockGuard guard(m_lock);
  auto it = m_table.begin();
  while (it != m_table.end()) {
    tagsenddata* rec = it->getValue();
    if (rec->nextTime > now) {
      ++it;
      continue;
    }
    if (rec->tries == 0) {
      if (rec->bCallTimeOut) {
        if (logTimeOut) logTimeOut(ctx, *rec);
        timedOut.push_back(it->getKey());
      }
      auto gone = it;
      ++it;
      free(rec->data);
      delete rec;
      m_table.erase(gone);
      continue;
    }
    const SendOutcome outcome = send(ctx, *rec);
    if (outcome == kRefused) break;
    rec->tries -= 1;
    rec->nextTime = now + rec->interval / 1000;
    if (outcome == kFailed && rule == kStopAtFailure) break;
    ++it;
  }
  return !m_table.empty();
}

}  // namespace av
}  // namespace nskyz
