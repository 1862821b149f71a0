/*
 * Watches the system's device list and default devices, plus the data source of one output device,
 * and turns changes into calls on a registered sink or an audio route report. PropertyListenerProc
 * receives the notifications and picks the handler by selector. A device list change first checks
 * that the devices in use are alive; if that finds neither gone, the present devices are compared
 * with the sets remembered from the last refresh, and the sink is then offered a pair of ids. One
 * lock guards the sink and is held while it is called; the other guards the remembered sets.
 */
#include "nodes/device/audio_object_property_listener_manager.h"

#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/device/device_list.h"
#include "nodes/device/system_audio_hooker.h"
#include "nodes/pyxo_audio_object.h"

namespace {

const AudioObjectPropertyAddress kDevicesAddress = {kAudioSelectorDevices, kAudioScopeGlobal,
                                                    kAudioElementMain};
const AudioObjectPropertyAddress kDefaultOutputAddress = {kAudioSelectorDefaultOutput, kAudioScopeGlobal,
                                                          kAudioElementMain};
const AudioObjectPropertyAddress kDefaultInputAddress = {kAudioSelectorDefaultInput, kAudioScopeGlobal,
                                                         kAudioElementMain};
// Output scope: both the read and the listener concern just the playback side of the device.
const AudioObjectPropertyAddress kDataSourceAddress = {kAudioSelectorDataSource, kAudioScopeOutput,
                                                       kAudioElementMain};

// The four characters of a data source, for the log.
struct FourChars {
  explicit FourChars(uint32_t v) {
    // Takes the most significant byte first, with shifts of 24, 16, 8 and 0: 0x41424344 becomes
    // "ABCD" whatever the machine's byte order.
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(v >> (24 - 8 * i));
    text[4] = '\0';
  }
  char text[5];
};

OSStatus ReadDataSource(AudioObjectID device, uint32_t* source) {
  // Goes in as the room available and comes back as the bytes written; callers test the status
  // before they use the source.
  uint32_t size = sizeof *source;
  return AudioObjectGetPropertyData(device, &kDataSourceAddress, 0, nullptr, &size, source);
}

// Adding, removing and handling a notification share this test. A switch between the two sources
// leaves its answer unchanged, so a listener added on one source is still found for removal on the
// other.
bool IsSpeakerOrHeadphones(uint32_t source) {
  return source == kAudioDataSourceInternalSpeaker || source == kAudioDataSourceHeadphones;
}

}  // namespace

AudioObjectPropertyListenerManager* AudioObjectPropertyListenerManager::SharedInstance() {
  // Allocated once and not deleted here, so the pointer given to the platform as listener context
  // stays valid even while static objects are destroyed at exit.
  static AudioObjectPropertyListenerManager* manager = new AudioObjectPropertyListenerManager();
  return manager;
}

// Holds one sink, by pointer: a second registration replaces the first, and the sink must stay
// alive until it is unregistered.
int AudioObjectPropertyListenerManager::RegisterAudioDeviceNotification(PX::IDeviceNotification* sink) {
  PX::CSysAutoLock hold(&m_oSinkLock);
  m_pSink = sink;
  return 0;
}

int AudioObjectPropertyListenerManager::UnregisterAudioDeviceNotification() {
  // The sink is called with this lock held, so taking it waits for a call running on another
  // thread. After the return the sink is not reached again unless it is registered anew.
  PX::CSysAutoLock hold(&m_oSinkLock);
  m_pSink = nullptr;
  return 0;
}

// Takes the baseline of known devices before any listener is added; without it the first device
// list change would report every present device as new. The result speaks for the data source step
// alone, while failures in the system-wide steps before it are logged and passed over.
OSStatus AudioObjectPropertyListenerManager::AddAudioObjectPropertyListener(AudioObjectID device) {
  ClearDeviceSet();
  GetDeviceSet();
  // Notifications come on the platform's own thread.
  const AudioObjectPropertyAddress runLoop = {kAudioSelectorRunLoop, kAudioScopeGlobal, kAudioElementMain};
  void* none = nullptr;
  // The property's value is the run loop pointer itself, so the call gets the address of a null
  // pointer and the size of a pointer.
  OSStatus st = AudioObjectSetPropertyData(kAudioObjectSystem, &runLoop, 0, nullptr, sizeof none, &none);
  if (st != 0)
    PYXO_LOG(PYXO_LOG_WARNING, "AudioObjectSetPropertyData kAudioHardwarePropertyRunLoop failed, %d\n", st);
  st = AudioObjectAddPropertyListener(kAudioObjectSystem, &kDevicesAddress, &PropertyListenerProc, this);
  if (st != 0)
    PYXO_LOG(PYXO_LOG_WARNING, "AudioObjectAddPropertyListener kAudioHardwarePropertyDevices failed, %d\n",
             st);
  st =
      AudioObjectAddPropertyListener(kAudioObjectSystem, &kDefaultOutputAddress, &PropertyListenerProc, this);
  if (st != 0)
    PYXO_LOG(PYXO_LOG_WARNING,
             "AudioObjectAddPropertyListener kAudioHardwarePropertyDefaultOutputDevice failed, %d\n", st);
  st = AudioObjectAddPropertyListener(kAudioObjectSystem, &kDefaultInputAddress, &PropertyListenerProc, this);
  if (st != 0)
    PYXO_LOG(PYXO_LOG_WARNING,
             "AudioObjectAddPropertyListener kAudioHardwarePropertyDefaultInputDevice failed, %d\n", st);
  uint32_t source = 0;
  st = ReadDataSource(device, &source);
  // A device playing through some other source gets no data source listener and still answers 0,
  // as the read succeeded.
  if (st != 0 || !IsSpeakerOrHeadphones(source)) return st;
  PYXO_LOG(PYXO_LOG_INFO, "add headset plug-in-out Listen\n");
  return AudioObjectAddPropertyListener(device, &kDataSourceAddress, &PropertyListenerProc, this);
}

OSStatus AudioObjectPropertyListenerManager::RemoveAudioObjectPropertyListener(AudioObjectID device) {
  ClearDeviceSet();
  // The platform finds a registration by object, address, procedure and context together, so these
  // calls must repeat exactly what was passed when the listener was added.
  OSStatus st =
      AudioObjectRemovePropertyListener(kAudioObjectSystem, &kDevicesAddress, &PropertyListenerProc, this);
  if (st != 0)
    PYXO_LOG(PYXO_LOG_WARNING, "AudioObjectRemovePropertyListener kAudioHardwarePropertyDevices failed, %d\n",
             st);
  st = AudioObjectRemovePropertyListener(kAudioObjectSystem, &kDefaultOutputAddress, &PropertyListenerProc,
                                         this);
  if (st != 0)
    PYXO_LOG(PYXO_LOG_WARNING,
             "AudioObjectRemovePropertyListener kAudioHardwarePropertyDefaultOutputDevice failed, %d\n", st);
  const OSStatus result = AudioObjectRemovePropertyListener(kAudioObjectSystem, &kDefaultInputAddress,
                                                            &PropertyListenerProc, this);
  if (result != 0)
    PYXO_LOG(PYXO_LOG_WARNING,
             "AudioObjectRemovePropertyListener kAudioHardwarePropertyDefaultInputDevice failed, %d\n",
             result);
  uint32_t source = 0;
  // Decided from the source as it is now, not from a remembered flag. When the device no longer
  // answers, the read fails and this step is skipped.
  if (ReadDataSource(device, &source) == 0 && IsSpeakerOrHeadphones(source)) {
    PYXO_LOG(PYXO_LOG_INFO, "remove headset plug-in-out Listener\n");
    AudioObjectRemovePropertyListener(device, &kDataSourceAddress, &PropertyListenerProc, this);
  }
  // The status of removing the default input listener; the data source removal does not affect it.
  return result;
}

OSStatus AudioObjectPropertyListenerManager::RegisterAudioObjectPropertyListener(bool add,
                                                                                 uint32_t /*unused*/,
                                                                                 AudioObjectID device) {
  return add ? AddAudioObjectPropertyListener(device) : RemoveAudioObjectPropertyListener(device);
}

// Runs on the notification thread, so the handlers share the sink and the sets with other threads
// through the locks. One call can carry several addresses, which are handled in their order.
OSStatus AudioObjectPropertyListenerManager::PropertyListenerProc(AudioObjectID object, uint32_t count,
                                                                  const AudioObjectPropertyAddress* addresses,
                                                                  void* context) {
  PYXO_LOG(PYXO_LOG_INFO, "PropertyListenerProc\n");
  auto* self = static_cast<AudioObjectPropertyListenerManager*>(context);
  if (!self || !addresses) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    switch (addresses[i].selector) {
      case kAudioSelectorDefaultInput:
        self->HandleDefaultInputDeviceChange();
        break;
      case kAudioSelectorDefaultOutput:
        self->HandleDefaultOutputDeviceChange();
        break;
      case kAudioSelectorDevices:
        self->HandleDeviceChange(object);
        break;
      case kAudioSelectorDataSource:
        // This listener sits on a device and not on the system object, so the object here is the
        // device's id.
        self->DetectHeadsetPlugInOut(object);
        break;
      default:
        break;
    }
  }
  return 0;
}

void AudioObjectPropertyListenerManager::HandleDefaultOutputDeviceChange() { HandleDefaultChange(true); }
void AudioObjectPropertyListenerManager::HandleDefaultInputDeviceChange() { HandleDefaultChange(false); }

// Both the id and the name are read before the sink lock is taken, so the lock is not held during
// platform queries. If either read fails the sink hears nothing of the change.
void AudioObjectPropertyListenerManager::HandleDefaultChange(bool output) {
  AudioObjectID id = kAudioObjectUnknown;
  OSStatus st = output ? PyxoAudioObjectDefaultOutputDevice(&id) : PyxoAudioObjectDefaultInputDevice(&id);
  if (st != 0) {
    if (output) {
      PYXO_LOG(PYXO_LOG_WARNING,
               "HandleDefaultOutputDeviceChange -- PyxoAudioObjectDefaultOutputDevice failed, %d\n", st);
    } else {
      PYXO_LOG(PYXO_LOG_WARNING,
               "HandleDefaultInputDeviceChange -- PyxoAudioObjectDefaultInputDevice failed, %d\n", st);
    }
    return;
  }
  char name[kNameBytes] = {0};
  st = output ? PyxoAudioObjectOutputDeviceName(id, name, kNameBytes)
              : PyxoAudioObjectInputDeviceName(id, name, kNameBytes);
  if (st != 0) {
    if (output) {
      PYXO_LOG(PYXO_LOG_WARNING,
               "HandleDefaultOutputDeviceChange -- PyxoAudioObjectOutputDeviceName failed, %d\n", st);
    } else {
      PYXO_LOG(PYXO_LOG_WARNING,
               "HandleDefaultInputDeviceChange -- PyxoAudioObjectInputDeviceName failed, %d\n", st);
    }
    return;
  }
  if (output) {
    PYXO_LOG(PYXO_LOG_INFO, "HandleDefaultOutputDeviceChange -- Default output device changed, (%s, %u)",
             name, id);
  } else {
    PYXO_LOG(PYXO_LOG_INFO, "HandleDefaultInputDeviceChange -- Default input device changed, (%s, %u)", name,
             id);
  }
  char idText[kIdTextBytes];
  DeviceIdText(id, idText, kIdTextBytes);
  PX::CSysAutoLock hold(&m_oSinkLock);
  // Direction 0 is output and 1 is input, the same numbering as the array indexes in the device
  // checks below.
  if (m_pSink) m_pSink->OnDefaultDeviceChanged(output ? 0 : 1, name, idText);
}

// True when at least one device in use is gone, with the flags telling which. A query that fails
// for any reason other than a bad device clears both flags and answers false, which sends the
// caller on to look for new devices.
bool AudioObjectPropertyListenerManager::CheckCurrentDeviceAvailable(bool& renderGone, bool& captureGone) {
  renderGone = captureGone = false;
  AudioUnitGenericImpl* unit = GetSharedAudioUnitGenericInstance();
  const AudioObjectID devices[2] = {unit->GetPlaybackAudioDeviceID(), unit->GetRecordingAudioDeviceID()};
  bool* gone[2] = {&renderGone, &captureGone};
  for (int direction = 0; direction < 2; ++direction) {
    const bool output = direction == 0;
    const AudioObjectPropertyAddress alive = {
        kAudioSelectorIsAlive, output ? kAudioScopeOutput : kAudioScopeInput, kAudioElementMain};
    uint32_t value = 1;
    uint32_t size = sizeof value;
    const OSStatus st = AudioObjectGetPropertyData(devices[direction], &alive, 0, nullptr, &size, &value);
    // A removed device can show up in two ways: its id is no longer accepted, or the query
    // succeeds and reports it as not alive.
    if (st == kAudioStatusBadDevice || (st == 0 && value == 0)) {
      if (output) {
        PYXO_LOG(PYXO_LOG_INFO,
                 "CheckCurrentDeviceAvailable -- Render device(%u) is not alive (probably removed)\n",
                 devices[direction]);
      } else {
        PYXO_LOG(PYXO_LOG_INFO,
                 "CheckCurrentDeviceAvailable -- Capture device(%u) is not alive (probably removed)\n",
                 devices[direction]);
      }
      *gone[direction] = true;
      char idText[kIdTextBytes];
      DeviceIdText(devices[direction], idText, kIdTextBytes);
      PX::CSysAutoLock hold(&m_oSinkLock);
      // The name goes as null, so the sink can tell the device by its direction and id text alone.
      if (m_pSink) m_pSink->OnCurrentDeviceUnuseable(direction, nullptr, idText);
    } else if (st != 0) {
      if (output) {
        PYXO_LOG(PYXO_LOG_WARNING,
                 "CheckCurrentDeviceAvailable -- AudioObjectGetPropertyData "
                 "kAudioDevicePropertyDeviceIsAlive(output) "
                 "failed, %d\n",
                 st);
      } else {
        PYXO_LOG(PYXO_LOG_WARNING,
                 "CheckCurrentDeviceAvailable -- AudioObjectGetPropertyData "
                 "kAudioDevicePropertyDeviceIsAlive(input) "
                 "failed, %d\n",
                 st);
      }
      renderGone = captureGone = false;
      return false;
    }
  }
  return renderGone || captureGone;
}

// Expects ids zeroed by the caller, since a 0 left after the search means that no new device was
// found in that direction. It leaves the remembered sets alone; the caller refreshes them
// afterwards.
void AudioObjectPropertyListenerManager::CheckNewDeviceAvailable(uint32_t ids[2]) {
  std::set<AudioObjectID> known[2];
  {
    PX::CSysAutoLock hold(&m_oSetLock);
    // Works on copies, so the set lock is free again before the platform queries and the sink
    // calls, and the two locks are not nested.
    known[0] = m_setOutputs;
    known[1] = m_setInputs;
  }
  for (int direction = 0; direction < 2; ++direction) {
    const bool output = direction == 0;
    std::vector<AudioObjectID> present;
    const OSStatus st = ListAudioDevices(output ? kAudioScopeOutput : kAudioScopeInput, &present);
    if (st != 0) {
      if (output) {
        PYXO_LOG(PYXO_LOG_WARNING, "CheckNewDeviceAvailable -- PyxoAudioObjectOutputDeviceIDs failed, %d\n",
                 st);
      } else {
        PYXO_LOG(PYXO_LOG_WARNING, "CheckNewDeviceAvailable -- PyxoAudioObjectInputDeviceIDs failed, %d\n",
                 st);
      }
    }
    // Of several new devices at once (a sound server that came back with all of its own) the
    // system's default is the one to take.
    AudioObjectID systemDefault = kAudioObjectUnknown;
    // If the default cannot be read, the unknown id stands in for it and the choice below falls to
    // the last new device in the list.
    if ((output ? PyxoAudioObjectDefaultOutputDevice(&systemDefault)
                : PyxoAudioObjectDefaultInputDevice(&systemDefault)) != 0)
      systemDefault = kAudioObjectUnknown;
    bool defaultIsNew = false;
    for (AudioObjectID id : present) {
      if (known[direction].count(id)) continue;
      char name[kNameBytes] = {0};
      const OSStatus named = output ? PyxoAudioObjectOutputDeviceName(id, name, kNameBytes)
                                    : PyxoAudioObjectInputDeviceName(id, name, kNameBytes);
      if (named != 0) {
        if (output) {
          PYXO_LOG(
              PYXO_LOG_WARNING,
              "CheckNewDeviceAvailable -- PyxoAudioObjectOutputDeviceName new output device failed, %d\n",
              named);
        } else {
          PYXO_LOG(PYXO_LOG_WARNING,
                   "CheckNewDeviceAvailable -- PyxoAudioObjectOutputDeviceName new input device failed, %d\n",
                   named);
        }
        // A new device whose name cannot be read is neither chosen nor reported to the sink.
        continue;
      }
      if (output) {
        PYXO_LOG(PYXO_LOG_INFO, "CheckNewDeviceAvailable -- new output device: (%s, %u)\n", name, id);
      } else {
        PYXO_LOG(PYXO_LOG_INFO, "CheckNewDeviceAvailable -- new input device: (%s, %u)\n", name, id);
      }
      // Each new device overwrites the choice until the default has been taken; the flag is set
      // after the assignment so that the default itself gets in. With new devices 50, 51 and 52
      // and default 51, the choice goes 50, 51 and stays there; if none of them is the default, 52
      // remains.
      if (!defaultIsNew) ids[direction] = id;
      if (id == systemDefault) defaultIsNew = true;
      char idText[kIdTextBytes];
      DeviceIdText(id, idText, kIdTextBytes);
      PX::CSysAutoLock hold(&m_oSinkLock);
      if (m_pSink) m_pSink->OnNewDeviceAdded(direction, name, idText);
    }
  }
  AudioUnitGenericImpl* unit = GetSharedAudioUnitGenericInstance();
  // A direction without a new device falls back to the one in use: a new output 51 while recording
  // on 40 gives the pair {51, 40}.
  if (ids[0] == 0) ids[0] = unit->GetPlaybackAudioDeviceID();
  if (ids[1] == 0) ids[1] = unit->GetRecordingAudioDeviceID();
}

void AudioObjectPropertyListenerManager::HandleDeviceChange(uint32_t /*object*/) {
  uint32_t ids[2] = {0, 0};
  bool gone[2] = {false, false};
  if (!CheckCurrentDeviceAvailable(gone[0], gone[1])) {
    PYXO_LOG(PYXO_LOG_INFO, "HandleDeviceChange -- Check if new device is available\n");
    CheckNewDeviceAvailable(ids);
  } else {
    SystemAudioHooker::GetInstance()->HandleDeviceChange(ids, gone);
  }
  // Refreshed only after the comparison, because an earlier refresh would make the new devices
  // known and none would be found. Clearing first also drops removed devices, so one that returns
  // counts as new again.
  ClearDeviceSet();
  GetDeviceSet();
  // Devices are offered as a pair, so a 0 in either direction ends the handling without a call.
  if (ids[0] == 0 || ids[1] == 0) return;
  // Under the sink lock like every other call, so an unregistered sink is never reached.
  PX::CSysAutoLock hold(&m_oSinkLock);
  // Both pointers lead to local variables, so the sink must copy the ids if it needs them after
  // the call.
  if (m_pSink) m_pSink->OnReselectDevice(&ids[0], &ids[1]);
}

void AudioObjectPropertyListenerManager::DetectHeadsetPlugInOut(AudioObjectID device) {
  uint32_t source = 0;
  // A source that is neither speaker nor headphones is ignored, and so is one that cannot be read.
  if (ReadDataSource(device, &source) != 0 || !IsSpeakerOrHeadphones(source)) return;
  PYXO_LOG(PYXO_LOG_INFO, "DetectHeadsetPlugInOut Listener,new device port %s\n", FourChars(source).text);
  // The reported route is that of the playback device, so a switch on another device is logged
  // above but goes no further.
  if (device != GetSharedAudioUnitGenericInstance()->GetPlaybackAudioDeviceID()) return;
  PYXO_LOG(PYXO_LOG_INFO, "Current Device is plug in or out headphones\n");
  PX::CPYXOEngineStat::GetInstance()->onReportAudioRouteIndex(source == kAudioDataSourceHeadphones
                                                                  ? AudioUnitGenericImpl::kRouteHeadphones
                                                                  : AudioUnitGenericImpl::kRouteSpeaker);
}

void AudioObjectPropertyListenerManager::ClearDeviceSet() {
  PX::CSysAutoLock hold(&m_oSetLock);
  m_setOutputs.clear();
  m_setInputs.clear();
}

// Adds to the sets without emptying them, so ClearDeviceSet has to come first or removed devices
// would stay known. The directions are independent: when one listing fails, its set stays as it
// was and the other is still filled.
void AudioObjectPropertyListenerManager::GetDeviceSet() {
  PX::CSysAutoLock hold(&m_oSetLock);
  std::vector<AudioObjectID> ids;
  OSStatus st = ListAudioDevices(kAudioScopeOutput, &ids);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING,
             "AudioObjectPropertyListenerManager::GetDeviceSet -- PyxoAudioObjectOutputDeviceIDs output "
             "device failed, "
             "%d\n",
             st);
  } else {
    m_setOutputs.insert(ids.begin(), ids.end());
  }
  st = ListAudioDevices(kAudioScopeInput, &ids);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING,
             "AudioObjectPropertyListenerManager::GetDeviceSet -- PyxoAudioObjectInputDeviceIDs input device "
             "failed, "
             "%d\n",
             st);
  } else {
    m_setInputs.insert(ids.begin(), ids.end());
  }
}

// Returns a copy made under the lock, so the caller can walk it while a notification rebuilds the
// set.
std::set<AudioObjectID> AudioObjectPropertyListenerManager::KnownOutputs() {
  PX::CSysAutoLock hold(&m_oSetLock);
  return m_setOutputs;
}

std::set<AudioObjectID> AudioObjectPropertyListenerManager::KnownInputs() {
  PX::CSysAutoLock hold(&m_oSetLock);
  return m_setInputs;
}
