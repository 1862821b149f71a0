// vr_tick_interface.h: what the data observer drives of the device layer's tick object: a host that
// supplies audio itself hands the capture node one 20 ms frame of capture audio, or takes one frame
// from the render node, in the device's own format. The device layer's CVRTick implements it; the
// shared unit hands it out (AudioUnitGeneric::GetTickPointer).
// Threads: called on the host's thread that feeds external capture or render.
#pragma once

namespace PX {

class CVRTickInterface {
 public:
  // One frame of len bytes at rate and channels; the device layer's result (the observer ignores it).
  virtual int ExternalFillCapBuffer(unsigned char* buf, int len, int rate, int channels, int reserved) = 0;
  virtual int ExternalPullRndBuffer(unsigned char* buf, int len, int rate, int channels, int reserved) = 0;

 protected:
  virtual ~CVRTickInterface() = default;
};

}  // namespace PX
