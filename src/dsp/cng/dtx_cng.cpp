/*
 * Passes frames through while collecting their quiet parts, and replaces them with synthetic noise
 * of the same colour when mode is 1. Outside mode 1 the VAD's levels decide whether a frame enters
 * the ring. The first mode 1 frame turns that history into filter coefficients and a generator
 * amplitude, and running then lets later frames skip the fit. A new quiet frame clears running, so
 * the next pause is modelled afresh. Reset has to precede set-up, because it empties the history
 * that set-up sizes.
 */
#include "dsp/cng/dtx_cng.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/filter/filter_design.h"

namespace {

constexpr float kVadNoiseMarginDb = 4.0f;
constexpr float kGeneratorLevelDb = -20.0f;
constexpr float kGeneratorStartAmplitude = 5000.0f;
constexpr double kFullScale = 32768.0;

int Frames(const KYZ_DTXCNG_memory* cng, int n) { return cng->channels == 2 ? n / 2 : n; }

// writeIndex is the next free slot here, so equal indices mean an empty history and one slot stays
// unused.
int Fill(const KYZ_DTXCNG_memory* cng) { return (cng->writeIndex - cng->readIndex + kDtxRing) % kDtxRing; }

// The oldest n samples leave the history, then the frame enters it (as far as it fits).
void Remember(KYZ_DTXCNG_memory* cng, const int16_t* in, int n) {
  // Removing before adding keeps the length constant: a history of 14400 samples that receives 960
  // loses its oldest 960 and holds 14400 again.
  cng->readIndex = (cng->readIndex + std::min(n, Fill(cng))) % kDtxRing;
  for (int i = 0; i < n; ++i) {
    const int next = (cng->writeIndex + 1) % kDtxRing;
    if (next == cng->readIndex) break;
    cng->ring[cng->writeIndex] = in[i];
    cng->writeIndex = next;
  }
}

void Generate(KYZ_DTXCNG_memory* cng, int n, int16_t* out) {
  KYZ_GeneratorRun_API(&cng->generator, nullptr, n, out);
  KYZ_FilterRun_API(&cng->lpcFilter, out, n, out);
}

// Fits the noise model to the history. False when there is nothing to model (silence, or too short a
// history): the caller then writes silence.
bool FitModel(KYZ_DTXCNG_memory* cng) {
  // Burg's method takes at most kBurgMaxSamples: the newest part of a longer history.
  const int m = std::min(cng->analysisLength, kyz_dsp::kBurgMaxSamples);
  // Skips the oldest samples when the history is longer than the fit accepts. This counts on the
  // ring holding analysisLength samples, as set-up arranges and Remember preserves.
  const int start = cng->readIndex + (cng->analysisLength - m);
  double* x = cng->fitWork;
  bool silent = true;
  for (int i = 0; i < m; ++i) {
    x[i] = cng->ring[(start + i) % kDtxRing];
    silent = silent && x[i] == 0.0;
  }
  // An empty history also counts as silent, which keeps levelCount from being 0 in the division
  // below.
  if (silent) return false;

  // The weighted level is measured on the samples the history holds, at most 1000.
  const int levelCount = std::min(m, kDtxLevelSamples);
  int16_t weighted[kDtxLevelSamples];
  for (int i = 0; i < levelCount; ++i) weighted[i] = static_cast<int16_t>(x[i]);
  KYZ_FilterRun_API(&cng->weightFilter, weighted, levelCount, weighted);
  double energy = 0.0;
  for (int i = 0; i < levelCount; ++i) energy += static_cast<double>(weighted[i]) * weighted[i];
  const float e = std::sqrt(static_cast<float>(energy / levelCount));

  double a[kDtxOrder + 1];
  double err = 0.0;
  if (!kyz_dsp::BurgFit(x, m, kDtxOrder, a, &err, cng->fitWork)) return false;
  float amplitude = std::sqrt(static_cast<float>(err));
  // Scaling the excitation scales the filtered noise by the same factor: a limit of 3276.8 against
  // a measured 6553.6 halves the amplitude. The test for e > 0 protects the division.
  if (e >= cng->amplitudeLimit && e > 0.0f) amplitude = cng->amplitudeLimit * amplitude / e;
  cng->generator.amplitude = amplitude;
  for (int k = 0; k <= kDtxOrder; ++k) cng->lpcFilter.a[k] = static_cast<float>(a[k]);
  return true;
}

}  // namespace

extern "C" {

void KYZ_DTXCNGReset_API(KYZ_DTXCNG_memory* cng) {
  KYZ_VADReset_API(&cng->vad);
  std::memset(cng->ring, 0, sizeof cng->ring);
  cng->readIndex = cng->writeIndex = 0;
  KYZ_GeneratorReset_API(&cng->generator);
  KYZ_FilterReset_API(&cng->lpcFilter);
  KYZ_FilterReset_API(&cng->weightFilter);
  cng->running = 0;
}

void KYZ_DTXCNGCalcu_API(KYZ_DTXCNG_memory* cng) {
  cng->historyMs = std::min(cng->historyMs, kDtxHistoryMaxMs);
  const double length = cng->historyMs / 1000.0 * cng->channels * cng->sampleRate;
  // The bound is applied before the conversion to an integer, and one slot stays free. For
  // example, 300 ms of stereo at 48000 Hz gives 28800 samples.
  cng->analysisLength = static_cast<int32_t>(std::clamp(length, 0.0, static_cast<double>(kDtxRing - 1)));
  cng->analysisLengthCopy = cng->analysisLength;
  std::memset(cng->ring, 0, sizeof(int16_t) * static_cast<size_t>(cng->analysisLength));
  cng->readIndex = 0;
  // The history starts at full length but all zero, so a pause before any quiet frame yields
  // silence instead of a fit.
  cng->writeIndex = cng->analysisLength;

  cng->vad.channels = cng->channels;
  cng->vad.sampleRate = cng->sampleRate;
  KYZ_VADCalcu_API(&cng->vad);

  KYZ_Generator_memory& g = cng->generator;
  g.channels = cng->channels;
  g.sampleRate = cng->sampleRate;
  g.type = 0;
  g.levelDb = kGeneratorLevelDb;
  KYZ_GeneratorCalcu_API(&g);
  // Assigned after the generator's set-up so that this value stands until a fit replaces it.
  g.amplitude = kGeneratorStartAmplitude;

  KYZ_Filter_memory& lpc = cng->lpcFilter;
  lpc.channels = cng->channels;
  lpc.type = 0;
  lpc.nb = 1;
  lpc.b[0] = 1.0f;
  lpc.na = kDtxOrder + 1;
  std::fill(lpc.a, lpc.a + kDtxOrder + 1, 0.0f);
  // With b[0] and a[0] at 1 and the other coefficients 0, the filter passes its input unchanged
  // until a model is fitted.
  lpc.a[0] = 1.0f;

  KYZ_Filter_memory& w = cng->weightFilter;
  w.channels = cng->channels;
  w.type = 0;
  double b[7], a[7];
  unsigned nb = 0, na = 0;
  KYZ_Afilter_base_d(b, a, &nb, &na, cng->sampleRate);
  w.nb = static_cast<int32_t>(nb);
  w.na = static_cast<int32_t>(na);
  for (unsigned k = 0; k < nb; ++k) w.b[k] = static_cast<float>(b[k]);
  for (unsigned k = 0; k < na; ++k) w.a[k] = static_cast<float>(a[k]);

  // Converts dB to the 16-bit sample scale used by the measured level: -20 dB gives 0.1 * 32768 =
  // 3276.8.
  cng->amplitudeLimit = static_cast<float>(std::pow(10.0, cng->levelLimitDb / 20.0) * kFullScale);
}

void KYZ_DTXCNGRun_API(KYZ_DTXCNG_memory* cng, const int16_t* in, int n, int16_t* out, int mode) {
  if (n < 0 || Frames(cng, n) > kDtxMaxFrames) return;
  const bool supported = cng->channels == 1 || cng->channels == 2;
  if (mode != 1) {
    if (supported) {
      KYZ_VADRun_API(&cng->vad, in, n);
      if (cng->vad.meanDb < cng->vad.noiseDb + kVadNoiseMarginDb) {
        Remember(cng, in, n);
        cng->running = 0;
      }
    }
    if (in != out) std::memmove(out, in, static_cast<size_t>(n) * sizeof(int16_t));
    return;
  }
  if (!supported) return;
  if (!cng->running) {
    if (!FitModel(cng)) {
      // running stays 0 here, so the next mode 1 frame tries the fit again.
      std::fill(out, out + n, int16_t{0});
      return;
    }
    cng->running = 1;
  }
  Generate(cng, n, out);
}

}  // extern "C"
