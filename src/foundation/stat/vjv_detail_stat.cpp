/*
 * Add finds a value's bucket by binary search over the bounds, and CopyResult turns the counters
 * into shares of their total. SetInterval has to come first, since without bounds Add drops each
 * value. It leaves the counters alone, so changing bounds on a used object calls for ResetStat, or
 * old counts are read under the new bounds.
 */
#include "foundation/stat/vjv_detail_stat.h"

#include <cstdarg>
#include <cstring>

void CVjvDetailStat::SetInterval(uint32_t n, ...) {
  uint32_t count = n < kMaxBuckets ? n : kMaxBuckets;
  va_list args;
  va_start(args, n);
  for (uint32_t i = 0; i < count; ++i) m_dwBounds[i] = va_arg(args, uint32_t);
  va_end(args);
  m_dwBucketCount = count;
}

void CVjvDetailStat::Add(uint32_t v) {
  uint32_t lo = 0, hi = m_dwBucketCount;
  // With bounds 10, 20, 30, the value 20 ends at lo = 1, while 31 ends at lo = 3, the bucket
  // count, and is dropped.
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (m_dwBounds[mid] < v) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo >= m_dwBucketCount) return;
  ++m_dwCounters[lo];
  if (v != kUncountedValue) {
    m_dwSum += v;
    ++m_dwSamples;
  }
}

void CVjvDetailStat::ResetStat() {
  m_dwSum = 0;
  m_dwSamples = 0;
  std::memset(m_dwCounters, 0, sizeof m_dwCounters);
}

uint32_t CVjvDetailStat::SampleAverage() const { return m_dwSamples ? m_dwSum / m_dwSamples : 0; }

void CVjvDetailStat::CopyResult(uint32_t* out, uint32_t words, uint32_t scale, uint32_t firstGroup) const {
  if (!out || words == 0) return;
  std::memset(out, 0, sizeof(uint32_t) * words);
  uint32_t total = 0;
  for (uint32_t i = 0; i < m_dwBucketCount; ++i) total += m_dwCounters[i];
  if (total == 0 || firstGroup >= kMaxBuckets / 4 || m_dwBucketCount <= 4 * firstGroup) return;
  // The checks above keep this subtraction from wrapping. Rounding up keeps a partly filled last
  // word: 10 buckets from group 1 give (10 - 4 + 3) / 4 = 2 words, the second ending in two zero
  // bytes.
  uint32_t groups = (m_dwBucketCount - 4 * firstGroup + 3) / 4;
  uint32_t fill = words < groups ? words : groups;
  for (uint32_t w = 0; w < fill; ++w) {
    uint32_t word = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      uint32_t bucket = 4 * (firstGroup + w) + k;
      uint32_t counter = bucket < m_dwBucketCount ? m_dwCounters[bucket] : 0;
      word |= ((counter * scale / total) & 0xFFu) << (24 - 8 * k);
    }
    out[w] = word;
  }
}
