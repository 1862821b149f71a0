/*
 * Produces the samples a device captures, stores or writes out the samples it renders, and
 * converts frames between channel counts. CaptureSource::Read fills a period from silence, memory
 * or a generator, and passes memory frames through MapChannels to reach the device's channel
 * count. RenderSink::Write sends a period to a SampleRing, to a WAV file or nowhere. Positions,
 * phase and noise state carry over from one call to the next, so consecutive periods join without
 * a gap. Choosing a new sink first closes the old one, which finishes an open WAV file.
 */
#include "platform/audio/audio_media.h"

#include <cmath>
#include <cstring>

namespace vad {
namespace detail {

namespace {

constexpr double kTwoPi = 6.283185307179586;

int16_t Saturate(long v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

}  // namespace

// Both channel counts must be at least 1: the general path reads in[srcChannels - 1] and divides
// by dstChannels. src and dst must not overlap, as equal counts go through memcpy.
void MapChannels(const int16_t* src, uint32_t srcChannels, int16_t* dst, uint32_t dstChannels,
                 uint32_t frames) {
  if (srcChannels == dstChannels) {
    memcpy(dst, src, sizeof(int16_t) * frames * dstChannels);
    return;
  }
  // The two mappings of every period between a mono unit and a stereo device, without the general
  // loop's per-sample choices.
  if (srcChannels == 1 && dstChannels == 2) {
    for (uint32_t f = 0; f < frames; ++f) dst[2 * f] = dst[2 * f + 1] = src[f];
    return;
  }
  if (srcChannels == 2 && dstChannels == 1) {
    // The sum is taken in 32 bits, since two int16 values can exceed 16. Division truncates toward
    // zero: -3 and 0 give -1.
    for (uint32_t f = 0; f < frames; ++f)
      dst[f] = static_cast<int16_t>((static_cast<int32_t>(src[2 * f]) + src[2 * f + 1]) / 2);
    return;
  }
  for (uint32_t f = 0; f < frames; ++f) {
    const int16_t* in = src + static_cast<size_t>(f) * srcChannels;
    int16_t* out = dst + static_cast<size_t>(f) * dstChannels;
    if (srcChannels < dstChannels) {
      // Output channels beyond the source's repeat its last one: 2 to 4 channels gives L, R, R, R.
      for (uint32_t c = 0; c < dstChannels; ++c) out[c] = in[c < srcChannels ? c : srcChannels - 1];
    } else {
      // Each output channel averages its share of the input channels.
      const uint32_t share = srcChannels / dstChannels;
      for (uint32_t c = 0; c < dstChannels; ++c) {
        long sum = 0;
        const uint32_t first = c * share;
        // The last output channel also takes the remainder. For 5 to 2 channels share is 2, so
        // output 0 averages inputs 0-1 and output 1 averages inputs 2-4.
        const uint32_t last = c + 1 == dstChannels ? srcChannels : first + share;
        for (uint32_t s = first; s < last; ++s) sum += in[s];
        out[c] = Saturate(sum / static_cast<long>(last - first));
      }
    }
  }
}

void SampleRing::Reset(size_t capacityFrames, uint32_t channels) {
  m_channels = channels ? channels : 1;
  m_capacity = capacityFrames;
  m_data.assign(m_capacity * m_channels, 0);
  m_head = m_frames = 0;
  m_dropped = 0;
}

void SampleRing::Push(const int16_t* samples, size_t frames) {
  if (m_capacity == 0) return;
  for (size_t f = 0; f < frames; ++f) {
    // A full ring gives up its oldest frame to make room. With capacity 3, pushing frames 1 to 5
    // leaves 3, 4, 5 and adds 2 to m_dropped.
    if (m_frames == m_capacity) {
      m_head = (m_head + 1) % m_capacity;
      --m_frames;
      ++m_dropped;
    }
    const size_t slot = (m_head + m_frames) % m_capacity;
    memcpy(&m_data[slot * m_channels], samples + f * m_channels, sizeof(int16_t) * m_channels);
    ++m_frames;
  }
}

size_t SampleRing::Pop(int16_t* samples, size_t maxFrames) {
  // A ring of capacity 0 holds no frames, so n is 0 and the modulo below is not reached.
  const size_t n = maxFrames < m_frames ? maxFrames : m_frames;
  for (size_t f = 0; f < n; ++f) {
    memcpy(samples + f * m_channels, &m_data[m_head * m_channels], sizeof(int16_t) * m_channels);
    m_head = (m_head + 1) % m_capacity;
  }
  m_frames -= n;
  return n;
}

void CaptureSource::SetSilence() {
  m_kind = Kind::kSilence;
  m_samples.clear();
}

void CaptureSource::SetMemory(std::vector<int16_t> samples, uint32_t channels, bool loop) {
  m_kind = Kind::kMemory;
  m_samples = std::move(samples);
  m_channels = channels ? channels : 1;
  m_position = 0;
  m_loop = loop;
  m_frame.assign(m_channels, 0);
}

// Seed 250 starts a quarter turn in, at the peak of the wave; seeds that differ by a multiple of
// 1000 start alike.
void CaptureSource::SetSine(double hz, double amplitude, uint32_t seed) {
  m_kind = Kind::kSine;
  m_hz = hz;
  m_amplitude = amplitude;
  // The seed only sets the starting phase, so two seeded sines of one tone differ.
  m_phase = kTwoPi * static_cast<double>(seed % 1000) / 1000.0;
}

void CaptureSource::SetNoise(double amplitude, uint32_t seed) {
  m_kind = Kind::kNoise;
  m_amplitude = amplitude;
  // Xorshift never leaves a state of 0, so seed 0 is replaced by 1.
  m_rng = seed ? seed : 1;
}

int16_t CaptureSource::NextGenerated(uint32_t rate) {
  if (m_kind == Kind::kSine) {
    const double v = m_amplitude * std::sin(m_phase);
    m_phase += kTwoPi * m_hz / (rate ? rate : 1);
    // Wrapping keeps the phase small, so its precision does not fade over a long run.
    if (m_phase >= kTwoPi) m_phase = std::fmod(m_phase, kTwoPi);
    return Saturate(std::lrint(v));
  }
  // xorshift32: the same seed gives the same noise on every machine.
  m_rng ^= m_rng << 13;
  m_rng ^= m_rng >> 17;
  m_rng ^= m_rng << 5;
  const double unit = static_cast<double>(m_rng) / 4294967295.0 * 2.0 - 1.0;
  return Saturate(std::lrint(m_amplitude * unit));
}

void CaptureSource::Read(int16_t* out, uint32_t frames, uint32_t channels, uint32_t rate) {
  switch (m_kind) {
    case Kind::kSilence:
      memset(out, 0, sizeof(int16_t) * frames * channels);
      return;
    case Kind::kSine:
    case Kind::kNoise:
      for (uint32_t f = 0; f < frames; ++f) {
        const int16_t v = NextGenerated(rate);
        for (uint32_t c = 0; c < channels; ++c) out[static_cast<size_t>(f) * channels + c] = v;
      }
      return;
    case Kind::kMemory: {
      const size_t total = m_samples.size() / m_channels;
      for (uint32_t f = 0; f < frames; ++f) {
        int16_t* dst = out + static_cast<size_t>(f) * channels;
        // The wrap is checked before a frame is read, so a loop restarts without a silent frame
        // between. An empty buffer fails total > 0 and plays silence even when looping.
        if (m_position >= total && m_loop && total > 0) m_position = 0;
        if (m_position >= total) {
          memset(dst, 0, sizeof(int16_t) * channels);
          continue;
        }
        // One source frame is used per device frame: rate has no effect on memory, which plays at
        // the device's pace.
        MapChannels(&m_samples[m_position * m_channels], m_channels, dst, channels, 1);
        ++m_position;
      }
      return;
    }
  }
}

void RenderSink::SetDiscard() {
  Close();
  m_kind = Kind::kDiscard;
}

void RenderSink::SetMemory(size_t capacityFrames, uint32_t channels) {
  Close();
  m_kind = Kind::kMemory;
  m_channels = channels;
  m_ring.Reset(capacityFrames, channels);
}

bool RenderSink::SetWav(const char* path, uint32_t channels, uint32_t rate) {
  Close();
  std::unique_ptr<WavWriter> wav(new WavWriter());
  if (!wav->Open(path, static_cast<int>(rate), static_cast<int>(channels))) {
    // Close leaves a memory sink's kind in place, so a failed open has to set discard itself.
    m_kind = Kind::kDiscard;
    return false;
  }
  m_wav = std::move(wav);
  m_kind = Kind::kWav;
  m_channels = channels;
  return true;
}

// Leaves a memory sink as it is. With no file open it returns true, so a second call is harmless.
bool RenderSink::Close() {
  bool ok = true;
  if (m_wav) ok = m_wav->Close();
  m_wav.reset();
  if (m_kind == Kind::kWav) m_kind = Kind::kDiscard;
  return ok;
}

void RenderSink::Write(const int16_t* samples, uint32_t frames) {
  if (m_kind == Kind::kMemory) {
    m_ring.Push(samples, frames);
  } else if (m_kind == Kind::kWav && m_wav) {
    m_wav->Write(samples, static_cast<int>(frames * m_channels));
  }
}

}  // namespace detail
}  // namespace vad
