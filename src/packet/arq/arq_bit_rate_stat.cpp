/*
 * Sums bytes over a sliding window in a ring with one bucket per time unit. Update and Rate first
 * expire old buckets, so the running sum covers only now - window to now.
 */
#include "packet/arq/arq_bit_rate_stat.h"

namespace PyxoARQ {

ArqBitRateStat::ArqBitRateStat(unsigned window, float scale)
    : m_nBuckets(static_cast<int64_t>(window) + 1),
      m_pBuckets(new uint32_t[window + 1]()),
      m_fScale(window ? scale / static_cast<float>(window) : 0.0f) {}

void ArqBitRateStat::Update(unsigned bytes, long long now) {
  if (now < m_llOldestTime) return;
  EraseOld(now);
  int64_t index = m_llOldestIndex + (now - m_llOldestTime);
  // The offset is at most window, so one subtraction is enough to wrap.
  if (index >= m_nBuckets) index -= m_nBuckets;
  m_pBuckets[index] += bytes;
  m_uAccumulated += bytes;
}

void ArqBitRateStat::EraseOld(long long now) {
  const int64_t newOldest = now - m_nBuckets;
  if (newOldest < m_llOldestTime) return;
  while (m_llOldestTime <= newOldest) {
    m_uAccumulated -= m_pBuckets[m_llOldestIndex];
    m_pBuckets[m_llOldestIndex] = 0;
    m_llOldestIndex = (m_llOldestIndex + 1) % m_nBuckets;
    ++m_llOldestTime;
    // A zero sum means the other buckets are empty too, so a long pause skips straight to the new
    // start time.
    if (m_uAccumulated == 0) break;
  }
  m_llOldestTime = newOldest + 1;
}

unsigned ArqBitRateStat::Rate(long long now) {
  EraseOld(now);
  return static_cast<unsigned>(m_fScale * static_cast<float>(m_uAccumulated) + 0.5f);
}

}  // namespace PyxoARQ
