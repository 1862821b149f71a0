// audio_system.h: the state of the virtual audio device, shared by its object, unit, converter and
// clock operations: the device table and defaults, the units, the clock, the notifier and the
// operation script. One process-wide instance, never destroyed.
// Threads:
// - any thread: the object, unit, converter and clock operations;
// - the clock's thread (in manual mode the caller of the periods): the periods, which run the unit
//   callbacks.
// Locks: `periodLock` before `lock`; unit callbacks and listeners run without `lock`.
// - `lock` (a plain mutex: `changed` waits on it): the table, the units and the clock state;
// - `periodLock`: held through a period, so periods never overlap and the period size cannot
//   change under one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/sys/xp_lock.h"
#include "platform/audio/audio_media.h"
#include "platform/audio/audio_platform.h"
#include "platform/audio/operation_script.h"
#include "platform/audio/property_notifier.h"
#include "platform/audio/rate_converter.h"
#include "platform/audio/virtual_audio_device.h"

struct OpaqueAudioUnit {
  uint32_t subtype = 0;
  bool enableInput = false;
  bool enableOutput = true;
  AudioObjectID outputDevice = kAudioObjectUnknown;  // 0: follow the default
  AudioObjectID inputDevice = kAudioObjectUnknown;
  AURenderCallbackStruct inputCallback{nullptr, nullptr};
  AURenderCallbackStruct renderCallback{nullptr, nullptr};
  AudioStreamBasicDescription captureFormat{};  // what AudioUnitRender delivers (scope 2, element 1)
  AudioStreamBasicDescription playFormat{};     // what the render callback fills (scope 1, element 0)
  uint32_t bypassVoiceProcessing = 0;
  bool initialized = false;
  bool started = false;
  bool disposed = false;       // handle gone; deleted once no callback runs
  bool inCallback = false;     // one of its callbacks runs now
  bool renderAllowed = false;  // inside its input callback
  uint32_t stagedFrames = 0;
  std::vector<unsigned char> captureStage;  // the period's input in the capture format
  std::vector<unsigned char> playBuffer;    // the render callback's buffer
  std::vector<int16_t> deviceFrames;        // scratch at device channels
  // The virtual device: a client rate other than the clock's is converted, as the sound server
  // converts its streams. Capture hands the converted frames over each period; render asks for
  // the client frames of one period (a remainder carried, so the long-run rate is exact) and
  // keeps what the converter gave in a small queue at the clock rate.
  vad::detail::RateConverter captureRate;
  vad::detail::RateConverter renderRate;
  std::vector<int16_t> rateScratch;  // converted capture / render output, client channels
  std::vector<int16_t> renderQueue;  // render: converted frames waiting, client channels
  uint32_t renderQueued = 0;         // frames in renderQueue
  uint64_t renderRemainder = 0;      // render: (period x client rate) mod clock rate carried
  uint32_t renderFrames = 0;         // render: the frames asked for this period
};

namespace vad {
namespace detail {

struct Device {
  DeviceConfig config;
  bool alive = true;
  uint32_t stall = 0;
  bool stalledThisPeriod = false;
  uint64_t framesCaptured = 0;
  uint64_t framesRendered = 0;
  uint64_t periodsStalled = 0;
  CaptureSource source;
  RenderSink sink;
  SampleRing loop;                   // loopback devices: output waiting to come back as input
  std::vector<int16_t> periodInput;  // this period's input, frames x input channels
  bool inputReady = false;
  std::vector<int32_t> periodMix;  // this period's output, frames x output channels
  std::vector<int16_t> periodPcm;  // the mix saturated
  bool mixUsed = false;

  bool HasInput() const { return config.inputChannels > 0; }
  bool HasOutput() const { return config.outputChannels > 0; }
  bool Served() const { return alive && stall == 0; }
};

// Bytes per frame of a served client format; 0 when the format is not served.
uint32_t ClientBytesPerFrame(const AudioStreamBasicDescription& f);
bool IsFloatFormat(const AudioStreamBasicDescription& f);
// The default client format: packed float32 mono at the clock rate.
AudioStreamBasicDescription DefaultClientFormat(uint32_t rate);

class AudioSystem;
// Under the lock: adds the device (0 when refused) and notifies.
AudioObjectID AddDeviceLocked(AudioSystem& s, const DeviceConfig& config);
// Under the lock: the default microphone and speaker, with the development media of the process's
// environment.
void InstallDefaultDevices(AudioSystem& s);
// Samples of a 16-bit PCM or 32-bit float WAVE file as 16-bit frames; false with a log line when
// the file cannot be read or is too large for an input.
bool ReadInputWav(const char* path, std::vector<int16_t>* samples, uint32_t* channels);
// Under the lock: the default devices' media named by the environment (development_media.h).
void ApplyDevelopmentMedia(AudioSystem& s, AudioObjectID mic, AudioObjectID speaker);

class AudioSystem {
 public:
  static AudioSystem& Get();

  // ---- under `lock` ----
  Device* FindDevice(AudioObjectID id);
  bool IdUsed(AudioObjectID id) const { return usedIds.count(id) != 0; }
  // Moves a default that no longer names a device of its direction to the first that does.
  void FixDefaults();
  void ResizePeriodBuffers(Device* d);
  bool SizeUnitBuffers(OpaqueAudioUnit* u);
  OpaqueAudioUnit* FindUnit(AudioUnit handle);
  Device* UnitInputDevice(OpaqueAudioUnit* u);
  Device* UnitOutputDevice(OpaqueAudioUnit* u);
  bool AnyUnitStarted() const;
  // Waits (releasing the lock) until no callback of u runs, unless called from the period's thread.
  void WaitOutOfCallback(std::unique_lock<std::mutex>& hold, OpaqueAudioUnit* u);
  void StartClockLocked();
  bool OnPeriodThread() const { return periodThread == std::this_thread::get_id(); }
  void DeleteDisposedUnits();

  // ---- no lock held ----
  // One period of the clock (takes periodLock and lock itself).
  void RunPeriod();
  // Stops and joins the real-time clock thread.
  void StopClock();

  std::mutex lock;
  std::condition_variable changed;  // a callback ended, a unit started or stopped, the mode changed
  nskyz::av::CXPLock periodLock;

  std::vector<std::unique_ptr<Device>> devices;  // present devices in platform order
  std::set<AudioObjectID> usedIds;
  AudioObjectID nextId = 2;
  AudioObjectID defaultOutput = kAudioObjectUnknown;
  AudioObjectID defaultInput = kAudioObjectUnknown;
  std::vector<std::unique_ptr<OpaqueAudioUnit>> units;  // creation order

  ClockMode mode = ClockMode::kRealTime;
  uint32_t periodFrames = kDefaultPeriodFrames;
  uint32_t clockRate = kDefaultClockRate;
  uint64_t periodCount = 0;
  bool clockRunning = false;
  std::thread clockThread;
  std::thread::id periodThread;

  PropertyNotifier notifier;
  OperationScript script;

 private:
  AudioSystem() = default;
  void ClockLoop();
  void ReadDeviceInput(Device* d);
  void FinishDeviceOutput(Device* d);
  // The device's period input in the unit's capture format.
  void StageCapture(OpaqueAudioUnit* u, const Device* d);
  // The unit's rendered buffer added into the device's period mix.
  void MixRendered(OpaqueAudioUnit* u, Device* d);

  // Reused every period so a period allocates nothing.
  std::vector<OpaqueAudioUnit*> m_captureUnits;
  std::vector<OpaqueAudioUnit*> m_renderUnits;
  std::vector<AudioObjectID> m_renderDevices;
};

}  // namespace detail
}  // namespace vad
