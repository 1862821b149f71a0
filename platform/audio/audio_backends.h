// audio_backends.h: the two implementations behind audio_platform.h and what they share. Each
// Virtual... and Pulse... function has the signature of the platform function of the same name;
// audio_backend.cpp forwards every platform call to the chosen one. Component lookup and the
// sample converters hold no device state and serve both back ends.
// Threads: as audio_platform.h.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/audio/audio_platform.h"
#include "platform/audio/virtual_audio_device.h"

struct OpaqueAudioUnit;

namespace vad {
namespace detail {

// ---- Shared by both back ends ----

// The whole value of a readable property, or its status.
struct PropertyValue {
  OSStatus status = kAudioStatusOk;
  std::vector<unsigned char> bytes;
};

// A device's property as the platform answers it, from its configuration.
PropertyValue ReadDeviceValue(const DeviceConfig& config, bool alive, const AudioObjectPropertyAddress& a);
// A property of the system object: the present devices' ids in table order, the two defaults, the
// (null) run loop; any other selector or a scope other than global is unknown.
PropertyValue ReadSystemValue(const std::vector<AudioObjectID>& devices, AudioObjectID defaultOutput,
                              AudioObjectID defaultInput, const AudioObjectPropertyAddress& a);
// Copies a value out as AudioObjectGetPropertyData does ('dev#' as many ids as fit, 'name' cut).
OSStatus CopyPropertyValue(AudioObjectID object, const AudioObjectPropertyAddress& a, const PropertyValue& v,
                           uint32_t* size, void* data);
// The unit properties every unit keeps (enabled directions, devices, callbacks, formats, bypass),
// with the unit's back end's lock held.
OSStatus SetUnitPropertyLocked(OpaqueAudioUnit* u, uint32_t property, uint32_t scope, uint32_t element,
                               const void* data, uint32_t size,
                               const std::function<bool(AudioObjectID)>& deviceExists);
OSStatus GetUnitPropertyLocked(OpaqueAudioUnit* u, uint32_t property, uint32_t scope, uint32_t element,
                               void* data, uint32_t* size);
// A known component's subtype and how many of its units may live at once.
bool ComponentLimits(AudioComponent component, uint32_t* subtype, int* maxInstances);

// ---- The virtual device ----

OSStatus VirtualAudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance);
OSStatus VirtualAudioComponentInstanceDispose(AudioComponentInstance instance);
OSStatus VirtualAudioUnitInitialize(AudioUnit unit);
OSStatus VirtualAudioUnitUninitialize(AudioUnit unit);
OSStatus VirtualAudioOutputUnitStart(AudioUnit unit);
OSStatus VirtualAudioOutputUnitStop(AudioUnit unit);
OSStatus VirtualAudioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                                     const void* data, uint32_t size);
OSStatus VirtualAudioUnitGetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                                     void* data, uint32_t* size);
OSStatus VirtualAudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags,
                                const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                                AudioBufferList* data);
OSStatus VirtualAudioObjectGetPropertyDataSize(AudioObjectID object,
                                               const AudioObjectPropertyAddress* address,
                                               uint32_t qualifierSize, const void* qualifier, uint32_t* size);
OSStatus VirtualAudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                           uint32_t qualifierSize, const void* qualifier, uint32_t* size,
                                           void* data);
OSStatus VirtualAudioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                           uint32_t qualifierSize, const void* qualifier, uint32_t size,
                                           const void* data);
OSStatus VirtualAudioObjectAddPropertyListener(AudioObjectID object,
                                               const AudioObjectPropertyAddress* address,
                                               AudioObjectPropertyListenerProc listener, void* context);
OSStatus VirtualAudioObjectRemovePropertyListener(AudioObjectID object,
                                                  const AudioObjectPropertyAddress* address,
                                                  AudioObjectPropertyListenerProc listener, void* context);
bool VirtualAudioHardwareServiceHasProperty(AudioObjectID object, const AudioObjectPropertyAddress* address);
OSStatus VirtualAudioHardwareServiceIsPropertySettable(AudioObjectID object,
                                                       const AudioObjectPropertyAddress* address,
                                                       bool* settable);
OSStatus VirtualAudioHardwareServiceSetPropertyData(AudioObjectID object,
                                                    const AudioObjectPropertyAddress* address,
                                                    uint32_t qualifierSize, const void* qualifier,
                                                    uint32_t size, const void* data);

// ---- The sound server ----

// Connects to the sound server (once; later calls answer the first result). Waits at most a second;
// false, with a log line, when no server answered. With `keepTrying` a failed connection is tried
// again in the background every second, as it is after a lost one.
bool PulseConnect(bool keepTrying);

OSStatus PulseAudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance);
OSStatus PulseAudioComponentInstanceDispose(AudioComponentInstance instance);
OSStatus PulseAudioUnitInitialize(AudioUnit unit);
OSStatus PulseAudioUnitUninitialize(AudioUnit unit);
OSStatus PulseAudioOutputUnitStart(AudioUnit unit);
OSStatus PulseAudioOutputUnitStop(AudioUnit unit);
OSStatus PulseAudioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                                   const void* data, uint32_t size);
OSStatus PulseAudioUnitGetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                                   void* data, uint32_t* size);
OSStatus PulseAudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags,
                              const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                              AudioBufferList* data);
OSStatus PulseAudioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             uint32_t* size);
OSStatus PulseAudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                         uint32_t* size, void* data);
OSStatus PulseAudioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                         uint32_t size, const void* data);
OSStatus PulseAudioObjectAddPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             AudioObjectPropertyListenerProc listener, void* context);
OSStatus PulseAudioObjectRemovePropertyListener(AudioObjectID object,
                                                const AudioObjectPropertyAddress* address,
                                                AudioObjectPropertyListenerProc listener, void* context);
bool PulseAudioHardwareServiceHasProperty(AudioObjectID object, const AudioObjectPropertyAddress* address);
OSStatus PulseAudioHardwareServiceIsPropertySettable(AudioObjectID object,
                                                     const AudioObjectPropertyAddress* address,
                                                     bool* settable);

}  // namespace detail
}  // namespace vad
