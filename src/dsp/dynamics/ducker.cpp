/*
 * Produces one linear gain per block for a fade between two levels. KYZ_DuckerInit turns each fade
 * time into a fixed step per call, and KYZ_DuckerProcess adds the step for the requested direction
 * and clamps at that level. Init must come first; the direction may change between calls, as the
 * ramp continues from the current gain.
 */
#include "dsp/dynamics/ducker.h"

#include <cmath>

namespace {

constexpr float kMinTimeSeconds = 0.001f;

// Moves value by step and stops at target in the direction of the step.
float StepTowards(float value, float step, float target) {
  // The sign of step alone sets the direction, so a value already beyond the target lands on it at
  // once: 0 with step 0.4 and target -6 gives -6.
  const float next = value + step;
  if (step >= 0.0f) return next > target ? target : next;
  return next < target ? target : next;
}

}  // namespace

extern "C" {

void KYZ_DuckerInit(KYZ_Ducker_memory* s, int blockMs, int mode, float levelADb, float levelBDb,
                    float timeASeconds, float timeBSeconds) {
  s->blockMs = blockMs < 1 ? 1 : blockMs;
  s->mode = mode;
  s->timeA = timeASeconds <= 0.0f ? kMinTimeSeconds : timeASeconds;
  s->timeB = timeBSeconds <= 0.0f ? kMinTimeSeconds : timeBSeconds;
  // With 10 ms blocks, 0.5 s and levels 0 and -20 dB this is 50 blocks, 0.4 dB each. Below one
  // block, the step overshoots and StepTowards clamps it.
  const float blocksA = s->timeA * 1000.0f / static_cast<float>(s->blockMs);
  const float blocksB = s->timeB * 1000.0f / static_cast<float>(s->blockMs);
  s->levelADb = levelADb;
  s->levelBDb = levelBDb;
  s->levelALin = static_cast<float>(std::pow(10.0, levelADb / 20.0));
  s->levelBLin = static_cast<float>(std::pow(10.0, levelBDb / 20.0));
  s->stepLinA = (s->levelALin - s->levelBLin) / blocksA;
  s->stepDbA = (levelADb - levelBDb) / blocksA;
  s->stepLinB = (s->levelBLin - s->levelALin) / blocksB;
  s->stepDbB = (levelBDb - levelADb) / blocksB;
  s->currentGainDb = 0.0f;
  s->currentGain = 1.0f;
}

void KYZ_DuckerInitFadeIn(KYZ_Ducker_memory* s, int blockMs, int mode, float levelADb, float levelBDb,
                          float timeASeconds, float timeBSeconds) {
  KYZ_DuckerInit(s, blockMs, mode, levelADb, levelBDb, timeASeconds, timeBSeconds);
  s->currentGain = s->levelBLin;
  // The dB ramp starts at level B too, so a fade-in in mode 0 is a fade-in as well.
  s->currentGainDb = s->levelBDb;
}

float KYZ_DuckerProcess(KYZ_Ducker_memory* s, int towardsA) {
  if (s->mode == 1) {
    s->currentGain = towardsA ? StepTowards(s->currentGain, s->stepLinA, s->levelALin)
                              : StepTowards(s->currentGain, s->stepLinB, s->levelBLin);
    return s->currentGain;
  }
  if (s->mode == 0) {
    s->currentGainDb = towardsA ? StepTowards(s->currentGainDb, s->stepDbA, s->levelADb)
                                : StepTowards(s->currentGainDb, s->stepDbB, s->levelBDb);
    return static_cast<float>(std::pow(10.0, s->currentGainDb / 20.0));
  }
  return 0.0f;
}

}  // extern "C"
