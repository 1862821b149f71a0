// apeq_xband.h: the ten-band equaliser (low shelf, eight peaking bands, high shelf), followed by a
// main gain, an optional compressor (lib_drc) and an optional look-ahead peak limiter (CLimiter).
// Nine curves: mode 0 takes the caller's band values, modes 1 to 8 are built in. Messages go to
// standard output.
// Threads: an instance belongs to one caller at a time; no locks. Processing allocates nothing.
#pragma once

#include <cstdint>

#include "dsp/eq/apeq_sections.h"
#include "dsp/limiter/limiter.h"

constexpr int kApeqXbandBands = 10;  // index 0 low shelf, 1 to 8 peaking bands, 9 high shelf
constexpr int kApeqXbandPeaks = 8;
constexpr float kApeqXbandGainMinDb = -12.0f;
constexpr float kApeqXbandGainMaxDb = 12.0f;
constexpr float kApeqXbandQMin = 0.1f;
constexpr float kApeqXbandQMax = 10000.0f;
constexpr float kApeqXbandLimiterThreshold = 0.99f;

// What the caller supplies.
struct ApeqXband_interface {
  uint32_t mode;  // 0 to 8
  int32_t sampleRate;
  float freq[kApeqXbandBands];
  float gainDb[kApeqXbandBands];
  float q[kApeqXbandBands];  // indices 1 to 8: centre frequency over bandwidth
  float mainGainDb;
  uint32_t iFlagLimiter;
  uint32_t iFlagDrc;
};

// What the parser produces.
struct ApeqXband_config {
  ApeqPeakParam peak[kApeqXbandPeaks];
  ApeqShelfParam lowShelf;
  ApeqShelfParam highShelf;
  float limiterThreshold;
  float CT;        // compressor threshold, dB
  float LT;        // compressor's limiter threshold, dB
  float mainGain;  // linear
  uint32_t iFlagLimiter;
  uint32_t iFlagDrc;
};

struct ApeqXband_memory {
  ApeqPeak_memory peak[kApeqXbandPeaks];
  ApeqShelf_memory lowShelf;
  ApeqShelf_memory highShelf;
  CLimiter limiter;
  void* drc;  // lib_drc handle
  float mainGain;
  uint32_t iFlagLimiter;
  uint32_t iFlagDrc;
};

extern "C" {

// 0, or the first failing check's code (-11 to -17, see the definition), its message printed.
int ApeqXbandIfCheck(const ApeqXband_interface* in);
// Sets the limiter threshold (0.99), checks, then fills the rest; 0, or -1 on a failed check.
int ApeqXbandIfParser(ApeqXband_config* config, const ApeqXband_interface* in);
// Initial sections, main gain 1, limiter reset (threshold kept), compressor reset; 0 (-1 for a null state).
int ApeqXbandInit(ApeqXband_memory* state);
// Designs every section and configures limiter and compressor; 0. A configuration with a sampling
// rate below 1 is refused with -1 (state unchanged); a compressor step that fails prints its message
// and its code is returned.
int ApeqXbandSet(ApeqXband_memory* state, const ApeqXband_config* config);
// One block of n float samples; in and out may be the same buffer. 0.
int ApeqXbandFbProc(const float* in, float* out, int n, ApeqXband_memory* state);

// The instance interface. Create returns 0 with the handle (-1 when memory is short); the others
// return 0, or -1 for a null state.
int libApeqXbandCreate(ApeqXband_memory** handle);
int libApeqXbandFree(ApeqXband_memory* state);
int libApeqXbandReset(ApeqXband_memory* state);
int libApeqXbandProc(ApeqXband_memory* state, const float* in, float* out, int n);
// Builds the interface record from the caller's arrays (gains[0..9] per band in dB, gains[10] the main
// gain in dB); a frequency at or above sampleRate/2 is scaled by sampleRate/48000 in the caller's array
// and its gain set to 0 dB. dynamicsPreset 0: neither, 1: compressor, 2: limiter, other: compressor.
// 0 when applied; -1 when the parse fails (the state keeps its previous configuration); a failing
// compressor step's code.
int libApeqXbandParser(ApeqXband_memory* state, float freq[kApeqXbandBands], float q[kApeqXbandBands],
                       float gains[kApeqXbandBands + 1], int sampleRate, uint32_t mode, int dynamicsPreset);

}  // extern "C"
