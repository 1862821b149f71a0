#include "nodes/device/device_list.h"

#include <algorithm>
#include <cstdio>

#include "nodes/pyxo_audio_object.h"

OSStatus ListAudioDevices(uint32_t scope, std::vector<AudioObjectID>* ids) {
  ids->clear();
  const int count = PyxoAudioObjectDevicesNumber(scope);
  if (count < 1) return 0;
  ids->assign(static_cast<size_t>(count), kAudioObjectUnknown);
  const OSStatus st = PyxoAudioObjectDeviceIDs(scope, ids->data(), count);
  // A device that went between the count and the listing leaves its entry 0.
  ids->erase(std::remove(ids->begin(), ids->end(), kAudioObjectUnknown), ids->end());
  return st;
}

bool ContainsDevice(const std::vector<AudioObjectID>& ids, AudioObjectID id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void DeviceIdText(AudioObjectID id, char* text, int length) {
  if (!text || length < 1) return;
  snprintf(text, static_cast<size_t>(length), "%u", id);
}
