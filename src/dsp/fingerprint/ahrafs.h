// ahrafs.h: audio fingerprint extraction after Haitsma and Kalker's robust audio hash: the signal is
// resampled to the fingerprint rate (about 5.5 kHz) by linear interpolation, framed in 256 samples
// with a 64-sample hop and a Hann window, and each frame gives one 32-bit sub-fingerprint whose bit m
// tells whether the energy difference of bands m and m+1 (33 logarithmic bands from 300 Hz) grew
// against the previous frame; and one level (dB) per frame.
// Threads: a record belongs to one caller at a time. Nothing is allocated: the working buffers of a
// call live on the stack.
#pragma once

#include <cstdint>

#include "dsp/buffer/sample_fifo.h"
#include "dsp/fingerprint/owas.h"
#include "dsp/level/level_meter.h"
#include "dsp/resample/integer_resample.h"

extern "C" {

constexpr int kFpBands = 33;
constexpr int kFpFrame = 256;
constexpr int kFpHop = 64;
constexpr int kFpMaxBlock = 1056;  // samples of one call, before and after resampling
constexpr int kFpNoMemory = 1234;  // kept for callers; working memory never runs out here
constexpr int kFpRefused = -1;
constexpr int kFpMaxFramesPerBlock = (kFpMaxBlock + kFpHop - 1) / kFpHop + 1;  // queued remainder included

// Fingerprint modes: 0 at 16000 Hz up to 6 kHz, 1 at 5535 Hz up to 5.5 kHz. Mode 2 (691 Hz) is
// refused: its band edges lie beyond the frame's spectrum.
enum KYZ_AHRAFS_Mode { KYZ_AHRAFS_MODE_WIDE = 0, KYZ_AHRAFS_MODE_SPEECH = 1, KYZ_AHRAFS_MODE_SLOW = 2 };

// Reset, then the caller writes inRate, levelOn and mode, then Calcu, then extraction per block.
struct KYZ_AHRAFS_memory {
  KYZ_Resample_memory resampler;  // to the fingerprint rate
  KYZ_Level_memory meter;         // mono at the fingerprint rate, 0.5 / 300 ms
  KYZ_Buf_memory fifo;            // reframing queue (linear use); fifo.count is the queued count
  KYZ_OWAS_memory framer;
  int32_t fftSize;
  int32_t fftIp[128];
  float fftW[512];
  int32_t hopAcc;  // samples framed since reset, up to frameLen (warm-up)
  float prevEnergy[kFpBands];
  int32_t bandEdge[kFpBands + 1];  // FFT bins of the band edges
  double frameDur;                 // s
  float topHz;
  int32_t inRate;
  int32_t levelOn;
  int32_t mode;
};
static_assert(sizeof(KYZ_AHRAFS_memory) == 413864, "record layout is part of the interface");

// Clears the previous energies, the FIFO's samples and the framer; meter -150 dB; warm-up restarts.
void KYZ_AHRAFSReset_API(KYZ_AHRAFS_memory* a);
// Configures the extractor from inRate, levelOn and mode: 0, or -1 for mode 2, a mode outside 0 to 2,
// or an input rate the resampler cannot convert (the record then keeps its previous mode, rate and
// configuration).
int KYZ_AHRAFSCalcu_API(KYZ_AHRAFS_memory* a);
// Consumes n samples; writes *fpCount fingerprints to fps and, with levelOn, *levelCount levels to
// levels (one entry per 64 new fingerprint-rate samples). 0, or -1 with both counts 0 and nothing
// consumed when the record is not configured or the block (or its resampled form) exceeds 1056
// samples.
int KYZ_AHRAFSExtractionRun_API(KYZ_AHRAFS_memory* a, const int16_t* in, int n, uint32_t* fps, int* fpCount,
                                float* levels, int* levelCount);

}  // extern "C"

namespace kyz_dsp {

// Whether Calcu would take mode and inRate.
bool AhrafsAccepts(int mode, int inRate);
// The fingerprint rate of a configured extractor (frames per second times the hop).
int AhrafsFingerprintRate(const KYZ_AHRAFS_memory* a);
// The most frames a block of n input samples can complete, counting what the FIFO holds; -1 when the
// block would be refused.
int AhrafsMaxFrames(const KYZ_AHRAFS_memory* a, int n);

}  // namespace kyz_dsp
