// band_split.h: two-band analysis/synthesis filter bank from all-pass filters: at 32 kHz a polyphase
// half-band split into two 16 kHz bands, at 48 kHz a power-complementary all-pass pair whose low band is
// decimated by 3 to 16 kHz while the high band stays at 48 kHz.
// Threads: a state belongs to one caller at a time; no allocation.
#pragma once

#include <cstdint>

extern "C" {

// Each part: the first 12 floats are the input (0..5) and output (6..11) histories of the first branch
// (sixth-order all-pass at 48 kHz, the three sections of chain A at 32 kHz), the next 10 the input
// (12..16) and output (17..21) histories of the second branch (fifth-order all-pass, or chain B).
struct KYZ_Split_memory {
  float analysis[22];
  float synthesis[22];
};
static_assert(sizeof(KYZ_Split_memory) == 176, "record layout is part of the interface");

extern const float A0_48k[7];
extern const float A1_48k[6];

// Zeroes the state; returns 0.
int Split_Init(KYZ_Split_memory* state);
// 32000 Hz: *lowLength = *highLength = n/2; 48000 Hz: *lowLength = n/3 (every third sample from index
// 0), *highLength = n. 0, or -1 with nothing written for other rates.
int Split_Process(KYZ_Split_memory* state, const int16_t* in, int n, int sampleRate, int16_t* low,
                  int* lowLength, int16_t* high, int* highLength);
// The 32 kHz kernel over n/2 input pairs.
void SplitQMF(const int16_t* in, int n, int16_t* low, int16_t* high, float* chainAIn, float* chainAOut,
              float* chainBIn, float* chainBOut);
// Inverse of the split: n output samples from n/2 (32 kHz) or n/3 (48 kHz) low-band samples and the
// high band. 0, or -1 for other rates.
int Synth_Process(KYZ_Split_memory* state, const int16_t* low, const int16_t* high, int sampleRate,
                  int16_t* out, int n);

}  // extern "C"
