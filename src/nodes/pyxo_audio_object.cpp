/*
 * Lists, counts, names and selects the machine's audio devices through Core Audio object
 * properties. SystemDevices fetches the raw device list and ExamineDevice decides for one scope
 * whether a device belongs in it; counting and listing share that test, so an index below the
 * count refers to the same filtered order. Describe chains count, listing and name lookup to turn
 * an index into text. Nothing is cached: each call asks the system again, so an index holds only
 * while the set of devices stays the same. Bad arguments give -1, and platform failures mostly
 * come back as their own status.
 */
#include "nodes/pyxo_audio_object.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engineos/pyxo_log.h"

namespace {

// Both names are matched as substrings. The first excludes a device from either scope, the second
// from the input scope alone.
constexpr const char* kAggregateDeviceName = "VPAUAggregateAudioDevice";
constexpr const char* kBuiltInOutputName = "Built-in Output";

// A four-character code as text, for the log lines.
struct Code {
  explicit Code(uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      // The top byte comes first, so 0x676C6F62 reads "glob". Bytes outside printable ASCII become
      // '?', which keeps arbitrary status values from putting control characters in the log.
      const char c = static_cast<char>(v >> (24 - 8 * i));
      text[i] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    text[4] = '\0';
  }
  char text[5];
};

// The length is the buffer's size in bytes and is handed to the system as the limit for the
// answer. The scope goes into the property address, so the same device can be asked as an output
// or as an input.
OSStatus PyxoAudioObjectDeviceName(uint32_t scope, AudioObjectID device, char* name, int length) {
  const Code s(scope);
  if (name == nullptr || length < 1) {
    PYXO_LOG(PYXO_LOG_WARNING, "PyxoAudioObjectDeviceName -- invalid parameters, '%s'(%p, %d)\n", s.text,
             static_cast<void*>(name), length);
    return -1;
  }
  const AudioObjectPropertyAddress a = {kAudioSelectorName, scope, kAudioElementMain};
  uint32_t size = static_cast<uint32_t>(length);
  const OSStatus st = AudioObjectGetPropertyData(device, &a, 0, nullptr, &size, name);
  if (st != 0)
    PYXO_LOG(PYXO_LOG_WARNING, "PyxoAudioObjectDeviceName -- getting device name failed, '%s'(%d)\n", s.text,
             st);
  // On failure the buffer may hold no valid string, so an empty one is printed instead.
  PYXO_LOG(PYXO_LOG_DEBUG, "PyxoAudioObjectDeviceName -- device name: %s('%s', %d)\n", st == 0 ? name : "",
           s.text, device);
  return st;
}

// The selector alone tells output from input, which is why the address uses the global scope. The
// answer is written straight into the caller's id.
OSStatus PyxoAudioObjectDefaultDevice(uint32_t selector, AudioObjectID* id) {
  const Code s(selector);
  if (id == nullptr) {
    PYXO_LOG(PYXO_LOG_WARNING, "PyxoAudioObjectDefaultDevice -- Invalid parameter, '%s'\n", s.text);
    return -1;
  }
  const AudioObjectPropertyAddress a = {selector, kAudioScopeGlobal, kAudioElementMain};
  uint32_t size = sizeof(AudioObjectID);
  const OSStatus st = AudioObjectGetPropertyData(kAudioObjectSystem, &a, 0, nullptr, &size, id);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "AudioObjectGetPropertyData -- getting default '%s' device failed, %d\n",
             s.text, st);
  } else {
    PYXO_LOG(PYXO_LOG_INFO, "PyxoAudioObjectDefaultDevice -- default device id: %d('%s')\n", *id, s.text);
  }
  return st;
}

// The system's device list; its status (an empty list answers 0 with no ids).
OSStatus SystemDevices(const char* caller, const Code& scope, std::vector<AudioObjectID>* ids) {
  const AudioObjectPropertyAddress a = {kAudioSelectorDevices, kAudioScopeGlobal, kAudioElementMain};
  uint32_t size = 0;
  // The list has no fixed length, so its size in bytes is asked first and the data second.
  OSStatus st = AudioObjectGetPropertyDataSize(kAudioObjectSystem, &a, 0, nullptr, &size);
  // With a status of 0 but no room for one id, the caller gets success and an empty list, and its
  // loop simply does nothing.
  if (st != 0 || size < sizeof(AudioObjectID)) {
    PYXO_LOG(PYXO_LOG_WARNING, "%s -- no devices, '%s'(%d)\n", caller, scope.text, st);
    ids->clear();
    return st;
  }
  ids->assign(size / sizeof(AudioObjectID), kAudioObjectUnknown);
  // The size goes in as the capacity and comes back as the bytes really written: 12 bytes mean
  // three ids.
  st = AudioObjectGetPropertyData(kAudioObjectSystem, &a, 0, nullptr, &size, ids->data());
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "%s -- getting device IDs failed, '%s'(%d)\n", caller, scope.text, st);
    ids->clear();
    return st;
  }
  // A device removed since the size query leaves fewer ids.
  ids->resize(size / sizeof(AudioObjectID));
  return 0;
}

// Verdict on one device. Skipped and gone devices are left out while the callers' loops go on; a
// failure ends the loop. DevicesNumber then keeps the count reached so far, while DeviceIDs
// returns the status.
enum class Examined { kCounts, kSkipped, kGone, kFailed };

// Whether the device counts for the scope; *status holds the platform status of a failure.
Examined ExamineDevice(const char* caller, uint32_t scope, AudioObjectID device, OSStatus* status) {
  const Code s(scope);
  *status = 0;
  char name[kPyxoDeviceNameBytes];
  memset(name, 0, sizeof name);
  const OSStatus nameStatus = PyxoAudioObjectDeviceName(scope, device, name, sizeof name);
  if (nameStatus != 0) {
    PYXO_LOG(PYXO_LOG_DEBUG, "%s -- PyxoAudioObjectDeviceName failed, '%s'(%d)\n", caller, s.text,
             nameStatus);
    // A device without a readable name is not rejected: the empty string matches neither filter
    // below, so its streams alone decide.
    name[0] = '\0';
  }
  if (strstr(name, kAggregateDeviceName) != nullptr) return Examined::kSkipped;
  if (scope == kAudioScopeInput && strstr(name, kBuiltInOutputName) != nullptr) return Examined::kSkipped;

  const AudioObjectPropertyAddress a = {kAudioSelectorStreamConfig, scope, kAudioElementMain};
  uint32_t size = 0;
  OSStatus st = AudioObjectGetPropertyDataSize(device, &a, 0, nullptr, &size);
  // Kept apart from other errors because a device can vanish after the list was taken, and that
  // should not stop the devices behind it from being examined.
  if (st == kAudioStatusBadDevice) {
    PYXO_LOG(PYXO_LOG_DEBUG, "%s -- the device doesn't actually exist, '%s'(%s)\n", caller, s.text,
             Code(st).text);
    *status = st;
    return Examined::kGone;
  }
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "%s -- getting stream configuration data size failed, '%s'(%d)\n", caller,
             s.text, st);
    *status = st;
    return Examined::kFailed;
  }
  // Room for at least the buffer count, so a short answer cannot be read past its end.
  std::vector<unsigned char> config(size < sizeof(uint32_t) ? sizeof(uint32_t) : size, 0);
  st = AudioObjectGetPropertyData(device, &a, 0, nullptr, &size, config.data());
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "%s -- getting stream configuration failed, '%s'(%d)\n", caller, s.text, st);
    *status = st;
    return Examined::kFailed;
  }
  // The stream configuration is an AudioBufferList, which starts with its 32-bit buffer count. No
  // buffers means no streams in this scope, which is how a pure output device drops out of the
  // input list. The copy avoids reading the byte vector through a pointer of another type.
  uint32_t buffers = 0;
  if (size >= sizeof buffers) memcpy(&buffers, config.data(), sizeof buffers);
  return buffers > 0 ? Examined::kCounts : Examined::kSkipped;
}

// Every step queries the system afresh, and the name is fetched before the id text is touched, so
// a failure up to that point leaves idText as the caller had it.
OSStatus Describe(const char* caller, uint32_t scope, int index, char* name, int nameLength, char* idText,
                  int idLength) {
  if (name == nullptr || idText == nullptr || nameLength < 1 || idLength < 1) {
    PYXO_LOG(PYXO_LOG_WARNING, "%s -- invalid parameters, (%d, %p, %d, %p, %d)\n", caller, index,
             static_cast<void*>(name), nameLength, static_cast<void*>(idText), idLength);
    return -1;
  }
  const int count = PyxoAudioObjectDevicesNumber(scope);
  // A count of 0 rejects every index here, so the vector below is never empty and the listing
  // always gets a capacity of at least 1.
  if (index < 0 || index >= count) {
    PYXO_LOG(PYXO_LOG_WARNING, "%s -- index(%d) is out of range(%d)\n", caller, index, count);
    return -1;
  }
  // DeviceIDs zeroes this array before filling it, and kAudioObjectUnknown is 0, so unfilled
  // entries are still recognised by the check after the call.
  std::vector<AudioObjectID> ids(static_cast<size_t>(count), kAudioObjectUnknown);
  OSStatus st = PyxoAudioObjectDeviceIDs(scope, ids.data(), count);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "%s -- PyxoAudioObjectOutputDeviceIDs failed\n", caller);
    return st;
  }
  // A device that went away between the count and the listing leaves the tail empty.
  if (ids[static_cast<size_t>(index)] == kAudioObjectUnknown) {
    PYXO_LOG(PYXO_LOG_WARNING, "%s -- index(%d) is out of range(%d)\n", caller, index, count);
    return -1;
  }
  const AudioObjectID device = ids[static_cast<size_t>(index)];
  st = PyxoAudioObjectDeviceName(scope, device, name, nameLength);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "%s -- PyxoAudioObjectOutputDeviceName failed\n", caller);
    return st;
  }
  memset(idText, 0, static_cast<size_t>(idLength));
  // At most idLength - 2 digits; the rest of the buffer stays zero.
  if (idLength >= 2) {
    // A 32-bit id has at most ten decimal digits, so this holds any id with its terminator.
    char digits[16];
    snprintf(digits, sizeof digits, "%u", device);
    // An idLength of 5 keeps three digits: device 1234 becomes "123" followed by two zero bytes.
    // With 2 the text is empty.
    const size_t keep = static_cast<size_t>(idLength - 2);
    memcpy(idText, digits, strlen(digits) < keep ? strlen(digits) : keep);
  }
  PYXO_LOG(PYXO_LOG_INFO, "%s -- %d, %s, %s\n", caller, index, name, idText);
  return 0;
}

}  // namespace

// Has no way to report an error: a failed device list gives 0, just like a machine with no
// matching device.
int PyxoAudioObjectDevicesNumber(uint32_t scope) {
  const char* caller = "PyxoAudioObjectDevicesNumber";
  const Code s(scope);
  std::vector<AudioObjectID> devices;
  int count = 0;
  if (SystemDevices(caller, s, &devices) == 0) {
    for (AudioObjectID device : devices) {
      OSStatus st;
      const Examined e = ExamineDevice(caller, scope, device, &st);
      // Devices counted before the failure stay in the result: if the third examination fails
      // after two matches, the answer is 2.
      if (e == Examined::kFailed) break;
      if (e == Examined::kCounts) ++count;
    }
  }
  PYXO_LOG(PYXO_LOG_DEBUG, "PyxoAudioObjectDevicesNumber -- device count: %d('%s')\n", count, s.text);
  return count;
}

int PyxoAudioObjectOutputDevicesNumber() { return PyxoAudioObjectDevicesNumber(kAudioScopeOutput); }
int PyxoAudioObjectInputDevicesNumber() { return PyxoAudioObjectDevicesNumber(kAudioScopeInput); }

// Fills ids from the front in system order, using the same test as the count. Capacity is a number
// of entries, not bytes, and a smaller one cuts the list short without an error.
OSStatus PyxoAudioObjectDeviceIDs(uint32_t scope, AudioObjectID* ids, int capacity) {
  const char* caller = "PyxoAudioObjectDeviceIDs";
  const Code s(scope);
  if (ids == nullptr || capacity < 1) {
    PYXO_LOG(PYXO_LOG_WARNING, "PyxoAudioObjectDeviceIDs -- invalid parameters, '%s'(%p, %d)\n", s.text,
             static_cast<void*>(ids), capacity);
    return -1;
  }
  PYXO_LOG(PYXO_LOG_DEBUG, "PyxoAudioObjectDeviceIDs -- preferred device count: %d('%s')\n", capacity,
           s.text);
  // Entries left unfilled read as "no device", never as stale memory.
  memset(ids, 0, sizeof(AudioObjectID) * static_cast<size_t>(capacity));
  std::vector<AudioObjectID> devices;
  OSStatus st = SystemDevices(caller, s, &devices);
  if (st != 0) return st;
  int stored = 0;
  for (AudioObjectID device : devices) {
    // Tested before the examination, so a full array costs no further queries and the store below
    // stays within bounds.
    if (stored >= capacity) break;
    const Examined e = ExamineDevice(caller, scope, device, &st);
    // Ids stored before the failing device remain in the array, so the caller has to look at the
    // status before using them.
    if (e == Examined::kFailed) return st;
    if (e == Examined::kCounts) ids[stored++] = device;
  }
  PYXO_LOG(PYXO_LOG_DEBUG, "PyxoAudioObjectDeviceIDs -- device count: %d('%s')\n", stored, s.text);
  return st;
}

OSStatus PyxoAudioObjectOutputDeviceIDs(AudioObjectID* ids, int capacity) {
  return PyxoAudioObjectDeviceIDs(kAudioScopeOutput, ids, capacity);
}

OSStatus PyxoAudioObjectInputDeviceIDs(AudioObjectID* ids, int capacity) {
  return PyxoAudioObjectDeviceIDs(kAudioScopeInput, ids, capacity);
}

OSStatus PyxoAudioObjectOutputDeviceName(AudioObjectID device, char* name, int length) {
  return PyxoAudioObjectDeviceName(kAudioScopeOutput, device, name, length);
}

OSStatus PyxoAudioObjectInputDeviceName(AudioObjectID device, char* name, int length) {
  return PyxoAudioObjectDeviceName(kAudioScopeInput, device, name, length);
}

// Direction 0 is output and 1 is input; any other value returns -1 without touching the name
// buffer.
OSStatus PyxoAduioObjectDeviceName(int direction, AudioObjectID device, char* name, int length) {
  if (direction == 0) return PyxoAudioObjectOutputDeviceName(device, name, length);
  if (direction == 1) return PyxoAudioObjectInputDeviceName(device, name, length);
  return -1;
}

OSStatus PyxoAudioObjectDefaultOutputDevice(AudioObjectID* id) {
  return PyxoAudioObjectDefaultDevice(kAudioSelectorDefaultOutput, id);
}

OSStatus PyxoAudioObjectDefaultInputDevice(AudioObjectID* id) {
  return PyxoAudioObjectDefaultDevice(kAudioSelectorDefaultInput, id);
}

// Changes the default output for the whole system, not just for this process. The id is passed by
// pointer but only read, and the platform's status is returned without a log line.
OSStatus PyxoAudioObjectSetDefaultOutputDevice(AudioObjectID* id) {
  if (id == nullptr) {
    PYXO_LOG(PYXO_LOG_WARNING, "PyxoAudioObjectSetDefaultOutputDevice -- Invalid parameter\n");
    return -1;
  }
  const AudioObjectPropertyAddress a = {kAudioSelectorDefaultOutput, kAudioScopeGlobal, kAudioElementMain};
  return AudioObjectSetPropertyData(kAudioObjectSystem, &a, 0, nullptr, sizeof(AudioObjectID), id);
}

// The index counts within the filtered output list, so the same number given to the input variant
// can mean a different device.
OSStatus PyxoAudioObjectOutputDeviceDescription(int index, char* name, int nameLength, char* idText,
                                                int idLength) {
  return Describe("PyxoAudioObjectOutputDeviceDescription", kAudioScopeOutput, index, name, nameLength,
                  idText, idLength);
}

OSStatus PyxoAudioObjectInputDeviceDescription(int index, char* name, int nameLength, char* idText,
                                               int idLength) {
  return Describe("PyxoAudioObjectInputDeviceDescription", kAudioScopeInput, index, name, nameLength, idText,
                  idLength);
}
