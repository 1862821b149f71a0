// pyxo_skp_silk_macros.h: the fixed-point arithmetic of the SILK layer as inline functions.
// Qn means n fractional bits. The "W" products take a 32-bit operand times the bottom (B) or top
// (T) 16 bits of the other and keep the top 32 bits of the 48-bit product (a 16-bit right shift).
// Sums that the reference lets wrap wrap here too, through unsigned arithmetic, so the results
// are defined; saturating forms are named so. Threads: pure functions.
#pragma once

#include "silk/pyxo_skp_silk_typedef.h"

// Supplies the integer arithmetic that the fixed-point code is built from, and the larger helpers
// are composed of the smaller ones. Adds, subtracts, 32-bit multiplies and left shifts go through
// unsigned types and wrap, and the accumulating forms inherit that wrap because they end in the
// plain add. Products that need more than 32 bits are formed in 64 bits and then shifted down.
// Saturation happens just in the forms that clamp a wider value. Shift counts are not checked, so
// callers must keep them within the operand's width.
inline SKP_int32 SKP_ADD32(SKP_int32 a, SKP_int32 b) {
  return static_cast<SKP_int32>(static_cast<SKP_uint32>(a) + static_cast<SKP_uint32>(b));
}
inline SKP_int32 SKP_SUB32(SKP_int32 a, SKP_int32 b) {
  return static_cast<SKP_int32>(static_cast<SKP_uint32>(a) - static_cast<SKP_uint32>(b));
}
inline SKP_int32 SKP_MUL(SKP_int32 a, SKP_int32 b) {
  return static_cast<SKP_int32>(static_cast<SKP_uint32>(a) * static_cast<SKP_uint32>(b));
}
// Going through unsigned makes the shift of a negative value defined; bits pushed past the top are
// lost without saturation.
inline SKP_int32 SKP_LSHIFT32(SKP_int32 a, int s) {
  return static_cast<SKP_int32>(static_cast<SKP_uint32>(a) << s);
}
inline SKP_int32 SKP_LSHIFT(SKP_int32 a, int s) { return SKP_LSHIFT32(a, s); }
inline SKP_int64 SKP_LSHIFT64(SKP_int64 a, int s) {
  return static_cast<SKP_int64>(static_cast<SKP_uint64>(a) << s);
}
// Sign-extending, so it rounds towards minus infinity: -3 >> 1 is -2, where a division by 2 would
// give -1.
inline SKP_int32 SKP_RSHIFT32(SKP_int32 a, int s) { return a >> s; }
inline SKP_int32 SKP_RSHIFT(SKP_int32 a, int s) { return a >> s; }
inline SKP_int64 SKP_RSHIFT64(SKP_int64 a, int s) { return a >> s; }
// Fills with zeros from the top, unlike the signed shifts above.
inline SKP_uint32 SKP_RSHIFT_uint(SKP_uint32 a, int s) { return a >> s; }
inline SKP_int32 SKP_ADD_LSHIFT32(SKP_int32 a, SKP_int32 b, int s) {
  return SKP_ADD32(a, SKP_LSHIFT32(b, s));
}
inline SKP_int32 SKP_ADD_RSHIFT32(SKP_int32 a, SKP_int32 b, int s) { return SKP_ADD32(a, b >> s); }
inline SKP_int32 SKP_SUB_LSHIFT32(SKP_int32 a, SKP_int32 b, int s) {
  return SKP_SUB32(a, SKP_LSHIFT32(b, s));
}

// Rounded right shift by s >= 1: (a + 2^(s-1)) >> s without overflow.
inline SKP_int32 SKP_RSHIFT_ROUND(SKP_int32 a, int s) {
  // Adding 1 after shifting by s - 1 avoids the overflow that adding 2^(s-1) to a large value
  // would cause. With s = 1 nothing has been shifted yet, so that case adds the low bit instead.
  // Halves round upwards: 6 by 2 bits gives 2 and -6 gives -1.
  return s == 1 ? (a >> 1) + (a & 1) : ((a >> (s - 1)) + 1) >> 1;
}
inline SKP_int64 SKP_RSHIFT_ROUND64(SKP_int64 a, int s) {
  return s == 1 ? (a >> 1) + (a & 1) : ((a >> (s - 1)) + 1) >> 1;
}

inline SKP_int32 SKP_SMULBB(SKP_int32 a, SKP_int32 b) {
  // Both operands are cut to their low 16 bits and read as signed, so 32768 counts as -32768. The
  // product is at most 2^30 in size and cannot overflow.
  return static_cast<SKP_int32>(static_cast<SKP_int16>(a)) *
         static_cast<SKP_int32>(static_cast<SKP_int16>(b));
}
inline SKP_int32 SKP_SMLABB(SKP_int32 acc, SKP_int32 a, SKP_int32 b) {
  return SKP_ADD32(acc, SKP_SMULBB(a, b));
}
inline SKP_int32 SKP_SMULBT(SKP_int32 a, SKP_int32 b) {
  // The arithmetic shift keeps the sign of b's top half.
  return static_cast<SKP_int32>(static_cast<SKP_int16>(a)) * (b >> 16);
}
inline SKP_int32 SKP_SMULWB(SKP_int32 a, SKP_int32 b) {
  // The bottom half is read as signed; the 48-bit product shifted by 16 always fits 32 bits.
  return static_cast<SKP_int32>((static_cast<SKP_int64>(a) * static_cast<SKP_int16>(b)) >> 16);
}
inline SKP_int32 SKP_SMLAWB(SKP_int32 acc, SKP_int32 a, SKP_int32 b) {
  return SKP_ADD32(acc, SKP_SMULWB(a, b));
}
inline SKP_int32 SKP_SMULWT(SKP_int32 a, SKP_int32 b) {
  return static_cast<SKP_int32>((static_cast<SKP_int64>(a) * (b >> 16)) >> 16);
}
inline SKP_int32 SKP_SMLAWT(SKP_int32 acc, SKP_int32 a, SKP_int32 b) {
  return SKP_ADD32(acc, SKP_SMULWT(a, b));
}
inline SKP_int32 SKP_SMULWW(SKP_int32 a, SKP_int32 b) {
  // Uses all 32 bits of both operands, so it is a Q16 multiply: 196608 (3.0) times 32768 (0.5)
  // gives 98304 (1.5). A shifted product beyond 32 bits loses its top bits.
  return static_cast<SKP_int32>((static_cast<SKP_int64>(a) * b) >> 16);
}
inline SKP_int32 SKP_SMLAWW(SKP_int32 acc, SKP_int32 a, SKP_int32 b) {
  return SKP_ADD32(acc, SKP_SMULWW(a, b));
}
inline SKP_int64 SKP_SMULL(SKP_int32 a, SKP_int32 b) { return static_cast<SKP_int64>(a) * b; }
// The high word of the 64-bit product; it cannot overflow, since even the largest product, 2^62,
// becomes 2^30.
inline SKP_int32 SKP_SMMUL(SKP_int32 a, SKP_int32 b) {
  return static_cast<SKP_int32>((static_cast<SKP_int64>(a) * b) >> 32);
}
inline SKP_int32 SKP_MLA(SKP_int32 acc, SKP_int32 a, SKP_int32 b) { return SKP_ADD32(acc, SKP_MUL(a, b)); }
inline SKP_int32 SKP_SMLABB_ovflw(SKP_int32 acc, SKP_int32 a, SKP_int32 b) { return SKP_SMLABB(acc, a, b); }

// Clamps to the 16-bit range but returns 32 bits, so storing it in 16 bits needs a cast.
inline SKP_int32 SKP_SAT16(SKP_int32 a) { return a > 32767 ? 32767 : (a < -32768 ? -32768 : a); }
inline SKP_int32 SKP_SAT32(SKP_int64 a) {
  return a > SKP_int32_MAX ? SKP_int32_MAX : (a < SKP_int32_MIN ? SKP_int32_MIN : static_cast<SKP_int32>(a));
}
// The sum is formed in 64 bits before clamping; in 32 bits it would already have overflowed.
inline SKP_int32 SKP_ADD_SAT32(SKP_int32 a, SKP_int32 b) { return SKP_SAT32(static_cast<SKP_int64>(a) + b); }
inline SKP_int32 SKP_SUB_SAT32(SKP_int32 a, SKP_int32 b) { return SKP_SAT32(static_cast<SKP_int64>(a) - b); }
// The 64-bit shift keeps the bits that the clamp has to see, for s up to 32.
inline SKP_int32 SKP_LSHIFT_SAT32(SKP_int32 a, int s) { return SKP_SAT32(SKP_LSHIFT64(a, s)); }
// The smallest 32-bit value has no positive counterpart, so it maps to the maximum.
inline SKP_int32 SKP_ABS(SKP_int32 a) { return a < 0 ? (a == SKP_int32_MIN ? SKP_int32_MAX : -a) : a; }
inline SKP_int64 SKP_ABS64(SKP_int64 a) { return a < 0 ? -a : a; }
inline SKP_int32 SKP_min(SKP_int32 a, SKP_int32 b) { return a < b ? a : b; }
inline SKP_int32 SKP_max(SKP_int32 a, SKP_int32 b) { return a > b ? a : b; }
// Accepts the bounds in either order: with lo 100 and hi 10 the result still lies in 10 .. 100.
inline SKP_int32 SKP_LIMIT(SKP_int32 a, SKP_int32 lo, SKP_int32 hi) {
  return lo > hi ? (a > lo ? lo : (a < hi ? hi : a)) : (a > hi ? hi : (a < lo ? lo : a));
}
// Truncates towards zero; b must not be zero.
inline SKP_int32 SKP_DIV32(SKP_int32 a, SKP_int32 b) { return a / b; }
inline SKP_int32 SKP_DIV32_16(SKP_int32 a, SKP_int32 b) { return a / b; }

// Leading zeros of a 32-bit word (32 for zero).
inline SKP_int32 SKP_Silk_CLZ32(SKP_int32 a) {
  // The builtin is undefined for zero, hence the separate case. Negative input gives 0.
  return a == 0 ? 32 : __builtin_clz(static_cast<SKP_uint32>(a));
}
inline SKP_int32 SKP_Silk_CLZ16(SKP_int16 a) {
  // The cast through 16-bit unsigned stops sign extension from filling the upper half. For 1 the
  // 32-bit count is 31, less 16 is 15.
  return a == 0 ? 16 : __builtin_clz(static_cast<SKP_uint32>(static_cast<SKP_uint16>(a))) - 16;
}
inline SKP_int32 SKP_Silk_CLZ64(SKP_int64 a) {
  return a == 0 ? 64 : __builtin_clzll(static_cast<SKP_uint64>(a));
}
