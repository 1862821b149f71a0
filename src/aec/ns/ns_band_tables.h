// ns_band_tables.h: the noise suppressor's perceptual band tables (24 bands) for the 8, 16 and 32 kHz
// sets, one entry per bin of that rate's 10 ms transform (65, 129 and 257 entries), and the gain
// table of the log-spectral amplitude rule.
// Threads: constant after start-up; read from any thread.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kNsExpintTableSize = 512;

struct KYZ_PYXO_BandTable {
  int32_t entries;
  const int16_t* lower;
  const int16_t* upper;  // always lower + 1
  const float* lowerWeight;
  const float* upperWeight;  // lowerWeight + upperWeight = 1
};

// Entry k (counted from 1) is exp(E1(k / 100) / 2) for k = 1 ... 511; entry 512 is 1.
extern const float* const KYZ_PYXO_EXP_EXPINT_TABLE;

// The set for 8,000 Hz, for 16,000 Hz, or for every other rate.
const KYZ_PYXO_BandTable* KYZ_PYXO_GetBandTable(int sampleRate);

}  // extern "C"
