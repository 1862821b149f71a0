// level_statistics.h: windowed average of meter readings with a 40-bin histogram, the loud-speech
// level statistic over it, the dB <-> quality-score mappings and a block minimum/maximum.
// Threads: a window belongs to one caller at a time; the mappings are stateless.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kVWLevelRing = 5;
constexpr int kVWLevelBins = 40;

// Callers write sampleRate and windowLength, then Reset.
struct KYZ_VWLevel_memory {
  uint32_t calls;
  float windowSum;
  float ring[kVWLevelRing];     // block sums
  float binMean[kVWLevelBins];  // dB
  uint32_t binCount[kVWLevelBins];
  int32_t position;  // ring position
  int32_t unused;
  int32_t sampleRate;
  int32_t windowLength;  // W, 1 to 5 (other values are taken as the nearest of them)
};
static_assert(sizeof(KYZ_VWLevel_memory) == 364, "record layout is part of the interface");

// Empties the histogram and fills the window with 20 ms blocks of -150 dB readings.
void KYZ_VWLevelReset_API_Peak(KYZ_VWLevel_memory* vw);
// Adds one block of n readings (n below 1 adds nothing).
void KYZ_VWLevelRun_API_Peak(KYZ_VWLevel_memory* vw, const float* levels, int n);
// The estimated loud-speech level in dB; 1234.0 for an empty window, 12345.0 when no bin qualifies.
float KYZ_Statistics_API(const KYZ_VWLevel_memory* vw);
float KYZ_Statistics_API_wex(const KYZ_VWLevel_memory* vw);

// Level (dB) to a quality score of 0 to 4.75, piecewise linear, and its inverse.
float KYZ_levelquality(float db);
float KYZ_level(float score);

// Block maximum and minimum; an empty block leaves -32768 and 32767.
void KYZ_WaveForm(const int16_t* in, int n, int16_t* max, int16_t* min);

}  // extern "C"
