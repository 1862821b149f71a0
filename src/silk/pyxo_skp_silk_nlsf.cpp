// pyxo_skp_silk_nlsf.cpp: normalised line spectral frequencies (Q15, 0..32767 for 0..pi): from
// prediction coefficients by root search on the cosine grid, back by polynomial convolution, the
// stable variant, minimum-spacing stabilisation, Laroia weights and interpolation.
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

// Converts prediction coefficients to line spectral frequencies and back, and prepares frequency
// vectors for quantisation. The forward path splits the filter into two half-order polynomials and
// follows their alternating sign changes along the cosine table. The reverse path rebuilds both
// polynomials from every second frequency and mixes them, with a variant that widens bandwidth
// until a stability test passes. Spacing repair, weighting and interpolation work directly on the
// frequencies. The conversions need an even order within the array limit and otherwise return
// without writing.
constexpr int kBinDivSteps = 2;
// Both polynomials are held in Q16, so their leading coefficient is 65536.
constexpr int kQPoly = 16;
constexpr int kMaxIterations = 50;

// From sums of cos(n f) to powers of 2 cos(f).
void TransPoly(SKP_int32* p, SKP_int dd) {
  // Works in place with 2 cos(nf) = 2 cos(f) 2 cos((n-1)f) - 2 cos((n-2)f). For dd = 2 the single
  // step is p[0] -= 2 p[2], since 2 cos(2f) is (2 cos f)^2 - 2.
  for (SKP_int k = 2; k <= dd; k++) {
    for (SKP_int n = dd; n > k; n--) p[n - 2] = SKP_SUB32(p[n - 2], p[n]);
    p[k - 2] = SKP_SUB32(p[k - 2], SKP_LSHIFT(p[k], 1));
  }
}

SKP_int32 EvalPoly(const SKP_int32* p, SKP_int32 x, SKP_int dd) {
  // Horner evaluation from the highest power. The grid value goes from Q12 to Q16 so that each Q16
  // product keeps the polynomial's scale.
  SKP_int32 y32 = p[dd];
  const SKP_int32 x_Q16 = SKP_LSHIFT(x, 4);
  for (SKP_int n = dd - 1; n >= 0; n--) y32 = SKP_SMLAWW(p[n], y32, x_Q16);
  return y32;
}

// Even and odd polynomials of the filter, with the roots at z = -1 (P) and z = 1 (Q) divided out.
void Init(const SKP_int32* a_Q16, SKP_int32* P, SKP_int32* Q, SKP_int dd) {
  // For order 2 the result is P = {-a0 - a1 - 1, 1} and Q = {1 - a0 + a1, 1} with 1 standing for
  // 65536, so the roots in 2 cos(f) are a0 + a1 + 1 and a0 - a1 - 1.
  P[dd] = SKP_LSHIFT(1, kQPoly);
  Q[dd] = SKP_LSHIFT(1, kQPoly);
  for (SKP_int k = 0; k < dd; k++) {
    P[k] = SKP_SUB32(-a_Q16[dd - k - 1], a_Q16[dd + k]);
    Q[k] = SKP_ADD32(-a_Q16[dd - k - 1], a_Q16[dd + k]);
  }
  // The division runs from the top coefficient down, as each step needs the already divided P[k]
  // and Q[k].
  for (SKP_int k = dd; k > 0; k--) {
    P[k - 1] = SKP_SUB32(P[k - 1], P[k]);
    Q[k - 1] = SKP_ADD32(Q[k - 1], Q[k]);
  }
  TransPoly(P, dd);
  TransPoly(Q, dd);
}

// Multiplies out factors 1 - c z^-1 + z^-2, where c is every second entry of cLSF. The product is
// symmetric, so dd + 1 coefficients are enough.
void FindPoly(SKP_int32* out, const SKP_int32* cLSF, SKP_int dd) {
  out[0] = SKP_LSHIFT(1, 20);
  out[1] = -cLSF[0];
  for (SKP_int k = 1; k < dd; k++) {
    const SKP_int32 ftmp = cLSF[2 * k];
    // The new middle coefficient takes out[k - 1] twice because its mirror image is equal. It must
    // be computed before the loop below changes out[k].
    out[k + 1] = SKP_SUB32(SKP_LSHIFT(out[k - 1], 1),
                           static_cast<SKP_int32>(SKP_RSHIFT_ROUND64(SKP_SMULL(ftmp, out[k]), 20)));
    // Descends so that out[n - 1] and out[n - 2] still hold the values from before this factor.
    for (SKP_int n = k; n > 1; n--)
      out[n] = SKP_ADD32(
          out[n],
          SKP_SUB32(out[n - 2], static_cast<SKP_int32>(SKP_RSHIFT_ROUND64(SKP_SMULL(ftmp, out[n - 1]), 20))));
    out[1] = SKP_SUB32(out[1], ftmp);
  }
}

}  // namespace

// Finds d roots in rising order. a_Q16 is changed in place whenever a bandwidth expansion is
// needed, so callers must not count on it keeping its values.
void PYXO_SKP_Silk_A2NLSF(SKP_int* NLSF, SKP_int32* a_Q16, SKP_int d) {
  SKP_int32 P[SKP_Silk_MAX_ORDER_LPC / 2 + 1], Q[SKP_Silk_MAX_ORDER_LPC / 2 + 1];
  SKP_int32* PQ[2] = {P, Q};
  if (d <= 0 || d > SKP_Silk_MAX_ORDER_LPC || (d & 1)) return;
  const SKP_int dd = d >> 1;
  Init(a_Q16, P, Q, dd);
  // Roots alternate between P and Q along the grid from 0 to pi.
  SKP_int32* p = P;
  SKP_int32 xlo = PYXO_SKP_Silk_LSFCosTab_FIX_Q12[0];
  SKP_int32 ylo = EvalPoly(p, xlo, dd);
  SKP_int root_ix = 0;
  // A negative P at frequency 0 means its first crossing lies at or before the grid's start. That
  // root is recorded as 0 and the search goes on with Q.
  if (ylo < 0) {
    NLSF[0] = 0;
    p = Q;
    ylo = EvalPoly(p, xlo, dd);
    root_ix = 1;
  }
  SKP_int k = 1;
  SKP_int i = 0;  // bandwidth expansions applied
  while (true) {
    SKP_int32 xhi = PYXO_SKP_Silk_LSFCosTab_FIX_Q12[k];
    SKP_int32 yhi = EvalPoly(p, xhi, dd);
    // A value of exactly zero counts as a crossing from either side, so a root on a grid point is
    // not missed.
    if ((ylo <= 0 && yhi >= 0) || (ylo >= 0 && yhi <= 0)) {
      // Two halvings, then linear interpolation.
      SKP_int ffrac = -256;
      // The interval from k - 1 to k spans 256 units. Keeping the upper half adds 128, then 64,
      // which leaves a quarter of 64 units for the interpolation.
      for (SKP_int m = 0; m < kBinDivSteps; m++) {
        const SKP_int32 xmid = SKP_RSHIFT_ROUND(xlo + xhi, 1);
        const SKP_int32 ymid = EvalPoly(p, xmid, dd);
        if ((ylo <= 0 && ymid >= 0) || (ylo >= 0 && ymid <= 0)) {
          xhi = xmid;
          yhi = ymid;
        } else {
          xlo = xmid;
          ylo = ymid;
          ffrac = ffrac + (128 >> m);
        }
      }
      // For small values the numerator is shifted up to keep precision; for large ones the divisor
      // is shifted down instead, so nothing overflows. Example: k = 10, ffrac = -128, ylo = 300,
      // yhi = -100 gives (19200 + 200) / 400 = 48, hence 2560 - 80 = 2480.
      if (SKP_ABS(ylo) < 65536) {
        const SKP_int32 den = SKP_SUB32(ylo, yhi);
        const SKP_int32 nom = SKP_LSHIFT(ylo, 8 - kBinDivSteps) + (den >> 1);
        // den is zero when both ends are zero; the left edge of the quarter is then the answer.
        if (den != 0) ffrac += nom / den;
      } else {
        // |ylo - yhi| >= |ylo| >= 65536: no division by zero.
        ffrac += ylo / (SKP_SUB32(ylo, yhi) >> (8 - kBinDivSteps));
      }
      // The limit matters at the end of the grid, where 128 << 8 would be 32768.
      NLSF[root_ix] = SKP_LIMIT(SKP_LSHIFT(k, 8) + ffrac, 0, SKP_int16_MAX);
      root_ix++;
      if (root_ix >= d) break;
      p = PQ[root_ix & 1];
      // Goes back to the left edge of the same interval without advancing k, because the other
      // polynomial may have its root there too.
      xlo = PYXO_SKP_Silk_LSFCosTab_FIX_Q12[k - 1];
      // The sign is set from the root count rather than evaluated: each polynomial flips sign at
      // each of its own roots, so the pattern over root_ix is +, +, -, - and repeats.
      ylo = SKP_LSHIFT(1 - (root_ix & 2), 12);
    } else {
      k++;
      xlo = xhi;
      ylo = yhi;
      if (k > LSF_COS_TAB_SZ_FIX) {
        i++;
        if (i > kMaxIterations) {
          // No convergence: a white spectrum.
          NLSF[0] = (1 << 15) / (d + 1);
          // Evenly spaced values: for d = 10 the step is 32768 / 11 = 2978 and the last entry is
          // 29780.
          for (k = 1; k < d; k++) NLSF[k] = SKP_SMULBB(k + 1, NLSF[0]);
          return;
        }
        // Not all roots found: expand the bandwidth a little more and start over.
        PYXO_SKP_Silk_bwexpander_32(a_Q16, d, 65536 - SKP_SMULBB(10 + i, i));
        // The polynomials must be rebuilt from the expanded coefficients, and the roots found so
        // far are dropped. Expansions accumulate in a_Q16, with factors from 65525 at i = 1 down
        // to 62536 at i = 50.
        Init(a_Q16, P, Q, dd);
        p = P;
        xlo = PYXO_SKP_Silk_LSFCosTab_FIX_Q12[0];
        ylo = EvalPoly(p, xlo, dd);
        if (ylo < 0) {
          NLSF[0] = 0;
          p = Q;
          ylo = EvalPoly(p, xlo, dd);
          root_ix = 1;
        } else {
          root_ix = 0;
        }
        k = 1;
      }
    }
  }
}

void PYXO_SKP_Silk_NLSF2A(SKP_int16* a, const SKP_int* NLSF, SKP_int d) {
  SKP_int32 cos_LSF_Q20[SKP_Silk_MAX_ORDER_LPC];
  SKP_int32 P[SKP_Silk_MAX_ORDER_LPC / 2 + 1], Q[SKP_Silk_MAX_ORDER_LPC / 2 + 1];
  SKP_int32 a_int32[SKP_Silk_MAX_ORDER_LPC];
  if (d <= 0 || d > SKP_Silk_MAX_ORDER_LPC || (d & 1)) return;
  // 2 cos(NLSF) by linear interpolation on the grid.
  for (SKP_int k = 0; k < d; k++) {
    // Limits f_int to 127, so the f_int + 1 lookup below stays within the grid.
    const SKP_int32 nlsf = SKP_LIMIT(NLSF[k], 0, 32767);
    // The top 7 bits pick the grid interval and the low 8 the position in it: 2480 gives interval
    // 9 and fraction 176.
    const SKP_int32 f_int = nlsf >> (15 - 7);
    const SKP_int32 f_frac = nlsf - SKP_LSHIFT(f_int, 15 - 7);
    const SKP_int32 cos_val = PYXO_SKP_Silk_LSFCosTab_FIX_Q12[f_int];
    const SKP_int32 delta = PYXO_SKP_Silk_LSFCosTab_FIX_Q12[f_int + 1] - cos_val;
    cos_LSF_Q20[k] = SKP_LSHIFT(cos_val, 8) + delta * f_frac;
  }
  const SKP_int dd = d >> 1;
  // Even entries build P and odd entries Q, matching the alternation of the root search.
  FindPoly(P, &cos_LSF_Q20[0], dd);
  FindPoly(Q, &cos_LSF_Q20[1], dd);
  for (SKP_int k = 0; k < dd; k++) {
    // Multiplies the roots at z = -1 and z = 1 back in, undoing the division in Init.
    const SKP_int32 Ptmp = SKP_ADD32(P[k + 1], P[k]);
    const SKP_int32 Qtmp = SKP_SUB32(Q[k + 1], Q[k]);
    // Half the sum of two Q20 values is the sum read as Q21, so a shift by 9 gives Q12. The minus
    // sign turns filter coefficients into prediction coefficients.
    a_int32[k] = -SKP_RSHIFT_ROUND(SKP_ADD32(Ptmp, Qtmp), 9);
    a_int32[d - k - 1] = SKP_RSHIFT_ROUND(SKP_SUB32(Qtmp, Ptmp), 9);
  }
  // Keep every coefficient inside 16 bits by bandwidth expansion, at most ten times.
  SKP_int i = 0;
  for (; i < 10; i++) {
    SKP_int32 maxabs = 0, idx = 0;
    for (SKP_int k = 0; k < d; k++) {
      const SKP_int32 absval = SKP_ABS(a_int32[k]);
      if (absval > maxabs) {
        maxabs = absval;
        idx = k;
      }
    }
    if (maxabs <= SKP_int16_MAX) break;
    maxabs = SKP_min(maxabs, 98369);  // (2^31 - 1) / (65470 >> 2) + 32767
    // The factor shrinks with the excess and is milder for a later peak, because the chirp
    // compounds with the index. For a peak of 40000 at index 0 it is 65470 - 118382511 / 10000 =
    // 53632, which brings the peak to about 32734.
    const SKP_int32 sc_Q16 =
        65470 - (((65470 >> 2) * (maxabs - SKP_int16_MAX)) / ((maxabs * (idx + 1)) >> 2));
    PYXO_SKP_Silk_bwexpander_32(a_int32, d, sc_Q16);
  }
  if (i == 10)
    for (SKP_int k = 0; k < d; k++) a_int32[k] = SKP_SAT16(a_int32[k]);
  for (SKP_int k = 0; k < d; k++) a[k] = static_cast<SKP_int16>(a_int32[k]);
}

void PYXO_SKP_Silk_NLSF2A_stable(SKP_int16* pAR_Q12, const SKP_int* pNLSF, SKP_int LPC_order) {
  PYXO_SKP_Silk_NLSF2A(pAR_Q12, pNLSF, LPC_order);
  // Chirp 65536 - i (i + 10): the first pass changes nothing.
  SKP_int i = 0;
  for (; i < MAX_LPC_STABILIZE_ITERATIONS; i++) {
    SKP_int32 invGain_Q30;
    // A result of 1 is taken as unstable; any other value ends the loop with the coefficients as
    // they are. If no pass succeeds, they all become zero, which predicts nothing.
    if (PYXO_SKP_Silk_LPC_inverse_pred_gain(&invGain_Q30, pAR_Q12, LPC_order) != 1) break;
    PYXO_SKP_Silk_bwexpander(pAR_Q12, LPC_order, 65536 - SKP_SMULBB(10 + i, i));
  }
  if (i == MAX_LPC_STABILIZE_ITERATIONS)
    for (SKP_int k = 0; k < LPC_order; k++) pAR_Q12[k] = 0;
}

// Needs L + 1 spacings: one below the first value, one between each pair and one above the last.
// Each loop repairs the single worst violation, and input that already fits returns unchanged.
void PYXO_SKP_Silk_NLSF_stabilize(SKP_int* NLSF_Q15, const SKP_int* NDeltaMin_Q15, SKP_int L) {
  constexpr int kMaxLoops = 20;
  if (L <= 0) return;
  SKP_int loops = 0;
  for (; loops < kMaxLoops; loops++) {
    // The smallest distance, to the lower limit, between neighbours or to the upper limit.
    SKP_int32 min_diff_Q15 = NLSF_Q15[0] - NDeltaMin_Q15[0];
    SKP_int I = 0;
    for (SKP_int i = 1; i <= L - 1; i++) {
      const SKP_int32 diff = NLSF_Q15[i] - (NLSF_Q15[i - 1] + NDeltaMin_Q15[i]);
      if (diff < min_diff_Q15) {
        min_diff_Q15 = diff;
        I = i;
      }
    }
    const SKP_int32 last = (1 << 15) - (NLSF_Q15[L - 1] + NDeltaMin_Q15[L]);
    if (last < min_diff_Q15) {
      min_diff_Q15 = last;
      I = L;
    }
    if (min_diff_Q15 >= 0) return;
    if (I == 0) {
      NLSF_Q15[0] = NDeltaMin_Q15[0];
    } else if (I == L) {
      NLSF_Q15[L - 1] = (1 << 15) - NDeltaMin_Q15[L];
    } else {
      // Move the pair apart around its centre, kept where both fit.
      SKP_int32 min_center_Q15 = 0;
      // The centre must leave room for all spacings below the pair, and the mirrored sum does the
      // same above it.
      for (SKP_int k = 0; k < I; k++) min_center_Q15 += NDeltaMin_Q15[k];
      min_center_Q15 += NDeltaMin_Q15[I] >> 1;
      SKP_int32 max_center_Q15 = 1 << 15;
      for (SKP_int k = L; k > I; k--) max_center_Q15 -= NDeltaMin_Q15[k];
      max_center_Q15 -= NDeltaMin_Q15[I] - (NDeltaMin_Q15[I] >> 1);
      const SKP_int32 center =
          SKP_LIMIT(SKP_RSHIFT_ROUND(NLSF_Q15[I - 1] + NLSF_Q15[I], 1), min_center_Q15, max_center_Q15);
      // Values 1000 and 1002 with spacing 50 have centre 1001 and become 976 and 1026, if the
      // limits allow that centre.
      NLSF_Q15[I - 1] = center - (NDeltaMin_Q15[I] >> 1);
      NLSF_Q15[I] = NLSF_Q15[I - 1] + NDeltaMin_Q15[I];
    }
  }
  // Fall back: sort, then enforce the spacing from below and from above.
  PYXO_SKP_Silk_insertion_sort_increasing_all_values(NLSF_Q15, L);
  // The upward pass may push values over the top limit, so the downward pass must come last. Both
  // limits can hold together just when the spacings sum to at most 32768.
  NLSF_Q15[0] = SKP_max(NLSF_Q15[0], NDeltaMin_Q15[0]);
  for (SKP_int i = 1; i < L; i++) NLSF_Q15[i] = SKP_max(NLSF_Q15[i], NLSF_Q15[i - 1] + NDeltaMin_Q15[i]);
  NLSF_Q15[L - 1] = SKP_min(NLSF_Q15[L - 1], (1 << 15) - NDeltaMin_Q15[L]);
  for (SKP_int i = L - 2; i >= 0; i--)
    NLSF_Q15[i] = SKP_min(NLSF_Q15[i], NLSF_Q15[i + 1] - NDeltaMin_Q15[i + 1]);
}

// Each weight is the sum of the inverse distances to the two neighbours, so closely spaced
// frequencies weigh more. D must be even, because the loop fills two weights per step and reads
// entry k + 2.
void PYXO_SKP_Silk_NLSF_VQ_weights_laroia(SKP_int* pNLSFW_Q6, const SKP_int* pNLSF_Q15, SKP_int D) {
  constexpr int kQOut = 6, kMinDelta = 3;
  if (D < 2) return;
  // 2^21 over a Q15 distance gives Q6: a gap of 2048 (1/16) yields 1024 (16.0). The floor of 3
  // covers zero and negative gaps and keeps the sum of two terms far below overflow.
  const auto inv = [](SKP_int32 delta) { return (1 << (15 + kQOut)) / SKP_max(delta, kMinDelta); };
  SKP_int32 tmp1 = inv(pNLSF_Q15[0]);
  SKP_int32 tmp2 = inv(pNLSF_Q15[1] - pNLSF_Q15[0]);
  pNLSFW_Q6[0] = SKP_min(tmp1 + tmp2, SKP_int16_MAX);
  for (SKP_int k = 1; k < D - 1; k += 2) {
    tmp1 = inv(pNLSF_Q15[k + 1] - pNLSF_Q15[k]);
    pNLSFW_Q6[k] = SKP_min(tmp1 + tmp2, SKP_int16_MAX);
    tmp2 = inv(pNLSF_Q15[k + 2] - pNLSF_Q15[k + 1]);
    pNLSFW_Q6[k + 1] = SKP_min(tmp1 + tmp2, SKP_int16_MAX);
  }
  tmp1 = inv((1 << 15) - pNLSF_Q15[D - 1]);
  pNLSFW_Q6[D - 1] = SKP_min(tmp1 + tmp2, SKP_int16_MAX);
}

void PYXO_SKP_Silk_interpolate(SKP_int xi[], const SKP_int x0[], const SKP_int x1[], SKP_int ifact_Q2,
                               SKP_int d) {
  // ifact_Q2 of 0 gives x0 and 4 gives x1; with 1, the pair 1000 and 1100 gives 1025. Each element
  // is read before it is written, so xi may be the same array as x0 or x1.
  for (SKP_int i = 0; i < d; i++) xi[i] = x0[i] + (((x1[i] - x0[i]) * ifact_Q2) >> 2);
}
