// SILK multi-stage NLSF quantiser on a small random codebook: with enough survivors the search finds
// the exhaustive optimum of weighted error plus rate, one survivor is the greedy search, the
// fluctuation penalty pulls towards the previous frame, and decoding keeps the minimum spacings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/silk/pyxo_skp_silk_nlsf_msvq.h"
#include "codecs/silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

constexpr int kOrder = 10;

struct TestCodebook {
  std::vector<std::vector<SKP_int16>> vectors;
  std::vector<std::vector<SKP_int16>> rates;
  std::vector<SKP_Silk_NLSF_CBS> stages;
  std::vector<SKP_int> ndelta = std::vector<SKP_int>(kOrder + 1, 200);
  SKP_Silk_NLSF_CB_struct cb{};

  explicit TestCodebook(const std::vector<int>& sizes) {
    std::mt19937 gen(4);
    for (size_t s = 0; s < sizes.size(); s++) {
      std::vector<SKP_int16> v(sizes[s] * kOrder), r(sizes[s]);
      for (int i = 0; i < sizes[s]; i++) {
        for (int m = 0; m < kOrder; m++) {
          // Stage 0 spreads evenly spaced sets, later stages refine by smaller steps.
          v[i * kOrder + m] = s == 0 ? static_cast<SKP_int16>(2600 * (m + 1) + int(gen() % 1200) - 600)
                                     : static_cast<SKP_int16>(int(gen() % (1200 >> s)) - (600 >> s));
        }
        r[i] = static_cast<SKP_int16>(40 + gen() % 120);
      }
      vectors.push_back(v);
      rates.push_back(r);
    }
    for (size_t s = 0; s < sizes.size(); s++)
      stages.push_back({sizes[s], vectors[s].data(), rates[s].data()});
    cb.nStages = static_cast<SKP_int32>(stages.size());
    cb.CBStages = stages.data();
    cb.NDeltaMin_Q15 = ndelta.data();
  }
};

std::vector<SKP_int> Target(std::mt19937& gen) {
  std::vector<SKP_int> x(kOrder);
  for (int m = 0; m < kOrder; m++) x[m] = 2600 * (m + 1) + int(gen() % 1400) - 700;
  return x;
}

// The quantiser's cost of an index path: weighted error of the final residual (Q20) plus mu x rate.
int64_t Cost(const TestCodebook& t, const std::vector<SKP_int>& x, const std::vector<SKP_int>& w,
             const std::vector<int>& path, int mu) {
  int64_t rate = 0, err = 0;
  std::vector<int64_t> res(x.begin(), x.end());
  for (size_t s = 0; s < path.size(); s++) {
    for (int m = 0; m < kOrder; m++) res[m] -= t.vectors[s][path[s] * kOrder + m];
    rate += t.rates[s][path[s]];
  }
  for (int m = 0; m < kOrder; m++) err += res[m] * res[m] * w[m];
  return std::min<int64_t>(err >> 16, INT32_MAX) + int64_t(mu) * rate;
}

TEST(SilkNlsfMsvq, EnoughSurvivorsFindTheExhaustiveOptimum) {
  const TestCodebook t({4, 4, 4});  // 16 survivors keep every path through the first two stages
  std::mt19937 gen(9);
  for (int trial = 0; trial < 50; trial++) {
    const auto x = Target(gen);
    std::vector<SKP_int> w(kOrder);
    PYXO_SKP_Silk_NLSF_VQ_weights_laroia(w.data(), x.data(), kOrder);
    const int mu = trial % 2 ? 20 : 2000;
    int64_t best = INT64_MAX;
    for (int a = 0; a < 4; a++)
      for (int b = 0; b < 4; b++)
        for (int c = 0; c < 4; c++) best = std::min(best, Cost(t, x, w, {a, b, c}, mu));
    std::vector<SKP_int> q = x, prev(kOrder, 0);
    SKP_int idx[3];
    ASSERT_EQ(
        PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(idx, q.data(), &t.cb, prev.data(), w.data(), mu, 0, 16, kOrder, 1),
        0);
    EXPECT_EQ(Cost(t, x, w, {idx[0], idx[1], idx[2]}, mu), best) << trial;
  }
}

TEST(SilkNlsfMsvq, OneSurvivorIsTheGreedySearch) {
  const TestCodebook t({8, 4, 4, 4});
  std::mt19937 gen(10);
  for (int trial = 0; trial < 30; trial++) {
    const auto x = Target(gen);
    std::vector<SKP_int> w(kOrder);
    PYXO_SKP_Silk_NLSF_VQ_weights_laroia(w.data(), x.data(), kOrder);
    std::vector<int> greedy;
    for (int s = 0; s < 4; s++) {
      int bestI = 0;
      int64_t bestC = INT64_MAX;
      for (int i = 0; i < t.stages[s].nVectors; i++) {
        auto path = greedy;
        path.push_back(i);
        const int64_t c = Cost(t, x, w, path, 300);
        if (c < bestC) bestC = c, bestI = i;
      }
      greedy.push_back(bestI);
    }
    std::vector<SKP_int> q = x, prev(kOrder, 0);
    SKP_int idx[4];
    ASSERT_EQ(
        PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(idx, q.data(), &t.cb, prev.data(), w.data(), 300, 0, 1, kOrder, 0),
        0);
    EXPECT_EQ(std::vector<int>(idx, idx + 4), greedy) << trial;
    // Decoding the indices gives the quantised vector, with the minimum spacings kept.
    std::vector<SKP_int> dec(kOrder);
    PYXO_SKP_Silk_NLSF_MSVQ_decode(dec.data(), &t.cb, idx, kOrder);
    EXPECT_EQ(dec, q);
    EXPECT_GE(dec[0], 200);
    for (int m = 1; m < kOrder; m++) EXPECT_GE(dec[m] - dec[m - 1], 200);
    EXPECT_LE(dec[kOrder - 1], 32768 - 200);
  }
}

TEST(SilkNlsfMsvq, FluctuationPenaltyPullsTowardsThePreviousFrame) {
  const TestCodebook t({8, 4, 4});
  std::mt19937 gen(11);
  int closer = 0, trials = 0;
  for (int trial = 0; trial < 40; trial++) {
    const auto x = Target(gen);
    std::vector<SKP_int> w(kOrder);
    PYXO_SKP_Silk_NLSF_VQ_weights_laroia(w.data(), x.data(), kOrder);
    const auto prev = Target(gen);
    std::vector<SKP_int> free = x, pulled = x;
    SKP_int i1[3], i2[3];
    PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(i1, free.data(), &t.cb, prev.data(), w.data(), 100, 0, 16, kOrder, 1);
    PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(i2, pulled.data(), &t.cb, prev.data(), w.data(), 100, 65536 * 4, 16,
                                       kOrder, 0);
    int64_t d1 = 0, d2 = 0;
    for (int m = 0; m < kOrder; m++) {
      d1 += int64_t(free[m] - prev[m]) * (free[m] - prev[m]) * w[m];
      d2 += int64_t(pulled[m] - prev[m]) * (pulled[m] - prev[m]) * w[m];
    }
    EXPECT_LE(d2, d1) << trial;
    closer += d2 < d1;
    trials++;
  }
  EXPECT_GT(closer, trials / 4);
}

TEST(SilkNlsfMsvq, RefusesCodebooksBeyondItsBuffersAndClampsStreamIndices) {
  TestCodebook t({4, 4});
  std::vector<SKP_int> x(kOrder, 1000), w(kOrder, 64), prev(kOrder, 0);
  SKP_int idx[2] = {-5, -5};
  t.stages[0].nVectors = NLSF_MSVQ_MAX_CB_SIZE + 1;
  EXPECT_EQ(
      PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(idx, x.data(), &t.cb, prev.data(), w.data(), 100, 0, 4, kOrder, 1),
      -1);
  EXPECT_EQ(idx[0], -5);
  t.stages[0].nVectors = 4;
  EXPECT_EQ(PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(idx, x.data(), &t.cb, prev.data(), w.data(), 100, 0, 4, 11, 1),
            -1);
  // An index outside a stage (from a damaged stream) decodes as the nearest valid one.
  const SKP_int wild[2] = {99, -3}, edge[2] = {3, 0};
  std::vector<SKP_int> a(kOrder), b(kOrder);
  PYXO_SKP_Silk_NLSF_MSVQ_decode(a.data(), &t.cb, wild, kOrder);
  PYXO_SKP_Silk_NLSF_MSVQ_decode(b.data(), &t.cb, edge, kOrder);
  EXPECT_EQ(a, b);
}

}  // namespace
