// i_system_audio_hooker.h: what the engine core calls of the process-wide system-audio loopback (the
// capture of the computer's own sound through the virtual loopback device), and where it finds it.
// The device layer registers a factory returning its loopback; until then Instance answers null.
// Threads: the registration is atomic; the loopback serialises its own operations.
#pragma once

namespace PX {

class ISystemAudioHooker {
 public:
  typedef ISystemAudioHooker* (*Factory)();

  static ISystemAudioHooker* Instance();
  static void RegisterInstance(Factory factory);

  // 0 or an error code.
  virtual int StartVirturalDeviceLoopBack() = 0;
  virtual int StopVirtualDeviceLoopBack() = 0;
  // Follows a change of the default output device.
  virtual int HandleDefaultDeviceChange() = 0;
  // True when the virtual loopback device exists (and is selected).
  virtual bool SelectVirtualDevice() = 0;

 protected:
  virtual ~ISystemAudioHooker() = default;
};

}  // namespace PX
