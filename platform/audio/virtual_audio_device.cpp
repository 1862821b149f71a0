// Scripting of the virtual audio device: reset, WAV input, the clock and the operation script.
#include "platform/audio/virtual_audio_device.h"

#include <cstring>

#include "foundation/log/log_writer.h"
#include "foundation/wave/wav_format.h"
#include "foundation/wave/wav_reader.h"
#include "platform/audio/audio_system.h"

namespace vad {

using detail::AudioSystem;
using detail::Device;

namespace {

// A WAV input is loaded whole; this bounds what one file may take (about 10 minutes of stereo).
constexpr uint32_t kMaxInputSamples = 48000u * 2 * 600;
constexpr uint32_t kMinClockRate = 8000;
constexpr uint32_t kMaxClockRate = 192000;

}  // namespace

// The clock stops first and restarts last, both outside the locked block: SetClockMode takes
// s.lock itself, and one thread cannot take a std::mutex twice.
void Reset() {
  AudioSystem& s = AudioSystem::Get();
  SetClockMode(ClockMode::kManual);
  s.notifier.Clear();
  s.script.Clear();
  {
    // periodLock is taken before lock, here and in SetPeriod; opposite orders on two threads could
    // deadlock.
    nskyz::av::CXPLockGuard period(s.periodLock);
    std::lock_guard<std::mutex> hold(s.lock);
    // No period runs and the clock is stopped: nothing can be inside a callback.
    s.units.clear();
    // Closing finishes an output WAV file while its device still exists.
    for (auto& d : s.devices) d->sink.Close();
    s.devices.clear();
    // The old default ids name devices that are gone now, so they are cleared before the new table
    // goes in.
    s.defaultOutput = s.defaultInput = kAudioObjectUnknown;
    s.periodFrames = kDefaultPeriodFrames;
    s.clockRate = kDefaultClockRate;
    s.periodCount = 0;
    detail::InstallDefaultDevices(s);
  }
  SetClockMode(ClockMode::kRealTime);
}

namespace detail {

// On false, samples and channels stay as the caller passed them, since every check comes before
// the first write to either.
bool ReadInputWav(const char* path, std::vector<int16_t>* samples, uint32_t* channels) {
  WavReader reader;
  if (!reader.Open(path)) return false;
  const uint32_t count = reader.GetSampleCount();
  // count covers all channels together: the bound is 57,600,000 samples, so a 48 kHz mono file may
  // run 20 minutes. It also keeps count within the int that Read takes.
  if (count > kMaxInputSamples) {
    KYZ_LOGE("virtual audio: %s holds %u samples, more than an input takes (%u)", path, count,
             kMaxInputSamples);
    return false;
  }
  if (reader.GetChannels() > kMaxDeviceChannels) {
    KYZ_LOGE("virtual audio: %s has %u channels", path, reader.GetChannels());
    return false;
  }
  samples->assign(count, 0);
  uint32_t got = 0;
  if (reader.GetFormatTag() == kWavFormatIeeeFloat) {
    // Float samples need a buffer of their own until FloatToInt16 has converted them; other
    // formats are read straight into samples.
    std::vector<float> floats(count);
    got = static_cast<uint32_t>(reader.Read(floats.data(), static_cast<int>(count)));
    for (uint32_t i = 0; i < got; ++i) (*samples)[i] = detail::FloatToInt16(floats[i]);
  } else {
    got = static_cast<uint32_t>(reader.Read(samples->data(), static_cast<int>(count)));
  }
  *channels = reader.GetChannels();
  // Drops an incomplete last frame after a short read: 7 stereo samples give 7 / 2 * 2 = 6, three
  // whole frames.
  samples->resize(got / *channels * *channels);
  return true;
}

}  // namespace detail

bool SetInputWavFile(AudioObjectID id, const char* path, bool loop) {
  std::vector<int16_t> samples;
  uint32_t channels = 1;
  if (!detail::ReadInputWav(path, &samples, &channels)) return false;
  // The vector counts single samples, SetInputMemory counts frames: 96000 stereo samples are 48000
  // frames.
  return SetInputMemory(id, samples.data(), samples.size() / channels, channels, loop);
}

void FailOperation(const char* operation, OSStatus status, int times, uint32_t selector, uint32_t object) {
  AudioSystem::Get().script.Fail(operation, status, times, selector, object);
}

int PendingFailures(const char* operation) { return AudioSystem::Get().script.Pending(operation); }

void RunBeforeOperation(const char* operation, int nth, std::function<void()> action, uint32_t selector,
                        uint32_t object) {
  AudioSystem::Get().script.Hook(operation, nth, std::move(action), selector, object);
}

void SetClockMode(ClockMode mode) {
  AudioSystem& s = AudioSystem::Get();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.mode = mode;
    s.changed.notify_all();
    if (mode == ClockMode::kRealTime) {
      s.StartClockLocked();
      return;
    }
  }
  // Reached only for manual mode, once the block has released s.lock; StartClockLocked, by
  // contrast, is called with it held.
  s.StopClock();
}

ClockMode GetClockMode() {
  AudioSystem& s = AudioSystem::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.mode;
}

bool SetPeriod(uint32_t frames, uint32_t rate) {
  if (frames < 1 || frames > kMaxPeriodFrames || rate < kMinClockRate || rate > kMaxClockRate) return false;
  AudioSystem& s = AudioSystem::Get();
  nskyz::av::CXPLockGuard period(s.periodLock);
  std::lock_guard<std::mutex> hold(s.lock);
  // Stored before the resizing calls, which are handed only a device or a unit. Units not yet
  // initialized are skipped.
  s.periodFrames = frames;
  s.clockRate = rate;
  for (auto& d : s.devices) s.ResizePeriodBuffers(d.get());
  for (auto& u : s.units) {
    if (u->initialized) s.SizeUnitBuffers(u.get());
  }
  return true;
}

uint32_t GetPeriodFrames() {
  AudioSystem& s = AudioSystem::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.periodFrames;
}

uint32_t GetClockRate() {
  AudioSystem& s = AudioSystem::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.clockRate;
}

bool Step(uint32_t periods) {
  AudioSystem& s = AudioSystem::Get();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.mode != ClockMode::kManual) return false;
  }
  // s.lock is released before the first period runs. Step(0) in manual mode runs nothing and still
  // returns true.
  for (uint32_t i = 0; i < periods; ++i) s.RunPeriod();
  return true;
}

uint64_t GetPeriodCount() {
  AudioSystem& s = AudioSystem::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.periodCount;
}

void FlushNotifications() { AudioSystem::Get().notifier.Flush(); }

int LiveUnitCount(uint32_t subtype) {
  AudioSystem& s = AudioSystem::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  int n = 0;
  // A disposed unit can still sit in s.units, so it is filtered out here; each match adds 1.
  for (auto& u : s.units) n += !u->disposed && (subtype == 0 || u->subtype == subtype);
  return n;
}

}  // namespace vad
