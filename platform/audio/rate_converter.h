// rate_converter.h: a streaming sample-rate converter for interleaved 16-bit frames, as the virtual
// device uses it between its clock rate and a unit's client rate (the sound server converts its
// streams itself). Set up outside the period; Process allocates nothing.
// Threads: one at a time (the owner's lock or the period's thread).
#pragma once

#include <cstdint>

struct SpeexResamplerState_;

namespace vad {
namespace detail {

class RateConverter {
 public:
  RateConverter() = default;
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // False (and inactive) when the rates are equal or not usable; a converter keeps no history
  // across a Configure.
  bool Configure(uint32_t fromRate, uint32_t toRate, uint32_t channels);
  bool Active() const { return m_state != nullptr; }
  uint32_t FromRate() const { return m_from; }
  uint32_t ToRate() const { return m_to; }
  // Converts all of `inFrames`; the frames written (at most `outCapacity`).
  uint32_t Process(const int16_t* in, uint32_t inFrames, int16_t* out, uint32_t outCapacity);
  // The most frames `inFrames` input frames can give.
  uint32_t MaxOutput(uint32_t inFrames) const;

 private:
  void Release();
  SpeexResamplerState_* m_state = nullptr;
  uint32_t m_from = 0;
  uint32_t m_to = 0;
  uint32_t m_channels = 0;
};

}  // namespace detail
}  // namespace vad
