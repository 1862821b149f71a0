// delay_line.h: fixed delay lines for 16-bit and 32-bit samples (interleaved channels).
// Threads: a line belongs to one caller at a time; no allocation.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kDelayHistory = 10560;
constexpr int kDelayIntHistory = 40;

// Callers write delaySamples (or delayMs and sampleRate) and channels, then Calcu.
struct KYZ_Delay_memory {
  int16_t history[kDelayHistory];
  int32_t delay;         // total samples, a multiple of channels
  int32_t delaySamples;  // per channel
  float delayMs;
  int32_t channels;
  int32_t sampleRate;
};
static_assert(sizeof(KYZ_Delay_memory) == 21140, "record layout is part of the interface");

struct KYZ_DelayInt_memory {
  int32_t history[kDelayIntHistory];
  int32_t delay;
  int32_t delaySamples;
  float delayMs;
  int32_t channels;
  int32_t sampleRate;
};
static_assert(sizeof(KYZ_DelayInt_memory) == 180, "record layout is part of the interface");

// Zero the history only.
void KYZ_DelayReset_API(KYZ_Delay_memory* line);
void KYZ_DelayIntReset_API(KYZ_DelayInt_memory* line);
// delay = channels * delaySamples, clamped to the history (to a multiple of channels).
void KYZ_DelayCalcu_API(KYZ_Delay_memory* line);
void KYZ_DelayIntCalcu_API(KYZ_DelayInt_memory* line);
// delay = channels * trunc(delayMs / 1000 * sampleRate), clamped likewise.
void KYZ_DelayCalcu_API_timein(KYZ_Delay_memory* line);
void KYZ_DelayIntCalcu_API_timein(KYZ_DelayInt_memory* line);
// out = in delayed by delay samples; in and out may be the same buffer. A delay written beyond the
// history is clamped to it.
void KYZ_DelayRun_API(KYZ_Delay_memory* line, const int16_t* in, int n, int16_t* out);
void KYZ_DelayIntRun_API(KYZ_DelayInt_memory* line, const int32_t* in, int n, int32_t* out);

}  // extern "C"

namespace kyz_dsp {

// KYZ_DelayIntRun_API without moving the block: copies the d samples held back into held (room for
// kDelayIntHistory), keeps the last d samples of in in their place and returns d. The delayed block is
// then held[0..d) followed by in[0..n-d). A block shorter than the delay, or a delay that is not a
// whole number of frames of frameSamples, changes nothing and returns -1.
int DelayIntTake(KYZ_DelayInt_memory* line, const int32_t* in, int n, int frameSamples, int32_t* held);

}  // namespace kyz_dsp
