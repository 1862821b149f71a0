// howling.h: howling (acoustic feedback) detection and suppression on the send path. Fingerprints
// of the signal arriving now are compared with fingerprints of what the module itself let through
// between 0.18 s and about 1.9 s earlier; once a loop has been found, capture frames run through an
// echo-canceller instance whose noise suppressor is in its howling mode (feedback peaks notched) for
// a hold of 1500 frames after the last match. KYZ_HowlingRun2_API is the engine's detector and
// suppressor; the other run functions are exported for hosts that want detection only, or other
// ways of suppressing.
// Every call counts as 20 ms in the timers and carries at most 1056 samples per channel.
// Use: allocate the record zeroed (Reset frees a canceller handle it finds, so the first Reset must
// see a null one), write sampleRate (and the exported variants' configuration), Reset, Calcu (again
// after a rate change), run per frame, Free (the caller frees the record).
// Threads: a record belongs to one caller at a time (the capture pre-processing thread). Reset and
// Free create and free the canceller (control path); the run functions do not allocate.
#pragma once

#include <cstdint>

#include "aec/aecmaec/aecmaec.h"
#include "dsp/echo/loop_ring.h"
#include "dsp/fingerprint/fp_authenticate.h"
#include "dsp/generator/generator.h"
#include "dsp/level/level_meter.h"

extern "C" {

constexpr int kHowlingMaxFrame = 1056;  // mono samples of one call
constexpr int kHowlingLevelWindow = 40;
constexpr int kHowlingHoldFrames = 1500;

struct KYZ_Howling_memory {
  AecmaecInst* canceller;
  int32_t cancellerStatus;
  int16_t loopRing[kyz_dsp::kLoopRingSamples];  // the module's own past output
  int32_t ringRead;
  int32_t ringWrite;
  FPAUTHENTICATE_memory matcher;  // first signal: own past output; second: the capture
  KYZ_Generator_memory noise;
  KYZ_Level_memory meter;
  // Detect-only statistics.
  float levelMin;
  int32_t levelCount;
  float levelWindow[kHowlingLevelWindow];
  int32_t quietTimer;  // ms, method 3
  int32_t loudMs;
  int32_t quietMs;
  int32_t loud2s;
  int32_t loud9s;
  int32_t score;
  int32_t activeFrames;
  int32_t howlingState;  // 0 none; 1 found by the full-method functions; 2 found by KYZ_HowlingRun2_API
  int32_t savedFlag;
  int16_t savedFrame[2 * kHowlingMaxFrame];
  int32_t timerA;  // ms
  int32_t timerB;  // ms; also the elapsed time of the detection window
  int16_t delayed[kHowlingMaxFrame];
  // Configuration, written by the caller after Reset.
  int32_t frameChannels;  // channels of the frames given to the second halves; 1 or 2
  int32_t channels;       // 1 or 2
  int32_t sampleRate;
  int32_t method;          // 1 to 4
  int32_t detectWindowMs;  // 0 or less: no limit
  int32_t fingerprintOn;
  int32_t holdFrames;
  uint32_t logCount;  // thins the lines about refused calls
};

// A fresh canceller (the one held before is freed first), everything cleared, state 0.
void KYZ_HowlingReset_API(KYZ_Howling_memory* state);
// Configures the canceller, the matcher, the generator, the meter and the reference lag from
// sampleRate. 0, or -1 when the rate is refused (logged).
int KYZ_HowlingCalcu_API(KYZ_Howling_memory* state);
// Detection and suppression of n mono samples (in and out may be the same buffer). Returns the state
// (0, or 2 once a loop was found); -1 (output = input, nothing else changes) for n outside 0 ... 1056
// or a missing buffer.
float KYZ_HowlingRun2_API(KYZ_Howling_memory* state, const int16_t* in, int n, int16_t* out);
// The full-method variant (n counts all channels): method x state, 0 until howling is found; -1 as
// above for a refused call.
int KYZ_HowlingRun_API(KYZ_Howling_memory* state, const int16_t* in, int n, int16_t* out);
// Detection only: 1 when howling is judged present, else 0.
int HowlingRun_API_detectonly(KYZ_Howling_memory* state, const int16_t* in, int n);
// The same split in two: the first half does everything but store the reference, the second stores
// the given frame (what the host finally sends).
int HowlingRun_API_detectonly_part1(KYZ_Howling_memory* state, const int16_t* in, int n);
int HowlingRun_API_detectonly_part2(KYZ_Howling_memory* state, const int16_t* frame, int n);
int HowlingRun_API_part1(KYZ_Howling_memory* state, const int16_t* in, int n, int16_t* out);
int HowlingRun_API_part2(KYZ_Howling_memory* state, const int16_t* frame, int n);
// Minimum tracker over a window of length values: a value below the level becomes the level;
// otherwise it is stored, and a full window sets the level to min(0, window minimum). 1 when the
// level was set. The first argument is not read.
int KYZ_noise_db2_MU(void* context, float* level, int32_t* count, float* window, int length, float value);
// Frees the canceller; its result, or 0 when none is held. The record stays the caller's.
int KYZ_HowlingFree_API(KYZ_Howling_memory* state);

}  // extern "C"
