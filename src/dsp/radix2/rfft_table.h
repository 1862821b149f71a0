// rfft_table.h: table-driven forms of the real-valued FFT pair: the twiddles of every stage are
// computed once into caller-allocated records (about 11 MB forward, 22 MB inverse) for one length,
// then read by any number of transforms of that length.
// Threads: a record is written by its Calcu and only read by the Runs, which may run concurrently
// on distinct buffers.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kRfftTableRows = 21;
constexpr int kRfftTableRowLength = 65536;
constexpr int kRfftTableValues = kRfftTableRows * kRfftTableRowLength;

struct KYZ_rfftTable {
  int32_t m;  // log2 n; 0 when the Calcu was given an unusable length
  // Row k (2 ... m) holds the stage's rotations at positions 1 ... 2^(k-2)-1; the rows run on into
  // the next one, so the 2^17 rotations of a 2^19-point stage 19 reach into the unused row 20.
  float cosRows[kRfftTableValues];
  float sinRows[kRfftTableValues];
};

struct KYZ_irfftTable {
  int32_t m;
  // Row s (1 ... m-1) holds at positions 1 ... n/2^(s+2)-1 the values of the stage's angles.
  float cos1[kRfftTableValues];
  float sin1[kRfftTableValues];
  float cos3[kRfftTableValues];
  float sin3[kRfftTableValues];
  float invSqrt2;  // 0.70710677
};

// n a power of two from 2 to 524288; another length stores m = 0, which the Runs refuse.
void KYZ_rfftCalcu_API(KYZ_rfftTable* table, int n);
// The forward transform of KYZ_jdsprfft, bit for bit; n must be the record's length (else untouched).
void KYZ_rfftRun_API(const KYZ_rfftTable* table, float* x, int n);
void KYZ_irfftCalcu_API(KYZ_irfftTable* table, int n);
// The inverse of KYZ_jdspirfft up to rounding (it multiplies by 1/sqrt(2) where that divides).
void KYZ_irfftRun_API(const KYZ_irfftTable* table, float* x, int n);

}  // extern "C"
