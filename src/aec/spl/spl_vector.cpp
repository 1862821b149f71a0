/*
 * Carries 16- and 32-bit samples through 64-bit intermediates, so a product is exact before it is
 * shifted, then narrows the result by keeping the low bits or by clamping. The loops share one
 * shift helper that takes signed counts, and the narrowing helper each one picks decides what an
 * overflow looks like.
 */
#include "aec/spl/spl_vector.h"

namespace {

// Shifts in 64 bits; counts beyond the width give what the width allows (0, or -1 for negatives
// shifted right), never undefined behaviour.
int64_t Shift(int64_t v, int s) {
  if (s > 0) return v >> (s > 62 ? 62 : s);
  if (s < 0) {
    const int left = -s > 40 ? 40 : -s;
    return v * (int64_t{1} << left);
  }
  return v;
}

// Keeps the low 16 bits, so 40000 becomes -25536, where Sat16 gives 32767.
int16_t Wrap16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int16_t Sat16(int64_t v) {
  return v > 32767 ? int16_t{32767} : v < -32768 ? int16_t{-32768} : static_cast<int16_t>(v);
}

}  // namespace

extern "C" {

void PyxoWebRtcSpl_VectorBitShiftW16(int16_t* out, int n, const int16_t* in, int s) {
  for (int i = 0; i < n; ++i) out[i] = Wrap16(Shift(in[i], s));
}

void PyxoWebRtcSpl_VectorBitShiftW32(int32_t* out, int n, const int32_t* in, int s) {
  for (int i = 0; i < n; ++i) out[i] = Wrap32(Shift(in[i], s));
}

void PyxoWebRtcSpl_VectorBitShiftW32ToW16(int16_t* out, int n, const int32_t* in, int s) {
  for (int i = 0; i < n; ++i) out[i] = Sat16(Shift(in[i], s));
}

void PyxoWebRtcSpl_ScaleVector(const int16_t* in, int16_t* out, int16_t gain, int n, int s) {
  for (int i = 0; i < n; ++i) out[i] = Wrap16(Shift(int64_t{in[i]} * gain, s));
}

void PyxoWebRtcSpl_ScaleVectorWithSat(const int16_t* in, int16_t* out, int16_t gain, int n, int s) {
  for (int i = 0; i < n; ++i) out[i] = Sat16(Shift(int64_t{in[i]} * gain, s));
}

void PyxoWebRtcSpl_ScaleAndAddVectors(const int16_t* in1, int16_t g1, int s1, const int16_t* in2, int16_t g2,
                                      int s2, int16_t* out, int n) {
  for (int i = 0; i < n; ++i)
    out[i] = Wrap16(Shift(int64_t{in1[i]} * g1, s1) + Shift(int64_t{in2[i]} * g2, s2));
}

int PyxoWebRtcSpl_ScaleAndAddVectorsWithRoundC(const int16_t* in1, int16_t g1, const int16_t* in2, int16_t g2,
                                               int s, int16_t* out, int n) {
  if (!in1 || !in2 || !out || n < 1 || s < 0) return -1;
  // Adds half of the divisor so that the shift rounds to nearest: with s = 3 it is 4, and a sum of
  // 13 gives 17 >> 3 = 2 instead of 1. With s = 0 nothing is added.
  const int64_t round = s > 0 ? int64_t{1} << (s > 62 ? 61 : s - 1) : 0;
  for (int i = 0; i < n; ++i) out[i] = Wrap16(Shift(int64_t{in1[i]} * g1 + int64_t{in2[i]} * g2 + round, s));
  return 0;
}

void PyxoWebRtcSpl_CrossCorrelationC(int32_t* out, const int16_t* seq1, const int16_t* seq2, int n, int lags,
                                     int s, int step) {
  for (int k = 0; k < lags; ++k) {
    const int16_t* b = seq2 + static_cast<int64_t>(k) * step;
    int64_t sum = 0;
    // Shifting before summing drops the low bits of each product: with s = 1, two products of 1
    // add up to 0, not 1.
    for (int i = 0; i < n; ++i) sum += Shift(int64_t{seq1[i]} * b[i], s);
    out[k] = Wrap32(sum);
  }
}

int32_t PyxoWebRtcSpl_SqrtFloor(int32_t x) {
  if (x <= 0) return 0;
  // Two result bits per step from the top: root holds twice the partial root.
  uint32_t value = static_cast<uint32_t>(x);
  uint32_t root = 0;
  // For x = 10 the first hit is n = 1: trial 2, 4 is subtracted, value 6, root 4. At n = 0 trial
  // is 5, value 1, root 6, and the final halving gives 3.
  for (int n = 15; n >= 0; --n) {
    const uint32_t trial = root + (1u << n);
    if (value >= (trial << n)) {
      value -= trial << n;
      root |= 2u << n;
    }
  }
  return static_cast<int32_t>(root >> 1);
}

}  // extern "C"
