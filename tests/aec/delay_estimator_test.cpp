// The binary-spectrum delay estimator: creation limits, refused scales, the answer before a delay
// is accepted, a far end found k blocks later in the near end, and a silent far end.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "aec/delay/binary_delay_estimator.h"
#include "aec/delay/delay_estimator.h"

namespace {

// Frees the estimator at the end of the scope, also when an ASSERT leaves the test early.
struct Estimator {
  AecmaecDelayEstimator* e;
  Estimator(int size, int maxDelay) : e(AecmaecCreateDelayEstimator(size, maxDelay, 0)) {}
  ~Estimator() { AecmaecFreeDelayEstimator(e); }
};

}  // namespace

TEST(DelayEstimator, CreationAndSetUpLimits) {
  // 43 bins are the smallest spectrum accepted. The highest bin compared at 16 kHz is 39, but at 8
  // kHz it is 43, so a size that passes creation can still fail at initialisation.
  EXPECT_EQ(AecmaecCreateDelayEstimator(42, 300, 0), nullptr);
  Estimator small(43, 300);
  ASSERT_NE(small.e, nullptr);
  EXPECT_EQ(AecmaecInitDelayEstimator(small.e, 16000), 0);
  // Bins 8 to 39 are 32 bins, as are 12 to 43 at 8 kHz, so a block's comparison fits one 32-bit
  // word with a bit per bin.
  EXPECT_EQ(small.e->firstBin, 8);
  EXPECT_EQ(small.e->lastBin, 39);
  // At 8 kHz bins 12 ... 43 are compared, which a 43-bin spectrum does not have.
  EXPECT_EQ(AecmaecInitDelayEstimator(small.e, 8000), -1);
  Estimator e(65, 300);
  ASSERT_EQ(AecmaecInitDelayEstimator(e.e, 8000), 0);
  EXPECT_EQ(e.e->firstBin, 12);
  EXPECT_EQ(e.e->lastBin, 43);
  EXPECT_EQ(AecmaecInitDelayEstimator(nullptr, 16000), -1);
  EXPECT_EQ(AecmaecResetDelayEstimator(nullptr), -1);
  // The two arguments must be non-negative and add up to at least 2: 1 and 0 are too few, while 1
  // and 1 are just enough.
  EXPECT_EQ(PYXO_iCreateBinaryDelayEstimator(1, 0), nullptr);
  EXPECT_EQ(PYXO_iCreateBinaryDelayEstimator(-1, 5), nullptr);
  PYXO_BinaryDelayEstimator* b = PYXO_iCreateBinaryDelayEstimator(1, 1);
  EXPECT_NE(b, nullptr);
  PYXO_iFreeBinaryDelayEstimator(b);
}

TEST(DelayEstimator, RefusesBadScalesAndSizes) {
  Estimator e(65, 300);
  ASSERT_EQ(AecmaecInitDelayEstimator(e.e, 16000), 0);
  uint16_t far[65] = {}, near[65] = {};
  // Scales from 0 to 15 are accepted, for far and near alike. The size must equal the one given at
  // creation, so 64 fails for an estimator of 65. The last call uses the highest scales and
  // succeeds; no delay is known yet.
  EXPECT_EQ(AecmaecDelayEstimatorProcessFix(e.e, far, near, 65, 16, 0), -1);
  EXPECT_EQ(AecmaecDelayEstimatorProcessFix(e.e, far, near, 65, 0, 16), -1);
  EXPECT_EQ(AecmaecDelayEstimatorProcessFix(e.e, far, near, 65, -1, 0), -1);
  EXPECT_EQ(AecmaecDelayEstimatorProcessFix(e.e, far, near, 64, 0, 0), -1);
  EXPECT_EQ(AecmaecDelayEstimatorProcessFix(e.e, nullptr, near, 65, 0, 0), -1);
  EXPECT_EQ(AecmaecDelayEstimatorProcessFix(e.e, far, near, 65, 15, 15), kBinaryNoDelay);
}

TEST(DelayEstimator, MeanEstimatorStepsTowardZero) {
  // The shift is applied to the magnitude of the difference. From 100 toward 0 the step is 100 >>
  // 4 = 6, giving 94; shifting -100 directly would step by 7. In the second case 17 >> 4 = 1 gives
  // -1, not -2.
  int32_t mean = 100;
  PYXO_iMeanEstimatorFix(0, 4, &mean);
  EXPECT_EQ(mean, 94);  // -100 >> 4 on the magnitude: 6
  mean = 0;
  PYXO_iMeanEstimatorFix(-17, 4, &mean);
  EXPECT_EQ(mean, -1);
}

// Magnitude spectra of random "speech": the near end holds the far end k blocks late.
TEST(DelayEstimator, FindsAFarEndKBlocksLater) {
  // The delays run from none to 250 blocks, inside the limit of 300 given at creation.
  for (int k : {0, 7, 33, 250}) {
    SCOPED_TRACE(k);
    Estimator e(65, 300);
    ASSERT_EQ(AecmaecInitDelayEstimator(e.e, 16000), 0);
    std::mt19937 rng(k + 1);
    std::uniform_int_distribution<int> d(0, 4000);
    std::deque<std::vector<uint16_t>> past;
    int delay = kBinaryNoDelay;
    int firstKnown = -1;
    for (int t = 0; t < 900; ++t) {
      std::vector<uint16_t> far(65);
      for (auto& v : far) v = static_cast<uint16_t>(d(rng));
      past.push_front(far);
      // The history must hold more than the largest delay, 250, or the late copy would be gone
      // before it is needed.
      if (past.size() > 400) past.pop_back();
      std::vector<uint16_t> near(65, 0);
      // Until k + 1 far blocks exist the near end is silent. For k = 7 the first copy appears at t
      // = 7, when past[7] is block 0.
      if (static_cast<int>(past.size()) > k) near = past[k];
      delay = AecmaecDelayEstimatorProcessFix(e.e, far.data(), near.data(), 65, 3, 3);
      if (firstKnown < 0 && delay != kBinaryNoDelay) firstKnown = t;
    }
    EXPECT_GE(firstKnown, 0);
    // Only the final answer has to be right; earlier answers may differ while the estimate
    // settles.
    EXPECT_EQ(delay, k);
  }
}

TEST(DelayEstimator, BinaryEstimatorWaitsAndIgnoresASilentFarEnd) {
  PYXO_BinaryDelayEstimator* b = PYXO_iCreateBinaryDelayEstimator(100, 0);
  ASSERT_NE(b, nullptr);
  PYXO_iInitBinaryDelayEstimator(b);
  EXPECT_EQ(PYXO_iProcessBinarySpectrum(b, 0, 0xFFFF), kBinaryNoDelay);
  std::mt19937 rng(5);
  std::deque<uint32_t> past;
  int delay = kBinaryNoDelay;
  for (int t = 0; t < 400; ++t) {
    const uint32_t far = rng();
    past.push_front(far);
    // The newest block is at the front, so past[12] is the far end of 12 blocks ago.
    const uint32_t near = past.size() > 12 ? past[12] : 0;
    delay = PYXO_iProcessBinarySpectrum(b, far, near);
  }
  ASSERT_EQ(delay, 12);
  // Once every stored far block is silent, nothing is updated and the answer stays.
  for (int t = 0; t < 100; ++t) PYXO_iProcessBinarySpectrum(b, 0, rng());
  delay = b->lastDelay;
  // There are 101 entries, one more than the 100 blocks given at creation. Copies are taken so
  // that the comparison below catches any change, not only one that alters the answer.
  std::vector<int32_t> means(b->meanBitCounts, b->meanBitCounts + 101);
  std::vector<float> histogram(b->histogram, b->histogram + 101);
  // The near end stays random while the far end is silent, so an update that did take place would
  // change the means.
  for (int t = 0; t < 150; ++t) EXPECT_EQ(PYXO_iProcessBinarySpectrum(b, 0, rng()), delay);
  EXPECT_EQ(std::vector<int32_t>(b->meanBitCounts, b->meanBitCounts + 101), means);
  EXPECT_EQ(std::vector<float>(b->histogram, b->histogram + 101), histogram);
  iRestBinaryDelayEstimator(b);
  // The reset value is 20 bits with 9 fractional bits: 20 << 9 = 10240.
  EXPECT_EQ(b->meanBitCounts[50], 20 << 9);
  EXPECT_EQ(b->minimumProbability, kMaxBitCountsQ9);
  PYXO_iFreeBinaryDelayEstimator(b);
}
