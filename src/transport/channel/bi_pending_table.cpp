#include "transport/channel/bi_pending_table.h"

#include <cstdlib>

namespace nskyz {
namespace av {

unsigned char xpgetpklenfun(const unsigned char* data, unsigned int len, unsigned int& totalLen) {
  if (!data || len < 2) return 0;
  totalLen = (static_cast<unsigned int>(data[0]) << 8) | data[1];
  return 1;
}

CBIPendingTable::CBIPendingTable() { xplock_init(&m_lock); }

CBIPendingTable::~CBIPendingTable() {
  Clear();
  xplock_destroy(&m_lock);
}

u32 CBIPendingTable::Add(u8* data, u32 length, u32 tries, u32 interval, u8 bCallTimeOut) {
  auto* rec = new tagsenddata();
  rec->data = data;
  rec->length = length;
  rec->tries = tries;
  rec->interval = interval;
  rec->nextTime = 0;
  rec->bCallTimeOut = bCallTimeOut;
  xplock_lock(&m_lock);
  const u32 id = ++m_lastId;
  m_table.set(id, rec);
  xplock_unlock(&m_lock);
  return id;
}

bool CBIPendingTable::Cancel(u32 id) {
  xplock_lock(&m_lock);
  auto it = m_table.find(id);
  tagsenddata* rec = nullptr;
  if (it != m_table.end()) {
    rec = it->getValue();
    m_table.erase(it);
  }
  xplock_unlock(&m_lock);
  if (!rec) return false;
  free(rec->data);
  delete rec;
  return true;
}

std::vector<u32> CBIPendingTable::TakeAll(int reason) {
  std::vector<u32> ids;
  std::vector<tagsenddata*> gone;
  xplock_lock(&m_lock);
  for (auto it = m_table.begin(); it != m_table.end(); ++it) {
    if (reason != kChannelReasonSilent && it->getValue()->bCallTimeOut) ids.push_back(it->getKey());
    gone.push_back(it->getValue());
  }
  m_table.clear();
  xplock_unlock(&m_lock);
  for (tagsenddata* rec : gone) {
    free(rec->data);
    delete rec;
  }
  return ids;
}

void CBIPendingTable::Clear() { TakeAll(kChannelReasonSilent); }

bool CBIPendingTable::AnyDue() {
  const u32 now = NowSeconds();
  xplock_lock(&m_lock);
  bool due = false;
  for (auto it = m_table.begin(); it != m_table.end() && !due; ++it) due = it->getValue()->nextTime <= now;
  xplock_unlock(&m_lock);
  return due;
}

bool CBIPendingTable::Empty() { return Size() == 0; }

u32 CBIPendingTable::Size() {
  xplock_lock(&m_lock);
  const u32 n = m_table.size();
  xplock_unlock(&m_lock);
  return n;
}

}  // namespace av
}  // namespace nskyz
