// bit_rate_stat.h: bytes over a sliding window of milliseconds, turned into a rate.
// Threads: none of its own; the caller serialises each instance.
#pragma once

#include <cstdint>
#include <vector>

namespace nskyz {
namespace av {

class BitRateStat {
 public:
  // The rate is scale / windowMs times the bytes in the window.
  BitRateStat(uint32_t windowMs, float scale);
  void Reset();
  // Ignored when now lies before the oldest bucket.
  void Update(uint32_t bytes, int64_t nowMs);
  uint32_t Rate(int64_t nowMs);

 private:
  void EraseOld(int64_t nowMs);

  uint32_t m_uBuckets;
  std::vector<uint32_t> m_vBuckets;
  uint64_t m_uSum = 0;
  int64_t m_nOldestTime = 0;
  uint32_t m_uOldestIndex = 0;
  float m_fScale;
};

}  // namespace av
}  // namespace nskyz
