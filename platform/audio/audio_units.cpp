// The output units of the virtual device: components, life cycle, properties and AudioUnitRender.
#include <cstring>

#include "platform/audio/audio_backends.h"
#include "platform/audio/audio_system.h"

using vad::detail::AudioSystem;
using vad::detail::ClientBytesPerFrame;
using vad::detail::Device;

// An entry of g_components. The handle given to callers is the entry's own address, so a component
// is recognised by address and not by content. maxInstances limits the live units of its subtype.
struct OpaqueAudioComponent {
  AudioComponentDescription desc;
  int maxInstances;
};

namespace {

// One voice-processing unit with both buses; up to three HAL units (two for high quality and one
// for the loopback).
OpaqueAudioComponent g_components[] = {
    {{kAudioUnitTypeOutput, kAudioUnitSubTypeVoiceProcessingIO, kAudioUnitManufacturerApple, 0, 0}, 1},
    {{kAudioUnitTypeOutput, kAudioUnitSubTypeHALOutput, kAudioUnitManufacturerApple, 0, 0}, 3},
};

// A zero field in `want` matches anything: type 0, the HAL subtype and manufacturer 0 find the HAL
// entry alone. The other fields of the description are not compared.
bool Matches(const AudioComponentDescription& have, const AudioComponentDescription& want) {
  return (want.type == 0 || want.type == have.type) && (want.subtype == 0 || want.subtype == have.subtype) &&
         (want.manufacturer == 0 || want.manufacturer == have.manufacturer);
}

// Compares addresses without reading through c, so a null or foreign pointer simply gives false.
// Callers must ask this before they dereference a component.
bool IsComponent(AudioComponent c) {
  for (OpaqueAudioComponent& known : g_components) {
    if (&known == c) return true;
  }
  return false;
}

// Takes the device lock, finds the unit and runs f on it; a stale or null handle answers '!hnd'.
template <typename F>
OSStatus WithUnit(const char* operation, AudioUnit unit, uint32_t selector, F f) {
  // The lock is taken twice because script.Check runs hook actions on this thread. `lock` is not
  // recursive, so a hook that calls a unit operation would deadlock if it were still held.
  AudioSystem& s = AudioSystem::Get();
  uint32_t subtype = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    OpaqueAudioUnit* u = s.FindUnit(unit);
    // An unknown handle returns before the script is asked, so it uses up no scripted failure or
    // hook count.
    if (u == nullptr) return kAudioStatusBadHandle;
    subtype = u->subtype;
  }
  // The subtype goes in as the script's object, so a script entry can aim at one kind of unit.
  if (OSStatus failure = s.script.Check(operation, selector, subtype)) return failure;
  std::unique_lock<std::mutex> hold(s.lock);
  // The unit is looked up again because a hook or another thread may have disposed it while the
  // lock was free. The pointer from the first lookup must not be carried over.
  OpaqueAudioUnit* u = s.FindUnit(unit);
  if (u == nullptr) return kAudioStatusBadHandle;
  // f runs under the lock and receives `hold` itself, so a stopping operation can release the lock
  // while it waits for a callback.
  return f(s, u, hold);
}

// Clears `started`, then waits, with the lock released, until no callback of u runs. On the
// period's thread the wait is skipped, so a callback can stop its own unit without waiting for
// itself.
void StopLocked(AudioSystem& s, OpaqueAudioUnit* u, std::unique_lock<std::mutex>& hold) {
  u->started = false;
  s.changed.notify_all();
  s.WaitOutOfCallback(hold, u);
}

// `initialized` is cleared only after the wait, so another thread that sets a format or direction
// meanwhile is still refused. The signature is the one WithUnit expects of f, which lets
// Uninitialize pass this function directly.
OSStatus StopAndUninitializeLocked(AudioSystem& s, OpaqueAudioUnit* u, std::unique_lock<std::mutex>& hold) {
  StopLocked(s, u, hold);
  u->initialized = false;
  return kAudioStatusOk;
}

// The size must match exactly, and *out is written only on success, so callers can read straight
// into a field of the unit. memcpy asks no alignment of the caller's pointer.
template <typename T>
OSStatus ReadValue(const void* data, uint32_t size, T* out) {
  if (data == nullptr) return kAudioStatusBadParameter;
  if (size != sizeof(T)) return kAudioStatusBadPropertySize;
  memcpy(out, data, sizeof(T));
  return kAudioStatusOk;
}

// A buffer larger than the value is accepted and *size then tells the bytes written: a uint32_t
// put into an 8-byte buffer leaves 4. On failure both data and *size stay as they were.
template <typename T>
OSStatus WriteValue(const T& value, void* data, uint32_t* size) {
  if (data == nullptr || size == nullptr) return kAudioStatusBadParameter;
  if (*size < sizeof(T)) return kAudioStatusBadPropertySize;
  memcpy(data, &value, sizeof(T));
  *size = sizeof(T);
  return kAudioStatusOk;
}

// Which of the unit's directions a scope/element pair names: 1 input, 0 output, -1 neither.
int EnableIODirection(uint32_t scope, uint32_t element) {
  if (scope == kAudioUnitScopeInput && element == kAudioUnitBusInput) return 1;
  if (scope == kAudioUnitScopeOutput && element == kAudioUnitBusOutput) return 0;
  return -1;
}

// The client format a scope/element pair names, or null.
AudioStreamBasicDescription* ClientFormat(OpaqueAudioUnit* u, uint32_t scope, uint32_t element) {
  // These are the client's sides of the buses: captured audio leaves the input bus through its
  // output scope, and audio to play enters the output bus through its input scope.
  // EnableIODirection accepts the opposite scope for each bus.
  if (scope == kAudioUnitScopeOutput && element == kAudioUnitBusInput) return &u->captureFormat;
  if (scope == kAudioUnitScopeInput && element == kAudioUnitBusOutput) return &u->playFormat;
  return nullptr;
}

// A null device, which the unit lookups may hand in, is a bad device. A device that is present but
// has no channels in the wanted direction is an illegal operation.
OSStatus CheckDirection(Device* d, bool input) {
  if (d == nullptr) return kAudioStatusBadDevice;
  return (input ? d->HasInput() : d->HasOutput()) ? kAudioStatusOk : kAudioStatusIllegalOperation;
}

}  // namespace

// The caller holds the system lock; deviceExists keeps the device table out of this function. Each
// case makes its checks before it stores, so a refused call leaves the unit unchanged.
OSStatus vad::detail::SetUnitPropertyLocked(OpaqueAudioUnit* u, uint32_t property, uint32_t scope,
                                            uint32_t element, const void* data, uint32_t size,
                                            const std::function<bool(AudioObjectID)>& deviceExists) {
  switch (property) {
    case kAudioUnitPropertyEnableIO: {
      const int direction = EnableIODirection(scope, element);
      if (direction < 0) return kAudioStatusBadParameter;
      // Initialize checks the devices against the enabled directions, so these stay fixed until
      // the unit is uninitialized.
      if (u->initialized) return kAudioStatusInitialized;
      uint32_t on;
      if (OSStatus st = ReadValue(data, size, &on)) return st;
      (direction == 1 ? u->enableInput : u->enableOutput) = on != 0;
      return kAudioStatusOk;
    }
    case kAudioUnitPropertyCurrentDevice: {
      // Element 0 names the output side and element 1 the input side; anything above is refused.
      if (scope != kAudioUnitScopeGlobal || element > kAudioUnitBusInput) {
        return kAudioStatusBadParameter;
      }
      AudioObjectID id;
      if (OSStatus st = ReadValue(data, size, &id)) return st;
      // Only the presence of the device is checked here. Whether it has the needed direction is
      // checked by Initialize.
      if (!deviceExists(id)) return kAudioStatusBadDevice;
      // A HAL unit runs a single direction, so both fields take the id whichever element was
      // named. The voice-processing unit keeps one device per direction.
      if (u->subtype == kAudioUnitSubTypeHALOutput) {
        u->inputDevice = u->outputDevice = id;
      } else {
        (element == kAudioUnitBusInput ? u->inputDevice : u->outputDevice) = id;
      }
      return kAudioStatusOk;
    }
    case kAudioUnitPropertySetInputCallback:
    case kAudioUnitPropertySetRenderCallback: {
      const bool input = property == kAudioUnitPropertySetInputCallback;
      // The conditional binds more loosely than ||, so each branch is a complete test: global
      // scope with the input bus for the input callback, input scope with the output bus for the
      // render callback.
      if (input ? scope != kAudioUnitScopeGlobal || element != kAudioUnitBusInput
                : scope != kAudioUnitScopeInput || element != kAudioUnitBusOutput) {
        return kAudioStatusBadParameter;
      }
      AURenderCallbackStruct cb;
      if (OSStatus st = ReadValue(data, size, &cb)) return st;
      (input ? u->inputCallback : u->renderCallback) = cb;
      return kAudioStatusOk;
    }
    case kAudioUnitPropertyStreamFormat: {
      AudioStreamBasicDescription* target = ClientFormat(u, scope, element);
      if (target == nullptr) return kAudioStatusBadParameter;
      // AudioUnitRender computes its byte count from captureFormat and copies from a stage already
      // filled, so the format must not change under an initialized unit.
      if (u->initialized) return kAudioStatusInitialized;
      AudioStreamBasicDescription f;
      if (OSStatus st = ReadValue(data, size, &f)) return st;
      // Zero bytes per frame marks a format that is not served. Refusing it here keeps later byte
      // counts from being zero.
      if (ClientBytesPerFrame(f) == 0) return kAudioStatusUnsupportedFormat;
      *target = f;
      return kAudioStatusOk;
    }
    case kAudioUnitPropertyBypassVoiceProcessing: {
      if (u->subtype != kAudioUnitSubTypeVoiceProcessingIO) return kAudioStatusUnknownProperty;
      if (scope != kAudioUnitScopeGlobal || element != 0) return kAudioStatusBadParameter;
      return ReadValue(data, size, &u->bypassVoiceProcessing);
    }
    default:
      return kAudioStatusUnknownProperty;
  }
}

// Reads back what SetUnitPropertyLocked stored, under the same lock. A scope and element pair that
// the setter refuses is refused here too, except for the callbacks and bypass, where the pair is
// not looked at.
OSStatus vad::detail::GetUnitPropertyLocked(OpaqueAudioUnit* u, uint32_t property, uint32_t scope,
                                            uint32_t element, void* data, uint32_t* size) {
  switch (property) {
    case kAudioUnitPropertyEnableIO: {
      const int direction = EnableIODirection(scope, element);
      if (direction < 0) return kAudioStatusBadParameter;
      // The bool is widened so that the client receives the same four-byte value that the setter
      // reads.
      const uint32_t on = direction == 1 ? u->enableInput : u->enableOutput;
      return WriteValue(on, data, size);
    }
    case kAudioUnitPropertyCurrentDevice: {
      if (scope != kAudioUnitScopeGlobal || element > kAudioUnitBusInput) {
        return kAudioStatusBadParameter;
      }
      // Reports the stored id, which is 0 while the unit follows the default, and not the device
      // that the default resolves to.
      return WriteValue(element == kAudioUnitBusInput ? u->inputDevice : u->outputDevice, data, size);
    }
    case kAudioUnitPropertySetInputCallback:
      return WriteValue(u->inputCallback, data, size);
    case kAudioUnitPropertySetRenderCallback:
      return WriteValue(u->renderCallback, data, size);
    case kAudioUnitPropertyStreamFormat: {
      AudioStreamBasicDescription* f = ClientFormat(u, scope, element);
      if (f == nullptr) return kAudioStatusBadParameter;
      return WriteValue(*f, data, size);
    }
    case kAudioUnitPropertyBypassVoiceProcessing:
      if (u->subtype != kAudioUnitSubTypeVoiceProcessingIO) return kAudioStatusUnknownProperty;
      return WriteValue(u->bypassVoiceProcessing, data, size);
    default:
      return kAudioStatusUnknownProperty;
  }
}

// Both outputs are left untouched when the component is not one of the table's entries.
bool vad::detail::ComponentLimits(AudioComponent component, uint32_t* subtype, int* maxInstances) {
  if (!IsComponent(component)) return false;
  *subtype = component->desc.subtype;
  *maxInstances = component->maxInstances;
  return true;
}

// Walks the table: null starts at the front, and a previous result continues after it. An all-zero
// description yields the voice-processing entry, then the HAL entry, then null. With no status to
// return, a scripted failure also shows as null.
AudioComponent AudioComponentFindNext(AudioComponent component, const AudioComponentDescription* desc) {
  if (desc == nullptr) return nullptr;
  AudioSystem& s = AudioSystem::Get();
  if (s.script.Check("AudioComponentFindNext", desc->subtype, vad::kAny) != kAudioStatusOk) return nullptr;
  bool past = component == nullptr;
  for (OpaqueAudioComponent& c : g_components) {
    if (!past) {
      // The `continue` below skips the previous result itself, so it is not returned twice. A
      // component that is not in the table never sets `past`, and the search ends with null.
      past = &c == component;
      continue;
    }
    if (Matches(c.desc, *desc)) return &c;
  }
  return nullptr;
}

OSStatus vad::detail::VirtualAudioComponentInstanceNew(AudioComponent component,
                                                       AudioComponentInstance* instance) {
  if (instance == nullptr || !IsComponent(component)) return kAudioStatusBadParameter;
  *instance = nullptr;
  AudioSystem& s = AudioSystem::Get();
  const uint32_t subtype = component->desc.subtype;
  // Asked before the lock is taken, since hooks may call back into the device. *instance is
  // already null, so a failure from here on leaves no stale handle.
  if (OSStatus f = s.script.Check("AudioComponentInstanceNew", subtype, subtype)) return f;
  std::lock_guard<std::mutex> hold(s.lock);
  int live = 0;
  // Units disposed but not yet deleted do not count, so a replacement can be created while the old
  // one waits for its period to end. With three live HAL units the next request gets
  // kAudioStatusTooManyUnits.
  for (auto& u : s.units) live += !u->disposed && u->subtype == subtype;
  if (live >= component->maxInstances) return kAudioStatusTooManyUnits;
  std::unique_ptr<OpaqueAudioUnit> u(new OpaqueAudioUnit());
  u->subtype = subtype;
  // The voice-processing unit runs both buses; a HAL unit plays until told otherwise.
  u->enableInput = subtype == kAudioUnitSubTypeVoiceProcessingIO;
  u->enableOutput = true;
  u->captureFormat = u->playFormat = vad::detail::DefaultClientFormat(s.clockRate);
  *instance = u.get();
  // `units` owns the object and the handle is a plain pointer to it. Moving the unique_ptr does
  // not move the unit, so the handle stays valid as the vector grows.
  s.units.push_back(std::move(u));
  return kAudioStatusOk;
}

OSStatus vad::detail::VirtualAudioComponentInstanceDispose(AudioComponentInstance instance) {
  return WithUnit("AudioComponentInstanceDispose", instance, vad::kAny,
                  [](AudioSystem& s, OpaqueAudioUnit* u, std::unique_lock<std::mutex>& hold) {
                    StopAndUninitializeLocked(s, u, hold);
                    // Deleted at once, or at the end of the period running now.
                    u->disposed = true;
                    // u may be gone after this call and must not be touched again.
                    s.DeleteDisposedUnits();
                    return kAudioStatusOk;
                  });
}

OSStatus vad::detail::VirtualAudioUnitInitialize(AudioUnit unit) {
  return WithUnit("AudioUnitInitialize", unit, vad::kAny,
                  [](AudioSystem& s, OpaqueAudioUnit* u, std::unique_lock<std::mutex>&) {
                    if (u->initialized) return kAudioStatusOk;
                    // Equal flags mean both on or both off. A new HAL unit has only output on and
                    // passes; to capture, a client must turn input on and output off as well.
                    if (u->subtype == kAudioUnitSubTypeHALOutput && u->enableInput == u->enableOutput) {
                      return kAudioStatusIllegalOperation;  // one direction per HAL unit
                    }
                    if (!u->enableInput && !u->enableOutput) return kAudioStatusIllegalOperation;
                    if (u->enableInput) {
                      // The device is resolved now, so a unit that follows the default is checked
                      // against the current default. A failure leaves the unit uninitialized.
                      if (OSStatus st = CheckDirection(s.UnitInputDevice(u), true)) return st;
                    }
                    if (u->enableOutput) {
                      if (OSStatus st = CheckDirection(s.UnitOutputDevice(u), false)) return st;
                    }
                    s.SizeUnitBuffers(u);
                    u->initialized = true;
                    return kAudioStatusOk;
                  });
}

OSStatus vad::detail::VirtualAudioUnitUninitialize(AudioUnit unit) {
  // Also succeeds on a unit that was never initialized or started.
  return WithUnit("AudioUnitUninitialize", unit, vad::kAny, StopAndUninitializeLocked);
}

OSStatus vad::detail::VirtualAudioOutputUnitStart(AudioUnit unit) {
  return WithUnit("AudioOutputUnitStart", unit, vad::kAny,
                  [](AudioSystem& s, OpaqueAudioUnit* u, std::unique_lock<std::mutex>&) {
                    if (!u->initialized) return kAudioStatusUninitialized;
                    u->started = true;
                    s.changed.notify_all();
                    s.StartClockLocked();
                    return kAudioStatusOk;
                  });
}

OSStatus vad::detail::VirtualAudioOutputUnitStop(AudioUnit unit) {
  return WithUnit("AudioOutputUnitStop", unit, vad::kAny,
                  [](AudioSystem& s, OpaqueAudioUnit* u, std::unique_lock<std::mutex>& hold) {
                    // The unit stays initialized, so it can be started again without another
                    // Initialize.
                    StopLocked(s, u, hold);
                    return kAudioStatusOk;
                  });
}

OSStatus vad::detail::VirtualAudioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t scope,
                                                  uint32_t element, const void* data, uint32_t size) {
  // The property is the script's selector, so a script can fail the setting of one property alone.
  return WithUnit("AudioUnitSetProperty", unit, property,
                  [&](AudioSystem& s, OpaqueAudioUnit* u, std::unique_lock<std::mutex>&) {
                    return vad::detail::SetUnitPropertyLocked(
                        u, property, scope, element, data, size,
                        [&](AudioObjectID id) { return s.FindDevice(id) != nullptr; });
                  });
}

OSStatus vad::detail::VirtualAudioUnitGetProperty(AudioUnit unit, uint32_t property, uint32_t scope,
                                                  uint32_t element, void* data, uint32_t* size) {
  return WithUnit("AudioUnitGetProperty", unit, property,
                  [&](AudioSystem&, OpaqueAudioUnit* u, std::unique_lock<std::mutex>&) {
                    return vad::detail::GetUnitPropertyLocked(u, property, scope, element, data, size);
                  });
}

OSStatus vad::detail::VirtualAudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* /*flags*/,
                                             const AudioTimeStamp* /*timeStamp*/, uint32_t bus,
                                             uint32_t frames, AudioBufferList* data) {
  return WithUnit("AudioUnitRender", unit, vad::kAny,
                  [&](AudioSystem& s, OpaqueAudioUnit* u, std::unique_lock<std::mutex>&) -> OSStatus {
                    // Both tests are needed: renderAllowed is true while the unit's input callback
                    // runs, but another thread could call during that time. The callback itself
                    // runs without `lock`, which is why WithUnit can take it here.
                    if (!u->renderAllowed || !s.OnPeriodThread()) return kAudioStatusIllegalOperation;
                    // captureStage holds stagedFrames frames for this period. Fewer may be asked
                    // for, but every call copies from the start, so two calls in one callback
                    // return the same first frames.
                    if (bus != kAudioUnitBusInput || frames == 0 || frames > u->stagedFrames) {
                      return kAudioStatusBadParameter;
                    }
                    if (data == nullptr || data->bufferCount < 1 || data->buffers[0].data == nullptr) {
                      return kAudioStatusBadParameter;
                    }
                    // With the default packed float32 mono format a frame is 4 bytes, so 480
                    // frames need 1920. A smaller buffer is refused and not partly filled.
                    const uint32_t bytes = frames * ClientBytesPerFrame(u->captureFormat);
                    if (data->buffers[0].byteSize < bytes) return kAudioStatusBadParameter;
                    memcpy(data->buffers[0].data, u->captureStage.data(), bytes);
                    data->buffers[0].byteSize = bytes;
                    return kAudioStatusOk;
                  });
}
