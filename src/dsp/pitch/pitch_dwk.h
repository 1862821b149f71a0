// pitch_dwk.h: validation of a stream of pitch estimates against their neighbours, with a short
// window average and a running mean of the validated values (or of period values given alongside).
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kPitchRecent = 6;
constexpr int kPitchAccepted = 50;

// Reset, then Calcu (or the caller's own parameters), then one Run per frame.
struct KYZ_PitchDWK_memory {
  int32_t recent[kPitchRecent];      // raw estimates, newest last
  int32_t accepted[kPitchAccepted];  // validated values (or 0), newest last
  int32_t jumpFlag;
  int32_t windowSum;  // sum of the newest `window` accepted entries
  int32_t runLength;  // validated values in a row
  float average;      // last window average, or 0
  int32_t meanCount;
  float mean;         // running mean of the window averages
  int32_t backCount;  // estimates after the candidate that must be voiced
  int32_t fwdCount;   // estimates before it that must be voiced
  int32_t window;
  int32_t minRun;
  int32_t maxUp, maxDown;    // largest change from the predecessor
  int32_t nextUp, nextDown;  // largest change toward the successor
};
static_assert(sizeof(KYZ_PitchDWK_memory) == 280, "record layout is part of the interface");

void KYZ_PitchDWKReset_API(KYZ_PitchDWK_memory* q);
// Parameters 1, 1, 8, 9, 20, 20, 20, 22.
void KYZ_PitchDWKCalcu_API(KYZ_PitchDWK_memory* q);
// Pushes an estimate; the caller reads average and mean. Returns q.
KYZ_PitchDWK_memory* KYZ_PitchDWKRun_API(KYZ_PitchDWK_memory* q, int pitch);
// Validates pitch but averages floor(period * 10000); returns the window average of the periods (0
// while not established).
float KYZ_PeriodDWKRun_API(KYZ_PitchDWK_memory* q, int pitch, float period);

}  // extern "C"
