// pyxo_skp_silk_nlsf_msvq.cpp: multi-stage NLSF quantisation with survivors. Costs are in Q20:
// the Laroia-weighted squared error plus mu times the accumulated rate.
#include "silk/pyxo_skp_silk_nlsf_msvq.h"

#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

// Quantises a vector of line spectral frequencies as a sum of one codebook vector per stage. The
// encoder extends each surviving path by every vector of the next stage, keeps the cheapest
// results and at the end may favour the path closest to the previous frame. Its output is produced
// by the decoder from the chosen indices, so both sides agree on the values. The frame-level
// routine picks the codebook and rate weights, adjusts the error weights for interpolation, runs
// the encoder and then derives both halves' prediction coefficients.
constexpr SKP_int32 kMaxCost = 2147483647;
constexpr SKP_int32 kPruneBelow = 134217727;  // prune only while the best cost is meaningful
// About 0.1 in Q16, applied per allowed survivor.
constexpr SKP_int32 kPruneFraction_Q16 = 6554;

// These bounds are what the encoder's fixed-size local arrays rely on. The even order is also
// needed by the weight and coefficient routines.
bool Valid(const SKP_Silk_NLSF_CB_struct* cb, SKP_int order) {
  if (order < 2 || order > MAX_LPC_ORDER || (order & 1) || cb->nStages < 1 ||
      cb->nStages > NLSF_MSVQ_MAX_STAGES) {
    return false;
  }
  for (SKP_int s = 0; s < cb->nStages; s++) {
    if (cb->CBStages[s].nVectors < 1 || cb->CBStages[s].nVectors > NLSF_MSVQ_MAX_CB_SIZE) return false;
  }
  return true;
}

}  // namespace

// Fills an N by K table of costs, one row per input vector. The same weights serve all N rows.
void PYXO_SKP_Silk_NLSF_VQ_sum_error_FIX(SKP_int32* err_Q20, const SKP_int* in_Q15, const SKP_int* w_Q6,
                                         const SKP_int16* pCB_Q15, SKP_int N, SKP_int K, SKP_int LPC_order) {
  for (SKP_int n = 0; n < N; n++) {
    const SKP_int16* cb = pCB_Q15;
    for (SKP_int i = 0; i < K; i++) {
      SKP_int64 sum = 0;  // Q30 squares times Q6 weights, taken to Q20
      for (SKP_int m = 0; m < LPC_order; m++) {
        const SKP_int64 d = in_Q15[m] - cb[m];
        sum += d * d * w_Q6[m];
      }
      // Q30 times Q6 is Q36, so 16 bits go. A difference of 100 at weight 64 (1.0) contributes
      // 640000, which becomes 9.
      sum >>= 16;
      err_Q20[i] = sum > kMaxCost ? kMaxCost : static_cast<SKP_int32>(sum);
      cb += LPC_order;
    }
    err_Q20 += K;
    in_Q15 += LPC_order;
  }
}

void PYXO_SKP_Silk_NLSF_VQ_rate_distortion_FIX(SKP_int32* pRD_Q20, const SKP_Silk_NLSF_CBS* psNLSF_CBS,
                                               const SKP_int* in_Q15, const SKP_int* w_Q6,
                                               const SKP_int32* rate_acc_Q5, SKP_int mu_Q15, SKP_int N,
                                               SKP_int LPC_order) {
  PYXO_SKP_Silk_NLSF_VQ_sum_error_FIX(pRD_Q20, in_Q15, w_Q6, psNLSF_CBS->CB_NLSF_Q15, N, psNLSF_CBS->nVectors,
                                      LPC_order);
  for (SKP_int n = 0; n < N; n++) {
    for (SKP_int i = 0; i < psNLSF_CBS->nVectors; i++) {
      // mu in Q15 times a rate in Q5 is already Q20. The path's rate so far is included, and the
      // 64-bit sum keeps an already saturated error from wrapping.
      const SKP_int64 rd = SKP_int64(pRD_Q20[n * psNLSF_CBS->nVectors + i]) +
                           SKP_int64(mu_Q15) * (rate_acc_Q5[n] + psNLSF_CBS->Rates_Q5[i]);
      pRD_Q20[n * psNLSF_CBS->nVectors + i] = rd > kMaxCost ? kMaxCost : static_cast<SKP_int32>(rd);
    }
  }
}

// Adds up the chosen vectors and repairs the spacing once, after the last stage, since partial
// sums need not be ordered.
void PYXO_SKP_Silk_NLSF_MSVQ_decode(SKP_int* pNLSF_Q15, const SKP_Silk_NLSF_CB_struct* psNLSF_CB,
                                    const SKP_int* NLSFIndices, SKP_int LPC_order) {
  for (SKP_int m = 0; m < LPC_order; m++) pNLSF_Q15[m] = 0;
  for (SKP_int s = 0; s < psNLSF_CB->nStages; s++) {
    const SKP_Silk_NLSF_CBS& st = psNLSF_CB->CBStages[s];
    const SKP_int ix = SKP_LIMIT(NLSFIndices[s], 0, st.nVectors - 1);  // indices may come from a stream
    const SKP_int16* v = st.CB_NLSF_Q15 + ix * LPC_order;
    for (SKP_int m = 0; m < LPC_order; m++) pNLSF_Q15[m] += v[m];
  }
  PYXO_SKP_Silk_NLSF_stabilize(pNLSF_Q15, psNLSF_CB->NDeltaMin_Q15, LPC_order);
}

// pNLSF_Q15 is input and output: the unquantised values go in and the decoded ones come out.
// Returns -1 before writing anything if the codebook or order is out of bounds.
SKP_int PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(SKP_int* NLSFIndices, SKP_int* pNLSF_Q15,
                                           const SKP_Silk_NLSF_CB_struct* psNLSF_CB,
                                           const SKP_int* pNLSF_q_Q15_prev, const SKP_int* pW_Q6,
                                           SKP_int NLSF_mu_Q15, SKP_int NLSF_mu_fluc_red_Q16,
                                           SKP_int MaxNoSurvivors, SKP_int LPC_order,
                                           SKP_int deactivate_fluc_red) {
  if (!Valid(psNLSF_CB, LPC_order)) return -1;
  // Also protects the local arrays, which hold at most NLSF_MSVQ_MAX_SURVIVORS paths.
  MaxNoSurvivors = SKP_LIMIT(MaxNoSurvivors, 1, NLSF_MSVQ_MAX_SURVIVORS);
  NLSF_mu_Q15 = SKP_max(NLSF_mu_Q15, 1);

  // Paths: residual, accumulated rate and the indices so far; two generations.
  SKP_int res_Q15[2][NLSF_MSVQ_MAX_SURVIVORS * MAX_LPC_ORDER];
  SKP_int32 rate_acc_Q5[2][NLSF_MSVQ_MAX_SURVIVORS];
  SKP_int paths[2][NLSF_MSVQ_MAX_SURVIVORS * NLSF_MSVQ_MAX_STAGES];
  SKP_int32 pRD_Q20[NLSF_MSVQ_MAX_SURVIVORS * NLSF_MSVQ_MAX_CB_SIZE];
  SKP_int pRD_ix[NLSF_MSVQ_MAX_SURVIVORS];
  // Selects the generation being read. Several survivors can share a parent, so writing into the
  // same generation would destroy data still to be read.
  SKP_int cur = 0;
  memcpy(res_Q15[cur], pNLSF_Q15, static_cast<size_t>(LPC_order) * sizeof(SKP_int));
  rate_acc_Q5[cur][0] = 0;
  SKP_int prevSurvivors = 1;
  SKP_int nSurvivors = 1;
  for (SKP_int s = 0; s < psNLSF_CB->nStages; s++) {
    const SKP_Silk_NLSF_CBS& st = psNLSF_CB->CBStages[s];
    const SKP_int candidates = prevSurvivors * st.nVectors;
    nSurvivors = SKP_min(MaxNoSurvivors, candidates);
    // Every path against every vector of the stage: the weights are those of the input vector.
    for (SKP_int p = 0; p < prevSurvivors; p++) {
      // Each path gets its own row of nVectors costs, which lets the flat index be split back into
      // path and vector after the sort.
      PYXO_SKP_Silk_NLSF_VQ_rate_distortion_FIX(pRD_Q20 + p * st.nVectors, &st, res_Q15[cur] + p * LPC_order,
                                                pW_Q6, &rate_acc_Q5[cur][p], NLSF_mu_Q15, 1, LPC_order);
    }
    // From here pRD_Q20[k] is read as the cost of survivor k and pRD_ix[k] as its position before
    // sorting.
    PYXO_SKP_Silk_insertion_sort_increasing(pRD_Q20, pRD_ix, candidates, nSurvivors);
    // Drop clearly worse paths from the end while more than half the survivors remain.
    if (pRD_Q20[0] < kPruneBelow) {
      // With 16 allowed survivors and a best cost of 1000, the limit is 1000 + 1600 = 2600. The
      // best path itself stays, as the limit is not below its own cost.
      const SKP_int64 limit =
          SKP_int64(pRD_Q20[0]) + ((SKP_int64(MaxNoSurvivors) * pRD_Q20[0] * kPruneFraction_Q16) >> 16);
      while (nSurvivors > (MaxNoSurvivors >> 1) && pRD_Q20[nSurvivors - 1] > limit) nSurvivors--;
    }
    const SKP_int nxt = cur ^ 1;
    for (SKP_int k = 0; k < nSurvivors; k++) {
      // With 16 vectors, index 37 is parent 2 and vector 5.
      const SKP_int parent = pRD_ix[k] / st.nVectors;
      const SKP_int vec = pRD_ix[k] - parent * st.nVectors;
      const SKP_int16* cb = st.CB_NLSF_Q15 + vec * LPC_order;
      for (SKP_int m = 0; m < LPC_order; m++) {
        // The residual holds the whole remaining error, so the next stage's cost replaces the
        // error part instead of adding to it. Rates, in contrast, must be accumulated.
        res_Q15[nxt][k * LPC_order + m] = res_Q15[cur][parent * LPC_order + m] - cb[m];
      }
      rate_acc_Q5[nxt][k] = rate_acc_Q5[cur][parent] + st.Rates_Q5[vec];
      // Copies the s indices chosen before this stage; at stage 0 that is nothing, so the unset
      // array is not read.
      memcpy(&paths[nxt][k * NLSF_MSVQ_MAX_STAGES], &paths[cur][parent * NLSF_MSVQ_MAX_STAGES],
             static_cast<size_t>(s) * sizeof(SKP_int));
      paths[nxt][k * NLSF_MSVQ_MAX_STAGES + s] = vec;
    }
    cur = nxt;
    prevSurvivors = nSurvivors;
  }

  // The sort put the cheapest path first, so index 0 is the answer when the fluctuation step is
  // skipped. In that case the previous frame's values are not read.
  SKP_int bestIndex = 0;
  if (!deactivate_fluc_red) {
    // Prefer the path whose decoded NLSFs move least from the previous frame's.
    SKP_int64 bestRateDist = SKP_int64(1) << 62;
    for (SKP_int k = 0; k < nSurvivors; k++) {
      SKP_int dec[MAX_LPC_ORDER];
      // Decoded in full, including the spacing repair, so the comparison uses the values that
      // would really result.
      PYXO_SKP_Silk_NLSF_MSVQ_decode(dec, psNLSF_CB, &paths[cur][k * NLSF_MSVQ_MAX_STAGES], LPC_order);
      SKP_int64 wsse = 0;
      for (SKP_int m = 0; m < LPC_order; m++) {
        const SKP_int64 d = dec[m] - pNLSF_q_Q15_prev[m];
        wsse += (d * d * pW_Q6[m]) >> 16;
      }
      // The distance is capped before the multiply to keep the product within 64 bits. A distance
      // of 10000 with weight 6554 adds 1000.
      const SKP_int64 penalty = ((wsse > kMaxCost ? kMaxCost : wsse) * NLSF_mu_fluc_red_Q16) >> 16;
      SKP_int64 total = SKP_int64(pRD_Q20[k]) + penalty;
      if (total > kMaxCost) total = kMaxCost;
      // Strictly less, so ties go to the path with the lower rate-distortion rank.
      if (total < bestRateDist) {
        bestRateDist = total;
        bestIndex = k;
      }
    }
  }
  memcpy(NLSFIndices, &paths[cur][bestIndex * NLSF_MSVQ_MAX_STAGES],
         static_cast<size_t>(psNLSF_CB->nStages) * sizeof(SKP_int));
  // Replaces the input with the decoded values, which the caller then uses for the coefficients.
  PYXO_SKP_Silk_NLSF_MSVQ_decode(pNLSF_Q15, psNLSF_CB, NLSFIndices, LPC_order);
  return 0;
}

// Both weights fall as speech activity rises, so active speech gets more accuracy for its bits.
// Sparseness counts for the fluctuation weight of unvoiced frames.
void PYXO_SKP_Silk_NLSF_rate_weights(const SKP_Silk_NLSF_frame* frame, SKP_int* mu_Q15, SKP_int* fluc_Q16) {
  const SKP_int32 a = SKP_LIMIT(frame->speech_activity_Q8, 0, 255);
  SKP_int32 mu, fluc;
  if (frame->sigtype == 0) {  // voiced
    // Multiplying by 57148 / 65536 and subtracting a amounts to about -0.128 a: activity 0 gives
    // 66 and 255 gives 66 + 222 - 255 = 33.
    mu = 66 + ((a * 57148) >> 16) - a;
    fluc = 6554 - 13 * a + ((a * 13120) >> 16);
  } else {
    const SKP_int32 b = a + SKP_LIMIT(frame->sparseness_Q8, 0, 255);
    mu = 164 + ((a * 31982) >> 16) - a;
    // b reaches 510, where the result is 13107 - 13260 + 204 = 51, still positive.
    fluc = 13107 - 26 * b + ((b * 26240) >> 16);
  }
  *mu_Q15 = SKP_max(mu, 1);
  *fluc_Q16 = fluc;
}

// Returns -1 before writing if the codebook, order or interpolation factor is unusable. On success
// pNLSF_Q15 holds quantised values, and PredCoef_Q12 has the first half's filter in row 0 and the
// second half's in row 1.
SKP_int PYXO_SKP_Silk_process_NLSFs_FIX(const SKP_Silk_NLSF_frame* frame, SKP_int* pNLSF_Q15,
                                        const SKP_int* prev_NLSFq_Q15, SKP_int* NLSFIndices,
                                        SKP_int16 PredCoef_Q12[2][MAX_LPC_ORDER_NLSF]) {
  const SKP_int order = frame->LPC_order;
  const SKP_int type = frame->sigtype == 0 ? 0 : 1;
  const SKP_Silk_NLSF_CB_struct* cb = frame->psNLSF_CB[type];
  const SKP_int interp = frame->NLSFInterpCoef_Q2;
  if (cb == nullptr || !Valid(cb, order) || interp < 0 || interp > 4) return -1;
  SKP_int mu_Q15, fluc_Q16;
  PYXO_SKP_Silk_NLSF_rate_weights(frame, &mu_Q15, &fluc_Q16);

  SKP_int W_Q6[MAX_LPC_ORDER_NLSF];
  // Must run before the encoder, which overwrites pNLSF_Q15.
  PYXO_SKP_Silk_NLSF_VQ_weights_laroia(W_Q6, pNLSF_Q15, order);
  SKP_int NLSF0_Q15[MAX_LPC_ORDER_NLSF];
  if (interp < 4) {
    // The first half's NLSFs count too, the more the closer they are to this frame's.
    SKP_int W0_Q6[MAX_LPC_ORDER_NLSF];
    PYXO_SKP_Silk_interpolate(NLSF0_Q15, prev_NLSFq_Q15, pNLSF_Q15, interp, order);
    PYXO_SKP_Silk_NLSF_VQ_weights_laroia(W0_Q6, NLSF0_Q15, order);
    // (interp / 4) squared in Q15 is interp squared times 2^11: interp 2 gives 8192, or 0.25. The
    // shift by 16 below halves it again, so the first half's weights enter at one eighth next to
    // half of this frame's own.
    const SKP_int32 i_sqr_Q15 = SKP_LSHIFT(interp * interp, 11);
    for (SKP_int i = 0; i < order; i++) W_Q6[i] = (W_Q6[i] >> 1) + ((W0_Q6[i] * i_sqr_Q15) >> 16);
  }
  // The result can be ignored, because the encoder repeats the codebook check that already passed
  // above.
  PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(NLSFIndices, pNLSF_Q15, cb, prev_NLSFq_Q15, W_Q6, mu_Q15, fluc_Q16,
                                     frame->NLSF_MSVQ_Survivors, order, frame->first_frame_after_reset);
  PYXO_SKP_Silk_NLSF2A_stable(PredCoef_Q12[1], pNLSF_Q15, order);
  if (interp < 4) {
    // Interpolated again, now from the quantised values; the earlier result came from unquantised
    // input and served the weights alone.
    PYXO_SKP_Silk_interpolate(NLSF0_Q15, prev_NLSFq_Q15, pNLSF_Q15, interp, order);
    PYXO_SKP_Silk_NLSF2A_stable(PredCoef_Q12[0], NLSF0_Q15, order);
  } else {
    // A factor of 4 means no interpolation, so both halves use the same filter.
    memcpy(PredCoef_Q12[0], PredCoef_Q12[1], static_cast<size_t>(order) * sizeof(SKP_int16));
  }
  return 0;
}
