// filter.h: the 16-bit block filter record (direct-form FIR, direct-form recursive filter, cascade of
// second- or fourth-order sections, or moving average; one channel or two interleaved) and its kernels.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kFilterHistory = 1656;
constexpr int kFilterCoefficients = 600;
constexpr int kFilterMaxBlock =
    1056;  // samples per channel the working buffers hold; longer runs go in parts

// The histories of one channel.
struct KYZ_FilterChannel_memory {
  int16_t xHist[kFilterHistory];    // input history (the last nb-1 inputs); the moving average's ring
  int32_t maIndex;                  // moving-average ring position
  int32_t maSum;                    // moving-average running sum
  float yHist[kFilterHistory];      // output history of the recursive filter
  float secX[kFilterCoefficients];  // section input histories (3 per second-order, 5 per fourth-order)
  float secY[kFilterCoefficients];  // section output histories
};

// Callers write the coefficients and integer fields (or use the Calcu), and channels.
struct KYZ_Filter_memory {
  KYZ_FilterChannel_memory ch1;
  KYZ_FilterChannel_memory ch2;
  float b[kFilterCoefficients];  // numerator, or the section numerators one after another
  float a[kFilterCoefficients];  // denominator (a[0] is taken as 1), or the section denominators
  int32_t nb;                    // numerator count; also the moving-average length
  int32_t na;
  int32_t order;
  int32_t sections;
  int32_t sectionOrder;  // 2 (three coefficients per section) or 4 (five)
  int32_t channels;      // 1, or 2 interleaved
  int32_t type;          // -1 FIR, 0 recursive, 1 sections, 2 moving average
};
static_assert(sizeof(KYZ_Filter_memory) == 34316, "record layout is part of the interface");

// Zeroes every history, ring position and sum of both channels; coefficients and fields stay.
void KYZ_FilterReset_API(KYZ_Filter_memory* f);
// nb = na = order+1, sections = (order+1)/2, sectionOrder = 2, type; type > 0 converts the section tables
// (KYZ_SecOrSecMatlab), otherwise order+1 values of each table are copied. Orders that do not fit the
// record change nothing.
void KYZ_FilterCalcu_API_FromMatlabTable(KYZ_Filter_memory* f, const float* numTable, const float* denTable,
                                         int order, int type);
// Filters n samples (interleaved for two channels); in and out may be the same buffer. Unsupported types
// or channel counts leave the output untouched; stereo covers n/2 frames.
void KYZ_FilterRun_API(KYZ_Filter_memory* f, const int16_t* in, int n, int16_t* out);

// Kernels. The histories keep the last L-1 inputs (and na-1 outputs) at their start between calls, so
// blocks of any lengths continue one another; n plus the history must fit the history array.
void JDSPfir(int16_t* out, const int16_t* in, int n, int16_t* hist, const float* b, int nb);
void JDSPiir(int16_t* out, const int16_t* in, int n, float* yHist, int16_t* xHist, const float* b, int nb,
             const float* a, int na);
// Cascade in place; section order 2 or 4 (others leave the samples unchanged).
void filterNOrNsSec(const float* b, const float* a, int sectionOrder, int sections, float* x, int n,
                    float* hx, float* hy);
// Moving average of the last `length` samples.
void JDSP_shuzhi2(int16_t* out, const int16_t* in, int n, int16_t* ring, int length, int32_t* sum,
                  int32_t* position);

}  // extern "C"
