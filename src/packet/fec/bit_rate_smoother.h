// bit_rate_smoother.h: the FEC decoder's smoothed receive rate: the mean, over the last 200 samples,
// of each sample's rate raised by its loss rate (in 1/10000). Each sample's term is rounded down on
// its own; the sum of the terms is kept as samples come and go, so a sample costs the same whatever
// the number of entries. Until the table has been filled once, a sample's own rate is the answer.
// Threads: the owner's (the network receive thread).
#pragma once

#include <cstdint>

namespace PX {

class CBitRateSmoother {
 public:
  static constexpr int kEntries = 200;

  uint32_t Add(uint32_t rate, uint32_t loss) {
    ++m_uCounter;
    const uint32_t key = m_uCounter % kEntries;
    m_uSum -= Term(m_aRate[key], m_aLoss[key]);
    m_aRate[key] = rate;
    m_aLoss[key] = loss;
    m_uSum += Term(rate, loss);
    if (m_uCounter < static_cast<uint32_t>(kEntries)) return rate;
    return static_cast<uint32_t>(m_uSum / kEntries);
  }

 private:
  static uint64_t Term(uint32_t rate, uint32_t loss) {
    return static_cast<uint64_t>(rate) * (10000u + loss) / 10000u;
  }

  uint32_t m_aRate[kEntries] = {};
  uint32_t m_aLoss[kEntries] = {};
  uint32_t m_uCounter = 0;
  uint64_t m_uSum = 0;  // of every entry's term
};

}  // namespace PX
