// ns_inst.h: the instance record of the spectral noise suppressor, one contiguous block per signal
// channel holding every array at its largest size (1,024-point transform, 513 bins), so that no
// configuration allocates. Callers (the echo canceller, the voice-message encoder, the voice changer)
// may embed it; its field order, widths and capacities are part of the interface.
// Threads: an instance is used by one thread at a time; calls on it are not re-entrant.
#pragma once

#include <cstdint>

#include "aec/ns/howling_notch.h"
#include "dsp/fft/real_fft.h"

extern "C" {

struct RnnNsState;

constexpr int kNsMaxFft = 1024;
constexpr int kNsMaxBins = kNsMaxFft / 2 + 1;
constexpr int kNsBandCount = 24;
constexpr int kNsSubWindows = 8;
constexpr int kNsMaxFrame = 960;  // 48 kHz, 20 ms
constexpr int kNsRnnSubFrame = 160;
constexpr int kNsRnnSubFrames = 2;
constexpr int kNsRnnBins = 161;
constexpr int kNsSineTable = 512;

// Bin-to-band and band-to-bin maps over a band table (lower and upper band index, lower and upper
// weight per table entry).
typedef void (*KYZ_PYXO_Bin2BarkFunc)(const float* binValues, float* bandSums, int binCount,
                                      const int16_t* lower, const int16_t* upper, const float* lowerWeight,
                                      const float* upperWeight);
typedef void (*KYZ_PYXO_Bark2BinFunc)(float* binValues, const float* bandValues, int binCount,
                                      const int16_t* lower, const int16_t* upper, const float* lowerWeight,
                                      const float* upperWeight);

struct KYZ_PYXO_NsInst {
  // Frame configuration.
  int32_t frameCounter;        // frames processed since initialisation
  int16_t speakerSwitchCount;  // frames left of the speaker-switch period
  int32_t sampleRate;
  const float* window;  // analysis window of windowLen values
  int16_t windowLen;    // equals the transform size
  int16_t frameLen;     // F, samples
  int32_t fftLen;       // N

  // Signal buffers.
  float nearBuf[kNsMaxFft];
  float echoBuf[kNsMaxFft];
  float olaBuf[kNsMaxFft];

  // Band configuration.
  uint16_t bins;      // N/2 + 1
  uint16_t frameMs;   // 10 or 20
  int16_t useFFT;     // per-bin mode
  uint16_t numBands;  // 24, or bins in per-bin mode
  int16_t onlyNs;     // network-only flag
  const int16_t* bandLower;
  const int16_t* bandUpper;
  const float* bandLowerWeight;
  const float* bandUpperWeight;

  // Noise estimator (minimum statistics with optimal smoothing).
  float Ps[kNsMaxBins];                   // smoothed periodogram
  float Nn[kNsMaxBins];                   // noise estimate
  float Ns[kNsMaxBins];                   // smoothed noise
  float Rm[kNsMaxBins];                   // ratio memory
  float Msub[kNsSubWindows][kNsMaxBins];  // sub-window minima
  float Pmin[kNsMaxBins];
  int32_t F1[kNsMaxBins];  // update flags
  int32_t F2[kNsMaxBins];  // local-minimum flags
  float alphaMax;
  float alphaC;
  int32_t subWindows;          // U
  int32_t framesPerSubWindow;  // V
  int32_t frameInSubWindow;    // c
  int32_t subWindowIndex;      // w
  int32_t startCounter;
  float startThreshold;
  int32_t startMode;  // 0, 1 or 2
  // Residual echo memory.
  float Em[kNsMaxBins];
  float resX[kNsMaxBins];
  float resY[kNsMaxBins];
  float resSP;
  float resSW;
  float resSN;
  float Er[kNsMaxBins];

  // Gain rule.
  int32_t lowNoiseNoEcho;
  int32_t highQuality;
  int32_t hqSavedNRpolicy;
  float echoFloorDb;                // -70
  float maxSuppressDb;              // from the policy
  float floorDb;                    // floor of the last frame
  float prevCleanPow[kNsMaxBins];   // per band
  float xiSmooth[kNsMaxBins];       // per band
  float absenceSmooth[kNsMaxBins];  // per band
  float presence[kNsMaxBins];       // per band (output)
  float binFloor[kNsMaxBins];

  // Band indices.
  float frameThreshold;  // T, -10 dB at start
  float alpha0;          // 0.1 (10 ms) or 0.3 (20 ms)
  int16_t lowBandsExempt;
  int16_t lowBandsExempt2;
  int16_t bin100;
  int16_t bin150;
  int16_t bin500;  // bin of 500 Hz, plus 1
  int16_t bin4000;
  int16_t minOpenBands;
  uint32_t seed;

  // Echo path.
  float smoothNearEnergy;
  float smoothMicEnergy;
  float echoReturnDb;          // R
  float echoReturnSmoothDb;    // S_R
  float cngLevel[kNsMaxBins];  // C, 100 at start
  float cngMin[kNsMaxBins];    // Mc, 1e10 at start
  int32_t cngCounter;
  float nearPow[kNsMaxBins];  // P of the frame

  // Echo control.
  int16_t highBandLimit;
  int16_t highBandStart;
  int32_t echoMode;  // 0 ... 4
  int32_t echoActivity;
  int32_t stationaryNoise;
  float absFloor;  // 10,737.418
  int32_t pimple;
  float lowEnergyMem;   // L
  float highEnergyMem;  // H
  float inEnergyMem;    // Ls
  float outEnergyMem;   // Ys
  float echoFloorLin;   // 0.000316228
  float effFloor;       // linear
  float policyFloor;    // linear
  int32_t echoDecision;
  int32_t echoDecisionCount;
  float qLast;  // speech-absence weight of the last frame
  int32_t echoFlag[5];
  int32_t framesSinceFlag5;

  // 48 kHz re-blocking.
  int32_t phase48k;
  int32_t fill48k;
  int16_t nearStore[kNsMaxFrame];
  int16_t echoStore[kNsMaxFrame];
  int16_t outRing[2 * kNsMaxFrame];
  int32_t ringLen;
  int32_t ringWrite;
  int32_t ringRead;

  // Policy parameters: the noise estimator's output multiplier and speech threshold.
  float estOutMul;
  float estSpeechThr;

  // Band maps.
  KYZ_PYXO_Bin2BarkFunc bin2bark;
  KYZ_PYXO_Bark2BinFunc bark2bin;

  // Echo models.
  int32_t driftCount;
  float softClipHist[kNsMaxFft];
  float magHist[kNsMaxFft];

  // Transform.
  KYZ_PYXO_RealFFT_State fft;

  // Settings.
  float invHalfFft;
  int32_t headset;
  float meanEchoGain;
  float frameSnrDb;
  float noiseLevelDb;
  int32_t nrPolicy;
  int32_t nld;
  int32_t karaoke;
  int32_t savedNRpolicy;
  int32_t savedPolicy;
  int32_t policy;

  // Network coupling.
  int16_t rnnBuf[kNsRnnSubFrames * kNsRnnSubFrame];
  float rnnGains[kNsRnnBins];
  float rnnGainAcc[kNsRnnBins];
  float rnnLevelDb;  // -30 at start
  RnnNsState* rnn;
  const float* rnnAvgGains;
  int32_t externalVad;
  int32_t rnnMode;

  // Windows (N, ramp) and tables.
  float win128_48[128];
  float win256_96[256];
  float win512_192[512];
  float win1024_384[1024];
  float win1024_142[1024];
  float win1024_64[1024];
  float win512_71[512];
  float win512_32[512];
  // 24 kHz: the frame overlap exceeds half the transform, so these hold two ramps of one frame each
  // after leading zeros (transform minus two frames), which add to 1 when squared at the frame hop.
  float win512_24k[512];
  float win1024_24k[1024];
  float sinTable[kNsSineTable];
  float cosTable[kNsSineTable];

  // Howling control.
  AfcController afc;
  int32_t howlingMode;
};

}  // extern "C"
