#include "aec/spl/spl_fft.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "aec/spl/spl_extremes.h"
#include "aec/spl/spl_init.h"
#include "aec/spl/spl_tables.h"

namespace {

constexpr int kQuarterTable = kSinTableSize / 4;
constexpr int kTableShift = 9;  // log2(1024) - 1: twiddle index step of the first stage
constexpr int kIfftShift1 = 13573;
constexpr int kIfftShift2 = 27146;

void SwapPairs(int32_t* values, const int16_t* pairs, int count) {
  for (int p = 0; p < count; ++p) std::swap(values[pairs[2 * p]], values[pairs[2 * p + 1]]);
}

int16_t MaxAbs(const int16_t* data, int n) {
  // The set-up fills the slot; before it the C version stands in.
  return PyxoWebRtcSpl_MaxAbsValueW16 ? PyxoWebRtcSpl_MaxAbsValueW16(data, n)
                                      : PyxoWebRtcSpl_MaxAbsValueW16C(data, n);
}

// The butterflies of one stage for one twiddle (wr, wi), on the values m, m + 2l, ... and their partners
// l further on. Mode 0 truncates: (a +- t) >> shift with t = (w b) >> 15. Mode 1 rounds:
// ((a << 14) + 8192 * 2^shift +- t) >> (14 + shift) with t = (w b + 1) >> 1.
inline void Butterflies(int16_t* data, int n, int m, int l, int32_t wr, int32_t wi, int mode, int shift) {
  const int step = l << 1;
  const int32_t round = 8192 << shift;
  for (int i = m; i < n; i += step) {
    const int j = i + l;
    const int32_t br = data[2 * j], bi = data[2 * j + 1];
    const int32_t ar = data[2 * i], ai = data[2 * i + 1];
    if (mode == 0) {
      const int32_t tr = (wr * br - wi * bi) >> 15;
      const int32_t ti = (wr * bi + wi * br) >> 15;
      data[2 * j] = static_cast<int16_t>((ar - tr) >> shift);
      data[2 * j + 1] = static_cast<int16_t>((ai - ti) >> shift);
      data[2 * i] = static_cast<int16_t>((ar + tr) >> shift);
      data[2 * i + 1] = static_cast<int16_t>((ai + ti) >> shift);
    } else {
      const int32_t tr = (wr * br - wi * bi + 1) >> 1;
      const int32_t ti = (wr * bi + wi * br + 1) >> 1;
      const int32_t qr = ar * 16384, qi = ai * 16384;
      data[2 * j] = static_cast<int16_t>((qr - tr + round) >> (14 + shift));
      data[2 * j + 1] = static_cast<int16_t>((qi - ti + round) >> (14 + shift));
      data[2 * i] = static_cast<int16_t>((qr + tr + round) >> (14 + shift));
      data[2 * i + 1] = static_cast<int16_t>((qi + ti + round) >> (14 + shift));
    }
  }
}

// Radix-2 decimation in time on bit-reversed input. The forward transform halves every stage (its
// result is the DFT over n) and returns 0; the inverse turns the other way and lets the largest value
// before each stage choose that stage's shift (block floating point), returning their total.
int Transform(int16_t* data, int order, int mode, bool inverse) {
  if (!data || order < 0 || order > kSplMaxFftOrder) return -1;
  const int n = 1 << order;
  int scale = 0;
  int k = kTableShift;
  for (int l = 1; l < n; l <<= 1, --k) {
    int shift = 1;
    if (inverse) {
      const int peak = MaxAbs(data, 2 * n);
      shift = (peak > kIfftShift1) + (peak > kIfftShift2);
      scale += shift;
    }
    for (int m = 0; m < l; ++m) {
      const int j0 = m << k;
      const int32_t wr = kSinTable1024[j0 + kQuarterTable];
      const int32_t wi = inverse ? kSinTable1024[j0] : -kSinTable1024[j0];
      Butterflies(data, n, m, l, wr, wi, mode, shift);
    }
  }
  return scale;
}

}  // namespace

extern "C" {

void PyxoWebRtcSpl_ComplexBitReverse(int16_t* data, int order) {
  if (!data || order < 1 || order > kSplMaxFftOrder) return;
  const int n = 1 << order;
  // A complex value moves as one 32-bit word.
  int32_t words[1 << kSplMaxFftOrder];
  std::memcpy(words, data, sizeof(int32_t) * n);
  if (order == 7) {
    SwapPairs(words, index_7, kIndex7Pairs);
  } else if (order == 8) {
    SwapPairs(words, index_8, kIndex8Pairs);
  } else {
    for (int m = 1, mr = 0; m < n; ++m) {
      int l = n;
      do {
        l >>= 1;
      } while (mr + l > n - 1);
      mr = (mr & (l - 1)) + l;
      if (mr > m) std::swap(words[m], words[mr]);
    }
  }
  std::memcpy(data, words, sizeof(int32_t) * n);
}

int PyxoWebRtcSpl_ComplexFFT(int16_t* data, int order, int mode) {
  return Transform(data, order, mode, false);
}

int PyxoWebRtcSpl_ComplexIFFT(int16_t* data, int order, int mode) {
  return Transform(data, order, mode, true);
}

PyxoRealFFT* PyxoWebRtcSpl_CreateRealFFTC(int order) {
  if (order < 1 || order > kSplMaxFftOrder) return nullptr;
  auto* rec = static_cast<PyxoRealFFT*>(std::malloc(sizeof(PyxoRealFFT)));
  if (rec) rec->order = order;
  return rec;
}

void PyxoWebRtcSpl_FreeRealFFTC(PyxoRealFFT* rec) { std::free(rec); }

int PyxoWebRtcSpl_RealForwardFFTC(PyxoRealFFT* rec, const int16_t* in, int16_t* out) {
  if (!rec || !in || !out || rec->order < 1 || rec->order > kSplMaxFftOrder) return -1;
  const int n = 1 << rec->order;
  int16_t buffer[2 << kSplMaxFftOrder];
  for (int i = 0; i < n; ++i) {
    buffer[2 * i] = in[i];
    buffer[2 * i + 1] = 0;
  }
  PyxoWebRtcSpl_ComplexBitReverse(buffer, rec->order);
  const int r = PyxoWebRtcSpl_ComplexFFT(buffer, rec->order, 1);
  std::memcpy(out, buffer, sizeof(int16_t) * (n + 2));
  return r;
}

int PyxoWebRtcSpl_RealInverseFFTC(PyxoRealFFT* rec, const int16_t* in, int16_t* out) {
  if (!rec || !in || !out || rec->order < 1 || rec->order > kSplMaxFftOrder) return -1;
  const int n = 1 << rec->order;
  int16_t buffer[2 << kSplMaxFftOrder];
  std::memcpy(buffer, in, sizeof(int16_t) * (n + 2));
  // The upper half is the conjugate mirror of the lower one.
  for (int i = n + 2; i < 2 * n; i += 2) {
    buffer[i] = in[2 * n - i];
    buffer[i + 1] = static_cast<int16_t>(-in[2 * n - i + 1]);
  }
  PyxoWebRtcSpl_ComplexBitReverse(buffer, rec->order);
  const int r = PyxoWebRtcSpl_ComplexIFFT(buffer, rec->order, 1);
  for (int i = 0; i < n; ++i) out[i] = buffer[2 * i];
  return r;
}

}  // extern "C"
