// device_list.h: the counted audio devices of one direction as a list, as the device layer's
// procedures take them: counted first, then listed with that capacity (the enumeration's rules).
// Threads: stateless; any thread (it allocates, so not on a real-time thread).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/audio_platform.h"

// The devices of the scope ('inpt' or 'outp') in platform order. 0 with an empty list when none
// is counted; otherwise the listing's status (ids holds what was listed).
OSStatus ListAudioDevices(uint32_t scope, std::vector<AudioObjectID>* ids);
bool ContainsDevice(const std::vector<AudioObjectID>& ids, AudioObjectID id);
// A platform node's SelDev: the index-th counted device of the scope into *id; 0, -1 for an index
// outside the devices, or the listing's status. Logged under the node's name.
OSStatus SelectDeviceByIndex(uint32_t scope, int index, const char* node, AudioObjectID* id);
// The id as decimal text (%u) into a buffer of at least 64 bytes.
void DeviceIdText(AudioObjectID id, char* text, int length);
