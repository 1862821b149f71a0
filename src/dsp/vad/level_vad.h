// level_vad.h: level-based voice-activity detection per 20 ms frame of 16-bit PCM: an adaptive
// threshold above a tracked noise floor with a hang after speech (KYZ_AGCVAD, wrapped with a level
// meter and a noise tracker by KYZ_VADRun_API), and the exported variants with a 100-frame hang, an
// external speech probability and an external reference level.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

#include "dsp/level/level_meter.h"

extern "C" {

constexpr int kVadHistory = 100;

// Callers write channels and sampleRate (and extFlag), then Calcu and Reset.
struct KYZ_VAD_memory {
  KYZ_Level_memory level;  // peak meter, 0.5 / 300 ms
  float noiseDb;           // noise floor, tracked on the frame peak
  int32_t noiseCount;
  float noiseHistory[kVadHistory];
  float meanHistory[kVadHistory];  // frame means; the variants use the first four
  int32_t vadActive;               // threshold state of the rule
  float reserved1;
  float peakDb;  // largest reading of the last frame
  float meanDb;  // mean reading of the last frame
  int32_t vadHang;
  int32_t holdMs;  // hold of the external-probability rule
  float extProb;   // external speech probability; negative = none
  int32_t reserved2;
  int32_t extFlag;      // external mode, written by the caller
  int32_t combinedVad;  // decision combined with the external probability
  int32_t quietFrames;
  int32_t riseCount;
  int32_t noisySpeech;
  int32_t channels;  // 1, or 2 interleaved
  int32_t sampleRate;
};
static_assert(sizeof(KYZ_VAD_memory) == 892, "record layout is part of the interface");

// The values after reset (meter at -150 dB); channels, sampleRate and extFlag stay.
void KYZ_VADReset_API(KYZ_VAD_memory* vad);
// Meter time value 0.5, releaseMs 300.
void KYZ_Options_for_PYXO_VAD(KYZ_VAD_memory* vad);
// Configures the meter for the record's channels and rate.
void KYZ_VADCalcu_API(KYZ_VAD_memory* vad);
// One frame of n samples (all channels): 1 speech, 0 not. A channel count other than 1 or 2 (or one
// the meter was not configured for) and an empty frame give 0 and change nothing.
int KYZ_VADRun_API(KYZ_VAD_memory* vad, const int16_t* x, int n);
// The 100-frame-hang variant against a reference level a, with flag b; uses extProb when it is >= 0.
int KYZ_VAD2Run_API(KYZ_VAD_memory* vad, const int16_t* x, int n, float a, int b);
// The 11-frame-hang variant against a reference level a with value b.
int KYZ_VAD2mod3Run_API(KYZ_VAD_memory* vad, const int16_t* x, int n, float a, float b);

// The decision rules over a noise floor N and the half-frame means m1, m2 and frame mean M (dB).
int KYZ_AGCVAD(int32_t* active, int32_t* hang, float N, float m1, float m2, float M);
// mx: the largest mean of the three previous frames (at least -100).
int KYZ_vipVAD(int32_t* active, int32_t* hang, float N, float m1, float m2, float M, float a, float mx,
               int b);
int KYZ_vipVADmod3(int32_t* active, int32_t* hang, float N, float m1, float m2, float M, float a, float b);
// KYZ_vipVAD combined with the record's external probability p; updates combinedVad, noisySpeech and
// the hold of the record.
int KYZ_vipVADwithextern(KYZ_VAD_memory* vad, int32_t* active, int32_t* hang, float N, float m1, float m2,
                         float M, float a, float mx, int b, float p);

}  // extern "C"
