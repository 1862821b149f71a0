#include "effects/audio_ducker.h"

#include <cstdint>

#include "effects/gain_ramp.h"

namespace PX {

namespace {

// The ramp's far end: a linear gain of 1e-10, silence for 16-bit samples.
constexpr float kSilenceDb = -200.0f;
constexpr int kLinearRamp = 1;

}  // namespace

CAudioDucker::CAudioDucker() { init(0.0f); }

void CAudioDucker::init(float seconds) {
  KYZ_DuckerInit(&m_oRamp, kFrameMs, kLinearRamp, 0.0f, kSilenceDb, seconds, seconds);
  m_fGain = 1.0f;
}

void CAudioDucker::process(unsigned char* buf, int bytes) {
  const float from = m_fGain;
  m_fGain = KYZ_DuckerProcess(&m_oRamp, 0);
  ApplyGainRamp(reinterpret_cast<int16_t*>(buf), bytes / 2, from, m_fGain);
}

}  // namespace PX
