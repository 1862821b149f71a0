/*
 * Holds each sample back while the gain moves towards what the loudest sample in the window needs.
 * Process records the magnitude in a maximum tree, writes the delay line at the same index, then
 * smooths the gain and applies it to the oldest sample. State carries over from call to call, so a
 * stream must be fed in order, and Reset starts a new one.
 */
#include "dsp/limiter/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kTargetWeight = 0.0999f;
constexpr float kSmoothWeight = 0.8999f;  // with kTargetWeight sums to 0.9998: the gain rests just below 1
// The gap to a gain of 1 shrinks by a ten-thousandth per sample, so about 63% of it closes in
// 10000 samples.
constexpr float kReleaseKeep = 0.9999f;
constexpr float kReleaseStep = 0.0001f;

}  // namespace

CLimiter::CLimiter() : m_fThreshold(kDefaultThreshold) { Reset(); }

void CLimiter::Reset() {
  m_fRestGain = 1.0f;
  m_fGain = 1.0f;
  m_fSmoothGain = 1.0f;
  std::memset(m_afDelay, 0, sizeof m_afDelay);
  std::memset(m_afTree, 0, sizeof m_afTree);
  m_nWritePos = 0;
  m_bPeak = false;
}

void CLimiter::SetGate(float threshold) { m_fThreshold = threshold; }

float CLimiter::Process(float x) {
  const float T = m_fThreshold;
  const float a = std::fabs(x);
  bool below = true;
  float m = 0.0f;
  if (a > T || m_bPeak) {
    // The tree is not updated while no peak is held, so its old maxima must go before a new peak
    // starts it.
    if (a > T && !m_bPeak) std::memset(m_afTree, 0, sizeof m_afTree);
    m_bPeak = true;
    // Window maximum: store at each level, then take the larger of the pair, one level up.
    int pos = m_nWritePos;
    int level = 0;
    float v = a;
    for (int size = kWindow; size >= 2; size /= 2) {
      m_afTree[level + pos] = v;
      // pos ^ 1 is the other half of the pair. A peak's leaf is overwritten 256 samples later, one
      // sample after the peak has left the delay line.
      v = std::max(v, m_afTree[level + (pos ^ 1)]);
      level += size;
      pos >>= 1;
    }
    m = v;
    if (m <= T) {
      m_bPeak = false;
    } else {
      below = false;
    }
  }
  m_afDelay[m_nWritePos] = x;
  m_nWritePos = (m_nWritePos + 1) % kWindow;
  const float d = m_afDelay[m_nWritePos];
  const float target = below ? m_fRestGain : T / m;
  const float s = kTargetWeight * target + kSmoothWeight * m_fSmoothGain;
  const float r = kReleaseKeep * m_fGain + kReleaseStep;
  m_fSmoothGain = s;
  // The smoothed target wins when the gain must fall, the slow release when it may rise.
  m_fGain = std::min(s, r);
  float y = d * m_fGain;
  // Catches what smoothing has not reached yet; the lowered gain is kept, so the release continues
  // from it.
  if (std::fabs(y) > T) {
    m_fGain = T / std::fabs(d);
    y = d * m_fGain;
  }
  return y;
}

int CLimiter::FbProcess(const float* in, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = Process(in[i]);
  return 0;
}
