// sample_convert.h: the library's conversions between floating values and 16-bit samples.
// Threads: stateless; callable from any thread.
#pragma once

#include <cstdint>

namespace kyz_dsp {

// A float to 16 bits: -32768 below -32768, 32767 above 32767, otherwise truncated toward zero.
// A NaN becomes 0, so a bad coefficient never turns into undefined behaviour.
inline int16_t SatTrunc16(double v) {
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  if (v != v) return 0;
  return static_cast<int16_t>(v);
}

// A float to 32 bits with the same rule, for sums of many 16-bit inputs.
inline int32_t SatTrunc32(double v) {
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v != v) return 0;
  return static_cast<int32_t>(v);
}

inline int16_t Sat16(int64_t v) {
  return v > 32767 ? int16_t{32767} : v < -32768 ? int16_t{-32768} : static_cast<int16_t>(v);
}

// A normalised float sample (1.0 = full scale) to 16 bits.
inline int16_t FromNormalized(float x) { return SatTrunc16(static_cast<double>(x * 32768.0f)); }

}  // namespace kyz_dsp
