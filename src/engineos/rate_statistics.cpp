/*
 * Keeps counts in a ring of millisecond buckets with a running total, so Rate need not sum them.
 * Update and Rate first call EraseOld, which moves the window forward and never back.
 */
#include "engineos/rate_statistics.h"

#include <cstring>

namespace PX {

RateStatistics::RateStatistics(unsigned int windowMs, float scale) {
  // The scale divides by the window the buckets really cover, so a window past the bucket limit is
  // cut for both.
  unsigned int window = windowMs;
  if (window < 1) window = 1;
  if (window > kMaxBuckets - 1) window = kMaxBuckets - 1;
  m_nBucketCount = static_cast<int32_t>(window) + 1;
  m_pBuckets.reset(new uint32_t[m_nBucketCount]());
  m_fScale = scale / static_cast<float>(window);
}

void RateStatistics::Update(unsigned int count, long long nowMs) {
  if (nowMs < m_nOldestTime) return;
  EraseOld(nowMs);
  // With 1001 buckets, oldest index 1000 and oldest time 5000, a count at 5003 lands in bucket
  // 1003 % 1001 = 2.
  const int64_t index = (m_nOldestIndex + (nowMs - m_nOldestTime)) % m_nBucketCount;
  m_pBuckets[index] += count;
  m_nAccumulated += count;
}

void RateStatistics::EraseOld(long long nowMs) {
  const int64_t newOldest = nowMs - m_nBucketCount + 1;
  if (newOldest <= m_nOldestTime) return;
  // A zero total means the buckets are empty, so the time can jump ahead without turning the
  // index, even across a long gap.
  while (m_nAccumulated > 0 && m_nOldestTime < newOldest) {
    uint32_t& bucket = m_pBuckets[m_nOldestIndex];
    m_nAccumulated -= bucket;
    bucket = 0;
    if (++m_nOldestIndex >= m_nBucketCount) m_nOldestIndex = 0;
    ++m_nOldestTime;
  }
  m_nOldestTime = newOldest;
}

uint32_t RateStatistics::Rate(long long nowMs) {
  EraseOld(nowMs);
  return static_cast<uint32_t>(static_cast<double>(m_nAccumulated) * m_fScale + 0.5);
}

void RateStatistics::Reset() {
  memset(m_pBuckets.get(), 0, sizeof(uint32_t) * static_cast<size_t>(m_nBucketCount));
  m_nAccumulated = 0;
  m_nOldestTime = 0;
  m_nOldestIndex = 0;
}

}  // namespace PX
