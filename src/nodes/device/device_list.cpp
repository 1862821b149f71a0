#include "nodes/device/device_list.h"

#include <algorithm>
#include <cstdio>

#include "engineos/pyxo_log.h"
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

OSStatus SelectDeviceByIndex(uint32_t scope, int index, const char* node, AudioObjectID* id) {
  PYXO_LOG(PYXO_LOG_INFO, "%s::SelDev -- index: %d\n", node, index);
  const int count = PyxoAudioObjectDevicesNumber(scope);
  if (index < 0 || index >= count) {
    PYXO_LOG(PYXO_LOG_WARNING, "%s::SelDev -- index(%d) is out of range(%d)\n", node, index, count);
    return -1;
  }
  std::vector<AudioObjectID> ids(static_cast<size_t>(count), kAudioObjectUnknown);
  const OSStatus st = PyxoAudioObjectDeviceIDs(scope, ids.data(), count);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "%s::SelDev -- PyxoAudioObjectOutputDeviceIDs failed\n", node);
    return st;
  }
  *id = ids[static_cast<size_t>(index)];
  PYXO_LOG(PYXO_LOG_INFO, "%s::SelDev -- device id: %d\n", node, *id);
  return 0;
}
