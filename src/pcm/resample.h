// resample.h: the table-driven polyphase resampler of 16-bit PCM for the six integer ratios 1:2,
// 1:3, 1:6, 2:1, 3:1 and 6:1 (8000 <-> 16000, 16000 <-> 48000, 8000 <-> 48000, 24000 <-> 48000 and
// the like). Each output is a 256-tap dot product over the input from the current position; the
// caller keeps the unconsumed input in front of its next block, so the first output needs 255
// samples of look-ahead (resample_src_size(ctx, 0) bytes) before it.
// Threads: a context belongs to one user at a time; the functions keep nothing of their own and
// allocate nothing.
#pragma once

#include <cstdint>

#include "pcm/channel_matrix.h"

extern "C" {

struct resample_context_t;
typedef int (*resample_process_fn)(resample_context_t* ctx, const int16_t* in, int frames, int16_t* out,
                                   int room, int* consumedFrames);

struct resample_context_t {
  uint32_t mark;  // kPcmContextValid while initialised, kPcmContextReleased after release
  int32_t channels;
  int32_t inRate;
  int32_t outRate;
  int32_t inBits;
  int32_t outBits;
  int32_t L;  // inRate / gcd
  int32_t M;  // outRate / gcd
  const float* filter;
  int32_t taps;
  int32_t intStep;   // L div M
  int32_t fracStep;  // L mod M
  int32_t phase;     // 0 to M - 1
  resample_process_fn process;
};

struct RESAMPLE_TABLE_ROW {
  int32_t L;
  int32_t M;
  int32_t taps;
  const float* filter;
};

constexpr int kResampleTableRows = 6;
extern const RESAMPLE_TABLE_ROW RESAMPLE_TABLE_LONG[kResampleTableRows];

// -1 for a null context. Stores the values and marks the context valid, then refuses (-1, context
// released) channels other than 1 or 2, bits other than 16, rates below 1 and a reduced ratio
// outside the table; otherwise phase 0 and 0.
int resample_init(resample_context_t* ctx, int channels, int inRate, int outRate, int inBits, int outBits);
// -1 unless valid; marks it released; 0.
int resample_uninit(resample_context_t* ctx);
// -1 unless valid; phase 0; 0.
int resample_reset(resample_context_t* ctx);
// -1 unless valid; else the input bytes that n = outBytes / channels / 2 output samples per
// channel need: channels x (taps + intStep x n + (phase + fracStep x n) / M - 1) x 2.
int resample_src_size(resample_context_t* ctx, int outBytes);
// -1 unless valid; 0 for a null input, output or remaining pointer or no input bytes. Otherwise
// writes as many outputs as the input (at least taps samples per channel) and outBytes allow, sets
// *remainingBytes to the input bytes not consumed and answers the bytes written. Each output is
// clamped to 16 bits and truncated toward zero.
int resample_process(resample_context_t* ctx, const void* in, int inBytes, int* remainingBytes, void* out,
                     int outBytes);

}  // extern "C"
