// audio_media.h: what a virtual device's input plays and where its output goes, and the sample
// helpers the units share: float <-> int16, channel mapping, and a ring of frames.
// Threads: every object is used under the virtual device's lock.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/wave/wav_writer.h"

namespace vad {
namespace detail {

// float x 32768, rounded and clamped to int16 (NaN gives 0); int16 / 32768.
// Inline: they run per sample on every period of the device thread.
inline int16_t FloatToInt16(float v) {
  if (std::isnan(v)) return 0;
  const float scaled = v * 32768.0f;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
#if defined(__SSE__)
  // The current rounding mode, as lrintf, without its call.
  return static_cast<int16_t>(_mm_cvtss_si32(_mm_set_ss(scaled)));
#else
  return static_cast<int16_t>(std::lrintf(scaled));
#endif
}
inline float Int16ToFloat(int16_t v) { return static_cast<float>(v) / 32768.0f; }
// Frames of srcChannels to dstChannels: equal counts are copied, fewer source channels are repeated
// (mono to stereo duplicates), more are averaged down.
void MapChannels(const int16_t* src, uint32_t srcChannels, int16_t* dst, uint32_t dstChannels,
                 uint32_t frames);

// Frames of int16 samples; a push beyond the capacity drops the oldest frames.
class SampleRing {
 public:
  void Reset(size_t capacityFrames, uint32_t channels);
  void Push(const int16_t* samples, size_t frames);
  // Up to maxFrames frames; the count taken.
  size_t Pop(int16_t* samples, size_t maxFrames);
  size_t Frames() const { return m_frames; }
  uint32_t Channels() const { return m_channels; }
  uint64_t DroppedFrames() const { return m_dropped; }

 private:
  std::vector<int16_t> m_data;
  size_t m_capacity = 0;  // frames
  size_t m_head = 0;      // first frame
  size_t m_frames = 0;
  uint32_t m_channels = 1;
  uint64_t m_dropped = 0;
};

class CaptureSource {
 public:
  void SetSilence();
  void SetMemory(std::vector<int16_t> samples, uint32_t channels, bool loop);
  void SetSine(double hz, double amplitude, uint32_t seed);
  void SetNoise(double amplitude, uint32_t seed);
  // frames x channels samples at rate; past the end of memory that does not loop, silence.
  void Read(int16_t* out, uint32_t frames, uint32_t channels, uint32_t rate);

 private:
  enum class Kind { kSilence, kMemory, kSine, kNoise };
  int16_t NextGenerated(uint32_t rate);

  Kind m_kind = Kind::kSilence;
  std::vector<int16_t> m_samples;
  uint32_t m_channels = 1;
  size_t m_position = 0;  // frames
  bool m_loop = false;
  double m_hz = 0;
  double m_amplitude = 0;
  double m_phase = 0;  // radians
  uint32_t m_rng = 1;
  std::vector<int16_t> m_frame;  // one source frame, mapped to the device's channels
};

class RenderSink {
 public:
  ~RenderSink() { Close(); }
  void SetDiscard();
  void SetMemory(size_t capacityFrames, uint32_t channels);
  bool SetWav(const char* path, uint32_t channels, uint32_t rate);
  // Finishes a WAV file (its header gets the final size); true when nothing failed.
  bool Close();
  void Write(const int16_t* samples, uint32_t frames);
  size_t ReadMemory(int16_t* samples, size_t maxFrames) { return m_ring.Pop(samples, maxFrames); }
  size_t MemoryFrames() const { return m_kind == Kind::kMemory ? m_ring.Frames() : 0; }

 private:
  enum class Kind { kDiscard, kMemory, kWav };
  Kind m_kind = Kind::kDiscard;
  SampleRing m_ring;
  std::unique_ptr<WavWriter> m_wav;
  uint32_t m_channels = 1;
};

}  // namespace detail
}  // namespace vad
