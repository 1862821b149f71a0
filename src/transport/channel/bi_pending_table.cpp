#include "transport/channel/bi_pending_table.h"

#include <cstdlib>

namespace nskyz {
namespace av {

unsigned char xpgetpklenfun(const unsigned char* data, unsigned int len, unsigned int& totalLen) {
  if (!data || len < 2) return 0;
  totalLen = (static_cast<unsigned int>(data[0]) << 8) | data[1];
  return 1;
}

CBIPendingTable::CBIPendingTable() = default;

CBIPendingTable::~CBIPendingTable() { Clear(); }

u32 CBIPendingTable::Add(u8* data, u32 length, u32 tries, u32 interval, u8 bCallTimeOut) {
  auto* rec = new tagsenddata();
  rec->data = data;
  rec->length = length;
  rec->tries = tries;
  rec->interval = interval;
  rec->nextTime = 0;
  rec->bCallTimeOut = bCallTimeOut;
  CXPLockGuard guard(m_lock);
  const u32 id = ++m_lastId;
  m_table.set(id, rec);
  return id;
}

bool CBIPendingTable::Cancel(u32 id) {
  tagsenddata* rec = nullptr;
  {
    CXPLockGuard guard(m_lock);
    auto it = m_table.find(id);
    if (it != m_table.end()) {
      rec = it->getValue();
      m_table.erase(it);
    }
  }
  if (!rec) return false;
  free(rec->data);
  delete rec;
  return true;
}

std::vector<u32> CBIPendingTable::TakeAll(int reason) {
  std::vector<u32> ids;
  std::vector<tagsenddata*> gone;
  {
    CXPLockGuard guard(m_lock);
    for (auto it = m_table.begin(); it != m_table.end(); ++it) {
      if (reason != kChannelReasonSilent && it->getValue()->bCallTimeOut) ids.push_back(it->getKey());
      gone.push_back(it->getValue());
    }
    m_table.clear();
  }
  for (tagsenddata* rec : gone) {
    free(rec->data);
    delete rec;
  }
  return ids;
}

void CBIPendingTable::Clear() { TakeAll(kChannelReasonSilent); }

bool CBIPendingTable::AnyDue() {
  const u32 now = NowSeconds();
  CXPLockGuard guard(m_lock);
  bool due = false;
  for (auto it = m_table.begin(); it != m_table.end() && !due; ++it) due = it->getValue()->nextTime <= now;
  return due;
}

bool CBIPendingTable::Empty() { return Size() == 0; }

u32 CBIPendingTable::Size() {
  CXPLockGuard guard(m_lock);
  return m_table.size();
}

}  // namespace av
}  // namespace nskyz
