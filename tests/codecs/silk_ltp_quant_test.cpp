// SILK LTP quantisation and scale: the codebook search against an exhaustive search of weighted
// error plus rate computed here in floating point, the low-complexity early stop, saturation of the
// costs, the scale index from the threshold table, and the designed tables' own consistency.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "silk/pyxo_skp_silk_ltp_quant.h"
#include "silk/pyxo_skp_silk_tables.h"

namespace {

// A symmetric positive semi-definite 5 x 5 matrix (Q18) of the given scale.
std::vector<SKP_int32> RandomWeights(std::mt19937& g, double scale) {
  std::normal_distribution<double> nd(0, 1);
  double A[5][5], W[5][5];
  for (auto& r : A)
    for (double& v : r) v = nd(g);
  double maxv = 0;
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) {
      W[i][j] = 0;
      for (int k = 0; k < 5; k++) W[i][j] += A[i][k] * A[j][k];
      maxv = std::max(maxv, std::abs(W[i][j]));
    }
  std::vector<SKP_int32> out(25);
  for (int i = 0; i < 25; i++) out[i] = static_cast<SKP_int32>(std::lround(W[i / 5][i % 5] / maxv * scale));
  return out;
}

// Weighted error + rate (Q14) in floating point.
double Cost(const SKP_int16* in, const SKP_int32* W, const SKP_int16* cb, int cl_Q6, int mu_Q8) {
  double err = 0;
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) err += double(in[i] - cb[i]) * W[i * 5 + j] * double(in[j] - cb[j]);
  return err / 4294967296.0 + double(mu_Q8) * cl_Q6;
}

struct Exhaustive {
  int per = 0;
  int idx[4] = {};
  double sums[NB_LTP_CBKS] = {};
};

Exhaustive Search(const SKP_int16* B, const SKP_int32* W, int mu_Q8) {
  Exhaustive e;
  double best = INFINITY;
  for (int c = 0; c < NB_LTP_CBKS; c++) {
    int idx[4];
    double sum = 0;
    for (int s = 0; s < 4; s++) {
      double m = INFINITY;
      for (int k = 0; k < PYXO_SKP_Silk_LTP_vq_sizes[c]; k++) {
        const double v = Cost(B + 5 * s, W + 25 * s, PYXO_SKP_Silk_LTP_vq_ptrs_Q14[c] + 5 * k,
                              PYXO_SKP_Silk_LTP_gain_BITS_Q6_ptrs[c][k], mu_Q8);
        if (v < m) m = v, idx[s] = k;
      }
      sum += m;
    }
    e.sums[c] = sum;
    if (sum < best) {
      best = sum;
      e.per = c;
      for (int s = 0; s < 4; s++) e.idx[s] = idx[s];
    }
  }
  return e;
}

TEST(SilkLtpQuant, PicksTheMinimumOfWeightedErrorPlusRate) {
  std::mt19937 g(21);
  std::normal_distribution<double> tap(0, 3000);
  int exact = 0, trials = 0;
  // Weighting matrices from small (rate dominates) to the largest Q18 values.
  for (double scale : {2e4, 3e5, 4e6, 6e7, 2.1e9}) {
    for (int mu : {4, 8, 40}) {
      for (int t = 0; t < 40; t++) {
        SKP_int16 B[20];
        std::vector<SKP_int32> W;
        for (int s = 0; s < 4; s++) {
          const auto w = RandomWeights(g, scale);
          W.insert(W.end(), w.begin(), w.end());
          for (int i = 0; i < 5; i++)
            B[5 * s + i] = static_cast<SKP_int16>(
                std::lround(std::clamp((i == 2 ? 9000.0 : 0.0) + tap(g), -16000.0, 28000.0)));
        }
        const Exhaustive e = Search(B, W.data(), mu);
        SKP_int16 Bq[20];
        std::copy(B, B + 20, Bq);
        SKP_int idx[4], per = -1;
        PYXO_SKP_Silk_quant_LTP_gains_FIX(Bq, idx, &per, W.data(), mu, 0);
        ASSERT_GE(per, 0);
        ASSERT_LT(per, NB_LTP_CBKS);
        // The fixed-point sums truncate by at most a unit per term: the choice costs at most a few
        // Q14 units more than the exhaustive optimum.
        double chosen = 0;
        for (int s = 0; s < 4; s++) {
          ASSERT_GE(idx[s], 0);
          ASSERT_LT(idx[s], PYXO_SKP_Silk_LTP_vq_sizes[per]);
          const SKP_int16* v = PYXO_SKP_Silk_LTP_vq_ptrs_Q14[per] + 5 * idx[s];
          chosen +=
              Cost(B + 5 * s, W.data() + 25 * s, v, PYXO_SKP_Silk_LTP_gain_BITS_Q6_ptrs[per][idx[s]], mu);
          for (int i = 0; i < 5; i++) EXPECT_EQ(Bq[5 * s + i], v[i]);  // quantised taps replace the input
        }
        const double best = std::min(std::min(e.sums[0], e.sums[1]), e.sums[2]);
        EXPECT_LE(chosen, best + 16 + best * 1e-6) << scale << " " << mu << " " << t;
        exact += per == e.per && std::equal(idx, idx + 4, e.idx);
        trials++;
      }
    }
  }
  EXPECT_GE(exact, trials * 95 / 100);
}

TEST(SilkLtpQuant, VectorSearchSaturatesAndTiesGoToTheEarlier) {
  // Largest weights and taps as far from every vector as Q14 allows: errors pass 2^31 and must
  // neither wrap nor pick a vector by accident.
  SKP_int32 W[25] = {};
  for (int i = 0; i < 5; i++) W[6 * i] = SKP_int32_MAX;
  const SKP_int16 in[5] = {32767, -32768, 32767, -32768, 32767};
  SKP_int ind = -1;
  SKP_int32 rd = 0;
  PYXO_SKP_Silk_VQ_WMat_EC_FIX(&ind, &rd, in, W, PYXO_SKP_Silk_LTP_gain_vq_2_Q14,
                               PYXO_SKP_Silk_LTP_gain_BITS_Q6_2, 5, PYXO_SKP_Silk_LTP_vq_sizes[2]);
  EXPECT_EQ(rd, SKP_int32_MAX);
  EXPECT_EQ(ind, 0);
  // Four saturated subframes: the frame sums saturate too, stay below the start value, and the
  // first codebook wins the tie.
  SKP_int16 B[20];
  SKP_int32 WW[100];
  for (int s = 0; s < 4; s++) {
    std::copy(in, in + 5, B + 5 * s);
    std::copy(W, W + 25, WW + 25 * s);
  }
  SKP_int idx[4] = {-1, -1, -1, -1}, per = -1;
  PYXO_SKP_Silk_quant_LTP_gains_FIX(B, idx, &per, WW, 5, 0);
  EXPECT_EQ(per, 0);
  for (int s = 0; s < 4; s++) EXPECT_EQ(idx[s], 0);
  // A rank-one weighting of the largest values: each row of W d passes 2^47 before its shift.
  SKP_int32 W1[25];
  std::fill(W1, W1 + 25, SKP_int32_MAX);
  const SKP_int16 high[5] = {32767, 32767, 32767, 32767, 32767};
  PYXO_SKP_Silk_VQ_WMat_EC_FIX(&ind, &rd, high, W1, PYXO_SKP_Silk_LTP_gain_vq_1_Q14,
                               PYXO_SKP_Silk_LTP_gain_BITS_Q6_1, 5, PYXO_SKP_Silk_LTP_vq_sizes[1]);
  EXPECT_EQ(rd, SKP_int32_MAX);
  // Subframe costs below 2^31 whose frame sums pass it: each subframe keeps its own best vector,
  // every codebook's sum saturates (a wrapped sum would pick the last), and the first codebook
  // wins the tie.
  const SKP_int16 low[5] = {-16000, -16000, -16000, -16000, 14000};  // nearest to the last codebook
  for (int s = 0; s < 4; s++) std::copy(low, low + 5, B + 5 * s);
  for (int c = 0; c < NB_LTP_CBKS; c++) {
    double sum = 0;
    for (int k = 0; k < PYXO_SKP_Silk_LTP_vq_sizes[c]; k++) {
      const double v = Cost(low, W, PYXO_SKP_Silk_LTP_vq_ptrs_Q14[c] + 5 * k,
                            PYXO_SKP_Silk_LTP_gain_BITS_Q6_ptrs[c][k], 5);
      ASSERT_LT(v, 2147483647.0) << c << " " << k;
      if (k == 0 || v < sum) sum = v;
    }
    ASSERT_GT(4 * sum, 2147483647.0) << c;
  }
  int want = 0;
  for (int k = 1; k < PYXO_SKP_Silk_LTP_vq_sizes[0]; k++) {
    if (Cost(low, W, PYXO_SKP_Silk_LTP_gain_vq_0_Q14 + 5 * k, PYXO_SKP_Silk_LTP_gain_BITS_Q6_0[k], 5) <
        Cost(low, W, PYXO_SKP_Silk_LTP_gain_vq_0_Q14 + 5 * want, PYXO_SKP_Silk_LTP_gain_BITS_Q6_0[want], 5))
      want = k;
  }
  PYXO_SKP_Silk_quant_LTP_gains_FIX(B, idx, &per, WW, 5, 0);
  EXPECT_EQ(per, 0);
  for (int s = 0; s < 4; s++) EXPECT_EQ(idx[s], want);
  // Equal cost (zero weights, equal code lengths): the earlier vector.
  const SKP_int16 cb[15] = {1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0};
  const SKP_int16 cl[3] = {100, 100, 100};
  const SKP_int32 zero[25] = {};
  PYXO_SKP_Silk_VQ_WMat_EC_FIX(&ind, &rd, in, zero, cb, cl, 8, 3);
  EXPECT_EQ(ind, 0);
  EXPECT_EQ(rd, 800);
}

TEST(SilkLtpQuant, LowComplexityStopsAtTheFirstCodebookBelowTheAverage) {
  ASSERT_EQ(PYXO_SKP_Silk_LTP_gain_middle_avg_RD_Q14, 11010);
  // Taps equal to a vector of the last codebook under identity weights of growing scale: find a
  // scale where the first codebook's sum is below 11010 and yet not the best.
  const SKP_int16* target = PYXO_SKP_Silk_LTP_gain_vq_2_Q14 + 5 * (PYXO_SKP_Silk_LTP_vq_sizes[2] - 1);
  bool found = false;
  for (double scale = 1e3; scale < 1e9 && !found; scale *= 1.25) {
    SKP_int16 B[20];
    SKP_int32 W[100] = {};
    for (int s = 0; s < 4; s++) {
      std::copy(target, target + 5, B + 5 * s);
      for (int i = 0; i < 5; i++) W[25 * s + 6 * i] = static_cast<SKP_int32>(scale);
    }
    const Exhaustive e = Search(B, W, 5);
    if (!(e.sums[0] < 11010 - 64 && e.per != 0 && e.sums[0] > e.sums[e.per] + 64)) continue;
    found = true;
    SKP_int16 Bl[20], Bf[20];
    std::copy(B, B + 20, Bl);
    std::copy(B, B + 20, Bf);
    SKP_int il[4], ifull[4], pl = -1, pf = -1;
    PYXO_SKP_Silk_quant_LTP_gains_FIX(Bl, il, &pl, W, 5, 1);
    PYXO_SKP_Silk_quant_LTP_gains_FIX(Bf, ifull, &pf, W, 5, 0);
    EXPECT_EQ(pl, 0) << scale;
    EXPECT_EQ(pf, e.per) << scale;
  }
  EXPECT_TRUE(found);
  // Above the average, low complexity searches on and finds the same codebook as the full search.
  SKP_int16 B[20];
  SKP_int32 W[100] = {};
  for (int s = 0; s < 4; s++) {
    std::copy(target, target + 5, B + 5 * s);
    for (int i = 0; i < 5; i++) W[25 * s + 6 * i] = 1 << 28;
  }
  const Exhaustive e = Search(B, W, 5);
  ASSERT_GT(e.sums[0], 11010);
  SKP_int idx[4], per = -1;
  PYXO_SKP_Silk_quant_LTP_gains_FIX(B, idx, &per, W, 5, 1);
  EXPECT_EQ(per, e.per);
}

TEST(SilkLtpQuant, ScaleIndexFollowsTheThresholdTableOnAPacketsFirstFrameOnly) {
  const SKP_int16* T = PYXO_SKP_Silk_LTPScaleThresholds_Q15;
  for (int i = 1; i < LTP_SCALE_THRESHOLDS; i++) EXPECT_LT(T[i], T[i - 1]);  // more loss, earlier scaling
  EXPECT_EQ(PYXO_SKP_Silk_LTPScales_table_Q14[0], 16384);
  struct Packet {
    int loss, frames, r;  // r: the table row the index must use, after clamping
  } packets[] = {{0, 1, 0},   {0, 3, 2},    {4, 2, 5},  {9, 2, 10},
                 {10, 5, 10}, {100, 1, 10}, {-5, 1, 0}, {-50, 5, 0}};
  int seen[3] = {};
  for (const Packet& p : packets) {
    for (int gain = 0; gain <= 6000; gain += 5) {
      SKP_Silk_LTP_scale_state st;
      SKP_int index = -1, scale = -1;
      PYXO_SKP_Silk_LTP_scale_ctrl_FIX(&st, gain, p.loss, p.frames, 1, &index, &scale);
      // From a reset state the high-passed gain equals the gain.
      EXPECT_EQ(st.HPLTPredCodGain_Q7, gain);
      const int g = PYXO_SKP_Silk_sigm_Q15(((gain >> 1) + (gain >> 1) + 4) / 8 - 96);
      const int want = g > T[p.r] ? 2 : (g > T[std::min(p.r + 1, 10)] ? 1 : 0);
      ASSERT_EQ(index, want) << p.loss << " " << p.frames << " " << gain;
      EXPECT_EQ(scale, PYXO_SKP_Silk_LTPScales_table_Q14[want]);
      seen[want]++;
      // Any later frame of the packet: index 0.
      SKP_Silk_LTP_scale_state st2;
      PYXO_SKP_Silk_LTP_scale_ctrl_FIX(&st2, gain, p.loss, p.frames, 0, &index, &scale);
      EXPECT_EQ(index, 0);
      EXPECT_EQ(scale, 16384);
    }
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  // The high-passed gain keeps the rises and halves (rounded) each frame.
  SKP_Silk_LTP_scale_state st;
  SKP_int index, scale;
  const int gains[] = {1000, 1000, 1000, 400, 1600};
  const int hp[] = {1000, 500, 250, 125, 1200 + 63};
  for (int i = 0; i < 5; i++) {
    PYXO_SKP_Silk_LTP_scale_ctrl_FIX(&st, gains[i], 0, 1, 1, &index, &scale);
    EXPECT_EQ(st.HPLTPredCodGain_Q7, hp[i]) << i;
    EXPECT_EQ(st.prevLTPredCodGain_Q7, gains[i]);
  }
}

TEST(SilkLtpQuant, DesignedTablesAreConsistent) {
  // Every CDF runs from 0 to 65535 with no empty symbol; code lengths are the CDF's -log2 p (Q6);
  // decoding start indices lie inside their tables.
  auto checkCdf = [](const SKP_uint16* cdf, int n, const SKP_int16* bits, int offset) {
    EXPECT_EQ(cdf[0], 0);
    EXPECT_EQ(cdf[n], 65535);
    for (int i = 0; i < n; i++) {
      ASSERT_LT(cdf[i], cdf[i + 1]) << i;
      if (bits) {
        EXPECT_NEAR(bits[i], -std::log2((cdf[i + 1] - cdf[i]) / 65535.0) * 64, 1.0) << i;
      }
    }
    EXPECT_GE(offset, 0);
    EXPECT_LT(offset, n);
  };
  for (int c = 0; c < NB_LTP_CBKS; c++) {
    SCOPED_TRACE(c);
    const int n = PYXO_SKP_Silk_LTP_vq_sizes[c];
    EXPECT_GE(n, 2);
    if (c) {
      EXPECT_GT(n, PYXO_SKP_Silk_LTP_vq_sizes[c - 1]);
    }
    checkCdf(PYXO_SKP_Silk_LTP_gain_CDF_ptrs[c], n, PYXO_SKP_Silk_LTP_gain_BITS_Q6_ptrs[c],
             PYXO_SKP_Silk_LTP_gain_CDF_offsets[c]);
    // Taps inside the analysis's limits.
    for (int i = 0; i < 5 * n; i++) {
      EXPECT_GE(PYXO_SKP_Silk_LTP_vq_ptrs_Q14[c][i], -16000);
      EXPECT_LE(PYXO_SKP_Silk_LTP_vq_ptrs_Q14[c][i], 28000);
    }
  }
  checkCdf(PYXO_SKP_Silk_LTP_per_index_CDF, NB_LTP_CBKS, nullptr, PYXO_SKP_Silk_LTP_per_index_CDF_offset);
  checkCdf(PYXO_SKP_Silk_LTPscale_CDF, LTP_SCALE_LEVELS, nullptr, PYXO_SKP_Silk_LTPscale_offset);
  for (int i = 1; i < LTP_SCALE_LEVELS; i++)
    EXPECT_LT(PYXO_SKP_Silk_LTPScales_table_Q14[i], PYXO_SKP_Silk_LTPScales_table_Q14[i - 1]);
}

}  // namespace
