// pyxo_skp_silk_approx.cpp: logarithm, exponential, sigmoid, square root and division
// approximations.
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

// Leading zeros and the 7 bits that follow the leading one.
void ClzFrac(SKP_int32 in, SKP_int32* lz, SKP_int32* frac_Q7) {
  const SKP_int32 lzeros = SKP_Silk_CLZ32(in);
  *lz = lzeros;
  const SKP_uint32 u = static_cast<SKP_uint32>(in);
  // Brings the leading one to bit 7, so the mask keeps the seven bits below it: 1000 has 22
  // leading zeros, is rotated right by 2 to 250, and gives 122.
  const int rot = 24 - lzeros;  // rotate right by rot (left when negative)
  SKP_uint32 r;
  // Without this case the rotation would shift a 32-bit value by 32, which is undefined.
  if (rot == 0) {
    r = u;
  } else if (rot > 0) {
    r = (u >> rot) | (u << (32 - rot));
  } else {
    r = (u << -rot) | (u >> (32 + rot));
  }
  *frac_Q7 = static_cast<SKP_int32>(r & 0x7F);
}

}  // namespace

// Returns about 128 * log2(inLin). For 1000 the integer part is 9 * 128 = 1152 and the corrected
// fraction 122 + 1 = 123, so the result is 1275.
SKP_int32 PYXO_SKP_Silk_lin2log(SKP_int32 inLin) {
  SKP_int32 lz, frac_Q7;
  ClzFrac(inLin, &lz, &frac_Q7);
  // Piece-wise parabolic approximation.
  return SKP_LSHIFT(31 - lz, 7) + SKP_SMLAWB(frac_Q7, SKP_MUL(frac_Q7, 128 - frac_Q7), 179);
}

// The inverse of lin2log, also in Q7: 1275 splits into 2^9 and the fraction 123, corrected to 121,
// giving 512 + 484 = 996.
SKP_int32 PYXO_SKP_Silk_log2lin(SKP_int32 inLog_Q7) {
  if (inLog_Q7 < 0) return 0;
  if (inLog_Q7 >= (31 << 7)) return SKP_int32_MAX;
  SKP_int32 out = SKP_LSHIFT(1, inLog_Q7 >> 7);
  const SKP_int32 frac_Q7 = inLog_Q7 & 0x7F;
  const SKP_int32 corr = SKP_SMLAWB(frac_Q7, SKP_MUL(frac_Q7, 128 - frac_Q7), -174);
  if (inLog_Q7 < 2048) {
    out = SKP_ADD_RSHIFT32(out, SKP_MUL(out, corr), 7);
  } else {
    // Shifts before multiplying, because out * corr would overflow near the top of the range. Here
    // out is a power of two of at least 2^16, so the early shift loses nothing.
    out = SKP_MLA(out, out >> 7, corr);
  }
  return out;
}

SKP_int PYXO_SKP_Silk_sigm_Q15(SKP_int in_Q5) {
  if (in_Q5 < 0) {
    in_Q5 = -in_Q5;
    // Six table segments of 32 steps cover inputs below 6.0; from there on the curve is flat, and
    // the index stays within 0 to 5.
    if (in_Q5 >= 6 * 32) return 0;
    const SKP_int ind = in_Q5 >> 5;
    return PYXO_SKP_Silk_sigm_LUT_neg_Q15[ind] -
           SKP_SMULBB(PYXO_SKP_Silk_sigm_LUT_slope_Q10[ind], in_Q5 & 0x1F);
  }
  if (in_Q5 >= 6 * 32) return 32767;
  const SKP_int ind = in_Q5 >> 5;
  return PYXO_SKP_Silk_sigm_LUT_pos_Q15[ind] +
         SKP_SMULBB(PYXO_SKP_Silk_sigm_LUT_slope_Q10[ind], in_Q5 & 0x1F);
}

// Halves the exponent through lz >> 1, with the start value chosen by the parity of lz, then
// corrects linearly by the fraction. For 1000 that is 46214 >> 11 = 22, plus 8, giving 30 (exact:
// 31.6).
SKP_int32 PYXO_SKP_Silk_SQRT_APPROX(SKP_int32 x) {
  if (x <= 0) return 0;
  SKP_int32 lz, frac_Q7;
  ClzFrac(x, &lz, &frac_Q7);
  SKP_int32 y = (lz & 1) ? 32768 : 46214;  // 46214 = sqrt(2) in Q15
  y >>= lz >> 1;
  return SKP_SMLAWB(y, y, SKP_SMULBB(213, frac_Q7));
}

// Returns a32 / b32 in Qres. b32 must not be zero, since its normalised top half is the divisor
// below. With both operands normalised, the inverse fits the 16-bit factor of the multiplications.
SKP_int32 PYXO_SKP_Silk_DIV32_varQ(SKP_int32 a32, SKP_int32 b32, SKP_int Qres) {
  const SKP_int a_headrm = SKP_Silk_CLZ32(SKP_ABS(a32)) - 1;
  SKP_int32 a32_nrm = SKP_LSHIFT(a32, a_headrm);
  const SKP_int b_headrm = SKP_Silk_CLZ32(SKP_ABS(b32)) - 1;
  const SKP_int32 b32_nrm = SKP_LSHIFT(b32, b_headrm);
  // Inverse of b with 14 bits of precision, a first quotient, then one refinement on the residual.
  const SKP_int32 b32_inv = (SKP_int32_MAX >> 2) / (b32_nrm >> 16);
  SKP_int32 result = SKP_SMULWB(a32_nrm, b32_inv);
  a32_nrm = SKP_SUB32(a32_nrm, SKP_LSHIFT(SKP_SMMUL(b32_nrm, result), 3));
  result = SKP_SMLAWB(result, a32_nrm, b32_inv);
  // The quotient stands in Q(29 + a_headrm - b_headrm) here; the difference to Qres is the
  // remaining shift, saturated to the left and zero from 32 up.
  const SKP_int lshift = 29 + a_headrm - b_headrm - Qres;
  if (lshift <= 0) return SKP_LSHIFT_SAT32(result, -lshift);
  return lshift < 32 ? result >> lshift : 0;
}

// The division above with a numerator of one; b32 must again be nonzero. The first estimate stands
// in Q(61 - b_headrm), and the error term measures how far b times the inverse is from one.
SKP_int32 PYXO_SKP_Silk_INVERSE32_varQ(SKP_int32 b32, SKP_int Qres) {
  const SKP_int b_headrm = SKP_Silk_CLZ32(SKP_ABS(b32)) - 1;
  const SKP_int32 b32_nrm = SKP_LSHIFT(b32, b_headrm);
  const SKP_int32 b32_inv = (SKP_int32_MAX >> 2) / (b32_nrm >> 16);
  SKP_int32 result = SKP_LSHIFT(b32_inv, 16);
  const SKP_int32 err_Q32 = SKP_LSHIFT(SKP_SUB32(1 << 29, SKP_SMULWB(b32_nrm, b32_inv)), 3);
  result = SKP_SMLAWW(result, err_Q32, b32_inv);
  const SKP_int lshift = 61 - b_headrm - Qres;
  if (lshift <= 0) return SKP_LSHIFT_SAT32(result, -lshift);
  return lshift < 32 ? result >> lshift : 0;
}
