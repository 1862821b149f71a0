// audio_ducker.h: a fade-out: a linear gain ramp from unity to silence over a set time, applied in
// place to successive 20 ms frames of 16-bit PCM (the data observer fades a callback out with it
// before removing it).
// Threads: one user at a time; no locks, no allocation.
#pragma once

#include "dsp/dynamics/ducker.h"

namespace PX {

class CAudioDucker {
 public:
  static constexpr int kFrameMs = 20;

  CAudioDucker();
  // Restarts the fade at unity gain; it reaches silence after `seconds` of frames (at least 1 ms).
  void init(float seconds);
  // Scales the frame: the gain falls by one frame's step across it, and stays 0 once it got there.
  void process(unsigned char* buf, int bytes);
  // The gain at the end of the last frame processed.
  float GetGain() const { return m_fGain; }

 private:
  KYZ_Ducker_memory m_oRamp;
  float m_fGain = 1.0f;
};

}  // namespace PX
