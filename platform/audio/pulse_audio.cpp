// The platform audio functions on the sound server: audio objects from the server's device table,
// units whose started directions are streams of the server.
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/log/log_writer.h"
#include "platform/audio/audio_backends.h"
#include "platform/audio/pulse_server.h"

namespace vad {
namespace detail {

namespace {

// Needs s.lock held, because it reads the device table and the defaults. The system object is
// answered from the table's ids and the two defaults, another id from that device's own
// configuration; an id that is not in the table answers kAudioStatusBadDevice.
PropertyValue ReadLocked(PulseServer& s, AudioObjectID object, const AudioObjectPropertyAddress& a) {
  PropertyValue v;
  if (object != kAudioObjectSystem) {
    const PulseDevice* d = s.FindDevice(object);
    if (d == nullptr) {
      v.status = kAudioStatusBadDevice;
      return v;
    }
    return ReadDeviceValue(d->config, d->alive, a);
  }
  std::vector<AudioObjectID> ids;
  ids.reserve(s.devices.size());
  for (const PulseDevice& d : s.devices) ids.push_back(d.config.id);
  return ReadSystemValue(ids, s.defaultOutput, s.defaultInput, a);
}

// Checks the request against the table, then asks the server. The name is copied out and the lock
// let go before RunOperation: that call waits for the loop thread, whose callbacks take the same
// lock.
OSStatus SetDefaultOutput(PulseServer& s, uint32_t size, const void* data) {
  if (size != sizeof(AudioObjectID)) return kAudioStatusBadPropertySize;
  AudioObjectID id;
  memcpy(&id, data, sizeof id);
  std::string name;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    const PulseDevice* d = s.FindDevice(id);
    if (d == nullptr) return kAudioStatusBadDevice;
    if (!d->sink) return kAudioStatusIllegalOperation;
    // Already the default: answered without a trip to the server.
    if (id == s.defaultOutput) return kAudioStatusOk;
    name = d->serverName;
  }
  const bool ok = s.RunOperation("setting the default output", [&](pa_context* c, void* pending) {
    return pa_context_set_default_sink(c, name.c_str(), &PulseOperationDone, pending);
  });
  // The table follows when the server's change arrives.
  return ok ? kAudioStatusOk : kAudioStatusBadDevice;
}

// Asks the server first and updates the table only when it agreed. The size is checked under the
// lock before the value is copied out of data, so a wrong size never reaches the memcpy.
OSStatus SetMute(PulseServer& s, AudioObjectID id, const AudioObjectPropertyAddress& a, uint32_t size,
                 const void* data) {
  uint32_t index = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    const PulseDevice* d = s.FindDevice(id);
    if (d == nullptr) return kAudioStatusBadDevice;
    if (a.scope != kAudioScopeOutput || !d->sink) return kAudioStatusUnknownProperty;
    if (size != sizeof(uint32_t)) return kAudioStatusBadPropertySize;
    index = d->index;
  }
  uint32_t mute;
  memcpy(&mute, data, sizeof mute);
  const bool ok = s.RunOperation("setting a mute", [&](pa_context* c, void* pending) {
    return pa_context_set_sink_mute_by_index(c, index, mute != 0, &PulseOperationDone, pending);
  });
  if (!ok) return kAudioStatusBadDevice;
  std::lock_guard<std::mutex> hold(s.lock);
  // Looked up again, because the device may have left the table while the lock was free.
  if (PulseDevice* d = s.FindDevice(id)) {
    // The server's own news of the change may have come first and been posted by UpsertDevice; the
    // comparison keeps it from being told twice. A mute value of 5 counts as 1 here.
    if (d->config.mute != (mute != 0 ? 1u : 0u)) {
      d->config.mute = mute != 0;
      s.notifier.Post(id, kAudioSelectorMute, kAudioScopeOutput);
    }
  }
  return kAudioStatusOk;
}

// Finds the unit and runs f on it under the lock; a stale or null handle answers '!hnd'.
template <typename F>
OSStatus WithUnit(AudioUnit unit, F f) {
  // f gets the lock object too, so that a step such as StopLocked can let go of it while it waits.
  // The unit pointer holds only under that lock.
  PulseServer& s = PulseServer::Get();
  std::unique_lock<std::mutex> hold(s.lock);
  PulseUnit* u = s.FindUnit(unit);
  if (u == nullptr) return kAudioStatusBadHandle;
  return f(s, u, hold);
}

// Takes a unit's streams away once no callback of it runs; they are closed without the lock.
void StopLocked(PulseServer& s, PulseUnit* u, std::unique_lock<std::mutex>& hold,
                std::unique_ptr<PulseStream>* capture, std::unique_ptr<PulseStream>* render) {
  // Cleared before the wait, so that the running pass, which looks at it again after each
  // callback, starts no further period of this unit.
  u->base.started = false;
  s.changed.notify_all();
  // Lets go of the lock while another thread's callback of this unit ends. On the loop thread it
  // returns at once, since the caller may be that callback.
  s.WaitOutOfCallback(hold, u);
  *capture = std::move(u->capture);
  *render = std::move(u->render);
}

// A sink serves output only and a source input only: a sink asked for input answers
// kAudioStatusIllegalOperation, a missing device kAudioStatusBadDevice.
OSStatus CheckDirection(PulseDevice* d, bool input) {
  if (d == nullptr) return kAudioStatusBadDevice;
  return d->sink != input ? kAudioStatusOk : kAudioStatusIllegalOperation;
}

// Counts the frames of a period the way NewStream does, so a unit's buffers and its stream agree.
// With a period of 10 ms, 48000 Hz would give 480 frames; a rate too low for one whole frame still
// gives 1.
uint32_t PeriodBytes(const AudioStreamBasicDescription& f) {
  const uint32_t frames =
      std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(f.sampleRate)) * kPulsePeriodMs / 1000);
  return frames * ClientBytesPerFrame(f);
}

// Each ending does what the one before it does and one thing more: the streams go, then the
// initialized state, then the unit itself.
enum class Ending { kStop, kUninitialize, kDispose };

// The one way out for stop, uninitialize and dispose. The streams are moved into locals under the
// lock, and a stale handle leaves both locals null, which CloseStream ignores.
OSStatus EndUnit(AudioUnit unit, Ending ending) {
  PulseServer& s = PulseServer::Get();
  std::unique_ptr<PulseStream> capture, render;
  const OSStatus st = WithUnit(unit, [&](PulseServer& sv, PulseUnit* u, std::unique_lock<std::mutex>& hold) {
    StopLocked(sv, u, hold, &capture, &render);
    if (ending != Ending::kStop) u->base.initialized = false;
    if (ending == Ending::kDispose) {
      // Deleted at once, or at the end of the pass running now.
      u->base.disposed = true;
      sv.DeleteDisposedUnits();
    }
    return kAudioStatusOk;
  });
  // Closed only after WithUnit has let go of s.lock. CloseStream takes the main-loop lock, and the
  // loop's callbacks hold that one while they ask for s.lock, so the other order could lock both
  // threads up.
  s.CloseStream(std::move(capture));
  s.CloseStream(std::move(render));
  return st;
}

}  // namespace

bool PulseConnect(bool keepTrying) { return PulseServer::Get().Connect(keepTrying); }

// ---- Audio objects ----

OSStatus PulseAudioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             uint32_t* size) {
  if (address == nullptr || size == nullptr) return kAudioStatusBadParameter;
  PulseServer& s = PulseServer::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  const PropertyValue v = ReadLocked(s, object, *address);
  // The caller's size is left as it was when the read fails.
  if (v.status == kAudioStatusOk) *size = static_cast<uint32_t>(v.bytes.size());
  return v.status;
}

OSStatus PulseAudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                         uint32_t* size, void* data) {
  if (address == nullptr || size == nullptr || data == nullptr) return kAudioStatusBadParameter;
  PulseServer& s = PulseServer::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  return CopyPropertyValue(object, *address, ReadLocked(s, object, *address), size, data);
}

OSStatus PulseAudioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                         uint32_t size, const void* data) {
  // Null data passes with size 0; the size checks further on then refuse the call before data is
  // read.
  if (address == nullptr || (data == nullptr && size > 0)) return kAudioStatusBadParameter;
  PulseServer& s = PulseServer::Get();
  const AudioObjectPropertyAddress& a = *address;
  if (object == kAudioObjectSystem) {
    if (a.scope != kAudioScopeGlobal) return kAudioStatusUnknownProperty;
    switch (a.selector) {
      // Accepted without a look at the data, and nothing is changed by it.
      case kAudioSelectorRunLoop:
        return kAudioStatusOk;
      case kAudioSelectorDefaultOutput:
        return SetDefaultOutput(s, size, data);
      // Known properties that cannot be set answer kAudioStatusIllegalOperation, to tell them from
      // those the system object does not have.
      case kAudioSelectorDevices:
      case kAudioSelectorDefaultInput:
        return kAudioStatusIllegalOperation;
      default:
        return kAudioStatusUnknownProperty;
    }
  }
  // Must come before the lock below: SetMute takes s.lock itself, and a std::mutex cannot be taken
  // twice by one thread.
  if (a.selector == kAudioSelectorMute) return SetMute(s, object, a, size, data);
  std::lock_guard<std::mutex> hold(s.lock);
  const PulseDevice* d = s.FindDevice(object);
  if (d == nullptr) return kAudioStatusBadDevice;
  if (a.selector == kAudioSelectorNominalRate) {
    // The server converts every stream to its device's rate: a wished rate changes nothing.
    if (size == sizeof(double)) {
      double rate;
      memcpy(&rate, data, sizeof rate);
      return rate > 0 && std::isfinite(rate) ? kAudioStatusOk : kAudioStatusBadParameter;
    }
    // The size of two doubles is accepted as well, by its size alone.
    return size == 2 * sizeof(double) ? kAudioStatusOk : kAudioStatusBadPropertySize;
  }
  // Nothing else can be set on a device. A property that can be read answers
  // kAudioStatusIllegalOperation, and one that cannot answers with the status of the read.
  const PropertyValue known = ReadDeviceValue(d->config, true, a);
  return known.status != kAudioStatusOk ? known.status : kAudioStatusIllegalOperation;
}

OSStatus PulseAudioObjectAddPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             AudioObjectPropertyListenerProc listener, void* context) {
  if (address == nullptr || listener == nullptr) return kAudioStatusBadParameter;
  PulseServer& s = PulseServer::Get();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // The system object is in no table, so it is let through without a lookup.
    if (object != kAudioObjectSystem && s.FindDevice(object) == nullptr) return kAudioStatusBadDevice;
  }
  return s.notifier.Add(object, *address, listener, context);
}

OSStatus PulseAudioObjectRemovePropertyListener(AudioObjectID object,
                                                const AudioObjectPropertyAddress* address,
                                                AudioObjectPropertyListenerProc listener, void* context) {
  if (address == nullptr || listener == nullptr) return kAudioStatusBadParameter;
  PulseServer& s = PulseServer::Get();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // The listeners of a device that left the table were dropped along with it, so there is
    // nothing to remove for its id.
    if (object != kAudioObjectSystem && s.FindDevice(object) == nullptr) return kAudioStatusBadDevice;
  }
  // Not under the table lock: it may wait for the listener, which may call back in.
  return s.notifier.Remove(object, *address, listener, context);
}

bool PulseAudioHardwareServiceHasProperty(AudioObjectID object, const AudioObjectPropertyAddress* address) {
  if (address == nullptr) return false;
  PulseServer& s = PulseServer::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  // A property exists when reading it succeeds.
  return ReadLocked(s, object, *address).status == kAudioStatusOk;
}

OSStatus PulseAudioHardwareServiceIsPropertySettable(AudioObjectID object,
                                                     const AudioObjectPropertyAddress* address,
                                                     bool* settable) {
  if (address == nullptr || settable == nullptr) return kAudioStatusBadParameter;
  PulseServer& s = PulseServer::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  const PropertyValue v = ReadLocked(s, object, *address);
  // A property that cannot be read answers with that status, and settable is not written.
  if (v.status != kAudioStatusOk) return v.status;
  if (object == kAudioObjectSystem) {
    *settable =
        address->selector == kAudioSelectorDefaultOutput || address->selector == kAudioSelectorRunLoop;
  } else {
    *settable = address->selector == kAudioSelectorNominalRate || address->selector == kAudioSelectorMute;
  }
  return kAudioStatusOk;
}

// ---- Units ----

OSStatus PulseAudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance) {
  uint32_t subtype = 0;
  int most = 0;
  if (instance == nullptr || !ComponentLimits(component, &subtype, &most)) return kAudioStatusBadParameter;
  *instance = nullptr;
  PulseServer& s = PulseServer::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  int live = 0;
  // The limit counts units of the same subtype. A disposed unit may stay in the list until the
  // running pass ends; it is left out, so that a replacement can be made from inside a callback.
  for (auto& u : s.units) live += !u->base.disposed && u->base.subtype == subtype;
  if (live >= most) return kAudioStatusTooManyUnits;
  std::unique_ptr<PulseUnit> u(new PulseUnit());
  u->base.subtype = subtype;
  // The voice-processing unit runs both buses; a HAL unit plays until told otherwise.
  u->base.enableInput = subtype == kAudioUnitSubTypeVoiceProcessingIO;
  u->base.enableOutput = true;
  u->base.captureFormat = u->base.playFormat = DefaultClientFormat(kDefaultClockRate);
  *instance = reinterpret_cast<AudioComponentInstance>(&u->base);
  // The handle is the address of base inside the unit's own heap block, so it stays the same when
  // the list moves its pointers.
  s.units.push_back(std::move(u));
  return kAudioStatusOk;
}

OSStatus PulseAudioComponentInstanceDispose(AudioComponentInstance instance) {
  return EndUnit(instance, Ending::kDispose);
}

// Checks the directions and their devices and sizes the period buffers; no stream is opened before
// the start. A second call changes nothing.
OSStatus PulseAudioUnitInitialize(AudioUnit unit) {
  return WithUnit(unit, [](PulseServer& s, PulseUnit* u, std::unique_lock<std::mutex>&) {
    OpaqueAudioUnit& b = u->base;
    if (b.initialized) return kAudioStatusOk;
    // Equal flags mean both directions or neither, and a HAL unit is refused for either.
    if (b.subtype == kAudioUnitSubTypeHALOutput && b.enableInput == b.enableOutput)
      return kAudioStatusIllegalOperation;  // one direction per HAL unit
    if (!b.enableInput && !b.enableOutput) return kAudioStatusIllegalOperation;
    if (b.enableInput) {
      // A HAL unit is looked up by its output device even for input. While none is set that is the
      // default output, a sink, so an input-only HAL unit answers kAudioStatusIllegalOperation
      // until it is given a source.
      if (OSStatus st = CheckDirection(s.UnitInputDevice(u), true)) return st;
    }
    if (b.enableOutput) {
      if (OSStatus st = CheckDirection(s.UnitOutputDevice(u), false)) return st;
    }
    // One period each, in the client's format: the loop thread reads captured input into the first
    // and has the render callback fill the second.
    b.captureStage.assign(PeriodBytes(b.captureFormat), 0);
    b.playBuffer.assign(PeriodBytes(b.playFormat), 0);
    b.initialized = true;
    return kAudioStatusOk;
  });
}

OSStatus PulseAudioUnitUninitialize(AudioUnit unit) { return EndUnit(unit, Ending::kUninitialize); }

// Works in three steps: check the unit and copy what the streams need under the lock, open the
// streams without it, then look at the unit again and attach them. The lock cannot be held
// throughout, as the loop thread needs it to report a stream ready.
OSStatus PulseAudioOutputUnitStart(AudioUnit unit) {
  PulseServer& s = PulseServer::Get();
  bool running = false;
  bool input = false;
  bool output = false;
  std::string source, sink;
  AudioStreamBasicDescription captureFormat{}, playFormat{};
  const OSStatus checked = WithUnit(unit, [&](PulseServer& sv, PulseUnit* u, std::unique_lock<std::mutex>&) {
    OpaqueAudioUnit& b = u->base;
    if (!b.initialized) return kAudioStatusUninitialized;
    if (b.started) {
      // Starting a started unit succeeds and opens nothing.
      running = true;
      return kAudioStatusOk;
    }
    // A direction without its callback has nothing to hand over: no stream for it.
    input = b.enableInput && b.inputCallback.proc != nullptr;
    output = b.enableOutput && b.renderCallback.proc != nullptr;
    PulseDevice* in = input ? sv.UnitInputDevice(u) : nullptr;
    PulseDevice* out = output ? sv.UnitOutputDevice(u) : nullptr;
    // Checked again although initialization did so, since the device may have gone or the default
    // changed in between.
    if ((input && (in == nullptr || in->sink)) || (output && (out == nullptr || !out->sink))) {
      KYZ_LOGE("pulse audio: a unit cannot start: its %s device is gone", input && !in ? "input" : "output");
      return kAudioStatusBadDevice;
    }
    // Copied, because the device pointers mean nothing once the lock is let go.
    if (in) source = in->serverName;
    if (out) sink = out->serverName;
    captureFormat = b.captureFormat;
    playFormat = b.playFormat;
    return kAudioStatusOk;
  });
  if (checked != kAudioStatusOk || running) return checked;
  if (s.OnLoopThread()) {
    // A unit's callback: a stream's start is answered through this very thread.
    KYZ_LOGE("pulse audio: a unit cannot start from a unit's callback");
    return kAudioStatusIllegalOperation;
  }
  // Opened without the lock: each waits for the server, at most its bound.
  std::unique_ptr<PulseStream> capture = input ? s.OpenStream(true, source, captureFormat) : nullptr;
  // Not tried after a failed capture, which has already decided the result; that spares a second
  // wait for the server.
  std::unique_ptr<PulseStream> render =
      output && (!input || capture) ? s.OpenStream(false, sink, playFormat) : nullptr;
  if ((input && !capture) || (output && !render)) {
    // At most one of the two is open here, and CloseStream ignores the null one.
    s.CloseStream(std::move(capture));
    s.CloseStream(std::move(render));
    return kAudioStatusBadDevice;
  }
  const OSStatus st = WithUnit(unit, [&](PulseServer& sv, PulseUnit* u, std::unique_lock<std::mutex>&) {
    // While the lock was free the unit may have been uninitialized, or another start may have won.
    if (!u->base.initialized || u->base.started) return kAudioStatusIllegalOperation;
    // Moving leaves the locals null, so the CloseStream calls further on do nothing after a
    // success. After a refusal the locals still own the streams, and those calls close them.
    u->capture = std::move(capture);
    u->render = std::move(render);
    u->base.started = true;
    sv.changed.notify_all();
    return kAudioStatusOk;
  });
  // A unit stopped or disposed meanwhile keeps no streams.
  s.CloseStream(std::move(capture));
  s.CloseStream(std::move(render));
  // The streams became ready before the unit counted as started, so the pass run at that moment
  // passed it over. This asks for a new one, which renders the first playback.
  s.WakeLoop();
  return st;
}

// The unit stays initialized and can be started again as it is.
OSStatus PulseAudioOutputUnitStop(AudioUnit unit) { return EndUnit(unit, Ending::kStop); }

OSStatus PulseAudioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                                   const void* data, uint32_t size) {
  return WithUnit(unit, [&](PulseServer& s, PulseUnit* u, std::unique_lock<std::mutex>&) {
    // The device check passed along reads the table without locking, as WithUnit already holds the
    // lock.
    return SetUnitPropertyLocked(&u->base, property, scope, element, data, size,
                                 [&](AudioObjectID id) { return s.FindDevice(id) != nullptr; });
  });
}

OSStatus PulseAudioUnitGetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                                   void* data, uint32_t* size) {
  return WithUnit(unit, [&](PulseServer&, PulseUnit* u, std::unique_lock<std::mutex>&) {
    return GetUnitPropertyLocked(&u->base, property, scope, element, data, size);
  });
}

// Hands the staged capture period to the unit's input callback. The callback runs without the
// lock, which is why WithUnit can take it here.
OSStatus PulseAudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                              uint32_t bus, uint32_t frames, AudioBufferList* data) {
  return WithUnit(unit, [&](PulseServer& s, PulseUnit* u, std::unique_lock<std::mutex>&) {
    OpaqueAudioUnit& b = u->base;
    // renderAllowed is set only around the input callback, and the thread check turns away other
    // threads that call while it runs.
    if (!b.renderAllowed || !s.OnLoopThread()) return kAudioStatusIllegalOperation;
    // Fewer frames than staged are fine, but each call copies from the start: with 480 staged, two
    // calls for 160 return the same first 160.
    if (bus != kAudioUnitBusInput || frames == 0 || frames > b.stagedFrames) return kAudioStatusBadParameter;
    if (data == nullptr || data->bufferCount < 1 || data->buffers[0].data == nullptr)
      return kAudioStatusBadParameter;
    const uint32_t bytes = frames * ClientBytesPerFrame(b.captureFormat);
    if (data->buffers[0].byteSize < bytes) return kAudioStatusBadParameter;
    memcpy(data->buffers[0].data, b.captureStage.data(), bytes);
    // Tells the caller how much of the buffer was filled, which may be less than it offered.
    data->buffers[0].byteSize = bytes;
    return kAudioStatusOk;
  });
}

}  // namespace detail
}  // namespace vad
