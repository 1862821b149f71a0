#include "effects/gain_ramp.h"

namespace PX {

namespace {

// The ramp's far end: a linear gain of 1e-10, silence for 16-bit samples.
constexpr float kSilenceDb = -200.0f;
constexpr int kLinearRamp = 1;

}  // namespace

void ApplyGainRamp(int16_t* samples, int n, float from, float to) {
  if (!samples || n < 1) return;
  const float step = (to - from) / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    const float gain = from + step * static_cast<float>(i + 1);
    float v = static_cast<float>(samples[i]) * gain;
    if (v > 32767.0f) v = 32767.0f;
    if (v < -32768.0f) v = -32768.0f;
    samples[i] = static_cast<int16_t>(v);
  }
}

CGainRampFade::CGainRampFade(bool fadeIn) : m_bFadeIn(fadeIn) { Start(0.0f); }

void CGainRampFade::Start(float seconds) {
  if (m_bFadeIn) {
    KYZ_DuckerInitFadeIn(&m_oRamp, kFrameMs, kLinearRamp, 0.0f, kSilenceDb, seconds, seconds);
    m_fGain = 0.0f;
  } else {
    KYZ_DuckerInit(&m_oRamp, kFrameMs, kLinearRamp, 0.0f, kSilenceDb, seconds, seconds);
    m_fGain = 1.0f;
  }
}

void CGainRampFade::Step(unsigned char* buf, int bytes) {
  const float from = m_fGain;
  m_fGain = KYZ_DuckerProcess(&m_oRamp, m_bFadeIn ? 1 : 0);
  ApplyGainRamp(reinterpret_cast<int16_t*>(buf), bytes / 2, from, m_fGain);
}

}  // namespace PX
