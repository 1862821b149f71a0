// agc_decision.h: the gain control's step decision after a frame's analysis: whether the gain rises,
// falls or holds, and by how many dB. Called by KYZ_AGCRun_API for microphone kinds other than 0.
// Threads: stateless over a caller-owned AGC record; one caller at a time per record.
#pragma once

#include <cstdint>

#include "dsp/agc/agc_memory.h"

namespace kyz_dsp {

// What the decision hands to the application.
struct AgcDecision {
  bool active = false;                // not a quiet frame
  int match = 0;                      // the saved profile matches the current one (first frames of kind -20)
  int jump = 0;                       // row of the noise-jump table
  float A = 0, B = 0, Nr = 0, N = 0;  // relative reference, level, noise and the noise input (dB)
};

// Reads the frame's levels from the record (levelMeanDb, levelPeakDb, noiseMeanDb, noisePeakDb,
// speechLevelDb), the pitch lag and the period-average score pa; writes step->stepDb.
void AgcDecideStep(KYZ_AGC_memory* agc, KYZ_AGCStep* step, int lag, float pa, AgcDecision* d);

}  // namespace kyz_dsp
