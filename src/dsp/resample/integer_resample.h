// integer_resample.h: 16-bit resampling between two rates whose reduced ratio L/M has both terms at most
// 10000: linear interpolation, linear interpolation with a Chebyshev type II low-pass, or band-limited
// zero-stuffing, filtering and picking, chosen by a quality mode.
// Threads: a record belongs to one caller at a time. Nothing is allocated: the filtered variants run
// sample by sample, so any block length works.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kResampleMaxTerm = 10000;
constexpr int kResampleMaxOrder = 80;
constexpr int kResampleSectionValues = 120;

struct KYZ_ResampleChannel_memory {
  float secX[kResampleSectionValues];  // section histories, 3 values per section
  float secY[kResampleSectionValues];
  int32_t pickPos;     // pick position of the picking variants
  int32_t linPos;      // interpolation position
  int32_t phase;       // interpolation phase
  int32_t lastSample;  // previous block's last input
  float lastFiltered;  // previous block's last filtered input
};

struct KYZ_Resample_memory;

// A conversion of one channel: n samples in, *outCount samples out.
typedef void (*KYZ_ResampleVariant)(KYZ_ResampleChannel_memory* channel, KYZ_Resample_memory* r,
                                    const int16_t* in, int n, int16_t* out, int* outCount);

struct KYZ_Resample_memory {
  KYZ_ResampleChannel_memory channel1;
  KYZ_ResampleChannel_memory channel2;
  float secB[kResampleSectionValues];  // low-pass sections, 3 each (leading denominator 1)
  float secA[kResampleSectionValues];
  int32_t up;    // L
  int32_t down;  // M
  int32_t step[kResampleMaxTerm];
  float fracA[kResampleMaxTerm];
  float fracB[kResampleMaxTerm];
  KYZ_ResampleVariant variant;  // the conversion chosen by Calcu
  // Configuration, written by the caller.
  int32_t inRate;
  int32_t channels;  // 1 or 2
  int32_t outRate;
  int32_t filterOrder;  // at most 80; two per section
  int32_t fastDecimate;
  int32_t quality;  // 0 to 5; above 5 keeps the variant chosen before
};
static_assert(sizeof(KYZ_ResampleChannel_memory) == 980, "record layout is part of the interface");
static_assert(sizeof(KYZ_Resample_memory) == 122960, "record layout is part of the interface");

// Reduces the rates, chooses the variant, designs the low-pass, builds the tables and resets both
// channels. Rates that are not positive, terms above 10000 or an order above 80 change nothing.
void KYZ_ResampleCalcu_API(KYZ_Resample_memory* r);
// Calcu, then a reset of both channels.
void KYZ_ResampleInit_API(KYZ_Resample_memory* r);
// Clears the histories and pick positions; linPos 0, phase L-1, last samples 0.
void KYZ_ResampleReset_API(KYZ_Resample_memory* r);
// Converts n samples (interleaved for two channels) into out, which holds about n*L/M + 1 samples per
// channel, and sets *outCount (twice the per-channel count in stereo). No variant chosen yet, or other
// channel counts: *outCount = 0 and nothing written.
void KYZ_ResampleRun_API(KYZ_Resample_memory* r, const int16_t* in, int n, int16_t* out, int* outCount);

void KYZ_D_ID_Linear(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                     int16_t* out, int* outCount);
void KYZ_I_D_Linear(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                    int16_t* out, int* outCount);
void KYZ_D_I_Linear(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                    int16_t* out, int* outCount);
void KYZ_DD_Resample(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                     int16_t* out, int* outCount);
void KYZ_I_D_Shannon(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                     int16_t* out, int* outCount);
void KYZ_I_Shannon(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                   int16_t* out, int* outCount);
void KYZ_D_Shannon(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                   int16_t* out, int* outCount);

int KYZ_Gcd(int a, int b);
// Interpolation tables for p = 0 .. L-1: t(p) = (p+1)*M/L (t(L-1) = M exactly), step = floor(t(p)) -
// floor(t(p-1)), fracA = t - floor(t), fracB = 1 - fracA.
void KYZ_CalcuLinearParameter(int M, int L, int32_t* step, float* fracA, float* fracB);
// The same grid one output earlier: row 0 is (0, 1, 0), row p uses t = p*M/L.
void KYZ_CalcuLinearParameter2(int M, int L, int32_t* step, float* fracA, float* fracB);
// The section cascade in place on floats (order 2).
void KYZ_filterc(const float* b, const float* a, int order, int sections, float* x, int n, float* secX,
                 float* secY);
// The same with 16-bit input and saturated 16-bit output; each section reads in and writes out, so
// in = out chains the sections.
void KYZ_filtercfix(const float* b, const float* a, int order, int sections, const int16_t* in, int16_t* out,
                    int n, float* secX, float* secY);

}  // extern "C"
