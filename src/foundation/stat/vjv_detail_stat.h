// vjv_detail_stat.h: a histogram of up to 16 buckets by ascending upper bounds, reporting each
// bucket's share packed into bytes.
// Threads: no lock; the owner serialises every call.
#pragma once

#include <cstdint>

class CVjvDetailStat {
 public:
  static constexpr uint32_t kMaxBuckets = 16;
  // A sample of this value is counted in its bucket but left out of the sum and the sample count.
  static constexpr uint32_t kUncountedValue = 0xFFFFFFFFu;

  CVjvDetailStat() = default;

  // The first min(n, 16) variable arguments (unsigned 32-bit, ascending) become the upper bounds.
  void SetInterval(uint32_t n, ...);
  // Counts v in the first bucket whose bound is at least v; a value above the last bound is dropped.
  void Add(uint32_t v);
  // Clears sum, samples and counters; the bounds stay.
  void ResetStat();
  uint32_t SampleAverage() const;
  // Clears `words` words of out, then packs the shares (counter * scale / total) of four buckets per
  // word, the first bucket in the most significant byte, starting at bucket 4 * firstGroup.
  void CopyResult(uint32_t* out, uint32_t words, uint32_t scale, uint32_t firstGroup) const;

 private:
  uint32_t m_dwSum = 0;
  uint32_t m_dwBucketCount = 0;
  uint32_t m_dwSamples = 0;
  uint32_t m_dwBounds[kMaxBuckets] = {};
  uint32_t m_dwCounters[kMaxBuckets] = {};
};
