// drc_core.h: the dynamic range compressor's algorithm, shared by the instance class and the plain
// record of the 3D renderer (both carry the same field names). Internal to the library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kyz_dsp {

constexpr int kDrcMaxDelay = 100;
constexpr int kDrcMaxFrames = 48000;
constexpr float kDrcOutMax = 0.9999695f;  // 32767/32768
constexpr float kDrcOutMin = -1.0f;
constexpr float kDrcFrom16 = 3.0517578e-5f;
constexpr float kDrcTimeConstant = 2.2f;  // 10 % to 90 % rise over the given time
constexpr float kDrcLevelFloor = 1e-6f;

// NaN becomes 0, so a bad coefficient cannot turn into undefined 16-bit conversions.
inline float DrcHardLimit(float x) {
  if (x > kDrcOutMax) return kDrcOutMax;
  if (x >= kDrcOutMin) return x;
  return x < kDrcOutMin ? kDrcOutMin : 0.0f;
}

inline int DrcDelaySize(int32_t size) { return std::clamp<int32_t>(size, 1, kDrcMaxDelay); }

// Writes value at the position of a ring of `size` and returns the value written size calls ago.
inline float DrcDelay(float value, uint16_t* position, int size, float* line) {
  const int s = DrcDelaySize(size);
  const int p = *position % s;
  const float old = line[p];
  line[p] = value;
  *position = static_cast<uint16_t>(p + 1 == s ? 0 : p + 1);
  return old;
}

inline float DrcCoefficient(float sampleRate, float ms) {
  return 1.0f - std::exp(-kDrcTimeConstant * 1000.0f / (sampleRate * ms));
}

// Coefficients, slopes and (in mode 1) the make-up gain; clears the delay lines. Envelope, gain and
// positions stay.
template <class R>
void DrcDerive(R& r) {
  const float fs = static_cast<float>(r.sampleRate);
  r.AT = DrcCoefficient(fs, r.attackTime);
  r.RT = DrcCoefficient(fs, r.releaseTime);
  r.LS = 1.0f;
  r.CS = 1.0f - 1.0f / r.CR;
  r.ES = 1.0f - 1.0f / r.ER;
  r.NS = 1.0f - 1.0f / r.NR;
  if (r.makeupMode == 1) r.makeupGain = -r.CT - (r.LT - r.CT) / r.CR;
  const int size = DrcDelaySize(r.delaySize);
  for (auto& line : r.delayLine) std::fill(line, line + size, 0.0f);
}

template <class R>
float DrcStaticGainDb(const R& r, float L) {
  if (L > r.LT) return r.CS * (r.CT - r.LT) - r.LS * (L - r.LT);
  if (L > r.CT) return -r.CS * (L - r.CT);
  if (L > r.ET) return 0.0f;
  if (L > r.NT) return -r.ES * (L - r.ET);
  return r.ES * (r.ET - r.NT) - r.NS * (L - r.ET);
}

template <class R>
void DrcFrame(R& r, const float in[2], float out[2]) {
  const float p = std::max(std::fabs(in[0]), std::fabs(in[1]));
  r.envelope = p > r.envelope ? r.AT * p + (1.0f - r.AT) * r.envelope : (1.0f - r.RT) * r.envelope;
  const float L = 20.0f * std::log10(r.envelope + kDrcLevelFloor);
  r.level = L;
  const float target = std::pow(10.0f, (DrcStaticGainDb(r, L) + r.makeupGain) / 20.0f);
  const float c = target < r.gain ? r.AT : r.RT;
  r.gain = (1.0f - c) * r.gain + c * target;
  for (int ch = 0; ch < 2; ++ch) {
    const float d = DrcDelay(in[ch], &r.delayPos[ch], r.delaySize, r.delayLine[ch]);
    out[ch] = DrcHardLimit(d * r.gain);
  }
}

// The block interface: 16-bit (Sample = int16_t) or float samples, one or two interleaved channels.
// Mono runs as a stereo pair of equal channels and returns the first. In and out may be one buffer.
template <class R, class Sample>
int DrcBlock(R& r, const Sample* in, Sample* out, int frames, int channels, bool enabled, int error) {
  if (in == nullptr || out == nullptr || frames < 1 || frames > kDrcMaxFrames ||
      (channels != 1 && channels != 2))
    return error;
  if (!enabled) {
    if (in != out) std::memmove(out, in, sizeof(Sample) * static_cast<size_t>(frames) * channels);
    return 0;
  }
  constexpr bool kInt16 = sizeof(Sample) == 2;
  for (int i = 0; i < frames; ++i) {
    float x[2];
    for (int ch = 0; ch < 2; ++ch) {
      const Sample v = in[i * channels + (channels == 2 ? ch : 0)];
      x[ch] = kInt16 ? static_cast<float>(v) * kDrcFrom16 : static_cast<float>(v);
    }
    float y[2];
    DrcFrame(r, x, y);
    for (int ch = 0; ch < channels; ++ch) {
      // The limiter keeps y within [-1, 32767/32768], so the product fits 16 bits.
      out[i * channels + ch] = kInt16 ? static_cast<Sample>(y[ch] * 32768.0f) : static_cast<Sample>(y[ch]);
    }
  }
  return 0;
}

// Setter values that would make the coefficients non-finite are refused.
inline bool DrcTimeValid(float ms) { return ms >= 0.0f && std::isfinite(ms); }
inline bool DrcRatioValid(float ratio) { return ratio != 0.0f && std::isfinite(ratio); }
inline bool DrcLevelValid(float dB) { return std::isfinite(dB); }

}  // namespace kyz_dsp
