// level_meter.h: peak-hold level meter in dB with a linear-in-dB fall, per frame of 16-bit or 32-bit
// samples (mono or interleaved stereo).
// Threads: a meter belongs to one caller at a time. The process-wide dB table is filled once, by the
// first KYZ_LevelCalcu_API on any thread, and only read afterwards.
#pragma once

#include <cstdint>

extern "C" {

// Callers write channels, sampleRate, timeValue and releaseMs, then Calcu, then Reset.
struct KYZ_Level_memory {
  float level;         // dB, the last frame's reading
  float fallPerFrame;  // dB, derived by Calcu
  int32_t channels;    // 1, or 2 interleaved
  int32_t sampleRate;  // frames per second
  float timeValue;     // 0.5 in every configuration; the meter does not read it
  float releaseMs;     // time of an 80 dB fall
};
static_assert(sizeof(KYZ_Level_memory) == 24, "record layout is part of the interface");

constexpr int kDbShortEntries = 32770;
// Entry i = 20*log10(i/32768); entry 0 is -infinity.
extern float db_short[kDbShortEntries];

// level = -150 dB.
void KYZ_LevelReset_API(KYZ_Level_memory* meter);
// fallPerFrame = 80000/(sampleRate*releaseMs); fills db_short on first use.
void KYZ_LevelCalcu_API(KYZ_Level_memory* meter);
// One reading per frame into levels (n samples: n frames mono, n/2 stereo). Other channel counts
// write nothing.
void KYZ_LevelRun_API(KYZ_Level_memory* meter, const int16_t* in, int n, float* levels);
// The same for 32-bit samples (readings above 0 dB possible).
void KYZ_LevelRun_API_intin(KYZ_Level_memory* meter, const int32_t* in, int n, float* levels);
// Runs the meter and returns the mean reading of the block in dB (the current level for an empty
// block or an unsupported channel count).
float KYZ_LevelRun_API_avgxdb(KYZ_Level_memory* meter, const int16_t* in, int n);

}  // extern "C"

namespace kyz_dsp {

// KYZ_LevelRun_API_intin for a block whose readings nobody needs: when neither the current level nor
// any reading of the block exceeds ceiling or reaches 0 dB, leaves the meter exactly where that run
// would, sets peak to at least the largest magnitude among the samples read and returns true;
// otherwise leaves it untouched and returns false. At most 1056 frames.
bool LevelRunBelow(KYZ_Level_memory* meter, const int32_t* in, int n, float ceiling, uint32_t* peak);

}  // namespace kyz_dsp
