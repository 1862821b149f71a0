// audio_fade_in.h: a fade-in: a linear gain ramp from silence to unity over a set time, applied in
// place to successive 20 ms frames of 16-bit PCM (the data observer fades a new callback in).
// Threads: one user at a time; no locks, no allocation.
#pragma once

#include "dsp/dynamics/ducker.h"

namespace PX {

class CAudioFadeIn {
 public:
  static constexpr int kFrameMs = 20;

  CAudioFadeIn();
  // Restarts the fade at silence; it reaches unity after `seconds` of frames (at least 1 ms).
  void init(float seconds);
  // Scales the frame: the gain rises by one frame's step across it, and stays 1 once it got there.
  void process(unsigned char* buf, int bytes);
  float GetGain() const { return m_fGain; }

 private:
  KYZ_Ducker_memory m_oRamp;
  float m_fGain = 0.0f;
};

}  // namespace PX
