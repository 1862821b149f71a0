// device_notification.h: the engine's device-change sink. The host's media layer implements it;
// the engine graph hands it to the device layer's change listener, which calls it when devices
// come and go or the default device changes. Direction 0 is the output (render) side, 1 the input
// (capture) side; the id text is the device id in decimal.
// Threads: called on the device layer's notification thread; the implementation must not block it.
#pragma once

#include <cstdint>

namespace PX {

class IDeviceNotification {
 public:
  virtual int OnNewDeviceAdded(int direction, const char* name, const char* idText) = 0;
  virtual int OnCurrentDeviceUnuseable(int direction, const char* name, const char* idText) = 0;
  virtual int OnDefaultDeviceChanged(int direction, const char* name, const char* idText) = 0;
  virtual int OnReselectDevice(uint32_t* outputId, uint32_t* inputId) = 0;
  virtual ~IDeviceNotification() = default;
  // kind: which property changed.
  virtual int OnPropertyValueChanged(int direction, const char* name, const char* idText, int kind) = 0;
};

}  // namespace PX
