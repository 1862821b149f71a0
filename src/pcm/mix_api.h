// mix_api.h: the plain C interface of the DSP library's weighted mixer: up to 19 interleaved
// 16-bit inputs of one format summed with one weight each and brought back into 16 bits by its
// dynamics limiter. The two-input mixer of the engine and the local recording task mix through it.
// Threads: a state belongs to one user at a time; no locks, and MIXRun_API allocates nothing.
#pragma once

#include "dsp/mix/nature_mix.h"

extern "C" {

constexpr int kMixMaxRate = 48000;
constexpr int kMixMaxInputs = 19;

// Allocates a cleared state, reset and ready for MIXCalcu_API, into *state; 0, or -1 when memory is short
// (or state is null).
int MIXCreate_API(KYZ_NatureMix_memory** state);
// Frees it; 0, or -1 for a null state. The caller's pointer is not cleared.
int MIXFree_API(KYZ_NatureMix_memory* state);
// Clears the dynamics and level history; 0, or -1 for a null state.
int MIXReset_API(KYZ_NatureMix_memory* state);
// Configures the state: rate 1 to 48000 (else -1), count 1 to 19 (else -3), channels 1 or 2 and a
// state and weights present (else -2). Bypass off, both mode words 1, the second 2 when at least
// two inputs have a weight above 1.0 among them; copies the weights and runs the mixer's set-up. 0.
int MIXCalcu_API(KYZ_NatureMix_memory* state, int sampleRate, int channels, int count, const float* weights);
// Mixes the configured inputs (each samples interleaved samples) into out; 0, or -1 for a null
// state, inputs or out.
int MIXRun_API(KYZ_NatureMix_memory* state, const int16_t* const* inputs, int samples, int16_t* out);

}  // extern "C"
