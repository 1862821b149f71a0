/*
 * Keeps three bounded packet histories for one remote user. A requested sequence number enters the
 * first list through ManageMultiARQList or CacheMultiARQList and can then be looked up, marked
 * received or removed, while the other two lists only take arrivals at the back and lose their
 * oldest items. No method holds two locks, or calls another locking method while it holds one.
 * Readers get copies, not references into a list.
 */
#include "packet/arq/arq_req_manager.h"

#include <cstring>

#include "engineos/pyxo_log.h"
#include "packet/net/arq_tick_count.h"

namespace PyxoARQ {

using PX::CSysAutoLock;

namespace {

constexpr int kLogInfo = 2;

MultiArqItem Arrival(uint32_t seq, uint32_t length) {
  MultiArqItem item{};
  item.ulSeq = seq;
  item.ulLen = length;
  item.ulArrivalTick = arq_gettickcount();
  return item;
}

}  // namespace

// A list of 201 items moves its newest 200 to the front and takes the new one at index 200, so the
// write stays inside the 201 slots. With 200 items or fewer nothing moves.
void ArqItemList::Append(const MultiArqItem& item) {
  if (m_nCount > kCutTo) {
    const int drop = m_nCount - kCutTo;
    memmove(m_aItems, m_aItems + drop, sizeof(MultiArqItem) * static_cast<size_t>(kCutTo));
    m_nCount = kCutTo;
  }
  m_aItems[m_nCount++] = item;
}

int ArqItemList::Find(uint32_t seq) const {
  for (int i = 0; i < m_nCount; ++i) {
    if (m_aItems[i].ulSeq == seq) return i;
  }
  return -1;
}

void ArqItemList::RemoveAt(int index) {
  if (index < 0 || index >= m_nCount) return;
  memmove(m_aItems + index, m_aItems + index + 1,
          sizeof(MultiArqItem) * static_cast<size_t>(m_nCount - index - 1));
  --m_nCount;
}

int ArqItemList::CopyTo(MultiArqItem* out, int capacity) const {
  const int n = m_nCount < capacity ? m_nCount : capacity;
  // An empty vector may hand in a null data pointer, which memcpy must not get even for zero
  // bytes.
  if (n > 0) memcpy(out, m_aItems, sizeof(MultiArqItem) * static_cast<size_t>(n));
  return n;
}

int ArqReqManager::ManageMultiARQList(uint32_t seq, bool noCount) {
  CSysAutoLock hold(&m_oMultiLock);
  const uint32_t now = arq_gettickcount();
  const int i = m_oMulti.Find(seq);
  if (i >= 0) {
    // The item has to be a copy, because RemoveAt shifts later items over the slot At refers to.
    // Appending it again puts it last, so the cut drops the numbers touched longest ago.
    MultiArqItem item = m_oMulti.At(i);
    item.ulLen = 0;
    item.ulArrivalTick = 0;
    m_oMulti.RemoveAt(i);
    if (!noCount) ++item.ulReqCnt;
    // Unsigned subtraction gives the right span even when the tick count has wrapped in between. A
    // first request at 1000 repeated at 1060 gives 60; repeated at 4000 it gives 3000, which is
    // held at 2000.
    const uint32_t waited = now - item.ulFirstReqTick;
    item.ulWaitMs = waited < kMaxWaitMs ? waited : kMaxWaitMs;
    m_oMulti.Append(item);
    return 0;
  }
  MultiArqItem item{};
  item.ulSeq = seq;
  item.ulReqCnt = 1;
  item.ulFirstReqTick = now;
  m_oMulti.Append(item);
  return 0;
}

bool ArqReqManager::FindMultiARQItem(uint32_t seq) {
  CSysAutoLock hold(&m_oMultiLock);
  return m_oMulti.Find(seq) >= 0;
}

bool ArqReqManager::IsMultiListEmpty() {
  CSysAutoLock hold(&m_oMultiLock);
  return m_oMulti.Count() == 0;
}

int ArqReqManager::GetMultiARQItem(uint32_t seq, MultiArqItem* out) {
  if (!out) {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]: pstArqItem NULL.\n");
    return -1;
  }
  CSysAutoLock hold(&m_oMultiLock);
  if (m_oMulti.Count() == 0) return 0;
  const int i = m_oMulti.Find(seq);
  if (i < 0) return -1;
  *out = m_oMulti.At(i);
  out->ulLen = 0;
  out->ulArrivalTick = 0;
  return 0;
}

int ArqReqManager::SetMultiARQItemReceived(uint32_t seq) {
  CSysAutoLock hold(&m_oMultiLock);
  const int i = m_oMulti.Find(seq);
  if (i < 0) return -1;
  MultiArqItem item = m_oMulti.At(i);
  m_oMulti.RemoveAt(i);
  item.bRecv = 1;
  m_oMulti.Append(item);
  return 0;
}

int ArqReqManager::PopMultiARQItem(uint32_t seq) {
  CSysAutoLock hold(&m_oMultiLock);
  if (m_oMulti.Count() == 0) return 0;
  const int i = m_oMulti.Find(seq);
  if (i < 0) return -1;
  m_oMulti.RemoveAt(i);
  return 0;
}

int ArqReqManager::CacheMultiARQList(uint32_t seq, const MultiArqItem* item) {
  if (!item) {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]: Fmt error.\n");
    return -1;
  }
  CSysAutoLock hold(&m_oMultiLock);
  if (item->ulFirstReqTick == 0) m_oMulti.Clear();
  MultiArqItem copy{};
  copy.ulSeq = seq;
  copy.ulReqCnt = item->ulReqCnt;
  copy.bRecv = item->bRecv;
  copy.ulWaitMs = item->ulWaitMs;
  copy.ulFirstReqTick = item->ulFirstReqTick;
  // Nothing looks for an existing item with this number, so a repeated call can leave duplicates,
  // of which Find returns the oldest.
  m_oMulti.Append(copy);
  return 0;
}

int ArqReqManager::CacheRequestARQList(uint32_t seq, uint32_t length) {
  CSysAutoLock hold(&m_oCacheLock);
  // The tick is read with the lock already held, so list order is also the order of arrival;
  // ArqStatManager::LossRate relies on this when it stops at the first recent item.
  m_oCache.Append(Arrival(seq, length));
  return 0;
}

int ArqReqManager::CacheLossStatARQList(uint32_t seq, uint32_t length) {
  CSysAutoLock hold(&m_oLossLock);
  m_oLoss.Append(Arrival(seq, length));
  return 0;
}

bool ArqReqManager::FindRequestARQItem(uint32_t seq) {
  CSysAutoLock hold(&m_oCacheLock);
  return m_oCache.Find(seq) >= 0;
}

std::vector<MultiArqItem> ArqReqManager::Copy(PX::CSysLock& lock, const ArqItemList& list) {
  CSysAutoLock hold(&lock);
  // The size is read under the same lock as the contents, so the two agree.
  std::vector<MultiArqItem> out(static_cast<size_t>(list.Count()));
  list.CopyTo(out.data(), list.Count());
  return out;
}

int ArqReqManager::CopyInto(PX::CSysLock& lock, const ArqItemList& list, MultiArqItem* out) {
  CSysAutoLock hold(&lock);
  return list.CopyTo(out, ArqItemList::kCapacity);
}

std::vector<MultiArqItem> ArqReqManager::GetArqMultiList() { return Copy(m_oMultiLock, m_oMulti); }
std::vector<MultiArqItem> ArqReqManager::GetArqCacheList() { return Copy(m_oCacheLock, m_oCache); }
std::vector<MultiArqItem> ArqReqManager::GetArqLossList() { return Copy(m_oLossLock, m_oLoss); }
int ArqReqManager::CopyCacheList(MultiArqItem* out) { return CopyInto(m_oCacheLock, m_oCache, out); }
int ArqReqManager::CopyLossList(MultiArqItem* out) { return CopyInto(m_oLossLock, m_oLoss, out); }

}  // namespace PyxoARQ
