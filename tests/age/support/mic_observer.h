// mic_observer.h: a running engine data observer whose tick thread serves nothing, so the test
// hands each microphone frame to the source's callbacks itself, in order, on its own thread.
#pragma once

#include "engine/observer/pyxo_data_observer.h"

namespace age_test {

class MicObserver : public PX::CPYXODataObserver {
 public:
  MicObserver() { Start(); }
  // The thread must be gone before this part of the object is.
  ~MicObserver() override { Stop(); }
  int TickProc() override { return 0; }

  // One 20 ms frame of 16 kHz mono into the microphone source and out to its callbacks; false when
  // the source refused it.
  bool FeedMic(const int16_t* samples) {
    audio_param mono16{16000, 1, 16};
    if (WriteData(PX::eMic, reinterpret_cast<const unsigned char*>(samples), 640, &mono16) != 0) return false;
    PushData(PX::eMic);
    return true;
  }
};

}  // namespace age_test
