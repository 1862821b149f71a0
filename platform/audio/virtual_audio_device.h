// virtual_audio_device.h: scripting of the virtual audio device behind audio_platform.h.
//
// Devices sit in an ordered table under the system object; ids are never reused, and a removed id
// answers '!dev'. Removing a default device moves that default to the first remaining device of its
// direction. Changes made here (and property writes through audio_platform.h) reach the listeners
// asynchronously on the notification thread; FlushNotifications waits for them.
//
// Media: a device's input plays silence, memory, a WAV file (loaded whole), a sine or seeded noise;
// its output is dropped, kept in a memory ring or written to a WAV file. A loopback device feeds
// its output into its own input one period later. Samples are 16-bit at the device's channel count;
// units convert to their client formats (channels duplicated or averaged) and, as the sound server
// does, to their client rates: a unit at another rate than the clock's is called with the period's
// length at its own rate (16 kHz on a 48 kHz clock of 480 frames: 160 frames a period).
//
// Clock: in real-time mode a thread runs one period every period of wall time while a unit is
// started; in manual mode nothing runs until a test calls Step on its own thread. Per period every
// started unit's input callback runs first, then every render callback, in unit creation order.
// A stalled device is not served for its periods and its media stand still.
//
// Threads: every function may be called from any thread, except Step, SetPeriod and SetClockMode from
// inside a unit callback, and FlushNotifications from inside a listener.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/audio_platform.h"

namespace vad {

constexpr uint32_t kDefaultPeriodFrames = 480;
constexpr uint32_t kDefaultClockRate = 48000;
constexpr uint32_t kMaxPeriodFrames = 8192;
constexpr uint32_t kMaxDeviceChannels = 8;
constexpr uint32_t kAny = 0xFFFFFFFFu;  // failure and hook filters: any selector or object
constexpr const char* kDefaultInputName = "Virtual Microphone";
constexpr const char* kDefaultOutputName = "Virtual Speaker";

struct DeviceConfig {
  std::string name;
  uint32_t inputChannels = 0;  // 0: no input direction
  uint32_t outputChannels = 0;
  double nominalRate = 48000.0;
  uint32_t dataSource = 0;  // 'ispk' or 'hdpn'; 0 when the device has none
  bool loopback = false;    // its output feeds its own input
  bool switchedOn = true;   // a 16-byte 'nsrt' write of two doubles switches it (1.0 on, 0.0 off)
  uint32_t mute = 0;
  AudioObjectID id = 0;  // 0: the next free id; otherwise an id never used before
};

struct DeviceInfo {
  DeviceConfig config;
  bool present = false;  // false once removed
  bool alive = true;
  uint64_t framesCaptured = 0;  // frames its input delivered to units
  uint64_t framesRendered = 0;  // frames its output received from units
  uint64_t periodsStalled = 0;
};

enum class ClockMode { kRealTime, kManual };

// Back to the start: the default table ("Virtual Microphone", mono input, and "Virtual Speaker",
// stereo output with data source 'ispk', both defaults), no units, listeners, failures or hooks,
// real-time clock of 480 frames at 48 kHz. Ids stay unused after a reset too.
void Reset();
// Removes every device (no defaults remain); listeners hear it.
void RemoveAllDevices();

// The new id, or 0 (no direction, a name missing, too many channels, an id already used). A device
// becomes the default of a direction that has none.
AudioObjectID AddDevice(const DeviceConfig& config);
bool RemoveDevice(AudioObjectID id);
std::vector<AudioObjectID> DeviceIds();
bool GetDeviceInfo(AudioObjectID id, DeviceInfo* info);
// A present device of that direction, or 0 to clear.
bool SetDefaultOutput(AudioObjectID id);
bool SetDefaultInput(AudioObjectID id);
bool SetDataSource(AudioObjectID id, uint32_t dataSource);
bool SetNominalRate(AudioObjectID id, double rate);
bool SetStreamChannels(AudioObjectID id, uint32_t inputChannels, uint32_t outputChannels);
// A device that is not alive answers 0 for 'livn' and is not served.
bool SetDeviceAlive(AudioObjectID id, bool alive);
// The device is left out of the next `periods` periods.
bool StallDevice(AudioObjectID id, uint32_t periods);

// The next `times` calls of the named operation (the function's name, e.g. "AudioUnitInitialize")
// whose selector (property id, address selector or component subtype) and object (object id, or
// the unit's subtype) match answer `status` instead of running.
void FailOperation(const char* operation, OSStatus status, int times, uint32_t selector = kAny,
                   uint32_t object = kAny);
// Failures of that operation still pending.
int PendingFailures(const char* operation);
// Runs action (once) just before the `nth` matching call of the operation, on the caller's thread.
void RunBeforeOperation(const char* operation, int nth, std::function<void()> action,
                        uint32_t selector = kAny, uint32_t object = kAny);

// Input media.
bool SetInputSilence(AudioObjectID id);
bool SetInputMemory(AudioObjectID id, const int16_t* samples, size_t frames, uint32_t channels, bool loop);
// 16-bit PCM or 32-bit float WAVE; false with a log line otherwise.
bool SetInputWavFile(AudioObjectID id, const char* path, bool loop);
bool SetInputSine(AudioObjectID id, double hz, double amplitude, uint32_t seed = 0);
bool SetInputNoise(AudioObjectID id, double amplitude, uint32_t seed);
// Output media. A WAV file is 16-bit at the device's output channels and the clock rate; it is
// finished by CloseOutputFile, another output choice, removal or Reset.
bool SetOutputDiscard(AudioObjectID id);
bool SetOutputMemory(AudioObjectID id, size_t capacityFrames);
// Takes up to maxFrames frames (of the device's output channels) from the memory ring.
size_t ReadOutputMemory(AudioObjectID id, int16_t* samples, size_t maxFrames);
size_t OutputMemoryFrames(AudioObjectID id);
bool SetOutputWavFile(AudioObjectID id, const char* path);
bool CloseOutputFile(AudioObjectID id);

// Clock.
void SetClockMode(ClockMode mode);
ClockMode GetClockMode();
// 1 to kMaxPeriodFrames frames at 8000 to 192000 Hz; false otherwise.
bool SetPeriod(uint32_t frames, uint32_t rate);
uint32_t GetPeriodFrames();
uint32_t GetClockRate();
// Manual mode only: runs `periods` periods on the calling thread; false in real-time mode.
bool Step(uint32_t periods);
uint64_t GetPeriodCount();

// Waits until every queued notification was delivered.
void FlushNotifications();
// Units alive of that subtype ('vpio', 'ahal'), or of any for 0.
int LiveUnitCount(uint32_t subtype);

}  // namespace vad
