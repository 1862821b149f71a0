/*
 * Drives the virtual audio hardware one period at a time, either from a real-time clock thread or
 * by a direct call to RunPeriod. A period reads device input, converts it for the units, runs
 * their callbacks, then mixes and writes what they rendered. Conversion goes through per-unit
 * buffers that SizeUnitBuffers must have sized for the current period, clock rate and formats.
 * State is shared under `lock`, which RunPeriod drops around a callback, so units are only marked
 * disposed and are erased once no period is running. `changed` wakes both the clock and threads
 * waiting for a callback to end.
 */
#include "platform/audio/audio_system.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace vad {
namespace detail {

namespace {

uint64_t MonotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// A real-time clock that fell this many periods behind starts again from now instead of catching up.
constexpr int kMaxLatePeriods = 10;
// Render rate conversion: frames of silence queued ahead of the first converted period.
constexpr uint32_t kRenderQueuePrimeFrames = 4;

}  // namespace

// Doubles as the validity check: 0 means the format is refused. Packed stereo int16 must state 4
// bytes per frame, packed mono float also 4. SizeUnitBuffers multiplies by the result, so a
// refused format would leave its stage or play buffer empty.
uint32_t ClientBytesPerFrame(const AudioStreamBasicDescription& f) {
  if (f.formatId != kAudioFormatLinearPCM || f.channelsPerFrame < 1 ||
      f.channelsPerFrame > kMaxDeviceChannels)
    return 0;
  if ((f.formatFlags & kAudioFormatFlagIsNonInterleaved) || !(f.formatFlags & kAudioFormatFlagIsPacked))
    return 0;
  // Written as a negated comparison so that a NaN rate is refused along with zero and negative
  // ones.
  if (!(f.sampleRate > 0)) return 0;
  const bool isFloat = (f.formatFlags & kAudioFormatFlagIsFloat) != 0;
  const uint32_t bytes = isFloat ? 4 : 2;
  if (f.bitsPerChannel != bytes * 8) return 0;
  // The float flag decides first; the signed flag matters only for 16-bit samples, so unsigned
  // integers are refused.
  if (!isFloat && !(f.formatFlags & kAudioFormatFlagIsSignedInteger)) return 0;
  // A framesPerPacket of 0 passes like 1, and below a bytesPerPacket of 0 passes as unset;
  // bytesPerFrame has no such leniency.
  if (f.framesPerPacket > 1 || f.bytesPerFrame != bytes * f.channelsPerFrame) return 0;
  if (f.bytesPerPacket != 0 && f.bytesPerPacket != f.bytesPerFrame) return 0;
  return f.bytesPerFrame;
}

bool IsFloatFormat(const AudioStreamBasicDescription& f) {
  return (f.formatFlags & kAudioFormatFlagIsFloat) != 0;
}

AudioStreamBasicDescription DefaultClientFormat(uint32_t rate) {
  return {static_cast<double>(rate), kAudioFormatLinearPCM, kAudioFormatFlagsFloatPacked, 4, 1, 4, 1, 32, 0};
}

// Built once, on first use, and never deleted, so threads still running at process exit do not
// find it destroyed. The reserves let RunPeriod list up to eight units without allocating, since
// clear() keeps the capacity.
AudioSystem& AudioSystem::Get() {
  static AudioSystem* system = [] {
    AudioSystem* s = new AudioSystem();
    s->m_captureUnits.reserve(8);
    s->m_renderUnits.reserve(8);
    s->m_renderDevices.reserve(8);
    std::lock_guard<std::mutex> hold(s->lock);
    InstallDefaultDevices(*s);
    return s;
  }();
  return *system;
}

// The result points into `devices` and is good only while the device stays listed. Code that
// releases the lock should keep the id and look it up again, as RunPeriod does.
Device* AudioSystem::FindDevice(AudioObjectID id) {
  for (auto& d : devices) {
    if (d->config.id == id) return d.get();
  }
  return nullptr;
}

// Keeps a default that still exists and still has the needed direction; otherwise the first
// suitable device in list order takes over, or kAudioObjectUnknown if there is none. If output
// default 5 goes and 7 (input only) and 9 (output) remain, 9 becomes the default.
void AudioSystem::FixDefaults() {
  auto fix = [&](AudioObjectID* current, bool output, uint32_t selector) {
    Device* d = FindDevice(*current);
    if (d && (output ? d->HasOutput() : d->HasInput())) return;
    AudioObjectID next = kAudioObjectUnknown;
    for (auto& c : devices) {
      if (output ? c->HasOutput() : c->HasInput()) {
        next = c->config.id;
        break;
      }
    }
    // Reached with equal ids when there was no default and there still is none; listeners are not
    // told of a change that did not happen.
    if (next == *current) return;
    *current = next;
    notifier.Post(kAudioObjectSystem, selector, kAudioScopeGlobal);
  };
  fix(&defaultOutput, true, kAudioSelectorDefaultOutput);
  fix(&defaultInput, false, kAudioSelectorDefaultInput);
}

// The sizes follow periodFrames and the device's channel counts, so a change to either needs a new
// call before the next period. 480 stereo frames take 960 samples; a direction with no channels
// gets an empty buffer.
void AudioSystem::ResizePeriodBuffers(Device* d) {
  d->periodInput.assign(static_cast<size_t>(periodFrames) * d->config.inputChannels, 0);
  d->periodMix.assign(static_cast<size_t>(periodFrames) * d->config.outputChannels, 0);
  d->periodPcm.assign(static_cast<size_t>(periodFrames) * d->config.outputChannels, 0);
}

// Also restarts the unit's conversion: queued audio and the carried remainder are dropped. With
// 480-frame periods at 48000 and a 44100 client, renderFrames here is 441 + 1 = 442.
bool AudioSystem::SizeUnitBuffers(OpaqueAudioUnit* u) {
  const uint32_t captureRate = static_cast<uint32_t>(std::lround(u->captureFormat.sampleRate));
  const uint32_t playRate = static_cast<uint32_t>(std::lround(u->playFormat.sampleRate));
  const uint32_t captureChannels = u->captureFormat.channelsPerFrame;
  const uint32_t playChannels = u->playFormat.channelsPerFrame;
  // The two converters run in opposite directions: capture goes from the clock's rate to the
  // client's, render from the client's to the clock's.
  u->captureRate.Configure(clockRate, captureRate, captureChannels);
  u->renderRate.Configure(playRate, clockRate, playChannels);
  const uint32_t captureFrames =
      u->captureRate.Active() ? u->captureRate.MaxOutput(periodFrames) : periodFrames;
  // The client frames of one period, rounded up, and one more for the remainder.
  const uint32_t renderFrames =
      u->renderRate.Active()
          ? static_cast<uint32_t>((static_cast<uint64_t>(periodFrames) * playRate + clockRate - 1) /
                                  clockRate) +
                1
          : periodFrames;
  // deviceFrames serves both StageCapture and MixRendered, before and after conversion, so it
  // takes the largest frame count of either.
  const uint32_t most = std::max({periodFrames, captureFrames, renderFrames});
  u->captureStage.assign(static_cast<size_t>(captureFrames) * ClientBytesPerFrame(u->captureFormat), 0);
  u->playBuffer.assign(static_cast<size_t>(renderFrames) * ClientBytesPerFrame(u->playFormat), 0);
  // Two halves: the client's samples as int16, then the same mapped to the device's channels.
  u->deviceFrames.assign(static_cast<size_t>(most) * kMaxDeviceChannels * 2, 0);
  const uint32_t converted = std::max(captureFrames, u->renderRate.MaxOutput(renderFrames));
  u->rateScratch.assign(static_cast<size_t>(converted) * kMaxDeviceChannels, 0);
  // Room for two periods and the converter's unevenness; a few frames of silence start it so that
  // a period that comes out a frame short does not open a gap.
  u->renderQueue.assign(static_cast<size_t>(periodFrames * 2 + converted) * std::max(1u, playChannels), 0);
  // The assign above zeroed the queue, so counting frames as queued makes them silence. If the
  // first period converts to 479 frames, 4 + 479 still covers 480 and leaves 3.
  u->renderQueued = u->renderRate.Active() ? kRenderQueuePrimeFrames : 0;
  u->renderRemainder = 0;
  u->renderFrames = periodFrames;
  return true;
}

// Compares the handle with the listed pointers without following it, so a stale handle yields
// null. A disposed unit still waiting to be erased is not found either.
OpaqueAudioUnit* AudioSystem::FindUnit(AudioUnit handle) {
  for (auto& u : units) {
    if (u.get() == handle && !u->disposed) return u.get();
  }
  return nullptr;
}

// A HAL unit has one device for both elements (setting either sets both); until one is set it
// follows the default output, as the platform's HAL unit does.
Device* AudioSystem::UnitInputDevice(OpaqueAudioUnit* u) {
  if (u->subtype == kAudioUnitSubTypeHALOutput) return UnitOutputDevice(u);
  return FindDevice(u->inputDevice != kAudioObjectUnknown ? u->inputDevice : defaultInput);
}

// A unit set to a device that has since gone gets null rather than the default, and RunPeriod then
// leaves that side out.
Device* AudioSystem::UnitOutputDevice(OpaqueAudioUnit* u) {
  return FindDevice(u->outputDevice != kAudioObjectUnknown ? u->outputDevice : defaultOutput);
}

bool AudioSystem::AnyUnitStarted() const {
  for (const auto& u : units) {
    if (u->started && u->initialized && !u->disposed) return true;
  }
  return false;
}

// Call with the lock held; the wait releases it, which RunPeriod needs to retake it and clear
// inCallback. On the period thread it returns at once, because a callback waiting for itself to
// end would deadlock.
void AudioSystem::WaitOutOfCallback(std::unique_lock<std::mutex>& hold, OpaqueAudioUnit* u) {
  if (OnPeriodThread()) return;
  changed.wait(hold, [&] { return !u->inCallback; });
}

// Erasing is kept apart from disposing because RunPeriod holds raw unit pointers while the lock is
// released around callbacks.
void AudioSystem::DeleteDisposedUnits() {
  // A running period still walks its list of units; it deletes them itself when it ends.
  if (periodThread != std::thread::id()) return;
  for (auto it = units.begin(); it != units.end();) {
    it = (*it)->disposed && !(*it)->inCallback ? units.erase(it) : it + 1;
  }
}

// The caller holds the lock. Does nothing in manual mode, with a clock already running, or with no
// unit both initialized and started.
void AudioSystem::StartClockLocked() {
  if (mode != ClockMode::kRealTime || clockRunning || !AnyUnitStarted()) return;
  // A thread that ended on its own has released the lock for good; joining it here is safe.
  if (clockThread.joinable()) clockThread.join();
  // Set before the thread exists, still under the lock, so a second start cannot create another
  // clock.
  clockRunning = true;
  clockThread = std::thread([this] { ClockLoop(); });
}

// Call without the lock, and after changing the mode or stopping the units: the notify only makes
// ClockLoop test its stop condition again, and the join lasts until that holds. From the clock
// thread itself, as in a callback, it returns without joining, since a thread cannot join itself.
void AudioSystem::StopClock() {
  std::thread ending;
  {
    std::lock_guard<std::mutex> hold(lock);
    changed.notify_all();
    if (std::this_thread::get_id() == clockThread.get_id()) return;
    // Moved out so the join can happen unlocked; ClockLoop needs the lock to leave. It also
    // empties clockThread, so the ending loop does not detach itself.
    ending = std::move(clockThread);
  }
  if (ending.joinable()) ending.join();
}

// Deadlines are absolute: `next` advances by one period, 10 ms for 480 frames at 48000, so time
// spent in callbacks does not add up as drift.
void AudioSystem::ClockLoop() {
  std::unique_lock<std::mutex> hold(lock);
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    const auto period =
        std::chrono::nanoseconds(static_cast<int64_t>(periodFrames) * 1000000000LL / clockRate);
    next += period;
    auto stop = [&] { return mode != ClockMode::kRealTime || !AnyUnitStarted(); };
    if (changed.wait_until(hold, next, stop) || stop()) break;
    // RunPeriod takes `lock` itself, and the mutex is not recursive.
    hold.unlock();
    RunPeriod();
    hold.lock();
    const auto now = std::chrono::steady_clock::now();
    // With 10 ms periods, being 60 ms late is made up by periods run back to back, as their
    // deadlines have already passed; beyond 100 ms the lost periods are skipped.
    if (now - next > period * kMaxLatePeriods) next = now;
  }
  clockRunning = false;
  // Ended on its own (no unit left started): nobody may come to join it, so it lets itself go.
  if (clockThread.get_id() == std::this_thread::get_id()) clockThread.detach();
}

// The first unit to ask in a period does the reading; later units on the same device share that
// data. Without the inputReady check a second unit would consume the next stretch of the source or
// loop.
void AudioSystem::ReadDeviceInput(Device* d) {
  if (d->inputReady) return;
  int16_t* out = d->periodInput.data();
  const uint32_t channels = d->config.inputChannels;
  if (d->config.loopback) {
    // What the device played in earlier periods comes back; missing frames are silence.
    int16_t frame[kMaxDeviceChannels];
    // Taken frame by frame so a loop that runs short still fills the period: 100 frames available
    // out of 480 gives 100 copied and 380 silent.
    for (uint32_t f = 0; f < periodFrames; ++f) {
      int16_t* dst = out + static_cast<size_t>(f) * channels;
      if (d->loop.Pop(frame, 1) == 1) {
        MapChannels(frame, d->loop.Channels(), dst, channels, 1);
      } else {
        memset(dst, 0, sizeof(int16_t) * channels);
      }
    }
  } else {
    d->source.Read(out, periodFrames, channels, clockRate);
  }
  d->framesCaptured += periodFrames;
  d->inputReady = true;
}

// A device nobody mixed into this period writes nothing and its framesRendered stands still.
// Clamping waits until the units have been summed: 30000 + 10000 becomes 32767, but with a third
// unit at -20000 the sum 20000 passes unclipped.
void AudioSystem::FinishDeviceOutput(Device* d) {
  if (!d->mixUsed) return;
  const size_t samples = static_cast<size_t>(periodFrames) * d->config.outputChannels;
  int16_t* pcm = d->periodPcm.data();
  for (size_t i = 0; i < samples; ++i) {
    const int32_t v = d->periodMix[i];
    pcm[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
  }
  d->sink.Write(pcm, periodFrames);
  // Inputs were read earlier in the period, so a loopback capture hears these frames in the next
  // period at the soonest.
  if (d->config.loopback && d->config.switchedOn) d->loop.Push(pcm, periodFrames);
  d->framesRendered += periodFrames;
}

// Channels are mapped before the rate changes, because captureRate is configured for the client's
// channel count. Samples stay int16 until the last step, where a float client gets them converted.
void AudioSystem::StageCapture(OpaqueAudioUnit* u, const Device* d) {
  const AudioStreamBasicDescription& f = u->captureFormat;
  const uint32_t channels = f.channelsPerFrame;
  int16_t* mapped = u->deviceFrames.data();
  MapChannels(d->periodInput.data(), d->config.inputChannels, mapped, channels, periodFrames);
  const int16_t* from = mapped;
  uint32_t frames = periodFrames;
  if (u->captureRate.Active()) {
    frames = u->captureRate.Process(mapped, periodFrames, u->rateScratch.data(),
                                    static_cast<uint32_t>(u->rateScratch.size() / channels));
    from = u->rateScratch.data();
  }
  const size_t samples = static_cast<size_t>(frames) * channels;
  if (IsFloatFormat(f)) {
    float* out = reinterpret_cast<float*>(u->captureStage.data());
    for (size_t i = 0; i < samples; ++i) out[i] = Int16ToFloat(from[i]);
  } else {
    memcpy(u->captureStage.data(), from, samples * sizeof(int16_t));
  }
  // May be 0 after conversion; RunPeriod then skips the input callback for this period.
  u->stagedFrames = frames;
}

// Turns the client's samples into int16, then to the clock's rate, then to the device's channels,
// and adds them to the mix. Float and int16 clients of different rates can therefore share one
// device.
void AudioSystem::MixRendered(OpaqueAudioUnit* u, Device* d) {
  const AudioStreamBasicDescription& f = u->playFormat;
  const uint32_t channels = f.channelsPerFrame;
  const size_t samples = static_cast<size_t>(u->renderFrames) * channels;
  int16_t* pcm = u->deviceFrames.data();
  if (IsFloatFormat(f)) {
    const float* in = reinterpret_cast<const float*>(u->playBuffer.data());
    for (size_t i = 0; i < samples; ++i) pcm[i] = FloatToInt16(in[i]);
  } else {
    memcpy(pcm, u->playBuffer.data(), samples * sizeof(int16_t));
  }
  if (u->renderRate.Active()) {
    // Converted into the queue; the period takes its frames from the front.
    const uint32_t capacity = static_cast<uint32_t>(u->renderQueue.size() / channels);
    int16_t* queue = u->renderQueue.data();
    // New frames go behind those left from earlier periods, and the limit passed in is the room
    // that remains in the queue.
    u->renderQueued +=
        u->renderRate.Process(pcm, u->renderFrames, queue + static_cast<size_t>(u->renderQueued) * channels,
                              capacity - u->renderQueued);
    const uint32_t take = std::min(u->renderQueued, periodFrames);
    memcpy(pcm, queue, static_cast<size_t>(take) * channels * sizeof(int16_t));
    // A shortfall is filled with silence, since pcm still holds the client's unconverted samples
    // there.
    memset(pcm + static_cast<size_t>(take) * channels, 0,
           static_cast<size_t>(periodFrames - take) * channels * sizeof(int16_t));
    u->renderQueued -= take;
    // The leftover moves to the front for the next period; memmove because the ranges can overlap
    // when more is left than was taken.
    memmove(queue, queue + static_cast<size_t>(take) * channels,
            static_cast<size_t>(u->renderQueued) * channels * sizeof(int16_t));
  }
  // Mapped into the second half of the scratch, which holds room for the widest device.
  int16_t* mapped = pcm + u->deviceFrames.size() / 2;
  MapChannels(pcm, channels, mapped, d->config.outputChannels, periodFrames);
  // The first unit of the period clears the mix, so what was summed in the previous period does
  // not play again.
  if (!d->mixUsed) {
    std::fill(d->periodMix.begin(), d->periodMix.end(), 0);
    d->mixUsed = true;
  }
  const size_t out = static_cast<size_t>(periodFrames) * d->config.outputChannels;
  for (size_t i = 0; i < out; ++i) d->periodMix[i] += mapped[i];
}

// Prepares the captures under the lock, runs input callbacks, runs and mixes render callbacks,
// then finishes the devices. periodLock spans the whole period so two cannot interleave while
// `lock` is released; it is taken before `lock`.
void AudioSystem::RunPeriod() {
  nskyz::av::CXPLockGuard period(periodLock);
  std::unique_lock<std::mutex> hold(lock);
  // Lets code called from a callback recognise this thread, and holds off DeleteDisposedUnits
  // while the unit lists are in use.
  periodThread = std::this_thread::get_id();
  AudioTimeStamp ts = {static_cast<double>(periodCount) * periodFrames, MonotonicNs(), 0};
  AudioUnitRenderActionFlags flags = 0;
  const uint32_t frames = periodFrames;

  for (auto& d : devices) {
    d->inputReady = false;
    d->mixUsed = false;
    // Noted at the start so that a stall requested during a callback is counted from the next
    // period on.
    d->stalledThisPeriod = d->stall > 0;
  }
  m_captureUnits.clear();
  m_renderUnits.clear();
  m_renderDevices.clear();
  for (auto& owned : units) {
    OpaqueAudioUnit* u = owned.get();
    if (u->disposed || !u->initialized || !u->started) continue;
    if (u->enableInput && u->inputCallback.proc) {
      Device* d = UnitInputDevice(u);
      if (d && d->Served() && d->HasInput()) {
        ReadDeviceInput(d);
        StageCapture(u, d);
        m_captureUnits.push_back(u);
      }
    }
    if (u->enableOutput && u->renderCallback.proc) {
      Device* d = UnitOutputDevice(u);
      if (d && d->Served() && d->HasOutput()) {
        m_renderUnits.push_back(u);
        // Stored by id and in step with m_renderUnits: a device pointer might not survive the
        // unlocked callbacks.
        m_renderDevices.push_back(d->config.id);
      }
    }
  }

  // Every input first, then every output: what a unit captured can be played in the same period.
  for (OpaqueAudioUnit* u : m_captureUnits) {
    // A converted period can come out empty (a client rate far below the clock's, short periods).
    if (u->disposed || !u->started || u->stagedFrames == 0) continue;
    // Copied under the lock, so replacing the callback meanwhile does not affect the call in
    // progress.
    const AURenderCallbackStruct cb = u->inputCallback;
    u->inCallback = u->renderAllowed = true;
    hold.unlock();
    cb.proc(cb.context, &flags, &ts, kAudioUnitBusInput, u->stagedFrames, nullptr);
    hold.lock();
    u->inCallback = u->renderAllowed = false;
    changed.notify_all();
  }
  for (size_t i = 0; i < m_renderUnits.size(); ++i) {
    OpaqueAudioUnit* u = m_renderUnits[i];
    // An earlier callback in this period may have stopped or disposed this unit.
    if (u->disposed || !u->started) continue;
    const AURenderCallbackStruct cb = u->renderCallback;
    uint32_t want = frames;
    // The remainder carries the fraction of a frame. For 256 frames at 48000 and a 44100 client,
    // 235.2 are due: four periods ask for 235 and the fifth for 236, with nothing left over.
    if (u->renderRate.Active()) {
      const uint64_t total = u->renderRemainder + static_cast<uint64_t>(frames) * u->renderRate.FromRate();
      want = static_cast<uint32_t>(total / clockRate);
      u->renderRemainder = total % clockRate;
    }
    u->renderFrames = want;
    // A callback that writes only part of its buffer, or nothing, thus plays silence instead of
    // the previous period's samples.
    std::fill(u->playBuffer.begin(), u->playBuffer.end(), 0);
    AudioBufferList list;
    list.bufferCount = 1;
    list.buffers[0] = {u->playFormat.channelsPerFrame, want * ClientBytesPerFrame(u->playFormat),
                       u->playBuffer.data()};
    u->inCallback = true;
    hold.unlock();
    if (want > 0) cb.proc(cb.context, &flags, &ts, kAudioUnitBusOutput, want, &list);
    hold.lock();
    u->inCallback = false;
    changed.notify_all();
    // The device may have gone while the callback ran.
    Device* d = FindDevice(m_renderDevices[i]);
    // Disposal during the callback discards its output, while a unit merely stopped there still
    // has this last buffer mixed. With `want` at 0 the mix still runs and drains the queue.
    if (d && d->Served() && d->HasOutput() && !u->disposed) MixRendered(u, d);
  }

  for (auto& d : devices) {
    FinishDeviceOutput(d.get());
    if (d->stalledThisPeriod) {
      --d->stall;
      ++d->periodsStalled;
    }
  }
  ++periodCount;
  // Must be cleared before the next call, which returns early while a period thread is set.
  periodThread = std::thread::id();
  DeleteDisposedUnits();
}

}  // namespace detail
}  // namespace vad
