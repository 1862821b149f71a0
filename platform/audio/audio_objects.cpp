// The audio objects of the virtual device: the system object and the device table, their
// properties and listeners, and the scripting of the table.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/log/log_writer.h"
#include "platform/audio/audio_backends.h"
#include "platform/audio/audio_system.h"

using vad::detail::AudioSystem;
using vad::detail::Device;

namespace {

using vad::detail::PropertyValue;

// Replaces the value with the raw bytes of T. The type passed therefore fixes the size that
// callers see and must provide: a double makes an 8-byte property, a uint32_t a 4-byte one.
template <typename T>
void Put(PropertyValue* v, const T& value) {
  v->bytes.resize(sizeof(T));
  memcpy(v->bytes.data(), &value, sizeof(T));
}

bool IsDirection(uint32_t scope) { return scope == kAudioScopeInput || scope == kAudioScopeOutput; }

// Needs s.lock, as do the other helpers here that take an AudioSystem or a Device: they read the
// live table and take no lock themselves.
PropertyValue ReadSystemProperty(AudioSystem& s, const AudioObjectPropertyAddress& a) {
  std::vector<AudioObjectID> ids;
  ids.reserve(s.devices.size());
  for (const auto& d : s.devices) ids.push_back(d->config.id);
  return vad::detail::ReadSystemValue(ids, s.defaultOutput, s.defaultInput, a);
}

PropertyValue ReadDeviceProperty(const Device& d, const AudioObjectPropertyAddress& a) {
  return vad::detail::ReadDeviceValue(d.config, d.alive, a);
}

}  // namespace

PropertyValue vad::detail::ReadSystemValue(const std::vector<AudioObjectID>& devices,
                                           AudioObjectID defaultOutput, AudioObjectID defaultInput,
                                           const AudioObjectPropertyAddress& a) {
  PropertyValue v;
  if (a.scope != kAudioScopeGlobal) {
    v.status = kAudioStatusUnknownProperty;
    return v;
  }
  switch (a.selector) {
    case kAudioSelectorDevices:
      // An empty table is a valid answer of 0 bytes, not an error.
      v.bytes.resize(devices.size() * sizeof(AudioObjectID));
      if (!devices.empty()) memcpy(v.bytes.data(), devices.data(), v.bytes.size());
      return v;
    case kAudioSelectorDefaultOutput:
      Put(&v, defaultOutput);
      return v;
    case kAudioSelectorDefaultInput:
      Put(&v, defaultInput);
      return v;
    case kAudioSelectorRunLoop:
      Put(&v, static_cast<void*>(nullptr));
      return v;
    default:
      v.status = kAudioStatusUnknownProperty;
      return v;
  }
}

// Each case either fills the value and returns, or breaks out to the unknown-property status at
// the end. A property that this device lacks thus looks the same as a selector that does not
// exist.
PropertyValue vad::detail::ReadDeviceValue(const DeviceConfig& config, bool alive,
                                           const AudioObjectPropertyAddress& a) {
  PropertyValue v;
  const bool hasOutput = config.outputChannels > 0;
  switch (a.selector) {
    case kAudioSelectorName:
      if (!IsDirection(a.scope) && a.scope != kAudioScopeGlobal) break;
      v.bytes.assign(config.name.begin(), config.name.end());
      // The terminator is part of the value, so the reported size of a three-letter name is 4.
      v.bytes.push_back(0);
      return v;
    case kAudioSelectorStreamConfig: {
      if (!IsDirection(a.scope)) break;
      const uint32_t channels = a.scope == kAudioScopeInput ? config.inputChannels : config.outputChannels;
      // One interleaved buffer describes all channels of a direction. A device without that
      // direction still answers successfully, with a list of 0 buffers and only the list's header
      // as its size, so callers must read the count before the first buffer.
      const uint32_t buffers = channels > 0 ? 1 : 0;
      v.bytes.assign(offsetof(AudioBufferList, buffers) + buffers * sizeof(AudioBuffer), 0);
      memcpy(v.bytes.data(), &buffers, sizeof buffers);
      if (buffers) {
        // Only the channel count is given. The data size and pointer stay 0 and null because this
        // describes a layout and carries no samples.
        const AudioBuffer b = {channels, 0, nullptr};
        memcpy(v.bytes.data() + offsetof(AudioBufferList, buffers), &b, sizeof b);
      }
      return v;
    }
    case kAudioSelectorNominalRate:
      // Answered for any scope; the same holds for the alive flag below.
      Put(&v, config.nominalRate);
      return v;
    case kAudioSelectorDataSource:
      // A data source of 0 means the device has none, so the property is reported as unknown
      // instead of as a value of 0.
      if (a.scope != kAudioScopeOutput || config.dataSource == 0) break;
      Put(&v, config.dataSource);
      return v;
    case kAudioSelectorIsAlive:
      Put(&v, static_cast<uint32_t>(alive ? 1 : 0));
      return v;
    case kAudioSelectorMute:
      if (a.scope != kAudioScopeOutput || !hasOutput) break;
      Put(&v, config.mute);
      return v;
    default:
      break;
  }
  v.status = kAudioStatusUnknownProperty;
  return v;
}

namespace {

// Entry point for the read calls: the system object is answered from the whole table, any other id
// from its device. A missing device gives the bad-device status, which callers can tell apart from
// an unknown property.
PropertyValue ReadProperty(AudioSystem& s, AudioObjectID object, const AudioObjectPropertyAddress& a) {
  if (object == kAudioObjectSystem) return ReadSystemProperty(s, a);
  Device* d = s.FindDevice(object);
  if (d == nullptr) {
    PropertyValue gone;
    gone.status = kAudioStatusBadDevice;
    return gone;
  }
  return ReadDeviceProperty(*d, a);
}

// Call with s.lock held. Values are copied out with memcpy, so data needs no alignment. A listener
// is notified only when the stored value really changes; writing the current value succeeds
// silently.
OSStatus WriteDeviceProperty(AudioSystem& s, Device* d, const AudioObjectPropertyAddress& a, uint32_t size,
                             const void* data) {
  switch (a.selector) {
    case kAudioSelectorNominalRate: {
      // The size alone tells the two meanings of this selector apart: one double (8 bytes) is a
      // rate, two (16 bytes) are the on/off switch, and any other size is refused.
      if (size == sizeof(double)) {
        double rate;
        memcpy(&rate, data, sizeof rate);
        // Written as !(rate > 0) so that NaN, which fails every comparison, is refused together
        // with zero and negative rates.
        if (!(rate > 0) || !std::isfinite(rate)) return kAudioStatusBadParameter;
        if (rate != d->config.nominalRate) {
          d->config.nominalRate = rate;
          s.notifier.Post(d->config.id, kAudioSelectorNominalRate, kAudioScopeGlobal);
        }
        return kAudioStatusOk;
      }
      if (size == 2 * sizeof(double)) {
        // Two doubles switch the device: 1.0 on, 0.0 off (the loopback driver's control).
        double pair[2];
        memcpy(pair, data, sizeof pair);
        // Only the first double decides, and any nonzero value counts as on; the second is
        // ignored.
        const bool on = pair[0] != 0.0;
        if (on != d->config.switchedOn) {
          d->config.switchedOn = on;
          // The switch shares the rate's selector, so its change is announced as a rate change
          // although nominalRate stays the same. Listeners can't tell the two apart from the
          // notification.
          s.notifier.Post(d->config.id, kAudioSelectorNominalRate, kAudioScopeGlobal);
        }
        return kAudioStatusOk;
      }
      return kAudioStatusBadPropertySize;
    }
    case kAudioSelectorMute: {
      if (a.scope != kAudioScopeOutput || !d->HasOutput()) return kAudioStatusUnknownProperty;
      if (size != sizeof(uint32_t)) return kAudioStatusBadPropertySize;
      uint32_t mute;
      memcpy(&mute, data, sizeof mute);
      // The raw number is stored and compared, so going from 1 to 2 counts as a change and is
      // announced.
      if (mute != d->config.mute) {
        d->config.mute = mute;
        s.notifier.Post(d->config.id, kAudioSelectorMute, kAudioScopeOutput);
      }
      return kAudioStatusOk;
    }
    default: {
      // Reading the property first separates two refusals: one that can be read, such as the name,
      // is an illegal operation, while one that can't be read returns its read status, such as
      // unknown property.
      const PropertyValue known = ReadDeviceProperty(*d, a);
      return known.status != kAudioStatusOk ? known.status : kAudioStatusIllegalOperation;
    }
  }
}

// Call with s.lock held. Of the system's properties only the default output is really stored by a
// write; the device list and the default input exist but refuse it.
OSStatus WriteSystemProperty(AudioSystem& s, const AudioObjectPropertyAddress& a, uint32_t size,
                             const void* data) {
  if (a.scope != kAudioScopeGlobal) return kAudioStatusUnknownProperty;
  switch (a.selector) {
    case kAudioSelectorRunLoop:
      // Accepted and ignored, whatever the size or value: reads go on returning a null run loop.
      return kAudioStatusOk;
    case kAudioSelectorDefaultOutput: {
      if (size != sizeof(AudioObjectID)) return kAudioStatusBadPropertySize;
      AudioObjectID id;
      memcpy(&id, data, sizeof id);
      Device* d = s.FindDevice(id);
      if (d == nullptr) return kAudioStatusBadDevice;
      // The default must be able to play, so an input-only device is refused even though its id is
      // valid.
      if (!d->HasOutput()) return kAudioStatusIllegalOperation;
      if (id != s.defaultOutput) {
        s.defaultOutput = id;
        s.notifier.Post(kAudioObjectSystem, kAudioSelectorDefaultOutput, kAudioScopeGlobal);
      }
      return kAudioStatusOk;
    }
    case kAudioSelectorDevices:
    case kAudioSelectorDefaultInput:
      return kAudioStatusIllegalOperation;
    default:
      return kAudioStatusUnknownProperty;
  }
}

// Shared by the two public setters. The operation name is passed in so that a script can make one
// of them fail without the other. Checks run in a fixed order: arguments, script, then the object,
// so a scripted failure is returned even for a device that is not there.
OSStatus SetProperty(const char* operation, AudioObjectID object, const AudioObjectPropertyAddress* address,
                     uint32_t size, const void* data) {
  // A null pointer is allowed only with size 0; the writers below then refuse it by size wherever
  // they would read data.
  if (address == nullptr || (data == nullptr && size > 0)) return kAudioStatusBadParameter;
  AudioSystem& s = AudioSystem::Get();
  if (OSStatus f = s.script.Check(operation, address->selector, object)) return f;
  std::lock_guard<std::mutex> hold(s.lock);
  if (object == kAudioObjectSystem) return WriteSystemProperty(s, *address, size, data);
  Device* d = s.FindDevice(object);
  if (d == nullptr) return kAudioStatusBadDevice;
  return WriteDeviceProperty(s, d, *address, size, data);
}

// Looks at the selector alone. The caller must first have read the property successfully, or a
// device without output would be reported as having a settable mute.
bool Settable(AudioSystem& s, AudioObjectID object, const AudioObjectPropertyAddress& a) {
  if (object == kAudioObjectSystem) {
    return a.selector == kAudioSelectorDefaultOutput || a.selector == kAudioSelectorRunLoop;
  }
  const Device* d = s.FindDevice(object);
  return d && (a.selector == kAudioSelectorNominalRate || a.selector == kAudioSelectorMute);
}

}  // namespace

// On input *size is the room in data, on output the bytes written. Too little room is handled in
// three ways: the device list is shortened to whole ids, a name is cut, and anything else fails
// with nothing written.
OSStatus vad::detail::CopyPropertyValue(AudioObjectID object, const AudioObjectPropertyAddress& a,
                                        const PropertyValue& v, uint32_t* size, void* data) {
  if (v.status != kAudioStatusOk) return v.status;
  uint32_t n = static_cast<uint32_t>(v.bytes.size());
  // With three devices and four-byte ids the value is 12 bytes. Room for 10 is rounded down to 8,
  // so two ids are copied and *size becomes 8. Room for less than one id gives 0 bytes and
  // success.
  if (a.selector == kAudioSelectorDevices && object == kAudioObjectSystem) {
    // As many whole ids as fit.
    n = std::min(n, *size / static_cast<uint32_t>(sizeof(AudioObjectID)) *
                        static_cast<uint32_t>(sizeof(AudioObjectID)));
  } else if (a.selector == kAudioSelectorName) {
    // Even a cut name needs a byte for its terminator; without this check the *size - 1 below
    // would wrap around.
    if (*size == 0) return kAudioStatusBadPropertySize;
    // The name "Mic" takes 4 bytes; with room for 3 the caller gets "Mi" and a terminator. *size
    // already equals the bytes written, so it is left alone.
    if (n > *size) {
      memcpy(data, v.bytes.data(), *size - 1);
      static_cast<char*>(data)[*size - 1] = '\0';
      return kAudioStatusOk;
    }
  } else if (*size < n) {
    return kAudioStatusBadPropertySize;
  }
  memcpy(data, v.bytes.data(), n);
  *size = n;
  return kAudioStatusOk;
}

OSStatus vad::detail::VirtualAudioObjectGetPropertyDataSize(AudioObjectID object,
                                                            const AudioObjectPropertyAddress* address,
                                                            uint32_t /*qualifierSize*/,
                                                            const void* /*qualifier*/, uint32_t* size) {
  if (address == nullptr || size == nullptr) return kAudioStatusBadParameter;
  AudioSystem& s = AudioSystem::Get();
  if (OSStatus f = s.script.Check("AudioObjectGetPropertyDataSize", address->selector, object)) return f;
  std::lock_guard<std::mutex> hold(s.lock);
  const PropertyValue v = ReadProperty(s, object, *address);
  // On failure the caller's *size keeps its old value.
  if (v.status == kAudioStatusOk) *size = static_cast<uint32_t>(v.bytes.size());
  return v.status;
}

OSStatus vad::detail::VirtualAudioObjectGetPropertyData(AudioObjectID object,
                                                        const AudioObjectPropertyAddress* address,
                                                        uint32_t /*qualifierSize*/, const void* /*qualifier*/,
                                                        uint32_t* size, void* data) {
  if (address == nullptr || size == nullptr || data == nullptr) return kAudioStatusBadParameter;
  AudioSystem& s = AudioSystem::Get();
  if (OSStatus f = s.script.Check("AudioObjectGetPropertyData", address->selector, object)) return f;
  std::lock_guard<std::mutex> hold(s.lock);
  // The read and the copy happen under one lock, but a size asked for in an earlier call may be
  // out of date by now. CopyPropertyValue therefore checks the room again.
  return vad::detail::CopyPropertyValue(object, *address, ReadProperty(s, object, *address), size, data);
}

OSStatus vad::detail::VirtualAudioObjectSetPropertyData(AudioObjectID object,
                                                        const AudioObjectPropertyAddress* address,
                                                        uint32_t /*qualifierSize*/, const void* /*qualifier*/,
                                                        uint32_t size, const void* data) {
  return SetProperty("AudioObjectSetPropertyData", object, address, size, data);
}

namespace {

// What both listener calls check first: the arguments, the script, and that the object exists.
OSStatus CheckListenerCall(AudioSystem& s, const char* operation, AudioObjectID object,
                           const AudioObjectPropertyAddress* address,
                           AudioObjectPropertyListenerProc listener) {
  if (address == nullptr || listener == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = s.script.Check(operation, address->selector, object)) return f;
  // The lock is released on return, so both callers go on to the notifier without it.
  std::lock_guard<std::mutex> hold(s.lock);
  if (object != kAudioObjectSystem && s.FindDevice(object) == nullptr) return kAudioStatusBadDevice;
  return kAudioStatusOk;
}

}  // namespace

OSStatus vad::detail::VirtualAudioObjectAddPropertyListener(AudioObjectID object,
                                                            const AudioObjectPropertyAddress* address,
                                                            AudioObjectPropertyListenerProc listener,
                                                            void* context) {
  AudioSystem& s = AudioSystem::Get();
  if (OSStatus st = CheckListenerCall(s, "AudioObjectAddPropertyListener", object, address, listener))
    return st;
  return s.notifier.Add(object, *address, listener, context);
}

OSStatus vad::detail::VirtualAudioObjectRemovePropertyListener(AudioObjectID object,
                                                               const AudioObjectPropertyAddress* address,
                                                               AudioObjectPropertyListenerProc listener,
                                                               void* context) {
  AudioSystem& s = AudioSystem::Get();
  if (OSStatus st = CheckListenerCall(s, "AudioObjectRemovePropertyListener", object, address, listener))
    return st;
  // Not under the device lock: it may wait for the listener, which may call back in.
  return s.notifier.Remove(object, *address, listener, context);
}

bool vad::detail::VirtualAudioHardwareServiceHasProperty(AudioObjectID object,
                                                         const AudioObjectPropertyAddress* address) {
  if (address == nullptr) return false;
  AudioSystem& s = AudioSystem::Get();
  // A scripted failure can't be passed on through a bool, so it reads as "no such property".
  if (s.script.Check("AudioHardwareServiceHasProperty", address->selector, object) != kAudioStatusOk)
    return false;
  std::lock_guard<std::mutex> hold(s.lock);
  return ReadProperty(s, object, *address).status == kAudioStatusOk;
}

OSStatus vad::detail::VirtualAudioHardwareServiceIsPropertySettable(AudioObjectID object,
                                                                    const AudioObjectPropertyAddress* address,
                                                                    bool* settable) {
  if (address == nullptr || settable == nullptr) return kAudioStatusBadParameter;
  AudioSystem& s = AudioSystem::Get();
  if (OSStatus f = s.script.Check("AudioHardwareServiceIsPropertySettable", address->selector, object))
    return f;
  std::lock_guard<std::mutex> hold(s.lock);
  // The read comes first so that a missing device or property returns its own status and *settable
  // is left untouched. Success with false means the property exists but is read-only.
  const PropertyValue v = ReadProperty(s, object, *address);
  if (v.status != kAudioStatusOk) return v.status;
  *settable = Settable(s, object, *address);
  return kAudioStatusOk;
}

OSStatus vad::detail::VirtualAudioHardwareServiceSetPropertyData(AudioObjectID object,
                                                                 const AudioObjectPropertyAddress* address,
                                                                 uint32_t /*qualifierSize*/,
                                                                 const void* /*qualifier*/, uint32_t size,
                                                                 const void* data) {
  return SetProperty("AudioHardwareServiceSetPropertyData", object, address, size, data);
}

namespace vad {
namespace detail {

// Call with s.lock held. Returns the new device's id, or kAudioObjectUnknown when the name is
// empty, a direction has too many channels or the wanted id can't be used. Refusals happen before
// anything is changed, so a failed call leaves the table and the used ids as they were.
AudioObjectID AddDeviceLocked(AudioSystem& s, const DeviceConfig& config) {
  if (config.name.empty() || config.inputChannels > kMaxDeviceChannels ||
      config.outputChannels > kMaxDeviceChannels) {
    KYZ_LOGE("virtual audio: device '%s' refused (%u in, %u out channels)", config.name.c_str(),
             config.inputChannels, config.outputChannels);
    return kAudioObjectUnknown;
  }
  AudioObjectID id = config.id;
  if (id != kAudioObjectUnknown) {
    // A caller may choose the id, but not the system object's, the script's wildcard or one
    // already used.
    if (id == kAudioObjectSystem || id == kAny || s.IdUsed(id)) return kAudioObjectUnknown;
  } else {
    while (s.IdUsed(s.nextId) || s.nextId == kAudioObjectSystem) ++s.nextId;
    id = s.nextId++;
  }
  // RemoveDevice does not take the id out of this set again.
  s.usedIds.insert(id);
  std::unique_ptr<Device> d(new Device());
  d->config = config;
  // The stored configuration must carry the final id, since lookups and notifications go by
  // config.id while the caller's copy may still say unknown.
  d->config.id = id;
  s.ResizePeriodBuffers(d.get());
  // The clock rate is in frames per second, so the ring holds one second of sound. A loopback
  // device without outputs still gets a one-channel ring.
  if (config.loopback) d->loop.Reset(s.clockRate, config.outputChannels ? config.outputChannels : 1);
  s.devices.push_back(std::move(d));
  s.notifier.Post(kAudioObjectSystem, kAudioSelectorDevices, kAudioScopeGlobal);
  // Runs after the device is in the table, so that the new device is among those it can see.
  s.FixDefaults();
  return id;
}

// Call with s.lock held, as it adds through AddDeviceLocked. The microphone goes in first and
// therefore precedes the speaker in the device list. Both ids are then handed to
// ApplyDevelopmentMedia, so the devices must exist before that call.
void InstallDefaultDevices(AudioSystem& s) {
  DeviceConfig mic;
  mic.name = kDefaultInputName;
  mic.inputChannels = 1;
  const AudioObjectID micId = AddDeviceLocked(s, mic);
  DeviceConfig speaker;
  speaker.name = kDefaultOutputName;
  speaker.outputChannels = 2;
  speaker.dataSource = kAudioDataSourceInternalSpeaker;
  const AudioObjectID speakerId = AddDeviceLocked(s, speaker);
  ApplyDevelopmentMedia(s, micId, speakerId);
}

}  // namespace detail

namespace {

// Runs f on the present device under the lock; false when there is none.
template <typename F>
bool WithDevice(AudioObjectID id, F f) {
  AudioSystem& s = AudioSystem::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  Device* d = s.FindDevice(id);
  if (d == nullptr) return false;
  // The result of f becomes the result of the call, so false can mean either a missing device or a
  // refusal by f. The lock is not recursive: f must not call any function that takes it, such as
  // DeviceIds or SetDefault.
  return f(s, d);
}

}  // namespace

AudioObjectID AddDevice(const DeviceConfig& config) {
  AudioSystem& s = AudioSystem::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  return detail::AddDeviceLocked(s, config);
}

// Works on the table directly because WithDevice gives its callback the device but not its place
// in the list. Returns false for an id that is not present.
bool RemoveDevice(AudioObjectID id) {
  AudioSystem& s = AudioSystem::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  for (auto it = s.devices.begin(); it != s.devices.end(); ++it) {
    if ((*it)->config.id != id) continue;
    (*it)->sink.Close();
    // Destroys the device and invalidates the iterator, which is why the function returns from
    // inside the loop.
    s.devices.erase(it);
    // The removed device's listeners go first; the change of the list is then announced on the
    // system object, whose listeners remain.
    s.notifier.DropObject(id);
    s.notifier.Post(kAudioObjectSystem, kAudioSelectorDevices, kAudioScopeGlobal);
    // The erased device may have been a default, so the defaults are checked again once it is out
    // of the table.
    s.FixDefaults();
    return true;
  }
  return false;
}

void RemoveAllDevices() {
  // Walks over a copy of the ids, since each RemoveDevice takes the lock itself and changes the
  // table. A device added by another thread after the copy was made stays.
  for (AudioObjectID id : DeviceIds()) RemoveDevice(id);
}

std::vector<AudioObjectID> DeviceIds() {
  AudioSystem& s = AudioSystem::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  std::vector<AudioObjectID> ids;
  for (auto& d : s.devices) ids.push_back(d->config.id);
  return ids;
}

// The result is cleared before the lookup, so a missing device leaves no data from an earlier
// call. Configuration and counters are copied under one lock and belong to the same moment.
bool GetDeviceInfo(AudioObjectID id, DeviceInfo* info) {
  if (info == nullptr) return false;
  *info = DeviceInfo();
  return WithDevice(id, [&](AudioSystem&, Device* d) {
    info->config = d->config;
    info->present = true;
    info->alive = d->alive;
    info->framesCaptured = d->framesCaptured;
    info->framesRendered = d->framesRendered;
    info->periodsStalled = d->periodsStalled;
    return true;
  });
}

namespace {

// Scripts the defaults without going through the property calls. It can do two things that a
// property write refuses: change the default input, and set kAudioObjectUnknown, which leaves the
// direction without a default.
bool SetDefault(AudioObjectID id, bool output) {
  AudioSystem& s = AudioSystem::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  AudioObjectID* current = output ? &s.defaultOutput : &s.defaultInput;
  if (id != kAudioObjectUnknown) {
    Device* d = s.FindDevice(id);
    // The device must have channels in the wanted direction; a microphone can't become the default
    // output.
    if (d == nullptr || !(output ? d->HasOutput() : d->HasInput())) return false;
  }
  if (*current != id) {
    *current = id;
    s.notifier.Post(kAudioObjectSystem, output ? kAudioSelectorDefaultOutput : kAudioSelectorDefaultInput,
                    kAudioScopeGlobal);
  }
  return true;
}

}  // namespace

bool SetDefaultOutput(AudioObjectID id) { return SetDefault(id, true); }
bool SetDefaultInput(AudioObjectID id) { return SetDefault(id, false); }

// Setting 0 makes the property unreadable, as ReadDeviceValue then reports it as unknown;
// listeners are told of that change too.
bool SetDataSource(AudioObjectID id, uint32_t dataSource) {
  return WithDevice(id, [&](AudioSystem& s, Device* d) {
    if (d->config.dataSource != dataSource) {
      d->config.dataSource = dataSource;
      s.notifier.Post(id, kAudioSelectorDataSource, kAudioScopeOutput);
    }
    return true;
  });
}

// Has the same effect as writing one double to the rate property, but skips the script check, so a
// scripted failure of the property calls does not block it.
bool SetNominalRate(AudioObjectID id, double rate) {
  if (!(rate > 0) || !std::isfinite(rate)) return false;
  return WithDevice(id, [&](AudioSystem& s, Device* d) {
    if (d->config.nominalRate != rate) {
      d->config.nominalRate = rate;
      s.notifier.Post(id, kAudioSelectorNominalRate, kAudioScopeGlobal);
    }
    return true;
  });
}

// Both counts are set in one step, and 0 removes a direction. Counts above kMaxDeviceChannels are
// refused before any lock is taken.
bool SetStreamChannels(AudioObjectID id, uint32_t inputChannels, uint32_t outputChannels) {
  if (inputChannels > kMaxDeviceChannels || outputChannels > kMaxDeviceChannels) return false;
  AudioSystem& s = AudioSystem::Get();
  // The period's buffers change size: no period may run meanwhile.
  nskyz::av::CXPLockGuard period(s.periodLock);
  // The period lock is already held when WithDevice takes s.lock. Keep this order: taking the two
  // the other way round elsewhere could deadlock.
  return WithDevice(id, [&](AudioSystem& sys, Device* d) {
    const bool inChanged = d->config.inputChannels != inputChannels;
    const bool outChanged = d->config.outputChannels != outputChannels;
    d->config.inputChannels = inputChannels;
    d->config.outputChannels = outputChannels;
    // Must follow the two assignments above, because it is given only the device and has to find
    // the new counts there.
    sys.ResizePeriodBuffers(d);
    if (outChanged) {
      // What was kept at the old channel count cannot continue at the new one.
      d->sink.SetDiscard();
      // Everything queued in the loopback ring is lost: its frames were laid out for the old
      // channel count.
      if (d->config.loopback) d->loop.Reset(sys.clockRate, outputChannels ? outputChannels : 1);
    }
    // Each direction is announced on its own scope and only if it changed. Going from 1 in, 2 out
    // to 1 in, 1 out notifies the output scope alone.
    if (inChanged) sys.notifier.Post(id, kAudioSelectorStreamConfig, kAudioScopeInput);
    if (outChanged) sys.notifier.Post(id, kAudioSelectorStreamConfig, kAudioScopeOutput);
    // A device that lost its last channel in a direction may still be the default for it.
    sys.FixDefaults();
    return true;
  });
}

// A dead device stays in the table and keeps its id; its properties can still be read, with the
// alive flag at 0. Use RemoveDevice to make it disappear.
bool SetDeviceAlive(AudioObjectID id, bool alive) {
  return WithDevice(id, [&](AudioSystem& s, Device* d) {
    if (d->alive != alive) {
      d->alive = alive;
      s.notifier.Post(id, kAudioSelectorIsAlive, kAudioScopeGlobal);
    }
    return true;
  });
}

bool StallDevice(AudioObjectID id, uint32_t periods) {
  return WithDevice(id, [&](AudioSystem&, Device* d) {
    // Replaces the earlier count and does not add to it: 5 followed by 2 leaves 2, and 0 clears
    // the stall.
    d->stall = periods;
    return true;
  });
}

bool SetInputSilence(AudioObjectID id) {
  return WithDevice(id, [](AudioSystem&, Device* d) {
    d->source.SetSilence();
    return true;
  });
}

// Takes frames, not samples: 480 stereo frames are 960 values. A null pointer is accepted with 0
// frames and then plays silence. The caller may free its buffer as soon as the call returns.
bool SetInputMemory(AudioObjectID id, const int16_t* samples, size_t frames, uint32_t channels, bool loop) {
  if ((samples == nullptr && frames > 0) || channels < 1 || channels > kMaxDeviceChannels) return false;
  // Copied before the lock is taken, so a long recording does not hold up the device while it is
  // being copied. The callback runs at most once, which is what allows it to move the copy.
  std::vector<int16_t> copy(samples, samples + frames * channels);
  return WithDevice(id, [&](AudioSystem&, Device* d) {
    d->source.SetMemory(std::move(copy), channels, loop);
    return true;
  });
}

// The amplitude is in int16 units, not 0 to 1: 16384 is about half of full scale, and anything
// beyond the int16 range is clipped. The same holds for SetInputNoise.
bool SetInputSine(AudioObjectID id, double hz, double amplitude, uint32_t seed) {
  return WithDevice(id, [&](AudioSystem&, Device* d) {
    d->source.SetSine(hz, amplitude, seed);
    return true;
  });
}

bool SetInputNoise(AudioObjectID id, double amplitude, uint32_t seed) {
  return WithDevice(id, [&](AudioSystem&, Device* d) {
    d->source.SetNoise(amplitude, seed);
    return true;
  });
}

bool SetOutputDiscard(AudioObjectID id) {
  return WithDevice(id, [](AudioSystem&, Device* d) {
    d->sink.SetDiscard();
    return true;
  });
}

bool SetOutputMemory(AudioObjectID id, size_t capacityFrames) {
  return WithDevice(id, [&](AudioSystem&, Device* d) {
    // Refused for an input-only device, whose channel count of 0 gives the ring no frame size.
    if (!d->HasOutput()) return false;
    // Starts an empty ring at the device's current channel count. Frames kept by an earlier memory
    // sink are lost, so read them first.
    d->sink.SetMemory(capacityFrames, d->config.outputChannels);
    return true;
  });
}

// Takes the frames out of the ring, so a second call continues where this one stopped. samples
// must have room for maxFrames times the device's output channels. A missing device and an empty
// ring both give 0.
size_t ReadOutputMemory(AudioObjectID id, int16_t* samples, size_t maxFrames) {
  size_t n = 0;
  if (samples == nullptr) return 0;
  WithDevice(id, [&](AudioSystem&, Device* d) {
    n = d->sink.ReadMemory(samples, maxFrames);
    return true;
  });
  return n;
}

size_t OutputMemoryFrames(AudioObjectID id) {
  size_t n = 0;
  WithDevice(id, [&](AudioSystem&, Device* d) {
    n = d->sink.MemoryFrames();
    return true;
  });
  return n;
}

bool SetOutputWavFile(AudioObjectID id, const char* path) {
  if (path == nullptr) return false;
  return WithDevice(id, [&](AudioSystem& s, Device* d) {
    // The file gets the clock's rate, not the device's nominal rate. An input-only device fails
    // before its sink is touched, but when the file can't be opened the earlier sink is already
    // closed and output is discarded.
    return d->HasOutput() && d->sink.SetWav(path, d->config.outputChannels, s.clockRate);
  });
}

bool CloseOutputFile(AudioObjectID id) {
  // False means either that the device is missing or that finishing the file failed; with no file
  // open the answer is true. A memory sink keeps its frames and goes on recording.
  return WithDevice(id, [](AudioSystem&, Device* d) { return d->sink.Close(); });
}

}  // namespace vad
