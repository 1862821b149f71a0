// audio_test_unit.h: an output unit of the virtual device set up the way the device layer does it,
// with callbacks that record what they see: captured samples (as int16), the frames and threads of
// each call, and a render source (a queue the test fills, or the unit's own captured samples).
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_platform.h"

namespace kyz_test {

// Packed linear PCM at 48 kHz: 32-bit float or 16-bit integer.
AudioStreamBasicDescription PcmFormat(uint32_t channels, bool isFloat, double rate = 48000.0);

class AudioTestUnit {
 public:
  // A 'vpio' or 'ahal' unit; for 'ahal' `input` picks its one direction.
  AudioTestUnit(uint32_t subtype, bool input);
  ~AudioTestUnit();
  AudioTestUnit(const AudioTestUnit&) = delete;
  AudioTestUnit& operator=(const AudioTestUnit&) = delete;

  AudioUnit unit() const { return m_unit; }
  OSStatus created() const { return m_created; }
  OSStatus SetDevice(uint32_t element, AudioObjectID id);
  OSStatus SetCaptureFormat(const AudioStreamBasicDescription& f);
  OSStatus SetPlayFormat(const AudioStreamBasicDescription& f);
  OSStatus InstallCallbacks();
  // InstallCallbacks, Initialize and Start.
  OSStatus Run();

  // Plays what it captured in the same period (a loop from its input to its output).
  void LoopCapturedToRender(bool on) { m_loopThrough = on; }
  void QueueRender(const std::vector<int16_t>& samples);

  std::vector<int16_t> Captured();
  std::vector<uint32_t> InputFrames();
  std::vector<uint32_t> RenderFrames();
  std::vector<std::thread::id> CallbackThreads();
  std::vector<double> SampleTimes();
  std::vector<OSStatus> RenderStatuses();

 private:
  static OSStatus OnInput(void* ctx, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                          uint32_t bus, uint32_t frames, AudioBufferList* data);
  static OSStatus OnRender(void* ctx, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                           uint32_t bus, uint32_t frames, AudioBufferList* data);

  AudioUnit m_unit = nullptr;
  OSStatus m_created;
  AudioStreamBasicDescription m_capture;
  AudioStreamBasicDescription m_play;
  bool m_loopThrough = false;
  std::mutex m_lock;  // guards everything below
  std::vector<int16_t> m_captured;
  std::deque<int16_t> m_toRender;
  std::vector<uint32_t> m_inputFrames;
  std::vector<uint32_t> m_renderFrames;
  std::vector<std::thread::id> m_threads;
  std::vector<double> m_sampleTimes;
  std::vector<OSStatus> m_renderStatuses;
  std::vector<unsigned char> m_buffer;
};

}  // namespace kyz_test
