// filterf.h: the float block filter (direct-form FIR or recursive filter with double-precision
// coefficients), its kernels, the stand-alone moving average and the DC remover.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kFilterfHistory = 2312;
constexpr int kFilterfCoefficients = 201;
constexpr int kFilterfMaxBlock = 1056;
constexpr int kShuzhiMaxLength = 256;

struct KYZ_Filterf_memory {
  float xHist[kFilterfHistory];
  double yHist[kFilterfHistory];
  double b[kFilterfCoefficients];
  double a[kFilterfCoefficients];
  int32_t nb;  // read as 16-bit counts, 1 to 201
  int32_t na;
  int32_t type;  // 0 recursive, -1 FIR
};
static_assert(sizeof(KYZ_Filterf_memory) == 30976, "record layout is part of the interface");

// Zeroes the first 1256 values of both histories.
void KYZ_FilterfReset_API(KYZ_Filterf_memory* f);
// type 0: KYZ_Qiirf, type -1: KYZ_Qfirf, other types do nothing.
void KYZ_FilterfRun_API(KYZ_Filterf_memory* f, const float* in, int n, float* out);
// Converts 16-bit input to float, then KYZ_FilterfRun_API.
void KYZ_FilterfRun_API_shortin(KYZ_Filterf_memory* f, const int16_t* in, int n, float* out);
void KYZ_Qfirf(float* out, const float* in, int n, float* hist, const double* b, int nb);
void KYZ_Qiirf(float* out, const float* in, int n, double* yHist, float* xHist, const double* b, int nb,
               const double* a, int na);

struct KYZ_shuzhiFilter_memory {
  int16_t ring[kShuzhiMaxLength];
  int32_t index;
  int32_t sum;
  float invLength;
  int32_t length;  // 1 to 256
};
static_assert(sizeof(KYZ_shuzhiFilter_memory) == 528, "record layout is part of the interface");

void KYZ_shuzhiFilterReset_API(KYZ_shuzhiFilter_memory* f);
void KYZ_shuzhiFilterCalcu_API(KYZ_shuzhiFilter_memory* f);  // invLength = 1/length
void KYZ_shuzhiFilterRun_API(KYZ_shuzhiFilter_memory* f, const int16_t* in, int n, int16_t* out);
// Pushes one sample and returns the running sum (not divided).
int32_t KYZ_shuzhiFilterRun_API_inonesampleoutsum(KYZ_shuzhiFilter_memory* f, int16_t sample);

struct KYZ_DCC_memory {
  float dc[2];          // estimate per channel
  int32_t frameLength;  // samples in 20 ms, set by Calcu
  int32_t channels;     // 1 or 2
  int32_t sampleRate;
};
static_assert(sizeof(KYZ_DCC_memory) == 20, "record layout is part of the interface");

void KYZ_DCCReset_API(KYZ_DCC_memory* d);
void KYZ_DCCCalcu_API(KYZ_DCC_memory* d);
// Per block and channel: dc = 0.15 * mean + 0.85 * dc, out = saturate(x - dc). An empty block and
// unsupported channel counts leave everything untouched.
void KYZ_DCCRun_API(KYZ_DCC_memory* d, const int16_t* in, int n, int16_t* out);

}  // extern "C"
