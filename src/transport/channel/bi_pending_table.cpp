#include "transport/channel/bi_pending_table.h"

#include <cstdlib>

namespace nskyz {
namespace av {

unsigned char xpgetpklenfun(const unsigned char* data, unsigned int len, unsigned int& totalLen) {
  if (!data || len < 2) return 0;
  totalLen = (static_cast<unsigned int>(data[0]) << 8) | data[1];
  return 1;
}

CBIPendingTable::CBIPendingTable() {
  for (u32 i = 0; i < kRecordsMadeAtStart; ++i) {
    Entry* e = new Entry();
    e->next = m_free;
    m_free = e;
    ++m_freeCount;
  }
}

CBIPendingTable::~CBIPendingTable() {
  Clear();
  CXPLockGuard guard(m_lock);
  while (m_free != nullptr) {
    Entry* next = m_free->next;
    delete m_free;
    m_free = next;
  }
  m_freeCount = 0;
}

CBIPendingTable::Entry* CBIPendingTable::NewEntryLocked() {
  if (m_free == nullptr) return new Entry();
  Entry* e = m_free;
  m_free = e->next;
  --m_freeCount;
  *e = Entry();
  return e;
}

void CBIPendingTable::RemoveLocked(Entry* e) {
  (e->prev != nullptr ? e->prev->next : m_head) = e->next;
  (e->next != nullptr ? e->next->prev : m_tail) = e->prev;
  if (!e->dropped) --m_size;
  free(e->rec.data);
  if (m_freeCount >= kMaxFreeRecords) {
    delete e;
    return;
  }
  e->rec.data = nullptr;
  e->prev = nullptr;
  e->next = m_free;
  m_free = e;
  ++m_freeCount;
}

void CBIPendingTable::DropLocked(Entry* e) {
  e->dropped = true;
  --m_size;
}

u32 CBIPendingTable::Add(u8* data, u32 length, u32 tries, u32 interval, u8 bCallTimeOut) {
  CXPLockGuard guard(m_lock);
  Entry* e = NewEntryLocked();
  e->id = ++m_lastId;
  e->rec.data = data;
  e->rec.length = length;
  e->rec.tries = tries;
  e->rec.interval = interval;
  e->rec.nextTime = 0;
  e->rec.bCallTimeOut = bCallTimeOut;
  // Ids grow, so a new record belongs at the end (only a wrapped counter walks back).
  Entry* after = m_tail;
  while (after != nullptr && after->id > e->id) after = after->prev;
  if (after != nullptr && after->id == e->id && !after->sending && !after->dropped) {
    // The wrapped counter met a packet still pending under the same id: the new one takes its place.
    Entry* old = after;
    after = old->prev;
    RemoveLocked(old);
  }
  e->prev = after;
  e->next = after != nullptr ? after->next : m_head;
  (e->next != nullptr ? e->next->prev : m_tail) = e;
  (after != nullptr ? after->next : m_head) = e;
  ++m_size;
  return e->id;
}

bool CBIPendingTable::Cancel(u32 id) {
  CXPLockGuard guard(m_lock);
  for (Entry* e = m_tail; e != nullptr; e = e->prev) {
    if (e->id != id || e->dropped) continue;
    if (e->sending) {
      DropLocked(e);
    } else {
      RemoveLocked(e);
    }
    return true;
  }
  return false;
}

std::vector<u32> CBIPendingTable::TakeAll(int reason) {
  std::vector<u32> ids;
  CXPLockGuard guard(m_lock);
  Entry* e = m_head;
  while (e != nullptr) {
    Entry* next = e->next;
    if (!e->dropped) {
      if (reason != kChannelReasonSilent && e->rec.bCallTimeOut) ids.push_back(e->id);
      if (e->sending) {
        DropLocked(e);
      } else {
        RemoveLocked(e);
      }
    }
    e = next;
  }
  return ids;
}

void CBIPendingTable::Clear() { TakeAll(kChannelReasonSilent); }

bool CBIPendingTable::AnyDue() {
  const u32 now = NowSeconds();
  CXPLockGuard guard(m_lock);
  for (Entry* e = m_head; e != nullptr; e = e->next) {
    if (!e->dropped && e->rec.nextTime <= now) return true;
  }
  return false;
}

bool CBIPendingTable::Empty() { return Size() == 0; }

u32 CBIPendingTable::Size() {
  CXPLockGuard guard(m_lock);
  return m_size;
}

u32 CBIPendingTable::FreeCount() {
  CXPLockGuard guard(m_lock);
  return m_freeCount;
}

}  // namespace av
}  // namespace nskyz
