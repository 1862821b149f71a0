#include "platform/audio/rate_converter.h"

#include <speex/speex_resampler.h>

#include <cstddef>

namespace vad {
namespace detail {

namespace {
// Good enough for speech recognition and voice messages, cheap enough for every period.
constexpr int kQuality = 5;
}  // namespace

RateConverter::~RateConverter() { Release(); }

void RateConverter::Release() {
  if (m_state) speex_resampler_destroy(m_state);
  m_state = nullptr;
}

bool RateConverter::Configure(uint32_t fromRate, uint32_t toRate, uint32_t channels) {
  Release();
  m_from = fromRate;
  m_to = toRate;
  m_channels = channels;
  if (fromRate == 0 || toRate == 0 || channels == 0 || fromRate == toRate) return false;
  int err = 0;
  m_state = speex_resampler_init(channels, fromRate, toRate, kQuality, &err);
  if (err != RESAMPLER_ERR_SUCCESS) Release();
  return m_state != nullptr;
}

uint32_t RateConverter::MaxOutput(uint32_t inFrames) const {
  if (m_from == 0) return inFrames;
  return static_cast<uint32_t>((static_cast<uint64_t>(inFrames) * m_to + m_from - 1) / m_from) + 2;
}

uint32_t RateConverter::Process(const int16_t* in, uint32_t inFrames, int16_t* out, uint32_t outCapacity) {
  if (m_state == nullptr) return 0;
  uint32_t written = 0;
  // Speex may stop short of the input when the output is full; what is left is dropped.
  while (inFrames > 0 && written < outCapacity) {
    spx_uint32_t inLen = inFrames;
    spx_uint32_t outLen = outCapacity - written;
    speex_resampler_process_interleaved_int(m_state, in, &inLen,
                                            out + static_cast<size_t>(written) * m_channels, &outLen);
    written += outLen;
    in += static_cast<size_t>(inLen) * m_channels;
    inFrames -= inLen;
    if (inLen == 0 && outLen == 0) break;
  }
  return written;
}

}  // namespace detail
}  // namespace vad
