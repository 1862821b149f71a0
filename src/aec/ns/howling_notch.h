// howling_notch.h: howling (acoustic feedback) control of the noise suppressor: narrow peaks that
// stand far above the smoothed spectrum get an adaptive second-order notch (at most 20), which starts
// wide, narrows every frame and is released about 0.97 s after its peak was last seen.
// Threads: the records live in the noise-suppressor instance and share its one-thread-at-a-time rule.
#pragma once

#include <cstdint>

extern "C" {

struct KYZ_PYXO_NsInst;

constexpr int kAfcMaxNotches = 20;
constexpr int kAfcMaxBins = 513;
constexpr int kAfcMaxFrameSamples = 978;  // largest frame KYZ_PYXO_NS_Afc_FrameProcess2 takes

// One notch: y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2, zeros at +-w on the unit circle, poles at r.
struct MpAnf {
  int32_t sampleRate;
  float scale;  // 32768
  float x1, x2, y1, y2;
  float r;  // pole radius, 0.95 when wide, released at 1
  float b0, b1, b2;
  float a1, a2;
  float c;  // -2 cos(w); 2 before a frequency is set
  float powerThreshold;
  float rGrowth;  // per frame: 1/0.9 every two seconds
  int32_t enabled;
};

struct AfcController {
  float absFloor;
  float scale;
  int32_t sampleRate;
  int32_t fftLen;
  int32_t bins;
  float specDb[kAfcMaxBins];
  float howlingDbTh;  // 20 dB
  MpAnf notches[kAfcMaxNotches];
  float notchFreq[kAfcMaxNotches];  // in bins; 0 marks a free notch
  float candidate;                  // refined peak position in bins
  float nullHalfWidth;              // in bins
  int32_t activeCount;
  int32_t bin300;
  float binWidth;  // Hz
};

void MpAnf_Init(MpAnf* f, int rate, int frameMs, float scale);
void MpAnf_Reset(MpAnf* f);
void MpAnf_SetCoefR(MpAnf* f, float r);
void MpAnf_SetCoefAn(MpAnf* f, float c);
void MpAnf_SetCoef(MpAnf* f, float r, float c);
// r = min(r * growth, 1); 1 once r has reached 1, else 0.
int MpAnf_UpdateCoefR(MpAnf* f);
// Filters count samples; out may be in.
void MpAnf_Process(MpAnf* f, float* out, const float* in, int count);

// From the instance's rate, frame duration and transform size; all notches free.
void Afc_Init(AfcController* afc, const KYZ_PYXO_NsInst* inst);
void Afc_Reset(AfcController* afc);
void Afc_SetNullHalfWidthBin(AfcController* afc, float widthHz);
void Afc_SetHowlingdBTh(AfcController* afc, float thresholdDb);
// ERB-wide running average of a dB spectrum (bins values), left to right.
void Afc_SmoothingSpectrum(const AfcController* afc, float* out, const float* in);
// The mean of the left-to-right and the right-to-left smoothing.
void Afc_SmoothingSpectrum2(const AfcController* afc, float* out, const float* in);
// 1 when no active notch lies within the null half-width of the refined peak at bin k; otherwise that
// notch is refreshed (moved halfway to the peak, widened again) and the answer is 0.
int Afc_CheckMpAnfRun(AfcController* afc, int k);
// Places a free notch on the candidate peak.
void Afc_NewMpAnfRun(AfcController* afc);
// Narrows every active notch and frees those that reached r = 1.
void Afc_UpdateMpAnfRun(AfcController* afc);

// Detection on one frame's power spectrum (bins values).
void KYZ_PYXO_NS_Afc_FrameProcess1(KYZ_PYXO_NsInst* inst, const float* power);
// Runs the active notches over count samples in place: 0, or -1 (nothing done) for a count outside
// 0 ... 978.
int KYZ_PYXO_NS_Afc_FrameProcess2(KYZ_PYXO_NsInst* inst, int16_t* samples, int count);

}  // extern "C"
