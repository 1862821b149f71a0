// gain_ramp.h: a gain that moves linearly from one value to another across a block of 16-bit
// samples, so that a fade steps smoothly inside each frame rather than at frame edges; and the
// fade that the fade-out and fade-in ramps share: one linear step per 20 ms frame from unity to
// silence or back.
// Threads: a plain function over the caller's buffer; a fade belongs to one user at a time and
// neither locks nor allocates.
#pragma once

#include <cstdint>

#include "dsp/dynamics/ducker.h"

namespace PX {

// Scales n samples in place: sample i by from + (to - from) * (i + 1) / n, truncated toward zero
// and kept within 16 bits.
void ApplyGainRamp(int16_t* samples, int n, float from, float to);

class CGainRampFade {
 public:
  static constexpr int kFrameMs = 20;

  // The gain at the end of the last frame processed.
  float GetGain() const { return m_fGain; }

 protected:
  explicit CGainRampFade(bool fadeIn);
  // Restarts the fade at its first end; it reaches the other after `seconds` of frames (at least
  // 1 ms).
  void Start(float seconds);
  // Scales the frame: the gain moves by one frame's step across it, and stays once it got there.
  void Step(unsigned char* buf, int bytes);

 private:
  const bool m_bFadeIn;
  KYZ_Ducker_memory m_oRamp;
  float m_fGain = 1.0f;
};

}  // namespace PX
