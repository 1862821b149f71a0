#include "nodes/device/device_pcm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/stream/dat_buf.h"

namespace PX {

namespace {

CRefPtr<CPCMStrmType> Adopt(int result, CPCMStrmType* made) {
  CRefPtr<CPCMStrmType> held;
  held.Attach(made);
  if (result != 0) held = nullptr;
  return held;
}

}  // namespace

CRefPtr<CPCMStrmType> MakePcmType(int rate, int channels, int bits, int duration) {
  CPCMStrmType* made = nullptr;
  const int r = CPCMStrmType::Create(&made, rate, channels, bits, duration);
  return Adopt(r, made);
}

CRefPtr<CPCMStrmType> CopyPcmType(CParStrmType* src) {
  CPCMStrmType* made = nullptr;
  const int r = CPCMStrmType::Create(&made, src);
  return Adopt(r, made);
}

uint32_t FramePeak(CDatBuf* buf) {
  uint8_t* data = nullptr;
  int len = 0;
  if (!buf || buf->GetBuf(&data, &len) != 0 || !data || len < 2) return 0;
  uint32_t peak = 0;
  for (int i = 0; i + 1 < len; i += 2) {
    int16_t s;
    memcpy(&s, data + i, sizeof s);
    const uint32_t m = static_cast<uint32_t>(std::abs(static_cast<int>(s)));
    if (m > peak) peak = m;
  }
  return peak;
}

void ApplyGain16(uint8_t* data, int length, float gain) {
  if (!data) return;
  for (int i = 0; i + 1 < length; i += 2) {
    int16_t s;
    memcpy(&s, data + i, sizeof s);
    float v = gain * static_cast<float>(s);
    if (v != v) v = 0.0f;  // a NaN gain silences rather than converts out of range
    if (v > 32767.0f) v = 32767.0f;
    if (v < -32768.0f) v = -32768.0f;
    s = static_cast<int16_t>(v);  // truncates toward zero
    memcpy(data + i, &s, sizeof s);
  }
}

float LinearVolumeGain(uint32_t volume) {
  return volume <= 65535 ? static_cast<float>(volume) / 65535.0f : 1.0f;
}

uint32_t GainLinearVolume(float gain) {
  const long v = std::lround(static_cast<double>(gain) * 65535.0);
  return static_cast<uint32_t>(std::min(std::max(v, 0L), 65535L));
}

}  // namespace PX
