// pyxo_skp_silk_sort.cpp: partial insertion sorts; only the first K results are kept exact.
#include "silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

template <typename T, typename Before>
void PartialInsertionSort(T* a, SKP_int* index, SKP_int L, SKP_int K, Before before) {
  if (K <= 0 || L <= 0) return;
  if (K > L) K = L;
  for (SKP_int i = 0; i < K; i++) index[i] = i;
  for (SKP_int i = 1; i < K; i++) {
    const T value = a[i];
    SKP_int j = i - 1;
    for (; j >= 0 && before(value, a[j]); j--) {
      a[j + 1] = a[j];
      index[j + 1] = index[j];
    }
    a[j + 1] = value;
    index[j + 1] = i;
  }
  // The rest only enters when it beats the K-th; its own order beyond K is not kept.
  for (SKP_int i = K; i < L; i++) {
    const T value = a[i];
    if (!before(value, a[K - 1])) continue;
    SKP_int j = K - 2;
    for (; j >= 0 && before(value, a[j]); j--) {
      a[j + 1] = a[j];
      index[j + 1] = index[j];
    }
    a[j + 1] = value;
    index[j + 1] = i;
  }
}

}  // namespace

void PYXO_SKP_Silk_insertion_sort_increasing(SKP_int32* a, SKP_int* index, SKP_int L, SKP_int K) {
  PartialInsertionSort(a, index, L, K, [](SKP_int32 x, SKP_int32 y) { return x < y; });
}

void PYXO_SKP_Silk_insertion_sort_decreasing_int16(SKP_int16* a, SKP_int* index, SKP_int L, SKP_int K) {
  PartialInsertionSort(a, index, L, K, [](SKP_int16 x, SKP_int16 y) { return x > y; });
}

void PYXO_SKP_Silk_insertion_sort_increasing_all_values(SKP_int* a, SKP_int L) {
  for (SKP_int i = 1; i < L; i++) {
    const SKP_int value = a[i];
    SKP_int j = i - 1;
    for (; j >= 0 && value < a[j]; j--) a[j + 1] = a[j];
    a[j + 1] = value;
  }
}
