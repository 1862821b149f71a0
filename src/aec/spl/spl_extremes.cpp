/*
 * Scans vectors for extremes in one pass. The index functions and the signed value functions share
 * FirstIndex and differ only in the comparison they hand it; the two magnitude functions run their
 * own loops because they must cap the result.
 */
#include "aec/spl/spl_extremes.h"

#include <cstdlib>

namespace {

// The comparison must be strict, so that an equal later element does not replace the first: {3, 7,
// 7} with > gives 1.
template <class T, class Better>
int FirstIndex(const T* v, int n, Better better) {
  if (!v || n < 1) return -1;
  int best = 0;
  for (int i = 1; i < n; ++i) {
    if (better(v[i], v[best])) best = i;
  }
  return best;
}

// Takes 64 bits because the magnitude of INT32_MIN, 2147483648, does not fit in 32.
int64_t Magnitude(int64_t x) { return x < 0 ? -x : x; }

}  // namespace

extern "C" {

int16_t PyxoWebRtcSpl_MaxAbsValueW16C(const int16_t* vector, int length) {
  if (!vector || length < 1) return -1;
  int m = 0;
  for (int i = 0; i < length; ++i) {
    const int a = std::abs(static_cast<int>(vector[i]));
    if (a > m) m = a;
  }
  // Only -32768 reaches the cap; without it the cast would turn 32768 negative.
  return static_cast<int16_t>(m > 32767 ? 32767 : m);
}

int32_t PyxoWebRtcSpl_MaxAbsValueW32C(const int32_t* vector, int length) {
  if (!vector || length < 1) return -1;
  int64_t m = 0;
  for (int i = 0; i < length; ++i) {
    const int64_t a = Magnitude(vector[i]);
    if (a > m) m = a;
  }
  return static_cast<int32_t>(m > INT32_MAX ? INT32_MAX : m);
}

int16_t PyxoWebRtcSpl_MaxValueW16C(const int16_t* vector, int length) {
  const int i = FirstIndex(vector, length, [](int16_t a, int16_t b) { return a > b; });
  // The index is tested before vector is read, which also covers a null vector. INT16_MIN can be a
  // real maximum too, so it does not prove that data was missing.
  return i < 0 ? INT16_MIN : vector[i];
}

int32_t PyxoWebRtcSpl_MaxValueW32C(const int32_t* vector, int length) {
  const int i = FirstIndex(vector, length, [](int32_t a, int32_t b) { return a > b; });
  return i < 0 ? INT32_MIN : vector[i];
}

int16_t PyxoWebRtcSpl_MinValueW16C(const int16_t* vector, int length) {
  const int i = FirstIndex(vector, length, [](int16_t a, int16_t b) { return a < b; });
  return i < 0 ? INT16_MAX : vector[i];
}

int32_t PyxoWebRtcSpl_MinValueW32C(const int32_t* vector, int length) {
  const int i = FirstIndex(vector, length, [](int32_t a, int32_t b) { return a < b; });
  return i < 0 ? INT32_MAX : vector[i];
}

int PyxoWebRtcSpl_MaxAbsIndexW16(const int16_t* vector, int length) {
  // Compares uncapped magnitudes as int: {32767, -32768} gives index 1, although
  // PyxoWebRtcSpl_MaxAbsValueW16C reports 32767 for either element.
  return FirstIndex(vector, length, [](int16_t a, int16_t b) { return std::abs(int{a}) > std::abs(int{b}); });
}

int PyxoWebRtcSpl_MaxIndexW16(const int16_t* vector, int length) {
  return FirstIndex(vector, length, [](int16_t a, int16_t b) { return a > b; });
}

int PyxoWebRtcSpl_MaxIndexW32(const int32_t* vector, int length) {
  return FirstIndex(vector, length, [](int32_t a, int32_t b) { return a > b; });
}

int PyxoWebRtcSpl_MinIndexW16(const int16_t* vector, int length) {
  return FirstIndex(vector, length, [](int16_t a, int16_t b) { return a < b; });
}

int PyxoWebRtcSpl_MinIndexW32(const int32_t* vector, int length) {
  return FirstIndex(vector, length, [](int32_t a, int32_t b) { return a < b; });
}

}  // extern "C"
