// bit_sort_utils.h: bit operations on 32-bit words and an ascending sort of doubles.
// Threads: stateless; callable from any thread.
#pragma once

#include <cstdint>

extern "C" {

// Sorts a[0..n) ascending in place (equal values keep their order) and returns a.
double* KYZ_BubbleSort(double* a, int n);
// Number of 1 bits, 0 to 32.
int KYZ_jdspBitCount(uint32_t x);
// Number of bit positions where x and y differ.
int KYZ_jdspBitCompare(uint32_t x, uint32_t y);
// Differing positions among the 32 - (k mod 32) least significant bits.
int KYZ_jdspBitCompareIgnorethefirstn(uint32_t x, uint32_t y, int k);
// Bit of x at a position counted from 1 at the most significant bit.
int KYZ_getbitvalue(uint32_t x, int position);
// Value 1 sets and 0 clears the bit at the position (same numbering); other values change nothing.
void KYZ_setbitvalue(uint32_t* x, int position, int value);

}  // extern "C"
