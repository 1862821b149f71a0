// arq_req_manager.h: the per-packet records of the receive-side retransmission requests of one
// remote user: the packets requested (with their request counts and waiting times), the packets
// received, and the packets that arrived without having been requested. Each list keeps at most
// 201 items in arrival order: before an append, a list of more than 200 is cut to 200 by dropping
// the oldest. The lists live in preallocated rings, so no operation allocates except the copies
// handed out as vectors.
// Threads: the receive thread and the thread that pulls the jitter node; each list has its own
// lock, held for each operation (a copy is taken under it).
#pragma once

#include <cstdint>
#include <vector>

#include "engineos/sys_lock.h"

namespace PyxoARQ {

struct MultiArqItem {
  uint32_t ulSeq;           // 0
  uint32_t ulReqCnt;        // 1
  uint32_t bRecv;           // 2: received flag
  uint32_t ulWaitMs;        // 3: first request to latest request, at most 2000
  uint32_t ulLen;           // 4: packet length in bytes
  uint32_t ulFirstReqTick;  // 5
  uint32_t ulArrivalTick;   // 6
};
static_assert(sizeof(MultiArqItem) == 28, "an item is seven words");

// One bounded list of items, oldest first; searches run from the oldest and stop at the first match.
class ArqItemList {
 public:
  static constexpr int kCutTo = 200;
  static constexpr int kCapacity = kCutTo + 1;

  // Cuts the list to 200, then appends.
  void Append(const MultiArqItem& item);
  // The index of the first item with that number, or -1.
  int Find(uint32_t seq) const;
  void RemoveAt(int index);
  void Clear() { m_nCount = 0; }
  int Count() const { return m_nCount; }
  const MultiArqItem& At(int index) const { return m_aItems[index]; }
  MultiArqItem& At(int index) { return m_aItems[index]; }
  // Copies up to capacity items, oldest first; the count copied.
  int CopyTo(MultiArqItem* out, int capacity) const;

 private:
  MultiArqItem m_aItems[kCapacity];
  int m_nCount = 0;
};

class ArqReqManager {
 public:
  static constexpr uint32_t kMaxWaitMs = 2000;

  // A request for seq: a known item is moved to the back with one more request (unless noCount)
  // and its waiting time refreshed; a new one starts with one request at now. 0.
  int ManageMultiARQList(uint32_t seq, bool noCount);
  bool FindMultiARQItem(uint32_t seq);
  // Copies the item (words 4 and 6 as 0): 0; 0 without filling out for an empty list; -1 for a
  // null out or an absent number.
  int GetMultiARQItem(uint32_t seq, MultiArqItem* out);
  // Marks a requested item received, re-inserting it at the back; -1 when absent.
  int SetMultiARQItemReceived(uint32_t seq);
  // Removes the first item with that number: 0; -1 when a non-empty list has none.
  int PopMultiARQItem(uint32_t seq);
  // Appends {seq, the item's count, flag, waiting time, first request time}; an item whose first
  // request time is 0 first empties the list. -1 for a null item.
  int CacheMultiARQList(uint32_t seq, const MultiArqItem* item);
  // Append {seq, length, arrival = now} to the received resp. first-arrival list.
  int CacheRequestARQList(uint32_t seq, uint32_t length);
  int CacheLossStatARQList(uint32_t seq, uint32_t length);
  bool FindRequestARQItem(uint32_t seq);
  bool IsMultiListEmpty();

  std::vector<MultiArqItem> GetArqMultiList();
  std::vector<MultiArqItem> GetArqCacheList();
  std::vector<MultiArqItem> GetArqLossList();
  // Copies of the received and first-arrival lists into caller buffers of 201 items; the counts.
  int CopyCacheList(MultiArqItem* out);
  int CopyLossList(MultiArqItem* out);

 private:
  static std::vector<MultiArqItem> Copy(PX::CSysLock& lock, const ArqItemList& list);
  static int CopyInto(PX::CSysLock& lock, const ArqItemList& list, MultiArqItem* out);

  PX::CSysLock m_oMultiLock;  // guards m_oMulti
  ArqItemList m_oMulti;       // requested
  PX::CSysLock m_oCacheLock;  // guards m_oCache
  ArqItemList m_oCache;       // received
  PX::CSysLock m_oLossLock;   // guards m_oLoss
  ArqItemList m_oLoss;        // arrived without a request
};

}  // namespace PyxoARQ
