// audio_object_property_listener_manager.h: the process-wide device-change listener. It watches the
// platform's device list, the default input and output and the data source of the playback device
// (headphones in or out), and tells the engine's device-notification sink what happened: a device
// was added, the device in use vanished, a default changed, the devices must be reselected. A
// vanished device is replaced through the system-audio loopback's procedure, which keeps the
// default output it will restore consistent. The shared unit starts the listening when it prepares
// its devices and stops it when it uninitialises; the engine graph registers the sink.
// Threads: the platform's notification thread runs the listener procedures; the sink is set and
// cleared from the engine's control thread. The sink lock serialises every call on the sink with
// its registration, so a sink is never called once UnregisterAudioDeviceNotification has returned.
// The set lock guards the two device sets. Neither lock is held while the platform is asked to add
// or remove a listener.
#pragma once

#include <cstdint>
#include <set>

#include "engine/device/device_notification.h"
#include "engineos/sys_lock.h"
#include "platform/audio/audio_platform.h"

class AudioObjectPropertyListenerManager {
 public:
  static constexpr int kNameBytes = 512;
  static constexpr int kIdTextBytes = 64;

  // Created on the first call and never destroyed.
  static AudioObjectPropertyListenerManager* SharedInstance();

  // The sink (null clears it). 0.
  int RegisterAudioDeviceNotification(PX::IDeviceNotification* sink);
  int UnregisterAudioDeviceNotification();

  // Refreshes the device sets and listens to the device list, both defaults and (for the internal
  // speaker or headphones) the device's data source; the data-source listener's result, or the
  // data-source read's status.
  OSStatus AddAudioObjectPropertyListener(AudioObjectID device);
  // The reverse; the result of removing the default-input listener.
  OSStatus RemoveAudioObjectPropertyListener(AudioObjectID device);
  OSStatus RegisterAudioObjectPropertyListener(bool add, uint32_t unused, AudioObjectID device);
  // The platform listener; context is the manager. 0.
  static OSStatus PropertyListenerProc(AudioObjectID object, uint32_t count,
                                       const AudioObjectPropertyAddress* addresses, void* context);

  void HandleDefaultOutputDeviceChange();
  void HandleDefaultInputDeviceChange();
  void HandleDeviceChange(uint32_t object);
  void DetectHeadsetPlugInOut(AudioObjectID device);
  // True when the unit's playback or recording device is gone; tells the sink for each.
  bool CheckCurrentDeviceAvailable(bool& renderGone, bool& captureGone);
  // Announces the devices not in the sets; ids get the last new output and input, or the unit's.
  void CheckNewDeviceAvailable(uint32_t ids[2]);
  void GetDeviceSet();
  void ClearDeviceSet();

  // For the tests: the devices known since the last refresh.
  std::set<AudioObjectID> KnownOutputs();
  std::set<AudioObjectID> KnownInputs();

 private:
  AudioObjectPropertyListenerManager() = default;
  void HandleDefaultChange(bool output);

  PX::CSysLock m_oSetLock;   // guards the two sets
  PX::CSysLock m_oSinkLock;  // guards the sink and every call on it
  PX::IDeviceNotification* m_pSink = nullptr;
  std::set<AudioObjectID> m_setOutputs;
  std::set<AudioObjectID> m_setInputs;
};
