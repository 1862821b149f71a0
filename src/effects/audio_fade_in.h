// audio_fade_in.h: a fade-in: a linear gain ramp from silence to unity over a set time, applied in
// place to successive 20 ms frames of 16-bit PCM (the data observer fades a new callback in).
// Threads: one user at a time; no locks, no allocation.
#pragma once

#include "effects/gain_ramp.h"

namespace PX {

class CAudioFadeIn : public CGainRampFade {
 public:
  CAudioFadeIn() : CGainRampFade(true) {}
  // Restarts the fade at silence; it reaches unity after `seconds` of frames.
  void init(float seconds) { Start(seconds); }
  void process(unsigned char* buf, int bytes) { Step(buf, bytes); }
};

}  // namespace PX
