// aecmaec_inst.h: the instance record of the echo-canceller library (the handle is its address).
// It holds the echo-control framework, the high-quality adaptive filter and the noise suppressor,
// the resamplers between the far-end, near-end, core, wide and output rates, the band-split states,
// the two voice-activity detectors and the far-talk, echo-present and hardware-echo-cancellation
// bookkeeping. The engine node reads the noise suppressor through `ns`.
// Threads: an instance is used by one thread at a time (far-end buffering and processing from the
// same thread); settings are plain stores read by the next processing call.
#pragma once

#include <cstdint>

#include "aec/aecm/aecm_core.h"
#include "aec/filter/hq_aec.h"
#include "aec/ns/ns_inst.h"
#include "dsp/split/band_split.h"
#include "dsp/vad/td_vad.h"
#include "silk/pyxo_skp_silk_resampler.h"

extern "C" {

constexpr int kAecmaecDebugSlots = 16;
constexpr int kAecmaecMaxCoreBlock = 320;  // 20 ms at 16 kHz
constexpr int kAecmaecUpperDelay = 48;     // the framework's lag at 16 kHz
constexpr int kAecmaecMaxWide = 960;       // wide-rate samples of one call

typedef SKP_int (*AecmaecResamplerInit)(SKP_Silk_resampler_state_struct* S, SKP_int32 in, SKP_int32 out);
typedef SKP_int (*AecmaecResampler)(SKP_Silk_resampler_state_struct* S, SKP_int16 out[], const SKP_int16 in[],
                                    SKP_int32 inLen);
typedef SKP_int (*AecmaecResamplerClear)(SKP_Silk_resampler_state_struct* S);

// Far-end activity kept in the far detector's trailing words.
enum AecmaecFarWord { kFarSeen = 0, kFarLatch = 1, kFarActiveBlocks = 2, kFarQuietBlocks = 3 };

struct AecmaecInst {
  int32_t farRate;
  int32_t nearRate;
  int32_t outRate;
  KYZ_iAecmInst* aecm;
  PYXO_AecInst* filter;
  KYZ_PYXO_NsInst* ns;
  int32_t coreRate;  // 8000 or 16000
  int32_t wideRate;  // 8000, 16000 or 32000
  int32_t hqMode;    // 0 off, 1 band-split, 2 full band at 32 kHz
  int32_t hqNs;
  int32_t lowNsNoEcho;
  int32_t realHqDisabled;
  int32_t realHqUnavailable;
  int32_t fingerprintDelay;
  int16_t debugCoef[kAecmaecDebugSlots];
  KYZ_Split_memory nearSplit;  // analysis of the near end, synthesis of the residual
  KYZ_Split_memory echoSplit;  // synthesis of the echo estimate
  SKP_Silk_resampler_state_struct farToCore;
  SKP_Silk_resampler_state_struct nearToWide;
  SKP_Silk_resampler_state_struct wideToOut;
  SKP_Silk_resampler_state_struct* farTo32k;  // full-band mode, made on first use
  AecmaecResamplerInit resamplerInit;
  AecmaecResampler resampler;
  AecmaecResamplerClear resamplerClear;
  const int16_t* farIoBuf;
  int16_t alignedFar[kAecmaecMaxCoreBlock];
  int32_t device;
  int32_t machineType;
  int32_t status;
  TdVAD_State farVad;  // blockDecision: far activity; reserved: AecmaecFarWord
  int32_t nearVadDecision;
  TdVAD_State nearVad;
  SKP_Silk_resampler_state_struct nearToCore;
  const int16_t* nearCore;
  int16_t nearCoreBuf[kAecmaecMaxCoreBlock];
  int16_t upperBand[kAecmaecUpperDelay + kAecmFrameLen32];
  int32_t headset;
  int32_t karaoke;
  int32_t outsideMode;  // 0, 1 (headset with karaoke), 2 (headset)
  int32_t howling;
  int32_t echoPresent;
  int32_t echoPresentCount;
  int32_t farTalkHangover;
  int32_t debouncedFar;
  int32_t debounceCount;
  int32_t debounceLimit;
  int32_t wwise;
  int32_t rnnMode;
  int32_t savedRnnMode;
  int32_t rnnLevel;
  int32_t savedRnnLevel;
  // Hardware echo-cancellation detector.
  int32_t hwFrames;
  int32_t hwActiveBlocks;
  int32_t hwHighCorr;
  int32_t hwLastResult;
  int32_t hwPrevFar;
  int32_t hwScore;
  int32_t hwWindows;
  int32_t hwCorrSum;
  int32_t hwSwitch;
  int32_t hwDecided;
  int32_t hwOnCount;
  int32_t hwOffCount;
  uint32_t logCount;  // thins the per-call error lines
};

}  // extern "C"
