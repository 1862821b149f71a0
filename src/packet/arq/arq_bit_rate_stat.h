// arq_bit_rate_stat.h: a sliding byte-rate estimator over one-millisecond buckets used as a ring,
// for the bit rates before and after retransmission. Rate = bytes in the window x scale / window.
// Threads: belongs to its statistics manager (the receive thread).
#pragma once

#include <cstdint>
#include <memory>

namespace PyxoARQ {

class ArqBitRateStat {
 public:
  // window + 1 zeroed buckets; scale factor = scale / window.
  ArqBitRateStat(unsigned window, float scale);

  // Ignored for a time before the oldest bucket.
  void Update(unsigned bytes, long long now);
  void EraseOld(long long now);
  unsigned Rate(long long now);
  uint32_t GetAccumulated() const { return m_uAccumulated; }

 private:
  int64_t m_nBuckets;
  std::unique_ptr<uint32_t[]> m_pBuckets;
  uint32_t m_uAccumulated = 0;
  int64_t m_llOldestTime = 0;
  int64_t m_llOldestIndex = 0;
  float m_fScale;
};

}  // namespace PyxoARQ
