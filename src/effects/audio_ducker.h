// audio_ducker.h: a fade-out: a linear gain ramp from unity to silence over a set time, applied in
// place to successive 20 ms frames of 16-bit PCM (the data observer fades a callback out with it
// before removing it).
// Threads: one user at a time; no locks, no allocation.
#pragma once

#include "effects/gain_ramp.h"

namespace PX {

class CAudioDucker : public CGainRampFade {
 public:
  CAudioDucker() : CGainRampFade(false) {}
  // Restarts the fade at unity gain; it reaches silence after `seconds` of frames.
  void init(float seconds) { Start(seconds); }
  void process(unsigned char* buf, int bytes) { Step(buf, bytes); }
};

}  // namespace PX
