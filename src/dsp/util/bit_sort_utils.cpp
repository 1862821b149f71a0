/*
 * Offers stateless bit counting and bit access on 32-bit words, plus a sort. The two bit accessors
 * share ShiftOf, so they agree on numbering even for positions outside 1 to 32: 0 acts as 32, and
 * 33 acts as 1.
 */
#include "dsp/util/bit_sort_utils.h"

#include <utility>

namespace {

// Shift of the bit at a 1-based position from the top, reduced like a 32-bit shift count.
unsigned ShiftOf(int position) { return static_cast<unsigned>(32 - position) & 31u; }

}  // namespace

extern "C" {

double* KYZ_BubbleSort(double* a, int n) {
  for (int pass = 0; pass < n - 1; ++pass) {
    bool swapped = false;
    // After each pass the largest remaining value is in its final place, so the range shrinks by
    // one.
    for (int i = 0; i < n - 1 - pass; ++i) {
      if (a[i] > a[i + 1]) {
        std::swap(a[i], a[i + 1]);
        swapped = true;
      }
    }
    // A pass without swaps proves the order, so sorted input costs one pass.
    if (!swapped) break;
  }
  return a;
}

int KYZ_jdspBitCount(uint32_t x) { return __builtin_popcount(x); }

int KYZ_jdspBitCompare(uint32_t x, uint32_t y) { return __builtin_popcount(x ^ y); }

int KYZ_jdspBitCompareIgnorethefirstn(uint32_t x, uint32_t y, int k) {
  const unsigned ignored = static_cast<unsigned>(k) & 31u;
  // k = 4 gives 0x0FFFFFFF, while k = 32 wraps to 0 and compares the whole word.
  const uint32_t mask = ignored == 0 ? 0xFFFFFFFFu : (0xFFFFFFFFu >> ignored);
  return __builtin_popcount((x ^ y) & mask);
}

int KYZ_getbitvalue(uint32_t x, int position) { return static_cast<int>((x >> ShiftOf(position)) & 1u); }

void KYZ_setbitvalue(uint32_t* x, int position, int value) {
  const uint32_t bit = 1u << ShiftOf(position);
  if (value == 1) {
    *x |= bit;
  } else if (value == 0) {
    *x &= ~bit;
  }
}

}  // extern "C"
