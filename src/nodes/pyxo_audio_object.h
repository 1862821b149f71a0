// pyxo_audio_object.h: the exported device enumeration. Lists the audio devices of one direction,
// reads their names, reads and sets the defaults, and describes a device by index for the device
// lists the application offers. A device counts for a direction when it has a stream buffer in that
// scope and its name does not contain "VPAUAggregateAudioDevice" (nor, for input, "Built-in Output").
// Results are platform statuses (0 success) or -1 for bad arguments. Failures log at level 1.
// Threads: stateless; any thread.
#pragma once

#include <cstdint>

#include "platform/audio/audio_platform.h"

constexpr int kPyxoDeviceNameBytes = 512;

extern "C" {

// Devices counted for the scope ('inpt' or 'outp'); what was counted before a failure.
int PyxoAudioObjectDevicesNumber(uint32_t scope);
int PyxoAudioObjectOutputDevicesNumber();
int PyxoAudioObjectInputDevicesNumber();
// Up to capacity counted devices in platform order; the entries not filled are set to 0. The
// status of the last device examined (0, or '!dev' when it had vanished), a failing status, or -1.
OSStatus PyxoAudioObjectDeviceIDs(uint32_t scope, AudioObjectID* ids, int capacity);
OSStatus PyxoAudioObjectOutputDeviceIDs(AudioObjectID* ids, int capacity);
OSStatus PyxoAudioObjectInputDeviceIDs(AudioObjectID* ids, int capacity);
OSStatus PyxoAudioObjectOutputDeviceName(AudioObjectID device, char* name, int length);
OSStatus PyxoAudioObjectInputDeviceName(AudioObjectID device, char* name, int length);
// Direction 0 output, 1 input; -1 for any other.
OSStatus PyxoAduioObjectDeviceName(int direction, AudioObjectID device, char* name, int length);
OSStatus PyxoAudioObjectDefaultOutputDevice(AudioObjectID* id);
OSStatus PyxoAudioObjectDefaultInputDevice(AudioObjectID* id);
OSStatus PyxoAudioObjectSetDefaultOutputDevice(AudioObjectID* id);
// The index-th counted device's name and its id in decimal (at most idLength - 2 digits, the buffer
// zeroed first); -1 for bad arguments or an index outside the devices found.
OSStatus PyxoAudioObjectOutputDeviceDescription(int index, char* name, int nameLength, char* idText,
                                                int idLength);
OSStatus PyxoAudioObjectInputDeviceDescription(int index, char* name, int nameLength, char* idText,
                                               int idLength);

}  // extern "C"
