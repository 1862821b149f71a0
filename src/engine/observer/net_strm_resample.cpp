/*
 * Keeps the table that gives each remote user of the network stream an own pair of converters, so
 * that one user's resampling history does not run into another's. Clear(true) has to create the
 * converters first; Find then maps a user id to an index and stamps it with the caller's time,
 * which decides who is replaced when the table is full.
 */
#include "engine/observer/net_strm_resample.h"

#include <cinttypes>
#include <new>

#include "engineos/pyxo_log.h"

namespace PX {

CNetStrmResampleTable sNetStrmResampleArray;

int CNetStrmResampleTable::Clear(bool create) {
  if (!m_bCreated && !create) return -1;
  bool complete = true;
  for (sNetStrmResample& e : m_aEntries) {
    if (!e.pConvertIn) e.pConvertIn.reset(new (std::nothrow) CPCMFormatConvert());
    if (!e.pConvertOut) e.pConvertOut.reset(new (std::nothrow) CPCMFormatConvert());
    complete = complete && e.pConvertIn && e.pConvertOut;
    if (!e.IsFree()) {
      e.uidHigh = 0;
      e.uidLow = 0;
      e.lastUseMs = 0;
      if (e.pConvertIn) e.pConvertIn->ResetResample();
    }
  }
  // After a failed allocation the call still returns 0, but Find answers -1 until a later Clear
  // completes the table.
  m_bCreated = complete;
  return 0;
}

// An id with both halves 0 marks a free entry, so it cannot stand for a user.
int CNetStrmResampleTable::Find(uint32_t uidHigh, uint32_t uidLow, uint64_t nowMs) {
  if (!m_bCreated) return -1;
  int freeIndex = -1;
  // Only used when no entry is free, so it may start at a free entry 0. The strict comparison
  // below keeps the lowest index among equals: last uses of 300, 100 and 100 give index 1.
  int oldest = 0;
  for (int i = 0; i < kEntries; ++i) {
    sNetStrmResample& e = m_aEntries[i];
    if (e.uidHigh == uidHigh && e.uidLow == uidLow) {
      e.lastUseMs = nowMs;
      return i;
    }
    if (e.IsFree()) {
      if (freeIndex < 0) freeIndex = i;
    } else if (e.lastUseMs < m_aEntries[oldest].lastUseMs) {
      oldest = i;
    }
  }
  if (freeIndex >= 0) {
    sNetStrmResample& e = m_aEntries[freeIndex];
    e.uidHigh = uidHigh;
    e.uidLow = uidLow;
    e.lastUseMs = nowMs;
    PYXO_LOG(PYXO_LOG_INFO,
             "[DataObserver] NetStremOutputResampleIndex = %d,uhiid = %d ,ulowid = %d,timestamp = %" PRIu64
             "\n",
             freeIndex, static_cast<int>(uidHigh), static_cast<int>(uidLow), nowMs);
    return freeIndex;
  }
  sNetStrmResample& e = m_aEntries[oldest];
  PYXO_LOG(
      PYXO_LOG_WARNING,
      "[DataObserver][warning] NetStremOutputResampleIndex OverWrite %d index,the old uidHigh = %d,uidLow = "
      "%d,timestamp = %" PRIu64 "\n",
      oldest, static_cast<int>(e.uidHigh), static_cast<int>(e.uidLow), e.lastUseMs);
  // m_bCreated guarantees the converter exists here. Without the reset the new user's first frame
  // would continue the old user's signal.
  e.pConvertIn->ResetResample();
  e.uidHigh = uidHigh;
  e.uidLow = uidLow;
  e.lastUseMs = nowMs;
  PYXO_LOG(PYXO_LOG_INFO,
           "[DataObserver] NetStremOutputResampleIndex = %d,uhiid = %d ,ulowid = %d,NewStamp = %" PRIu64 "\n",
           oldest, static_cast<int>(uidHigh), static_cast<int>(uidLow), nowMs);
  return oldest;
}

}  // namespace PX
