#include "session/qos/bit_rate_stat.h"

namespace nskyz {
namespace av {

BitRateStat::BitRateStat(uint32_t windowMs, float scale)
    : m_uBuckets(windowMs + 1),
      m_vBuckets(windowMs + 1, 0),
      m_fScale(windowMs ? scale / static_cast<float>(windowMs) : 0.0f) {}

void BitRateStat::Reset() {
  for (uint32_t& b : m_vBuckets) b = 0;
  m_uSum = 0;
  m_nOldestTime = 0;
  m_uOldestIndex = 0;
}

void BitRateStat::EraseOld(int64_t nowMs) {
  const int64_t threshold = nowMs - static_cast<int64_t>(m_uBuckets);
  if (m_nOldestTime > threshold) return;
  // Each step empties one bucket; after a long silence the sum reaches 0 within one lap.
  while (m_nOldestTime <= threshold && m_uSum != 0) {
    m_uSum -= m_vBuckets[m_uOldestIndex];
    m_vBuckets[m_uOldestIndex] = 0;
    m_uOldestIndex = (m_uOldestIndex + 1) % m_uBuckets;
    ++m_nOldestTime;
  }
  m_nOldestTime = threshold + 1;
}

void BitRateStat::Update(uint32_t bytes, int64_t nowMs) {
  if (nowMs < m_nOldestTime) return;
  EraseOld(nowMs);
  const uint32_t index =
      static_cast<uint32_t>((m_uOldestIndex + static_cast<uint64_t>(nowMs - m_nOldestTime)) % m_uBuckets);
  m_vBuckets[index] += bytes;
  m_uSum += bytes;
}

uint32_t BitRateStat::Rate(int64_t nowMs) {
  EraseOld(nowMs);
  return static_cast<uint32_t>(m_fScale * static_cast<float>(m_uSum) + 0.5f);
}

}  // namespace av
}  // namespace nskyz
