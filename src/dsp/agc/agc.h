// agc.h: the automatic gain control of the capture path and the mixer. Per 20 ms frame of 16-bit PCM
// it measures the signal (peak envelope, two noise floors, voice activity, speech level, a voicing hold
// from the pitch estimator at 8 kHz), decides whether the gain rises, falls or holds, and either
// processes the samples itself (dynamics, optionally a noise gate) or reports the volume the caller
// sets on the microphone. The microphone kind and the mode bits of the record choose.
// Use: Reset, write the configuration fields, Calcu (again whenever the format or the gain settings
// change; the decision state and the gain are kept), then Run per 20 ms frame.
// Threads: a record belongs to one caller (the owning node's processing thread) at a time; no locks, no
// allocation. The level meter's process-wide dB table is filled by the first Calcu.
#pragma once

#include <cstdint>

#include "dsp/agc/agc_memory.h"

extern "C" {

// Run-time members to their starting values (gain 1.0, clocks 0, trackers, sub-record histories, both
// profiles' noise-jump tables); configuration and tuning stay.
void KYZ_AGCReset_API(KYZ_AGC_memory* agc);
// Set-up for the configured channels and rate: resampler to 8 kHz, pitch estimator, microphone profile,
// tuning, dynamics and meter, the high-pass in front of the pitch estimator (8, 16, 24, 32, 44.1 and
// 48 kHz; other rates keep the previous coefficients), gain modifier, ES limits, speech-level estimator.
void KYZ_AGCCalcu_API(KYZ_AGC_memory* agc);
// The tuning and the dynamics and meter settings; called by Calcu.
void KYZ_Options_for_PYXO_AGC(KYZ_AGC_memory* agc);
// Meter settings for a noise-repair record laid out like the AGC record (time value 0.5, 100 ms).
void KYZ_Options_for_PYXO_NoiseRepair(KYZ_AGC_memory* agc);
// One frame of n samples (all channels, interleaved; at most 1056 sample frames, 20 ms per call). in and
// out may be the same buffer. Unsupported channel counts, an empty frame and a longer frame leave out
// untouched. step and report: see agc_memory.h.
void KYZ_AGCRun_API(KYZ_AGC_memory* agc, const int16_t* in, int n, int16_t* out, KYZ_AGCStep* step,
                    KYZ_AGCReport* report);
int KYZ_AGCInit_API(void);
int KYZ_AGCUninit_API(void);

// The high-pass in front of the pitch estimator (6th order, three sections) as exported section tables
// (KYZ_SecOrSecMatlab layout): per section a gain row and a coefficient row, then the output gain.
constexpr int kAgcPreFilterTable = 19;
extern const float KYZ_NUM8[kAgcPreFilterTable], KYZ_DEN8[kAgcPreFilterTable];
extern const float KYZ_NUM16[kAgcPreFilterTable], KYZ_DEN16[kAgcPreFilterTable];
extern const float KYZ_NUM24[kAgcPreFilterTable], KYZ_DEN24[kAgcPreFilterTable];
extern const float KYZ_NUM32[kAgcPreFilterTable], KYZ_DEN32[kAgcPreFilterTable];
extern const float KYZ_NUM441[kAgcPreFilterTable], KYZ_DEN441[kAgcPreFilterTable];
extern const float KYZ_NUM48[kAgcPreFilterTable], KYZ_DEN48[kAgcPreFilterTable];

}  // extern "C"

namespace kyz_dsp {

// Means of a frame's meter readings: m1 and m2 are the doubled means of its two halves, mean their mean
// and peak the largest reading (at least -140 dB). frames must be at least 1.
struct FrameLevels {
  float m1, m2, mean, peak;
};
FrameLevels MeasureFrameLevels(const float* readings, int frames);

}  // namespace kyz_dsp
