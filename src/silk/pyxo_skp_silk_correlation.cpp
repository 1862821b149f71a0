// pyxo_skp_silk_correlation.cpp: energies, inner products, (warped) autocorrelations and the
// correlation matrix and vector of the least-squares analyses, each scaled to fit 32 bits.
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

// Adds without any shift, so the caller must know that the sum fits 32 bits. autocorr uses it only
// when the energy is below 2^29, which bounds the lagged products as well.
SKP_int32 PYXO_SKP_Silk_inner_prod_aligned(const SKP_int16* inVec1, const SKP_int16* inVec2, SKP_int len) {
  SKP_int32 sum = 0;
  for (SKP_int i = 0; i < len; i++) sum = SKP_SMLABB(sum, inVec1[i], inVec2[i]);
  return sum;
}

// The 64-bit form, for vectors whose energy is not known to fit; the caller scales the result.
SKP_int64 PYXO_SKP_Silk_inner_prod16_aligned_64(const SKP_int16* inVec1, const SKP_int16* inVec2,
                                                SKP_int len) {
  SKP_int64 sum = 0;
  for (SKP_int i = 0; i < len; i++) sum += static_cast<SKP_int32>(inVec1[i]) * inVec2[i];
  return sum;
}

void PYXO_SKP_Silk_sum_sqr_shift(SKP_int32* energy, SKP_int* shift, const SKP_int16* x, SKP_int len) {
  // Pairs by buffer index, so the result does not depend on where the vector lies in memory. The
  // sum is unsigned 32-bit; each time it passes 2^31 it is halved twice and later pairs are
  // shifted by the shift so far.
  SKP_uint32 nrg = 0;
  int shft = 0;
  SKP_int i = 0;
  for (; i + 1 < len; i += 2) {
    const SKP_uint32 pair =
        static_cast<SKP_uint32>(x[i] * x[i]) + static_cast<SKP_uint32>(x[i + 1] * x[i + 1]);
    // Cannot wrap: nrg is below 2^31 before the addition and a pair is at most 2^31, so the sum
    // still fits 32 unsigned bits. The true energy is about nrg * 2^shft throughout.
    nrg += pair >> shft;
    if (nrg & 0x80000000u) {
      nrg >>= 2;
      shft += 2;
    }
  }
  // An odd length leaves one sample without a partner; it is added at the current scale.
  if (i < len) nrg += static_cast<SKP_uint32>(x[i] * x[i]) >> shft;
  // Leave two leading zeros.
  if (nrg & 0xC0000000u) {
    nrg >>= 2;
    shft += 2;
  }
  *shift = shft;
  *energy = static_cast<SKP_int32>(nrg);
}

SKP_int16 PYXO_SKP_Silk_int16_array_maxabs(const SKP_int16* vec, SKP_int32 len) {
  if (len <= 0) return 0;
  SKP_int32 ind = len - 1;
  // Compares squares, which ignore the sign and stay within 2^30 even for -32768; the index is
  // kept to recover the magnitude at the end.
  SKP_int32 max = SKP_SMULBB(vec[ind], vec[ind]);
  for (SKP_int32 i = len - 2; i >= 0; i--) {
    const SKP_int32 lvl = SKP_SMULBB(vec[i], vec[i]);
    if (lvl > max) {
      max = lvl;
      ind = i;
    }
  }
  // 32768 does not fit 16 bits.
  if (max >= 1073676289) return SKP_int16_MAX;  // 32767^2
  return static_cast<SKP_int16>(vec[ind] < 0 ? -vec[ind] : vec[ind]);
}

// A gain of 65536 is one, so 32768 turns 1000 into 500. The result is cut to 16 bits without
// saturation, so a gain above one must leave the samples in range.
void PYXO_SKP_Silk_scale_copy_vector16(SKP_int16* data_out, const SKP_int16* data_in, SKP_int32 gain_Q16,
                                       SKP_int dataSize) {
  for (SKP_int i = 0; i < dataSize; i++)
    data_out[i] = static_cast<SKP_int16>(SKP_SMULWB(gain_Q16, data_in[i]));
}

// A Q26 product shifted left by 18 and brought back by 26 is a right shift by 8: data 1 with a
// gain of one (1 << 26) gives 2^18. The product is 64-bit, and the result saturates.
void PYXO_SKP_Silk_scale_vector32_Q26_lshift_18(SKP_int32* data1, SKP_int32 gain_Q26, SKP_int dataSize) {
  for (SKP_int i = 0; i < dataSize; i++) data1[i] = SKP_SAT32(SKP_SMULL(data1[i], gain_Q26) >> 8);
}

void PYXO_SKP_Silk_autocorr(SKP_int32* results, SKP_int* scale, const SKP_int16* inputData,
                            SKP_int inputDataSize, SKP_int correlationCount) {
  // No lag can reach the input length. Entries of results past this count are not written.
  const SKP_int corrCount = SKP_min(inputDataSize, correlationCount);
  // +1 keeps an all-zero input away from a zero energy.
  const SKP_int64 corr64 = PYXO_SKP_Silk_inner_prod16_aligned_64(inputData, inputData, inputDataSize) + 1;
  // Places the energy between 2^28 and 2^29, leaving headroom in 32 bits. An energy of 1000 has 54
  // leading zeros, so the shift is -19 and results[0] is 524288000. A negative scale means the
  // values were shifted left.
  const SKP_int nRightShifts = 35 - SKP_Silk_CLZ64(corr64);
  *scale = nRightShifts;
  if (nRightShifts <= 0) {
    results[0] = SKP_LSHIFT(static_cast<SKP_int32>(corr64), -nRightShifts);
    for (SKP_int i = 1; i < corrCount; i++)
      results[i] = SKP_LSHIFT(PYXO_SKP_Silk_inner_prod_aligned(inputData, inputData + i, inputDataSize - i),
                              -nRightShifts);
  } else {
    results[0] = static_cast<SKP_int32>(corr64 >> nRightShifts);
    for (SKP_int i = 1; i < corrCount; i++)
      results[i] = static_cast<SKP_int32>(
          PYXO_SKP_Silk_inner_prod16_aligned_64(inputData, inputData + i, inputDataSize - i) >> nRightShifts);
  }
}

// Correlates the input with the outputs of a chain of first-order all-pass sections. With a
// warping of 0 each section is a plain one-sample delay and the result is the ordinary
// autocorrelation. The order must be even, because the inner loop handles two sections per pass.
void PYXO_SKP_Silk_warped_autocorrelation_FIX(SKP_int32* corr, SKP_int* scale, const SKP_int16* input,
                                              SKP_int16 warping_Q16, SKP_int length, SKP_int order) {
  constexpr int QC = 10, QS = 14;
  SKP_int32 state_QS[MAX_SHAPE_LPC_ORDER + 1] = {};
  SKP_int64 corr_QC[MAX_SHAPE_LPC_ORDER + 1] = {};
  if (order > MAX_SHAPE_LPC_ORDER) order = MAX_SHAPE_LPC_ORDER;
  for (SKP_int n = 0; n < length; n++) {
    SKP_int32 tmp1_QS = SKP_LSHIFT32(input[n], QS);
    for (SKP_int i = 0; i < order; i += 2) {
      const SKP_int32 tmp2_QS = SKP_SMLAWB(state_QS[i], SKP_SUB32(state_QS[i + 1], tmp1_QS), warping_Q16);
      // Stored before the product below: in the first pass this puts the current sample in
      // state_QS[0], against which all the taps of this sample are correlated. The old value has
      // already been used for tmp2_QS.
      state_QS[i] = tmp1_QS;
      corr_QC[i] += SKP_SMULL(tmp1_QS, state_QS[0]) >> (2 * QS - QC);
      tmp1_QS = SKP_SMLAWB(state_QS[i + 1], SKP_SUB32(state_QS[i + 2], tmp2_QS), warping_Q16);
      state_QS[i + 1] = tmp2_QS;
      corr_QC[i + 1] += SKP_SMULL(tmp2_QS, state_QS[0]) >> (2 * QS - QC);
    }
    state_QS[order] = tmp1_QS;
    corr_QC[order] += SKP_SMULL(tmp1_QS, state_QS[0]) >> (2 * QS - QC);
  }
  // Normalises the zero-lag term to 29 bits, within limits. An energy of 1000 is 1024000 in Q10
  // with 44 leading zeros, so lsh is 9 and the scale -19. Silence gives a zero corr[0] and the
  // upper limit of 20.
  const SKP_int lsh = SKP_LIMIT(SKP_Silk_CLZ64(corr_QC[0]) - 35, -12 - QC, 30 - QC);
  *scale = -(QC + lsh);
  for (SKP_int i = 0; i < order + 1; i++)
    corr[i] = static_cast<SKP_int32>(lsh >= 0 ? SKP_LSHIFT64(corr_QC[i], lsh) : corr_QC[i] >> -lsh);
}

// Computes X't, where column lag of X is the L samples from x[order - 1 - lag]. rshifts should be
// the value corrMatrix_FIX returned, so that matrix and vector share one scale.
void PYXO_SKP_Silk_corrVector_FIX(const SKP_int16* x, const SKP_int16* t, SKP_int L, SKP_int order,
                                  SKP_int32* Xt, SKP_int rshifts) {
  const SKP_int16* ptr1 = &x[order - 1];  // first sample of column 0
  for (SKP_int lag = 0; lag < order; lag++, ptr1--) {
    if (rshifts > 0) {
      SKP_int32 sum = 0;
      // Shifts each product before adding, so that the running sum stays within 32 bits.
      for (SKP_int i = 0; i < L; i++) sum = SKP_ADD32(sum, SKP_SMULBB(ptr1[i], t[i]) >> rshifts);
      Xt[lag] = sum;
    } else {
      Xt[lag] = PYXO_SKP_Silk_inner_prod_aligned(ptr1, t, L);
    }
  }
}

// Computes the symmetric order by order matrix X'X; x must hold L + order - 1 samples. On entry
// *rshifts is the smallest shift allowed, on return the one used.
void PYXO_SKP_Silk_corrMatrix_FIX(const SKP_int16* x, SKP_int L, SKP_int order, SKP_int head_room,
                                  SKP_int32* XX, SKP_int* rshifts) {
  SKP_int32 energy;
  SKP_int rshifts_local;
  PYXO_SKP_Silk_sum_sqr_shift(&energy, &rshifts_local, x, L + order - 1);
  // The energy of the whole stretch bounds that of every column, so one shift serves the entire
  // matrix. With a head_room of 4 and an energy with 2 leading zeros, two more shifts are added.
  const SKP_int head_room_rshifts = SKP_max(head_room - SKP_Silk_CLZ32(energy), 0);
  energy >>= head_room_rshifts;
  rshifts_local += head_room_rshifts;
  // Column 0 starts order - 1 samples in.
  for (SKP_int i = 0; i < order - 1; i++) energy = SKP_SUB32(energy, SKP_SMULBB(x[i], x[i]) >> rshifts_local);
  // Raises the scale to the caller's minimum; the energy already computed has to follow by the
  // difference.
  if (rshifts_local < *rshifts) {
    energy >>= *rshifts - rshifts_local;
    rshifts_local = *rshifts;
  }
  const auto at = [&](int r, int c) -> SKP_int32& { return XX[r * order + c]; };
  at(0, 0) = energy;
  const SKP_int16* ptr1 = &x[order - 1];
  // Each further column starts one sample earlier, so its energy comes from the previous one by
  // dropping the last sample and adding the new first one, without summing L products again.
  for (SKP_int j = 1; j < order; j++) {
    energy = SKP_SUB32(energy, SKP_SMULBB(ptr1[L - j], ptr1[L - j]) >> rshifts_local);
    energy = SKP_ADD32(energy, SKP_SMULBB(ptr1[-j], ptr1[-j]) >> rshifts_local);
    at(j, j) = energy;
  }
  const SKP_int16* ptr2 = &x[order - 2];
  // Walks the diagonals below the main one: the first entry is a full sum, and the rest slide
  // along as above. Each value is stored twice because the matrix is symmetric.
  for (SKP_int lag = 1; lag < order; lag++, ptr2--) {
    if (rshifts_local > 0) {
      energy = 0;
      for (SKP_int i = 0; i < L; i++)
        energy = SKP_ADD32(energy, SKP_SMULBB(ptr1[i], ptr2[i]) >> rshifts_local);
    } else {
      energy = PYXO_SKP_Silk_inner_prod_aligned(ptr1, ptr2, L);
    }
    at(lag, 0) = energy;
    at(0, lag) = energy;
    for (SKP_int j = 1; j < order - lag; j++) {
      energy = SKP_SUB32(energy, SKP_SMULBB(ptr1[L - j], ptr2[L - j]) >> rshifts_local);
      energy = SKP_ADD32(energy, SKP_SMULBB(ptr1[-j], ptr2[-j]) >> rshifts_local);
      at(lag + j, j) = energy;
      at(j, lag + j) = energy;
    }
  }
  *rshifts = rshifts_local;
}
