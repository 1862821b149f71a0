// audio_object_property_listener_manager.h: the engine graph's view of the device layer's
// process-wide device-change listener until the device layer lands: where the client's device
// notification sink is registered. The graph finds the listener through CFWNodeMakers.
// Threads: registration runs on the engine's control thread; the listener serialises it against
// its notifications.
#pragma once

#include "engine/device/device_notification.h"

namespace PX {
namespace contract {

class AudioObjectPropertyListenerManager {
 public:
  virtual int RegisterAudioDeviceNotification(IDeviceNotification* notification) = 0;
  virtual int UnregisterAudioDeviceNotification() = 0;

 protected:
  virtual ~AudioObjectPropertyListenerManager() = default;
};

}  // namespace contract
}  // namespace PX
