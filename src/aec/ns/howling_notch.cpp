/*
 * Finds feedback peaks in a frame's power spectrum and filters them out of the samples with a bank
 * of notches. Detection compares the spectrum in dB with a smoothed copy, then refreshes the notch
 * already near a peak or takes a free one. Filtering is a separate call that uses the coefficients
 * the last detection left. Both work on the controller inside the suppressor instance, where
 * activeCount must equal the number of slots whose notchFreq is not 0.
 */
#include "aec/ns/howling_notch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "aec/ns/ns_inst.h"
#include "dsp/sample_convert.h"

namespace {

constexpr float kWideRadius = 0.95f;
constexpr float kScale = 32768.0f;
constexpr float kTwoPi = 6.2832f;

// Converts a position in bins to the coefficient c. Bin 64 of a 512-point transform at 16 kHz is
// 64 * 31.25 = 2000 Hz, so c = -2 cos(pi/4) = -1.414.
void SetFrequency(MpAnf* f, float freqBins, float binWidth) {
  MpAnf_SetCoefAn(f, -2.0f * std::cos(kTwoPi * freqBins * binWidth / static_cast<float>(f->sampleRate)));
}

}  // namespace

extern "C" {

void MpAnf_Init(MpAnf* f, int rate, int frameMs, float scale) {
  *f = MpAnf{};
  f->sampleRate = rate;
  f->scale = scale;
  f->c = 2.0f;
  f->b0 = f->b2 = 1.0f;
  f->b1 = f->c;
  f->powerThreshold = scale * scale * 1e-5f;
  const int ms = frameMs > 0 ? frameMs : 20;
  // The pole radius grows by this factor per frame. With 20 ms frames, two seconds hold 100 steps
  // and the factor is about 1.00105, so 0.95 reaches 1 after 49 steps.
  f->rGrowth = std::pow(10.0f, std::log10(1.0f / 0.9f) / (2000.0f / static_cast<float>(ms)));
  f->enabled = 1;
  MpAnf_SetCoefR(f, kWideRadius);
}

void MpAnf_Reset(MpAnf* f) {
  f->x1 = f->x2 = f->y1 = f->y2 = 0.0f;
  f->r = kWideRadius;
  f->a1 = -kWideRadius * f->c;
  f->a2 = -kWideRadius * kWideRadius;
}

void MpAnf_SetCoefR(MpAnf* f, float r) {
  f->r = r;
  f->a1 = -f->c * r;
  f->a2 = -r * r;
}

void MpAnf_SetCoefAn(MpAnf* f, float c) {
  f->c = c;
  f->b0 = f->b2 = 1.0f;
  f->b1 = c;
  f->a1 = -c * f->r;
  f->a2 = -f->r * f->r;
}

void MpAnf_SetCoef(MpAnf* f, float r, float c) {
  MpAnf_SetCoefR(f, r);
  MpAnf_SetCoefAn(f, c);
}

// At r = 1 the poles sit on the zeros and the notch has no width left, hence the signal to the
// caller to release it.
int MpAnf_UpdateCoefR(MpAnf* f) {
  MpAnf_SetCoefR(f, std::min(f->r * f->rGrowth, 1.0f));
  return f->r >= 1.0f ? 1 : 0;
}

void MpAnf_Process(MpAnf* f, float* out, const float* in, int count) {
  float x1 = f->x1, x2 = f->x2, y1 = f->y1, y2 = f->y2;
  for (int i = 0; i < count; ++i) {
    const float x = in[i];
    const float y = f->b0 * x + f->b1 * x1 + f->b2 * x2 + f->a1 * y1 + f->a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    out[i] = y;
  }
  f->x1 = x1;
  f->x2 = x2;
  f->y1 = y1;
  f->y2 = y2;
}

void Afc_Init(AfcController* afc, const KYZ_PYXO_NsInst* inst) {
  std::memset(static_cast<void*>(afc), 0, sizeof *afc);
  afc->absFloor = inst->absFloor;
  afc->scale = kScale;
  for (MpAnf& f : afc->notches) MpAnf_Init(&f, inst->sampleRate, inst->frameMs, kScale);
  afc->sampleRate = inst->sampleRate;
  afc->fftLen = inst->fftLen;
  afc->bins = inst->fftLen / 2 + 1;
  afc->binWidth = static_cast<float>(inst->sampleRate) / static_cast<float>(inst->fftLen);
  afc->bin300 = static_cast<int>(300.0f / afc->binWidth + 0.5f);
  afc->howlingDbTh = 20.0f;
  afc->nullHalfWidth = 1.0f;
  Afc_Reset(afc);
}

void Afc_Reset(AfcController* afc) {
  for (int i = 0; i < kAfcMaxNotches; ++i) {
    if (afc->notches[i].enabled) MpAnf_Reset(&afc->notches[i]);
    afc->notchFreq[i] = 0.0f;
  }
  afc->activeCount = 0;
}

void Afc_SetNullHalfWidthBin(AfcController* afc, float widthHz) {
  afc->nullHalfWidth = widthHz / afc->binWidth;
}

void Afc_SetHowlingdBTh(AfcController* afc, float thresholdDb) { afc->howlingDbTh = thresholdDb; }

void Afc_SmoothingSpectrum(const AfcController* afc, float* out, const float* in) {
  const int bins = afc->bins;
  std::memcpy(out, in, sizeof(float) * bins);
  for (int i = 1; i <= bins - 2; ++i) {
    int h = static_cast<int>(0.108f * i + 24.7f / afc->binWidth);  // equivalent rectangular bandwidth
    h = h < 4 ? 4 : h + 1;
    const int from = std::max(i - h, 1);
    const int to = std::min(i + h, bins - 2);
    float sum = 0.0f;
    for (int j = from; j <= to; ++j) sum += out[j];
    out[i] = sum / static_cast<float>(to - from + 1);
  }
}

void Afc_SmoothingSpectrum2(const AfcController* afc, float* out, const float* in) {
  const int bins = afc->bins;
  float rev[kAfcMaxBins];
  float back[kAfcMaxBins];
  for (int i = 0; i < bins; ++i) rev[i] = in[bins - 1 - i];
  Afc_SmoothingSpectrum(afc, back, rev);
  Afc_SmoothingSpectrum(afc, out, in);
  for (int i = 0; i < bins; ++i) out[i] = 0.5f * out[i] + 0.5f * back[bins - 1 - i];
}

// Fits a parabola through bin k and its two neighbours, so k must lie in 1 ... bins - 2. Levels
// 50, 60, 56 at k = 40 give 40 + 0.5 * (-6) / (-14) = 40.21. For a strict maximum the shift stays
// below half a bin.
int Afc_CheckMpAnfRun(AfcController* afc, int k) {
  const float* D = afc->specDb;
  const float den = D[k - 1] + D[k + 1] - 2.0f * D[k];
  const float p =
      den != 0.0f ? static_cast<float>(k) + 0.5f * (D[k - 1] - D[k + 1]) / den : static_cast<float>(k);
  afc->candidate = p;
  for (int i = 0; i < kAfcMaxNotches; ++i) {
    const float f = afc->notchFreq[i];
    if (f > 0.0f && std::fabs(p - f) <= afc->nullHalfWidth) {
      afc->notchFreq[i] = 0.5f * (p + f);
      MpAnf* n = &afc->notches[i];
      SetFrequency(n, afc->notchFreq[i], afc->binWidth);
      // Going back to the wide radius restarts the notch's lifetime.
      MpAnf_SetCoefR(n, kWideRadius);
      afc->candidate = 0.0f;
      return 0;
    }
  }
  return 1;
}

// The free slot already has radius 0.95 and an empty history, because Afc_Reset or the release in
// Afc_UpdateMpAnfRun left it so.
void Afc_NewMpAnfRun(AfcController* afc) {
  for (int i = 0; i < kAfcMaxNotches; ++i) {
    if (afc->notchFreq[i] == 0.0f) {
      ++afc->activeCount;
      afc->notchFreq[i] = afc->candidate;
      SetFrequency(&afc->notches[i], afc->candidate, afc->binWidth);
      return;
    }
  }
}

void Afc_UpdateMpAnfRun(AfcController* afc) {
  for (int i = 0; i < kAfcMaxNotches; ++i) {
    if (afc->notchFreq[i] <= 0.0f) continue;
    if (MpAnf_UpdateCoefR(&afc->notches[i])) {
      MpAnf_Reset(&afc->notches[i]);
      afc->notchFreq[i] = 0.0f;
      --afc->activeCount;
    }
  }
}

void KYZ_PYXO_NS_Afc_FrameProcess1(KYZ_PYXO_NsInst* inst, const float* power) {
  AfcController* afc = &inst->afc;
  const int bins = afc->bins;
  float* D = afc->specDb;
  // A floor keeps log10 finite on an empty bin.
  for (int k = 0; k < bins; ++k) D[k] = 10.0f * std::log10(std::max(power[k], 1e-20f));
  float E[kAfcMaxBins];
  Afc_SmoothingSpectrum2(afc, E, D);
  const float th = afc->howlingDbTh;
  for (int k = std::max<int>(inst->bin150, 1); k <= bins - 2 && afc->activeCount < kAfcMaxNotches; ++k) {
    if (!(D[k] > E[k] + th && D[k] > D[k - 1] && D[k] > D[k + 1])) continue;
    if (k <= afc->bin300) {
      // A voice's pitch can also stand out down here, but it comes with overtones, so a low peak
      // must beat the bins at half and twice its position by the same margin. For k = 9 these are
      // bins 5 and 18.
      const int sub = static_cast<int>(k / 2.0f + 0.5f);
      const int harm = std::min(static_cast<int>(2.0f * k + 0.5f), bins - 1);
      if (!(D[k] > th + D[sub] && D[k] > th + D[harm])) continue;
    }
    if (Afc_CheckMpAnfRun(afc, k) == 1) Afc_NewMpAnfRun(afc);
  }
  Afc_UpdateMpAnfRun(afc);
}

int KYZ_PYXO_NS_Afc_FrameProcess2(KYZ_PYXO_NsInst* inst, int16_t* samples, int count) {
  if (count < 0 || count > kAfcMaxFrameSamples || (count > 0 && !samples)) return -1;
  AfcController* afc = &inst->afc;
  // Without an active notch the samples stay bit for bit as they were.
  if (afc->activeCount == 0 || count == 0) return 0;
  float x[kAfcMaxFrameSamples];
  for (int i = 0; i < count; ++i) x[i] = samples[i];
  for (int i = 0; i < kAfcMaxNotches; ++i) {
    if (afc->notchFreq[i] > 0.0f) MpAnf_Process(&afc->notches[i], x, x, count);
  }
  for (int i = 0; i < count; ++i) samples[i] = kyz_dsp::SatTrunc16(x[i]);
  return 0;
}

}  // extern "C"
