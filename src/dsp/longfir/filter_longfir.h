// filter_longfir.h: the long FIR filter engine for 16-bit audio: the direct forms of the filter record
// (FIR, recursive, sections, moving average) over a long history, FFT convolution (overlap-save) with
// one or two responses, mono to stereo through two responses, and a crossfade over one block when
// responses of the same length are replaced.
// The caller owns the record (several megabytes), writes responses and integer fields directly,
// calls one of the Calcu operations, then runs blocks.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

#include "dsp/buffer/sample_fifo.h"
#include "dsp/fft/real_fft.h"
#include "dsp/filter/filter.h"

extern "C" {

constexpr int kLongfirHistory = 33824;
constexpr int kLongfirMaxTaps = kLongfirHistory - kFilterMaxBlock;  // direct FIR
constexpr int kLongfirSpectrum = 65536;
constexpr int kLongfirResponse = 100250;
constexpr int kLongfirMaxFftSize = kRealFftMaxLength;
constexpr int kLongfirMaxFftTaps = kLongfirMaxFftSize / 2;
constexpr int32_t kLongfirNoBlock = -12345;  // blockSamples after a reset

struct KYZ_FilterlongfirChannel_memory {
  int16_t xHist[kLongfirHistory];  // input history; the moving average's ring
  int32_t maIndex;
  int32_t maSum;
  float yHist[kFilterHistory];
  float secX[kFilterCoefficients];
  float secY[kFilterCoefficients];
};

struct KYZ_Filterlongfir_memory {
  KYZ_FilterlongfirChannel_memory ch1;
  KYZ_FilterlongfirChannel_memory ch2;
  KYZ_Buf_memory inFifo;   // ring use
  KYZ_Buf_memory outFifo;  // ring use
  KYZ_PYXO_RealFFT_State fft;
  float H1[kLongfirSpectrum];
  float H2[kLongfirSpectrum];
  float X1[kLongfirSpectrum];
  float X2[kLongfirSpectrum];
  float Y1[kLongfirSpectrum];
  float Y2[kLongfirSpectrum];
  float Y1old[kLongfirSpectrum];
  float Y2old[kLongfirSpectrum];
  int32_t fftSize;
  int32_t hop;
  float H1old[kLongfirSpectrum];
  float H2old[kLongfirSpectrum];
  float b1old[kLongfirResponse];
  float b2old[kLongfirResponse];
  int16_t xHist1old[kLongfirHistory];
  int16_t xHist2old[kLongfirHistory];
  int32_t prevFftSize;
  int32_t prevLength;
  int32_t crossfade;           // 1 while a crossfade is pending
  float b1[kLongfirResponse];  // first response; the FIR/recursive numerator; the section numerators
  float a[kFilterCoefficients];
  int32_t blockSamples;  // samples one FFT block consumes; kLongfirNoBlock after a reset
  int32_t nb1;
  int32_t na;
  int32_t order;
  int32_t sections;
  int32_t sectionOrder;
  float b2[kLongfirResponse];  // second response
  int32_t nb2;
  int32_t channels;  // 1, or 2 interleaved
  // By channel count (1 / 2): -7 - / FFT crossed (second input x H1 to the first output, first x H2
  // to the second); -6 two FIRs on one input, stereo out, crossfade / -; -5 FFT with H1 and H2 on one
  // input, stereo out (2n samples), crossfade / -; -4 - / FFT of the first channel x H1 and x H2,
  // stereo out; -3 - / FIR b1 on the first channel, b2 on the second, crossfade; -2 FFT x H1 / FFT
  // x H1 and x H2 per channel, crossfade; -1 FIR b1; 0 recursive (b1, a); 1 sections; 2 moving
  // average of nb1 / -.
  int32_t mode;
};

// Zeroes both channels' histories and sums, the FIFOs' storage, prevFftSize, prevLength and
// crossfade; blockSamples = kLongfirNoBlock so that the next FFT configuration restarts the FIFOs.
void KYZ_FilterlongfirReset_API(KYZ_Filterlongfir_memory* f);
// For the direct modes: when prevLength equals nb1 snapshots b1, b2 and the input histories and arms
// a crossfade; prevLength becomes nb1. Call it before writing the new responses.
void KYZ_FilterlongfirCalcu_APItime(KYZ_Filterlongfir_memory* f);
// Sizes the FFT (the first power of two of at least twice the longest response; the hop is the rest
// plus one) and transforms the responses written by the caller. A response longer than 512 values
// (an FFT above 1024 points) or shorter than 1 leaves the engine passing its input through.
void KYZ_FilterlongfirCalcu_API_forFFT(KYZ_Filterlongfir_memory* f);
// One block of n input samples (interleaved for two channels); the output holds n samples, 2n in
// modes -6 and -5. Modes not listed for the channel count leave the output untouched. in and out may
// be the same buffer except in mode -6.
void KYZ_FilterlongfirRun_API(KYZ_Filterlongfir_memory* f, const int16_t* in, int n, int16_t* out);

}  // extern "C"
