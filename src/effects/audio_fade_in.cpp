/*
 * Raises 16-bit PCM in place from silence towards full gain: init restarts the ramp at gain 0, and
 * process starts each buffer at the last one's final gain, so levels join smoothly.
 */
#include "effects/audio_fade_in.h"

#include <cstdint>

#include "effects/gain_ramp.h"

namespace PX {

namespace {

constexpr float kSilenceDb = -200.0f;
constexpr int kLinearRamp = 1;

}  // namespace

CAudioFadeIn::CAudioFadeIn() { init(0.0f); }

void CAudioFadeIn::init(float seconds) {
  KYZ_DuckerInitFadeIn(&m_oRamp, kFrameMs, kLinearRamp, 0.0f, kSilenceDb, seconds, seconds);
  m_fGain = 0.0f;
}

void CAudioFadeIn::process(unsigned char* buf, int bytes) {
  const float from = m_fGain;
  m_fGain = KYZ_DuckerProcess(&m_oRamp, 1);
  ApplyGainRamp(reinterpret_cast<int16_t*>(buf), bytes / 2, from, m_fGain);
}

}  // namespace PX
