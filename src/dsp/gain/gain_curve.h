// gain_curve.h: placement of the dynamics processor's static-curve knees from a noise or speech
// level, for the gain control and the voice-activity code.
// Threads: stateless over a caller-owned dynamics record; one caller at a time per record.
#pragma once

#include <cstdint>

#include "dsp/dynamics/dynamic.h"

extern "C" {

// Gain-control mode bits the curve update reads.
constexpr uint32_t kCurveFollowNoise = 0x004;  // knees follow the noise floor
constexpr uint32_t kCurveFromEsKind = 0x008;   // curve re-set every frame from the ES kind
constexpr uint32_t kCurveCompressor = 0x100;   // compressor point instead of the near-neutral one
constexpr int kCurveLowFlag = 1024;            // levels clamped 20 dB lower

// pointCount 1, lowSlope 1; flags 0x100: point (-15, -3.1), topOutput -1.2; else (-1.8, -1.8), 0.
void KYZ_StaticCurvReset(KYZ_Dynamic_memory* curve, uint32_t flags);
// Four-point knees from a level clamped into [-69, -17]; pointCount is left as it is.
void KYZ_UpdateCurv(KYZ_Dynamic_memory* curve, float level);
// Four-point knees for speech; the third knee is limited from above by the level.
void KYZ_UpdateCurv2(KYZ_Dynamic_memory* curve, float level);
// Four-point knees by voice activity (vad 1 = speech); low = 1024 clamps the level 20 dB lower.
void KYZ_UpdateCurv3(KYZ_Dynamic_memory* curve, int vad, int low, float level);
// First point (-10, min(level - 10, topOutput - 0.5)).
void KYZ_GainCurv(KYZ_Dynamic_memory* curve, float level);
// First point at the speech level when it stands more than 9 dB above the noise, else (-12, -12).
void KYZ_GainSpeechCurv(KYZ_Dynamic_memory* curve, float noiseLevel, float speechLevel);
// The gain control's curve update: 0 curve untouched, 1 knees set and the dynamics re-derived, 2 a
// one-point curve from the ES kind.
int KYZ_UpdateDy(KYZ_Dynamic_memory* dyn, uint32_t flags, int esKind, int vad, int low, float noise);

}  // extern "C"
