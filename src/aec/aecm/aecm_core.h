// aecm_core.h: the fixed-point echo-control framework of the echo canceller: the far-end ring fed
// in 10 ms blocks, re-blocking into 64-sample blocks at 8 or 16 kHz, a long history of far-end
// blocks from which the delay-aligned block is taken, the delay from a binary-spectrum estimator
// over 128-point windowed transforms or from the fingerprint echo-delay estimator, the band split of
// 32 kHz signals, and a second 32 kHz path for the full-band mode. Each near-end block and its
// aligned far-end block go to the high-quality adaptive filter.
// Delays are in 64-sample blocks. Results: 0, or -1 with the last error code set.
// Threads: a framework belongs to its canceller and runs on the canceller's processing thread; no
// locks. Creation and initialisation allocate; processing does not.
#pragma once

#include <cstdint>

#include "aec/delay/delay_estimator.h"
#include "aec/spl/spl_ring_buffer.h"
#include "dsp/echo/ec_delay.h"

extern "C" {

struct AecmaecInst;

constexpr int kAecmPartLen = 64;
constexpr int kAecmPartLen2 = 128;
constexpr int kAecmPartLen32 = 128;  // a block at 32 kHz
constexpr int kAecmFrameLen = 80;    // one sub-block of a 10 ms block
constexpr int kAecmFrameLen32 = 160;
constexpr int kAecmSpectrum = kAecmPartLen + 1;
constexpr int kAecmFrameRing = 144;
constexpr int kAecmFrameRing32 = 288;
constexpr int kAecmFarRing = 4000;
constexpr int kAecmFarRing32 = 8000;
constexpr int kAecmMaxHistory = 500;
constexpr int kAecmShortHistory = 300;
constexpr int16_t kAecmInitCheck = 42;
constexpr int kAecmMaxDelayMs = 500;

// Last error codes.
constexpr int32_t AECM_UNSPECIFIED_ERROR = 12000;
constexpr int32_t AECM_UNINITIALIZED_ERROR = 12002;
constexpr int32_t AECM_NULL_POINTER_ERROR = 12003;
constexpr int32_t AECM_BAD_PARAMETER_ERROR = 12004;
constexpr int32_t AECM_BAD_PARAMETER_WARNING = 12100;

extern const int16_t KYZ_Aecmaec_kSqrtHanning[kAecmSpectrum];

struct KYZ_iAecmComplex16 {
  int16_t real;
  int16_t imag;
};

struct KYZ_iAecmCore;
typedef void (*KYZ_iAecm_WindowAndFFT_t)(int16_t* scratch, const int16_t* time, KYZ_iAecmComplex16* freq,
                                         int shift);
typedef void (*KYZ_iAecm_InverseFFTAndWindow_t)(KYZ_iAecmCore* core, int16_t* scratch,
                                                KYZ_iAecmComplex16* efw, int16_t* out);
// Installed by KYZ_iAecm_InitCore.
extern KYZ_iAecm_WindowAndFFT_t iAecm_WindowAndFFT;
extern KYZ_iAecm_InverseFFTAndWindow_t iAecm_InverseFFTAndWindow;

struct KYZ_iAecmCore {
  PyxoRingBuffer* farFrameBuf;  // 144 samples each
  PyxoRingBuffer* nearFrameBuf;
  PyxoRingBuffer* outFrameBuf;
  PyxoRingBuffer* echoFrameBuf;
  PyxoRingBuffer* alignedFarBuf;
  PyxoRingBuffer* farFrameBuf32;  // 288 samples each (full-band mode)
  PyxoRingBuffer* nearFrameBuf32;
  PyxoRingBuffer* outFrameBuf32;
  PyxoRingBuffer* echoFrameBuf32;
  int16_t* farHistory32;  // kAecmMaxHistory blocks of 128 samples (full-band mode)
  AecmaecDelayEstimator* delayEstimator;
  int16_t farHistory[kAecmMaxHistory][kAecmPartLen];
  int32_t historyWrite;
  int32_t historyRead;
  int32_t noisyScale, noisyScalePrev;  // fraction bits of the last near-end spectra
  int32_t cleanScale, cleanScalePrev;
  int16_t farAnalysis[kAecmPartLen2];  // previous and current block
  int16_t nearAnalysis[kAecmPartLen2];
  int16_t outOverlap[kAecmPartLen];
  int32_t lastRawDelay;
  int32_t appliedDelay;
  int32_t stableCount;
  int32_t locked;
  int32_t currentDelay;
  int32_t firstEstimatePending;
  KYZ_ECDelay_memory ecDelay;
  int32_t sampleRate;
  float similarity;  // of the last fingerprint search, 1.0 without one
  int32_t fingerprintDelay;
  int32_t historyLength;  // 300, or 500 with the long history
  int32_t longHistory;
  int32_t headset;
};

struct KYZ_iAecmInst {
  int32_t sampleRate;
  int16_t lastFar[2][kAecmFrameLen];  // per sub-block, for a far end that runs dry
  int16_t lastFar32[2][kAecmFrameLen32];
  int16_t initCheck;
  PyxoRingBuffer* farRing;
  PyxoRingBuffer* farRing32;
  int32_t lastError;
  KYZ_iAecmCore* core;
};

int KYZ_iAecm_Create(KYZ_iAecmInst** aecm, int longHistory);
int KYZ_iAecm_Free(KYZ_iAecmInst* aecm);
// The full-band rings (four of 288 samples, the 8000-sample 32 kHz far ring); 0 or -1.
int KYZ_iAecm_Create_HdEC(KYZ_iAecmInst* aecm);
// Rate 8000 or 16000 (else error 12004, -1); clears everything and restarts both delay estimators.
int KYZ_iAecm_Init(KYZ_iAecmInst* aecm, int rate);
// Empties the full-band rings and allocates (or clears) the 32 kHz history; 0 or -1 (12000).
int KYZ_iAecm_Init_HdEC(KYZ_iAecmInst* aecm);
// Queues n (80 or 160) far-end samples, and 2n of far32 when given; 0 when all were written.
int KYZ_iAecm_BufferFarend(KYZ_iAecmInst* aecm, const int16_t* far, const int16_t* far32, int n);
// Drops n far-end samples (2n of the 32 kHz ring too with with32); 0 when all were there.
int KYZ_iAecm_SpeedBufferFarend(KYZ_iAecmInst* aecm, int with32, int n);
int KYZ_iAecm_get_error_code(KYZ_iAecmInst* aecm);
// Unlocks the delay and restarts the binary-spectrum estimator; -1 for null.
int KYZ_iAecm_Reset(KYZ_iAecmInst* aecm);
int KYZ_iAecm_SetHeadsetOn(KYZ_iAecmCore* core, int on);
// One 10 ms block of the canceller `instance`: n (rate / 100) core-rate samples, the near end at the
// wide rate in nearWide; residual and echo estimate at the wide rate, and the n aligned far-end
// samples. 0, or -1 (an error, or a delay outside 0 ... 500 ms).
int KYZ_iAecm_Find(AecmaecInst* instance, const int16_t* nearWide, int16_t* residual, int n, int delayMs,
                   int16_t* echo, int16_t* farAligned);

int KYZ_iAecm_CreateCore(KYZ_iAecmCore** core, int longHistory);
int KYZ_iAecm_FreeCore(KYZ_iAecmCore* core);
int KYZ_iAecm_CreateCore_HdEC(KYZ_iAecmCore* core);
int KYZ_iAecm_InitCore(KYZ_iAecmCore* core, int rate);
int KYZ_iAecm_InitCore_HdEC(KYZ_iAecmCore* core);

// One 80-sample sub-block (160 at 32 kHz in full-band mode; far32 and near32 may be null
// otherwise). 0, or -1 for an error of the delay estimation.
int Aecmaec_ProcessFrame(AecmaecInst* instance, const int16_t* far, const int16_t* far32, const int16_t* near,
                         const int16_t* near32, int16_t* out, int16_t* echo, int16_t* farAligned);
// One 64-sample block: the delay, then the aligned far-end block from the history (null when the
// delay estimation reports an error).
const int16_t* Aecmaec_ProcessBlock_Align(AecmaecInst* instance, const int16_t* far, const int16_t* far32,
                                          const int16_t* near);
// 128 samples to 65 magnitudes (and the conjugated bins in freq); returns the spectrum's scale
// (fraction bits); *sum is the total of the magnitudes.
int AecmaecTimeToFrequencyDomain(const int16_t* time, KYZ_iAecmComplex16* freq, uint16_t* magnitude,
                                 uint32_t* sum);
void WindowAndFFTC(int16_t* scratch, const int16_t* time, KYZ_iAecmComplex16* freq, int shift);
void InverseFFTAndWindowC(KYZ_iAecmCore* core, int16_t* scratch, KYZ_iAecmComplex16* efw, int16_t* out);

}  // extern "C"
