// spl_tables.h: constant tables of the echo canceller's fixed-point signal processing: the
// 1024-entry sine table with 15 fraction bits (entry 256 is 32767) and the bit-reversal swap pairs
// of 128 and 256 complex values (pairs of complex indices, the smaller first).
// Threads: constant data, read from any thread.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kSinTableSize = 1024;
constexpr int kIndex7Pairs = 56;
constexpr int kIndex8Pairs = 120;

extern const int16_t kSinTable1024[kSinTableSize];
extern const int16_t index_7[2 * kIndex7Pairs];
extern const int16_t index_8[2 * kIndex8Pairs];

}  // extern "C"
