// SILK multi-stage NLSF quantiser on a small random codebook: with enough survivors the search finds
// the exhaustive optimum of weighted error plus rate, one survivor is the greedy search, the
// fluctuation penalty pulls towards the previous frame, and decoding keeps the minimum spacings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "silk/pyxo_skp_silk_nlsf_msvq.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

constexpr int kOrder = 10;

// Holds both the tables and the raw pointers into them, so an instance must stay where it was
// built: a copy's cb would still point at the stages and spacings of the original.
struct TestCodebook {
  std::vector<std::vector<SKP_int16>> vectors;
  std::vector<std::vector<SKP_int16>> rates;
  std::vector<SKP_Silk_NLSF_CBS> stages;
  // One spacing more than there are coefficients: the first is the floor for coefficient 0, the
  // last the distance kept below 32768, and those between separate neighbours.
  std::vector<SKP_int> ndelta = std::vector<SKP_int>(kOrder + 1, 200);
  SKP_Silk_NLSF_CB_struct cb{};

  explicit TestCodebook(const std::vector<int>& sizes) {
    std::mt19937 gen(4);
    for (size_t s = 0; s < sizes.size(); s++) {
      std::vector<SKP_int16> v(sizes[s] * kOrder), r(sizes[s]);
      for (int i = 0; i < sizes[s]; i++) {
        // Offsets span -600 to 599 in stage 0, -300 to 299 in stage 1, -150 to 149 in stage 2 and
        // -75 to 74 in stage 3. Stage 0 neighbours are thus at least 1401 apart, and after the
        // worst refinements (599 + 299 + 149) still 354, so any sum over four stages stays in
        // ascending order.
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
    // Taken only after the last push_back, because growth can move the array and leave cb with a
    // dangling pointer.
    cb.CBStages = stages.data();
    cb.NDeltaMin_Q15 = ndelta.data();
  }
};

// Deviates by -700 to 699 around the centres of stage 0, a little wider than that stage's own
// spread. Neighbours keep a gap of at least 1201, so the target is ascending too.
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
  // The path may be shorter than the codebook; the greedy test passes prefixes to price a search
  // stopped after any stage.
  for (size_t s = 0; s < path.size(); s++) {
    for (int m = 0; m < kOrder; m++) res[m] -= t.vectors[s][path[s] * kOrder + m];
    rate += t.rates[s][path[s]];
  }
  for (int m = 0; m < kOrder; m++) err += res[m] * res[m] * w[m];
  // The cap covers the error alone and the rate is added in 64 bits. A single residual of 256 at
  // weight 64 gives 65536 x 64 >> 16 = 64, while a rate of 50 at mu 20 adds 1000.
  return std::min<int64_t>(err >> 16, INT32_MAX) + int64_t(mu) * rate;
}

TEST(SilkNlsfMsvq, EnoughSurvivorsFindTheExhaustiveOptimum) {
  const TestCodebook t({4, 4, 4});  // 16 survivors keep every path through the first two stages
  std::mt19937 gen(9);
  for (int trial = 0; trial < 50; trial++) {
    const auto x = Target(gen);
    std::vector<SKP_int> w(kOrder);
    PYXO_SKP_Silk_NLSF_VQ_weights_laroia(w.data(), x.data(), kOrder);
    // Even trials weight the rate a hundred times more than odd ones, so the optimum has to hold
    // under both balances of error and rate.
    const int mu = trial % 2 ? 20 : 2000;
    int64_t best = INT64_MAX;
    for (int a = 0; a < 4; a++)
      for (int b = 0; b < 4; b++)
        for (int c = 0; c < 4; c++) best = std::min(best, Cost(t, x, w, {a, b, c}, mu));
    // q goes in as the target and comes back quantised, hence the copy: Cost still needs the
    // untouched x. The zero previous frame carries no weight, as the fluctuation factor passed
    // below is 0.
    std::vector<SKP_int> q = x, prev(kOrder, 0);
    SKP_int idx[3];
    ASSERT_EQ(
        PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(idx, q.data(), &t.cb, prev.data(), w.data(), mu, 0, 16, kOrder, 1),
        0);
    // Costs are compared, not indices, so another path with the same cost also passes.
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
        // Each candidate is priced with the stages chosen so far, and those are never
        // reconsidered. The mu of 300 must match the one given to the encoder below.
        const int64_t c = Cost(t, x, w, path, 300);
        // The strict comparison keeps the lowest index on a tie. This matters because the indices
        // themselves are compared with the encoder's.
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
    // Both runs start from the same target and previous frame; the first has a penalty weight of
    // 0, the second 4 x 65536.
    std::vector<SKP_int> free = x, pulled = x;
    SKP_int i1[3], i2[3];
    PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(i1, free.data(), &t.cb, prev.data(), w.data(), 100, 0, 16, kOrder, 1);
    PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(i2, pulled.data(), &t.cb, prev.data(), w.data(), 100, 65536 * 4, 16,
                                       kOrder, 0);
    int64_t d1 = 0, d2 = 0;
    for (int m = 0; m < kOrder; m++) {
      // The cast widens the first factor, so the square and its product with the weight are
      // computed in 64 bits.
      d1 += int64_t(free[m] - prev[m]) * (free[m] - prev[m]) * w[m];
      d2 += int64_t(pulled[m] - prev[m]) * (pulled[m] - prev[m]) * w[m];
    }
    EXPECT_LE(d2, d1) << trial;
    closer += d2 < d1;
    trials++;
  }
  // Equal distances are allowed in each trial, since both runs may pick the same path. Requiring
  // more than 10 of the 40 to be strictly closer makes the test fail if the penalty has no effect.
  EXPECT_GT(closer, trials / 4);
}

TEST(SilkNlsfMsvq, RefusesCodebooksBeyondItsBuffersAndClampsStreamIndices) {
  TestCodebook t({4, 4});
  std::vector<SKP_int> x(kOrder, 1000), w(kOrder, 64), prev(kOrder, 0);
  SKP_int idx[2] = {-5, -5};
  // The change reaches the encoder through cb, which points at this array. The tables still hold
  // four vectors, so the refusal must come before any search; the untouched -5 shows that no index
  // was written either.
  t.stages[0].nVectors = NLSF_MSVQ_MAX_CB_SIZE + 1;
  EXPECT_EQ(
      PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(idx, x.data(), &t.cb, prev.data(), w.data(), 100, 0, 4, kOrder, 1),
      -1);
  EXPECT_EQ(idx[0], -5);
  // Restored so that the oversized count cannot cause the next refusal, which is about order 11.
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

namespace {

TEST(SilkProcessNlsfs, RateWeightsFollowActivityAndSparseness) {
  struct Case {
    int sigtype, activity, sparseness, mu, fluc;
  };
  // Voiced: 66 + a 57148 / 2^16 - a and 6554 - 13 a + a 13120 / 2^16; unvoiced: 164 + a 31982 / 2^16
  // - a and 13107 - 26 b + b 26240 / 2^16 with b = a + sparseness.
  const Case cases[] = {{0, 0, 0, 66, 6554},   {0, 255, 0, 33, 3290}, {0, 128, 99, 49, 4915},
                        {1, 0, 0, 164, 13107}, {1, 255, 0, 33, 6579}, {1, 128, 100, 98, 7270},
                        {1, 255, 255, 33, 51}};
  // Fractions are truncated: unvoiced with activity 128 and sparseness 100 has b = 228 and gives
  // 13107 - 5928 + 91 = 7270. Voiced frames ignore sparseness, so the row with 99 still gives 6554
  // - 1664 + 25 = 4915.
  for (const auto& c : cases) {
    SKP_Silk_NLSF_frame f{};
    f.sigtype = c.sigtype;
    f.speech_activity_Q8 = c.activity;
    f.sparseness_Q8 = c.sparseness;
    int mu = 0, fluc = 0;
    PYXO_SKP_Silk_NLSF_rate_weights(&f, &mu, &fluc);
    EXPECT_EQ(mu, c.mu) << c.sigtype << " " << c.activity;
    EXPECT_EQ(fluc, c.fluc) << c.sigtype << " " << c.activity << " " << c.sparseness;
  }
}

TEST(SilkProcessNlsfs, HalvesComeFromTheQuantisedAndInterpolatedNlsfs) {
  const TestCodebook voiced({8, 4, 4}), unvoiced({4, 4});
  std::mt19937 gen(12);
  for (int interp = 0; interp <= 4; interp++) {
    const auto x = Target(gen), prev = Target(gen);
    SKP_Silk_NLSF_frame f{};
    // Even factors run as voiced with three stages, odd ones as unvoiced with two, so a mix-up of
    // the codebooks would show in the decoded vector.
    f.sigtype = interp % 2;
    f.speech_activity_Q8 = 200;
    f.NLSFInterpCoef_Q2 = interp;
    f.NLSF_MSVQ_Survivors = 4;
    f.LPC_order = kOrder;
    f.psNLSF_CB[0] = &voiced.cb;
    f.psNLSF_CB[1] = &unvoiced.cb;
    std::vector<SKP_int> q = x;
    SKP_int idx[3] = {-1, -1, -1};
    SKP_int16 pred[2][MAX_LPC_ORDER_NLSF];
    ASSERT_EQ(PYXO_SKP_Silk_process_NLSFs_FIX(&f, q.data(), prev.data(), idx, pred), 0);
    // The codebook of the signal type was used: the decoded indices give the quantised NLSFs.
    std::vector<SKP_int> dec(kOrder);
    PYXO_SKP_Silk_NLSF_MSVQ_decode(dec.data(), f.psNLSF_CB[f.sigtype], idx, kOrder);
    EXPECT_EQ(dec, q) << interp;
    SKP_int16 second[16], first[16];
    PYXO_SKP_Silk_NLSF2A_stable(second, q.data(), kOrder);
    std::vector<SKP_int> mid(kOrder);
    // Interpolates towards the quantised vector, not x, because a decoder has only the former. At
    // factor 4 the result is unused and both halves share one filter.
    PYXO_SKP_Silk_interpolate(mid.data(), prev.data(), q.data(), interp, kOrder);
    PYXO_SKP_Silk_NLSF2A_stable(first, interp < 4 ? mid.data() : q.data(), kOrder);
    EXPECT_EQ(std::vector<SKP_int16>(pred[1], pred[1] + kOrder),
              std::vector<SKP_int16>(second, second + kOrder));
    EXPECT_EQ(std::vector<SKP_int16>(pred[0], pred[0] + kOrder),
              std::vector<SKP_int16>(first, first + kOrder));
  }
  // Value initialisation leaves both codebook pointers null and the signal type 0, which selects
  // entry 0.
  SKP_Silk_NLSF_frame bad{};
  bad.LPC_order = kOrder;
  bad.NLSFInterpCoef_Q2 = 4;
  std::vector<SKP_int> q(kOrder, 1000), prev(kOrder, 0);
  SKP_int idx[3];
  SKP_int16 pred[2][MAX_LPC_ORDER_NLSF];
  EXPECT_EQ(PYXO_SKP_Silk_process_NLSFs_FIX(&bad, q.data(), prev.data(), idx, pred), -1);  // no codebook
  bad.psNLSF_CB[0] = &voiced.cb;
  // One past the 0 to 4 range that the loop above accepts.
  bad.NLSFInterpCoef_Q2 = 5;
  EXPECT_EQ(PYXO_SKP_Silk_process_NLSFs_FIX(&bad, q.data(), prev.data(), idx, pred), -1);
}

}  // namespace
