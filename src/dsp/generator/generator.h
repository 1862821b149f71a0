// generator.h: test and masking signals alone, added to or multiplied into 16-bit audio: Gaussian or
// uniform white noise, pink, brown and low-pass noise, all-pole shaped noise per sample rate, a sine
// and a linear chirp; and the generator's uniform and Gaussian random numbers.
// Uniform numbers: x <- (2045 x + 1) mod 2^20 (the remainder keeps the dividend's sign), u = x / 2^20.
// Threads: a record belongs to one caller at a time; no allocation, so any block length works.
#pragma once

#include <cstdint>

extern "C" {

constexpr uint32_t kGeneratorDefaultSeed = 13579;
constexpr int kGeneratorStates = 30;

// Callers write type .. combine, then Reset, Calcu, Run.
struct KYZ_Generator_memory {
  uint32_t seed;
  uint32_t chirpCount;
  int16_t xState[kGeneratorStates];  // filter input history, newest first
  float yState[kGeneratorStates];    // filter output history, newest first
  float phase;
  int32_t phaseSet;
  const float* bCoef;  // numerator of the type's filter
  const float* aCoef;  // denominator (a[0] = 1)
  int32_t na;
  int32_t nb;
  float amplitude;
  float phaseInc;
  int32_t type;  // 0 to 10
  float levelDb;
  float frequency;   // Hz
  float startPhase;  // radians, or the chirp duration in seconds for type 9
  int32_t sampleRate;
  int32_t channels;  // 1 or 2
  int32_t combine;   // sines: 0 adds, 1 multiplies
};
static_assert(sizeof(KYZ_Generator_memory) == 264, "record layout is part of the interface");

// seed = 13579; clears the chirp count, the histories, the phase and phaseSet.
void KYZ_GeneratorReset_API(KYZ_Generator_memory* gen);
// Amplitude, phase increment and filter from the settings; returns at once for a type above 10. Type 10
// at a rate without a filter row leaves no filter (Run then writes nothing).
void KYZ_GeneratorCalcu_API(KYZ_Generator_memory* gen);
// Writes n samples (interleaved for two channels) to out: the signal alone when in is null, else added
// to (or, for sines with combine 1, multiplied into) in, saturated to 16 bits.
void KYZ_GeneratorRun_API(KYZ_Generator_memory* gen, const int16_t* in, int n, int16_t* out);
// The type-8 sine on floats, unsaturated; other types do nothing.
void KYZ_GeneratorSINRun_API_f(KYZ_Generator_memory* gen, const float* in, int n, float* out);
// A unit-amplitude mono sine as floats.
void KYZ_GeneratorNormalizeSINmonoRun_API_f(KYZ_Generator_memory* gen, float* out, int n);
// amplitude * sin(phase) + offset, truncated to 32-bit integers (a delay in samples that wobbles).
void KYZ_GeneratorSINmonoRun_API_f(KYZ_Generator_memory* gen, int32_t* out, int n, float offset);
// a + (b - a) u and mean + sd * (sum of 12 u - 6); both advance the seed.
float KYZ_uniform(uint32_t* seed, float a, float b);
float KYZ_gauss(uint32_t* seed, float mean, float sd);
// Direct form I with 16-bit input and outputs limited to the 16-bit range; the last nb-1 inputs and na-1
// outputs stay in the states (at most 30 each).
void KYZ_iirtmp(float* out, const int16_t* in, int n, float* yState, int16_t* xState, const float* b, int nb,
                const float* a, int na);

}  // extern "C"
