// The FEC decoder's rate smoothing keeps the sum of its terms as samples replace each other. Its
// former form summed all 200 terms on every sample; that form is kept here verbatim as the oracle, and
// both take the same long runs of varied samples (small and huge rates, losses up to the top of the
// word so that 10000 + loss wraps, the table filling and cycling many times).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "packet/fec/bit_rate_smoother.h"

namespace {

// Verbatim: the former per-sample sum over the whole table.
class SummingSmoother {
 public:
  static constexpr int kSmoothEntries = 200;
  uint32_t SmoothBitRate(uint32_t rate, uint32_t loss) {
    ++m_uCounter;
    const uint32_t key = m_uCounter % kSmoothEntries;
    m_aSmoothRate[key] = rate;
    m_aSmoothLoss[key] = loss;
    if (m_uCounter < static_cast<uint32_t>(kSmoothEntries)) return rate;
    uint64_t sum = 0;
    for (int i = 0; i < kSmoothEntries; ++i)
      sum += static_cast<uint64_t>(m_aSmoothRate[i]) * (10000u + m_aSmoothLoss[i]) / 10000u;
    return static_cast<uint32_t>(sum / kSmoothEntries);
  }

 private:
  uint32_t m_aSmoothRate[kSmoothEntries] = {};
  uint32_t m_aSmoothLoss[kSmoothEntries] = {};
  uint32_t m_uCounter = 0;
};

TEST(BitRateSmoother, RunningSumAnswersAsTheWholeTableSum) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    SummingSmoother oracle;
    PX::CBitRateSmoother smoother;
    for (int i = 0; i < 5000; ++i) {
      uint32_t rate = 0;
      uint32_t loss = 0;
      switch (rng() % 6) {
        case 0:
          rate = rng();  // the whole word
          loss = rng();
          break;
        case 1:
          rate = rng() % 200000;
          loss = 0xFFFFFFFFu - rng() % 20000;  // 10000 + loss wraps
          break;
        case 2:
          rate = 0;
          loss = rng() % 10000;
          break;
        default:
          rate = 8000 + rng() % 64000;  // speech rates, loss in 1/10000
          loss = rng() % 3000;
          break;
      }
      ASSERT_EQ(oracle.SmoothBitRate(rate, loss), smoother.Add(rate, loss))
          << "seed " << seed << " sample " << i;
    }
  }
}

}  // namespace
