// limiter.h: look-ahead peak limiter on float samples with a 256-sample window. The output is the
// input 255 samples late, scaled by a smoothed gain so that no output exceeds the threshold.
// Threads: one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

class CLimiter {
 public:
  static constexpr int kWindow = 256;
  static constexpr int kTreeValues = 512;  // levels of 256, 128, ... 2 maxima, one after another
  static constexpr float kDefaultThreshold = 0.9999f;

  CLimiter();
  // Gains back to 1, delay line and tree cleared, write position 0, flag cleared; the threshold stays.
  void Reset();
  void SetGate(float threshold);
  float GetGate() const { return m_fThreshold; }
  float Process(float x);
  // Process over n samples; in and out may be the same block. n < 1 does nothing. Returns 0.
  int FbProcess(const float* in, float* out, int n);

 private:
  float m_fThreshold;
  float m_fRestGain;    // target while no peak above the threshold is in the window
  float m_fGain;        // applied to the last output sample
  float m_fSmoothGain;  // smoothed target
  float m_afDelay[kWindow];
  float m_afTree[kTreeValues];
  int32_t m_nWritePos;
  bool m_bPeak;  // a sample above the threshold is inside the window
};
