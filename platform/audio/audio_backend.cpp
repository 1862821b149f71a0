// The choice of back end, and the platform audio functions forwarding to it.
#include "platform/audio/audio_backend.h"

#include <cstdlib>
#include <cstring>

#include "foundation/log/log_writer.h"
#include "platform/audio/audio_backends.h"

namespace vad {

namespace {

// Tests the setting from most to least specific, then falls back to probing for a sound server.
// The comparisons are exact and case-sensitive. It runs inside the initialization of the static in
// ActiveAudioBackend, so nothing called from here may ask for the active back end: re-entering
// that initialization is undefined behaviour.
AudioBackend Choose() {
  const char* setting = std::getenv(kAudioBackendVariable);
  // Tested before any PulseConnect call, so forcing the virtual device never tries to reach a
  // sound server.
  if (setting != nullptr && std::strcmp(setting, "virtual") == 0) {
    KYZ_LOGI("platform audio: the virtual device (%s=virtual)", kAudioBackendVariable);
    return AudioBackend::kVirtual;
  }
  if (setting != nullptr && std::strcmp(setting, "pulse") == 0) {
    // Forced: a server that does not answer now may come later; the process waits with no devices.
    if (!detail::PulseConnect(true))
      KYZ_LOGE("platform audio: %s=pulse but no sound server answered; no devices until one does",
               kAudioBackendVariable);
    // Returned whether or not the connection succeeded. A forced process therefore never ends up
    // on the virtual device, unlike the unforced path below.
    return AudioBackend::kPulse;
  }
  // An unset or empty variable passes silently. A value such as "Pulse", with a capital, matches
  // neither name, so it is logged here and the probe below decides.
  if (setting != nullptr && *setting != '\0')
    KYZ_LOGE("platform audio: %s=%s is neither pulse nor virtual; choosing as without it",
             kAudioBackendVariable, setting);
  // Without a forced choice, the result of this one attempt settles the back end: a server that
  // starts later is not picked up by a process that already took the virtual device.
  if (detail::PulseConnect(false)) {
    KYZ_LOGI("platform audio: the sound server");
    return AudioBackend::kPulse;
  }
  KYZ_LOGI("platform audio: no sound server answered; the virtual device");
  return AudioBackend::kVirtual;
}

// Every forwarding function below branches on this, so whichever of them is called first in the
// process also runs the whole choice, including a possible connection attempt.
bool Pulse() { return ActiveAudioBackend() == AudioBackend::kPulse; }

}  // namespace

AudioBackend ActiveAudioBackend() {
  // The language guarantees a single initialization even when several threads arrive together; the
  // others wait for it. The value must stay fixed for the life of the process, because a unit
  // created by one back end is later handed back through the same test, and a changed answer would
  // pass it to the other.
  static const AudioBackend backend = Choose();
  return backend;
}

const char* AudioBackendName(AudioBackend backend) {
  // Gives the same spellings that Choose accepts from the environment; any value other than kPulse
  // reads as "virtual".
  return backend == AudioBackend::kPulse ? "pulse" : "virtual";
}

}  // namespace vad

using namespace vad::detail;  // NOLINT: the forwarding below names every function of both

// The forwarders stand at global scope, outside the namespace, and return the back end's status
// unchanged. No instance is recorded or checked here, so the handle's validity is entirely the
// back end's concern.
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance) {
  return vad::Pulse() ? PulseAudioComponentInstanceNew(component, instance)
                      : VirtualAudioComponentInstanceNew(component, instance);
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance) {
  return vad::Pulse() ? PulseAudioComponentInstanceDispose(instance)
                      : VirtualAudioComponentInstanceDispose(instance);
}

OSStatus AudioUnitInitialize(AudioUnit unit) {
  return vad::Pulse() ? PulseAudioUnitInitialize(unit) : VirtualAudioUnitInitialize(unit);
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
  return vad::Pulse() ? PulseAudioUnitUninitialize(unit) : VirtualAudioUnitUninitialize(unit);
}

OSStatus AudioOutputUnitStart(AudioUnit unit) {
  return vad::Pulse() ? PulseAudioOutputUnitStart(unit) : VirtualAudioOutputUnitStart(unit);
}

OSStatus AudioOutputUnitStop(AudioUnit unit) {
  return vad::Pulse() ? PulseAudioOutputUnitStop(unit) : VirtualAudioOutputUnitStop(unit);
}

OSStatus AudioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                              const void* data, uint32_t size) {
  return vad::Pulse() ? PulseAudioUnitSetProperty(unit, property, scope, element, data, size)
                      : VirtualAudioUnitSetProperty(unit, property, scope, element, data, size);
}

OSStatus AudioUnitGetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element, void* data,
                              uint32_t* size) {
  return vad::Pulse() ? PulseAudioUnitGetProperty(unit, property, scope, element, data, size)
                      : VirtualAudioUnitGetProperty(unit, property, scope, element, data, size);
}

// Once the choice is made, the forwarding adds just the check of the initialized static and one
// comparison to each render call, with no lock taken or buffer copied here.
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                         uint32_t bus, uint32_t frames, AudioBufferList* data) {
  return vad::Pulse() ? PulseAudioUnitRender(unit, flags, timeStamp, bus, frames, data)
                      : VirtualAudioUnitRender(unit, flags, timeStamp, bus, frames, data);
}

// The qualifier goes to the virtual back end only; with the sound server it is dropped, so a
// caller's qualifier has no effect there. The same holds for the data getter and setters below.
OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                        uint32_t qualifierSize, const void* qualifier, uint32_t* size) {
  if (vad::Pulse()) return PulseAudioObjectGetPropertyDataSize(object, address, size);
  return VirtualAudioObjectGetPropertyDataSize(object, address, qualifierSize, qualifier, size);
}

// The size travels as a pointer, so the back end can both read and change the caller's value; the
// setter below passes it by value.
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                    uint32_t qualifierSize, const void* qualifier, uint32_t* size,
                                    void* data) {
  if (vad::Pulse()) return PulseAudioObjectGetPropertyData(object, address, size, data);
  return VirtualAudioObjectGetPropertyData(object, address, qualifierSize, qualifier, size, data);
}

OSStatus AudioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                    uint32_t qualifierSize, const void* qualifier, uint32_t size,
                                    const void* data) {
  if (vad::Pulse()) return PulseAudioObjectSetPropertyData(object, address, size, data);
  return VirtualAudioObjectSetPropertyData(object, address, qualifierSize, qualifier, size, data);
}

// Nothing is stored here: the listener and its context go straight to the chosen back end, and
// removal reaches the same one because the choice never changes.
OSStatus AudioObjectAddPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                        AudioObjectPropertyListenerProc listener, void* context) {
  return vad::Pulse() ? PulseAudioObjectAddPropertyListener(object, address, listener, context)
                      : VirtualAudioObjectAddPropertyListener(object, address, listener, context);
}

OSStatus AudioObjectRemovePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                           AudioObjectPropertyListenerProc listener, void* context) {
  return vad::Pulse() ? PulseAudioObjectRemovePropertyListener(object, address, listener, context)
                      : VirtualAudioObjectRemovePropertyListener(object, address, listener, context);
}

bool AudioHardwareServiceHasProperty(AudioObjectID object, const AudioObjectPropertyAddress* address) {
  return vad::Pulse() ? PulseAudioHardwareServiceHasProperty(object, address)
                      : VirtualAudioHardwareServiceHasProperty(object, address);
}

OSStatus AudioHardwareServiceIsPropertySettable(AudioObjectID object,
                                                const AudioObjectPropertyAddress* address, bool* settable) {
  return vad::Pulse() ? PulseAudioHardwareServiceIsPropertySettable(object, address, settable)
                      : VirtualAudioHardwareServiceIsPropertySettable(object, address, settable);
}

// With the sound server this is the same setter that AudioObjectSetPropertyData uses, so both
// entry points act alike there. The virtual back end has a separate function for each, so a change
// to one of its setters does not by itself cover the other.
OSStatus AudioHardwareServiceSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             uint32_t qualifierSize, const void* qualifier, uint32_t size,
                                             const void* data) {
  if (vad::Pulse()) return PulseAudioObjectSetPropertyData(object, address, size, data);
  return VirtualAudioHardwareServiceSetPropertyData(object, address, qualifierSize, qualifier, size, data);
}
