// pitch_ncc.h: pitch-period estimate of one 20 ms speech frame at 8 kHz by normalised
// cross-correlation, searched in three lag ranges (one per octave of voice pitch, 20 to 147 samples,
// about 54 to 400 Hz) with a preference for the shorter period.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

#include "dsp/filter/filter.h"

extern "C" {

constexpr int kPitchFrame = 160;

// Reset, Calcu, then the caller writes energyMinDb and scoreMin.
struct KYZ_pitch_NCC_memory {
  float score;                     // voicing score of the last frame; 0 when it was not analysed
  KYZ_Filter_memory lowpass;       // elliptic low-pass, 0.1 of the rate
  KYZ_Filter_memory smoother;      // 9-sample moving average
  int16_t prevFrame[kPitchFrame];  // the last two filtered frames, contiguous: the correlation
  int16_t curFrame[kPitchFrame];   // reaches back into prevFrame
  int32_t enabled;
  float energyMinDb;  // frames at or below this energy are not analysed
  float scoreMin;     // the score a frame must exceed to report a pitch
};
static_assert(sizeof(KYZ_pitch_NCC_memory) == 69288, "record layout is part of the interface");

// Clears both frames and filter histories; enabled = 1.
void KYZ_pitch_NCCReset_API(KYZ_pitch_NCC_memory* p);
// Configures the two filters.
void KYZ_pitch_NCCCalcu_API(KYZ_pitch_NCC_memory* p);
// Analyses 160 samples at 8 kHz: the pitch lag in samples, or 0 (unvoiced, too quiet, disabled).
int KYZ_pitch_NCCRun_API(KYZ_pitch_NCC_memory* p, const int16_t* frame);

}  // extern "C"

namespace kyz_dsp {

// The lag chosen from the best correlation of each range (longest range first): a shorter range wins
// when its correlation is within 4 % of the one chosen so far.
struct PitchCandidate {
  float correlation;
  int lag;
};
PitchCandidate PitchChooseShorter(PitchCandidate longRange, PitchCandidate midRange,
                                  PitchCandidate shortRange);

}  // namespace kyz_dsp
