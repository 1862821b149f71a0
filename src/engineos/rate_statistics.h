// rate_statistics.h: a windowed counter of one-millisecond buckets; Rate gives the count in the
// window times scale / window (with scale 8000 and a window of 1000 ms, bits per second of bytes).
// Threads: one thread at a time (the owner serialises).
#pragma once

#include <cstdint>
#include <memory>

namespace PX {

class RateStatistics {
 public:
  static constexpr int kMaxBuckets = 1024;

  // A window of windowMs (1 to 1023) milliseconds.
  RateStatistics(unsigned int windowMs, float scale);
  RateStatistics(const RateStatistics&) = delete;
  RateStatistics& operator=(const RateStatistics&) = delete;

  // Adds count at nowMs; ignored when nowMs lies before the window.
  void Update(unsigned int count, long long nowMs);
  // Empties the buckets that fell out of the window ending at nowMs.
  void EraseOld(long long nowMs);
  // The count in the window ending at nowMs, scaled and rounded.
  uint32_t Rate(long long nowMs);
  void Reset();

 private:
  int32_t m_nBucketCount;
  std::unique_ptr<uint32_t[]> m_pBuckets;
  uint32_t m_nAccumulated = 0;
  int64_t m_nOldestTime = 0;
  int32_t m_nOldestIndex = 0;
  float m_fScale;
};

}  // namespace PX
