// hq_aec.h: the high-quality adaptive echo filter: a partitioned-block frequency-domain adaptive
// filter (overlap-save, half overlap) with pre-emphasis, proportionate per-partition step weights,
// a per-bin variable step size from residual and echo statistics, a rotating gradient constraint,
// an a-posteriori second pass whose error is the output, and divergence protection. Blocks of N
// samples: 64 at 8 or 16 kHz (128-point transforms), up to 128 at 32 kHz (256-point transforms).
// Threads: a filter belongs to one caller at a time (the echo canceller's processing thread); no
// locks, no allocation after creation.
#pragma once

#include <cstdint>

#include "dsp/fft/real_fft.h"

extern "C" {

constexpr int kAecMaxBlock = 128;
constexpr int kAecMaxPartitions = 16;
constexpr int kAecMaxFft = 2 * kAecMaxBlock;
constexpr int kAecMaxBins = kAecMaxBlock + 1;

// Written by the echo canceller's library: the far-talk state of its far-end analysis.
struct PYXO_AecEchoRecord {
  int32_t farTalk;
  int32_t converging;       // 1 after initialisation
  int32_t farTalkCount;     // blocks of far talk seen
  int32_t hangover;         // far-talk hang-over counter
  int32_t convergenceMute;  // 1 after initialisation: the library mutes its output meanwhile
};

struct PYXO_AecInst {
  int32_t N;   // block length
  int32_t N2;  // transform length
  int32_t M;   // partitions
  int32_t blockCount;
  int32_t divergeCount;
  int32_t sampleRate;
  float blockSeconds;             // N / rate
  float transformSeconds;         // 2N / rate
  float halfBlockSeconds;         // N / (2 rate)
  float leakRatio;                // r of the last block
  float nearBlock[kAecMaxBlock];  // pre-emphasised
  float farTime[kAecMaxFft];      // previous and current pre-emphasised far block
  float errorSpectrum[kAecMaxFft];
  float X[kAecMaxPartitions + 1][kAecMaxFft];  // far spectra, X[0] newest
  float W[kAecMaxPartitions][kAecMaxFft];      // filter partitions
  float Sx[kAecMaxBins];                       // smoothed far power
  float Se[kAecMaxBins];                       // smoothed error power
  float mu[kAecMaxBins];                       // step per bin
  float Te[kAecMaxBins];                       // smoothed error power (regression)
  float Ty[kAecMaxBins];                       // smoothed echo power (regression)
  float R1, R2;
  float g[kAecMaxPartitions];  // proportionate step weights
  float farMem, nearMem, deemphMem;
  float preemph;  // 0.9, or 0.5 at 32 kHz
  float overdrive;
  int16_t routeChangeCount;
  float sumX;  // smoothed total far power
  float sumY;  // smoothed total echo power
  PYXO_AecEchoRecord echo;
  int32_t delayChanged;           // set by the framework when the alignment moves
  KYZ_PYXO_RealFFT_State fft256;  // the 32 kHz transform
  float invN2;                    // 1 / 2N
};

// A zeroed filter into *filter; 0, or -1 (null pointer or no memory).
int PYXO_Aec_Creat(PYXO_AecInst** filter);
// -1 for null; else frees the filter, 0.
int PYXO_Aec_Free(PYXO_AecInst* filter);
// Rate 8000, 16000 or 32000; N at most 64 (at most 128 at 32 kHz) and M at most 16, else -1 with
// nothing changed. Clears the state and sets the defaults; at 8 or 16 kHz 2N must be 128 (-1 after
// the record has been cleared). 0.
int PYXO_Aec_Init(PYXO_AecInst* filter, int N, int M, int rate);
// Restarts the adaptation: empty filter and spectra, steps 1.0, far-talk and converging flags 0.
void PYXO_aec_reset(PYXO_AecInst* filter);
// Kept for callers; no effect.
void PYXO_Aec_DelayChange(PYXO_AecInst* filter);
// An audio route changed: the next 100 blocks keep the library's convergence period.
void Aec_Set_SpeekerSwitch(PYXO_AecInst* filter);
// One block of N near and N delay-aligned far samples into N output samples (the echo removed).
// -1 for null arguments or an uninitialised filter, else 0.
int PYXO_Aec_ProcessBlock(PYXO_AecInst* filter, const int16_t* near, const int16_t* far, int16_t* out);

}  // extern "C"
